#pragma once
// Update: an offered update, plain data, and the page's view of a check's outcome.

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/updater/http.hpp"
#include "platform/updater/limits.hpp"
#include "platform/updater/package_kind.hpp"

namespace platform::updater {

// An offered update and everything needed to download and install it. Plain data: copy it freely.
struct Update {
    std::string version;          // the offered version, as the manifest wrote it
    std::string current_version;  // the running version the builder was given
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;  // RFC 3339, as written
    std::string download_url;
    std::string signature;                    // base64 of the minisign signature text
    Headers headers;                          // sent with the download
    std::string pubkey;                       // base64 of the minisign public-key text
    std::optional<PackageKind> package_kind;  // none: not installed from a package we know
    HttpSettings http;
    std::uint64_t max_package = default_max_package();  // bytes; a larger package fails the download
};

// The page's view of a check's outcome: null, or {version, currentVersion, notes, date} with
// null for an absent notes or date.
nlohmann::json check_answer(const std::optional<Update>& update);

}  // namespace platform::updater
