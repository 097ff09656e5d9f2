// Chinese characters read into the Latin lines of a Latin page.
#include "pipeline/latin_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// GB codes as the engine hands them over: lead byte low, trail byte high.
constexpr uint16_t kHan = 0xA1B0;       // 啊
constexpr uint16_t kComma = 0xACA3;     // ，(full width)
constexpr uint16_t kQuestion = 0xBFA3;  // ？(full width)
constexpr uint16_t kIdeoStop = 0xA3A1;  // 。
constexpr uint16_t kAlpha = 0xC1A6;     // α (Greek row: not Chinese)
constexpr uint16_t kEAcute = 0xA6A8;    // é (Pinyin letter of the phonetic row)
constexpr uint16_t kBopomofo = 0xC5A8;  // ㄅ (phonetic row, past its letters)
constexpr uint16_t kUnread = 0x8020;

// A line of codes, each with a box at its index and a score of its index.
struct LineSpec {
    std::vector<uint16_t> codes;
};

OcrBlock* Block(const std::vector<LineSpec>& lines, int32_t vertical = 0) {
    auto* block = static_cast<OcrBlock*>(std::calloc(1, sizeof(OcrBlock)));
    block->vertical = vertical;
    block->lines = static_cast<OcrLine*>(std::calloc(lines.size(), sizeof(OcrLine)));
    block->lineCount = static_cast<int32_t>(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::vector<uint16_t>& c = lines[l].codes;
        OcrLine& line = block->lines[l];
        line.text = static_cast<uint16_t*>(std::calloc(c.size() + 1, sizeof(uint16_t)));
        line.scores = static_cast<uint16_t*>(std::calloc(c.size() + 1, sizeof(uint16_t)));
        line.boxes = static_cast<OcrCharBox*>(std::calloc(c.size() + 1, sizeof(OcrCharBox)));
        for (size_t i = 0; i < c.size(); ++i) {
            line.text[i] = c[i];
            line.scores[i] = static_cast<uint16_t>(i);
            const int32_t x = static_cast<int32_t>(10 * i);
            line.boxes[i] = OcrCharBox{x, 0, x + 8, 20};
        }
        line.boxCount = static_cast<int32_t>(c.size());
    }
    return block;
}

std::vector<uint16_t> Codes(const OcrLine& line) {
    std::vector<uint16_t> out;
    for (int32_t i = 0; line.text[i] != 0; ++i) out.push_back(line.text[i]);
    return out;
}

std::vector<uint16_t> Ascii(const std::string& s) { return {s.begin(), s.end()}; }

// Forty letters of running Latin text, to make a page Latin.
const LineSpec kProse{Ascii("The motion is supported by the declaration")};

TEST(LatinPageTest, LatinLinesOfALatinPageLoseTheirChineseCharacters) {
    const struct {
        const char* name;
        std::vector<uint16_t> line, expected;
        int32_t vertical;
    } cases[] = {
        {"ideograph among figures", {'l', kHan}, {'l'}, 0},
        {"full-width marks are ASCII",
         {kQuestion, '2', '4', kComma, ' ', '4', '5'},
         Ascii("?24, 45"),
         0},
        {"CJK stop dropped", {'O', '-', '1', kIdeoStop}, Ascii("O-1"), 0},
        {"Greek and unread glyphs stay",
         {'5', ' ', kAlpha, 'm', kUnread},
         {'5', ' ', kAlpha, 'm', kUnread},
         0},
        {"Chinese alone stays", {kHan, kHan}, {kHan, kHan}, 0},
        {"accented letters stay", {'r', kEAcute, kBopomofo, 'e'}, {'r', kEAcute, 'e'}, 0},
        {"a turned number along the edge", {kQuestion, '2', '4', kHan}, Ascii("?24"), 1},
    };
    for (const auto& c : cases) {
        OcrBlock* page[] = {Block({kProse}), Block({{c.line}}, c.vertical)};
        ClearChineseFromLatinLines(page, 2);
        const OcrLine& line = page[1]->lines[0];
        EXPECT_EQ(c.expected, Codes(line)) << c.name;
        EXPECT_EQ(static_cast<int32_t>(c.expected.size()), line.boxCount) << c.name;
        for (OcrBlock* b : page) OcrFreeBlocks(b, 1);
    }
}

TEST(LatinPageTest, BoxesAndScoresFollowTheirCharacters) {
    OcrBlock* block = Block({kProse, {{'A', kHan, 'B'}}});
    ClearChineseFromLatinLines(&block, 1);
    const OcrLine& line = block->lines[1];
    ASSERT_EQ(2, line.boxCount);
    EXPECT_EQ(20, line.boxes[1].left);  // B's box
    EXPECT_EQ(2, line.scores[1]);
    EXPECT_EQ(0, line.scores[2]);
    OcrFreeBlocks(block, 1);
}

TEST(LatinPageTest, AMixedLineOfAChinesePageKeepsItsChinese) {
    // Seven characters of thirteen Chinese: the page is Chinese print.
    OcrBlock* block =
        Block({{Ascii("USB")}, {{'U', 'S', 'B', kHan, kHan}}, {{kHan, kHan, kHan, kHan, kHan}}});
    ClearChineseFromLatinLines(&block, 1);
    EXPECT_EQ((std::vector<uint16_t>{'U', 'S', 'B', kHan, kHan}), Codes(block->lines[1]));
    OcrFreeBlocks(block, 1);
}

}  // namespace
