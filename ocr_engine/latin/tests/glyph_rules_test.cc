// Glyph classification with shape verification: the rules run on raw
// candidates placed in the result cache, over drawn and rendered glyphs.
#include "glyphcore_latin/glyphs/glyph_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "legged_glyphs.h"
#include "round_glyphs.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace glyph_rules_test {

using namespace glyphcore;

namespace {

struct State : latin_test::StateOwner {
    explicit State(int second = 0) : StateOwner(second) {
        s->word.inkBounds[0] = 0;
        s->word.inkBounds[1] = 99;
    }
};

// A candidate over an 8-bit bitmap (owned by the struct).
struct Cand {
    std::vector<uint8_t> pixels;
    GlyphCandidate c;
    Cand(int w, int h) : pixels(static_cast<size_t>(w) * h, 0) {
        latin_test::CandidateOver(pixels.data(), w, h, &c);
    }
    // A glyph drawn from rows of '#' (ink) and anything else (paper).
    explicit Cand(const std::vector<std::string>& rows)
        : Cand(static_cast<int>(rows[0].size()), static_cast<int>(rows.size())) {
        const int h = static_cast<int>(rows.size()), w = static_cast<int>(rows[0].size());
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (rows[y][x] == '#') Fill(x, y, x, y);
    }
    void Fill(int l, int t, int r, int b) {
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) pixels[y * c.stride + x] = 255;
    }
    // Puts raw candidates for this glyph into the line's result cache.
    void Raw(LatinState* s, std::vector<std::pair<int, int>> codes, uint16_t props = 0) {
        FindInkRows(&c);
        const int h = c.lastInkRow - c.firstInkRow + 1;
        const int w = c.right - c.left + 1;
        int ink = 0;
        for (uint8_t v : pixels) ink += v != 0;
        uint16_t cc[kGlyphReadings] = {}, dd[kGlyphReadings] = {}, ff[kGlyphReadings] = {};
        for (size_t i = 0; i < codes.size(); ++i) {
            cc[i] = static_cast<uint16_t>(codes[i].first);
            dd[i] = static_cast<uint16_t>(codes[i].second);
            ff[i] = props;
        }
        uint8_t projected[kLatinVectorBytes] = {};
        StoreClassResult(ClassResultKey{h, w, c.left + s->word.origin[0],
                                        c.firstInkRow + c.top + s->word.origin[1], ink},
                         cc, dd, ff, projected, static_cast<int>(codes.size()), s);
        c.firstInkRow = c.lastInkRow = c.markRow = -1;
    }
};

// A glyph rendered in a TeX Gyre face at 300 dpi as a candidate.
Cand Rendered(const std::string& utf8, double points,
              const char* face = "texgyretermes-regular.otf") {
    const std::string font = kvtest::tex_gyre_font(face);
    kvtest::Page page(200, 200);
    const kvtest::Box b = page.text(40, 140, utf8, kvtest::TextStyle{font, points});
    const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    Cand c(b.width(), b.height());
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (img.ink(b.left + x, b.top + y)) c.pixels[y * b.width() + x] = 255;
    return c;
}

// The classifier's readings (code, distance) of a glyph drawn from `rows`
// over the cached raw readings `raw`, on `lines` when given.
std::vector<std::pair<int, int>> Classified(const std::vector<std::string>& rows,
                                            const std::vector<std::pair<int, int>>& raw,
                                            const LineHypothesis* lines = nullptr) {
    State st;
    if (lines != nullptr) st.s->word.lineHypothesis = *lines;
    Cand g(rows);
    g.Raw(st.s, raw);
    const int n = RunGlyphClassifier(&g.c, st.s, 0, 1);
    std::vector<std::pair<int, int>> read;
    for (int i = 0; i < n; ++i) read.push_back({g.c.codes[i], g.c.distances[i]});
    return read;
}

// A glyph of w x h to draw, on a word whose lines are `lines`.
struct GlyphOnLines : Cand {
    State st;
    GlyphOnLines(const LineHypothesis& lines, int w, int h) : Cand(w, h) {
        st.s->word.lineHypothesis = lines;
    }
    // The first reading once `raw` is cached for the glyph and the position
    // rules are run (with the second-pass rules when `rules`); 0 when none.
    int FirstReading(const std::vector<std::pair<int, int>>& raw, int rules = 1) {
        Raw(st.s, raw);
        ClassifyLatinGlyph(&c, st.s, rules, 1);
        return c.count > 0 ? c.codes[0] : 0;
    }
};

// The state reads the 8-bit image of w x h, ink on rows top..bottom, as its
// word until this goes.
struct BoundWord {
    LatinState* s;
    BoundWord(LatinState* state, uint8_t* image, int w, int h, int top, int bottom) : s(state) {
        s->word.inkBounds[0] = static_cast<int16_t>(top);
        s->word.inkBounds[1] = static_cast<int16_t>(bottom);
        s->word.binding.image8 = image;
        s->word.binding.stride = static_cast<int16_t>(w);
        s->word.binding.height = static_cast<int16_t>(h);
    }
    ~BoundWord() { s->word.binding.image8 = nullptr; }
    BoundWord(const BoundWord&) = delete;
    BoundWord& operator=(const BoundWord&) = delete;
};

