// Counts every operator new of the program, so a benchmark can report allocations per iteration.
// Replaces the global allocation functions: include it from exactly one file of a program (each
// benchmark program is one file).
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace bench {
inline std::atomic<uint64_t> allocations{0};

// Allocations since construction.
class AllocationScope {
public:
    AllocationScope() : start_(allocations.load(std::memory_order_relaxed)) {}
    uint64_t Count() const { return allocations.load(std::memory_order_relaxed) - start_; }

private:
    uint64_t start_;
};
} // namespace bench

// The counting operators pair malloc with free; GCC cannot see that through inlined containers.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t n) {
    bench::allocations.fetch_add(1, std::memory_order_relaxed);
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
