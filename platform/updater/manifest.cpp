#include "manifest.hpp"

namespace platform::updater {

namespace {

bool digits(std::string_view s, std::size_t pos, std::size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (std::size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

bool leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

Result<std::optional<std::string>> optional_string(const nlohmann::json& doc, const char* key) {
    const auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return make_error(std::string("the update manifest's `") + key + "` is not a string");
    return std::optional<std::string>{it->get<std::string>()};
}

std::optional<PlatformEntry> entry_of(const nlohmann::json& obj) {
    if (!obj.is_object()) return std::nullopt;
    const auto url = obj.find("url");
    const auto sig = obj.find("signature");
    if (url == obj.end() || sig == obj.end() || !url->is_string() || !sig->is_string()) return std::nullopt;
    return PlatformEntry{url->get<std::string>(), sig->get<std::string>()};
}

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-' ||
        !digits(s, 8, 2, day))
        return false;
    if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
    if (!digits(s, 11, 2, hour) || s[13] != ':' || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second))
        return false;
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month)) return false;
    // 60 allows a leap second.
    if (hour > 23 || minute > 59 || second > 60) return false;
    std::size_t pos = 19;
    if (s[pos] == '.') {
        const std::size_t start = ++pos;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') ++pos;
        if (pos == start) return false;
    }
    if (pos >= s.size()) return false;
    if (s[pos] == 'Z' || s[pos] == 'z') return pos + 1 == s.size();
    if (s[pos] != '+' && s[pos] != '-') return false;
    int oh = 0, om = 0;
    if (!digits(s, pos + 1, 2, oh) || pos + 3 >= s.size() || s[pos + 3] != ':' || !digits(s, pos + 4, 2, om)) return false;
    return oh <= 23 && om <= 59 && pos + 6 == s.size();
}

Result<Manifest> parse_manifest(std::string_view body) {
    nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return make_error("the update manifest is not valid JSON");
    if (!doc.is_object()) return make_error("the update manifest is not a JSON object");

    Manifest m;
    const nlohmann::json* version = nullptr;
    if (const auto it = doc.find("version"); it != doc.end() && !it->is_null())
        version = &*it;
    else if (const auto name = doc.find("name"); name != doc.end() && !name->is_null())
        version = &*name;
    if (!version) return make_error("the update manifest has no `version`");
    if (!version->is_string()) return make_error("the update manifest's `version` is not a string");
    m.version_text = version->get<std::string>();
    auto parsed = parse_semver(m.version_text);
    if (!parsed) return make_error("the update manifest's `version` is invalid: " + parsed.error());
    m.version = std::move(*parsed);

    PLATFORM_TRY(m.notes, optional_string(doc, "notes"));

    PLATFORM_TRY(auto date, optional_string(doc, "pub_date"));
    if (date && !is_rfc3339_date_time(*date))
        return make_error("the update manifest's `pub_date` \"" + *date + "\" is not an RFC 3339 date-time");
    m.pub_date = std::move(date);

    m.top_level = entry_of(doc);
    if (const auto it = doc.find("platforms"); it != doc.end() && !it->is_null()) {
        if (!it->is_object()) return make_error("the update manifest's `platforms` is not an object");
        m.platforms.emplace();
        for (const auto& [key, value] : it->items())
            if (auto e = entry_of(value)) m.platforms->emplace_back(key, std::move(*e));
    }
    return m;
}

std::vector<std::string> platform_keys(std::string_view os, std::string_view arch, const std::optional<std::string>& kind) {
    const std::string base = std::string(os) + "-" + std::string(arch);
    std::vector<std::string> keys;
    if (kind && !kind->empty()) keys.push_back(base + "-" + *kind);
    keys.push_back(base);
    return keys;
}

Result<PlatformEntry> select_platform(const Manifest& manifest, const std::vector<std::string>& keys) {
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
