// Closing a 1-bit page's ink across the gaps of broken strokes, and telling
// the pages it mends.
#include "pipeline/broken_strokes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A page drawn as rows of '#' (ink) and '.', packed as the pipeline keeps it.
struct Drawn {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bits;
};

Drawn Draw(const std::vector<std::string>& rows) {
    Drawn d;
    d.height = static_cast<int32_t>(rows.size());
    d.width = static_cast<int32_t>(rows[0].size());
    const size_t stride = (static_cast<size_t>(d.width) + 7) / 8;
    d.bits.assign(stride * rows.size(), 0);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x)
            if (rows[y][x] == '#')
                d.bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return d;
}

// A blank 1-bit page `w` x `h` pixels, packed as the pipeline keeps
// it, to draw rectangles of ink on.
struct Canvas {
    size_t stride;
    std::vector<uint8_t> bits;
    Canvas(int32_t w, int32_t h) : stride((static_cast<size_t>(w) + 7) / 8), bits(stride * h, 0) {}
    void Fill(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
};

std::vector<std::string> Rows(const uint8_t* bits, int32_t width, int32_t height) {
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    std::vector<std::string> rows;
    for (int32_t y = 0; y < height; ++y) {
        std::string row;
        for (int32_t x = 0; x < width; ++x)
            row += (bits[y * stride + x / 8] >> (7 - x % 8)) & 1 ? '#' : '.';
        rows.push_back(row);
    }
    return rows;
}

TEST(CloseInk, JoinsGapsWithinItsReach) {
    // Across: gaps of one and two columns close, three stay; ink at the
    // page's edges stays, and no ink spreads past the row's last pixel (the
    // width is no whole number of bytes). Up and down: only with a reach
    // that way, and there a gap of two rows and one of two columns close
    // together.
    const struct {
        int32_t rx, ry;
        std::vector<std::string> page, closed;
    } cases[] = {
        {1,
         0,
         {"#.##..##...##", "#..#.#.#...##", "............#"},
         {"########...##", "########...##", "............#"}},
        {0, 1, {"#..#.", "#....", "#..#.", "#...."}, {"#..#.", "#..#.", "#..#.", "#...."}},
        {1,
         1,
         {"........", ".##.##..", "........", "........", ".##.##..", "........"},
         {"........", ".#####..", ".#####..", ".#####..", ".#####..", "........"}},
    };
    for (const auto& c : cases) {
        const Drawn d = Draw(c.page);
        uint8_t* closed = CloseInk(d.bits.data(), d.width, d.height, c.rx, c.ry);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(Rows(closed, d.width, d.height), c.closed) << c.rx << "," << c.ry;
        std::free(closed);
    }
}

TEST(ClosingMendsLetters, MendsPiecesButNotLettersSetClose) {
    // Lines of letters 18 px high and 9 wide, five to a word, words 12 px
    // apart. A broken letter is two sides 4 px wide a column apart (closing
    // joins them); whole letters stand `spacing` columns apart, so that at
    // two closing runs a word together into one blob.
    const struct {
        int broken;   // of every 20 letters
        int spacing;  // between the letters of a word
        int letters;
        bool mends;
    } cases[] = {
        {20, 4, 600, true},   // every letter in pieces
        {3, 4, 600, true},    // three in twenty
        {2, 4, 600, false},   // two in twenty: under a tenth of the pieces
        {0, 4, 600, false},   // whole print
        {20, 2, 600, false},  // in pieces, but set close: words run together
        {20, 4, 9, false},    // too few pieces to tell
    };
    constexpr int32_t kW = 1600, kH = 700;
    for (const auto& c : cases) {
        Canvas page(kW, kH);
        int x = 10, base = 30;
        for (int k = 0; k < c.letters; ++k) {
            if (x + 9 >= kW) x = 10, base += 30;
            if (k % 20 < c.broken) {
                page.Fill(x, base - 17, x + 3, base);
                page.Fill(x + 5, base - 17, x + 8, base);
            } else {
                page.Fill(x, base - 17, x + 8, base);
            }
            x += 9 + (k % 5 == 4 ? 12 : c.spacing);
        }
        ASSERT_LT(base, kH);
        uint8_t* closed = CloseInk(page.bits.data(), kW, kH, 1, 0);
        ASSERT_NE(closed, nullptr);
        EXPECT_EQ(ClosingMendsLetters(InkComponentBoxes(page.bits.data(), kW, kH), closed, kW, kH),
                  c.mends)
            << c.broken << " broken, spacing " << c.spacing << ", " << c.letters << " letters";
        std::free(closed);
    }
}

}  // namespace

