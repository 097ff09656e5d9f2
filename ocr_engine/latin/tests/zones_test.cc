// Glyph zones and line hypotheses on built words and on a rendered TeX Gyre word.
#include "glyphcore_latin/words/zones.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace zones_test {

using namespace glyphcore;

namespace {

using State = latin_test::StateOwner;

// One glyph of a built word: its readings (first is the code), box and flags.
struct G {
    // Each character is one reading code, the first being the glyph's code. Reading k is scored
    // score + 10 * k, so with the default 50 the readings score 50, 60, 70 and so on.
    std::string readings;
    int top, bottom;
    // Copied straight into the glyph's flags. Low bits act as per-glyph flags here, and MarkHeight
    // puts a measured mark height in the upper 16 bits.
    uint32_t flags = 0;
    int score = 50;
};

// A word of glyphs side by side, each 10 columns wide unless two share a box.
struct Word {
    // Sized once in the constructor and never resized, so the next pointers and word.glyphs stay
    // valid while the Word lives. A copy of a Word would still point at the original's glyphs.
    std::vector<LatinGlyph> glyphs;
    LatinWord word{};
    // One ZoneEntry per glyph, filled by BuildZoneEntries and then narrowed in place by the later
    // stages.
    std::vector<ZoneEntry> work;
    // Glyph i spans columns 12*i to 12*i+9, so glyph 2 covers 24..33 and neighbours leave a
    // two-column gap. With sameBoxAsPrevious every glyph after the first starts at column 0 and
    // shares the first glyph's box.
    explicit Word(const std::vector<G>& gs, bool sameBoxAsPrevious = false) : glyphs(gs.size()) {
        for (size_t i = 0; i < gs.size(); ++i) {
            LatinGlyph& g = glyphs[i];
            // Starts from a value-initialised glyph, so every field the builder does not set is
            // zero.
            g = LatinGlyph{};
            g.count = static_cast<int16_t>(gs[i].readings.size());
            for (int k = 0; k < g.count; ++k) {
                g.codes[k] = static_cast<uint8_t>(gs[i].readings[k]);
                g.scores[k] = static_cast<int16_t>(gs[i].score + 10 * k);
            }
            g.top = static_cast<int16_t>(gs[i].top);
            g.bottom = static_cast<int16_t>(gs[i].bottom);
            // In this test's cases only the second glyph of a shared-box word ever reaches this
            // with i > 0.
            const int left = sameBoxAsPrevious && i > 0 ? 0 : static_cast<int>(i) * 12;
            g.left = static_cast<int16_t>(left);
            g.right = static_cast<int16_t>(left + 9);
            g.flags = gs[i].flags;
            // Links glyphs in order. The last one ends the chain with nullptr, as the segmenter's
            // records are linked in RenderedWordLines.
            g.next = i + 1 < gs.size() ? &glyphs[i + 1] : nullptr;
        }
        word.glyphCount = static_cast<int16_t>(gs.size());
        // An empty word hands the zone code a null glyph array with a zero count.
        word.glyphs = glyphs.empty() ? nullptr : glyphs.data();
        work.resize(gs.size());
    }
};

// Copies the zone sets of the first n entries, where n is the count BuildZoneEntries returned.
std::vector<int> Zones(const Word& w, int n) {
    std::vector<int> z;
    for (int i = 0; i < n; ++i) z.push_back(w.work[i].zones);
    return z;
}

// Lines of the test words: ascender 0, x line 10, base line 30, descender 38.
constexpr int kAsc = 0, kX = 10, kBase = 30, kDesc = 38;

// found starts at -1, so a test can tell whether EstimateWordLines wrote it. count holds the
// number of built entries.
struct Estimate {
    LineHypothesis h[kHypothesisSlots];
    int found = -1, tHeight = 0, count = 0;
};

// Runs the three stages in the order they need: build an entry per glyph, resolve each glyph's
// zone set, then estimate the word's lines from the resolved entries.
Estimate RunWord(Word& w, LatinState* s) {
    Estimate e;
    // Every hypothesis slot starts with its four lines at kLineUnknown and a zero last field, so
    // slots the estimator leaves alone are recognisable.
    for (LineHypothesis& h : e.h) h = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
    e.count = BuildZoneEntries(w.work.data(), &w.word, s);
    ResolveGlyphZones(w.work.data(), e.count, s);
    EstimateWordLines(&w.word, w.work.data(), e.count, e.h, &e.found, &e.tHeight, s);
    return e;
}

// Places a mark height in the upper 16 flag bits. For example, MarkHeight(7) is 7 << 16, and the
// dotted-i case expects the entry's top to move down from kAsc to kAsc + 7.
uint32_t MarkHeight(int rows) { return static_cast<uint32_t>(rows) << 16; }

// Zone bits as the case names read them: 1 tall, 2 small, 4 descending. Every case but one builds
// a single glyph, and all of them check the entry built for the last glyph.
TEST(LatinZones, EntriesFollowTheReading) {
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        // 104 loads the language the cases call German. The cases that use it expect u, U and u
        // umlaut without a measured mark to take no part (zones 0).
        int language;            // second language loaded, 0 none
        int zones, top, marker;  // of the last glyph
    };
    const std::vector<Case> cases = {
        {"f with flag 1 also reaches down", {{"f", kAsc, kBase, 1}}, 0, 1 | 16, kAsc, 0},
        {"plain f", {{"f", kAsc, kBase}}, 0, 1, kAsc, 0},
        {"8 read also as s may be small", {{"8s", kAsc, kBase}}, 0, 1 | 2, kAsc, 0},
        {"a with an o reading may be tall", {{"ao", kX, kBase}}, 0, 2 | 1, kX, 0},
        {"a with only a readings", {{"ae", kX, kBase}}, 0, 2, kX, 0},
        {"l of flag 1 read also 7 takes 7's zones", {{"l7", kAsc, kBase, 1}}, 0, 1 | 4, kAsc, 0},
        {"i with a measured dot", {{"i", kAsc, kBase, MarkHeight(7)}}, 0, 2 | 4, kAsc + 7, 0},
        {"i with an unmeasured dot", {{"i", kAsc, kBase}}, 0, 1 | 16, kAsc, 1},
        {"accented capital with an unmeasured mark", {{"\xC9", kAsc, kBase}}, 0, 0, kAsc, 1},
        {"u among English", {{"u", kX, kBase}}, 0, 1 | 2, kX, 0},
        {"u among German takes no part", {{"u", kX, kBase}}, 104, 0, kX, 0},
        {"capital U among German takes no part", {{"U", kAsc, kBase}}, 104, 0, kAsc, 0},
        {"u umlaut with an unmeasured mark", {{"\xFC", kAsc, kBase}}, 104, 0, kAsc, 1},
        {"u umlaut with a measured mark",
         {{"\xFC", kAsc, kBase, MarkHeight(9)}},
         104,
         1 | 2,
         kAsc + 9,
         0},
        {"no readings", {{"", kX, kBase}}, 0, 0, kX, 0},
    };
    // A fresh State per case, so neither the loaded language nor per-word state carries over
    // between cases.
    for (const Case& c : cases) {
        State st(c.language);
        Word w(c.glyphs);
        const int n = BuildZoneEntries(w.work.data(), &w.word, st.s);
        // Checked before indexing with n - 1. The "no readings" case shows that a glyph with no
        // readings still gets an entry, with zones 0.
        ASSERT_EQ(n, static_cast<int>(c.glyphs.size())) << c.what;
        EXPECT_EQ(w.work[n - 1].zones, c.zones) << c.what;
        EXPECT_EQ(w.work[n - 1].top, c.top) << c.what;
        EXPECT_EQ(w.work[n - 1].marker, c.marker) << c.what;
        // Each entry points back at the glyph it was built from.
        EXPECT_EQ(w.work[n - 1].glyph, &w.glyphs[n - 1]) << c.what;
    }
}

