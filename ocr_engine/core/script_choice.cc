#include "script_choice.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

#include "chinese_driver.h"
#include "ink_components.h"
#include "line_split.h"
#include "profile_runs.h"
#include "result_conversion.h"

namespace glyphcore {

namespace {

// A block is taken for Latin when sure Chinese characters are at most one
// glyph in kLatinShareDivisor; Chinese prose, mixed lines included, stays
// far above that.
constexpr int kLatinShareDivisor = 5;
// A glyph this many times wider than high is a rule or an underline read as
// 一 or a dash-like character, which says nothing of the script.
constexpr int kFlatRatio = 3;
// 一 itself says nothing either: the pieces of a dashed rule or a dotted
// leader match it closely whatever their shape, and in Chinese print it is
// one character among many.
constexpr int kOneStroke = 3222;  // 一
// Nor do the figures of a few straight strokes that a form's ink matches as
// closely: a check box reads as 口, 囗 or 匚 (a side lost), stacked rules and
// a blurred colon as 二 or 三.
constexpr int kStrokeFigures[] = {657, 2348, 1467, 3805, 4588};  // 二 三 口 匚 囗
// A sample reads at most kSampleLines lines and at most one line in
// kSampleShareDivisor, so that a Chinese block, read whole after its
// sample, pays a small share more.
constexpr int kSampleLines = 6;
constexpr int kSampleShareDivisor = 3;
// Fewer glyphs than this (a few short lines, a column of numbers) say too
// little; the block is then judged on its ink.
constexpr int kMinSampleGlyphs = 24;

// The ink test. Lines of ink lower than kMinJudgedInk rows are specks and
// rules, judged neither way; a line shorter than kMinLengthInHeights times
// its ink height holds too few letters to judge. Latin print of mixed case
// keeps most of its ink in the x-height band, about half the height from
// ascender to descender; Chinese characters fill their cells, so that the
// dense band of a Chinese line is four fifths of its height or more.
constexpr int kMinJudgedInk = 10;
constexpr int kMinLengthInHeights = 4;
// The band: rows holding at least half the ink of the line's densest rows,
// counted from the row at an eighth of the ink height in order of ink, so
// that an underline or a struck-through row does not set the level.
constexpr int kBandPeakRank = 8;
// The band is at most kMaxBandPercent of the ink height, with at least
// kMinAscenderPercent of it above the band (ascenders and capitals). A line
// without descenders in a face of large x-height (bold sans headings) has
// a band of up to three quarters of its height; a Chinese line's band is
// more, with hardly any rows above it.
constexpr int kMaxBandPercent = 76;
constexpr int kMinAscenderPercent = 18;
// A Chinese character among Latin words reaches above and below their band
// as no letter does, and is about as wide as high: brackets, slashes and
// pairs of letters a scan runs together that reach as far are narrower than
// kStraddlerWidthPercent of their height, longer runs ("ghtly") wider than
// kRunWidthPercent, as no character is. A shape over a third of the line
// is a scrawl or a drawing, though, not letters. At most
// kMaxStraddlersPercent such shapes per hundred line heights of length,
// counted over all the lines judged together as the reading tallies a
// block's glyphs together: lines whose Chinese reading would count a fifth
// of sure characters have several times more, while a pair of letters run
// together, as wide as a character, spoils no line of a sample alone.
constexpr int kStraddlerWidthPercent = 70;
constexpr int kRunWidthPercent = 150;
constexpr int kMaxStraddlersPercent = 3;

// The shapes that may be Chinese characters, and the allowance for them in
// thousandths of a shape, over the lines judged so far.
struct StraddlerCount {
    int shapes = 0;
    int allowanceMilli = 0;
};

// Whether one line's ink, but for the shapes counted in `count`, reads
// plainly as Latin; `judged` false for a line too low to judge.
bool LineInkLooksLatin(const BitImage& img, const TextLine& line, bool* judged,
                       StraddlerCount* count) {
    *judged = false;
    Profile rows;
    RowInkProfile(img, line.left, line.top, line.right, line.bottom, &rows);
    const int n = static_cast<int>(rows.size());
    int top = 0, bottom = n - 1;
    while (top < n && rows[static_cast<size_t>(top)] == 0) ++top;
    while (bottom > top && rows[static_cast<size_t>(bottom)] == 0) --bottom;
    const int ink = bottom - top + 1;
    if (top >= n || ink < kMinJudgedInk) return false;
    *judged = true;
    const int length = line.right - line.left + 1;
    if (length < kMinLengthInHeights * ink) return false;
    std::vector<int16_t> order(rows.begin() + top, rows.begin() + bottom + 1);
    const auto rank = order.begin() + ink / kBandPeakRank;
    std::nth_element(order.begin(), rank, order.end(), std::greater<int16_t>());
    const int peak = *rank;
    int bandTop = top, bandBottom = bottom;
    while (2 * rows[static_cast<size_t>(bandTop)] < peak) ++bandTop;
    while (2 * rows[static_cast<size_t>(bandBottom)] < peak) --bandBottom;
    const int band = bandBottom - bandTop + 1;
    const int above = bandTop - top, below = bottom - bandBottom;
    if (100 * band > kMaxBandPercent * ink || 100 * above < kMinAscenderPercent * ink) return false;
    // The shapes of the line's rows, from the byte holding its left edge.
    ComponentSet set;
    const int firstByte = line.left / 8;
    set.bytesPerRow = line.right / 8 - firstByte + 1;
    set.width = 8 * set.bytesPerRow;
    set.height = ink;
    const int y0 = line.top + top;
    if (LabelComponents(set, [&](int y) { return img.Row(y0 + y) + firstByte; }) == 0) return false;
    const int reachUp = bandTop - top - std::max(2, above / 3);
    const int reachDown = bandBottom - top + std::max(2, below / 3);
    for (const InkComponent& c : set.items) {
        const int h = c.bottom - c.top + 1, w = c.right - c.left + 1;
        if (c.top < reachUp && c.bottom > reachDown && 100 * w >= kStraddlerWidthPercent * h &&
            (100 * w <= kRunWidthPercent * h || 3 * w > length))
            ++count->shapes;
    }
    count->allowanceMilli += 10 * kMaxStraddlersPercent * length / ink;
    return true;
}

}  // namespace

bool InkLooksLatin(const uint8_t* image, int width, int height, const TextLine* lines) {
    if (image == nullptr) return false;
    const BitImage img{image, width, height};
    bool any = false;
    StraddlerCount straddlers;
    for (const TextLine* t = lines; t != nullptr; t = t->next) {
        if (t->left < 0 || t->top < 0 || t->right >= width || t->bottom >= height ||
            t->right < t->left || t->bottom < t->top)
            return false;
        bool judged = false;
        const bool latin = LineInkLooksLatin(img, *t, &judged, &straddlers);
        if (judged && !latin) return false;
        any = any || judged;
    }
    return any && 1000 * straddlers.shapes <= straddlers.allowanceMilli;
}

ScriptTally TallyBlockScript(const GlyphBlock& block) {
    ScriptTally t;
    for (const GlyphNode* p = block.nodes; p != nullptr; p = p->next) {
        const GlyphRecord& g = p->glyph;
        const int id = g.candidates[0];
        if (id == kSpaceGlyphId) continue;
        ++t.glyphs;
        const bool rule = g.width > kFlatRatio * g.height || id == kOneStroke ||
                          std::find(std::begin(kStrokeFigures), std::end(kStrokeFigures), id) !=
                              std::end(kStrokeFigures);
        if (id <= kLastChineseClass && g.distances[0] < kSureChineseDistance && !rule)
            ++t.sureChinese;
    }
    return t;
}

bool LooksLatin(const ScriptTally& tally) {
    return tally.glyphs > 0 && tally.sureChinese * kLatinShareDivisor <= tally.glyphs;
}

bool SampleLooksLatin(OcrEngine* engine, const uint8_t* image, int width, int height,
                      const BlockNode& block) {
    if (engine == nullptr || image == nullptr || block.vertical != 0 || block.singleLine != 0)
        return false;
    if (width > kMaxChineseRegionWidth) return false;
    BlockNode one = block;
    one.next = nullptr;
    LineList* split = nullptr;
    if (SplitBlocksIntoLines(&one, image, width, height, &split) != 0) return false;
    const OwnedLineLists lists(split);
    if (lists == nullptr || lists->vertical != 0) return false;
    std::vector<const TextLine*> lines;
    for (const TextLine* t = lists->lines; t != nullptr; t = t->next) lines.push_back(t);
    const int n = static_cast<int>(lines.size());
    const int take = std::min(kSampleLines, n / kSampleShareDivisor);
    if (take < 1) return InkLooksLatin(image, width, height, lists->lines);
    // The middle line of each of `take` equal shares, in page order.
    std::vector<TextLine> picked(static_cast<size_t>(take));
    for (int k = 0; k < take; ++k) {
        picked[static_cast<size_t>(k)] = *lines[static_cast<size_t>((2 * k + 1) * n / (2 * take))];
        picked[static_cast<size_t>(k)].next =
            k + 1 < take ? &picked[static_cast<size_t>(k + 1)] : nullptr;
    }
    // Lines of plain Latin print need no reading to tell.
    if (InkLooksLatin(image, width, height, picked.data())) return true;
    // The sample reports no progress of its own; the callback, the state
    // and the glyphs are given back however the reading ends.
    struct Sample {
        OcrEngine* engine;
        OcrProgressCallback progress;
        LineRecogState* state = nullptr;
        GlyphBlock* glyphs = nullptr;
        ~Sample() {
            engine->progress = progress;
            std::free(state);
            FreeGlyphBlocks(glyphs);
        }
    } sample{engine, engine->progress};
    engine->progress = nullptr;
    sample.state = static_cast<LineRecogState*>(std::malloc(sizeof(LineRecogState)));
    sample.glyphs = static_cast<GlyphBlock*>(std::calloc(1, sizeof(GlyphBlock)));
    if (sample.state == nullptr || sample.glyphs == nullptr) return false;
    InitLineRecogState(sample.state, 1);
    sample.state->totalLines = take;
    sample.glyphs->nodes =
        RecognizeHorizontalLines(picked.data(), engine, image, width, height, sample.state);
    if (sample.glyphs->nodes == nullptr || CancelRequested(engine)) return false;
    const ChineseModel& model =
        engine->chineseModel != nullptr ? *engine->chineseModel : BuiltinChineseModel();
    FoldTraditionalIds(sample.glyphs, model);
    CorrectGlyphClasses(sample.glyphs, model);
    const ScriptTally tally = TallyBlockScript(*sample.glyphs);
    if (!LooksLatin(tally)) return false;
    return tally.glyphs >= kMinSampleGlyphs || InkLooksLatin(image, width, height, lists->lines);
}

}  // namespace glyphcore