// A word image 24 x 32 holding one bar at columns 6..12 from row top down,
// widened to column 20 from row 12 when it touches more ink; the state reads
// it as its word until this goes.
struct BarWord {
    std::vector<uint8_t> px;
    BoundWord bound;
    BarWord(LatinState* state, int top, bool touching)
        : px(24 * 32, 0), bound(state, px.data(), 24, 32, 0, 31) {
        for (int y = top; y < 32; ++y)
            for (int x = 6; x <= 12 + (touching && y >= 12 ? 8 : 0); ++x) px[y * 24 + x] = 255;
    }
};

// A glyph by rows, its classifier's readings, and what the rules make of them.
struct ReadingsCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> raw;
    std::vector<std::pair<int, int>> read;
};

void ExpectReadings(const std::vector<ReadingsCase>& cases) {
    for (const ReadingsCase& k : cases) EXPECT_EQ(Classified(k.rows, k.raw), k.read) << k.name;
}

// The same on a word whose lines are `lines`.
struct LinedReadingsCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::pair<int, int>> raw;
    LineHypothesis lines;
    std::vector<std::pair<int, int>> read;
};

void ExpectReadings(const std::vector<LinedReadingsCase>& cases) {
    for (const LinedReadingsCase& k : cases)
        EXPECT_EQ(Classified(k.rows, k.raw, &k.lines), k.read) << k.name;
}

}  // namespace

TEST(LatinGlyphRules, ColonAndEqualsSwapByAspect) {
    State st;
    Cand wide(14, 6);  // wider than tall: '='
    wide.Fill(0, 0, 13, 1);
    wide.Fill(0, 4, 13, 5);
    wide.Raw(st.s, {{':', 40}, {'=', 60}});
    ClassifyLatinGlyph(&wide.c, st.s, 0, 1);
    EXPECT_EQ(wide.c.codes[0], '=');
    Cand tall(4, 14);  // more than three times taller than wide: ':'
    tall.Fill(0, 0, 3, 3);
    tall.Fill(0, 10, 3, 13);
    tall.Raw(st.s, {{'=', 40}, {'-', 90}});
    ClassifyLatinGlyph(&tall.c, st.s, 0, 1);
    EXPECT_EQ(tall.c.codes[0], ':');
}

TEST(LatinGlyphRules, ScoreWeighsTheNextGroup) {
    State st;
    Cand g(12, 20);
    g.Fill(0, 0, 11, 19);
    // Two candidates of one group: min((d0 + d1) / 4, 100 d0^2 / (d1 + 10)^2).
    g.Raw(st.s, {{'o', 80}, {'O', 90}});
    EXPECT_EQ(ClassifyLatinGlyph(&g.c, st.s, 0, 1),
              std::min((80 + 90) / 4, 100 * 80 * 80 / (100 * 100)));
    Cand one(12, 20);
    one.Fill(0, 0, 11, 18);
    one.Raw(st.s, {{'x', 400}});
    EXPECT_GE(ClassifyLatinGlyph(&one.c, st.s, 0, 1), 150);  // a poor single reading
    st.s->call.rereadFlag = 1;
    Cand again(12, 20);
    again.Fill(0, 0, 11, 17);
    again.Raw(st.s, {{'x', 90}, {'o', 95}});
    EXPECT_EQ(ClassifyLatinGlyph(&again.c, st.s, 0, 1), 45);  // half the best distance
}

TEST(LatinGlyphRules, CloseCallBetweenGroupsScoresByTheRatioAlone) {
    // Without an agreeing second candidate the score is 100 d0^2 / ref^2, even
    // where that is worse than d0: a glyph that is nearly as close to another
    // shape is no sure reading (and does not teach the page's templates).
    struct Case {
        std::vector<std::pair<int, int>> raw;
        int score;
    } cases[] = {
        {{{'o', 40}, {'x', 45}}, 100 * 40 * 40 / (50 * 50)},             // ref clamped to 50
        {{{'o', 40}, {'x', 80}}, 100 * 40 * 40 / (80 * 80)},             // clear winner
        {{{'o', 40}, {'O', 42}, {'x', 60}}, 100 * 40 * 40 / (60 * 60)},  // ref = d2
        {{{'o', 60}, {'O', 62}}, std::min((60 + 62) / 4, 100 * 60 * 60 / (72 * 72))},
    };
    int row = 0;
    for (const Case& c : cases) {
        State st;
        Cand g(12, 20);
        g.Fill(0, 0, 11, 19 - row);  // a fresh cache key per case
        g.Raw(st.s, c.raw);
        EXPECT_EQ(ClassifyLatinGlyph(&g.c, st.s, 0, 1), c.score) << row;
        ++row;
    }
}

