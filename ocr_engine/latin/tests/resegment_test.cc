// Second segmentation pass: drawn stretches, line estimates from glyph lists,
// and rendered words whose first pass leaves unresolved stretches.
#include "glyphcore_latin/glyphs/resegment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "glyphcore_latin/lines/strip.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace resegment_test {

using namespace glyphcore;
namespace fx = glyphcore::testing;

namespace {

using State = latin_test::StretchState;

// A stretch image of w x h with filled rectangles (x0, y0, x1, y1) and the
// component count, as the first pass keeps it.
uint8_t* StretchImage(int w, int h, const std::vector<std::vector<int>>& boxes, int count) {
    uint8_t* image = NewStretchImage(w, h, count);
    uint8_t* bits = StretchBits(image);
    const int stride = (w + 7) / 8;
    for (const auto& b : boxes)
        for (int y = b[1]; y <= b[3]; ++y)
            for (int x = b[0]; x <= b[2]; ++x)
                bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return image;
}

LatinGlyph* Unresolved(int left, int top, int right, int bottom) {
    auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
    g->count = 0;
    g->codes[0] = '~';
    g->top = static_cast<int16_t>(top);
    g->bottom = static_cast<int16_t>(bottom);
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(right);
    return g;
}

// A word of one unresolved glyph (box as given) in a word box 40 rows high.
LatinWord* OneStretchWord(int left, int top, int right, int bottom) {
    auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    w->glyphs = Unresolved(left, top, right, bottom);
    w->glyphCount = 1;
    w->top = 100;
    w->bottom = 139;
    w->left = static_cast<int16_t>(left);
    w->right = static_cast<int16_t>(right);
    return w;
}

int ChainLength(const LatinWord* w) {
    int n = 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++n;
    return n;
}

}  // namespace

TEST(LatinResegment, SmallFlatStretchReadsDash) {
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    // 12 x 3 bar in a 40-row word.
    PtrVectorPush(&st.stretches, StretchImage(12, 3, {{0, 0, 11, 2}}, 1));
    LatinWord* w = OneStretchWord(50, 120, 61, 122);
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    ASSERT_EQ(ChainLength(w), 1);
    EXPECT_EQ(w->glyphCount, 1);
    EXPECT_EQ(w->glyphs->count, 1);
    EXPECT_EQ(w->glyphs->codes[0], '-');
    EXPECT_EQ(w->glyphs->left, 50);  // back in the line's columns
    EXPECT_EQ(w->glyphs->right, 61);
    FreeLatinWords(w);
}

TEST(LatinResegment, RefusedStretchesBecomeTilde) {
    struct Case {
        int width, count;
    };
    // Too many components (also past a byte's range), or too crowded; a glyph
    // 250 rows high is never read, nor an image kept for a box of another size.
    for (const Case c : {Case{40, 31}, Case{100, 21}, Case{400, 260}, Case{600, 500}}) {
        State st;
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        PtrVectorPush(&st.stretches, StretchImage(c.width, 30, {{2, 2, 20, 27}}, c.count));
        LatinWord* w = OneStretchWord(0, 105, c.width - 1, 134);
        ResegmentLatinWord(nullptr, w, records.data(), st.s);
        EXPECT_EQ(w->glyphs->count, 1) << c.count;
        EXPECT_EQ(w->glyphs->codes[0], kUnreadableCode) << c.count;
        EXPECT_EQ(w->glyphs->scores[0], kUnreadableScore) << c.count;
        FreeLatinWords(w);
    }
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    PtrVectorPush(&st.stretches, StretchImage(8, 2, {{0, 0, 7, 1}}, 1));
    LatinWord* w = OneStretchWord(0, 0, 7, 250);
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    EXPECT_EQ(w->glyphs->codes[0], kUnreadableCode);
    FreeLatinWords(w);
    State small;
    PtrVectorPush(&small.stretches, StretchImage(8, 2, {{0, 0, 7, 1}}, 1));
    w = OneStretchWord(50, 120, 73, 125);  // 24 x 6
    ResegmentLatinWord(nullptr, w, records.data(), small.s);
    EXPECT_EQ(w->glyphs->count, 1);
    EXPECT_EQ(w->glyphs->codes[0], kUnreadableCode);
    FreeLatinWords(w);
}

