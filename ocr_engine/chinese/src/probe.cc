// Recognition probes of candidate glyph rectangles, emission of glyph records,
// cut-column search inside wide runs, and the character pitch of a line.
//
// Method: a probe copies its rectangle out of the line's pixel map (pixels
// outside the strip read blank), normalises and classifies it, and maps the
// best distance to a score on which 80 separates characters from fragments.
// Cut columns come from the column-span profile: the lowest span near a
// target column, or the deep narrow valleys of the profile. The pitch is the
// peak of a smoothed histogram of run widths, leaving out half-width runs; a
// peak at a piece's width on a line of broken characters gives way to the
// line's ink height.
#include <algorithm>
#include <cstring>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kSmallGlyphSide = 20;
constexpr int kTinyGlyphSide = 8;
constexpr int kRowTightenSlack = 10;
constexpr int kFlatGlyphHeight = 10;
constexpr int kFlatGlyphScore = 50;
constexpr int kNarrowChineseScore = 80;
constexpr int kWideGlyphScore = 100;
constexpr int kWideGlyphMinHeight = 25;
constexpr int kDoorClass = 1822;  // 门, split into two tall runs that probe poorly
constexpr int kDoorScore = 79;
constexpr int kDoorScoreLimit = 110;
constexpr int kTrimInk = 3;
constexpr int kHistogramWidths = 300;
constexpr int kSmoothFirst = 10;
constexpr int kSmoothLast = 289;
constexpr int kMaxValleys = 7;
constexpr int kStrayMaxPixels = 2;  // a connected speck this small is noise
constexpr int kStrayTrimShare = 4;  // stray end columns trimmed: up to a quarter of the glyph
// A character's ink is nearly square: the commonest width of whole characters
// is at least three quarters of the line's ink height.
constexpr int kSquareShareNum = 3;
constexpr int kSquareShareDen = 4;
// Where pieces crowd the histogram, whole characters that lost stroke ends
// stand narrower too: a peak under nine tenths of the ink height is theirs.
constexpr int kBrokenShareNum = 9;
constexpr int kBrokenShareDen = 10;

// A light scan can break most characters of a line apart. Their pieces, two
// thirds of a character wide and less, then outnumber the whole characters,
// which themselves lose thinned stroke ends, and the histogram's peak falls to
// a piece's width (23 columns on a line whose characters stand 31 wide and 34
// high). A peak under three quarters of the ink height is no character's
// width; one under nine tenths is not either where most counted runs are
// narrower than half the ink height (the pieces). The pitch then falls back
// to the ink height, as the estimate does where its peak has too little
// support.
int BrokenScanPitch(const int* hist, int inkHeight, int pitch) {
    if (kSquareShareDen * pitch < kSquareShareNum * inkHeight) return inkHeight;
    if (kBrokenShareDen * pitch >= kBrokenShareNum * inkHeight) return pitch;
    int counted = 0, pieces = 0;
    for (int w = 0; w < kHistogramWidths; ++w) {
        counted += hist[w];
        if (2 * w < inkHeight) pieces += hist[w];
    }
    return 2 * pieces > counted ? inkHeight : pitch;
}

constexpr int kMarkPieceReach = 3;  // blank or stray columns between the pieces of a broken mark

}  // namespace

