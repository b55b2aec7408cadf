#pragma once
// The updater engine: checks an endpoint for a newer build, downloads the package with
// progress, verifies its minisign signature and installs it for the running package kind.
//
//   auto builder = UpdaterBuilder(current_version, settings);   // settings: {endpoints, pubkey, …}
//   if (auto r = builder.set_endpoints({url}); !r) …;
//   auto updater = builder.build();                              // Result<Updater>
//   auto update = updater->check();                              // Result<std::optional<Update>>
//   auto bytes = download(**update, on_chunk, on_end);            // verified package
//   install(**update, *bytes);
//
// Nothing here throws; every failure is a Result carrying a message. All calls block and are
// meant for a worker thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "http.hpp"
#include "platform/base/result.hpp"
#include "semver.hpp"

namespace platform::updater {

// The largest package a download accepts unless the builder says otherwise (a build setting).
std::uint64_t default_max_package();

// An offered update and everything needed to download and install it. Plain data: copy it freely.
struct Update {
    std::string version;          // the offered version, as the manifest wrote it
    std::string current_version;  // the running version the builder was given
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339, as written
    std::string download_url;
    std::string signature;  // base64 of the minisign signature text
    Headers headers;        // sent with the download
    std::string pubkey;     // base64 of the minisign public-key text
    std::optional<std::string> package_kind;  // "appimage", "deb", "rpm" or none
    HttpSettings http;
    std::uint64_t max_package = default_max_package();  // bytes; a larger package fails the download
};

class Updater;

class UpdaterBuilder {
public:
    // `updater_settings` is the plugin's configuration: {"endpoints": [..], "pubkey": "…",
    // "headers": {name: value}?, …}; members of other platforms (such as `windows`) are ignored.
    // Problems with it are reported by build().
    UpdaterBuilder(std::string current_version, const nlohmann::json& updater_settings);

    // Replaces the endpoint list. Fails, leaving the list unchanged, when an endpoint is not a
    // valid URL or not https.
    Result<void> set_endpoints(std::vector<std::string> endpoints);
    UpdaterBuilder& header(std::string name, std::string value);
    UpdaterBuilder& pubkey(std::string base64_key);
    // Trusts one more CA certificate file (PEM) besides the system store, for this updater only.
    UpdaterBuilder& trust_ca_file(std::string path);
    UpdaterBuilder& connect_timeout(std::chrono::seconds timeout);
    // Fails a check or download whose average rate stays below the minimum (1 KiB/s) for `time`
    // (60 s unless set here).
    UpdaterBuilder& low_speed_timeout(std::chrono::seconds time);
    // The largest package a download accepts.
    UpdaterBuilder& max_package(std::uint64_t bytes);
    // Overrides the running package kind found by running_package_kind().
    UpdaterBuilder& package_kind(std::optional<std::string> kind);

    Result<Updater> build() const;

private:
    std::string current_version_;
    std::vector<std::string> endpoints_;
    std::optional<std::string> settings_error_;
    std::optional<std::string> pubkey_;
    Headers headers_;
    HttpSettings http_;
    std::uint64_t max_package_ = default_max_package();
    std::optional<std::string> package_kind_;
};

class Updater {
public:
    // Asks each endpoint in turn until one answers. No update: status 204, or a `version` not
    // greater than the running one. A status outside 200..299, a transport failure, an
    // unreadable manifest or one without a package for this platform fail.
    Result<std::optional<Update>> check() const;
    // The same as the free functions download() and install() below.
    Result<std::vector<std::uint8_t>> download(const Update& update, const std::function<void(std::size_t, std::optional<std::uint64_t>)>& on_chunk,
                                               const std::function<void()>& on_end) const;
    Result<void> install(const Update& update, std::span<const std::uint8_t> package) const;

    const std::string& current_version() const { return current_version_; }
    const std::vector<std::string>& endpoints() const { return endpoints_; }
    const std::optional<std::string>& package_kind() const { return package_kind_; }

private:
    friend class UpdaterBuilder;
    Updater() = default;
    Result<std::optional<Update>> check_endpoint(const std::string& endpoint) const;

    std::string current_version_;
    SemVer current_;
    std::vector<std::string> endpoints_;
    std::string pubkey_;
    Headers headers_;
    HttpSettings http_;
    std::uint64_t max_package_ = 0;
    std::optional<std::string> package_kind_;
};

// Called for every received chunk with its length and the expected total (absent when the
// response gives no decimal Content-Length).
using ChunkCallback = std::function<void(std::size_t length, std::optional<std::uint64_t> total)>;
using EndCallback = std::function<void()>;

// Downloads the package and verifies it against the update's signature and key. A status
// outside 200..299 fails with "Download request failed with status: <code> <reason>"; a package
// above the update's max_package fails (one announcing more is refused before its body).
Result<std::vector<std::uint8_t>> download(const Update& update, const ChunkCallback& on_chunk,
                                           const EndCallback& on_end);

// Installs verified package bytes for the update's package kind:
//   "deb"       dpkg -i (through pkexec unless root)
//   "rpm"       rpm -U (likewise)
//   "appimage"  the new file, which must be an ELF executable, replaces $APPIMAGE, keeping its mode
// A tar.gz or zip package is unpacked first; its one installable member is installed.
Result<void> install(const Update& update, std::span<const std::uint8_t> package);

// The kind of package the running program was installed from, found for its real executable:
// "appimage" when that lies inside $APPDIR and $APPIMAGE names an existing absolute file; else
// the word in the package-kind file that the package installs beside the program (its path,
// relative to the executable's folder, is fixed at build time); else the kind compiled in;
// else none.
std::optional<std::string> running_package_kind();
// The same for the program whose real (resolved) executable path is `exe`.
std::optional<std::string> package_kind_of(const std::string& exe);
// $APPIMAGE when the running program is that AppImage (by the rule above), else none.
std::optional<std::string> running_appimage();

// The user-agent sent with every request: the updater's name and version.
std::string user_agent();

// The page's view of a check's outcome: null, or {version, currentVersion, notes, date} with
// null for an absent notes or date.
nlohmann::json check_answer(const std::optional<Update>& update);

// The installable file inside a tar.gz or zip package for `kind`, or the bytes themselves when
// they are no such archive. Fails when the archive is unreadable or holds no single candidate.
Result<std::vector<std::uint8_t>> extract_installable(std::span<const std::uint8_t> package,
                                                      const std::optional<std::string>& kind);

}  // namespace platform::updater
