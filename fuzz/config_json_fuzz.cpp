// The shell's two small JSON files, read from whatever the disk holds. The display mode is one
// of the two modes, windowed only for an object whose "mode" is exactly "windowed" (and which
// nests no deeper than every outside document may); a window
// size is finite and at least the window's minimum; and what the writers produce reads back.
// When the input is 16 bytes or more, its first 16 are also taken as two doubles for the size
// writer.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/fuzz_check.hpp"
#include "platform/base/json_document.hpp"
#include "src/settings/display_mode_file.hpp"
#include "src/settings/window_size_file.hpp"

namespace {

void check_display_mode(const std::string& text) {
    const tesmor::DisplayMode parsed = tesmor::parse_display_mode(text);
    const std::string mode(tesmor::display_mode_name(parsed));
    FUZZ_CHECK(mode == "windowed" || mode == "fullscreen");
    const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    const bool windowed = platform::parse_json_document(text).ok() && doc.is_object() && doc.contains("mode") &&
                          doc.at("mode") == "windowed";
    FUZZ_CHECK((mode == "windowed") == windowed);
    FUZZ_CHECK(tesmor::parse_display_mode(tesmor::display_mode_text(parsed)) == parsed);
    FUZZ_CHECK(tesmor::display_mode_name(tesmor::normalize_mode(text)) ==
               (text == "windowed" ? "windowed" : "fullscreen"));
}

// The writer rounds halves away from zero and the reader gives back exactly those numbers.
void check_size_round_trip(double w, double h) {
    const auto back = tesmor::parse_window_size(tesmor::window_size_text(w, h));
    FUZZ_CHECK(back.has_value());
    FUZZ_CHECK(back->w == std::round(w) && back->h == std::round(h));
}

void check_window_size(const std::string& text) {
    const auto size = tesmor::parse_window_size(text);
    if (!size) return;
    FUZZ_CHECK(std::isfinite(size->w) && std::isfinite(size->h));
    FUZZ_CHECK(size->w >= 1024 && size->h >= 640);
    const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    FUZZ_CHECK(doc.is_object() && doc.at("w").is_number() && doc.at("h").is_number());
    FUZZ_CHECK(doc.at("w").get<double>() == size->w && doc.at("h").get<double>() == size->h);
    check_size_round_trip(size->w, size->h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    check_display_mode(text);
    check_window_size(text);
    FUZZ_CHECK(tesmor::parse_display_mode(std::nullopt) == tesmor::DisplayMode::Fullscreen);
    FUZZ_CHECK(!tesmor::parse_window_size(std::nullopt));

    if (size >= 16) {
        double w = 0, h = 0;
        std::memcpy(&w, data, sizeof w);
        std::memcpy(&h, data + 8, sizeof h);
        if (std::isfinite(w) && std::isfinite(h) && w >= 1024 && h >= 640) check_size_round_trip(w, h);
    }
    return 0;
}
