// Latin word segmentation on rendered TeX Gyre words and drawn shapes.
#include "glyphcore_latin/glyphs/segmentation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/lines/strip.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "test_pages.h"
#include "test_state.h"

// Names of this file stay apart from those of the files compiled with it.
namespace segmentation_test {

using namespace glyphcore;

namespace {

using Word = latin_test::PackedWord;

// A word rendered at 300 dpi, cropped as the line strip hands it on.
Word Render(const std::string& utf8, double points,
            const char* face = "texgyretermes-regular.otf") {
    const std::string font = kvtest::tex_gyre_font(face);
    kvtest::Page page(800, 200);
    const kvtest::Box b = page.text(16, 120, utf8, kvtest::TextStyle{font, points});
    return latin_test::CropWord(page.to_image(kvtest::PixelFormat::Bit1), b);
}

struct State : latin_test::StateOwner {
    explicit State(int code = kEnglish) : StateOwner(code) { ClearClassResultCache(s); }
};

std::string Codes(const std::vector<LatinGlyph>& g, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += g[i].count > 0 ? static_cast<char>(g[i].codes[0]) : '?';
    return out;
}

}  // namespace

TEST(LatinSegmentation, RenderedMinimumGivesSevenGlyphs) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    for (double pt : {10.0, 12.0}) {
        State st;
        const Word w = Render("minimum", pt);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, w.bits.data(), w.width, w.height, &e);
        EXPECT_EQ(n, 7) << pt << " pt: " << Codes(records, n);
        EXPECT_EQ(e.left, 0);
        EXPECT_EQ(e.right, w.width - 1);
        EXPECT_EQ(e.top, 6);
        // m i n i m u m: the dots go with the stems, the 'i's and 'u' are read
        // here; an arch is read only when the classifier is sure of it (an 'm'
        // nearer its prototype than the "sure" distance), else it is left to
        // the second pass.
        ASSERT_EQ(n, 7);
        const std::string read = Codes(records, n), word = "minimum";
        for (int i = 0; i < n; ++i) {
            if (word[i] == 'i' || word[i] == 'u')
                EXPECT_EQ(read[i], word[i]) << pt << " pt: " << read;
            else
                EXPECT_TRUE(read[i] == '?' || read[i] == word[i]) << pt << " pt: " << read;
        }
        for (int i = 0; i + 1 < n; ++i) EXPECT_LT(records[i].right, records[i + 1].left);
        EXPECT_LT(records[1].top, records[0].top);  // the i's dot is in its box
    }
}

TEST(LatinSegmentation, ArchReadOnlyAsUStandsBetweenUnreadArches) {
    // Three blocks 20 columns wide and 20 rows high, 4 columns apart; the
    // outer two read 'm' too far off to be taken here. The middle one is
    // taken as a 'u' when it reads nothing else and scores below 40 (the
    // raw list below scores 21, farther off 42); else the three make one
    // unresolved glyph.
    const std::vector<std::pair<int, int>> onlyU = {{'u', 49}, {'u', 49}, {'u', 55}, {'u', 66},
                                                    {'u', 74}, {'U', 75}, {'u', 78}, {'u', 79},
                                                    {'u', 80}, {'U', 81}};
    std::vector<std::pair<int, int>> withN = onlyU, farU = onlyU;
    withN[1] = {'n', 49};
    for (auto& r : farU) r.second += 51;
    struct Case {
        const std::vector<std::pair<int, int>>* middle;
        const char* want;
    } cases[] = {{&onlyU, "?u?"}, {&withN, "?"}, {&farU, "?"}};
    for (const Case& k : cases) {
        State st;
        const int width = 72, height = 24, stride = (width + 7) / 8;
        std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0);
        auto codesAt = [&](int left, const std::vector<std::pair<int, int>>& raw) {
            for (int y = 2; y < 22; ++y)
                for (int x = left; x < left + 20; ++x)
                    bits[y * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            uint16_t cc[kGlyphReadings] = {}, dd[kGlyphReadings] = {}, ff[kGlyphReadings] = {};
            for (size_t i = 0; i < raw.size(); ++i) {
                cc[i] = static_cast<uint16_t>(raw[i].first);
                dd[i] = static_cast<uint16_t>(raw[i].second);
            }
            uint8_t projected[kLatinVectorBytes] = {};
            StoreClassResult(ClassResultKey{20, 20, left, 2, 400}, cc, dd, ff, projected,
                             static_cast<int>(raw.size()), st.s);
        };
        const std::vector<std::pair<int, int>> arch = {{'m', 35}, {'m', 62}, {'m', 75}};
        codesAt(4, arch);
        codesAt(28, *k.middle);
        codesAt(52, arch);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, bits.data(), width, height, &e);
        EXPECT_EQ(Codes(records, n), k.want);
    }
}

