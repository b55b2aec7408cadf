#pragma once
// Reading a small file from outside whole, with a bound on its size.

#include <cstddef>
#include <optional>
#include <string>

namespace platform {

// The bytes of the regular file at `path` when it holds at most `max_bytes`; none when it is
// missing, unreadable, no regular file or larger. Opened without blocking, so that a FIFO does
// not wait for a writer; a file that grows while it is read counts as larger.
std::optional<std::string> read_regular_file(const std::string& path, std::size_t max_bytes);

}  // namespace platform
