#include "image/page_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Sizes around the huge-page size, where the advised spans begin and end,
// and an A4 grey page: every byte asked for is usable, the zeroed form is all
// zeros.
TEST(PageMemory, EveryRequestedByteIsUsable) {
    constexpr size_t kHuge = size_t{2} << 20;
    for (const size_t bytes :
         {size_t{1}, size_t{4095}, kHuge - 1, kHuge, kHuge + 1, size_t{2480} * 3508}) {
        SCOPED_TRACE(bytes);
        uint8_t* plain = AllocatePageBuffer(bytes);
        ASSERT_NE(plain, nullptr);
        std::memset(plain, 0xA5, bytes);  // the sanitizer build checks the bounds
        EXPECT_EQ(plain[bytes - 1], 0xA5);
        std::free(plain);
        // Most likely the memory just written and freed: zeroed all the same.
        uint8_t* zeroed = AllocateZeroedPageBuffer(bytes);
        ASSERT_NE(zeroed, nullptr);
        size_t nonZero = 0;
        for (size_t i = 0; i < bytes; ++i) nonZero += zeroed[i] != 0;
        EXPECT_EQ(nonZero, 0u);
        std::free(zeroed);
        uint8_t* scratch = AllocateScratchBuffer(bytes);
        ASSERT_NE(scratch, nullptr);
        std::memset(scratch, 0x5A, bytes);
        EXPECT_EQ(scratch[bytes - 1], 0x5A);
        std::free(scratch);
    }
}

TEST(PageMemory, ImpossibleSizesGiveNull) {
    EXPECT_EQ(AllocatePageBuffer(0), nullptr);
    EXPECT_EQ(AllocateZeroedPageBuffer(0), nullptr);
    EXPECT_EQ(AllocateScratchBuffer(0), nullptr);
    EXPECT_EQ(AllocateScratchBuffer(SIZE_MAX - 100), nullptr);
    // Sizes no allocation can meet are answered with null, not attempted.
    EXPECT_EQ(AllocatePageBuffer(SIZE_MAX), nullptr);
    EXPECT_EQ(AllocatePageBuffer(SIZE_MAX - 100), nullptr);
}

}  // namespace