// Both glyphs occupy columns 0..9 and both can read as l. Only the first keeps its zone set (tall
// or small); the second is left out with zones 0.
TEST(LatinZones, DuplicateReadingTakesNoPart) {
    State st;
    Word w({{"lI", kAsc, kBase}, {"il", kAsc, kBase, MarkHeight(0)}}, true);
    ASSERT_EQ(BuildZoneEntries(w.work.data(), &w.word, st.s), 2);
    EXPECT_EQ(w.work[0].zones, 1 | 2);
    EXPECT_EQ(w.work[1].zones, 0);
}

// NarrowZonePair returns 1 when it commits both entries to single classes and 0 when it leaves
// them as built. Single-reading glyphs are narrowed only while re-reading, and a first score of
// 150 blocks narrowing.
TEST(LatinZones, PairNarrowing) {
    struct Case {
        const char* what;
        G a, b;
        bool reread;
        int result, zonesA, zonesB;
    };
    const std::vector<Case> cases = {
        {"y then x: descending and small", {"yv", kX, kDesc}, {"xk", kX, kBase}, false, 1, 4, 2},
        {"x then o on one band: tall or small stays open",
         {"xk", kX, kBase},
         {"oc", kX, kBase},
         false,
         0,
         1 | 2,
         1 | 2},
        {"O then K: both tall", {"OQ", kAsc, kBase}, {"KX", kAsc, kBase}, false, 1, 1, 1},
        {"b then y: tall next to descending leaves a line open",
         {"bh", kAsc, kBase},
         {"yv", kX, kDesc},
         false,
         0,
         1,
         4},
        {"o above its neighbour's line: nothing fits",
         {"oc", kX, kBase},
         {"xk", kX - 6, kBase - 14},
         false,
         0,
         1 | 2,
         1 | 2},
        {"one reading only", {"y", kX, kDesc}, {"x", kX, kBase}, false, 0, 1 | 4, 1 | 2},
        {"one reading is enough while re-reading",
         {"y", kX, kDesc},
         {"x", kX, kBase},
         true,
         1,
         4,
         2},
        {"poor first score", {"xk", kX, kBase, 0, 150}, {"oc", kX, kBase}, false, 0, 1 | 2, 1 | 2},
    };
    for (const Case& c : cases) {
        State st;
        // Decides whether glyphs with a single reading may be narrowed, as the two y-then-x cases
        // show.
        st.s->call.rereadFlag = c.reread;
        Word w({c.a, c.b});
        // The pair is narrowed straight from built entries, without ResolveGlyphZones.
        BuildZoneEntries(w.work.data(), &w.word, st.s);
        EXPECT_EQ(NarrowZonePair(st.s, &w.work[0], &w.work[1]), c.result) << c.what;
        EXPECT_EQ(w.work[0].zones, c.zonesA) << c.what;
        EXPECT_EQ(w.work[1].zones, c.zonesB) << c.what;
    }
}