TEST(LatinResegment, SupersededGlyphLeavesAndStretchTakesItsPlace) {
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    LatinWord* w = fx::NewWord("af");
    LatinGlyph* f = fx::GlyphAt(w, 1);
    f->count = 2;
    f->codes[1] = 0;  // superseded
    LatinGlyph* u = Unresolved(30, 120, 41, 122);
    f->next = u;
    w->glyphCount = 3;
    PtrVectorPush(&st.stretches, StretchImage(12, 3, {{0, 0, 11, 2}}, 1));
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    EXPECT_EQ(fx::Reading(w), "a-");
    EXPECT_EQ(w->glyphCount, 2);
    EXPECT_EQ(ChainLength(w), 2);
    FreeLatinWords(w);
}

TEST(LatinResegment, TemporaryShapeGroupsHoldAfterThePass) {
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    LatinWord* w = fx::NewWord("ab");
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    EXPECT_EQ(st.s->engine.tables.shapeGroup[static_cast<uint8_t>('D')], 'o');
    EXPECT_EQ(st.s->engine.tables.shapeGroup[static_cast<uint8_t>('f')], 't');
    EXPECT_EQ(st.s->engine.tables.shapeGroup[static_cast<uint8_t>('2')], 'z');
    ResetCharMap(st.s);
    EXPECT_EQ(st.s->engine.tables.shapeGroup[static_cast<uint8_t>('D')], 'D');
    FreeLatinWords(w);
}

TEST(LatinResegment, LooseLetterPiecesAreNoPunctuation) {
    // Letters on base line 30 (x line 18, ascenders from 10, 'y' down to 36);
    // the mark's columns count from the right edge of the letter before it.
    struct Case {
        const char* text;
        int mark;                      // index of the dot or comma
        int left, top, right, bottom;  // its box
        const char* reading;
    };
    const Case cases[] = {
        {"t.he", 1, 1, 24, 1, 27, "the"},    // a worn tail: a sliver touching the 't'
        {"t.he", 1, 1, 25, 2, 30, "the"},    // a sliver even on the base line
        {"s.ing", 1, 0, 20, 3, 23, "sing"},  // round, inside the letter's columns, above the line
        {"t,he", 1, 1, 14, 3, 20, "the"},    // a comma shape high on the letter
        {"Mr.", 2, 1, 27, 4, 30, "Mr."},     // a kerned full stop sits round on the line
        {"t.he", 1, 2, 24, 2, 27, "t.he"},   // a blank column: ink of its own
        {"ay,", 2, 1, 27, 3, 34, "ay,"},     // a comma hangs below the line
        {"a),", 2, 1, 14, 3, 20, "a),"},     // only a letter or digit sheds pieces
    };
    for (const Case& c : cases) {
        State st;
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        LatinWord* w = fx::NewWord(c.text);
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            if (std::strchr("aersy", Code(g)) != nullptr) g->top = 18;
            if (Code(g) == 'y') g->bottom = 36;
        }
        const LatinGlyph* before = fx::GlyphAt(w, c.mark - 1);
        LatinGlyph* m = fx::GlyphAt(w, c.mark);
        m->left = static_cast<int16_t>(before->right + c.left);
        m->right = static_cast<int16_t>(before->right + c.right);
        m->top = static_cast<int16_t>(c.top);
        m->bottom = static_cast<int16_t>(c.bottom);
        const int letterRight = before->right;
        const int pieceRight = m->right;
        ResegmentLatinWord(nullptr, w, records.data(), st.s);
        EXPECT_EQ(fx::Reading(w), c.reading) << c.text << " " << c.left << "," << c.top;
        EXPECT_EQ(w->glyphCount, ChainLength(w)) << c.text;
        if (fx::Reading(w) != c.text) {  // the letter takes in the piece's columns
            EXPECT_EQ(fx::GlyphAt(w, c.mark - 1)->right, std::max(letterRight, pieceRight));
        }
        FreeLatinWords(w);
    }
}

