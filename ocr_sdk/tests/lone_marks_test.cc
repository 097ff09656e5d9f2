// Words of specks read as marks, dropped from lines read off enlarged print,
// words read off the rules of forms, and print turned on its side.
#include "pipeline/lone_marks.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A line whose character i has the box starting at x = 10 i.
OcrLine MakeLine(const std::string& text) {
    OcrLine line{};
    const size_t n = text.size();
    line.text = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
    line.scores = static_cast<uint16_t*>(std::calloc(n + 1, sizeof(uint16_t)));
    line.boxes = static_cast<OcrCharBox*>(std::calloc(n + 1, sizeof(OcrCharBox)));
    for (size_t i = 0; i < n; ++i) {
        line.text[i] = static_cast<uint8_t>(text[i]);
        line.scores[i] = static_cast<uint16_t>(100 + i);
        const int32_t x = static_cast<int32_t>(10 * i);
        line.boxes[i] = OcrCharBox{x, 0, x + 8, 20};
    }
    line.boxCount = static_cast<int32_t>(n);
    return line;
}

OcrBlock* MakeBlock(const std::vector<std::string>& lines) {
    auto* block = static_cast<OcrBlock*>(std::calloc(1, sizeof(OcrBlock)));
    block->lines = static_cast<OcrLine*>(std::calloc(lines.size(), sizeof(OcrLine)));
    block->lineCount = static_cast<int32_t>(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) block->lines[i] = MakeLine(lines[i]);
    return block;
}

std::string TextOf(const OcrLine& line) {
    std::string s;
    for (int32_t i = 0; i < line.boxCount && line.text[i] != 0; ++i)
        s += static_cast<char>(line.text[i]);
    return s;
}

TEST(LoneMarks, WordsOfMarksGoMarksInWordsStay) {
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"Name . Date", "Name Date"},
        {". Name", "Name"},
        {"Name ~", "Name"},
        {"a ' , b _ c", "a b c"},
        {"Ref. No.: 'quoted' curr~nt", "Ref. No.: 'quoted' curr~nt"},
        {"o~ date ~o: t~e", "date"},         // scraps read mostly unread
        {"Total : 5 ; 6", "Total : 5 ; 6"},  // a spaced colon is a receipt's field separator
        {"- 12 / 3", "- 12 / 3"},
    };
    for (const auto& c : cases) {
        OcrBlock* block = MakeBlock({c.in});
        DropLoneMarks(block);
        ASSERT_EQ(block->lineCount, 1) << c.in;
        EXPECT_EQ(TextOf(block->lines[0]), c.out) << c.in;
        EXPECT_EQ(block->lines[0].boxCount, static_cast<int32_t>(std::string(c.out).size()));
        OcrFreeBlocks(block, 1);
    }
}

TEST(LoneMarks, BoxesAndScoresFollowTheirCharacters) {
    OcrBlock* block = MakeBlock({"ab . cd"});
    DropLoneMarks(block);
    ASSERT_EQ(TextOf(block->lines[0]), "ab cd");
    // Kept: characters 0, 1, 4 ('a', 'b', the space after the mark), 5, 6.
    const int32_t from[] = {0, 1, 4, 5, 6};
    for (int32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(block->lines[0].boxes[i].left, 10 * from[i]) << i;
        EXPECT_EQ(block->lines[0].scores[i], 100 + from[i]) << i;
    }
    EXPECT_EQ(block->lines[0].scores[5], 0);
    OcrFreeBlocks(block, 1);
}

TEST(LoneMarks, LinesOfMarksGoTheOthersKeepTheirOrder) {
    OcrBlock* block = MakeBlock({"first", ". ~ _", "second", "'", "third"});
    DropLoneMarks(block);
    ASSERT_EQ(block->lineCount, 3);
    EXPECT_EQ(TextOf(block->lines[0]), "first");
    EXPECT_EQ(TextOf(block->lines[1]), "second");
    EXPECT_EQ(TextOf(block->lines[2]), "third");
    OcrFreeBlocks(block, 1);
}

// A line as MakeLine's, with the boxes of the characters marked 't' in
// `shape` made thin (2 wide) and 29 high, of those marked 's' thin at the
// letters' height, of those marked 'm' 6 wide, of those marked 'k' 3 wide
// and 8 high at the foot: a rule's piece, a sans-serif I, a stroke a third
// as wide as tall, and a tick.
OcrBlock* MakeShapedBlock(const std::string& text, const std::string& shape) {
    OcrBlock* block = MakeBlock({text});
    for (size_t i = 0; i < shape.size(); ++i) {
        OcrCharBox& b = block->lines[0].boxes[i];
        if (shape[i] == 't') b = OcrCharBox{b.left, -4, b.left + 1, 24};
        if (shape[i] == 's') b.right = b.left + 1;
        if (shape[i] == 'm') b.right = b.left + 5;
        if (shape[i] == 'k') b = OcrCharBox{b.left, 13, b.left + 2, 20};
    }
    return block;
}

