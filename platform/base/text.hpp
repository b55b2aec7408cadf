#pragma once
// Small text helpers on bytes: ASCII only, whatever the locale.

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

// The white space trim() removes: space, tab, line feed, carriage return, form feed, vertical tab.
inline constexpr std::string_view kAsciiWhiteSpace = " \t\n\r\f\v";

// `s` without white space at either end.
std::string_view trim(std::string_view s);

// Whether `a` and `b` are equal when ASCII letters are compared without case.
bool iequals(std::string_view a, std::string_view b);
bool starts_with_icase(std::string_view s, std::string_view prefix);
bool ends_with_icase(std::string_view s, std::string_view suffix);

// `s` with ASCII capitals made small.
std::string ascii_lower(std::string_view s);

// Appends `in` with every "%XY" as its byte (also %00); a "%" not followed by two hex digits
// stays as it is. The result is never longer than `in`.
void append_percent_decoded(std::string_view in, std::string& out);
std::string percent_decoded(std::string_view in);

// How much of an outside value an error text quotes: enough to recognise it, never the whole.
inline constexpr std::size_t kQuotedPrefixBytes = 64;

// `value` for an error text: whole when it has at most kQuotedPrefixBytes bytes, otherwise its
// first ones, cut before a UTF-8 sequence rather than inside it, and "…".
std::string quoted_prefix(std::string_view value);

}  // namespace platform