// b, o, x and y resolve to tall, small, small and descending. One hypothesis then holds all four
// lines, and with no t in the word tHeight comes back -1.
TEST(LatinZones, BoxyGivesAllFourLines) {
    State st;
    Word w({{"bh", kAsc, kBase}, {"oc", kX, kBase}, {"xk", kX, kBase}, {"yv", kX, kDesc}});
    const Estimate e = RunWord(w, st.s);
    EXPECT_EQ(Zones(w, e.count), (std::vector<int>{1, 2, 2, 4}));
    ASSERT_EQ(e.found, 1);
    EXPECT_EQ(e.h[0].ascender, kAsc);
    EXPECT_EQ(e.h[0].xLine, kX);
    EXPECT_EQ(e.h[0].base, kBase);
    EXPECT_EQ(e.h[0].descender, kDesc);
    // Ascender to base comes from b, x line to base from o and x, and x line to descender from y.
    // No pair joins the ascender to the descender.
    EXPECT_EQ(e.h[0].knownPairs, kPairAscBase | kPairXBase | kPairXDesc);
    EXPECT_EQ(w.word.flags, kWordHasLines | kCaseOrdinary);
    EXPECT_EQ(st.s->word.caseClass, kCaseOrdinary);
    EXPECT_EQ(e.tHeight, -1);
}

