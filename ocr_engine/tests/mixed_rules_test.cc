// Rule passes of the mixed-script pass with scripted Latin results: filtering
// of run characters, digits for 'o', enumeration commas, merging Latin glyphs
// into the line, context rules, restoring Chinese glyphs, and the line pass
// with a scripted Latin reader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "mixed_pass.h"
#include "word_fixture.h"

namespace glyphcore::mixed_rules_test {
namespace {

constexpr int kChinese = 100;

// A scripted Latin character: code, score and box (left, top, width, height).
struct C {
    char ch;
    int score, left, top, width, height;
    int wordSpaces = 0;
};

LatinChar* MakeChars(const std::vector<C>& cs) {
    LatinChar* head = nullptr;
    LatinChar* tail = nullptr;
    for (const C& c : cs) {
        LatinChar* n = static_cast<LatinChar*>(std::calloc(1, sizeof(LatinChar)));
        n->ch = static_cast<uint8_t>(c.ch);
        n->score = static_cast<uint16_t>(c.score);
        n->left = static_cast<uint16_t>(c.left);
        n->top = static_cast<uint16_t>(c.top);
        n->width = static_cast<uint16_t>(c.width);
        n->height = static_cast<uint16_t>(c.height);
        n->wordSpaces = c.wordSpaces;
        n->codes[0] = c.ch;
        n->scores[0] = static_cast<int16_t>(c.score);
        n->prev = tail;
        if (tail == nullptr) {
            head = n;
        } else {
            tail->next = n;
        }
        tail = n;
    }
    return head;
}

std::string Text(const LatinChar* c) {
    std::string s;
    for (; c != nullptr; c = c->next) s += static_cast<char>(c->ch);
    return s;
}

// A glyph of the mixed tree: first id, distance and box.
struct G {
    int id, d, l, t, r, b;
    int flags = 0;
};

// A test block, freed the way the engine frees its own.
struct BlockFree {
    void operator()(MixedBlock* b) const { FreeMixedBlocks(b); }
};
using BlockPtr = std::unique_ptr<MixedBlock, BlockFree>;

BlockPtr MakeBlock(const std::vector<G>& gs, int lineTop = 0, int lineBottom = 39) {
    MixedBlock* block = static_cast<MixedBlock*>(std::calloc(1, sizeof(MixedBlock)));
    MixedLine* line = static_cast<MixedLine*>(std::calloc(1, sizeof(MixedLine)));
    block->lines = line;
    block->lineCount = 1;
    line->top = lineTop;
    line->bottom = lineBottom;
    MixedGlyph** tail = &line->glyphs;
    for (const G& g : gs) {
        MixedGlyph* n = static_cast<MixedGlyph*>(std::calloc(1, sizeof(MixedGlyph)));
        n->candidateCount = 1;
        n->ids[0] = static_cast<int16_t>(g.id);
        n->distances[0] = static_cast<uint16_t>(g.d);
        n->left = g.l;
        n->top = g.t;
        n->right = g.r;
        n->bottom = g.b;
        n->flags = g.flags;
        *tail = n;
        tail = &n->next;
        ++line->glyphCount;
        line->right = std::max(line->right, g.r);
    }
    block->right = line->right;
    block->bottom = lineBottom;
    return BlockPtr(block);
}

std::vector<int> FirstIds(const BlockPtr& b) {
    std::vector<int> ids;
    for (const MixedGlyph* g = b->lines->glyphs; g != nullptr; g = g->next)
        ids.push_back(IdOf(g->ids[0]));
    return ids;
}

TEST(FilterLatinRunCharsTest, NoiseRunsAreDeleted) {
    struct Case {
        std::vector<C> chars;
        std::string kept;
    } cases[] = {
        {{{'o', 10, 10, 15, 12, 14}}, ""},                             // a lone 'o', good score
        {{{'x', 50, 10, 15, 12, 14}}, ""},                             // a lone 'x', poor score
        {{{'-', 50, 10, 20, 12, 3}}, "-"},                             // a lone dash stays
        {{{'U', 20, 10, 5, 14, 24}, {'S', 20, 26, 5, 14, 24}}, "US"},  // a good word stays
        {{{':', 20, 10, 10, 4, 14}, {'A', 20, 16, 5, 14, 24}, {'B', 20, 32, 5, 14, 24}}, "AB"},
        // A Chinese character sliced into poor marks: 日 as "($$)", 需 as "-IE,lg".
        {{{'(', 99, 10, 4, 9, 26},
          {'$', 93, 19, 5, 12, 24},
          {'$', 128, 31, 5, 4, 23},
          {')', 99, 35, 4, 8, 26}},
         ""},
        {{{'-', 99, 10, 14, 12, 6},
          {'I', 71, 24, 4, 6, 26},
          {'E', 0, 30, 3, 15, 28},
          {',', 99, 36, 20, 3, 8},
          {'l', 83, 41, 3, 6, 27},
          {'g', 164, 47, 5, 12, 25}},
         ""},
        // Words with fewer poor letters stay.
        {{{'W', 20, 10, 5, 11, 24},
          {'O', 80, 22, 5, 11, 24},
          {'R', 20, 34, 5, 11, 24},
          {'D', 90, 46, 5, 11, 24}},
         "WORD"},
        {{{'a', 90, 10, 5, 11, 24}, {'b', 90, 22, 5, 11, 24}, {'c', 90, 34, 5, 11, 24}}, "abc"},
        // Two poor slices that fill one glyph cell are 日 read as "Ea"; with one
        // letter read well, or spread over more than a cell, they stay a word.
        {{{'E', 135, 10, 3, 12, 28}, {'a', 154, 22, 3, 12, 28}}, ""},
        {{{'f', 20, 10, 3, 12, 28}, {'g', 154, 22, 3, 12, 28}}, "fg"},
        {{{'E', 135, 10, 3, 12, 28}, {'a', 154, 22, 3, 12, 28}, {'y', 90, 38, 3, 12, 28}}, "Eay"},
    };
    for (const Case& c : cases) {
        LatinChar* chars = MakeChars(c.chars);
        TextLine run{.left = 8, .top = 2, .right = 60, .bottom = 32};
        FilterLatinRunChars(&run, &chars, 30, 30);
        EXPECT_EQ(Text(chars), c.kept) << "case " << (&c - cases);
        FreeLatinChars(chars);
    }
}

TEST(ArbitrateMarkedGlyphsTest, ReadingOfPartOfAGlyphGivesWay) {
    // The top of 贴 read as "-1-n": the thin '1' reads well, the Chinese reading
    // is poor. Over the whole glyph the reading leaves its lower rows unread and
    // is dropped; over a glyph no taller than the characters it stays.
    struct Case {
        int glyphBottom;
        std::string kept;
    } cases[] = {{45, ""}, {24, "-1-n"}};
    for (const Case& c : cases) {
        BlockPtr block = MakeBlock({{2326, 66, 0, 1, 59, c.glyphBottom}}, 0, 46);
        block->lines->glyphs->symbolFlag = 1;
        LatinChar* chars = MakeChars({{'-', 2, 14, 12, 10, 5},
                                      {'1', 57, 24, 1, 4, 16},
                                      {'-', 2, 28, 14, 8, 3},
                                      {'n', 113, 36, 4, 24, 21}});
        EXPECT_EQ(ArbitrateMarkedGlyphs(&chars, block.get(), 30), 0);
        EXPECT_EQ(Text(chars), c.kept) << "glyph bottom " << c.glyphBottom;
        FreeLatinChars(chars);
    }
}

// One character over one marked glyph (columns 20 to 49, rows 5 to 34, or
// 17 to 20 under a dash): kept or discarded by its kind, its score against the
// glyph's distance and its neighbours.
TEST(ArbitrateMarkedGlyphsTest, LoneCharacterOverAMarkedGlyph) {
    constexpr int kDashClass = 9590, kFullPercent = 9582;
    struct Case {
        std::vector<C> chars;
        int id;
        std::string kept;
        int top = 5, bottom = 34;
    } cases[] = {
        {{{'x', 80, 24, 10, 20, 20}}, kChinese, ""},  // a poor letter over a Chinese reading
        {{{'x', 30, 24, 10, 20, 20}}, kChinese, ""},  // a good one, but alone
        {{{'x', 30, 24, 10, 20, 20}, {'y', 30, 52, 10, 14, 20}}, kChinese, "xy"},  // a word
        {{{'x', 30, 24, 10, 20, 20}, {'y', 30, 64, 10, 14, 20}}, kChinese, "y"},   // too far
        {{{'-', 30, 22, 18, 28, 3}}, kDashClass, "", 17, 20},  // 25 wider than tall
        {{{'-', 30, 22, 18, 27, 3}}, kDashClass, "-", 17, 20},
        {{{'5', 30, 0, 10, 14, 20}, {'%', 80, 24, 10, 20, 20}}, kFullPercent, "5%"},
        {{{'a', 30, 0, 10, 14, 20}, {'%', 80, 24, 10, 20, 20}}, kFullPercent, "a"},
        {{{'%', 50, 24, 10, 20, 20}}, kFullPercent, "%"},  // read better than the glyph
    };
    for (const Case& c : cases) {
        BlockPtr block = MakeBlock({{c.id, 60, 20, c.top, 49, c.bottom}});
        block->lines->glyphs->symbolFlag = 1;
        LatinChar* chars = MakeChars(c.chars);
        EXPECT_EQ(ArbitrateMarkedGlyphs(&chars, block.get(), 30), 0);
        EXPECT_EQ(Text(chars), c.kept) << "case " << (&c - cases);
        FreeLatinChars(chars);
    }
}

// A character of a Latin word over a marked glyph of its own box beside
// a well-read 'g' (after it; a mark before it) or after a hyphen, readings as the brush faces give
// them: the classifier takes 'r' for 「 with 'r' a close second, reads a slash or a full stop as
// its own half-width class, and a Kai hyphen is wider than a Song one, yet narrower than 一.
TEST(ArbitrateMarkedGlyphsTest, WordCharacterTheClassifierReadsAsAMark) {
    constexpr int kLeftCorner = 9760, kDashClass = 3222;
    const int letterR = kFirstAsciiClass + 'r' - '!', letterP = kFirstAsciiClass + 'P' - '!';
    const int slash = kFirstAsciiClass + '/' - '!';
    struct Case {
        int id, d;
        std::vector<std::pair<int, int>> more;  // further candidates: id, distance
        C latin;
        bool word;  // the 'g' before it
        std::string kept;
        int glyphWidth = 30;
        char neighbour = 'g';
    } cases[] = {
        {kLeftCorner, 42, {{letterR, 53}}, {'r', 135, 21, 8, 12, 16}, true, "gr"},
        // The classifier's letter where the Latin reader's poor one differs.
        {kLeftCorner, 25, {{letterR, 40}, {letterP, 76}}, {'n', 154, 21, 8, 12, 16}, true, "gr"},
        {kLeftCorner, 42, {{letterR, 53}}, {'r', 135, 21, 8, 12, 16}, false, ""},  // no word
        {kLeftCorner, 42, {{letterR, 67}}, {'r', 135, 21, 8, 12, 16}, true, "g"},  // a clear mark
        // An option's letter after its hyphen.
        {kLeftCorner, 42, {{letterR, 53}}, {'r', 135, 21, 8, 12, 16}, true, "-r", 30, '-'},
        // Both readers see a slash; inside a word it keeps its half-width form.
        {slash, 18, {}, {'/', 70, 21, 0, 12, 30}, true, "/g"},
        {slash, 18, {}, {'/', 70, 21, 0, 12, 30}, false, ""},
        // A brush full stop the Latin reader takes for a comma, inside a word.
        {kFirstAsciiClass + '.' - '!', 16, {}, {'.', 2, 21, 26, 6, 6}, true, ".g"},
        {kFirstAsciiClass + '.' - '!', 16, {}, {',', 2, 21, 26, 6, 6}, true, ".g"},
        {kFirstAsciiClass + '.' - '!', 16, {}, {',', 2, 21, 26, 6, 6}, false, ","},
        // A hyphen 30 wide before the 'g', against glyphs 40 or 30 wide.
        {kDashClass, 17, {}, {'-', 2, 21, 14, 30, 2}, true, "-g", 40},
        {kDashClass, 17, {}, {'-', 2, 21, 14, 30, 2}, true, "g", 30},
    };
    for (const Case& c : cases) {
        const bool after = std::strchr("-/.,", c.latin.ch) != nullptr;  // before the word
        std::vector<C> chars;
        const C& l = c.latin;
        const C g = c.neighbour == '-' ? C{'-', 2, 4, 14, 14, 2}
                                       : C{'g', 20, after ? l.left + l.width + 3 : 4, 8, 14, 22};
        if (c.word && !after) chars.push_back(g);
        chars.push_back(c.latin);
        if (c.word && after) chars.push_back(g);
        BlockPtr block =
            MakeBlock({{c.id, c.d, l.left, l.top, l.left + l.width - 1, l.top + l.height - 1}});
        MixedGlyph* glyph = block->lines->glyphs;
        glyph->symbolFlag = 1;
        for (const auto& [id, d] : c.more) {
            glyph->ids[glyph->candidateCount] = static_cast<int16_t>(id);
            glyph->distances[glyph->candidateCount++] = static_cast<uint16_t>(d);
        }
        LatinChar* list = MakeChars(chars);
        EXPECT_EQ(ArbitrateMarkedGlyphs(&list, block.get(), c.glyphWidth), 0);
        EXPECT_EQ(Text(list), c.kept) << "case " << (&c - cases);
        FreeLatinChars(list);
    }
}

// A brush slash the Latin reader leaves unread or cuts into two quotes,
// which the classifier reads well, before the rest of a path: '/' stays
// half-width. A poor reading of the glyph, a letter among the Latin
// readings, or no word after it leave the Chinese reading.
TEST(ArbitrateMarkedGlyphsTest, JoiningMarkTheLatinReaderMissed) {
    const int slash = kFirstAsciiClass + '/' - '!';
    struct Case {
        int d;
        std::vector<C> marks;
        bool word;
        std::string kept;
    } cases[] = {
        {31, {{'~', 400, 20, 0, 10, 30}}, true, "/e"},
        {38, {{',', 2, 20, 0, 6, 12}, {'"', 2, 25, 18, 6, 12}}, true, "/e"},
        {70, {{'~', 400, 20, 0, 10, 30}}, true, "e"},
        {16, {{'z', 106, 20, 0, 10, 30}}, true, "e"},
        {31, {{'~', 400, 20, 0, 10, 30}}, false, ""},
    };
    for (const Case& c : cases) {
        BlockPtr block = MakeBlock({{slash, c.d, 20, 0, 31, 29}});
        block->lines->glyphs->symbolFlag = 1;
        std::vector<C> chars = c.marks;
        if (c.word) chars.push_back({'e', 10, 34, 10, 12, 20});
        LatinChar* list = MakeChars(chars);
        EXPECT_EQ(ArbitrateMarkedGlyphs(&list, block.get(), 40), 0);
        EXPECT_EQ(Text(list), c.kept) << "case " << (&c - cases);
        FreeLatinChars(list);
    }
}

// A hyphen and the letter of an option ("-l") that the Chinese segmenter
// took for one glyph (read 」), boxes as on a Song page: the Latin reading
// stays; the stroke of a real 」 at the letter's foot, the top bar of a 下
// the Latin reader cut off as a dash, or a poorly read dash give way.
TEST(ArbitrateMarkedGlyphsTest, OptionHyphenCutWithItsLetter) {
    struct Case {
        int id, d;
        C dash, letter;
        std::string kept;
    } cases[] = {
        {kClosingCornerClass, 68, {'-', 2, 0, 31, 13, 3}, {'l', 17, 17, 8, 5, 38}, "-l"},
        {kClosingCornerClass, 68, {'-', 2, 0, 28, 13, 3}, {'r', 64, 17, 20, 21, 27}, "-r"},
        {kClosingCornerClass, 68, {'-', 2, 0, 42, 13, 3}, {'l', 17, 13, 8, 5, 38}, ""},
        {kChinese, 24, {'-', 2, 0, 8, 13, 3}, {'F', 82, 13, 8, 18, 38}, ""},
        {kClosingCornerClass, 68, {'-', 30, 0, 31, 13, 3}, {'l', 17, 17, 8, 5, 38}, ""},
    };
    for (const Case& c : cases) {
        const int right = c.letter.left + c.letter.width - 1;
        BlockPtr block = MakeBlock({{c.id, c.d, 0, 8, right, 45}});
        block->lines->glyphs->symbolFlag = 1;
        LatinChar* list = MakeChars({c.dash, c.letter});
        EXPECT_EQ(ArbitrateMarkedGlyphs(&list, block.get(), 40), 0);
        EXPECT_EQ(Text(list), c.kept) << "case " << (&c - cases);
        FreeLatinChars(list);
    }
}

// Letters whose capitals differ in size only, against Chinese characters 40
// high: small below 28 rows, capitals from there.
TEST(LowerShortCapitalsTest, SizeAgainstTheIdeographsDecidesTheCase) {
    struct Case {
        char ch;
        int height;
        char read;
    } cases[] = {{'X', 20, 'x'}, {'Z', 27, 'z'}, {'X', 28, 'X'}, {'O', 20, 'o'},
                 {'C', 30, 'C'}, {'A', 20, 'A'}, {'x', 34, 'x'}};
    for (const Case& c : cases) {
        LatinChar* list = MakeChars({{c.ch, 0, 10, 40 - c.height, 14, c.height}});
        LowerShortCapitals(list, 40);
        EXPECT_EQ(Text(list), std::string(1, c.read)) << c.ch << " " << c.height;
        FreeLatinChars(list);
    }
}

// The foot of a brush 'l' cut off as a comma or full stop: touching the
// letter and no lower than it. A comma apart from it, or reaching below it,
// or starting a word, is a mark of its own.
TEST(DropLetterFeetTest, MarkGluedToALetterIsItsFoot) {
    struct Case {
        C mark;
        std::string kept;
    } cases[] = {
        {{',', 2, 15, 30, 3, 6}, "le"},     {{'.', 2, 15, 32, 3, 4}, "le"},
        {{',', 2, 17, 30, 3, 6}, "l,e"},     // a blank column between
        {{',', 2, 15, 32, 3, 8}, "l,e"},     // below the letter
        {{',', 2, 15, 30, 3, 6, 1}, "l,e"},  // a word of its own
        {{'x', 40, 15, 30, 3, 6}, "lxe"},
    };
    for (const Case& c : cases) {
        LatinChar* list = MakeChars({{'l', 55, 10, 0, 5, 36}, c.mark, {'e', 0, 22, 14, 12, 22}});
        DropLetterFeet(&list);
        EXPECT_EQ(Text(list), c.kept) << "case " << (&c - cases);
        FreeLatinChars(list);
    }
}

// A Latin line is dropped whole when too many of its glyphs went unread
// (score 200 or more): any one of up to three, or two thirds of a longer one.
TEST(LatinResultsToCharsTest, LinesWithUnreadGlyphsAreDropped) {
    struct Case {
        std::vector<int> scores;
        bool kept;
    } cases[] = {{{30, 200, 30}, false},
                 {{30, 199, 30}, true},
                 {{30, 200, 30, 30}, true},
                 {{200, 200, 200, 200, 30, 30}, true},
                 {{200, 200, 200, 200, 200, 30}, false}};
    for (const Case& c : cases) {
        LatinRegion* region = glyphcore::testing::NewLineRegion();
        LatinWord* word = region->lines->words;
        LatinGlyph** tail = &word->glyphs;
        int x = 0;
        for (int score : c.scores) {
            auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
            g->count = 1;
            g->codes[0] = 'a';
            g->scores[0] = static_cast<int16_t>(score);
            g->left = static_cast<int16_t>(x);
            g->right = static_cast<int16_t>(x + 9);
            g->top = 10;
            g->bottom = 29;
            x += 12;
            *tail = g;
            tail = &g->next;
            ++word->glyphCount;
        }
        LatinChar* chars = nullptr;
        LatinResultsToChars(region, &chars);
        EXPECT_EQ(Text(chars).size(), c.kept ? c.scores.size() : 0u) << "case " << (&c - cases);
        FreeLatinChars(chars);
        FreeLatinRegions(region);
    }
}

// A Latin glyph read as '~' with a second reading takes that reading; Chinese
// glyphs, other readings and a lone '~' stay; every block is visited.
TEST(RestoreTildeCandidatesTest, TildeGivesWayToTheSecondReading) {
    const int tilde = AsciiId('~'), a = AsciiId('a'), x = AsciiId('x');
    struct Case {
        int flags, first, count, wantFirst, wantCount;
    } cases[] = {
        {kFromLatin, tilde, 2, a, 1},     {kFromLatin, tilde, 3, a, 2}, {0, tilde, 2, tilde, 2},
        {kFromLatin, tilde, 1, tilde, 1}, {kFromLatin, x, 2, x, 2},
    };
    std::vector<G> gs;
    for (const Case& c : cases) gs.push_back({c.first, 30, 0, 0, 9, 9, c.flags});
    BlockPtr block = MakeBlock(gs);
    BlockPtr second = MakeBlock({{tilde, 30, 0, 0, 9, 9, kFromLatin}});
    block->next = second.release();
    auto setCandidates = [a](MixedGlyph* g, int count) {
        g->candidateCount = count;
        for (int k = 1; k < count; ++k) g->ids[k] = static_cast<int16_t>(k == 1 ? a : 7);
    };
    MixedGlyph* g = block->lines->glyphs;
    for (const Case& c : cases) {
        setCandidates(g, c.count);
        g = g->next;
    }
    setCandidates(block->next->lines->glyphs, 2);
    RestoreTildeCandidates(block.get());
    g = block->lines->glyphs;
    for (const Case& c : cases) {
        EXPECT_EQ(IdOf(g->ids[0]), c.wantFirst) << "case " << (&c - cases);
        EXPECT_EQ(g->candidateCount, c.wantCount) << "case " << (&c - cases);
        g = g->next;
    }
    EXPECT_EQ(IdOf(block->next->lines->glyphs->ids[0]), a);
}

TEST(ZeroForOInNumbersTest, ReadsOAsZeroOnlyInNumbers) {
    struct Case {
        std::string in, out;
    } cases[] = {{"2o1o", "2010"}, {"1oo", "100"}, {"foo1", "foo1"}, {"oo", "oo"}, {"o5", "05"}};
    for (const Case& c : cases) {
        std::vector<C> cs;
        for (size_t k = 0; k < c.in.size(); ++k)
            cs.push_back({c.in[k], 20, static_cast<int>(10 + 16 * k), 5, 14, 24});
        LatinChar* chars = MakeChars(cs);
        ZeroForOInNumbers(&chars, 30);
        EXPECT_EQ(Text(chars), c.out);
        FreeLatinChars(chars);
    }
}

TEST(KeepEnumerationCommasTest, SecondCandidateCommaWinsUnlessTheGlyphReadsAsPunctuation) {
    // A mark between two Chinese characters whose second candidate is the
    // enumeration comma; the Latin reader saw a comma there or nothing.
    constexpr int kCommaCjk = 9727;
    struct Case {
        const char* name;
        int firstId, distance;
        std::vector<C> chars;
        int expectedId;
        std::string keptChars;
    } cases[] = {
        {"a poor reading yields to the comma, which drops the Latin comma",
         kChinese + 1,
         70,
         {{',', 30, 35, 28, 5, 8}, {'A', 20, 80, 5, 14, 24}},
         kEnumerationCommaClass,
         "A"},
        {"Chinese punctuation keeps its reading",
         kCommaCjk,
         40,
         {{'A', 20, 80, 5, 14, 24}},
         kCommaCjk,
         "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BlockPtr block = MakeBlock({{kChinese, 30, 0, 5, 29, 34},
                                    {c.firstId, c.distance, 34, 28, 40, 34},
                                    {kChinese, 30, 44, 5, 73, 34}});
        block->lines->glyphs->next->ids[1] = kEnumerationCommaClass;
        block->lines->glyphs->next->candidateCount = 2;
        LatinChar* chars = MakeChars(c.chars);
        EXPECT_EQ(KeepEnumerationCommas(block.get(), &chars), 0);
        EXPECT_EQ(FirstIds(block)[1], c.expectedId);
        EXPECT_EQ(Text(chars), c.keptChars);
        FreeLatinChars(chars);
    }
}

TEST(FixMixedConfusablesTest, ContextRules) {
    auto A = [](char c) { return AsciiId(c); };
    struct Case {
        std::string in, out;
    } cases[] = {
        {"1O5", "105"}, {"BOX", "BOX"}, {"l23", "123"},
        {"2B4", "284"}, {"a1b", "alb"}, {"AB0CD", "ABOCD"},
    };
    for (const Case& c : cases) {
        std::vector<G> gs;
        for (size_t k = 0; k < c.in.size(); ++k) {
            const int x = static_cast<int>(16 * k);
            gs.push_back({A(c.in[k]), 20, x, 5, x + 13, 30, kFromLatin});
        }
        BlockPtr block = MakeBlock(gs);
        FixMixedConfusables(block.get(), 30, 30, 1);
        std::string out;
        for (int id : FirstIds(block)) out += static_cast<char>(id - kAsciiIdBase);
        EXPECT_EQ(out, c.out) << c.in;
    }
}

TEST(FixMixedConfusablesTest, PunctuationInChineseText) {
    constexpr int kPeriodCjk = 9720, kCommaCjk = 9727, kRightDoubleQuote = 9675;
    // A Latin comma after a Chinese character, and a small 'o' ending the line.
    BlockPtr block = MakeBlock({{kChinese, 30, 0, 5, 29, 34},
                                {AsciiId(','), 20, 32, 28, 36, 36, kFromLatin},
                                {kChinese, 30, 40, 5, 69, 34},
                                {AsciiId('o'), 20, 72, 26, 80, 34, kFromLatin}});
    FixMixedConfusables(block.get(), 30, 30, 2);
    EXPECT_EQ(FirstIds(block), (std::vector<int>{kChinese, kCommaCjk, kChinese, kPeriodCjk}));
    // Two commas high in the line between Chinese characters: one closing quote.
    block = MakeBlock({{kChinese, 30, 0, 5, 29, 34},
                       {AsciiId(','), 20, 32, 2, 35, 8, kFromLatin},
                       {AsciiId(','), 20, 37, 2, 40, 8, kFromLatin},
                       {kChinese, 30, 44, 5, 73, 34}});
    FixMixedConfusables(block.get(), 30, 30, 2);
    EXPECT_EQ(FirstIds(block), (std::vector<int>{kChinese, kRightDoubleQuote, kChinese}));
    EXPECT_EQ(block->lines->glyphs->next->right, 40);
    EXPECT_EQ(block->lines->glyphCount, 3);
}

TEST(FixMixedConfusablesTest, ChineseClassesBelow128AreNoCharacterCodes) {
    // Chinese classes whose ids equal the codes of characters the rules
    // rewrite: 班 63 '?', 巴 44 ',', 奥 33 '!', 佰 58 ':', 把 48 '0' (between
    // capitals), 辈 111 'o' (small, ending the line).
    constexpr int kBan = 63, kBa = 44, kAo = 33, kBai = 58, kBa3 = 48, kBei = 111;
    struct Case {
        std::vector<G> glyphs;
        int scriptClass;
    } cases[] = {
        {{{kChinese, 20, 0, 5, 29, 34}, {kBan, 20, 32, 5, 61, 34}, {9720, 20, 64, 28, 70, 34}}, 2},
        {{{kChinese, 20, 0, 5, 29, 34}, {kBa, 20, 32, 5, 61, 34}, {kChinese, 20, 64, 5, 93, 34}},
         2},
        {{{kChinese, 20, 0, 5, 29, 34}, {kAo, 20, 32, 5, 61, 34}}, 3},
        {{{kChinese, 20, 0, 5, 29, 34}, {kBai, 20, 32, 5, 61, 34}, {kChinese, 20, 64, 5, 93, 34}},
         2},
        {{{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
          {kBa3, 20, 16, 5, 45, 34},
          {AsciiId('B'), 20, 48, 5, 61, 30, kFromLatin}},
         2},
        {{{kChinese, 20, 0, 5, 29, 34}, {kBei, 20, 32, 24, 40, 34}}, 2},
    };
    for (const Case& c : cases) {
        BlockPtr block = MakeBlock(c.glyphs);
        std::vector<int> before = FirstIds(block);
        FixMixedConfusables(block.get(), 30, 30, c.scriptClass);
        EXPECT_EQ(FirstIds(block), before) << c.glyphs[1].id;
    }
}

TEST(MergeLatinGlyphsTest, LatinGlyphsReplaceTheChineseGlyphsTheyCover) {
    // Chinese, two poor pieces of a Latin word, Chinese.
    BlockPtr block = MakeBlock({{kChinese, 30, 0, 5, 29, 34},
                                {kChinese + 5, 90, 34, 8, 50, 34},
                                {kChinese + 6, 90, 52, 8, 66, 34},
                                {kChinese, 30, 70, 5, 99, 34}});
    block->lines->right = 120;
    BlockPtr latin = MakeBlock({{AsciiId('U'), 20, 34, 8, 44, 34, kFromLatin},
                                {AsciiId('S'), 20, 46, 8, 56, 34, kFromLatin},
                                {AsciiId('.'), 20, 60, 30, 61, 31, kFromLatin},  // a speck
                                {AsciiId('B'), 20, 58, 8, 66, 34, kFromLatin}});
    MixedGlyph* nodes = latin->lines->glyphs;
    latin->lines->glyphs = nullptr;
    MergeLatinGlyphs(block.get(), &nodes, 30, 30);
    EXPECT_EQ(nodes, nullptr);
    EXPECT_EQ(FirstIds(block),
              (std::vector<int>{kChinese, AsciiId('U'), AsciiId('S'), AsciiId('B'), kChinese}));
    EXPECT_EQ(block->lines->glyphCount, 5);
}

TEST(RestoreChineseGlyphsTest, ChineseCharacterReadAsTwoBadLettersIsRestored) {
    BlockPtr old = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                              {kChinese, 40, 20, 5, 49, 34},
                              {AsciiId('B'), 20, 56, 5, 69, 30, kFromLatin}});
    BlockPtr fresh = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                                {AsciiId('r'), 80, 20, 10, 33, 34, kFromLatin},
                                {AsciiId('%'), 90, 35, 5, 49, 34, kFromLatin},
                                {AsciiId('B'), 20, 56, 5, 69, 30, kFromLatin}});
    EXPECT_EQ(RestoreChineseGlyphs(fresh.get(), old.get()), 1);
    EXPECT_EQ(FirstIds(fresh), (std::vector<int>{AsciiId('A'), kChinese, AsciiId('B')}));
    EXPECT_EQ(fresh->lines->glyphCount, 3);
}

