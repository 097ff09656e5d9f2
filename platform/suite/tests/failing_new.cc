// Replaces the global allocation functions of the test program (and so of the
// stand-ins it loads) with counting ones that can be told to fail the n-th
// allocation, to reach the paths that run when memory runs out.
#include "failing_new.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

std::atomic<long> live{0};
std::atomic<long> until_failure{-1};  // allocations left before one fails; -1: never

void* allocate(std::size_t size) {
    long left = until_failure.load();
    while (left >= 0 && !until_failure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) throw std::bad_alloc();
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p == nullptr) throw std::bad_alloc();
    ++live;
    return p;
}

void release(void* p) noexcept {
    if (p == nullptr) return;
    --live;
    std::free(p);
}

}  // namespace

FailNthAllocation::FailNthAllocation(long n) { until_failure = n - 1; }
FailNthAllocation::~FailNthAllocation() { until_failure = -1; }
bool FailNthAllocation::failed() const { return until_failure.load() < 0; }
long LiveAllocations() { return live.load(); }

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
