// The environment options the shell reads at start-up.
#include "src/desktop/env_options.hpp"

#include <charconv>
#include <cstdlib>

#include <glib.h>

#include "platform/base/text.hpp"

namespace tesmor {
namespace {

using platform::trim;

// from_chars refuses a leading '+', so one is stripped here and a second sign after it is refused.
// The whole text must be consumed, so "1.5px" fails. The general format takes fixed and exponent
// forms, and "inf" and "nan" too.
std::optional<double> parse_float(std::string_view s) {
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    double value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return value;
}

}  // namespace

// Unset and non-UTF-8 values both come back empty, so callers cannot tell them apart.
std::optional<std::string> env_text(const char* name) {
    const char* raw = std::getenv(name);
    if (raw == nullptr || !g_utf8_validate(raw, -1, nullptr)) return std::nullopt;
    return std::string(raw);
}

bool parse_multi_instance(const std::optional<std::string>& value) {
    return value && (*value == "true" || *value == "1");
}

bool multi_instance_mode() { return parse_multi_instance(env_text("TESMOR_MULTI")); }

// Only the first comma splits, so "1,2,3" fails because "2,3" is not a number.
std::optional<std::pair<double, double>> parse_win_pos(std::string_view value) {
    const auto comma = value.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    const auto x = parse_float(trim(value.substr(0, comma)));
    const auto y = parse_float(trim(value.substr(comma + 1)));
    if (!x || !y) return std::nullopt;
    return std::pair{*x, *y};
}

// Fails as soon as the value passes 255, so a long digit string cannot overflow. "+0" gives 0,
// while "+", "256" and "-1" fail.
std::optional<std::uint8_t> parse_ds_id(std::string_view value) {
    auto s = trim(value);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    unsigned number = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        number = number * 10 + static_cast<unsigned>(c - '0');
        if (number > 255) return std::nullopt;
    }
    return static_cast<std::uint8_t>(number);
}

// An empty TESMOR_TITLE replaces the default title, unlike an empty auto-login token, which is
// ignored. Position and data directory are read only in multi-instance mode.
EnvOptions read_env_options() {
    EnvOptions o;
    o.multi = multi_instance_mode();
    if (auto title = env_text("TESMOR_TITLE")) o.title = *title;
    if (auto token = env_text("TESMOR_AUTO_LOGIN"); token && !token->empty()) o.auto_login = *token;
    if (o.multi) {
        // A position that cannot be parsed leaves position empty rather than stopping start-up.
        if (auto pos = env_text("TESMOR_WIN_POS")) o.position = parse_win_pos(*pos);
        // TESMOR_DATA_DIR is taken only when TESMOR_DS_ID parses.
        if (auto id = env_text("TESMOR_DS_ID"); id && parse_ds_id(*id)) {
            if (auto dir = env_text("TESMOR_DATA_DIR"); dir && !dir->empty()) o.data_dir = *dir;
        }
    }
    return o;
}

}  // namespace tesmor
