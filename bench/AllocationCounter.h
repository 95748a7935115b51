// Counts every operator new of the program, per thread, so a benchmark can report the allocations
// of its own thread per iteration (a GL driver's worker threads allocate as they please).
// Replaces the global allocation functions: include it from exactly one file of a program (each
// benchmark program is one file).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline thread_local uint64_t allocations = 0;

// Allocations of this thread since construction.
class AllocationScope {
public:
    AllocationScope() : start_(allocations) {}
    uint64_t Count() const { return allocations - start_; }

private:
    uint64_t start_;
};
} // namespace bench

// The counting operators pair malloc with free; GCC cannot see that through inlined containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    ++bench::allocations;
    if (void* p = std::malloc(n ? n : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}