TEST(RuleScraps, RulesGoLettersStay) {
    const struct {
        const char* in;
        const char* shape;
        const char* out;
    } cases[] = {
        {"Name ---- Date", "", "Name Date"},
        {"a __ b =-= c", "", "a b c"},
        {"a -. b '-- c ,, d", "", "a b c ,, d"},  // specks beside a rule; specks alone stay here
        {"- 12 A-B", "", "- 12 A-B"},             // a minus, a hyphened word
        {"Total I 12", "......t", "Total 12"},
        {"| Name |", "t......t", "Name"},
        {"So I am", "...s", "So I am"},  // thin, but as tall as its line
        {"page 1 of", ".....t", "page of"},
        {"page 1 of", "", "page 1 of"},  // wide: a figure one
        {"Il 12", "tt", "Il 12"},        // two letters make a word
        {"Again !", "......t", "Again !"},
    };
    for (const auto& c : cases) {
        OcrBlock* block = MakeShapedBlock(c.in, c.shape);
        DropRuleScraps(block, 21);
        ASSERT_EQ(block->lineCount, 1) << c.in;
        EXPECT_EQ(TextOf(block->lines[0]), c.out) << c.in;
        EXPECT_EQ(block->lines[0].boxCount, static_cast<int32_t>(std::string(c.out).size()));
        OcrFreeBlocks(block, 1);
    }
}

TEST(RuleScraps, AStrokeAloneOnItsLineGoesWhenThinOrShort) {
    const struct {
        const char* text;
        const char* shape;
        int32_t glyph;  // the page's glyph height, 0 unknown
        bool kept;
    } cases[] = {
        {"l", "s", 21, false}, {"|", "t", 21, false}, {"1", "", 21, true},
        {"I", "", 21, true},   {"x", "s", 21, true},  {"I", "m", 21, false},
        {"1", "m", 21, true},  // a 1 as wide carries its flag
        {"i", "k", 21, false}, {"1", "k", 21, false}, {"1", "k", 0, true},
        {"1", "k", 12, true},  // two thirds of the page's glyphs
        {"o", "k", 21, true},
    };
    for (const auto& c : cases) {
        OcrBlock* block = MakeShapedBlock(c.text, c.shape);
        DropRuleScraps(block, c.glyph);
        EXPECT_EQ(block->lineCount, c.kept ? 1 : 0) << c.text << " " << c.shape << " " << c.glyph;
        OcrFreeBlocks(block, 1);
    }
}

TEST(RuleScraps, AShortStrokeBesideWordsStays) {
    OcrBlock* block = MakeShapedBlock("No 1 ok", "...k");
    DropRuleScraps(block, 21);
    ASSERT_EQ(block->lineCount, 1);
    EXPECT_EQ(TextOf(block->lines[0]), "No 1 ok");
    OcrFreeBlocks(block, 1);
}

// Every character of the block scored `score`.
void ScoreAll(OcrBlock* block, uint16_t score) {
    for (int32_t l = 0; l < block->lineCount; ++l) {
        for (int32_t i = 0; i < block->lines[l].boxCount; ++i) block->lines[l].scores[i] = score;
    }
}

TEST(TurnedPrint, AStackOfShortLinesReadBadlyGoes) {
    const struct {
        std::vector<std::string> lines;
        uint16_t score;
        bool kept;
    } cases[] = {
        {{"N)", "o", "&", "CD"}, 140, false},
        {{"o", "w"}, 100, false},
        {{"o", "w"}, 99, true},  // a mean just short of turned print's
        {{"4", "5", "10"}, 20, true},
        {{"N)"}, 300, true},                // one line is no stack
        {{"N)", "Name", "o"}, 140, true},   // a line of four characters
        {{"N) ", " o", "& "}, 140, false},  // spaces are no characters
    };
    for (const auto& c : cases) {
        OcrBlock* block = MakeBlock(c.lines);
        ScoreAll(block, c.score);
        DropTurnedPrint(block);
        EXPECT_EQ(block->lineCount, c.kept ? static_cast<int32_t>(c.lines.size()) : 0)
            << c.lines[0] << " " << c.score;
        OcrFreeBlocks(block, 1);
    }
}

TEST(TurnedPrint, OneLineReadWellKeepsTheStack) {
    // Line numbers beside a rule, the rule read badly; the marks' scores do
    // not hide a figure read well.
    OcrBlock* block = MakeBlock({"10 \\", "11 '"});
    const uint16_t scores[2][4] = {{40, 0, 0, 400}, {42, 34, 0, 99}};
    for (int32_t l = 0; l < 2; ++l) {
        for (int32_t i = 0; i < block->lines[l].boxCount; ++i)
            block->lines[l].scores[i] = scores[l][i];
    }
    DropTurnedPrint(block);
    EXPECT_EQ(block->lineCount, 2);
    OcrFreeBlocks(block, 1);
}

TEST(TurnedPrint, IdeographsAreLeftAlone) {
    OcrBlock* block = MakeBlock({"o", "w"});
    ScoreAll(block, 200);
    block->lines[1].text[0] = 0x4E2D;
    DropTurnedPrint(block);
    EXPECT_EQ(block->lineCount, 2);
    OcrFreeBlocks(block, 1);
}

}  // namespace
