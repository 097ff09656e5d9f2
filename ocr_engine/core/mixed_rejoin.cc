// Rejoining split Chinese glyphs: a Chinese character with separated parts
// that the segmenter cut into poorly matched half-width pieces is classified
// again as one glyph, and replaces the pieces when the classifier finds a
// Chinese character or CJK punctuation with a good distance.
//
// Method: short runs of half-width glyphs (at most five, none from the Latin
// reader, mostly poor matches) have their joint image cut from the strip,
// normalised and classified once.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

constexpr int kMaxRunGlyphs = 5;
constexpr int kRejoinPoorDistance = 69;
constexpr int kGoodNeighbour = 59;
constexpr int kAcceptFloor = 60;
constexpr int kNoDistance = 400;
constexpr int kLastSymbolClass = 9827;
constexpr int kSymbolScale = 5;
constexpr int kChineseScale = 4;
constexpr int kErrNormalize = -1100;

bool HalfWidthHere(const MixedGlyph* g) {
    const int id = IdOf(g->ids[0]);
    return IsAsciiId(id) ||
           (id >= kFirstAsciiClass && id <= kLastAsciiClass && !IsFullWidthSymbol(id));
}

const ChineseModel* RejoinModelOf(const OcrEngine* engine) {
    return engine != nullptr && engine->chineseModel != nullptr ? engine->chineseModel
                                                                : &BuiltinChineseModel();
}

}  // namespace

int RejoinSplitGlyphs(GlyphRecord* records, LineRecogState* state, OcrEngine* engine,
                      const uint8_t* strip, int width, int height, int* glyphCount) {
    if (strip == nullptr || records == nullptr || state == nullptr || width < 0 || height < 0)
        return kErrNullArgument;
    std::vector<uint8_t> grid;
    MixedBlock* tree = nullptr;
    try {
        grid.resize(kGridBytes);
    } catch (...) {
        return kErrNoMemory;
    }
    if (BuildMixedTree(records, *glyphCount, &tree) != 0) return kErrNoMemory;
    const int lineHeight = *glyphCount > 0 ? records[0].lineHeight : 0;
    const ChineseModel* model = RejoinModelOf(engine);
    for (MixedLine* line = tree->lines; line != nullptr; line = line->next) {
        std::vector<MixedGlyph*> glyphs;
        for (MixedGlyph* g = line->glyphs; g != nullptr; g = g->next) glyphs.push_back(g);
        const int n = static_cast<int>(glyphs.size());
        int smallest = kNoDistance;
        int k = 0;
        while (k < n) {
            if (!HalfWidthHere(glyphs[k])) {
                ++k;
                continue;
            }
            const int first = k;
            bool latin = false;
            int poor = 0;
            while (k < n && HalfWidthHere(glyphs[k])) {
                const MixedGlyph* g = glyphs[k];
                if (g->flags & kFromLatin) latin = true;
                if (g->distances[0] > kRejoinPoorDistance) ++poor;
                smallest = std::min<int>(smallest, g->distances[0]);
                ++k;
            }
            const int last = k - 1;
            const int len = last - first + 1;
            const bool starts = first == 0, ends = last == n - 1;
            const bool neighbourGood = starts || ends ||
                                       glyphs[first - 1]->distances[0] <= kGoodNeighbour ||
                                       glyphs[last + 1]->distances[0] <= kGoodNeighbour;
            const MixedGlyph* f = glyphs[first];
            if (len > kMaxRunGlyphs || latin || !neighbourGood ||
                !((poor >= 1 && len - poor <= 1) || 2 * poor >= len) ||
                (len == 1 && 3 * (f->right - f->left) + 3 < lineHeight))
                continue;
            const int x0 = std::clamp(f->left, 0, std::max(0, width - 1));
            const int x1 = ends ? width - 1 : std::min(glyphs[last + 1]->left, width - 1);
            int y0 = f->top, y1 = f->bottom;
            for (int q = first; q <= last; ++q) {
                y0 = std::min(y0, glyphs[q]->top);
                y1 = std::max(y1, glyphs[q]->bottom);
            }
            y0 = std::max(y0, 0);
            y1 = std::min(y1, height - 1);
            if (x1 < x0 || y1 < y0) continue;
            const int bytes = (x1 + 8) / 8 - x0 / 8;
            const int rows = y1 - y0 + 1;
            std::vector<uint8_t> bits, pixels;
            try {
                bits.assign(static_cast<size_t>(bytes) * rows, 0);
                pixels.assign(static_cast<size_t>(bytes) * 8 * rows, 0);
            } catch (...) {
                FreeMixedBlocks(tree);
                return kErrNoMemory;
            }
            CopyBitRect(strip, width, x0, y0, x1, y1, bits.data());
            const int w = bytes * 8;
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y) * w + x] =
                        (bits[static_cast<size_t>(y) * bytes + x / 8] >> (7 - x % 8)) & 1;
            if (NormalizeGlyph(grid.data(), pixels.data(), w, rows) != 1) {
                FreeMixedBlocks(tree);
                return kErrNormalize;
            }
            uint8_t vec[kVectorBytes];
            GlyphToVector(model, grid.data(), vec);
            uint16_t ids[kCandidateCount], dist[kCandidateCount], folded[kCandidateCount];
            ClassifyChineseGlyph(model, vec, ids, dist, folded);
            int count = 0;
            for (; count < kCandidateCount && folded[count] != kEndOfCandidates; ++count)
                dist[count] =
                    static_cast<uint16_t>(dist[count] / (folded[count] >= kFirstAsciiClass &&
                                                                 folded[count] <= kLastSymbolClass
                                                             ? kSymbolScale
                                                             : kChineseScale));
            if (count == 0) continue;
            const int best = folded[0];
            if (!(dist[0] < std::max(smallest, kAcceptFloor) &&
                  (best <= kLastChineseClass || IsCjkPunctuation(best))))
                continue;
            MixedGlyph* joined = glyphs[first];
            joined->right = glyphs[last]->right;
            for (int q = first; q <= last; ++q) {
                joined->top = std::min(joined->top, glyphs[q]->top);
                joined->bottom = std::max(joined->bottom, glyphs[q]->bottom);
            }
            joined->candidateCount = static_cast<int16_t>(count);
            for (int c = 0; c < kCandidateCount; ++c) {
                joined->ids[c] = static_cast<int16_t>(c < count ? folded[c] : kEndOfCandidates);
                joined->distances[c] = c < count ? dist[c] : 0;
            }
            joined->next = glyphs[last]->next;
            for (int q = first + 1; q <= last; ++q) std::free(glyphs[q]);
            line->glyphCount = static_cast<int16_t>(line->glyphCount - (last - first));
        }
    }
    // Keep the records' line fields as they were written.
    tree->vertical = state->direction != 'H' ? 1 : 0;
    if (*glyphCount > 0) {
        const GlyphRecord& r = records[0];
        MixedLine* l = tree->lines;
        if (tree->vertical) {
            l->left = r.lineTop;
            l->right = r.lineTop + r.lineHeight - 1;
            l->top = r.lineLeft;
        } else {
            l->top = r.lineTop;
            l->bottom = r.lineTop + r.lineHeight - 1;
            l->left = r.lineLeft;
        }
    }
    WriteBackMixedTree(tree, records, glyphCount);
    FreeMixedBlocks(tree);
    return 0;
}

}  // namespace glyphcore