TEST(LatinZones, CaseClasses) {
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        uint8_t caseClass;
    };
    const std::vector<Case> cases = {
        {"Paris: its small letters keep the class ordinary",
         {{"PR", kAsc, kBase},
          {"ao", kX, kBase},
          {"rn", kX, kBase},
          {"il", kX - 6, kBase, MarkHeight(6)},
          {"sS", kX, kBase}},
         kCaseOrdinary},
        {"Oslo: a small s",
         {{"OQ", kAsc, kBase}, {"sS", kX, kBase}, {"lI", kAsc, kBase}, {"oc", kX, kBase}},
         kCaseOrdinary},
        {"OXO: the first letter taller, no unmistakable capital",
         {{"OQ", kAsc, kBase}, {"XK", kX, kBase}, {"OQ", kX, kBase}},
         kCaseTallFirst},
        {"PARIS: an unmistakable second capital",
         {{"PR", kAsc, kBase},
          {"AR", kX, kBase},
          {"RB", kX, kBase},
          {"IT", kX, kBase},
          {"SB", kX, kBase}},
         kCaseCapitals},
        {"PXOS with uneven tails falls back",
         {{"PR", kAsc, kBase}, {"XK", kX, kBase}, {"OQ", kX - 4, kBase}, {"SB", kX, kBase}},
         kCaseOrdinary},
    };
    for (const Case& c : cases) {
        State st;
        Word w(c.glyphs);
        const Estimate e = RunWord(w, st.s);
        // Each word yields at least one hypothesis. The chosen case class is both stored in the
        // state and set as a bit in the word's flags.
        EXPECT_GT(e.found, 0) << c.what;
        EXPECT_EQ(st.s->word.caseClass, c.caseClass) << c.what;
        EXPECT_TRUE(w.word.flags & c.caseClass) << c.what;
    }
}

// Two tall glyphs fix only the ascender and the base, so only that pair is known.
TEST(LatinZones, CapitalsTakeLinesFromTallGlyphs) {
    State st;
    Word w({{"OQ", kAsc, kBase}, {"KX", kAsc, kBase}});
    const Estimate e = RunWord(w, st.s);
    EXPECT_EQ(Zones(w, e.count), (std::vector<int>{1, 1}));
    ASSERT_EQ(e.found, 1);
    EXPECT_EQ(e.h[0].ascender, kAsc);
    EXPECT_EQ(e.h[0].base, kBase);
    EXPECT_EQ(e.h[0].knownPairs, kPairAscBase);
}

// With no lines found, the word's flags carry only the ordinary case class.
TEST(LatinZones, NoCompatiblePairLeavesNoLines) {
    State st;
    // Two round glyphs, one far above the other: neither tall nor small fits.
    Word w({{"oc", kX, kBase}, {"xk", kX - 6, kBase - 14}});
    const Estimate e = RunWord(w, st.s);
    EXPECT_EQ(e.found, 0);
    EXPECT_FALSE(w.word.flags & kWordHasLines);
    EXPECT_EQ(w.word.flags, kCaseOrdinary);
}