TEST(LatinSegmentation, AccentTakenOnlyWithFrench) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const Word w = Render("\xC3\xA9", 14.0);  // é
    int bodyTop = 0;
    for (int code : {101, 103}) {
        State st(code);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, w.bits.data(), w.width, w.height, &e);
        ASSERT_EQ(n, 1) << code;
        if (code == 101) {
            // English: a confident 'e' leaves the accent alone.
            EXPECT_EQ(records[0].codes[0], 'e');
            bodyTop = records[0].top;
            EXPECT_GT(bodyTop, e.top);
        } else {
            // French: the accent joins the glyph, read as é or left to the
            // second pass as one unresolved glyph over both.
            EXPECT_LE(records[0].top, e.top);
            EXPECT_TRUE(records[0].count == 0 || records[0].codes[0] == 233);
        }
    }
}

TEST(LatinSegmentation, UmlautTakenInFromAUIsAcceptedAtOnce) {
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    // German lets the dots join the 'u' read first; the reading they give is
    // suspicious but taken from a 'u', so the first pass settles it (an
    // accepted glyph's first distance is 0) instead of leaving it unresolved.
    struct Case {
        const char* utf8;
        int code;
    } cases[] = {{"\xC3\xBC", 252}, {"\xC3\x9C", 220}};  // ü, Ü
    for (const Case& c : cases) {
        const Word w = Render(c.utf8, 14.0);
        State st(104);
        std::vector<LatinGlyph> records(kMaxWordGlyphs);
        WordExtent e{};
        const int n = SegmentLatinWord(records.data(), st.s, w.bits.data(), w.width, w.height, &e);
        ASSERT_EQ(n, 1) << c.code;
        EXPECT_EQ(records[0].count > 0 ? records[0].codes[0] : -1, c.code);
        EXPECT_EQ(records[0].scores[0], 0) << c.code;
        EXPECT_LE(records[0].top, e.top) << c.code;  // the dots are in the glyph
    }
}

TEST(LatinSegmentation, EmptyTallAndCrowdedWordsGiveNothing) {
    State st;
    std::vector<LatinGlyph> records(kMaxWordGlyphs);
    WordExtent e{};
    std::vector<uint8_t> blank(8 * 40, 0);
    EXPECT_EQ(SegmentLatinWord(records.data(), st.s, blank.data(), 64, 40, &e), 0);
    EXPECT_EQ(e.top, -1);
    // Last ink row 251 rows below the first: refused; 250: segmented.
    for (int rows : {251, 250}) {
        std::vector<uint8_t> tall(static_cast<size_t>(rows + 1) * 2, 0);
        for (int y = 0; y <= rows; ++y) tall[y * 2] = 0x3C;
        const int n = SegmentLatinWord(records.data(), st.s, tall.data(), 16, rows + 1, &e);
        if (rows == 251)
            EXPECT_EQ(n, 0);
        else
            EXPECT_GT(n, 0);
    }
    // More than 100 main components.
    const int width = 8 * 160;
    std::vector<uint8_t> dots(static_cast<size_t>(width / 8) * 20, 0);
    for (int y = 4; y < 16; ++y)
        for (int b = 0; b < width / 8; b += 1) dots[y * (width / 8) + b] = 0x70;
    EXPECT_EQ(SegmentLatinWord(records.data(), st.s, dots.data(), width, 20, &e), 0);
}