TEST(LatinResegmentLines, SmallAndTallGlyphsGiveAllFourLines) {
    State st;
    // e and n small on rows 20..30, b tall from row 13.
    LatinWord* w = fx::NewWord("enb");
    for (int i = 0; i < 2; ++i) fx::GlyphAt(w, i)->top = 20;
    fx::GlyphAt(w, 2)->top = 13;
    LineHypothesis lh{-2, -2, -2, -2, 0};
    EstimateResegmentLines(st.s, w, &lh);
    EXPECT_EQ(lh.base, 30);
    EXPECT_EQ(lh.xLine, 20);
    EXPECT_EQ(lh.ascender, 13);
    EXPECT_EQ(lh.descender, 30 + 20 - 13);
    FreeLatinWords(w);
}

TEST(LatinResegmentLines, CapitalInitialAloneGivesAscenderAndBase) {
    State st;
    // A taller T before a parenthesis: no small letter, no other line-giving glyph.
    LatinWord* w = fx::NewWord("T(");
    LatinGlyph* t = fx::GlyphAt(w, 0);
    LatinGlyph* p = fx::GlyphAt(w, 1);
    t->top = 0;
    t->bottom = 30;
    p->top = 12;
    p->bottom = 30;
    LineHypothesis lh{-2, -2, -2, -2, 0};
    EstimateResegmentLines(st.s, w, &lh);
    EXPECT_EQ(lh.ascender, 0);
    EXPECT_EQ(lh.base, 30);
    EXPECT_EQ(lh.xLine, 0 + 31 / 3);
    EXPECT_EQ(lh.descender, -2);
    EXPECT_EQ(lh.knownPairs, 0x10);
    FreeLatinWords(w);
}

namespace {

using RenderedWord = latin_test::PackedWord;

RenderedWord Render(const std::string& utf8, double points, const char* face, double tracking = 0) {
    const std::string font = kvtest::tex_gyre_font(face);
    kvtest::Page page(900, 200);
    kvtest::TextStyle style{font, points};
    style.letter_spacing = tracking;
    const kvtest::Box b = page.text(16, 120, utf8, style);
    return latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
}

// The first pass and the second on one rendered word, as the line driver
// runs them; returns the word (caller frees) and the first pass's reading.
LatinWord* ReadTwice(State& st, const RenderedWord& rw, std::string* first) {
    std::vector<LatinGlyph> records;
    LatinWord* w = latin_test::SegmentIntoWord(st.s, rw, &records);
    for (int i = 0; i < w->glyphCount; ++i)
        *first += records[i].count == 0 ? '?' : static_cast<char>(records[i].codes[0]);
    ResegmentLatinWord(nullptr, w, records.data(), st.s);
    return w;
}

}  // namespace

TEST(LatinResegment, RenderedWordsLeaveNoUnresolvedGlyph) {
    struct Setting {
        const char* face;
        double tracking;  // pixels; negative pushes letters into each other
    };
    // Plain, tight and bold setting: touching letters reach the split paths.
    const Setting settings[] = {{"texgyretermes-regular.otf", 0},
                                {"texgyretermes-regular.otf", -1},
                                {"texgyretermes-bold.otf", -1}};
    int stretchesSeen = 0;
    for (const Setting& set : settings) {
        ASSERT_TRUE(kvtest::tex_gyre_installed(set.face));
        for (const char* text : {"minimum", "running", "summer", "hamburger"}) {
            for (double pt : {10.0, 12.0}) {
                State st;
                const RenderedWord rw = Render(text, pt, set.face, set.tracking);
                std::string first;
                LatinWord* w = ReadTwice(st, rw, &first);
                const std::string what = std::string(text) + " " + set.face + " " +
                                         std::to_string(set.tracking) + " " + std::to_string(pt);
                const size_t unresolved = std::count(first.begin(), first.end(), '?');
                stretchesSeen += static_cast<int>(unresolved);
                EXPECT_EQ(static_cast<size_t>(st.stretches.count), unresolved) << what;
                EXPECT_EQ(ChainLength(w), w->glyphCount) << what;
                int right = -1;
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    EXPECT_GE(g->count, 1) << what;
                    EXPECT_FALSE(g->count == 2 && g->codes[1] == 0) << what;
                    EXPECT_GE(g->left, 0) << what;
                    EXPECT_LT(g->right, rw.width) << what;
                    EXPECT_GT(g->left, right - 3) << what << ": glyphs in reading order";
                    right = g->right;
                }
                // Every stretch gives at least one glyph.
                EXPECT_GE(w->glyphCount, static_cast<int>(first.size())) << what;
                FreeLatinWords(w);
            }
        }
    }
    EXPECT_GT(stretchesSeen, 0) << "the first pass should leave stretches";
}