TEST(RestoreEnumerationCommasTest, SmallCommaBetweenLatinWordsSurvives) {
    BlockPtr old = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30},
                              {kEnumerationCommaClass, 40, 20, 28, 25, 33},
                              {AsciiId('B'), 20, 34, 5, 47, 30}});
    BlockPtr fresh = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                                {AsciiId('B'), 20, 34, 5, 47, 30, kFromLatin}});
    EXPECT_EQ(RestoreEnumerationCommas(fresh.get(), old.get()), 0);
    EXPECT_EQ(FirstIds(fresh),
              (std::vector<int>{AsciiId('A'), kEnumerationCommaClass, AsciiId('B')}));
    EXPECT_EQ(fresh->lines->glyphCount, 3);
}

TEST(RestoreEnumerationCommasTest, LatinMarkUnderACommaBecomesTheCommaClass) {
    // The Chinese reading of the mark: first and second candidate. 9719 is
    // ≤ in the model's class space, no second 、.
    constexpr int kLessEqual = 9719;
    struct Case {
        int first, second, expected;
    } cases[] = {
        {kEnumerationCommaClass, -1, kEnumerationCommaClass},
        {kChinese, kEnumerationCommaClass, kEnumerationCommaClass},
        {kLessEqual, -1, AsciiId('.')},
        {kChinese, kLessEqual, AsciiId('.')},
    };
    for (const Case& c : cases) {
        BlockPtr old = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30},
                                  {c.first, 40, 20, 28, 25, 33},
                                  {AsciiId('B'), 20, 34, 5, 47, 30}});
        old->lines->glyphs->next->ids[1] = static_cast<int16_t>(c.second);
        old->lines->glyphs->next->ids[2] = -1;
        BlockPtr fresh = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                                    {AsciiId('.'), 20, 20, 28, 25, 33, kFromLatin},
                                    {AsciiId('B'), 20, 34, 5, 47, 30, kFromLatin}});
        EXPECT_EQ(RestoreEnumerationCommas(fresh.get(), old.get()), 0);
        EXPECT_EQ(FirstIds(fresh), (std::vector<int>{AsciiId('A'), c.expected, AsciiId('B')}))
            << c.first << " " << c.second;
    }
}

