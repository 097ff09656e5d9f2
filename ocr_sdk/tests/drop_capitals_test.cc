// Drop capitals: found beside the lines they open, shrunk, read alone and
// put back in front of their word.
#include "pipeline/drop_capitals.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doubles/doubles_test.h"
#include "doubles/fixture.h"

namespace {

using fake::NewBlock;
using fake::NewContext;
using fake::TextLine;

class DropCapitalTest : public fake::DoublesTest {};

constexpr int kWidth = 400, kHeight = 300;
constexpr int32_t kGlyph = 12;

struct Box {
    int left, top, right, bottom;
};

void Fill(RecogContext* c, const Box& b) {
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x)
            c->bits[static_cast<size_t>(y) * ((c->width + 7) / 8) + x / 8] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
}

// A paragraph whose first `beside` lines (12 px high, 20 px apart from
// y = 40) start at x = 90 with "hen" after an indent of two spaces whose
// boxes reach back to x = 50, and whose next lines start at x = 20; every
// letter drawn as a blob of its box, those under the capital's place too.
OcrBlock* Paragraph(RecogContext* c, int beside) {
    std::vector<fake::LineSetup> lines;
    for (int l = 0; l < 5; ++l) {
        const int y = 40 + 20 * l;
        fake::LineSetup line = l < beside ? TextLine({' ', ' ', 'h', 'e', 'n'}, 50, y, 10, 12, 10)
                                          : TextLine({'o', 'f', 'f'}, 20, y, 10, 12, 10);
        for (size_t k = 0; k < line.codes.size(); ++k) {
            const OcrCharBox& b = line.boxes[k];
            if (line.codes[k] != ' ') Fill(c, {b.left, b.top, b.right, b.bottom});
        }
        lines.push_back(line);
    }
    return NewBlock({0, 0, kWidth - 1, kHeight - 1, 0, 0, 0}, lines);
}

std::string LineText(const OcrLine& line) {
    std::string s;
    for (const uint16_t* c = line.text; *c != 0; ++c) s += static_cast<char>(*c);
    return s;
}

TEST_F(DropCapitalTest, FoundBesideTheLinesItOpensAndNothingElse) {
    struct Case {
        const char* name;
        std::vector<Box> ink;
        int beside;
        bool found;
    };
    const Box capital{20, 40, 69, 95};  // under five glyphs high, 20 px left of the lines
    const std::vector<Case> cases = {
        {"a capital three lines deep", {capital}, 3, true},
        {"a picture reaching up past the line", {{20, 10, 69, 95}}, 3, false},
        {"an initial two glyphs high", {{20, 40, 69, 63}}, 3, false},
        {"set lower than the first line", {{20, 70, 69, 129}}, 3, false},
        {"too far left of the lines", {{20, 40, 49, 95}}, 3, false},
        {"beside one line only", {capital}, 1, false},
        {"a frame with a figure inside",
         {{20, 40, 69, 42}, {20, 93, 69, 95}, {20, 40, 22, 95}, {67, 40, 69, 95}, {35, 60, 50, 80}},
         3,
         false},
    };
    for (const Case& k : cases) {
        auto ctx = NewContext(kWidth, kHeight);
        for (const Box& b : k.ink) Fill(ctx.get(), b);
        OcrBlock* block = Paragraph(ctx.get(), k.beside);
        DropCapital cap{-1, -1, -1, -1, -1};
        const bool found = FindDropCapital(ctx->bits, kWidth, kHeight, kGlyph, *block, &cap);
        EXPECT_EQ(found, k.found) << k.name;
        if (found) {
            EXPECT_EQ((std::vector<int32_t>{cap.left, cap.top, cap.right, cap.bottom, cap.line}),
                      (std::vector<int32_t>{20, 40, 69, 95, 0}))
                << k.name;
        } else {
            EXPECT_EQ(cap.line, -1) << k.name;
        }
        OcrFreeBlocks(block, 1);
    }
}