// J alone may be tall, descending or both. Only pairing it with y's x line and descender fixes
// both the ascender and the descender.
TEST(LatinZones, FallbackPairGivesTheLines) {
    State st;
    // 'J' (tall, descending or both) before 'y': only the pass over pairs fixes lines.
    Word w({{"JI", kAsc, kDesc}, {"yv", kX, kDesc}});
    const Estimate e = RunWord(w, st.s);
    ASSERT_EQ(e.found, 1);
    EXPECT_EQ(e.h[0].ascender, kAsc);
    EXPECT_EQ(e.h[0].descender, kDesc);
    EXPECT_EQ(e.h[0].xLine, kX);
    EXPECT_EQ(e.h[0].knownPairs, kPairXDesc | kPairAscDesc);
    EXPECT_TRUE(w.word.flags & kWordHasLines);
}

// ResolveGlyphZones overwrites oldStyleDigits with 1 or 0. 1990 resolves as 1 small, 9 descending
// and o small, while a tall b beside the 9 or an all-tall run of figures gives 0.
TEST(LatinZones, OldStyleFigures) {
    struct Case {
        const char* what;
        std::vector<G> glyphs;
        int oldStyle;
        std::vector<int> zones;
    };
    const std::vector<Case> cases = {
        {"1990 in old-style figures",
         {{"11", kX, kBase}, {"9g", kX, kDesc}, {"9g", kX, kDesc}, {"oO", kX, kBase}},
         1,
         {2, 4, 4, 2}},
        {"a b next to the 9 forbids it",
         {{"11", kX, kBase}, {"9g", kX, kDesc}, {"bh", kAsc, kBase}},
         0,
         {2, 4, 1}},
        {"2357 lining figures",
         {{"2z", kAsc, kBase}, {"3B", kAsc, kBase}, {"5S", kAsc, kBase}, {"7T", kAsc, kBase}},
         0,
         {1, 1, 1, 1}},
    };
    for (const Case& c : cases) {
        State st;
        // A value neither outcome can produce, so the expectation proves ResolveGlyphZones rewrote
        // it.
        st.s->word.oldStyleDigits = 9;
        Word w(c.glyphs);
        const int n = BuildZoneEntries(w.work.data(), &w.word, st.s);
        ResolveGlyphZones(w.work.data(), n, st.s);
        EXPECT_EQ(st.s->word.oldStyleDigits, c.oldStyle) << c.what;
        EXPECT_EQ(Zones(w, n), c.zones) << c.what;
    }
}

TEST(LatinZones, LiningFiguresLoseTheirOldStyleClasses) {
    // Built entries, so the sets still hold every class before the check.
    State st;
    Word w({{"2z", kAsc, kBase}, {"3B", kAsc, kBase}, {"5S", kAsc, kBase}, {"7T", kAsc, kBase}});
    const int n = BuildZoneEntries(w.work.data(), &w.word, st.s);
    // Before the check, 2 may be tall or small, 3 and 7 tall or descending, and 5 any of the
    // three.
    EXPECT_EQ(Zones(w, n), (std::vector<int>{1 | 2, 1 | 4, 1 | 2 | 4, 1 | 4}));
    // Returns 0 for these lining figures and strips the descending class from every set and the
    // small class from 2. 5 keeps tall or small.
    EXPECT_EQ(CheckOldStyleDigits(w.work.data(), n), 0);
    EXPECT_EQ(Zones(w, n), (std::vector<int>{1, 1, 1 | 2, 1}));
}

// The umlaut glyph, placed six rows above the x line, takes no part, so the x line and ascender
// come from h and n alone.
TEST(LatinZones, UmlautTakesNoPartInGerman) {
    State st(104);
    Word w({{"hb", kAsc, kBase}, {"\xFCu", kX - 6, kBase}, {"nr", kX, kBase}});
    const Estimate e = RunWord(w, st.s);
    EXPECT_EQ(w.work[1].zones, 0);
    ASSERT_EQ(e.found, 1);
    EXPECT_EQ(e.h[0].xLine, kX);
    EXPECT_EQ(e.h[0].ascender, kAsc);
}