int ProbeGlyph(int e, int b, const ChineseModel* model, int x, int t, LineRecogState* s) {
    ++s->probeCount;
    const int w = e - x + 1;
    // Tighten the rows to the columns' ink.
    int minTop = b, maxBottom = t;
    for (int c = std::max(x, 0); c <= std::min(e, s->pixelStride - 1); ++c) {
        minTop = std::min<int>(minTop, s->columnTop[c]);
        maxBottom = std::max<int>(maxBottom, s->columnBottom[c]);
    }
    const int t2 = std::max(t, minTop), b2 = std::min(b, maxBottom);
    if (b2 - t2 < (b - t) - kRowTightenSlack) {
        t = t2;
        b = b2;
    }
    const int h = b - t + 1;
    if (h < 1 || w < 1 || !model) return kProbeFailed;
    const int pitch = s->pitch;
    const bool vertical = s->direction == kVerticalLine;
    bool small = false;
    if (!vertical) {
        small = (w <= kSmallGlyphSide && h >= (5 * w) / 2) ||
                (w <= kSmallGlyphSide && h >= 2 * w - 2 && w < (pitch + 1) / 2) ||
                (w < kTinyGlyphSide && h < kTinyGlyphSide) ||
                (h * 1.15 < (pitch + 1) / 2 + 1 && h < kSmallGlyphSide);
    }
    const bool turn = vertical && h <= 2 * w;
    std::vector<uint8_t> glyph;
    try {
        glyph.assign(static_cast<size_t>(w) * h, 0);
    } catch (...) {
        return kProbeFailed;
    }
    const int gw = turn ? h : w;  // width of the copy
    for (int y = std::max(t, 0); y <= std::min(b, s->stripHeight - 1); ++y) {
        const uint8_t* row = s->pixelMap + static_cast<size_t>(y) * s->pixelStride;
        for (int c = std::max(x, 0); c <= std::min(e, s->pixelStride - 1); ++c) {
            if (!row[c]) continue;
            if (turn) {
                // Column x becomes the first row, row b the first column.
                glyph[static_cast<size_t>(c - x) * gw + (b - y)] = 1;
            } else {
                glyph[static_cast<size_t>(y - t) * gw + (c - x)] = 1;
            }
        }
    }
    uint8_t grid[kGridBytes];
    if (NormalizeGlyph(grid, glyph.data(), gw, turn ? w : h) != 1) return kProbeFailed;
    uint8_t vec[kVectorBytes];
    GlyphToVector(model, grid, vec);
    uint16_t* ids = s->probeResult;
    uint16_t* dists = s->probeResult + kCandidateCount;
    if ((!vertical && small) || (vertical && !turn)) {
        ids[0] = static_cast<uint16_t>(w);
        ids[1] = static_cast<uint16_t>(h);
        ClassifySymbolGlyph(model, vec, ids, dists);
    } else {
        ClassifyChineseGlyph(model, vec, ids, dists, nullptr);
    }
    const int id = ids[0], d = dists[0];
    int score = id <= kLastChineseClass ? d / 4 : d / 5;
    if (w >= 4 * h && h < kFlatGlyphHeight) score = kFlatGlyphScore / (w / h);
    if (id <= kLastChineseClass && w <= (2 * h) / 3) score = kNarrowChineseScore;
    if (1.8 * h + 2 < w && h > kWideGlyphMinHeight) score = kWideGlyphScore;
    if (id == kDoorClass && score < kDoorScoreLimit) score = kDoorScore;
    if (w >= 4 * h && h < kFlatGlyphHeight) score = kFlatGlyphScore / (w / h);
    return score;
}

TrimmedRect TrimGlyphRows(const LineRecogState* s, int x, int e, int t, int b) {
    TrimmedRect r{x, e, t, b};
    const int c0 = std::max(x, 0), c1 = std::min(e, s->pixelStride - 1);
    auto rowInk = [&](int y) {
        if (y < 0 || y >= s->stripHeight) return 0;
        const uint8_t* p = s->pixelMap + static_cast<size_t>(y) * s->pixelStride;
        int ink = 0;
        for (int c = c0; c <= c1; ++c) ink += p[c];
        return ink;
    };
    int sum = 0, lastBlank = -1;
    for (int y = t; y <= b; ++y) {
        const int ink = rowInk(y);
        if (ink == 0) lastBlank = y;
        sum += ink;
        if (sum > kTrimInk) {
            r.top = lastBlank >= 0 ? lastBlank + 1 : t;
            break;
        }
    }
    sum = 0;
    lastBlank = -1;
    bool found = false;
    for (int y = b; y >= t; --y) {
        const int ink = rowInk(y);
        if (ink == 0) lastBlank = y;
        sum += ink;
        if (sum > kTrimInk) {
            r.bottom = lastBlank >= 0 ? lastBlank - 1 : b;
            found = true;
            break;
        }
    }
    if (!found) r.top = r.bottom = -1;
    return r;
}

namespace {

// Writes the next record; false when the rectangle is refused or the line's
// records are full (the line keeps what it has found).
GlyphRecord* NextRecord(LineRecogState* s, const TrimmedRect& r, bool runGlyph) {
    const int height = r.bottom - r.top + 1, width = r.end - r.start + 1;
    if (r.end < 0 || r.start < 0 || r.bottom <= 0 || r.top < 0 || height <= 0 || width <= 0) {
        return nullptr;
    }
    if (height <= 1 && (runGlyph || width <= 2)) return nullptr;
    if (s->glyphCount >= kMaxSegmentedGlyphs) return nullptr;
    GlyphRecord& g = s->glyphs[s->glyphCount];
    const int16_t tag = g.segmentTag;
    std::memset(&g, 0, sizeof(g));
    g.segmentTag = tag;
    g.indexInLine = static_cast<uint8_t>(s->glyphCount);
    g.shapeFlags = s->slantFlags;
    g.top = static_cast<uint16_t>(r.top);
    g.left = static_cast<uint16_t>(r.start);
    g.height = static_cast<int16_t>(height);
    g.width = static_cast<int16_t>(width);
    g.lineHeight = static_cast<uint16_t>(s->stripHeight);
    g.candidates[0] = kEndOfCandidates;
    g.spaceCount = -1;
    ++s->glyphCount;
    return &g;
}

}  // namespace