// A full stop after an 'l' stands apart from it: the stretch the first pass
// leaves of the two is read as the letter and the stop, not as one 'L'.
TEST(LatinResegment, FullStopAfterLStaysApart) {
    const char* faces[] = {"texgyreheros-regular.otf", "texgyretermes-regular.otf",
                           "texgyrepagella-regular.otf"};
    ASSERT_TRUE(kvtest::tex_gyre_installed(faces[0]));
    int stretchesSeen = 0;
    for (const char* face : faces) {
        for (const char* text : {"email.", "mill.", "all."}) {
            for (double pt : {10.0, 11.0, 12.0}) {
                State st;
                std::string first;
                LatinWord* w = ReadTwice(st, Render(text, pt, face), &first);
                stretchesSeen += static_cast<int>(std::count(first.begin(), first.end(), '?'));
                const std::string read = fx::Reading(w);
                const std::string what = std::string(text) + " " + face + " " + std::to_string(pt);
                EXPECT_EQ(read.find('L'), std::string::npos) << what << ": " << read;
                ASSERT_FALSE(read.empty()) << what;
                EXPECT_EQ(read.back(), '.') << what << ": " << read;
                FreeLatinWords(w);
            }
        }
    }
    EXPECT_GT(stretchesSeen, 0) << "the first pass should leave the 'l.' unread";
}

}  // namespace resegment_test