TEST(LatinGlyphRules, SecondPassCountsQuoteAndNWithU) {
    // In the second pass (or with barred candidates) 'k' agrees with 'h', '"'
    // and 'n' with 'u': two upright strokes read as '"' beside an 'n' agree.
    struct Case {
        int c0, c1, second;
        bool agree;
    } cases[] = {
        {'n', '"', 1, true},  {'u', '"', 1, true},  {'h', 'k', 1, true},
        {'h', '"', 1, false}, {'n', '"', 0, false}, {'u', 'n', 1, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        State st;
        st.s->word.secondPassFlag = static_cast<uint8_t>(c.second);
        Cand g(12, 20);
        g.Fill(0, 0, 11, 19 - row);
        g.Raw(st.s, {{c.c0, 40}, {c.c1, 45}});
        const int agreeing = std::min((40 + 45) / 4, 100 * 40 * 40 / (55 * 55));
        const int apart = 100 * 40 * 40 / (50 * 50);
        EXPECT_EQ(ClassifyLatinGlyph(&g.c, st.s, 0, 1), c.agree ? agreeing : apart)
            << static_cast<char>(c.c0) << " " << static_cast<char>(c.c1) << " " << c.second;
        ++row;
    }
}

TEST(LatinGlyphRules, DisputedTemplateOfAnotherHeightIsNoSureReading) {
    // Two stems as tall as the ascenders ("ll") lie nearest the page's 'n'
    // template, learnt from x-height samples, while the databases read '"'.
    // Such a match goes behind the databases' reading at its distance; with
    // known reference lines both x-height and mark readings then go. A
    // template of the glyph's own height, or one the databases agree with,
    // keeps its place and distance.
    constexpr uint16_t kDisputed = kGlyphAdapted | kGlyphAdaptedBeforeOther;
    const LineHypothesis lines{0, 8, 31, 40, 0};  // ascender at the glyph's top, base at its foot
    const LineHypothesis unknown{-2, -2, -2, -2, 0};
    struct Case {
        int sampleHeight;
        uint16_t flags;
        LineHypothesis lines;
        int code, distance;
    } cases[] = {
        {24, kDisputed, lines, 'l', 90},      // a third taller
        {24, kDisputed, unknown, '"', 78},    // nothing checks the reading
        {28, kDisputed, lines, 'n', 22},      // within a sixth
        {24, kGlyphAdapted, lines, 'n', 22},  // no other code next
    };
    int row = 0;
    for (const Case& c : cases) {
        State st;
        st.s->word.lineHypothesis = c.lines;
        st.s->call.templateCounts['n' - kFirstTemplateCode] = kTemplateSampleLimit;
        st.s->call.templateProperties['n' - kFirstTemplateCode][kTemplateHeightByte] =
            static_cast<uint8_t>(c.sampleHeight);
        Cand g(22, 32);
        g.Fill(2, 0, 6, 31);
        g.Fill(14, 0, 18, 31);
        // The raw list as the classifier would give it, flags per candidate.
        g.Raw(st.s, {{'n', 22}, {'"', 78}, {'l', 90}});
        ClassResultSlot* slot = nullptr;
        for (ClassResultSlot& e : st.s->line.resultCache.slots)
            if (e.used) slot = &e;
        ASSERT_NE(slot, nullptr);
        slot->flags[0] = c.flags;
        ClassifyLatinGlyph(&g.c, st.s, 1, 1);
        ASSERT_GT(g.c.count, 0) << row;
        EXPECT_EQ(g.c.codes[0], c.code) << row;
        EXPECT_EQ(g.c.distances[0], c.distance) << row;
        if (c.code == '"') {
            ASSERT_GT(g.c.count, 1);
            EXPECT_EQ(g.c.codes[1], 'n');  // still a candidate, at the same distance
            EXPECT_EQ(g.c.distances[1], 78);
        }
        ++row;
    }
}

TEST(LatinGlyphRules, FreeStandingBarReadAsMarksIsAStem) {
    // A bar as tall as its word whose nearest classes are all dots, dashes
    // and quotes (the normalised map keeps no aspect) reads as a stem when it
    // stands free in the word image; a stroke cut out of wider ink (the stem
    // of a 'b') keeps no reading, so that the search does not split there.
    for (const bool touching : {false, true}) {
        State st;
        const BarWord word(st.s, 0, touching);
        Cand g(7, 32);
        g.Fill(0, 0, 6, 31);
        g.c.left = 6;
        g.c.right = 12;
        g.Raw(st.s, {{'.', 113}, {'-', 117}, {'\'', 126}});
        ClassifyLatinGlyph(&g.c, st.s, 0, 1);
        if (touching) {
            EXPECT_EQ(g.c.count, 0);
        } else {
            ASSERT_GT(g.c.count, 0);
            EXPECT_EQ(st.s->engine.tables.shapeGroup[g.c.codes[0]], 'l') << g.c.codes[0];
            EXPECT_EQ(g.c.distances[0], 113);
        }
    }
}

TEST(LatinGlyphRules, FreeStandingPlainBarReadJOrIIsAnL) {
    // Ascender at row 0, x line at 8, base at 31. A scanned 'l' jogged at mid
    // height lies nearest a 'J' or an 'i'; its 'l' goes first when it stands
    // free and reaches above the x line. A stroke cut out of wider ink, or a
    // bar no taller than the x height, keeps its reading.
    struct Case {
        int first;
        bool touching;
        int top;
        int want;
    } cases[] = {{'J', false, 0, 'l'},
                 {'i', false, 0, 'l'},
                 {'J', true, 0, 'J'},
                 {'i', true, 0, 'i'},
                 {'i', false, 9, 'i'}};
    for (const Case& k : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 7, 32);
        const BarWord word(g.st.s, k.top, k.touching);
        g.Fill(1, k.top, 3, 15);
        g.Fill(2, 16, 4, 31);
        g.c.left = 6;
        g.c.right = 12;
        EXPECT_EQ(g.FirstReading({{k.first, 140}, {'l', 143}, {'I', 160}}, 0), k.want)
            << char(k.first) << k.touching << k.top;
    }
}

