// Result conversion and glyph class correction on small hand-made glyph lists.
#include "result_conversion.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine.h"
#include "glyphcore_chinese/model.h"

namespace glyphcore {
namespace {

const ChineseModel& Model() { return BuiltinChineseModel(); }

// Class id of a character in the model (first match), or an ASCII id.
uint16_t IdOf(char32_t ch) {
    for (int id = 0; id < kClassCount; ++id)
        if (Model().unicode[id] == ch) return static_cast<uint16_t>(id);
    ADD_FAILURE() << "no class for U+" << std::hex << static_cast<uint32_t>(ch);
    return kEndOfCandidates;
}
uint16_t Ascii(char c) { return static_cast<uint16_t>(kAsciiIdBase + c); }
uint16_t Latin1(int c) { return static_cast<uint16_t>(kAsciiIdBase + c); }

struct GlyphSetup {
    uint16_t id;
    int line = 0;
    int left = 0, width = 40, top = 0, height = 40;
    int lineHeight = 40;
};

// A block of glyph nodes laid out as given; lines numbered as given.
struct Block {
    GlyphBlock* block = nullptr;
    explicit Block(const std::vector<GlyphSetup>& setups, bool vertical = false) {
        block = static_cast<GlyphBlock*>(std::calloc(1, sizeof(GlyphBlock)));
        block->vertical = vertical ? 1 : 0;
        GlyphNode** tail = &block->nodes;
        std::vector<int> perLine(256, 0);
        for (const GlyphSetup& s : setups) ++perLine[s.line];
        std::vector<int> index(256, 0);
        for (const GlyphSetup& s : setups) {
            GlyphNode* n = static_cast<GlyphNode*>(std::calloc(1, sizeof(GlyphNode)));
            for (auto& c : n->glyph.candidates) c = kEndOfCandidates;
            n->glyph.candidates[0] = s.id;
            n->glyph.distances[0] = 10;
            n->glyph.lineIndex = static_cast<uint8_t>(s.line);
            n->glyph.lineGlyphCount = static_cast<uint16_t>(perLine[s.line]);
            n->glyph.indexInLine = static_cast<uint8_t>(index[s.line]++);
            n->glyph.left = static_cast<uint16_t>(s.left);
            n->glyph.width = static_cast<int16_t>(s.width);
            n->glyph.top = static_cast<uint16_t>(s.top);
            n->glyph.height = static_cast<int16_t>(s.height);
            n->glyph.lineTop = 0;
            n->glyph.lineHeight = static_cast<uint16_t>(s.lineHeight);
            n->glyph.spaceCount = -1;
            *tail = n;
            tail = &n->next;
        }
    }
    ~Block() { FreeGlyphBlocks(block); }
    std::vector<uint16_t> Ids() const {
        std::vector<uint16_t> out;
        for (GlyphNode* p = block->nodes; p != nullptr; p = p->next)
            out.push_back(p->glyph.candidates[0]);
        return out;
    }
};

// Glyphs side by side on one line, 40 px apart.
std::vector<GlyphSetup> Row(const std::vector<uint16_t>& ids) {
    std::vector<GlyphSetup> out;
    int x = 0;
    for (uint16_t id : ids) {
        out.push_back({id, 0, x, 36, 2, 36, 40});
        x += 40;
    }
    return out;
}

TEST(FoldTraditionalIds, FoldsOnlyBlocksWithFewTraditionalForms) {
    const uint16_t simplified = 100;
    const uint16_t traditional = kTraditionalFoldFirst + 5;
    const uint16_t folded = Model().traditionalFold[5];
    struct Case {
        int total, traditional;
        bool folds;
    } cases[] = {{30, 2, true}, {30, 3, false}, {10, 1, true}, {10, 2, false}};
    for (const Case& c : cases) {
        std::vector<uint16_t> ids(c.total - c.traditional, simplified);
        ids.insert(ids.end(), c.traditional, traditional);
        Block b(Row(ids));
        FoldTraditionalIds(b.block, Model());
        EXPECT_EQ(b.Ids().back(), c.folds ? folded : traditional)
            << c.traditional << " of " << c.total;
    }
}

TEST(ReverseLineOrder, ColumnsComeOutRightToLeftRenumbered) {
    Block b({{1, 0}, {2, 0}, {3, 1}, {4, 2}, {5, 2}}, true);
    ReverseLineOrder(&b.block->nodes);
    std::vector<std::pair<int, int>> got;
    for (GlyphNode* p = b.block->nodes; p != nullptr; p = p->next)
        got.emplace_back(p->glyph.candidates[0], p->glyph.lineIndex);
    const std::vector<std::pair<int, int>> want = {{4, 0}, {5, 0}, {3, 1}, {1, 2}, {2, 2}};
    EXPECT_EQ(got, want);
}

TEST(InsertSpaceGlyphs, SmallBlocksGetNoSpaces) {
    std::vector<GlyphSetup> g = {{Ascii('a'), 0, 0, 10, 0, 17, 20},
                                 {Ascii('b'), 0, 200, 10, 0, 17, 20}};
    Block b(g);
    InsertSpaceGlyphs(b.block, Model());
    EXPECT_EQ(b.Ids().size(), 2u);
}

TEST(InsertSpaceGlyphs, OneSpaceBetweenDistantLatinLetters) {
    std::vector<GlyphSetup> g = {{Ascii('a'), 0, 0, 20, 0, 30, 30},
                                 {Ascii('b'), 0, 24, 20, 0, 30, 30},
                                 {Ascii('c'), 0, 150, 20, 0, 30, 30}};
    Block b(g);
    InsertSpaceGlyphs(b.block, Model());
    const std::vector<uint16_t> want = {Ascii('a'), Ascii('b'), kSpaceGlyphId, Ascii('c')};
    EXPECT_EQ(b.Ids(), want);
    int k = 0;
    for (GlyphNode* p = b.block->nodes; p != nullptr; p = p->next, ++k) {
        EXPECT_EQ(p->glyph.indexInLine, k);
        EXPECT_EQ(p->glyph.lineGlyphCount, 4);
    }
}

TEST(InsertSpaceGlyphs, IndentedLineGetsLeadingSpace) {
    const uint16_t zhong = IdOf(U'中');
    std::vector<GlyphSetup> g = {{zhong, 0, 0, 40, 0, 40, 40},
                                 {zhong, 1, 80, 40, 50, 40, 40},
                                 {zhong, 1, 120, 40, 50, 40, 40}};
    Block b(g);
    InsertSpaceGlyphs(b.block, Model());
    const std::vector<uint16_t> want = {zhong, kSpaceGlyphId, zhong, zhong};
    EXPECT_EQ(b.Ids(), want);
    EXPECT_EQ(b.block->nodes->next->glyph.lineGlyphCount, 3);
}

TEST(IdsToCodes, CodesByKind) {
    OcrEngine gb;
    gb.chineseKind = OCR_KIND_CHINESE_GB;
    gb.chineseModel = &Model();
    OcrEngine big5 = gb;
    big5.chineseKind = OCR_KIND_CHINESE_BIG5;
    int zeroBig5 = -1;
    for (int id = 0; id < kClassCount && zeroBig5 < 0; ++id)
        if (Model().big5Codes[id] == 0) zeroBig5 = id;
    ASSERT_GE(zeroBig5, 0);
    struct Case {
        const OcrEngine* engine;
        uint16_t id, code;
    } cases[] = {
        {&gb, IdOf(U'中'), 0xD0D6},  // GB D6D0, lead byte low
        {&big5, IdOf(U'中'), 0xA4A4},
        {&gb, 9900, '~'},
        {&big5, static_cast<uint16_t>(zeroBig5), '~'},  // no code: unknown, not the class number
        {&gb, Ascii('A'), 'A'},
        {&gb, kSpaceGlyphId, ' '},
        {&big5, 0x8080, 0xE1A3},
        {&gb, 0x8080, 0xE3A2},
        // Accented letters: GB's Pinyin letters, else the bare letter.
        {&gb, Latin1(0xE9), 0xA6A8},
        {&gb, Latin1(0xE0), 0xA4A8},
        {&gb, Latin1(0xFC), 0xB9A8},
        {&gb, Latin1(0xF4), 'o'},
        {&big5, Latin1(0xE9), 'e'},
    };
    for (const Case& c : cases) {
        Block b(Row({c.id}));
        IdsToCodes(b.block, c.engine);
        EXPECT_EQ(b.Ids()[0], c.code) << "id " << c.id << " kind " << c.engine->chineseKind;
    }
}

TEST(CorrectGlyphClasses, InfinitySplitsAfterDigitsAndLetters) {
    const uint16_t inf = IdOf(U'∞');
    struct Case {
        uint16_t before;
        std::vector<uint16_t> want;
    } cases[] = {
        {Ascii('1'), {Ascii('1'), Ascii('0'), Ascii('0')}},
        {Ascii('b'), {Ascii('b'), Ascii('o'), Ascii('o')}},
        {IdOf(U'中'), {IdOf(U'中'), inf}},
    };
    for (const Case& c : cases) {
        Block b(Row({c.before, inf}));
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids(), c.want);
        if (c.want.size() == 3) {
            GlyphNode* first = b.block->nodes->next;
            EXPECT_EQ(first->glyph.width, 18);
            EXPECT_EQ(first->next->glyph.width, 18);
            EXPECT_EQ(first->next->glyph.left, first->glyph.left + 18);
            for (GlyphNode* p = b.block->nodes; p != nullptr; p = p->next)
                EXPECT_EQ(p->glyph.lineGlyphCount, 3);
            EXPECT_EQ(first->next->glyph.indexInLine, 2);
        }
    }
}

TEST(CorrectGlyphClasses, NeighbourRules) {
    const uint16_t year = IdOf(U'年'), month = IdOf(U'月');
    struct Case {
        std::vector<uint16_t> in, want;
    } cases[] = {
        {{Ascii('1'), Ascii('o'), year}, {Ascii('1'), Ascii('0'), year}},
        {{Ascii('S'), Ascii('o'), month}, {Ascii('5'), Ascii('0'), month}},
        {{Ascii('w'), Ascii('W'), Ascii('w')}, {Ascii('w'), Ascii('w'), Ascii('w')}},
        {{Ascii('W'), Ascii('W'), Ascii('w')}, {Ascii('W'), Ascii('W'), Ascii('W')}},
        {{Ascii('"'), IdOf(U'中'), IdOf(U'文'), Ascii('"'), IdOf(U'字')},
         {9674, IdOf(U'中'), IdOf(U'文'), 9675, IdOf(U'字')}},
        {{Ascii('"'), Ascii('a'), Ascii('b'), Ascii('"'), Ascii('c')},
         {Ascii('"'), Ascii('a'), Ascii('b'), Ascii('"'), Ascii('c')}},
    };
    for (const Case& c : cases) {
        Block b(Row(c.in));
        // As the mixed-script pass leaves them: no space before any glyph.
        for (GlyphNode* p = b.block->nodes; p != nullptr; p = p->next) p->glyph.spaceCount = 0;
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids(), c.want);
    }
}

