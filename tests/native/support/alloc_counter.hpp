#pragma once
// Counts the allocations made through the global operator new while a counter is alive on
// this thread, so a test can show that a step allocates nothing.

#include <cstddef>

namespace content_test {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;
    std::size_t count() const;
};

}  // namespace content_test
