// Counting the allocations made through the global operator new on this thread.
#include "tests/native/support/alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace {
// The flag and the count are per thread, so allocations made on other threads are neither counted
// here nor reset by a counter on this thread.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;

// Shared by the throwing forms of operator new. The count goes up before malloc, so a failed
// request is still counted. A request for zero bytes asks malloc for one, so it does not return
// null and end in bad_alloc.
void* allocate(std::size_t size) {
    if (counting) ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
}  // namespace

namespace content_test {
// All counters on one thread share the same count: making one resets it, and destroying any of
// them turns counting off.
AllocationCounter::AllocationCounter() {
    allocations = 0;
    counting = true;
}
AllocationCounter::~AllocationCounter() { counting = false; }
std::size_t AllocationCounter::count() const { return allocations; }
}  // namespace content_test

// These replace the global operators for the whole test binary. Every new goes through malloc, so
// every delete form hands the pointer to free.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
// Counts like allocate, but a failed malloc returns null here instead of throwing.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (counting) ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
