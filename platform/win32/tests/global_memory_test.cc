/*
 * Checks the kv_global handle API. A handle made in one separately built module must be readable
 * here and freeable in another module. Data must be zeroed and 16-byte aligned, and lock counts
 * must go up and down but never below zero. Foreign and null handles must be refused without
 * touching memory, and sizes near SIZE_MAX must give null. Success of kv_global_free is shown by a
 * null return, while a refused handle is given back unchanged.
 */
#include "win32/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// These three are defined in the two separate test modules, each built with its own copy of the
// library.
extern "C" KvGlobalHandle kvtest_module_alloc(size_t size, unsigned char fill);
extern "C" KvGlobalHandle kvtest_module_free(KvGlobalHandle h);
extern "C" void* kvtest_module_lock(KvGlobalHandle h);

namespace {

TEST(GlobalMemory, HandleMadeInOneModuleIsFreedInAnother) {
    KvGlobalHandle h = kvtest_module_alloc(1000, 0x5A);
    ASSERT_NE(h, nullptr);
    // This program's own copy of the library reads it too.
    EXPECT_EQ(kv_global_size(h), 1000u);
    auto* data = static_cast<unsigned char*>(kvtest_module_lock(h));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0x5A);
    EXPECT_EQ(data[999], 0x5A);
    EXPECT_EQ(kv_global_lock_count(h), 1);
    // Unlock returns 0 once the count reaches zero.
    EXPECT_EQ(kv_global_unlock(h), 0);
    EXPECT_EQ(kvtest_module_free(h), nullptr);  // ASan reports a mismatched or leaked block

    // The reverse direction: made in this program and freed by the other module.
    KvGlobalHandle mine = kv_global_alloc(16);
    ASSERT_NE(mine, nullptr);
    EXPECT_EQ(kvtest_module_free(mine), nullptr);
}

TEST(GlobalMemory, DataIsZeroedAndAligned) {
    // Includes zero and sizes that are not multiples of 16, to check empty handles and alignment.
    for (size_t size : {size_t{0}, size_t{1}, size_t{15}, size_t{17}, size_t{4099}}) {
        KvGlobalHandle h = kv_global_alloc(size);
        ASSERT_NE(h, nullptr) << size;
        auto* data = static_cast<unsigned char*>(kv_global_lock(h));
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % 16, 0u) << size;
        for (size_t i = 0; i < size; ++i) ASSERT_EQ(data[i], 0) << size << " at " << i;
        EXPECT_EQ(kv_global_size(h), size);
        kv_global_unlock(h);
        EXPECT_EQ(kv_global_free(h), nullptr);
    }
}

TEST(GlobalMemory, LockCountsUpAndDownNotBelowZero) {
    KvGlobalHandle h = kv_global_alloc(8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(kv_global_lock_count(h), 0);
    void* first = kv_global_lock(h);
    void* second = kv_global_lock(h);
    EXPECT_EQ(first, second);
    EXPECT_EQ(kv_global_lock_count(h), 2);
    // Unlock returns nonzero while any lock remains. An extra unlock at zero still returns 0 and
    // leaves the count at 0.
    EXPECT_NE(kv_global_unlock(h), 0);  // still locked once
    EXPECT_EQ(kv_global_unlock(h), 0);
    EXPECT_EQ(kv_global_unlock(h), 0);
    EXPECT_EQ(kv_global_lock_count(h), 0);
    EXPECT_EQ(kv_global_free(h), nullptr);
}

TEST(GlobalMemory, BadHandlesAreRefusedUntouched) {
    // The fake block is 16-byte aligned, so alignment alone cannot be what rejects it. Afterwards
    // its bytes are checked to prove nothing wrote to it.
    alignas(16) unsigned char foreign[64];
    std::memset(foreign, 0xA5, sizeof foreign);
    KvGlobalHandle bad = foreign;
    EXPECT_EQ(kv_global_is_valid(bad), 0);
    EXPECT_EQ(kv_global_lock(bad), nullptr);
    EXPECT_EQ(kv_global_unlock(bad), 0);
    EXPECT_EQ(kv_global_size(bad), 0u);
    EXPECT_EQ(kv_global_lock_count(bad), -1);
    // A refused free returns the handle unchanged, and a lock count of -1 marks an invalid handle.
    EXPECT_EQ(kv_global_free(bad), bad);
    for (unsigned char byte : foreign) ASSERT_EQ(byte, 0xA5);

    EXPECT_EQ(kv_global_free(nullptr), nullptr);
    EXPECT_EQ(kv_global_lock(nullptr), nullptr);
    EXPECT_EQ(kv_global_size(nullptr), 0u);
    EXPECT_EQ(kv_global_lock_count(nullptr), -1);
    EXPECT_EQ(kv_global_is_valid(nullptr), 0);
}

TEST(GlobalMemory, ImpossibleSizesGiveNull) {
    // Both sizes must give null.
    EXPECT_EQ(kv_global_alloc(SIZE_MAX), nullptr);
    EXPECT_EQ(kv_global_alloc(SIZE_MAX - 8), nullptr);
}

}  // namespace
