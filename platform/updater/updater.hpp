#pragma once
// The updater engine: checks an endpoint for a newer build, downloads the package with
// progress, verifies its minisign signature and installs it for the running package kind.
//
//   auto builder = UpdaterBuilder(current_version, settings);   // settings: {endpoints, pubkey, …}
//   if (auto r = builder.set_endpoints({url}); !r) …;
//   auto updater = builder.build();                              // Result<Updater>
//   auto update = updater->check();                              // Result<std::optional<Update>>
//   auto bytes = download(**update, on_chunk, on_end);            // verified package
//   install(**update, *bytes);                                   // install.hpp
//
// Nothing here throws; every failure is a Result carrying a message. All calls block and are
// meant for a worker thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/result.hpp"
#include "platform/updater/http.hpp"
#include "platform/updater/semver.hpp"
#include "platform/updater/update.hpp"

namespace platform::updater {

class UpdaterBuilder;

class Updater {
public:
    // Asks each endpoint in turn until one answers. No update: status 204, or a `version` not
    // greater than the running one. A status outside 200..299, a transport failure, an
    // unreadable manifest or one without a package for this platform fail.
    Result<std::optional<Update>> check() const;
    // The same as the free function download() below.
    Result<std::vector<std::uint8_t>> download(
        const Update& update, const std::function<void(std::size_t, std::optional<std::uint64_t>)>& on_chunk,
        const std::function<void()>& on_end) const;

    const std::vector<std::string>& endpoints() const { return endpoints_; }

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
    std::optional<PackageKind> package_kind_;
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

// The user-agent sent with every request: the updater's name and version.
std::string user_agent();

}  // namespace platform::updater