// A lone glyph is left with its built set (tall or small), and its oldStyleDigits value of 7 is
// not rewritten.
TEST(LatinZones, SingleGlyphAndUnreadGlyphs) {
    State st;
    st.s->word.oldStyleDigits = 7;
    Word one({{"oc", kX, kBase}});
    const int n = BuildZoneEntries(one.work.data(), &one.word, st.s);
    ResolveGlyphZones(one.work.data(), n, st.s);
    EXPECT_EQ(one.work[0].zones, 1 | 2);
    EXPECT_EQ(st.s->word.oldStyleDigits, 7);
    // An unrecognised glyph does not vote for a line.
    Word unread({{"hb", kAsc, kBase, 0, 400}, {"hb", kAsc + 5, kBase + 5, 0, 400}});
    const Estimate e = RunWord(unread, st.s);
    EXPECT_EQ(e.found, 0);
}

// The t sits five rows above the x line, so tHeight counts rows from its top to the base line
// inclusive: 30 - 5 + 1 = 26.
TEST(LatinZones, THeightAndHypothesisRoom) {
    State st;
    Word at({{"ae", kX, kBase}, {"tf", kX - 5, kBase}});
    const Estimate e = RunWord(at, st.s);
    EXPECT_EQ(at.work[1].zones, kZoneT);
    EXPECT_EQ(e.tHeight, kBase - (kX - 5) + 1);
    // Twelve small letters on drifting lines: at most nine hypotheses, and the
    // driver's tenth slot is left alone.
    std::vector<G> drift;
    // Glyph i has its x line at 10 + 3i and its base line at 30 + 3i, so no two glyphs agree.
    for (int i = 0; i < 12; ++i) drift.push_back({"nr", kX + 3 * i, kBase + 3 * i});
    Word w(drift);
    Estimate d;
    for (LineHypothesis& h : d.h) h = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
    // A marker in the last slot. It must survive, showing the estimator writes at most
    // kMaxHypotheses slots.
    d.h[kHypothesisSlots - 1].knownPairs = 0x55;
    d.count = BuildZoneEntries(w.work.data(), &w.word, st.s);
    EstimateWordLines(&w.word, w.work.data(), d.count, d.h, &d.found, &d.tHeight, st.s);
    EXPECT_EQ(d.found, kMaxHypotheses);
    EXPECT_EQ(d.h[kHypothesisSlots - 1].knownPairs, 0x55);
    // The expectation ties hypothesis k's x line to the top of glyph k.
    EXPECT_EQ(d.h[kMaxHypotheses - 1].xLine, kX + 3 * (kMaxHypotheses - 1));
}

// A word rendered at 300 dpi and cropped as the line strip hands it on, with the
// rows of the four text lines of its face measured on reference letters.
struct RenderedWord : latin_test::PackedWord {
    // Rows counted from the first row of the crop, the same frame in which the zone code reports
    // entry tops and bottoms.
    int ascender = 0, xLine = 0, base = 0, descender = 0;
};

RenderedWord Render(const std::string& text, const std::string& face, double points) {
    const std::string font = kvtest::tex_gyre_font(face);
    const kvtest::TextStyle style{font, points};
    // The reference letters are drawn at the same baseline as the word.
    constexpr int kBaseline = 120, kMargin = 6;  // rows CropWord keeps above the ink
    kvtest::Page page(900, 200);
    const kvtest::Box b = page.text(16, kBaseline, text, style);
    RenderedWord w;
    static_cast<latin_test::PackedWord&>(w) =
        latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
    // First page row of the crop. Subtracting it maps page rows to crop rows: with b.top at 80,
    // top is 74 and page row 84 becomes crop row 10.
    const int top = b.top - kMargin;
    // Flat-topped and flat-bottomed letters show the lines without overshoot.
    kvtest::Page ref(300, 200);
    const kvtest::Box tall = ref.text(16, kBaseline, "H", style);
    const kvtest::Box x = ref.text(100, kBaseline, "x", style);
    const kvtest::Box p = ref.text(200, kBaseline, "p", style);
    w.ascender = tall.top - top;
    w.xLine = x.top - top;
    // The bottom of x gives the base line, and the bottom of p gives the descender.
    w.base = x.bottom - top;
    w.descender = p.bottom - top;
    return w;
}