TEST(LatinGlyphRules, MarklessBarUpToTheAscenderLeadsWithItsTallLetter) {
    // Ascender at row 0, x line at 8, base at 31. A serifed bar from the
    // ascender line to the base line lies nearest a ']', then an 'i', then an
    // 'l'; the position rules drop the bracket. With no dot taken in, the 'l'
    // goes first when the bar stands free; a bar holding its dot, or a stroke
    // cut out of wider ink, keeps the 'i'.
    struct Case {
        bool absorbed;
        bool touching;
        int want;
    } cases[] = {{false, false, 'l'}, {true, false, 'i'}, {false, true, 'i'}};
    for (const Case& k : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 7, 32);
        const BarWord word(g.st.s, 0, k.touching);
        g.Fill(2, 0, 4, 28);
        g.Fill(0, 29, 6, 31);  // the foot serif
        g.c.left = 6;
        g.c.right = 12;
        g.c.absorbed = k.absorbed ? 1 : 0;
        EXPECT_EQ(g.FirstReading({{']', 128}, {'i', 160}, {'l', 164}, {'J', 168}}), k.want)
            << k.absorbed << k.touching;
    }
}

TEST(LatinGlyphRules, BuiltInModelReadsAFreeStandingBarInAWordAsL) {
    // The model ranks a solid bar among its look-alikes (stems, dots, dashes,
    // quotes) as it may; the rules settle it by its height in the word and
    // its free stance, with the position rules or without them.
    // The bar at columns 6..9, a small letter's block at 14..21.
    std::vector<uint8_t> word(static_cast<size_t>(24) * 32, 0);
    for (int y = 1; y <= 30; ++y)
        for (int x = 6; x <= 21; ++x)
            if (x <= 9 || (x >= 14 && y >= 12)) word[y * 24 + x] = 255;
    for (const int usePosition : {0, 1}) {
        State st;
        const BoundWord bound(st.s, word.data(), 24, 32, 1, 30);
        Cand g(4, 30);
        g.Fill(0, 0, 3, 29);
        g.c.left = 6;
        g.c.right = 9;
        g.c.top = 1;
        g.c.bottom = 30;
        ClassifyLatinGlyph(&g.c, st.s, usePosition, 1);
        ASSERT_GT(g.c.count, 0) << usePosition;
        EXPECT_EQ(g.c.codes[0], 'l') << g.c.codes[0] << " position " << usePosition;
    }
}

TEST(LatinGlyphRules, NarrowGlyphWithOneAbsorbedDotReadsI) {
    State st;
    PtrVector marks{};
    ASSERT_EQ(InitPtrVector(&marks), 1);
    WordComponent dot{};
    marks.items[0] = &dot;
    marks.count = 1;
    st.s->word.marks = &marks;
    Cand g(3, 20);
    g.Fill(0, 0, 2, 19);
    g.c.absorbed = 1;
    int16_t indexes[1] = {0};  // a full list: the scan stops at the mark count
    g.c.markIndexes = indexes;
    g.Raw(st.s, {{'l', 50}, {'1', 70}});
    ClassifyLatinGlyph(&g.c, st.s, 0, 1);
    EXPECT_EQ(g.c.count, 2);
    EXPECT_EQ(g.c.codes[0], 'i');
    EXPECT_EQ(g.c.codes[1], 'i');
    EXPECT_EQ(g.c.distances[0], 10);
    g.c.markIndexes = nullptr;
    std::free(marks.items);
}

TEST(LatinGlyphRules, AccentedVowelsToldApartByLanguage) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    struct Case {
        const char* rendered;
        int raw0, raw1;
        int language;
        int expected;
    };
    const Case cases[] = {
        {"ä", 229, 228, 107, 228},  // two dots: å becomes ä with Swedish
        {"ä", 229, 228, 0, 229},    // not without it
        {"å", 224, 229, 107, 229},  // a ring: à becomes å with Swedish
        {"ã", 226, 227, 111, 227},  // a tilde: â becomes ã with Portuguese
        {"ã", 226, 227, 0, 226},   {"é", 234, 233, 103, 233},  // an acute: ê becomes é with French
        {"é", 234, 233, 0, 234},
    };
    for (const Case& k : cases) {
        State st(k.language);
        // 9 points: the mark tests read glyphs of at most 32 rows.
        Cand g = Rendered(k.rendered, 9.0);
        g.Raw(st.s, {{k.raw0, 90}, {k.raw1, 100}});
        ClassifyLatinGlyph(&g.c, st.s, 0, 1);
        EXPECT_EQ(g.c.codes[0], k.expected) << k.rendered << " language " << k.language;
    }
}

