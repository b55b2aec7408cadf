#pragma once
// The environment options the shell reads at start-up. A variable counts as set only when it
// is present and valid UTF-8.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tesmor {

// The value of `name` when present and valid text.
std::optional<std::string> env_text(const char* name);

// On only for exactly "true" or "1".
bool parse_multi_instance(const std::optional<std::string>& value);
bool multi_instance_mode();

// "x,y": split at the first ",", each part trimmed and parsed as a floating-point number.
std::optional<std::pair<double, double>> parse_win_pos(std::string_view value);
// Trimmed, then an unsigned 8-bit integer: digits with an optional leading "+".
std::optional<std::uint8_t> parse_ds_id(std::string_view value);

struct EnvOptions {
    bool multi = false;
    std::string title = "TESMOR";
    std::optional<std::string> auto_login;              // set and not empty
    std::optional<std::pair<double, double>> position;  // multi-instance mode only
    std::optional<std::string> data_dir;                // multi-instance mode, with a valid TESMOR_DS_ID
};

EnvOptions read_env_options();

}  // namespace tesmor
