#pragma once
// Every bound the shell puts on what it finds on disk, each with its reason.

#include <cstddef>

namespace tesmor {

// The settings files hold a few dozen bytes; anything larger is not one of them.
inline constexpr std::size_t kMaxConfigFileBytes = 8 * 1024;

// The symbolic links followed to a settings file's target, as many as the kernel follows: a loop
// of links ends there.
inline constexpr int kMaxConfigFileLinks = 40;

}  // namespace tesmor