namespace resegment_test {

namespace {

// `word` rendered and cropped as the engine gets a word, with the places the
// wear is cut by, in the crop's columns and rows: those of `prefix` (the word
// up to the damaged letter) and of a lone 'x', each rendered alone at the
// word's place.
struct WordToWear {
    RenderedWord w;
    int wordRight;               // the word's last ink column
    int prefixRight, prefixTop;  // the prefix's last ink column and top row
    int xLine, base;             // the lone 'x''s top and bottom rows
};

WordToWear RenderToWear(const std::string& word, const std::string& prefix, double points,
                        const char* face) {
    const kvtest::TextStyle style{kvtest::tex_gyre_font(face), points};
    kvtest::Page page(900, 200);
    const kvtest::Box b = page.text(16, 120, word, style);
    auto alone = [&](const std::string& text) {
        kvtest::Page bare(900, 200);
        return bare.text(16, 120, text, style);
    };
    const kvtest::Box p = alone(prefix), x = alone("x");
    WordToWear out;
    out.w = latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
    const int shift = (b.left - 8) / 8 * 8, rowShift = b.top - (out.w.height - b.height()) / 2;
    out.wordRight = b.right - shift;
    out.prefixRight = p.right - shift;
    out.prefixTop = p.top - rowShift;
    out.xLine = x.top - rowShift;
    out.base = x.bottom - rowShift;
    return out;
}

// `word` ending in 'd' rendered with its bowl cut off the stem by one blank
// column below the x line, as worn type prints it; `prefix` is the word
// without its 'd' and the letters after it, none of which rise above the x
// line. Empty when the 'd' cannot be found.
// stemSide 0 cuts the column left of the stem, 1 the stem's own first column.
RenderedWord CutBowl(const std::string& word, const std::string& prefix, double points,
                     const char* face, int stemSide, int columns = 1) {
    const WordToWear d = RenderToWear(word, prefix, points, face);
    RenderedWord w = d.w;
    const int xLine = d.prefixTop, dFrom = d.prefixRight + 1;
    int dTop = -1;
    for (int y = 0; y < xLine && dTop < 0; ++y)
        for (int x = dFrom; x < w.width && dTop < 0; ++x)
            if (InkAt(w, x, y)) dTop = y;
    if (dTop < 0) return {};
    const int row = (dTop + xLine) / 2;
    int stem = -1;
    for (int x = dFrom; x < w.width && stem < 0; ++x)
        if (InkAt(w, x, row)) stem = x;
    if (stem < 1) return {};
    for (int y = xLine - 1; y < w.height; ++y)
        for (int x = std::max(0, stem - columns + stemSide); x < stem + stemSide; ++x)
            Erase(w, x, y);
    return w;
}

// `word` ending in 'w' (after `prefix`) rendered with its first stroke cut
// off at its foot by a blank column in the lower half of the x height, as
// worn type prints it. Empty when
// the 'w' cannot be found.
RenderedWord LooseW(const std::string& word, const std::string& prefix, double points,
                    const char* face) {
    const WordToWear d = RenderToWear(word, prefix, points, face);
    RenderedWord w = d.w;
    const int wFrom = d.prefixRight + 1;
    // The first foot: the lowest ink of the left half of the 'w'.
    const int wTo = wFrom + (d.wordRight - wFrom) / 2;
    int foot = -1, footRow = -1;
    for (int y = w.height - 1; y >= 0 && foot < 0; --y)
        for (int x = wFrom; x <= wTo && foot < 0; ++x)
            if (InkAt(w, x, y)) foot = x, footRow = y;
    if (foot < 0) return {};
    // Only the lower half: the strokes meet at the foot alone.
    for (int y = (d.prefixTop + footRow) / 2; y < w.height; ++y) Erase(w, foot + 1, y);
    return w;
}

struct Setting {
    const char* face;
    double points;
};
struct DamagedWord {
    const char* word;
    const char* prefix;
};
using Damage = std::function<RenderedWord(const std::string& word, const std::string& prefix,
                                          double points, const char* face)>;

// The 'd' cut as CutBowl cuts it.
Damage BowlCut(int stemSide, int columns = 1) {
    return [=](const std::string& word, const std::string& prefix, double points,
               const char* face) { return CutBowl(word, prefix, points, face, stemSide, columns); };
}

// Two book faces, Termes and Pagella, at 10 and 12 pt.
const std::vector<Setting> kTwoFacesTwoSizes = {{"texgyretermes-regular.otf", 10},
                                                {"texgyretermes-regular.otf", 12},
                                                {"texgyrepagella-regular.otf", 10},
                                                {"texgyrepagella-regular.otf", 12}};

// Every word rendered in every setting, damaged by `damage`, read as the
// pass reads it; `check(reading, what)` judges each reading. Skipped without
// the first setting's face.
template <typename Check>
void ReadDamagedWords(const std::vector<Setting>& settings, const std::vector<DamagedWord>& words,
                      Damage damage, Check check) {
    ASSERT_TRUE(kvtest::tex_gyre_installed(settings[0].face));
    for (const Setting& set : settings) {
        for (const DamagedWord& c : words) {
            const std::string what =
                std::string(c.word) + " " + set.face + " " + std::to_string(set.points);
            const RenderedWord rw = damage(c.word, c.prefix, set.points, set.face);
            ASSERT_GT(rw.width, 0) << what;
            State st;
            std::string first;
            LatinWord* w = ReadTwice(st, rw, &first);
            check(fx::Reading(w), what);
            FreeLatinWords(w);
        }
    }
}

// Words with a 'd', each with the letters before it.
const std::vector<DamagedWord> kDWords = {{"used", "use"}, {"and", "an"}, {"made", "ma"}};

// A damaged 'd' reads as one 'd', not as "cl".
void ReadsOneD(const std::string& read, const std::string& what) {
    EXPECT_EQ(read.find("cl"), std::string::npos) << what << ": " << read;
    EXPECT_NE(read.find('d'), std::string::npos) << what << ": " << read;
}

}  // namespace

// A 'd' whose bowl has come loose from its stem reads as one 'd' when the
// whole reads better than the bowl alone, not as "cl". (In Pagella at 12 pt
// the loose bowl alone reads a clean 'c', better than the whole: left out.)
TEST(LatinResegment, BrokenBowlJoinStillReadsD) {
    ReadDamagedWords({{"texgyretermes-regular.otf", 10},
                      {"texgyretermes-regular.otf", 12},
                      {"texgyrepagella-regular.otf", 10}},
                     kDWords, BowlCut(0), ReadsOneD);
}

// A bowl worn well clear of the stem (its side along the stem gone, six
// columns of it) reads poorly alone, '(' or a poor 'c'; the whole still reads
// 'd'.
TEST(LatinResegment, BowlWornClearOfTheStemStillReadsD) {
    ReadDamagedWords(kTwoFacesTwoSizes, {{"used", "use"}, {"made", "ma"}}, BowlCut(0, 6),
                     [](const std::string& read, const std::string& what) {
                         EXPECT_EQ(read.find('('), std::string::npos) << what << ": " << read;
                         ReadsOneD(read, what);
                     });
}

// Worn off along the stem's own first column, with no blank column between
// bowl and stem, the 'd' stays one letter also where the loose bowl alone
// reads a cleaner 'c' than the whole.
TEST(LatinResegment, BowlWornAlongTheStemStillReadsD) {
    ReadDamagedWords({{"texgyrepagella-regular.otf", 12},
                      {"texgyretermes-regular.otf", 10},
                      {"texgyretermes-regular.otf", 12}},
                     kDWords, BowlCut(1), ReadsOneD);
}

// A 'w' whose first stroke has come loose at its foot reads as one 'w',
// not as a comma or quote before a 'v'. (Termes at 12 pt is left out: there
// the loose stroke with the next one reads 'y', another matter.)
TEST(LatinResegment, LooseFirstStrokeStillReadsW) {
    ReadDamagedWords({{"texgyretermes-regular.otf", 10},
                      {"texgyrepagella-regular.otf", 10},
                      {"texgyrepagella-regular.otf", 12}},
                     {{"now", "no"}, {"saw", "sa"}, {"new", "ne"}}, LooseW,
                     [](const std::string& read, const std::string& what) {
                         EXPECT_NE(read.find('w'), std::string::npos) << what << ": " << read;
                         EXPECT_EQ(read.find_first_of(",'~"), std::string::npos)
                             << what << ": " << read;
                     });
}

namespace {

// `word` with an 'h' right after `prefix`, rendered with the arch cut off
// the stem by one blank column above the middle of the x height, as worn
// type prints it; neither `prefix` nor the 'h' reach below the baseline.
// Empty when the 'h' cannot be found.
RenderedWord BrokenH(const std::string& word, const std::string& prefix, double points,
                     const char* face) {
    const WordToWear d = RenderToWear(word, prefix, points, face);
    RenderedWord w = d.w;
    const int hFrom = prefix.empty() ? 0 : d.prefixRight + 1;
    const int xLine = d.xLine, base = d.base;
    // In the lower half of the x height the stem stands alone.
    const int row = xLine + 3 * (base - xLine) / 4;
    int x = hFrom;
    while (x < w.width && !InkAt(w, x, row)) ++x;
    while (x < w.width && InkAt(w, x, row)) ++x;
    if (x >= w.width) return {};
    for (int y = 0; y <= row; ++y) Erase(w, x, y);
    return w;
}

}  // namespace

// An 'h' whose arch has come loose from its stem reads as one 'h', not "li"
// or "ll" (none of the words holds an 'l').
TEST(LatinResegment, BrokenArchJoinStillReadsH) {
    ReadDamagedWords(
        kTwoFacesTwoSizes, {{"the", "t"}, {"she", "s"}, {"which", "whic"}, {"other", "ot"}},
        BrokenH, [](const std::string& read, const std::string& what) {
            // Case and neighbours are another matter in a word read alone.
            EXPECT_NE(read.find('h'), std::string::npos) << what << ": " << read;
            EXPECT_EQ(read.find_first_of("lI"), std::string::npos) << what << ": " << read;
        });
}

}  // namespace resegment_test

