#pragma once
// Every bound the framework puts on what a page sends it, each with its reason.

#include <cstddef>

namespace platform {

// A page's calls carry a few hundred bytes; anything near this is no call of a page but a way
// to hold the main thread and memory.
inline constexpr std::size_t kMaxCallBytes = 1u << 20;

}  // namespace platform
