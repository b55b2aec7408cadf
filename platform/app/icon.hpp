#pragma once
// A window icon as pixels.

#include <cstdint>
#include <vector>

namespace platform {

struct Icon {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rgba;  // rows from the top
};

}  // namespace platform
