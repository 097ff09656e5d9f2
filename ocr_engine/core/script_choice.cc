#include "script_choice.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "chinese_driver.h"
#include "line_split.h"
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
// little; the block is then read whole.
constexpr int kMinSampleGlyphs = 24;

}  // namespace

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
    if (take < 1) return false;
    // The middle line of each of `take` equal shares, in page order.
    std::vector<TextLine> picked(static_cast<size_t>(take));
    for (int k = 0; k < take; ++k) {
        picked[static_cast<size_t>(k)] = *lines[static_cast<size_t>((2 * k + 1) * n / (2 * take))];
        picked[static_cast<size_t>(k)].next =
            k + 1 < take ? &picked[static_cast<size_t>(k + 1)] : nullptr;
    }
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
    return tally.glyphs >= kMinSampleGlyphs && LooksLatin(tally);
}

}  // namespace glyphcore