TEST(LatinGlyphRules, SerifStemLettersResolved) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    struct Case {
        const char* rendered;
        int expected;
    };
    // Pagella's 1 has the flag and foot serif the stem test looks for.
    for (const Case k : {Case{"l", 'l'}, Case{"1", '1'}, Case{"I", 'I'}}) {
        State st;
        Cand g = Rendered(k.rendered, 12.0, "texgyrepagella-regular.otf");
        g.Raw(st.s, {{'l', 40}, {'1', 45}, {'I', 50}});
        ClassifyLatinGlyph(&g.c, st.s, 0, 1);
        EXPECT_EQ(g.c.codes[0], k.expected) << k.rendered;
    }
}

TEST(LatinGlyphRules, InterchangeableCodes) {
    State st;
    EXPECT_EQ(CodesInterchangeable('0', 'O', st.s), 1);
    EXPECT_EQ(CodesInterchangeable('c', 'C', st.s), 1);
    EXPECT_EQ(CodesInterchangeable('a', 'A', st.s), 0);
    EXPECT_EQ(CodesInterchangeable('e', 'o', st.s), 0);
}

TEST(LatinGlyphRules, RefusedShapesScoreNothing) {
    State st;
    st.s->word.binding.bandTop = 0;
    st.s->word.binding.bandBottom = 30;
    Cand flat(80, 12);  // far wider than tall, and tall for the band
    flat.Fill(0, 0, 79, 11);
    EXPECT_EQ(ClassifyLatinGlyph(&flat.c, st.s, 0, 1), 10000);
    EXPECT_EQ(flat.c.count, 0);
    EXPECT_EQ(flat.c.codes[0], '~');
}

TEST(LatinGlyphRules, XHeightGlyphOnKnownLinesDropsOnlyTallAndDescendingReadings) {
    State st;
    // x line at row 0 and base line at row 19 of the line: the glyph fills the
    // x height exactly, so readings that reach the ascender or below the base
    // go and x-height readings stay.
    st.s->word.lineHypothesis = LineHypothesis{-2, 0, 19, -2, 0};
    Cand g(12, 20);
    g.Fill(0, 0, 11, 19);
    g.Raw(st.s, {{'r', 40}, {'h', 45}, {'p', 50}, {'n', 55}});
    ClassifyLatinGlyph(&g.c, st.s, 1, 1);
    ASSERT_GE(g.c.count, 2);
    EXPECT_EQ(g.c.codes[0], 'r');
    EXPECT_EQ(g.c.codes[1], 'n');
}

TEST(LatinGlyphRules, TailedRoundGlyphReadsQ) {
    // The classifier reads the bowl and not the tail: a round first reading of
    // a fair match turns every round reading into 'Q' when the glyph has a
    // tail, unless the lines show it at x height.
    const LineHypothesis unknown{-2, -2, -2, -2, 0};
    const LineHypothesis capital{-2, 6, 17, -2, 0};  // rows 0-17 rise above the x line
    const LineHypothesis small{-2, 0, 17, -2, 0};    // rows 0-17 are the x height
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        std::vector<std::pair<int, int>> raw;
        LineHypothesis lines;
        std::vector<int> codes;
    } cases[] = {
        {"Q read O",
         latin_test::ShortTailQ(),
         {{'O', 109}, {'o', 118}, {'0', 120}, {'C', 130}},
         unknown,
         {'Q', 'Q', 'Q', 'C'}},
        {"Q read o, capital height",
         latin_test::ShortTailQ(),
         {{'o', 81}, {'O', 81}},
         capital,
         {'Q', 'Q'}},
        {"ragged O", latin_test::RaggedO(), {{'O', 109}, {'o', 118}}, unknown, {'O', 'o'}},
        {"tailed glyph at x height",
         latin_test::ShortTailQ(),
         {{'o', 81}, {'O', 81}},
         small,
         {'o', 'O'}},
        {"poor round match",
         latin_test::ShortTailQ(),
         {{'O', 150}, {'o', 160}},
         unknown,
         {'O', 'o'}},
        {"not read round", latin_test::ShortTailQ(), {{'G', 90}, {'O', 100}}, unknown, {'G', 'O'}},
    };
    for (const Case& k : cases) {
        std::vector<int> codes;
        for (const auto& r : Classified(k.rows, k.raw, &k.lines)) codes.push_back(r.first);
        EXPECT_EQ(codes, k.codes) << k.name;
    }
}

TEST(LatinGlyphRules, SquareLeftRoundGlyphReadsD) {
    // A bold D reads nearest to O; its square left side puts a D first, the
    // classifier's round readings staying behind it, unless the lines show the
    // glyph at x height.
    const LineHypothesis unknown{-2, -2, -2, -2, 0};
    const LineHypothesis small{-2, 0, 19, -2, 0};  // rows 0-19 are the x height
    ExpectReadings(std::vector<LinedReadingsCase>{
        {"D read O, D offered",
         latin_test::BoldD(),
         {{'0', 105}, {'O', 108}, {'D', 122}},
         unknown,
         {{'D', 105}, {'0', 108}, {'O', 122}}},
        {"D read O, no D offered",
         latin_test::BoldD(),
         {{'O', 100}, {'o', 110}},
         unknown,
         {{'D', 100}, {'O', 100}, {'o', 110}}},
        {"square-left glyph at x height",
         latin_test::BoldD(),
         {{'o', 100}, {'O', 110}},
         small,
         {{'o', 100}, {'O', 110}}},
        {"squared 0",
         latin_test::SquaredZero(),
         {{'0', 90}, {'O', 95}},
         unknown,
         {{'0', 90}, {'O', 95}}},
        {"not read round",
         latin_test::BoldD(),
         {{'B', 90}, {'O', 100}},
         unknown,
         {{'B', 90}, {'O', 100}}},
    });
}