int EmitGlyph(int x, int e, int t, int b, int16_t tag, LineRecogState* s) {
    GlyphRecord* g = NextRecord(s, TrimGlyphRows(s, x, e, t, b), false);
    if (!g) return 0;
    g->segmentTag = tag;
    return 1;
}

namespace {

// True when every ink pixel of column x in rows t..b lies in a speck of at
// most kStrayMaxPixels 8-connected pixels: noise that touches the run
// column-wise, no stroke of its character (a thin stroke tip is connected to
// its stroke and stays).
bool IsStrayColumn(const LineRecogState* s, int x, int t, int b) {
    if (x < 0 || x >= s->pixelStride) return false;
    auto ink = [&](int xx, int yy) {
        return xx >= 0 && xx < s->pixelStride && yy >= 0 && yy < s->stripHeight &&
               s->pixelMap[static_cast<size_t>(yy) * s->pixelStride + xx] != 0;
    };
    for (int y = std::max(t, 0); y <= std::min(b, s->stripHeight - 1); ++y) {
        if (!ink(x, y)) continue;
        // Grow the pixel's component until it is larger than a speck.
        int px[kStrayMaxPixels + 1], py[kStrayMaxPixels + 1], found = 1;
        px[0] = x;
        py[0] = y;
        for (int i = 0; i < found && found <= kStrayMaxPixels; ++i) {
            for (int dy = -1; dy <= 1 && found <= kStrayMaxPixels; ++dy) {
                for (int dx = -1; dx <= 1 && found <= kStrayMaxPixels; ++dx) {
                    const int nx = px[i] + dx, ny = py[i] + dy;
                    if (!ink(nx, ny)) continue;
                    bool seen = false;
                    for (int j = 0; j < found && !seen; ++j) seen = px[j] == nx && py[j] == ny;
                    if (!seen) {
                        px[found] = nx;
                        py[found] = ny;
                        ++found;
                    }
                }
            }
        }
        if (found > kStrayMaxPixels) return false;
    }
    return true;
}

}  // namespace

int EmitRunGlyph(LineRecogState* s, int first, int last, int t, int b) {
    const ColumnRuns& r = s->columnRuns;
    for (int pass = 0; pass < 2 && first != last; ++pass) {
        if (r.runWidth[last] <= 2 && r.runHeight[last] <= 3) --last;
    }
    // A run's end columns that hold only stray pixels (a speck of noise
    // touching the run column-wise, often rows away from the stroke beside
    // it) are left out of the glyph, a few columns at most.
    int start = r.runStart[first], end = r.runEnd[last];
    const int reach = (end - start + 1) / kStrayTrimShare;
    for (int i = 0; i < reach && start < end && IsStrayColumn(s, start, t, b); ++i) ++start;
    for (int i = 0; i < reach && end > start && IsStrayColumn(s, end, t, b); ++i) --end;
    GlyphRecord* g = NextRecord(s, TrimGlyphRows(s, start, end, t, b), true);
    if (!g) return 0;
    g->shapeFlags = static_cast<uint8_t>(std::min(last - first + 1, 3) | s->slantFlags);
    return 1;
}

namespace {

// The rows of the ink in columns x..e (false when they hold none).
bool ColumnInkRows(const LineRecogState* s, int x, int e, int* top, int* bottom) {
    bool any = false;
    for (int c = std::max(x, 0); c <= std::min(e, s->pixelStride - 1); ++c) {
        if (s->columnSpan[c] <= 0) continue;
        *top = any ? std::min<int>(*top, s->columnTop[c]) : s->columnTop[c];
        *bottom = any ? std::max<int>(*bottom, s->columnBottom[c]) : s->columnBottom[c];
        any = true;
    }
    return any;
}

}  // namespace

