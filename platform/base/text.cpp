// Small text helpers on bytes: ASCII only, whatever the locale.
#include "platform/base/text.hpp"

namespace platform {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The -1 for a non-hex character is what lets append_percent_decoded leave a malformed escape as
// plain text.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// An empty or all-whitespace input gives an empty view. Example: "  ab " gives first 2 and last 3,
// so the length is 3-2+1 = 2, which is "ab".
std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kAsciiWhiteSpace);
    if (first == std::string_view::npos) return {};
    const auto last = s.find_last_not_of(kAsciiWhiteSpace);
    return s.substr(first, last - first + 1);
}

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

bool starts_with_icase(std::string_view s, std::string_view prefix) {
    // The size check comes first, so substr never gets a start or length outside `s`.
    return s.size() >= prefix.size() && iequals(s.substr(0, prefix.size()), prefix);
}

bool ends_with_icase(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && iequals(s.substr(s.size() - suffix.size()), suffix);
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

void append_percent_decoded(std::string_view in, std::string& out) {
    for (std::size_t i = 0; i < in.size(); ++i) {
        // A '%' is decoded only when two hex digits follow it. "%41" becomes the byte 4*16+1 = 65,
        // while "%4" at the end or "%zz" is copied unchanged.
        if (in[i] == '%' && i + 2 < in.size() && hex_value(in[i + 1]) >= 0 && hex_value(in[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(in[i + 1]) * 16 + hex_value(in[i + 2])));
            i += 2;
        } else {
            out.push_back(in[i]);
        }
    }
}

std::string percent_decoded(std::string_view in) {
    std::string out;
    out.reserve(in.size());
    append_percent_decoded(in, out);
    return out;
}

std::string quoted_prefix(std::string_view value) {
    if (value.size() <= kQuotedPrefixBytes) return std::string(value);
    std::size_t end = kQuotedPrefixBytes;
    // A continuation byte (10xxxxxx) would be cut from the start of its character.
    while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
    return std::string(value.substr(0, end)) + "\u2026";
}

}  // namespace platform