TEST(LatinGlyphRules, PoorEReadingWithAnOpenCounterReadsC) {
    // A heavy worn 'c' whose ball hangs to the middle reads 'e' first, often
    // with no 'c' among the readings; paper down its middle makes it a 'c'
    // unless the 'e' is a fair match. A closed or stubbed eye stays 'e'.
    auto es = [](int from, int n) {
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < n; ++i) out.push_back({'e', from + i});
        return out;
    };
    ExpectReadings(std::vector<ReadingsCase>{
        {"no c among the readings",
         latin_test::HeavyBallC(),
         {{'e', 103}, {'e', 104}, {'e', 108}},
         {{'c', 103}, {'e', 103}, {'e', 104}, {'e', 108}}},
        {"c behind another letter",
         latin_test::HeavyBallC(),
         {{'e', 90}, {'o', 100}, {'c', 120}},
         {{'c', 90}, {'e', 100}, {'o', 120}}},
        // Ten 'e' readings at 81..90: the last drops off.
        {"full list without c", latin_test::HeavyBallC(), es(81, 10),
         [&] {
             auto read = es(81, 9);
             read.insert(read.begin(), {'c', 81});
             return read;
         }()},
        {"fair e match", latin_test::HeavyBallC(), {{'e', 60}, {'c', 70}}, {{'e', 60}, {'c', 70}}},
        {"bar broken in the middle",
         latin_test::EBrokenInMiddle(),
         {{'e', 100}, {'c', 110}},
         {{'e', 100}, {'c', 110}}},
        {"bar whole", latin_test::BarredE(), {{'e', 100}}, {{'e', 100}}},
    });
}

TEST(LatinGlyphRules, BReadingWithAStraightLegReadsH) {
    // An h whose feet ran together reads nearest to 'b'; its leg running
    // straight down puts an 'h' first. A b keeps its readings, and one read
    // 'h' is turned back by its footless stem (below).
    ExpectReadings(std::vector<ReadingsCase>{
        {"h read b, h offered",
         latin_test::SerifH("################"),
         {{'b', 90}, {'h', 95}, {'k', 120}},
         {{'h', 90}, {'b', 95}, {'k', 120}}},
        {"h read b, no h offered", latin_test::SerifH(), {{'b', 70}}, {{'h', 70}, {'b', 70}}},
        {"b", latin_test::RoundB(), {{'b', 90}, {'h', 95}}, {{'b', 90}, {'h', 95}}},
        {"b read h", latin_test::RoundB(), {{'h', 90}, {'b', 95}}, {{'b', 90}, {'h', 95}}},
    });
}

TEST(LatinGlyphRules, HReadingOnAFootlessStemReadsB) {
    // A worn b whose bowl does not close at the foot reads nearest to 'h'; a
    // bowl rounding off over a stem without a foot puts the offered 'b'
    // first. An h on its feet, a sans h whose leg runs straight down, and a
    // glyph with no 'b' among its readings keep theirs.
    ExpectReadings(std::vector<ReadingsCase>{
        {"b with its bowl off the stem",
         latin_test::RoundB("..###...######.."),
         {{'h', 90}, {'b', 95}, {'k', 120}},
         {{'b', 90}, {'h', 95}, {'k', 120}}},
        {"no b offered", latin_test::RoundB(), {{'h', 90}, {'k', 120}}, {{'h', 90}, {'k', 120}}},
        {"h on serifed feet", latin_test::SerifH(), {{'h', 90}, {'b', 95}}, {{'h', 90}, {'b', 95}}},
        {"sans h", latin_test::SansH(), {{'h', 90}, {'b', 95}}, {{'h', 90}, {'b', 95}}},
    });
}

TEST(LatinGlyphRules, UReadingOnSerifedFeetReadsN) {
    // An n whose arch wore away lies nearest the 'u' templates; its feet put
    // an 'n' first, on a glyph at x height only. A u keeps its readings, and
    // an 'n' reading stays.
    const LineHypothesis xZone{-2, 0, 17, -2, 0};  // rows 0-17 are the x height
    const LineHypothesis unknown{-2, -2, -2, -2, 0};
    ExpectReadings(std::vector<LinedReadingsCase>{
        {"archless n, n offered",
         latin_test::ArchlessN(),
         {{'u', 50}, {'n', 64}, {'a', 110}},
         xZone,
         {{'n', 50}, {'u', 64}, {'a', 110}}},
        {"archless n, no n offered",
         latin_test::ArchlessN(),
         {{'u', 50}},
         xZone,
         {{'n', 50}, {'u', 50}}},
        {"archless n, lines unknown",
         latin_test::ArchlessN(),
         {{'u', 50}, {'n', 64}},
         unknown,
         {{'u', 50}, {'n', 64}}},
        {"u", latin_test::CuppedU(), {{'u', 50}, {'n', 64}}, xZone, {{'u', 50}, {'n', 64}}},
        {"n read n",
         latin_test::ArchlessN(),
         {{'n', 50}, {'u', 64}},
         xZone,
         {{'n', 50}, {'u', 64}}},
    });
}

