#pragma once
// Every bound the key-value store puts on what a page or the disk hands it, each with its reason.

#include <cstddef>

namespace platform {

// The most a store's file may hold: far more than a page's settings need, little enough to read
// and write whole on the main thread.
inline constexpr std::size_t kMaxStoreBytes = 1u << 20;

// Each store is held whole for the rest of the run; a page keeps its settings in a few.
inline constexpr std::size_t kMaxStores = 64;

// A store's name is one file name: NAME_MAX of the file systems the store lives on.
inline constexpr std::size_t kMaxStoreFileName = 255;

}  // namespace platform