namespace resegment_test {

namespace {

// `word` with an 'n' right after `prefix`, rendered with its arch broken at
// the top: `gap` blank columns through the upper half of the x height midway
// between the stems, as worn type prints it. Empty when the 'n' cannot be
// found.
RenderedWord BreakArch(const std::string& word, const std::string& prefix, double points,
                       const char* face, int gap) {
    const WordToWear d = RenderToWear(word, prefix, points, face);
    RenderedWord w = d.w;
    const int xLine = d.xLine, base = d.base;
    // Below the arch the two stems stand apart.
    const int row = xLine + 3 * (base - xLine) / 4;
    int x = d.prefixRight + 1;
    while (x < w.width && !InkAt(w, x, row)) ++x;
    while (x < w.width && InkAt(w, x, row)) ++x;
    const int firstRight = x - 1;
    while (x < w.width && !InkAt(w, x, row)) ++x;
    if (x >= w.width) return {};
    const int from = (firstRight + x) / 2 - gap / 2;
    for (int y = 0; y <= (xLine + base) / 2; ++y)
        for (int c = from; c < from + gap; ++c) Erase(w, c, y);
    return w;
}

Damage ArchBreak(int gap) {
    return [=](const std::string& word, const std::string& prefix, double points,
               const char* face) { return BreakArch(word, prefix, points, face, gap); };
}

}  // namespace

// An 'n' broken at its arch reads as one 'n', not "ii" or "ri", while the
// clean "ri", "rn" and "li" beside it stay two letters. (Pagella at 12 pt
// with the wider break is left out: there the pieces read as no narrow
// glyphs at all, another matter.)
TEST(LatinResegment, BrokenArchStillReadsN) {
    const std::vector<Setting> narrow = {{"texgyretermes-regular.otf", 10},
                                         {"texgyretermes-regular.otf", 12},
                                         {"texgyrepagella-regular.otf", 10}};
    std::vector<Setting> all = narrow;
    all.push_back({"texgyrepagella-regular.otf", 12});
    const std::vector<DamagedWord> words = {
        {"prince", "pri"}, {"burning", "burni"}, {"lining", "li"}};
    auto check = [](const std::string& read, const std::string& what) {
        // Case is another matter in a word read alone.
        std::string folded = read;
        for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(folded, what.substr(0, what.find(' '))) << what;
    };
    ReadDamagedWords(all, words, ArchBreak(1), check);
    // Worn further: the break about as wide as a stem.
    ReadDamagedWords(narrow, words, ArchBreak(3), check);
}

}  // namespace resegment_test