// A light scan thins a small ring (a 9 pt full stop) to a dotted outline: a
// piece or two of solid arc among single pixels. The pieces a column or two
// wide fall below the speck size and leave the run table, so the glyph loses
// the side of the ring they stood on; the single pixels around the arcs are
// as likely noise as ring, and the stray trim of a run glyph reaches only a
// quarter of the width (a character's thin stroke tips must stay). So a mark
// takes in the solid pieces that lie within a few columns beyond its ends,
// inside its rows and its width, and sheds stray end columns as far as they
// go; where the row trim would leave a single row of arc (the rest of the
// ring in single pixels), the rows of the mark's ink stand. A mark without a
// solid piece is emitted as any run glyph.
int EmitMarkGlyph(LineRecogState* s, int firstRun, int lastRun, int t, int b, int minColumn,
                  int maxColumn, int maxWidth) {
    const ColumnRuns& r = s->columnRuns;
    int start = r.runStart[firstRun], end = r.runEnd[lastRun], top = 0, bottom = 0;
    if (!ColumnInkRows(s, start, end, &top, &bottom))
        return EmitRunGlyph(s, firstRun, lastRun, t, b);
    minColumn = std::max(minColumn, 0);
    maxColumn = std::min(maxColumn, s->pixelStride - 1);
    for (int c = end + 1;
         c <= maxColumn && c - end - 1 <= kMarkPieceReach && c - start + 1 <= maxWidth; ++c) {
        if (!IsStrayColumn(s, c, top, bottom)) end = c;
    }
    for (int c = start - 1;
         c >= minColumn && start - c - 1 <= kMarkPieceReach && end - c + 1 <= maxWidth; --c) {
        if (!IsStrayColumn(s, c, top, bottom)) start = c;
    }
    int first = start, last = end;
    while (first < last && IsStrayColumn(s, first, top, bottom)) ++first;
    while (last > first && IsStrayColumn(s, last, top, bottom)) --last;
    // Single pixels alone are no evidence of a mark: a run glyph as any.
    if (IsStrayColumn(s, first, top, bottom)) return EmitRunGlyph(s, firstRun, lastRun, t, b);
    start = first;
    end = last;
    ColumnInkRows(s, start, end, &top, &bottom);
    TrimmedRect rect = TrimGlyphRows(s, start, end, top, bottom);
    if (rect.bottom <= rect.top && bottom > top) rect = TrimmedRect{start, end, top, bottom};
    GlyphRecord* g = NextRecord(s, rect, true);
    if (!g) return 0;
    g->shapeFlags = static_cast<uint8_t>(std::min(lastRun - firstRun + 1, 3) | s->slantFlags);
    return 1;
}

void CopyProbeResult(const ProbeResult& result, LineRecogState* s) {
    if (s->glyphCount <= 0) return;
    GlyphRecord& g = s->glyphs[s->glyphCount - 1];
    std::memcpy(g.candidates, result.ids, sizeof(g.candidates));
    std::memcpy(g.distances, result.distances, sizeof(g.distances));
}

int FindCutColumn(int lo, int hi, const LineRecogState* s) {
    lo = std::max(lo, 0);
    if (lo > hi || hi >= s->pixelStride) return lo;
    int pos = lo + (hi - lo + 1) / 2;
    int best = s->columnSpan[pos];
    for (int i = pos + 1; i < hi; ++i) {
        if (s->columnSpan[i] < best - (i - pos) / 2) {
            pos = i;
            best = s->columnSpan[i];
        }
    }
    for (int i = pos - 1; i >= lo; --i) {
        if (s->columnSpan[i] < best - (pos - i) / 2) {
            pos = i;
            best = s->columnSpan[i];
        }
    }
    return pos;
}

int FindValleyCuts(int st, int e, int* cuts, const LineRecogState* s) {
    st = std::max(st, 0);
    e = std::min(e, s->pixelStride - 1);
    if (st >= e) return 0;
    const int16_t* span = s->columnSpan;
    int left = st;
    while (left < e && span[left + 1] >= span[left]) ++left;
    int right = e;
    while (right > st && span[right - 1] >= span[right]) --right;
    int valleys[kMaxValleyCuts], peaks[kMaxValleyCuts + 1];
    int nv = 0;
    peaks[0] = left;
    int pos = left;
    while (pos < right && nv < kMaxValleyCuts) {
        while (pos < right && span[pos + 1] <= span[pos]) ++pos;
        if (pos >= right) break;
        valleys[nv] = pos;
        while (pos < right && span[pos + 1] >= span[pos]) ++pos;
        peaks[++nv] = pos;
    }
    if (nv > 0) peaks[nv] = std::max(peaks[nv], right);
    int top = std::max<int>(span[left], span[right]);
    for (int i = 0; i <= nv; ++i) top = std::max<int>(top, span[peaks[i]]);
    if (nv > kMaxValleys) return 0;
    const int depth = std::min(top, 5);
    int kept[kMaxValleyCuts], nk = 0;
    for (int i = 0; i < nv; ++i) {
        const int v = valleys[i], sv = span[v];
        if (!(st + 2 < v && v < e - 2)) continue;
        if (nv >= 3 && span[peaks[i]] - sv < depth) continue;
        if (span[peaks[i + 1]] - sv < depth) continue;
        int flat = 1;
        for (int c = v - 1; c > peaks[i] && std::abs(span[c] - sv) <= 2; --c) ++flat;
        for (int c = v + 1; c < peaks[i + 1] && std::abs(span[c] - sv) <= 2; ++c) ++flat;
        if ((flat < 3 || sv < 2) && (flat < 5 || sv < 3)) kept[nk++] = v;
    }
    std::stable_sort(kept, kept + nk, [&](int a, int b) { return span[a] < span[b]; });
    std::copy(kept, kept + nk, cuts);
    return nk;
}

