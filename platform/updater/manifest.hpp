#pragma once
// The update manifest: the JSON document an update endpoint answers with.
//
//   { "version": "1.2.3" (or "name"), "notes": "…"?, "pub_date": "<RFC 3339 date-time>"?,
//     "url": "…", "signature": "…"                      (one package for every platform)
//     "platforms": { "<os>-<arch>[-<kind>]": { "url": "…", "signature": "…" }, … } }
//
// Keys not listed are ignored; a listed key of the wrong type makes the manifest unreadable.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/base/result.hpp"
#include "platform/updater/package_kind.hpp"
#include "platform/updater/semver.hpp"

namespace platform::updater {

struct PlatformEntry {
    std::string url;
    std::string signature;
};

struct Manifest {
    std::string version_text;  // as written
    SemVer version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<PlatformEntry> top_level;  // `url` and `signature` at the top level
    // `platforms` entries that carry both `url` and `signature`, by key.
    std::optional<std::vector<std::pair<std::string, PlatformEntry>>> platforms;
};

Result<Manifest> parse_manifest(std::string_view body);

// The keys tried in order: "<os>-<arch>-<kind>" when the kind is known, then "<os>-<arch>".
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::optional<PackageKind> kind);

// The package entry for the running platform: the first tried `platforms` key with both members,
// or the top-level pair when the manifest has no `platforms`.
Result<PlatformEntry> select_platform(const Manifest& manifest, const std::vector<std::string>& keys);

}  // namespace platform::updater