namespace resegment_test {

// Clean narrow letters set close ("ll", "ii", "ri", "li", "rn", "cl") stay two
// letters: each reads well on its own. (A tightly tracked "rn" in Pagella
// touches and reads 'm' with or without the joining, another matter: the
// "rn" words are read at their own spacing only.)
TEST(LatinResegment, CleanNarrowPairsStayApart) {
    const char* faces[] = {"texgyretermes-regular.otf", "texgyrepagella-regular.otf"};
    ASSERT_TRUE(kvtest::tex_gyre_installed(faces[0]));
    struct Case {
        const char* text;
        double tightest;  // tracking in pixels
    };
    const Case cases[] = {{"fill", -1}, {"skiing", -1}, {"print", -1}, {"slim", -1},
                          {"learn", 0}, {"turning", 0}, {"clasp", -1}, {"uncle", -1}};
    for (const char* face : faces) {
        for (const Case& c : cases) {
            for (double pt : {10.0, 12.0}) {
                for (double tracking = 0; tracking >= c.tightest; tracking -= 1) {
                    State st;
                    std::string first;
                    LatinWord* w = ReadTwice(st, Render(c.text, pt, face, tracking), &first);
                    std::string read = fx::Reading(w);
                    for (char& ch : read)
                        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                    EXPECT_EQ(read, c.text) << face << " " << pt << " " << tracking;
                    FreeLatinWords(w);
                }
            }
        }
    }
}

}  // namespace resegment_test

