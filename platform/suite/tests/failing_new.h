// Allocation failure on request for the stand-ins' tests (failing_new.cc
// replaces operator new and delete in the whole test program).
#pragma once

// While it lives, the n-th allocation from now (1 = the next) throws
// std::bad_alloc; the ones before and after succeed.
class FailNthAllocation {
public:
    explicit FailNthAllocation(long n);
    ~FailNthAllocation();
    FailNthAllocation(const FailNthAllocation&) = delete;
    FailNthAllocation& operator=(const FailNthAllocation&) = delete;
    // True once the chosen allocation has been refused.
    bool failed() const;
};

// Allocations made through operator new and not yet deleted.
long LiveAllocations();
