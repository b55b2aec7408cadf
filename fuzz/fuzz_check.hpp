#pragma once
// An invariant of a fuzz target. A failure aborts, which libFuzzer reports as a crash and keeps
// the input that caused it.

#include <cstdio>
#include <cstdlib>

[[noreturn]] inline void fuzz_invariant_failed(const char* what, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant failed: %s\n", file, line, what);
    std::abort();
}

#define FUZZ_CHECK(cond) ((cond) ? void() : fuzz_invariant_failed(#cond, __FILE__, __LINE__))