TEST(LatinGlyphRules, GlyphUpToTheAscenderIsNoOperator) {
    // Ascender at row 0, x line at 8, base at 31: an 'f' of a blurred scan
    // lies nearest '+', which stays when the glyph keeps to the x zone.
    struct Case {
        int top, bottom, code;
    } cases[] = {{0, 31, 'f'}, {6, 27, '+'}};
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 8, 32);
        g.Fill(3, c.top, 4, c.bottom);
        g.Fill(0, (c.top + c.bottom) / 2, 7, (c.top + c.bottom) / 2 + 1);
        EXPECT_EQ(g.FirstReading({{'+', 126}, {'f', 154}, {'=', 170}}), c.code) << c.top;
    }
}

TEST(LatinGlyphRules, AsteriskDownToTheBaseLineIsNone) {
    // Ascender at row 0, x line at 8, base at 31. A tall asterisk keeps its
    // reading up high; a piece that fills the x zone down to the base line
    // (the right leg of an 'n') does not.
    struct Case {
        int top, bottom, code;
    } cases[] = {{0, 20, '*'}, {8, 31, 'r'}};
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 6, 32);
        g.Fill(1, c.top, 4, c.bottom);
        EXPECT_EQ(g.FirstReading({{'*', 100}, {'r', 150}}), c.code) << c.top;
    }
}

TEST(LatinGlyphRules, AngleBracketsSitOnTheBaseLine) {
    // Ascender at row 0, x line at 7, base at 20, descender at 27, as a
    // 200-dpi line has them. The stem of a 'y' whose arm broke off reaches
    // from the x line to the descender line, as tall as an ascender: it is
    // no '>', which stands on the base line at x height or digit height.
    struct Case {
        int top, bottom, first, want;
    } cases[] = {{7, 27, '>', 'y'}, {7, 27, '<', 'y'}, {7, 20, '>', '>'}, {2, 21, '>', '>'}};
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 7, 20, 27, 0}, 10, 28);
        g.Fill(2, c.top, 5, c.bottom);
        EXPECT_EQ(g.FirstReading({{c.first, 112}, {c.first, 138}, {'y', 163}}), c.want)
            << c.top << char(c.first);
    }
}

TEST(LatinGlyphRules, BarWithoutCrossbarIsNoTOrF) {
    // Ascender at row 0, x line at 8, base at 31. A blurred bar lies nearest
    // a 't' or an 'f' and reaches as high as a sans face's 't'; only a
    // crossbar about the x line makes one. Nor is a bar with no gap under a
    // dot an 'i'.
    enum Shape { kBar, kCrossed, kDotted };
    struct Case {
        Shape shape;
        int first;
        int want;
    } cases[] = {{kBar, 't', 'l'},
                 {kBar, 'f', 'l'},
                 {kCrossed, 't', 't'},
                 {kCrossed, 'f', 'f'},
                 {kDotted, 't', 'i'}};
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 8, 32);
        if (c.shape == kDotted) {
            g.Fill(2, 0, 5, 3);
            g.Fill(2, 7, 5, 31);
        } else {
            g.Fill(2, 0, 6, 31);
            g.Fill(0, 30, 7, 31);  // the bar's foot is no crossbar
        }
        if (c.shape == kCrossed) g.Fill(0, 8, 7, 10);
        // A brace ahead is dropped by the lines: the 't' behind it leads.
        EXPECT_EQ(g.FirstReading({{'{', 99}, {c.first, 101}, {'i', 125}, {'l', 134}}), c.want)
            << c.shape << char(c.first);
    }
}

TEST(LatinGlyphRules, ShortGlyphOnTheBaseLineIsNoBracket) {
    // Ascender at row 0, x line at 8, base at 31, descender unknown. A
    // blurred 't' (cut from a touching "rt") lies nearest '[' and stands
    // half-way between the x line and the ascender line: a bracket reaches
    // below the base line, so the 't' behind it leads. A stem up to the
    // ascender line, a glyph reaching below the base line, or readings with
    // no short letter to take over keep the bracket.
    struct Case {
        int top, bottom;
        std::vector<std::pair<int, int>> raw;
        int want;
    } cases[] = {
        {4, 31, {{'[', 127}, {'t', 144}, {'(', 153}}, 't'},
        {4, 31, {{'[', 127}, {'(', 153}, {'7', 160}}, '['},  // no short letter
        {0, 31, {{'[', 127}, {'t', 144}, {'(', 153}}, '['},  // up to the ascender
        {4, 38, {{'[', 127}, {'t', 144}, {'(', 153}}, '['},  // below the base line
    };
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, -2, 0}, 8, 40);
        g.Fill(2, c.top, 5, c.bottom);
        g.Fill(0, 8, 7, 10);
        EXPECT_EQ(g.FirstReading(c.raw), c.want)
            << c.top << "-" << c.bottom << " " << char(c.raw[2].first);
    }
}