TEST(LatinZones, RenderedWordLines) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    constexpr int kRowSlack = 2;  // round letters overshoot the lines a little
    for (const char* face : {"texgyretermes-regular.otf", "texgyreheros-regular.otf"}) {
        for (double pt : {10.0, 14.0}) {
            const RenderedWord r = Render("hypnotized", face, pt);
            State st;
            // Each face and size starts from a fresh State with a cleared class result cache.
            ClearClassResultCache(st.s);
            // Room for the segmenter's glyph records. Only the first n are used.
            std::vector<LatinGlyph> records(kMaxWordGlyphs);
            WordExtent extent{};
            const int n =
                SegmentLatinWord(records.data(), st.s, r.bits.data(), r.width, r.height, &extent);
            ASSERT_GT(n, 0) << face << " " << pt;
            // SegmentLatinWord's records are linked here the same way Word links built glyphs.
            for (int i = 0; i + 1 < n; ++i) records[i].next = &records[i + 1];
            records[n - 1].next = nullptr;
            LatinWord word{};
            word.glyphCount = static_cast<int16_t>(n);
            word.glyphs = records.data();
            std::vector<ZoneEntry> work(n);
            LineHypothesis h[kHypothesisSlots];
            for (LineHypothesis& x : h)
                x = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
            const int count = BuildZoneEntries(work.data(), &word, st.s);
            ResolveGlyphZones(work.data(), count, st.s);
            int found = -1, tHeight = 0;
            EstimateWordLines(&word, work.data(), count, h, &found, &tHeight, st.s);
            std::string read;
            for (int i = 0; i < n; ++i)
                read += records[i].count ? static_cast<char>(records[i].codes[0]) : '?';
            SCOPED_TRACE(std::string(face) + " " + std::to_string(pt) + " pt, read " + read);
            ASSERT_GE(found, 1);
            const LineHypothesis& l = h[0];
            // Only these three pairs are required. The ascender-descender pair may be present or
            // absent.
            EXPECT_EQ(l.knownPairs & (kPairAscBase | kPairXBase | kPairXDesc),
                      kPairAscBase | kPairXBase | kPairXDesc);
            EXPECT_NEAR(l.ascender, r.ascender, kRowSlack);
            EXPECT_NEAR(l.xLine, r.xLine, kRowSlack);
            EXPECT_NEAR(l.base, r.base, kRowSlack);
            EXPECT_NEAR(l.descender, r.descender, kRowSlack);
            EXPECT_TRUE(word.flags & kWordHasLines);
            EXPECT_EQ(st.s->word.caseClass, kCaseOrdinary);
            // Each glyph read with one class reaches the lines its class names.
            for (int i = 0; i < count; ++i) {
                const ZoneEntry& e = work[i];
                // Only entries narrowed to exactly one class are checked. For tall glyphs only the
                // bottom is compared with the base line.
                if (e.zones == kZoneSmall) {
                    EXPECT_NEAR(e.top, r.xLine, kRowSlack) << i;
                    EXPECT_NEAR(e.bottom, r.base, kRowSlack) << i;
                } else if (e.zones == kZoneDescending) {
                    EXPECT_NEAR(e.top, r.xLine, kRowSlack) << i;
                    EXPECT_NEAR(e.bottom, r.descender, kRowSlack) << i;
                } else if (e.zones == kZoneTall) {
                    EXPECT_NEAR(e.bottom, r.base, kRowSlack) << i;
                }
            }
        }
    }
}

}  // namespace

}  // namespace zones_test
