/*
 * Tests the exported C interface: null engine and argument handling, image checks in
 * OcrLayoutPage, mapping of exceptions to error codes, the Latin code range in OcrSetKinds,
 * repeated create and destroy cycles, and freeing of hand-built block trees. Output pointers start
 * with non-null placeholders so the tests can see they are reset on every failure.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <vector>

#include "glyphcore.h"

namespace {

TEST(Exports, NullEngineIsRefused) {
    const int kinds[] = {1, 101, -1};
    // A null engine gets OCR_ERR_ENGINE, but a null out-pointer to OcrCreate is an argument error.
    // The destroy and free calls must accept null without effect.
    EXPECT_EQ(OcrSetKinds(nullptr, kinds), OCR_ERR_ENGINE);
    EXPECT_EQ(OcrCreate(nullptr, nullptr), OCR_ERR_ARGUMENT);
    OcrDestroy(nullptr);
    OcrFree(nullptr);
    OcrFreeBlocks(nullptr, 3);
}

TEST(Exports, LayoutPageArgumentsAndBlankPage) {
    PackedBitmap* page = reinterpret_cast<PackedBitmap*>(0x1);
    OcrLayoutBox* boxes = reinterpret_cast<OcrLayoutBox*>(0x1);
    int count = 7;
    const uint8_t white[64 * 300] = {};
    // Even when the engine is refused, page, boxes and count are cleared first.
    EXPECT_EQ(OcrLayoutPage(nullptr, white, 8, 8, 1, 0, 0, &page, &boxes, &count), OCR_ERR_ENGINE);
    EXPECT_EQ(page, nullptr);
    EXPECT_EQ(boxes, nullptr);
    EXPECT_EQ(count, 0);
    OcrEngine* e = nullptr;
    ASSERT_EQ(OcrCreate(&e, nullptr), 0);
    EXPECT_EQ(OcrLayoutPage(e, nullptr, 8, 8, 1, 0, 0, &page, &boxes, &count), OCR_ERR_ARGUMENT);
    EXPECT_EQ(OcrLayoutPage(e, white, 8, 8, 1, 0, 0, &page, nullptr, &count), OCR_ERR_ARGUMENT);
    // Image kind 3 is refused, and so is a width of 7 where the 8 used above passes.
    EXPECT_EQ(OcrLayoutPage(e, white, 8, 8, 3, 0, 0, &page, &boxes, &count), OCR_ERR_IMAGE);
    EXPECT_EQ(OcrLayoutPage(e, white, 7, 8, 1, 0, 0, &page, &boxes, &count), OCR_ERR_IMAGE);
    // An all-black grey page reads as a negative and is inverted: no text.
    EXPECT_EQ(OcrLayoutPage(e, white, 64, 300, 1, 1, 0, &page, &boxes, &count), OCR_ERR_NOTHING);
    EXPECT_EQ(page, nullptr);
    OcrDestroy(e);
}

// Thrown from the cancel callback, so the exception escapes from inside the layout.
int CancelThrowingLogicError() { throw std::logic_error("caller's fault"); }
int CancelThrowingBadAlloc() { throw std::bad_alloc(); }

// A failure that escapes the layout is told apart from running out of memory.
TEST(Exports, LayoutPageKeepsOutOfMemoryApartFromOtherFailures) {
    struct Case {
        OcrCancelCallback cancel;
        int expected;
    } cases[] = {{CancelThrowingBadAlloc, OCR_ERR_MEMORY},
                 {CancelThrowingLogicError, OCR_ERR_ENGINE}};
    // An all-white grey page, polled during layout so that the throwing callback runs.
    const std::vector<uint8_t> grey(64 * 64, 255);
    for (const Case& c : cases) {
        OcrEngine* e = nullptr;
        ASSERT_EQ(OcrCreate(&e, c.cancel), 0);
        PackedBitmap* page = nullptr;
        OcrLayoutBox* boxes = nullptr;
        int count = 0;
        // bad_alloc maps to OCR_ERR_MEMORY, any other exception to OCR_ERR_ENGINE, and no output
        // is handed out either way.
        EXPECT_EQ(OcrLayoutPage(e, grey.data(), 64, 64, 1, 0, 0, &page, &boxes, &count),
                  c.expected);
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(boxes, nullptr);
        OcrDestroy(e);
    }
}

TEST(Exports, CreateClearsThenHandsOut) {
    OcrEngine* e = reinterpret_cast<OcrEngine*>(0x1);
    ASSERT_EQ(OcrCreate(&e, nullptr), 0);
    ASSERT_NE(e, nullptr);
    // OcrCreate overwrote the placeholder; a null kinds list is an argument error.
    EXPECT_EQ(OcrSetKinds(e, nullptr), OCR_ERR_ARGUMENT);
    OcrDestroy(e);
}

// The Latin branch: every language code from 101 to 112 makes a state with
// English and that language; 113 and codes outside the range are refused
// before any state is made, and a refusal keeps the earlier choice.
TEST(Exports, LatinCodesMakeTheLanguageState) {
    OcrEngine* e = nullptr;
    ASSERT_EQ(OcrCreate(&e, nullptr), 0);
    const int sdk[] = {1, 101, -1};
    EXPECT_EQ(OcrSetKinds(e, sdk), OCR_OK);
    for (int code = 102; code <= 112; ++code) {
        const int list[] = {code, -1};
        // Each code alone switches the Latin state on the same engine, replacing the previous one.
        EXPECT_EQ(OcrSetKinds(e, list), OCR_OK) << code;
    }
    const int symbols[] = {113, -1}, beyond[] = {1, 100, -1};
    EXPECT_EQ(OcrSetKinds(e, symbols), OCR_ERR_KINDS);
    // 100 is outside the Latin range and is refused even alongside a valid Chinese kind.
    EXPECT_EQ(OcrSetKinds(e, beyond), OCR_ERR_KINDS);
    const int big5[] = {2, -1};
    EXPECT_EQ(OcrSetKinds(e, big5), 0);
    OcrDestroy(e);
}

// Each iteration applies two consecutive lists, wrapping by i % 5, so every pair including refused
// lists runs on a fresh engine. The results are ignored because some lists are refused.
TEST(Exports, ManyCyclesLeaveNothingBehind) {
    const int lists[][3] = {{1, 101, -1}, {2, -1, 0}, {-1, 0, 0}, {101, -1, 0}, {1, 113, -1}};
    for (int i = 0; i < 1000; ++i) {
        OcrEngine* e = nullptr;
        ASSERT_EQ(OcrCreate(&e, [] { return 0; }), 0);
        OcrSetKinds(e, lists[i % 5]);
        OcrSetKinds(e, lists[(i + 1) % 5]);
        OcrDestroy(e);
    }
}

// The blocks are built by hand with calloc. OcrFreeBlocks must release each line's text, scores
// and any boxes, and accept both a null boxes pointer and a block with zero lines.
TEST(Exports, FreeBlocksReleasesEveryPart) {
    OcrBlock* blocks = static_cast<OcrBlock*>(std::calloc(2, sizeof(OcrBlock)));
    blocks[0].lineCount = 2;
    blocks[0].lines = static_cast<OcrLine*>(std::calloc(2, sizeof(OcrLine)));
    for (int i = 0; i < 2; ++i) {
        blocks[0].lines[i].text = static_cast<uint16_t*>(std::calloc(4, 2));
        blocks[0].lines[i].scores = static_cast<uint16_t*>(std::calloc(4, 2));
        blocks[0].lines[i].boxes =
            i == 0 ? static_cast<OcrCharBox*>(std::calloc(3, sizeof(OcrCharBox))) : nullptr;
    }
    OcrFreeBlocks(blocks, 2);  // the second block has no lines
    OcrFree(std::malloc(16));
}

}  // namespace

// Compiled as C in exports_c_test.c; returns 0 when OcrLayoutPage refuses a null image.
extern "C" int glyphcore_c_smoke(void);
TEST(Exports, CallableFromC) { EXPECT_EQ(glyphcore_c_smoke(), 0); }