TEST(LatinGlyphRules, TallGlyphOnTheBaseLineIsNoBracket) {
    // Ascender at row 0, x line at 8, base at 31, descender at 40. A
    // blurred 'l' whose top serif lies nearest ']' stands on the base line:
    // a bracket reaches below it, so the stem readings behind lead and the
    // serif makes the '1' an 'l'. A glyph reaching below the base line, or
    // readings with no letter or digit that tall, keep the bracket.
    struct Case {
        int bottom;
        std::vector<std::pair<int, int>> raw;
        int want;
    } cases[] = {
        {31, {{']', 60}, {']', 117}, {'}', 121}, {'1', 134}, {'J', 149}, {'i', 159}}, 'l'},
        {38, {{']', 60}, {']', 117}, {'}', 121}, {'1', 134}, {'J', 149}, {'i', 159}}, ']'},
        {31, {{']', 60}, {'}', 121}, {'i', 159}}, ']'},  // no tall reading
    };
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 8, 31, 40, 0}, 6, 40);
        g.Fill(2, 0, 4, c.bottom);
        g.Fill(0, 1, 4, 2);
        EXPECT_EQ(g.FirstReading(c.raw), c.want) << c.bottom << " " << c.raw.size();
    }
}

TEST(LatinGlyphRules, CrossbarCheckNeedsOnlyTheLines) {
    // A re-reading without the position rules (a forced glyph read again)
    // still knows the lines: a bar without a crossbar stays no 't'. Without
    // lines nothing tells where a crossbar would be.
    struct Case {
        bool crossed;
        LineHypothesis lines;
        int want;
    } cases[] = {{false, {0, 8, 31, 40, 0}, 'l'},
                 {true, {0, 8, 31, 40, 0}, 't'},
                 {false, {-2, -2, -2, -2, 0}, 't'}};
    for (const Case& c : cases) {
        GlyphOnLines g(c.lines, 8, 32);
        g.Fill(2, 0, 6, 31);
        g.Fill(0, 30, 7, 31);
        if (c.crossed) g.Fill(0, 8, 7, 10);
        EXPECT_EQ(g.FirstReading({{'t', 101}, {'i', 125}, {'l', 134}}, 0), c.want)
            << c.crossed << c.lines.base;
    }
}

TEST(LatinGlyphRules, BarIsNoCross) {
    // Ascender at row 0, x line at 7, base at 20, as a 200-dpi line has them.
    // A blurred bar's kinks can put 'x' ahead of its bar readings, and a
    // tall 'x' would become a capital; a cross is nearly as wide as tall.
    struct Case {
        int width, top;
        int want;
    } cases[] = {{5, 0, 'l'}, {6, 0, 'l'}, {14, 7, 'x'}};
    for (const Case& c : cases) {
        GlyphOnLines g(LineHypothesis{0, 7, 20, 27, 0}, c.width, 21);
        if (c.width > 7) {
            for (int y = c.top; y <= 20; ++y) {  // two diagonals
                const int x = (y - c.top) * (c.width - 2) / (20 - c.top);
                g.Fill(x, y, x + 1, y);
                g.Fill(c.width - 2 - x, y, c.width - 1 - x, y);
            }
        } else {
            g.Fill(1, c.top, c.width - 2, 20);
        }
        EXPECT_EQ(g.FirstReading({{'x', 152}, {'l', 164}, {'1', 169}}), c.want)
            << c.width << "x" << c.top;
    }
}

TEST(LatinGlyphRules, MarkJoinedToTheGlyphBeforeItIsNoPoint) {
    // A word image 32 x 30 whose ink ends at row 29: a blot 11 x 5 on the
    // bottom edge at columns 20..30, read nearest a dash. Standing clear (or
    // meeting a digit's foot through a neck) it is a point the print spread;
    // cut from a stem that runs down into it over its whole thickness (the
    // foot of an 'L') it stays a dash.
    struct Case {
        int joinedRows;  // rows of the blot the column left of it shares
        bool point;
    } cases[] = {{0, true}, {2, true}, {5, false}};
    for (const Case& k : cases) {
        State st;
        std::vector<uint8_t> px(32 * 30, 0);
        for (int y = 0; y < 30; ++y)
            for (int x = 12; x <= 16; ++x) px[y * 32 + x] = 255;  // a stem on the left
        for (int y = 25; y < 30; ++y)
            for (int x = 20; x <= 30; ++x) px[y * 32 + x] = 255;
        for (int y = 30 - k.joinedRows; y < 30; ++y)
            for (int x = 17; x <= 19; ++x) px[y * 32 + x] = 255;
        const BoundWord bound(st.s, px.data(), 32, 30, 0, 29);
        Cand g(11, 30);
        g.Fill(0, 25, 10, 29);
        g.c.left = 20;
        g.c.right = 30;
        g.Raw(st.s, {{'.', 90}, {'-', 95}});
        ClassifyLatinGlyph(&g.c, st.s, 0, 1);
        ASSERT_GT(g.c.count, 0);
        EXPECT_EQ(g.c.codes[0], k.point ? '.' : '-') << k.joinedRows;
    }
}

}  // namespace glyph_rules_test