TEST(ReplaceTildeStretchesTest, UnreadStretchTakesBackTheChineseGlyphs) {
    BlockPtr old = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30},
                              {kChinese, 40, 40, 5, 69, 34},
                              {AsciiId('B'), 20, 80, 5, 93, 30}});
    BlockPtr fresh = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                                {AsciiId('~'), 70, 40, 5, 69, 34, kFromLatin},
                                {AsciiId('B'), 20, 80, 5, 93, 30, kFromLatin}});
    LatinChar* chars =
        MakeChars({{'A', 20, 0, 5, 14, 26}, {'~', 400, 40, 5, 30, 30}, {'B', 20, 80, 5, 14, 26}});
    ReplaceTildeStretches(chars, fresh.get(), old.get(), 30, 30, 30);
    EXPECT_EQ(FirstIds(fresh), (std::vector<int>{AsciiId('A'), kChinese, AsciiId('B')}));
    EXPECT_EQ(FirstIds(old), (std::vector<int>{AsciiId('A'), AsciiId('B')}));
    // A stretch crowded by its neighbour (3 blank columns) is left alone.
    FreeLatinChars(chars);
    chars = MakeChars({{'A', 20, 0, 5, 14, 26}, {'~', 400, 17, 5, 30, 30}});
    BlockPtr crowded = MakeBlock({{AsciiId('A'), 20, 0, 5, 13, 30, kFromLatin},
                                  {AsciiId('~'), 70, 17, 5, 46, 34, kFromLatin}});
    ReplaceTildeStretches(chars, crowded.get(), old.get(), 30, 30, 30);
    EXPECT_EQ(FirstIds(crowded), (std::vector<int>{AsciiId('A'), AsciiId('~')}));
    FreeLatinChars(chars);
}

}  // namespace
}  // namespace glyphcore::mixed_rules_test
