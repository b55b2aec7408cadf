#pragma once
// The process-wide heap setting that keeps freed decoded blocks on the heap, and its release.

namespace platform {

// Decoded entries are blocks of up to a few MiB, made and freed at every page load. With glibc's
// defaults a freed block returns its pages to the system (the heap top is trimmed, or the block
// was mapped of its own), so the next block takes a page fault every 4 KiB as it is written; kept
// on the heap, decoding costs what brotli itself costs. A setting of the whole process, so the
// program makes it once at start-up; the heap then keeps up to 64 MiB it has freed.
void keep_heap_for_decoded_blocks();

// Gives the pages of the freed blocks back to the system. Kept, they speed up the next decoding
// while a page loads its content; once the page has what it asked for, they are only memory.
void return_freed_heap();

}  // namespace platform
