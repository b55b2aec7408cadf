// The update manifest. Its version is refused exactly when the published SemVer expression
// refuses it; an accepted manifest agrees with the JSON it came from (read again here with
// nlohmann directly), and the package entry selected for a platform is exactly the one the
// lookup order names: the first tried `platforms` key holding string `url` and `signature`, or
// the top-level pair when there is no `platforms`. A document nested beyond the bound of every
// outside document is refused, saying so.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.hpp"
#include "fuzz/semver_grammar.hpp"
#include "platform/base/json_document.hpp"
#include "platform/updater/manifest.hpp"
#include "platform/updater/rfc3339.hpp"

namespace {

using namespace platform::updater;

std::optional<PlatformEntry> entry_in(const nlohmann::json& obj) {
    if (!obj.is_object()) return std::nullopt;
    const auto url = obj.find("url");
    const auto sig = obj.find("signature");
    if (url == obj.end() || sig == obj.end() || !url->is_string() || !sig->is_string()) return std::nullopt;
    return PlatformEntry{url->get<std::string>(), sig->get<std::string>()};
}

// A member that is present and not null; const operator[] must not meet a missing key.
const nlohmann::json* member(const nlohmann::json& obj, const std::string& key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    return it == obj.end() || it->is_null() ? nullptr : &*it;
}

bool same(const PlatformEntry& a, const PlatformEntry& b) { return a.url == b.url && a.signature == b.signature; }

void check_selection(const Manifest& m, const nlohmann::json& doc, const std::vector<std::string>& keys) {
    const auto selected = select_platform(m, keys);
    const nlohmann::json* platforms = member(doc, "platforms");
    std::optional<PlatformEntry> expected;
    if (platforms) {
        for (const auto& key : keys) {
            const nlohmann::json* value = member(*platforms, key);
            if (value && (expected = entry_in(*value))) break;
        }
    } else {
        expected = entry_in(doc);
    }
    FUZZ_CHECK(selected.ok() == expected.has_value());
    if (selected.ok()) {
        FUZZ_CHECK(same(*selected, *expected));
    } else {
        FUZZ_CHECK(!selected.error().message().empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    auto parsed = parse_manifest(body);
    if (!platform::parse_json_document(body)) {
        FUZZ_CHECK(!parsed && parsed.error().message().starts_with("the update manifest is nested deeper than "));
        return 0;
    }
    const auto doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    // The version text is read before anything else of the object, so its verdict shows.
    const nlohmann::json* written = member(doc, "version");
    if (!written) written = member(doc, "name");
    if (written && written->is_string()) {
        if (const auto grammar = fuzz::semver_grammar_accepts(written->get<std::string>())) {
            // The refusal names the version first; other messages may quote input that looks like it.
            const bool version_refused =
                !parsed && parsed.error().message().starts_with("the update manifest's `version` is invalid: ");
            FUZZ_CHECK(version_refused == !*grammar);
        }
    }
    if (!parsed) {
        FUZZ_CHECK(!parsed.error().message().empty());
        return 0;
    }
    const Manifest& m = *parsed;
    FUZZ_CHECK(doc.is_object());

    // The version as written, and it is strict semantic-version text.
    const nlohmann::json* version = member(doc, "version");
    if (!version) version = member(doc, "name");
    FUZZ_CHECK(version && version->is_string() && version->get<std::string>() == m.version_text);
    FUZZ_CHECK(m.version.to_string() == m.version_text);

    if (m.pub_date) FUZZ_CHECK(is_rfc3339_date_time(*m.pub_date));
    FUZZ_CHECK(m.notes.has_value() == (member(doc, "notes") != nullptr));

    const auto top = entry_in(doc);
    FUZZ_CHECK(m.top_level.has_value() == top.has_value());
    if (top) FUZZ_CHECK(same(*m.top_level, *top));

    const nlohmann::json* platforms = member(doc, "platforms");
    FUZZ_CHECK(m.platforms.has_value() == (platforms != nullptr));
    if (m.platforms) {
        std::size_t usable = 0;
        for (const auto& [key, value] : platforms->items()) usable += entry_in(value).has_value();
        FUZZ_CHECK(m.platforms->size() == usable);
        for (const auto& [key, entry] : *m.platforms) {
            const nlohmann::json* value = member(*platforms, key);
            const auto expected = value ? entry_in(*value) : std::nullopt;
            FUZZ_CHECK(expected && same(entry, *expected));
        }
    }

    check_selection(m, doc, platform_keys("linux", "x86_64", std::nullopt));
    for (const auto& [kind, name] : kPackageKindNames) check_selection(m, doc, platform_keys("linux", "x86_64", kind));
    // Keys the manifest itself names reach the matching path whatever they hold.
    if (m.platforms)
        for (const auto& [key, entry] : *m.platforms) check_selection(m, doc, {key});
    return 0;
}
