// Rejoining split Chinese glyphs: a Chinese character with separated parts
// that the segmenter cut into poorly matched half-width pieces is classified
// again as one glyph, and replaces the pieces when the classifier finds a
// Chinese character or CJK punctuation with a good distance; and in a column
// of text, a mark cut together with the head of the next character is read
// apart from it.
//
// Method: short runs of half-width glyphs (at most five, none from the Latin
// reader, mostly poor matches) have their joint image cut from the strip,
// normalised and classified once. A mark is told from the character by its
// ink component.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

// Longest run of half-width pieces that is tried as one glyph.
constexpr int kMaxRunGlyphs = 5;
// A piece whose best distance is above this counts as poor.
constexpr int kRejoinPoorDistance = 69;
// A neighbour whose best distance is at most this counts as well read.
constexpr int kGoodNeighbour = 59;
// A joined reading is accepted below the larger of this and the best piece distance seen in the
// line. A split part is accepted below this value.
constexpr int kAcceptFloor = 60;
// Starting value of the smallest piece distance, before any piece is seen.
constexpr int kNoDistance = 400;
// Upper end of the class range whose distances are divided by kSymbolScale.
constexpr int kLastSymbolClass = 9827;
// Divisors that bring classifier distances to the glyph-record scale.
constexpr int kSymbolScale = 5;
constexpr int kChineseScale = 4;
// Returned when a joint image cannot be normalised; the records are then left unchanged.
constexpr int kErrNormalize = -1100;

// The same test as IsHalfWidthId, applied to the glyph's first candidate read as unsigned.
bool HalfWidthHere(const MixedGlyph* g) {
    const int id = IdOf(g->ids[0]);
    return IsAsciiId(id) ||
           (id >= kFirstAsciiClass && id <= kLastAsciiClass && !IsFullWidthSymbol(id));
}

// Falls back to the built-in model when there is no engine or the engine has no model.
const ChineseModel* RejoinModelOf(const OcrEngine* engine) {
    return engine != nullptr && engine->chineseModel != nullptr ? engine->chineseModel
                                                                : &BuiltinChineseModel();
}

// Classifies a byte image (1 = ink) as one glyph: the folded candidates and
// their distances on the glyph-record scale. Returns the candidate count, or
// -1 when the image cannot be normalised.
int ClassifyOneGlyph(const ChineseModel* model, uint8_t* grid, const uint8_t* pixels, int w, int h,
                     uint16_t folded[kCandidateCount], uint16_t dist[kCandidateCount]) {
    // grid is scratch space of kGridBytes, reused on every call.
    if (NormalizeGlyph(grid, pixels, w, h) != 1) return -1;
    uint8_t vec[kVectorBytes];
    GlyphToVector(model, grid, vec);
    uint16_t ids[kCandidateCount];
    ClassifyChineseGlyph(model, vec, ids, dist, folded);
    int count = 0;
    // Counting stops at the first end marker. Each distance is rescaled by its class: a
    // symbol-range class at 300 becomes 60, and any other class at 300 becomes 75.
    for (; count < kCandidateCount && folded[count] != kEndOfCandidates; ++count)
        dist[count] = static_cast<uint16_t>(
            dist[count] / (folded[count] >= kFirstAsciiClass && folded[count] <= kLastSymbolClass
                               ? kSymbolScale
                               : kChineseScale));
    return count;
}

// Writes a classification and a box (strip coordinates) into a record.
void SetReading(GlyphRecord& r, const uint16_t ids[kCandidateCount],
                const uint16_t dist[kCandidateCount], int count, int left, int top, int right,
                int bottom) {
    // Only the box, candidates and distances change. Line fields, flags and spaceCount keep their
    // old values. Slots past count get the end marker and distance 0.
    r.left = static_cast<uint16_t>(left);
    r.top = static_cast<uint16_t>(top);
    r.width = static_cast<int16_t>(right - left + 1);
    r.height = static_cast<int16_t>(bottom - top + 1);
    for (int c = 0; c < kCandidateCount; ++c) {
        r.candidates[c] = c < count ? ids[c] : kEndOfCandidates;
        r.distances[c] = c < count ? dist[c] : 0;
    }
}

}  // namespace