int CountColumnStrokes(const LineRecogState* s, int x) {
    if (x < 0 || x >= s->pixelStride) return 0;
    int strokes = 0, previous = 0;
    for (int y = s->bandTop; y <= s->bandBottom; ++y) {
        const int ink = s->pixelMap[static_cast<size_t>(y) * s->pixelStride + x];
        if (ink && !previous) ++strokes;
        previous = ink;
    }
    return strokes;
}

int ModelRunRecognizer::Probe(int endColumn, int bottomRow, int startColumn, int topRow,
                              LineRecogState* state) {
    return ProbeGlyph(endColumn, bottomRow, model_, startColumn, topRow, state);
}

int ModelRunRecognizer::HalfWidthClass(LineRecogState* state, int run) {
    return ClassifyHalfWidthRun(state, model_, run, run);
}

int EstimatePitch(LineRecogState* s, const ChineseModel* model, int n) {
    ModelRunRecognizer recognizer(model);
    return EstimatePitch(s, &recognizer, n);
}

int EstimatePitch(LineRecogState* s, RunRecognizer* recognizer, int n) {
    ColumnRuns& r = s->columnRuns;
    int hist[kHistogramWidths] = {}, smooth[kHistogramWidths] = {};
    int widest = 0;  // M: the widest run narrower than 1.2 of its height
    const int inkH = s->inkHeight;
    for (int k = 0; k < n; ++k) {
        const int h = MeasureRunRows(s, r.runStart[k], k, r.runEnd[k]);
        r.runHeight[k] = static_cast<int16_t>(h);
        const int w = r.runWidth[k];
        if (w < (12 * h) / 10) widest = std::max(widest, w);
        r.runClass[k] = 0;
        if (w <= (3 * inkH) / 4 + 2 && h >= (inkH + 3) / 6 && h < 7 * w) {
            r.runClass[k] = static_cast<int16_t>(recognizer->HalfWidthClass(s, k));
        }
        if ((w > (2 * h) / 3 || w >= 24) && w < kHistogramWidths && r.runClass[k] == 0) ++hist[w];
    }
    for (int i = kSmoothFirst; i <= kSmoothLast; ++i) {
        for (int j = i - i / 10; j <= i + i / 10 && j < kHistogramWidths; ++j) smooth[i] += hist[j];
    }
    const int hi = (18 * inkH) / 10;
    auto peak = [&](int from, int* score) {
        int best = 0, at = 0;
        for (int i = std::max(from, 0); i < hi && i < kHistogramWidths; ++i) {
            if (hist[i] != 0 && smooth[i] >= best) {
                best = smooth[i];
                at = i;
            }
        }
        *score = best;
        return at;
    };
    int sp, tq, ur;
    int p = peak(std::max(16, inkH / 2), &sp);
    const int q = peak(12, &tq);
    if (tq > sp && q > 10 && q < p - q / 5) {
        p = q;
        sp = tq;
    }
    const int rr = peak(p + 5, &ur);
    const int reference = (rr >= (13 * p) / 10 && ur >= sp / 2 && ur > 2) ? rr : p;
    int result = reference, most = hist[reference];
    for (int i = std::max(reference - 2, 0); i <= reference + 5 && i < kHistogramWidths; ++i) {
        if (hist[i] >= most && (hist[i] > most || i > result)) {
            most = hist[i];
            result = i;
        }
    }
    if (smooth[reference] <= 2 && std::abs(result - inkH) > 5) result = inkH;
    if (result <= 5) result = inkH;
    const int smoothM = widest < kHistogramWidths ? smooth[widest] : 0;
    if (result < widest && smoothM >= smooth[reference] - 3 && smoothM > 7) result = widest;
    return BrokenScanPitch(hist, inkH, result);
}

}  // namespace glyphcore
