#pragma once
// The arguments this process was started with, as the kernel keeps them.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments in /proc/self/cmdline, the program's name first; empty when it cannot be read.
std::vector<std::string> own_command_line();

// The arguments in the kernel's form: each ends with a NUL, the last one's NUL may be missing.
std::vector<std::string> split_command_line(std::string_view raw);

}  // namespace platform
