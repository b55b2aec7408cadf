#pragma once
// Every bound the framework's base puts on outside input, each with its reason.

namespace platform {

// No document of this program nests beyond a handful of levels; a deeper value would overflow
// the stack when it is copied, compared or printed, which all recurse.
inline constexpr int kMaxJsonDepth = 128;

}  // namespace platform
