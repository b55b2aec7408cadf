#pragma once
// The one rule for the names pages and the shell give windows and events.

#include <string_view>

namespace platform {

// Letters, digits, -, /, : and _; never empty.
bool valid_label(std::string_view label);

}  // namespace platform