namespace {

// Two 4-column bars 20 rows high joined by a 2-row bridge at the bottom,
// labelled as one component, with the word image bound in the state.
struct Bridged {
    static constexpr int kW = 24, kH = 24;
    std::vector<uint8_t> bits = std::vector<uint8_t>(3 * kH, 0);
    std::vector<uint8_t> image8 = std::vector<uint8_t>(kW * kH, 0);
    ComponentSet set{};
    Bridged(LatinState* s) {
        auto fill = [&](int l, int t, int r, int b) {
            for (int y = t; y <= b; ++y)
                for (int x = l; x <= r; ++x) {
                    bits[y * 3 + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    image8[y * kW + x] = 255;
                }
        };
        fill(2, 2, 5, 21);
        fill(14, 2, 17, 21);
        fill(6, 20, 13, 21);
        s->word.inkBounds[0] = 2;
        s->word.inkBounds[1] = 21;
        InitComponentSet(&set);
        EXPECT_EQ(FindWordComponents(kW, &set, kH, bits.data(), 2, s, 0), 1);
        s->word.binding.image8 = image8.data();
        s->word.binding.stride = kW;
        s->word.binding.height = kH;
    }
    ~Bridged() { FreeComponentSet(&set); }
};

GlyphCandidate* Piece(int left, int right) {
    GlyphCandidate* c = NewGlyphCandidate();
    c->left = static_cast<int16_t>(left);
    c->right = static_cast<int16_t>(right);
    c->top = 2;
    c->bottom = 21;
    c->count = 1;
    c->codes[0] = 'l';
    return c;
}

void FreeGroupList(PtrVector* groups) {
    for (int i = 0; i < groups->count; ++i) {
        auto* g = static_cast<PtrVector*>(groups->items[i]);
        for (int j = 0; j < g->count; ++j)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(g->items[j]));
        std::free(g->items);
        std::free(g);
    }
    std::free(groups->items);
}

// The split of the bridged bars: the whole candidate and its two bar pieces,
// and the group list the rebuild fills; all freed on leaving.
struct BarSplit {
    PtrVector groups{}, pieces{};
    GlyphCandidate* whole = Piece(2, 17);
    BarSplit() {
        EXPECT_EQ(InitPtrVector(&groups), 1);
        EXPECT_EQ(InitPtrVector(&pieces), 1);
        PtrVectorPush(&pieces, Piece(2, 5));
        PtrVectorPush(&pieces, Piece(14, 17));
    }
    ~BarSplit() {
        FreeGroupList(&groups);
        for (int i = 0; i < pieces.count; ++i)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(pieces.items[i]));
        std::free(pieces.items);
        FreeGlyphCandidate(whole);
    }
};

}  // namespace

TEST(LatinSegmentation, ProfileCutsFindTheBridge) {
    State st;
    Bridged b(st.s);
    ASSERT_EQ(b.set.components.count, 1);
    GlyphCandidate* P = NewGlyphCandidate();
    ASSERT_EQ(CopyRunsToCandidate(P, static_cast<WordComponent*>(b.set.components.items[0]), st.s,
                                  nullptr),
              1);
    int cuts[kMaxProfileCuts];
    const int n = FindProfileCuts(P->right - P->left + 1, P->bitmap, P->bottom - P->top + 1, cuts);
    ASSERT_EQ(n, 1);
    EXPECT_GE(P->left + cuts[0], 6);
    EXPECT_LE(P->left + cuts[0], 13);
    FreeGlyphCandidate(P);
    st.s->word.binding.image8 = nullptr;
}

TEST(LatinSegmentation, RebuildPutsPiecesAndGapsInPlace) {
    State st;
    Bridged b(st.s);
    BarSplit split;
    PtrVector& groups = split.groups;
    PtrVector& pieces = split.pieces;
    uint8_t kind[kMaxSplitComponents] = {};
    const int inserted = RebuildWordComponents(&groups, &b.set, kind, 0, split.whole, &pieces);
    ASSERT_EQ(inserted, 3);  // left bar, the bridge between, right bar
    ASSERT_EQ(b.set.components.count, 3);
    EXPECT_EQ(kind[0], 1);
    EXPECT_EQ(kind[1], 0);
    EXPECT_EQ(kind[2], 1);
    const auto* bridge = static_cast<WordComponent*>(b.set.components.items[1]);
    EXPECT_EQ(bridge->left, 6);
    EXPECT_EQ(bridge->right, 13);
    EXPECT_EQ(bridge->top, 20);
    EXPECT_EQ(groups.count, 2);
    EXPECT_EQ(pieces.count, 0);  // both moved into groups
    st.s->word.binding.image8 = nullptr;
}

TEST(LatinSegmentation, RebuildNeverWritesKindsPastTheLimit) {
    // The split component stands last of 500: its pieces go in, their kinds
    // beyond the 500 entries are not written (the sanitizer build checks).
    State st;
    Bridged b(st.s);
    WordComponent* real = static_cast<WordComponent*>(b.set.components.items[0]);
    b.set.components.count = 0;
    for (int i = 0; i < kMaxSplitComponents - 1; ++i) {
        auto* dummy = static_cast<WordComponent*>(std::calloc(1, sizeof(WordComponent)));
        ASSERT_EQ(InitPtrVector(&dummy->runs), 1);
        PtrVectorPush(&b.set.components, dummy);
    }
    PtrVectorPush(&b.set.components, real);
    BarSplit split;
    std::vector<uint8_t> kind(kMaxSplitComponents, 0);
    EXPECT_EQ(RebuildWordComponents(&split.groups, &b.set, kind.data(), kMaxSplitComponents - 1,
                                    split.whole, &split.pieces),
              3);
    EXPECT_EQ(kind[kMaxSplitComponents - 1], 1);
    st.s->word.binding.image8 = nullptr;
}

}  // namespace segmentation_test
