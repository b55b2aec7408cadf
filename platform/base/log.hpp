#pragma once
// The one way the program writes a line to standard error.

#include <initializer_list>
#include <string_view>

namespace platform {

// Writes `line` and a newline as one piece: lines written by different threads at once never
// mix. Control characters in the text (line feeds, escape sequences, …) and bytes that are not
// UTF-8 are written as escapes such as \n and \x1b, so every call is exactly one line, whatever
// text it carries from elsewhere. A failing standard error is not reported anywhere; errno is
// left as it was.
void log_line(std::string_view line) noexcept;

// The same for a line made of several parts, written one after the other; the parts are joined
// here, so a caller that may not throw need not build the text itself.
void log_line(std::initializer_list<std::string_view> parts) noexcept;

}  // namespace platform