// A flat 【 or F is a comma; a narrow comma among its candidates gives way to
// the old reading, any other second candidate stays.
TEST(CorrectGlyphClasses, FlatLenticularIsAComma) {
    const uint16_t zhong = IdOf(U'中'), lenticular = IdOf(U'\u3010');
    struct Case {
        uint16_t first, second, wantSecond;
    } cases[] = {
        {lenticular, 9589, lenticular},
        {Ascii('F'), 9589, Ascii('F')},
        {lenticular, zhong, zhong},
    };
    for (const Case& c : cases) {
        Block b({{zhong, 0, 0, 40, 0, 40, 40}, {c.first, 0, 44, 8, 30, 8, 40}});
        b.block->nodes->next->glyph.candidates[1] = c.second;
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.block->nodes->next->glyph.candidates[0], 9727) << c.first;
        EXPECT_EQ(b.block->nodes->next->glyph.candidates[1], c.wantSecond) << c.first;
    }
}

TEST(CorrectGlyphClasses, GeometryRules) {
    const uint16_t zhong = IdOf(U'中');
    // A small round glyph after a Chinese character is a full stop; so is a
    // brush full stop, a ring open at the top, read 'u'. Letters as large as
    // a Latin word's stay (2/5 of the character before and 3 pixels at most).
    {
        struct Case {
            char read;
            int size;
            uint16_t want;
        } cases[] = {{'o', 10, 9720}, {'u', 10, 9720}, {'u', 19, 9720}, {'u', 20, Ascii('u')}};
        for (const Case& c : cases) {
            Block b({{zhong, 0, 0, 40, 0, 40, 40},
                     {Ascii(c.read), 0, 44, c.size, 38 - c.size, c.size, 40}});
            CorrectGlyphClasses(b.block, Model());
            EXPECT_EQ(b.Ids()[1], c.want) << c.read << " " << c.size;
        }
    }
    // A flat hyphen at least three quarters of the line height long is 一.
    {
        Block b({{zhong, 0, 0, 40, 0, 40, 40}, {Ascii('-'), 0, 44, 36, 18, 4, 40}});
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids()[1], 3222);
    }
    // A full stop taller than wide after a Chinese character is a blurred
    // comma; after a letter it stays; one high in the line is a middle dot.
    {
        Block b({{zhong, 0, 0, 40, 0, 40, 40}, {Ascii('.'), 0, 44, 6, 30, 9, 40}});
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids()[1], 9727);
    }
    {
        Block b({{Ascii('a'), 0, 0, 20, 10, 30, 40}, {Ascii('.'), 0, 24, 6, 30, 9, 40}});
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids()[1], Ascii('.'));
    }
    {
        Block b({{zhong, 0, 0, 40, 0, 40, 40}, {Ascii('.'), 0, 44, 8, 16, 8, 40}});
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids()[1], 9826);
    }
    // An opening single quote on the base line after a Chinese character is a
    // blurred comma; at cap height, after a letter or in a column it stays.
    // Either quote starting below the line's top fifth and at most half the
    // line tall after a Chinese character is a comma set in the middle of
    // its cell, as Kai faces set it.
    {
        const uint16_t open = IdOf(U'\u2018'), close = IdOf(U'\u2019');
        struct Case {
            const char* what;
            uint16_t quote, before;
            int top, height;
            bool vertical;
            uint16_t want;
        } cases[] = {
            {"low after 中", open, zhong, 28, 11, false, 9727},
            {"raised after 中", open, zhong, 2, 11, false, open},
            {"low after a letter", open, Ascii('a'), 28, 11, false, open},
            {"low in a column", open, zhong, 28, 11, true, open},
            {"opening, centred after 中", open, zhong, 12, 16, false, 9727},
            {"closing, centred after 中", close, zhong, 12, 16, false, 9727},
            {"closing, hanging from the top after 中", close, zhong, 6, 16, false, close},
            {"closing, centred after a letter", close, Ascii('a'), 12, 16, false, close},
            {"closing, centred but over half the line", close, zhong, 10, 22, false, close},
        };
        for (const Case& c : cases) {
            Block b({{c.before, 0, 0, 40, 0, 40, 40}, {c.quote, 0, 44, 7, c.top, c.height, 40}},
                    c.vertical);
            CorrectGlyphClasses(b.block, Model());
            EXPECT_EQ(b.Ids()[1], c.want) << c.what;
        }
    }
    // A short flat hyphen stays a hyphen.
    {
        Block b({{zhong, 0, 0, 40, 0, 40, 40}, {Ascii('-'), 0, 44, 12, 18, 4, 40}});
        CorrectGlyphClasses(b.block, Model());
        EXPECT_EQ(b.Ids()[1], Ascii('-'));
    }
}

}  // namespace
}  // namespace glyphcore