int RejoinSplitGlyphs(GlyphRecord* records, LineRecogState* state, OcrEngine* engine,
                      const uint8_t* strip, int width, int height, int* glyphCount) {
    // grid is sized once and shared by every classification in the line.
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
    // Line height from the first record is used by the narrow single-piece test below.
    const int lineHeight = *glyphCount > 0 ? records[0].lineHeight : 0;
    const ChineseModel* model = RejoinModelOf(engine);
    for (MixedLine* line = tree->lines; line != nullptr; line = line->next) {
        std::vector<MixedGlyph*> glyphs;
        for (MixedGlyph* g = line->glyphs; g != nullptr; g = g->next) glyphs.push_back(g);
        const int n = static_cast<int>(glyphs.size());
        // smallest is not reset between runs. It holds the best first distance of every half-width
        // piece scanned so far in the line, not only the current run.
        int smallest = kNoDistance;
        int k = 0;
        // Each pass consumes one maximal run of half-width glyphs. k then stops on a glyph that is
        // not half-width, so the next run starts after it.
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
            // At a line end the neighbour counts as good. The short-circuit also keeps
            // glyphs[first - 1] and glyphs[last + 1] from being read out of range.
            const bool starts = first == 0, ends = last == n - 1;
            const bool neighbourGood = starts || ends ||
                                       glyphs[first - 1]->distances[0] <= kGoodNeighbour ||
                                       glyphs[last + 1]->distances[0] <= kGoodNeighbour;
            const MixedGlyph* f = glyphs[first];
            // A run is kept when at least one piece is poor and at most one is not, or when at
            // least half are poor. Three pieces with one poor are skipped; two pieces with one
            // poor are kept. A single piece is also skipped when 3 × width < lineHeight: with
            // height 30, right - left = 8 is skipped and 9 is kept.
            if (len > kMaxRunGlyphs || latin || !neighbourGood ||
                !((poor >= 1 && len - poor <= 1) || 2 * poor >= len) ||
                (len == 1 && 3 * (f->right - f->left) + 3 < lineHeight))
                continue;
            // The joint box runs from the first piece's left edge to the next glyph's left edge,
            // or to the strip's end. Its vertical span is the union of the pieces, clipped to the
            // strip.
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
            // The byte count covers the whole bytes from x0 to x1: x0 10 and x1 29 give 37/8 −
            // 10/8 = 3 bytes. The unpacked image is therefore 24 pixels wide.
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
            // Unpacks most-significant bit first into one byte per pixel, with 1 as ink.
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < w; ++x)
                    pixels[static_cast<size_t>(y) * w + x] =
                        (bits[static_cast<size_t>(y) * bytes + x / 8] >> (7 - x % 8)) & 1;
            uint16_t folded[kCandidateCount], dist[kCandidateCount];
            const int count =
                ClassifyOneGlyph(model, grid.data(), pixels.data(), w, rows, folded, dist);
            // The whole pass is abandoned before write-back, so the records stay as they came in.
            if (count < 0) {
                FreeMixedBlocks(tree);
                return kErrNormalize;
            }
            if (count == 0) continue;
            const int best = folded[0];
            // The threshold is at least kAcceptFloor: with smallest 80 a reading needs under 80,
            // and with smallest 40 it needs under 60. The best class must be Chinese or CJK
            // punctuation.
            if (!(dist[0] < std::max(smallest, kAcceptFloor) &&
                  (best <= kLastChineseClass || IsCjkPunctuation(best))))
                continue;
            // The first piece becomes the joined glyph and keeps its left edge. The later pieces
            // are freed, but their vector slots are never read again, since k is already past them
            // and the next run begins beyond a full-width glyph.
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
    // BuildMixedTree left the line box zero. It is refilled from the first record because the
    // write-back derives every record's line fields from it, using the swapped layout in a
    // vertical line.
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
    // The write-back result is ignored. It updates *glyphCount to the possibly shorter line.
    WriteBackMixedTree(tree, records, glyphCount);
    FreeMixedBlocks(tree);
    return 0;
}