TEST(ReadableOnceClosed, TellsWornPrintFromSmallPrint) {
    // Lines of three-letter words, letters 7 px wide. Worn: letters 18 high
    // whose lower part broke off `gap` rows under the rest (pieces 12 and 5
    // high, too unlike to count as one glyph stacked), so that the pieces
    // look like print 12 high. Small: letters 12 high, the last of each word
    // an ascender 16 high, `spacing` columns apart.
    const struct {
        bool worn;
        int gap, spacing;
        bool readable;
    } cases[] = {
        {true, 1, 4, true},    // a row's break: closing mends it
        {true, 1, 2, false},   // set close as well: closing runs it together too
        {true, 3, 4, false},   // breaks wider than the close reaches
        {false, 0, 2, false},  // small print set close: closing runs its words together
        {false, 0, 4, false},  // small print spaced: closing leaves it small
    };
    constexpr int32_t kW = 1200, kH = 400;
    for (const auto& c : cases) {
        Canvas page(kW, kH);
        int x = 10, base = 30;
        for (int k = 0; k < 240; ++k) {
            if (x + 7 >= kW) x = 10, base += 30;
            if (c.worn) {
                page.Fill(x, base - 17 - c.gap + 1, x + 6, base - 6 - c.gap + 1);
                page.Fill(x, base - 4, x + 6, base);
            } else {
                page.Fill(x, base - (k % 3 == 2 ? 15 : 11), x + 6, base);
            }
            x += 7 + (k % 3 == 2 ? 10 : c.spacing);
        }
        ASSERT_LT(base, kH);
        EXPECT_EQ(ReadableOnceClosed(InkComponentBoxes(page.bits.data(), kW, kH), page.bits.data(),
                                     kW, kH),
                  c.readable)
            << (c.worn ? "worn" : "small") << ", gap " << c.gap << ", spacing " << c.spacing;
    }
}

namespace {

// A block of one line per string, as glyphcore hands readings back; u'\x8020'
// is a glyph it could not read.
struct Reading {
    std::vector<std::u16string> texts;
    std::vector<OcrLine> lines;
    OcrBlock block{};

    explicit Reading(std::vector<std::u16string> t) : texts(std::move(t)) {
        for (std::u16string& s : texts) {
            OcrLine line{};
            line.text = reinterpret_cast<uint16_t*>(s.data());
            lines.push_back(line);
        }
        block.lines = lines.data();
        block.lineCount = static_cast<int32_t>(lines.size());
    }
};

}  // namespace

TEST(WordShapeShare, CountsCharactersOfWordShapedWords) {
    const struct {
        std::vector<std::u16string> lines;
        int32_t share;
    } cases[] = {
        {{u"Worn print, \"read\" well.", u"PAGE 1,200 don't well-known"}, 1000},
        {{u"Wom pr!nt rea d"}, 583},  // 7 of 12: "pr!nt" is out
        {{u"coMe tHe"}, 0},           // a capital inside small letters
        {{u"Pe5t c\x8020t"}, 0},      // a digit or an unread glyph inside a word
        {{u"- ..."}, 0},              // marks alone are no word
        {{u"it' 'tis"}, 1000},        // quotes around a word come off
        {{}, 0},
    };
    for (const auto& c : cases) {
        Reading r(c.lines);
        EXPECT_EQ(WordShapeShare(&r.block), c.share)
            << (c.lines.empty() ? 0 : c.lines[0].size()) << " chars in first line";
    }
}

TEST(ClosedReadingBetter, KeepsTheReadingOfWordsOverTheSurerOne) {
    // Two readings of one region of worn print: the first from its ink as
    // scanned, the second from its ink closed; scores are mean distances.
    const struct {
        std::u16string first;
        int64_t firstMean;
        std::u16string closed;
        int64_t closedMean;
        bool takeClosed;
    } cases[] = {
        // Closing mended the letters, though their scores rose.
        {u"Tbe wom pr!nt rc,ad tbem.", 60, u"The worn print read them.", 75, true},
        // Closing ran letters together into marks, though it reads surer.
        {u"The worn print read them.", 60, u"The wom pr1nt rca,d tbem.", 40, false},
        // Alike in shape: the closed reading only when clearly surer.
        {u"The wom print read them.", 60, u"The worn print read tbem.", 50, true},
        {u"The wom print read them.", 60, u"The worn print read tbem.", 57, false},
    };
    for (const auto& c : cases) {
        Reading first({c.first}), closed({c.closed});
        EXPECT_EQ(ClosedReadingBetter(WordShapeShare(&first.block), c.firstMean,
                                      WordShapeShare(&closed.block), c.closedMean),
                  c.takeClosed)
            << std::string(c.first.begin(), c.first.end()) << " / "
            << std::string(c.closed.begin(), c.closed.end());
    }
}
