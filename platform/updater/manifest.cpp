// The update manifest: reading it and choosing the package for the running platform.
#include "platform/updater/manifest.hpp"

#include "platform/base/json_document.hpp"
#include "platform/base/text.hpp"
#include "platform/updater/rfc3339.hpp"

namespace platform::updater {

namespace {

// Missing and null both give an empty optional, so a manifest may write "notes": null; any other
// non-string type is an error naming the key.
Result<std::optional<std::string>> optional_string(const nlohmann::json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return make_error(std::string("the update manifest's `") + key + "` is not a string");
    return std::optional<std::string>{it->get<std::string>()};
}

// Yields an entry only for an object with both `url` and `signature` as strings; anything else is
// no entry rather than an error, so one malformed entry does not make the manifest unreadable.
std::optional<PlatformEntry> entry_of(const nlohmann::json& obj) {
    if (!obj.is_object()) return std::nullopt;
    const auto url = obj.find("url");
    const auto sig = obj.find("signature");
    if (url == obj.end() || sig == obj.end() || !url->is_string() || !sig->is_string()) return std::nullopt;
    return PlatformEntry{url->get<std::string>(), sig->get<std::string>()};
}

}  // namespace

Result<Manifest> parse_manifest(std::string_view body) {
    auto parsed_doc = parse_json_document(body);
    if (!parsed_doc) return make_error("the update manifest is " + parsed_doc.error().message());
    const nlohmann::json doc = std::move(*parsed_doc);
    // A discarded value is refused as invalid JSON even when parsing itself reported success.
    if (doc.is_discarded()) return make_error("the update manifest is not valid JSON");
    if (!doc.is_object()) return make_error("the update manifest is not a JSON object");

    Manifest m;
    const nlohmann::json* version = nullptr;
    // `name` is used only when `version` is missing or null: {"version": null, "name": "1.2.0"}
    // reads 1.2.0, while a numeric `version` fails even beside a valid `name`.
    if (const auto it = doc.find("version"); it != doc.end() && !it->is_null())
        version = &*it;
    else if (const auto name = doc.find("name"); name != doc.end() && !name->is_null())
        version = &*name;
    if (!version) return make_error("the update manifest has no `version`");
    if (!version->is_string()) return make_error("the update manifest's `version` is not a string");
    m.version_text = version->get<std::string>();
    auto parsed = parse_semver(m.version_text);
    if (!parsed) return make_error("the update manifest's `version` is invalid: " + parsed.error().message());
    m.version = std::move(*parsed);

    PLATFORM_TRY(m.notes, optional_string(doc, "notes"));

    PLATFORM_TRY(auto date, optional_string(doc, "pub_date"));
    // Optional, but when given it must be an RFC 3339 date-time; it is checked and then stored as
    // written.
    if (date && !is_rfc3339_date_time(*date))
        return make_error("the update manifest's `pub_date` \"" + quoted_prefix(*date) +
                          "\" is not an RFC 3339 date-time");
    m.pub_date = std::move(date);

    // Read whether or not `platforms` exists; select_platform decides which of the two is used.
    m.top_level = entry_of(doc);
    if (const auto it = doc.find("platforms"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return make_error("the update manifest's `platforms` is not an object");
        // Emplaced even when no entry survives, so a present but empty `platforms` still stops
        // select_platform from using the top-level pair.
        m.platforms.emplace();
        for (const auto& [key, value] : it->items())
            if (auto e = entry_of(value)) m.platforms->emplace_back(key, std::move(*e));
    }
    return m;
}

// For example "linux", "x86_64" and a known kind give "linux-x86_64-" followed by the kind's name,
// then "linux-x86_64"; without a kind only the second.
std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, std::optional<PackageKind> kind) {
    const std::string base = std::string(os) + "-" + std::string(arch);
    std::vector<std::string> keys;
    if (kind) keys.push_back(base + "-" + std::string(package_kind_name(*kind)));
    keys.push_back(base);
    return keys;
}

Result<PlatformEntry> select_platform(const Manifest& manifest, const std::vector<std::string>& keys) {
    // Keys are the outer loop, so the earliest tried key wins whatever the order of `platforms`,
    // and among equal keys the first stored entry wins.
    if (manifest.platforms) {
        for (const auto& key : keys)
            for (const auto& [k, entry] : *manifest.platforms)
                if (k == key) return entry;
        std::string tried;
        for (const auto& key : keys) tried += (tried.empty() ? "" : ", ") + key;
        return make_error("the update manifest has no `url` and `signature` for this platform (tried " + tried + ")");
    }
    if (manifest.top_level) return *manifest.top_level;
    return make_error("the update manifest has neither `platforms` nor a top-level `url` and `signature`");
}

}  // namespace platform::updater