int SplitLeadingMarks(GlyphRecord* records, const LineRecogState* state, OcrEngine* engine,
                      const uint8_t* strip, int width, int height, int glyphCount) {
    // Only columns of text are handled; a horizontal line returns 0 with nothing changed.
    if (records == nullptr || state == nullptr || strip == nullptr || state->direction == 'H')
        return 0;
    // The strip's rows run across the column: its height is one cell.
    const int cell = height;
    // Row stride of the packed strip.
    const int bytes = (width + 7) / 8;
    const ChineseModel* model = RejoinModelOf(engine);
    std::vector<uint8_t> grid(kGridBytes), ink;
    std::vector<int> todo;
    int reread = 0;
    // The head must be a poorly matched model half-width class that did not come from the Latin
    // reader. ASCII ids fail the range test. The next glyph must be a Chinese class matched worse
    // than kGoodNeighbour.
    for (int k = 0; k + 1 < glyphCount; ++k) {
        GlyphRecord& g = records[k];
        GlyphRecord& n = records[k + 1];
        const int id = g.candidates[0];
        if (id < kFirstAsciiClass || id > kLastAsciiClass || IsFullWidthSymbol(id) ||
            (g.mixFlags & kFromLatin) != 0 || g.distances[0] <= kRejoinPoorDistance ||
            n.candidates[0] > kLastChineseClass || n.distances[0] <= kGoodNeighbour)
            continue;
        // One character and a mark: more than a cell, at most a cell and a half.
        const int x0 = g.left, x1 = n.left + n.width - 1;
        const int w = x1 - x0 + 1;
        // With cell 40, the pair's span must be 41 to 60 pixels. A span reaching past the strip's
        // width is skipped so the reads stay inside it.
        if (x1 >= width || w <= cell || 2 * w > 3 * cell) continue;
        ink.assign(static_cast<size_t>(w) * height, 0);
        for (int y = 0; y < height; ++y)
            for (int x = x0; x <= x1; ++x)
                ink[static_cast<size_t>(y) * w + (x - x0)] =
                    (strip[static_cast<size_t>(y) * bytes + x / 8] >> (7 - x % 8)) & 1;
        // The mark: the ink component met first in the head glyph's columns,
        // marked 2; whatever else is inked is the character.
        int seed = -1;
        // The seed is the first inked pixel, scanning the head's columns left to right and each
        // column top to bottom.
        for (int x = 0; x < g.width && x < w && seed < 0; ++x)
            for (int y = 0; y < height; ++y)
                if (ink[static_cast<size_t>(y) * w + x] != 0) {
                    seed = y * w + x;
                    break;
                }
        if (seed < 0) continue;
        // An 8-connected flood fill on an explicit stack relabels the mark's component 2 and
        // tracks its bounding box.
        int ml = w, mt = height, mr = -1, mb = -1;
        ink[static_cast<size_t>(seed)] = 2;
        todo.assign(1, seed);
        while (!todo.empty()) {
            const int p = todo.back();
            todo.pop_back();
            const int px = p % w, py = p / w;
            ml = std::min(ml, px);
            mr = std::max(mr, px);
            mt = std::min(mt, py);
            mb = std::max(mb, py);
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int qx = px + dx, qy = py + dy;
                    if (qx < 0 || qx >= w || qy < 0 || qy >= height) continue;
                    uint8_t& v = ink[static_cast<size_t>(qy) * w + qx];
                    if (v != 1) continue;
                    v = 2;
                    todo.push_back(qy * w + qx);
                }
        }
        // With cell 40, the mark may be at most 20 pixels each way, and it must end left of the
        // next glyph in strip columns.
        if (2 * (mr - ml + 1) > cell || 2 * (mb - mt + 1) > cell || x0 + mr >= n.left) continue;
        // The rest is the box of all ink still labelled 1. There must be some, and it may be at
        // most one cell wide.
        int rl = w, rt = height, rr = -1, rb = -1;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < w; ++x)
                if (ink[static_cast<size_t>(y) * w + x] == 1) {
                    rl = std::min(rl, x);
                    rr = std::max(rr, x);
                    rt = std::min(rt, y);
                    rb = std::max(rb, y);
                }
        if (rr < 0 || rr - rl + 1 > cell) continue;
        // Each part turned upright, as the line's probes read a column's glyphs.
        auto classify = [&](uint8_t part, int l, int t, int r, int b, uint16_t* ids,
                            uint16_t* dist) {
            const int tw = b - t + 1, th = r - l + 1;
            std::vector<uint8_t> upright(static_cast<size_t>(tw) * th, 0);
            for (int y = t; y <= b; ++y)
                for (int x = l; x <= r; ++x)
                    upright[static_cast<size_t>(x - l) * tw + (b - y)] =
                        ink[static_cast<size_t>(y) * w + x] == part ? 1 : 0;
            return ClassifyOneGlyph(model, grid.data(), upright.data(), tw, th, ids, dist);
        };
        uint16_t markIds[kCandidateCount], markDist[kCandidateCount];
        uint16_t restIds[kCandidateCount], restDist[kCandidateCount];
        const int markCount = classify(2, ml, mt, mr, mb, markIds, markDist);
        if (markCount <= 0 || !IsCjkPunctuation(markIds[0]) || markDist[0] >= kAcceptFloor)
            continue;
        // The rest must be a Chinese class that beats both the next glyph's old distance and
        // kAcceptFloor.
        const int restCount = classify(1, rl, rt, rr, rb, restIds, restDist);
        if (restCount <= 0 || restIds[0] > kLastChineseClass ||
            restDist[0] >= std::min<int>(n.distances[0], kAcceptFloor))
            continue;
        // Boxes return to strip coordinates by adding x0 to the columns; rows are unchanged.
        SetReading(g, markIds, markDist, markCount, x0 + ml, mt, x0 + mr, mb);
        SetReading(n, restIds, restDist, restCount, x0 + rl, rt, x0 + rr, rb);
        MarkSymbolGlyphs(2, &records[k]);  // both readings changed
        ++reread;
        // Skipping the next record stops the re-read character from being taken as the head of
        // another pair.
        ++k;
    }
    return reread;
}

}  // namespace glyphcore
