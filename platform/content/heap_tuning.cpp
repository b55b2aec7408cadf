// The process-wide heap setting that keeps freed decoded blocks on the heap, and its release.
#include "platform/content/heap_tuning.hpp"

#include <malloc.h>

#include <mutex>

namespace platform {

void keep_heap_for_decoded_blocks() {
    static std::once_flag once;
    std::call_once(once, [] {
        mallopt(M_MMAP_THRESHOLD, 16 << 20);
        mallopt(M_TRIM_THRESHOLD, 64 << 20);
    });
}

void return_freed_heap() { malloc_trim(0); }

}  // namespace platform