TEST_F(DropCapitalTest, ShrunkKeepingItsShapeOnAMargin) {
    // A ring 80 px square with walls 21 px thick, shrunk to 20 px: each
    // pixel stands for 4 x 4, and a quarter inked is paper, so walls of 5
    // round a hole of 10, on a margin of 20 all round.
    auto ctx = NewContext(100, 100);
    Fill(ctx.get(), {10, 10, 89, 30});
    Fill(ctx.get(), {10, 69, 89, 89});
    Fill(ctx.get(), {10, 10, 30, 89});
    Fill(ctx.get(), {69, 10, 89, 89});
    int32_t w = 0, h = 0;
    uint8_t* page = ShrunkCapital(ctx->bits, 100, 100, {10, 10, 89, 89, 0}, 20, &w, &h);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(w, 60);
    EXPECT_EQ(h, 60);
    auto ink = [&](int x, int y) { return (page[y * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1; };
    int count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) count += ink(x, y);
    EXPECT_EQ(count, 20 * 20 - 10 * 10);
    EXPECT_EQ(ink(20, 20), 1);
    EXPECT_EQ(ink(24, 30), 1);  // the left wall
    EXPECT_EQ(ink(25, 30), 0);  // the hole
    EXPECT_EQ(ink(30, 30), 0);
    EXPECT_EQ(ink(19, 30), 0);  // the margin
    std::free(page);
}

TEST_F(DropCapitalTest, PutInFrontOfTheWordAfterTheIndent) {
    auto ctx = NewContext(kWidth, kHeight);
    OcrBlock* block = Paragraph(ctx.get(), 3);
    block->lines[0].scores[2] = 7;
    ASSERT_TRUE(PrependCapital(block, {20, 30, 69, 99, 0}, 'W', 3));
    const OcrLine& line = block->lines[0];
    EXPECT_EQ(LineText(line), "  When");
    ASSERT_EQ(line.boxCount, 6);
    EXPECT_EQ((std::vector<int32_t>{line.boxes[2].left, line.boxes[2].right, line.boxes[3].left}),
              (std::vector<int32_t>{20, 69, 90}));
    EXPECT_EQ((std::vector<int>{line.scores[2], line.scores[3], line.scores[6]}),
              (std::vector<int>{3, 7, 0}));
    EXPECT_EQ((std::vector<int32_t>{line.left, line.top, line.bottom}),
              (std::vector<int32_t>{20, 30, 99}));
    EXPECT_EQ(LineText(block->lines[1]), "  hen");
    OcrFreeBlocks(block, 1);
}

TEST_F(DropCapitalTest, ALineOfSpacesTakesNoCapital) {
    auto ctx = NewContext(kWidth, kHeight);
    auto* block = NewBlock({0, 0, 99, 99, 0, 0, 0}, {TextLine({' ', ' '}, 50, 40)});
    EXPECT_FALSE(PrependCapital(block, {20, 40, 69, 99, 0}, 'W', 0));
    EXPECT_EQ(LineText(block->lines[0]), "  ");
    EXPECT_EQ(block->lines[0].boxCount, 2);
    OcrFreeBlocks(block, 1);
}

TEST_F(DropCapitalTest, KeptOnlyWhenItReadsAsOneSureCapital) {
    struct Case {
        std::vector<uint16_t> read;
        uint16_t score;
        const char* line;
    };
    const std::vector<Case> cases = {
        {{'W'}, 0, "  When"},     {{'w'}, 10, "  When"}, {{'a'}, 0, "  hen"},
        {{'W', 'E'}, 0, "  hen"}, {{'W'}, 80, "  hen"},  {{'7'}, 0, "  hen"},
    };
    for (const Case& k : cases) {
        fake::ResetAll();
        auto ctx = NewContext(kWidth, kHeight);
        Fill(ctx.get(), {20, 40, 69, 95});
        ctx->glyphHeight = kGlyph;
        fake::SetResults(&ctx->textResults, &ctx->textRegionCount, {Paragraph(ctx.get(), 3)});
        std::vector<int> sizes;
        fake::Engine().look = [&](const uint8_t*, int w, int h, const OcrRegion&) {
            sizes = {w, h};
        };
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = NewBlock(r, {TextLine(k.read, 18, 18)});
            for (size_t i = 0; i < k.read.size(); ++i) (*block)->lines[0].scores[i] = k.score;
            return 0;
        };
        ReadDropCapitals(ctx.get());
        const std::string name(k.read.begin(), k.read.end());
        EXPECT_EQ(LineText(ctx->textResults[0]->lines[0]), k.line) << name;
        // Read 18 px high (one and a half glyphs), 16 wide, on a margin of 18.
        EXPECT_EQ(sizes, (std::vector<int>{52, 54})) << name;
        EXPECT_EQ(fake::Engine().liveBlocks, 1) << name;  // the paragraph's own
    }
}

}  // namespace