namespace resegment_test {

namespace {

// The main components of a drawn stretch ('#' ink), as the second pass finds
// them.
bool LowPieceIn(const std::vector<std::string>& rows) {
    const int w = static_cast<int>(rows[0].size()), h = static_cast<int>(rows.size());
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> bits(static_cast<size_t>(stride) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (rows[y][x] == '#')
                bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    State st;
    ComponentSet set;
    EXPECT_TRUE(InitComponentSet(&set));
    EXPECT_TRUE(FindWordComponents(static_cast<int16_t>(w), &set, static_cast<int16_t>(h),
                                   bits.data(), h / 4 + 1, st.s, 0));
    const bool low = HasLowPieceBetween(set);
    FreeComponentSet(&set);
    return low;
}

}  // namespace

// An 'l' and a worn 'a' as a light scan of a high-contrast face leaves them
// (the 'a''s stem and, loose beside it, the low curve of its bowl) hold a
// piece no single letter has; an 'h' broken at its arch, two stems, and a
// loop under its letter's columns do not.
TEST(LatinResegment, LowPieceBetweenTallerOnes) {
    struct Case {
        const char* what;
        std::vector<std::string> rows;
        bool low;
    };
    const Case cases[] = {
        {"l and worn a",
         {
             "##......................", "###.....................", "####....................",
             ".###....................", ".###....................", ".###....................",
             ".###....................", ".###....................", ".###....................",
             ".###............#####...", ".###.............#####..", ".###...............###..",
             ".###...............####.", ".###...............####.", ".###...............####.",
             ".###...............####.", ".###...............####.", ".###................###.",
             ".###.......##.......###.", ".###......###.......###.", ".###......###.......###.",
             ".###......###.......###.", ".###......####......###.", ".####.....####......####",
             ".####......####.....####", ".####.......##..........",
         },
         true},
        {"h broken at the arch",
         {"###.........", "###.........", "###.........", "###..####...", "###.....###.",
          "###......###", "###......###", "###......###", "###......###", "###......###",
          "###......###", "###......###"},
         false},
        {"two stems",
         {"###....###", "###....###", "###....###", "###....###", "###....###", "###....###",
          "###....###", "###....###"},
         false},
        {"loop under its letter's bowl",
         {"#########....###", "##.....##....###", "##.....##....###", "#########....###",
          ".............###", "...#####.....###", "...#####.....###", "...#####.....###"},
         false},
    };
    for (const Case& c : cases) EXPECT_EQ(LowPieceIn(c.rows), c.low) << c.what;
}

}  // namespace resegment_test

namespace resegment_test {

// Ten-point Bonum scanned at 200 dpi, blurred by a pixel before the
// threshold: the hairlines that tie an 'a''s bowl to its stem are gone, and
// the bowl, left as a speck, reads '.' beside the stem's 'l'. Joined, the
// pieces read 'a'. (Termes and Pagella at this size lose more than the
// joins: their other letters fall apart too, another matter.)
TEST(LatinResegment, BowlWornOffItsStemStillReadsA) {
    const char* face = "texgyrebonum-regular.otf";
    ASSERT_TRUE(kvtest::tex_gyre_installed(face));
    const kvtest::TextStyle style{kvtest::tex_gyre_font(face), 10.0};
    const struct {
        const char* word;
        const char* holds;  // the 'a' among the letters beside it that the wear left whole
    } cases[] = {{"and", "and"}, {"date", "dat"}, {"base", "as"}, {"later", "lat"}};
    for (const auto& c : cases) {
        kvtest::Page page(900, 200, 200);
        const kvtest::Box b = page.text(16, 120, c.word, style);
        page.blur(1);
        State st;
        std::string first;
        LatinWord* w = ReadTwice(
            st, latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b), &first);
        const std::string read = fx::Reading(w);
        EXPECT_NE(read.find(c.holds), std::string::npos) << c.word << ": " << read;
        FreeLatinWords(w);
    }
}

}  // namespace resegment_test
