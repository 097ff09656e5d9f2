// The mixed-script line pass with a scripted Latin reader, and the rejoining
// of a Chinese character the segmenter split into half-width pieces.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "chinese_classes.h"
#include "glyphcore_chinese/model.h"
#include "line_render.h"
#include "mixed_pass.h"

namespace glyphcore {
namespace {

// Base class id for the Chinese records; `kPoorPiece` is the distance given to each half of a
// split character.
constexpr int kChinese = 100;
constexpr int kPoorPiece = 90;
constexpr char kSongFont[] = "/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc";
constexpr int kSongFace = 2;  // Noto Serif CJK SC, not a training face

// What the scripted reader answers: one word of characters with boxes.
struct Scripted {
    // One scripted character: its code, the score written to the glyph, and its inclusive box.
    struct Char {
        char ch;
        int score, left, top, right, bottom;
    };
    std::vector<Char> chars;
    // `calls` counts reader invocations; `firstBox` keeps the first box passed on the latest call.
    int calls = 0;
    LineBox firstBox{};
};

// Serves as the `LatinReader` callback and ignores the pixels. An empty script returns null,
// meaning no Latin result. Otherwise it builds a zeroed region with one line and one word whose
// glyphs follow the script's order.
LatinRegion* ReadScripted(void* context, const uint8_t*, int, int, const LineBox* boxes) {
    Scripted* s = static_cast<Scripted*>(context);
    ++s->calls;
    if (boxes != nullptr) s->firstBox = *boxes;
    if (s->chars.empty()) return nullptr;
    auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    auto* word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    region->lineCount = 1;
    region->lines = line;
    line->wordCount = 1;
    line->words = word;
    // Appending through the address of the last `next` keeps the glyphs in script order without
    // special-casing the head.
    LatinGlyph** tail = &word->glyphs;
    for (const Scripted::Char& c : s->chars) {
        auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
        g->count = 1;
        g->codes[0] = c.ch;
        g->scores[0] = static_cast<int16_t>(c.score);
        g->left = static_cast<int16_t>(c.left);
        g->top = static_cast<int16_t>(c.top);
        g->right = static_cast<int16_t>(c.right);
        g->bottom = static_cast<int16_t>(c.bottom);
        *tail = g;
        tail = &g->next;
        ++word->glyphCount;
    }
    return region;
}

// Builds a record with one candidate and marks every other slot `kEndOfCandidates`. Width and
// height are inclusive, so left 0 and right 29 give width 30. `lineHeight` 40 matches
// `LinePass::height`.
GlyphRecord Record(int id, int d, int left, int top, int right, int bottom) {
    GlyphRecord r{};
    r.candidates[0] = static_cast<uint16_t>(id);
    for (int c = 1; c < kCandidateCount; ++c) r.candidates[c] = kEndOfCandidates;
    r.distances[0] = static_cast<uint16_t>(d);
    r.left = static_cast<uint16_t>(left);
    r.top = static_cast<uint16_t>(top);
    r.width = static_cast<int16_t>(right - left + 1);
    r.height = static_cast<int16_t>(bottom - top + 1);
    r.lineHeight = 40;
    return r;
}

// Maps printable ASCII from '!' onward to consecutive classes; '#' gives `kFirstAsciiClass + 2`.
int HalfWidthClass(char c) { return kFirstAsciiClass + (c - '!'); }

// Four Chinese characters, then three half-width pieces, then two Chinese.
std::vector<GlyphRecord> MixedLineRecords() {
    // Layout: Chinese at 0, 34, 68 and 102, each 30 wide, leaves x at 136. U, S and B sit at
    // 136..149, 152..165 and 168..181; x reaches 184, plus a gap of 4 gives 188. The last two
    // Chinese sit at 188..217 and 222..251.
    std::vector<GlyphRecord> recs;
    int x = 0;
    for (int k = 0; k < 4; ++k, x += 34) recs.push_back(Record(kChinese + k, 30, x, 5, x + 29, 34));
    for (char c : std::string("USB")) {
        recs.push_back(Record(HalfWidthClass(c), 50, x, 10, x + 13, 34));
        x += 16;
    }
    x += 4;
    for (int k = 0; k < 2; ++k, x += 34) recs.push_back(Record(kChinese + k, 30, x, 5, x + 29, 34));
    return recs;
}

// One pass's inputs and outputs: the recognition state, a blank strip, its size, and the glyph
// count the pass updates.
struct LinePass {
    std::unique_ptr<LineRecogState> state = std::make_unique<LineRecogState>();
    std::vector<uint8_t> strip;
    int width = 0, height = 40;
    int count = 0;
};

std::vector<int> RunPass(const std::vector<GlyphRecord>& recs, Scripted* script, LinePass* p) {
    InitLineRecogState(p->state.get(), 1);
    p->state->direction = 'H';
    p->width = 320;
    // Rows are (320 + 7) / 8 = 40 bytes, with 40 rows of zeros; the scripted reader never looks at
    // the pixels.
    p->strip.assign(static_cast<size_t>((p->width + 7) / 8) * p->height, 0);
    // The records are copied into the state's own glyph array. The pass rewrites them and `count`
    // in place over the whole strip box.
    std::copy(recs.begin(), recs.end(), p->state->glyphs);
    p->count = static_cast<int>(recs.size());
    const LatinReader reader{ReadScripted, script};
    EXPECT_EQ(
        RecognizeMixedLine(&p->count, nullptr, reader, p->strip.data(), p->width, p->height,
                           p->state->glyphs, p->state.get(), 0, 0, p->width - 1, p->height - 1),
        0);
    std::vector<int> ids;
    // Keeps the top candidate of each glyph that survived the pass, in line order.
    for (int k = 0; k < p->count; ++k) ids.push_back(p->state->glyphs[k].candidates[0]);
    return ids;
}

TEST(RecognizeMixedLineTest, ScriptedLatinReadingsReplaceOrKeepTheRun) {
    // Start column of the half-width run in `MixedLineRecords`.
    const int x0 = 4 * 34;
    struct Case {
        std::vector<Scripted::Char> reading;
        std::vector<int> run;  // expected ids where the run was
    } cases[] = {
        // A good Latin reading replaces the half-width pieces.
        {{{'U', 20, x0, 10, x0 + 13, 34},
          {'S', 20, x0 + 16, 10, x0 + 29, 34},
          {'B', 20, x0 + 32, 10, x0 + 45, 34}},
         {AsciiId('U'), AsciiId('S'), AsciiId('B')}},
        // A run read as a lone 'o' is deleted: the Chinese reading stays.
        {{{'o', 10, x0, 20, x0 + 45, 34}},
         {HalfWidthClass('U'), HalfWidthClass('S'), HalfWidthClass('B')}},
        // A reading of marks all but one poor (a Chinese character sliced
        // up): the Chinese reading stays.
        {{{'(', 99, x0, 8, x0 + 8, 34},
          {'$', 40, x0 + 9, 10, x0 + 20, 34},
          {'$', 128, x0 + 21, 10, x0 + 25, 34},
          {')', 99, x0 + 37, 8, x0 + 45, 34}},
         {HalfWidthClass('U'), HalfWidthClass('S'), HalfWidthClass('B')}},
        // No Latin result: nothing changes.
        {{}, {HalfWidthClass('U'), HalfWidthClass('S'), HalfWidthClass('B')}},
    };
    // Each case uses a fresh script and pass. The reader must be asked once even when it has
    // nothing to return, and the four Chinese glyphs before the run and the two after it must come
    // out untouched.
    for (const Case& c : cases) {
        Scripted script{c.reading};
        LinePass p;
        const std::vector<int> ids = RunPass(MixedLineRecords(), &script, &p);
        EXPECT_EQ(script.calls, 1);
        std::vector<int> want = {kChinese, kChinese + 1, kChinese + 2, kChinese + 3};
        want.insert(want.end(), c.run.begin(), c.run.end());
        want.push_back(kChinese);
        want.push_back(kChinese + 1);
        EXPECT_EQ(ids, want) << "case " << (&c - cases);
    }
}

// A line of only Chinese glyphs never reaches the reader, and each record keeps its id and box.
TEST(RecognizeMixedLineTest, AllChineseLineKeepsItsGlyphs) {
    std::vector<GlyphRecord> recs;
    for (int k = 0; k < 8; ++k)
        recs.push_back(Record(kChinese + k, 30, 34 * k, 5, 34 * k + 29, 34));
    Scripted script;
    LinePass p;
    const std::vector<int> ids = RunPass(recs, &script, &p);
    EXPECT_EQ(script.calls, 0);
    ASSERT_EQ(ids.size(), recs.size());
    for (size_t k = 0; k < recs.size(); ++k) {
        EXPECT_EQ(ids[k], kChinese + static_cast<int>(k));
        EXPECT_EQ(p.state->glyphs[k].left, recs[k].left);
        EXPECT_EQ(p.state->glyphs[k].width, recs[k].width);
    }
}

// Twelve half-width pieces form a Latin line: the reader gets the whole strip as its first box.
// Its five glyphs replace all twelve, take the reader's boxes (glyph 4 starts at 48) and are
// flagged `kFromLatin`.
TEST(RecognizeMixedLineTest, LatinLineIsReadWholeByTheLatinReader) {
    std::vector<GlyphRecord> recs;
    for (int k = 0; k < 12; ++k)
        recs.push_back(Record(HalfWidthClass('a' + k), 50, 16 * k, 10, 16 * k + 13, 34));
    Scripted script{{{'H', 20, 0, 5, 13, 34},
                     {'e', 20, 16, 12, 29, 34},
                     {'l', 20, 32, 5, 37, 34},
                     {'l', 20, 40, 5, 45, 34},
                     {'o', 20, 48, 12, 61, 34}}};
    LinePass p;
    const std::vector<int> ids = RunPass(recs, &script, &p);
    EXPECT_EQ(script.calls, 1);
    EXPECT_EQ(script.firstBox.left, 0);
    EXPECT_EQ(script.firstBox.top, 0);
    EXPECT_EQ(script.firstBox.right, p.width - 1);
    EXPECT_EQ(script.firstBox.bottom, p.height - 1);
    EXPECT_EQ(ids, (std::vector<int>{AsciiId('H'), AsciiId('e'), AsciiId('l'), AsciiId('l'),
                                     AsciiId('o')}));
    EXPECT_EQ(p.state->glyphs[0].mixFlags, kFromLatin);
    EXPECT_EQ(p.state->glyphs[4].left, 48);
}

// Renders one character and cuts it at its widest inner blank column run.
struct SplitChar {
    testing::RenderedLine line;
    // The cut columns are inclusive; both stay 0 when the character has no blank inner column.
    int cut0 = 0, cut1 = 0;  // blank columns between the pieces
};

// Scans the character's truth columns for blank runs, where blank means no ink in any row of the
// rendered line. It keeps the longest run, and the first one on ties, since only a strictly longer
// run replaces it. `x = e` resumes the scan after each run.
SplitChar RenderSplit(const char* utf8) {
    testing::LineStyle style;
    style.fontPath = kSongFont;
    style.faceIndex = kSongFace;
    style.pointSize = 12;
    SplitChar s;
    s.line = testing::RenderLine(utf8, style);
    const testing::CharTruth& t = s.line.chars[0];
    const int bytes = (s.line.width + 7) / 8;
    auto blank = [&](int x) {
        for (int y = 0; y < s.line.height; ++y)
            if ((s.line.bits[y * bytes + x / 8] >> (7 - x % 8)) & 1) return false;
        return true;
    };
    int best = 0;
    for (int x = t.left; x <= t.right; ++x) {
        if (!blank(x)) continue;
        int e = x;
        while (e + 1 <= t.right && blank(e + 1)) ++e;
        if (e - x + 1 > best) {
            best = e - x + 1;
            s.cut0 = x;
            s.cut1 = e;
        }
        x = e;
    }
    return s;
}

TEST(RejoinSplitGlyphsTest, SplitCharacterIsRejoined) {
    const SplitChar s = RenderSplit("川");
    // Requires a blank gap at least two columns wide, so that each piece ends one column short of
    // the gap.
    ASSERT_GT(s.cut1, s.cut0);
    const testing::CharTruth& t = s.line.chars[0];
    // The same pieces run twice; only the pass without `kFromLatin` may merge them.
    for (bool fromLatin : {false, true}) {
        LineRecogState state{};
        InitLineRecogState(&state, 1);
        state.direction = 'H';
        // Each piece stops one column short of the blank run and is read as a poor half-width
        // class.
        GlyphRecord recs[2] = {
            Record(HalfWidthClass('1'), kPoorPiece, t.left, t.top, s.cut0 - 1, t.bottom),
            Record(HalfWidthClass('7'), kPoorPiece, s.cut1 + 1, t.top, t.right, t.bottom)};
        for (GlyphRecord& r : recs) {
            r.lineHeight = static_cast<uint16_t>(s.line.height);
            r.mixFlags = fromLatin ? kFromLatin : 0;
        }
        int count = 2;
        EXPECT_EQ(RejoinSplitGlyphs(recs, &state, nullptr, s.line.bits.data(), s.line.width,
                                    s.line.height, &count),
                  0);
        if (fromLatin) {
            EXPECT_EQ(count, 2);  // a piece from the Latin reader is never rejoined
            continue;
        }
        // The merged record covers the full character box, and its top candidate maps to 川 in the
        // built-in model.
        ASSERT_EQ(count, 1);
        EXPECT_EQ(BuiltinChineseModel().unicode[recs[0].candidates[0]], U'川');
        EXPECT_EQ(recs[0].left, t.left);
        EXPECT_EQ(recs[0].width, t.right - t.left + 1);
    }
}

// A column of Song text as the vertical loop hands it over, turned a quarter
// turn so that it reads left to right: "，生" with the comma set in its
// horizontal form at the end of its cell, its last rows beside the head of
// 生 without touching it. Boxes are strip boxes.
struct MarkBeforeChar {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    struct Box {
        int left, top, right, bottom;
    } mark{}, character{};
};

// Renders the comma and 生 separately and copies each truth box's ink into an `Upright` grid. It
// places them on a page column, lifts the comma clear of 生, then rotates the page into a strip and
// records both strip boxes.
MarkBeforeChar RenderMarkBeforeChar() {
    testing::LineStyle style;
    style.fontPath = kSongFont;
    style.faceIndex = kSongFace;
    style.pointSize = 12;
    // An upright glyph's ink as rows of 0/1.
    struct Upright {
        int w = 0, h = 0;
        std::vector<uint8_t> ink;
        // Out-of-range coordinates read as blank, so the neighbourhood scans in `touches` need no
        // bounds checks.
        bool at(int x, int y) const {
            return x >= 0 && y >= 0 && x < w && y < h && ink[static_cast<size_t>(y) * w + x];
        }
    };
    auto upright = [&](const char* utf8) {
        const testing::RenderedLine line = testing::RenderLine(utf8, style);
        const testing::CharTruth& t = line.chars[0];
        const int bytes = (line.width + 7) / 8;
        Upright u;
        u.w = t.right - t.left + 1;
        u.h = t.bottom - t.top + 1;
        for (int y = t.top; y <= t.bottom; ++y)
            for (int x = t.left; x <= t.right; ++x)
                u.ink.push_back((line.bits[y * bytes + x / 8] >> (7 - x % 8)) & 1);
        return u;
    };
    const Upright comma = upright("，"), sheng = upright("生");
    // The page column: 生 at (3, sy); the comma at the left edge, its last
    // row two rows below the top of 生, raised while any pixel touches it.
    const int pageW = sheng.w + 6, sx = 3, sy = comma.h + 8, cx = 3;
    int cy = sy + 2 - comma.h;
    // Reports contact when any comma pixel, or any of its eight neighbours, lands on ink of 生. The
    // comma therefore ends at least one blank pixel away in every direction.
    auto touches = [&](int top) {
        for (int y = 0; y < comma.h; ++y)
            for (int x = 0; x < comma.w; ++x)
                if (comma.at(x, y))
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx)
                            if (sheng.at(cx + x + dx - sx, top + y + dy - sy)) return true;
        return false;
    };
    while (touches(cy)) --cy;
    const int pageH = sy + sheng.h + 3;
    MarkBeforeChar m;
    // The quarter turn swaps the axes: strip width is the page height and strip height is the page
    // width.
    m.width = pageH;
    m.height = pageW;
    const int bytes = (m.width + 7) / 8;
    m.bits.assign(static_cast<size_t>(bytes) * m.height, 0);
    // Page (px, py) lands at strip (py, pageW - 1 - px).
    auto put = [&](const Upright& u, int ox, int oy) {
        for (int y = 0; y < u.h; ++y)
            for (int x = 0; x < u.w; ++x)
                if (u.at(x, y)) {
                    // For example, page pixel (3, sy) lands at strip (sy, pageW - 4).
                    const int X = oy + y, Y = pageW - 1 - (ox + x);
                    m.bits[static_cast<size_t>(Y) * bytes + X / 8] |=
                        static_cast<uint8_t>(0x80 >> (X % 8));
                }
    };
    put(comma, cx, cy);
    put(sheng, sx, sy);
    // Page rows become strip columns and page columns are flipped into strip rows, so the mark
    // spans strip rows pageW - cx - comma.w through pageW - 1 - cx.
    m.mark = {cy, pageW - cx - comma.w, cy + comma.h - 1, pageW - 1 - cx};
    m.character = {sy, pageW - sx - sheng.w, sy + sheng.h - 1, pageW - 1 - sx};
    return m;
}

TEST(SplitLeadingMarksTest, MarkCutWithTheHeadOfAColumnCharacterIsReadApart) {
    const MarkBeforeChar m = RenderMarkBeforeChar();
    ASSERT_GE(m.mark.right, m.character.left);  // the pair shares columns
    // The head record runs from the mark's left edge to `cut`; the rest starts at `cut + 1`. Both
    // take the character's rows.
    const int cut = m.character.left + 12;      // the segmenter's cut across 生
    const int earth = testing::ChineseClassOf(U'土');
    struct Case {
        char direction;
        int headId, restDistance;
        bool split;
    } cases[] = {
        {'V', HalfWidthClass('O'), 62, true},
        // A horizontal line's marks sit in their own cell's corner.
        {'H', HalfWidthClass('O'), 62, false},
        // The rest already reads well as a Chinese character.
        {'V', HalfWidthClass('O'), 55, false},
        // The head is read as a Chinese character, not as a half-width piece.
        {'V', earth, 62, false},
    };
    // Only the vertical case with a half-width head and a poor rest splits. Every other case must
    // return 0 and leave both records byte for byte as they were.
    for (const Case& c : cases) {
        SCOPED_TRACE(&c - cases);
        LineRecogState state{};
        InitLineRecogState(&state, 1);
        state.direction = c.direction;
        GlyphRecord recs[2] = {
            Record(c.headId, 94, m.mark.left, m.character.top, cut, m.character.bottom),
            Record(earth, c.restDistance, cut + 1, m.character.top, m.character.right,
                   m.character.bottom)};
        const GlyphRecord before[2] = {recs[0], recs[1]};
        const int reread =
            SplitLeadingMarks(recs, &state, nullptr, m.bits.data(), m.width, m.height, 2);
        if (!c.split) {
            EXPECT_EQ(reread, 0);
            EXPECT_EQ(std::memcmp(recs, before, sizeof recs), 0);
            continue;
        }
        // After the split, the head is narrowed to the mark's own box, read as CJK punctuation and
        // flagged as a symbol. The rest is read again as 生 with a distance below 60 and widened to
        // the full character box.
        EXPECT_EQ(reread, 1);
        EXPECT_TRUE(IsCjkPunctuation(recs[0].candidates[0])) << recs[0].candidates[0];
        EXPECT_EQ(recs[0].left, m.mark.left);
        EXPECT_EQ(recs[0].width, m.mark.right - m.mark.left + 1);
        EXPECT_EQ(recs[0].top, m.mark.top);
        EXPECT_EQ(recs[0].height, m.mark.bottom - m.mark.top + 1);
        EXPECT_EQ(recs[0].symbolFlag, 1);
        EXPECT_EQ(BuiltinChineseModel().unicode[recs[1].candidates[0]], U'生');
        EXPECT_LT(recs[1].distances[0], 60);
        EXPECT_EQ(recs[1].left, m.character.left);
        EXPECT_EQ(recs[1].width, m.character.right - m.character.left + 1);
    }
}

TEST(RejoinSplitGlyphsTest, MissingInputsAreRefused) {
    LineRecogState state{};
    GlyphRecord rec{};
    int count = 1;
    const uint8_t strip[8] = {};
    // A null strip, record array or state each returns -1005.
    EXPECT_EQ(RejoinSplitGlyphs(&rec, &state, nullptr, nullptr, 8, 8, &count), -1005);
    EXPECT_EQ(RejoinSplitGlyphs(nullptr, &state, nullptr, strip, 8, 8, &count), -1005);
    EXPECT_EQ(RejoinSplitGlyphs(&rec, nullptr, nullptr, strip, 8, 8, &count), -1005);
}

}  // namespace
}  // namespace glyphcore
