// Segmentation of one Chinese text-line strip into glyph records.
//
// Method: the strip is cleaned of edge bumps and copied into a byte-per-pixel
// map; the rows that hold ink give the line's ink band, a horizontal line is
// straightened when it is slanted, and every column is measured once. The
// inked columns form column runs; thin joints inside wide runs and underlines
// below runs are cut by updating the column measures in place. The merge and
// split pass then turns the runs into glyph rectangles, which are recognised
// with the line's context.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kShaveMaxWidth = 4000;
constexpr int kShaveMaxHeight = 200;
constexpr int kShaveMinSide = 3;
constexpr int kBottomRowMinInk = 5;      // a row this inked still counts as the ink bottom
constexpr int kJointMinRunWidth = 36;    // runs narrower than this keep their joints
constexpr int kJointMargin = 6;          // columns at a run's start that are never cut
constexpr int kJointEndMargin = 7;       // likewise at its end
constexpr int kUnderlineMinHeight = 20;  // run height from which an underline is looked for
constexpr int kUnderlineMinBin = 5;      // a stroke thickness needs more columns than this
constexpr int kUnderlineMinCount = 7;    // ... and the winner more than this
constexpr int kUnderlineSpanBins = 10;
constexpr int kUnderlineReach = 64;      // columns an underline is followed either way
constexpr int kUnderlineLevelSlack = 3;  // bottom rows within this many count as the same line
constexpr int kBridgeMaxGap = 2;         // blank columns a broken stroke may leave
constexpr int kChainMaxGap = 3;          // between the flat pieces of one stroke
constexpr int kStrokeEndMaxGap = 3;      // between a cut-off stroke end and its character
constexpr int kBrokenStrokeRows = 2;     // a piece this flat is a stroke, not a character
constexpr int kThickStrokeRows = 3;      // ... and this flat when it is long for its height
constexpr int kStrokeAspect = 2;
constexpr int kStrokePieceInk = 3;   // ink of a stroke piece (three pixels in a row); less is noise
constexpr int kLoneStrokeShare = 3;  // a chain of a third of the line height is a stroke
constexpr int kStrokeLineMaxGap = 4;   // blank columns between a stroke and its lost end
constexpr int kStrokeEndShare = 4;     // a lost stroke end is shorter than a quarter of the line
constexpr int kStrokeEndColumns = 3;   // columns of the stroke that must run level with it
constexpr int kStrokeEndSteps = 3;     // pieces of one stroke end rejoined one after another
constexpr int kTrailStrokeReach = 5;   // columns past the stroke's first in which it goes on
constexpr int kSpeckHeightShare = 12;  // the merge pass drops a dot of a twelfth of the strip
constexpr int kSpeckMaxArea = 4;       // ... and a piece of this few pixels at the smallest size
constexpr int kSpeckMaxSide = 2;       // ... and one this small both ways
constexpr int kTrailPieceStrokes = 2;  // a trail piece may hold the ends of two strokes
constexpr int kBodyShareNum = 3;       // a character's body stands 3/4 of the ink height high,
constexpr int kBodyShareDen = 4;       // ... and its cut-off end above the lowest quarter
constexpr int kProbeLimitMaxStrip = 150;
constexpr int kProbeLimitMinGlyphs = 10;
constexpr uint8_t kVerticalFlag = 0x80;

// Unpacks a 1-bit row into one byte per pixel, eight pixels per table load.
void UnpackRow(const uint8_t* bits, int width, uint8_t* out) {
    static const auto kExpand = [] {
        std::array<uint64_t, 256> t{};
        for (int b = 0; b < 256; ++b) {
            uint8_t bytes[8];
            for (int i = 0; i < 8; ++i) bytes[i] = (b >> (7 - i)) & 1;
            std::memcpy(&t[b], bytes, 8);
        }
        return t;
    }();
    const int whole = width / 8;
    for (int i = 0; i < whole; ++i) std::memcpy(out + 8 * i, &kExpand[bits[i]], 8);
    for (int x = whole * 8; x < width; ++x) out[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1;
}

// Three ink neighbours forming one whole side of the 3 x 3 neighbourhood.
bool IsEdgeBump(const uint8_t* up, const uint8_t* mid, const uint8_t* down, int x) {
    const int a0 = up[x - 1], a1 = up[x], a2 = up[x + 1];
    const int l = mid[x - 1], r = mid[x + 1];
    const int b0 = down[x - 1], b1 = down[x], b2 = down[x + 1];
    if (a0 + a1 + a2 + l + r + b0 + b1 + b2 != 3) return false;
    return (a0 && a1 && a2) || (b0 && b1 && b2) || (a0 && l && b0) || (a2 && r && b2);
}

void EraseColumnBottom(LineRecogState* s, int i, int t) {
    const int bottom = s->columnBottom[i];
    const int lowest = std::max(bottom - t, 0);
    for (int y = bottom; y >= lowest; --y) {
        uint8_t* p = s->pixelMap + static_cast<size_t>(y) * s->pixelStride + i;
        if (!*p) break;
        *p = 0;
    }
    s->columnErased[i] = 1;
}

void EraseUnderlineRun(LineRecogState* s, int x, int t) {
    auto sameLevel = [&](int i) {
        return std::abs(s->columnBottom[i] - s->columnBottom[x]) < kUnderlineLevelSlack &&
               s->columnErased[i] == 0;
    };
    const int right = std::min(x + kUnderlineReach, s->pixelStride - 1);
    for (int i = x + 1; i <= right && s->columnInk[i] != 0; ++i) {
        if (sameLevel(i)) EraseColumnBottom(s, i, t);
    }
    const int left = std::max(x - kUnderlineReach, 0);
    for (int i = x; i >= left && s->columnInk[i] != 0; --i) {
        if (sameLevel(i)) EraseColumnBottom(s, i, t);
    }
}

// MeasureColumn over inkTop..inkBottom and BandColumnInk over the whole
// height for every column, in row order: the same values, read along the
// map's rows instead of down its columns.
void MeasureAllColumns(LineRecogState* s, int width) {
    const size_t stride = s->pixelStride;
    std::vector<uint8_t> seen(static_cast<size_t>(width), 0);
    int16_t* ink = s->columnInk;
    int16_t* top = s->columnTop;
    int16_t* bottom = s->columnBottom;
    // Selects and sums over whole rows (they vectorise): the last ink row
    // going down is the bottom, the last going up the top.
    for (int y = 0; y < s->stripHeight; ++y) {
        const uint8_t* row = s->pixelMap + y * stride;
        for (int x = 0; x < width; ++x) ink[x] = static_cast<int16_t>(ink[x] + row[x]);
    }
    for (int y = s->inkTop; y <= s->inkBottom; ++y) {
        const uint8_t* row = s->pixelMap + y * stride;
        const int16_t yy = static_cast<int16_t>(y);
        for (int x = 0; x < width; ++x) {
            bottom[x] = row[x] ? yy : bottom[x];
            seen[x] = static_cast<uint8_t>(seen[x] | row[x]);
        }
    }
    for (int y = s->inkBottom; y >= s->inkTop; --y) {
        const uint8_t* row = s->pixelMap + y * stride;
        const int16_t yy = static_cast<int16_t>(y);
        for (int x = 0; x < width; ++x) top[x] = row[x] ? yy : top[x];
    }
    for (int x = 0; x < width; ++x) {
        s->columnSpan[x] = seen[x] ? static_cast<int16_t>(bottom[x] - top[x] + 1) : 0;
    }
}

void MeasureAllRuns(LineRecogState* s, int n) {
    for (int k = 0; k < n; ++k) {
        s->columnRuns.runHeight[k] = static_cast<int16_t>(
            MeasureRunRows(s, s->columnRuns.runStart[k], k, s->columnRuns.runEnd[k]));
    }
}

}  // namespace

namespace {

bool ShouldShave(int width, int height) {
    if (width <= 0 || width >= kShaveMaxWidth || height <= 0 || height >= kShaveMaxHeight)
        return false;
    return !(width < kShaveMinSide && height < kShaveMinSide);
}

// The shave over a byte map of the strip as it was (stride bytes per row):
// clears the bumps in the packed strip and lists them in cleared.
void ShaveFromMap(uint8_t* line, int width, int height, const uint8_t* map, int stride,
                  std::vector<int>* cleared) {
    const int bytes = (width + 7) / 8;
    const std::vector<uint8_t> blank(static_cast<size_t>(stride), 0);
    std::vector<uint8_t> column(static_cast<size_t>(width), 0);
    std::vector<uint8_t> candidate(static_cast<size_t>(width) + sizeof(uint64_t), 0);
    auto rowAt = [&](int y) {
        return y < 0 || y >= height ? blank.data() : map + static_cast<size_t>(y) * stride;
    };
    for (int y = 0; y < height; ++y) {
        const uint8_t* up = rowAt(y - 1);
        const uint8_t* mid = rowAt(y);
        const uint8_t* down = rowAt(y + 1);
        uint8_t* out = line + static_cast<size_t>(y) * bytes;
        // Ink of each column's three rows; a pixel with exactly three ink
        // neighbours has four in its 3 x 3 box. Both passes are plain byte
        // arithmetic over the row, so they vectorise; the few candidates are
        // then tested one by one.
        for (int x = 0; x < width; ++x) column[x] = static_cast<uint8_t>(up[x] + mid[x] + down[x]);
        for (int x = 1; x < width - 1; ++x) {
            const int box = column[x - 1] + column[x] + column[x + 1];
            candidate[x] = static_cast<uint8_t>(mid[x] & (box == 4));
        }
        for (int x0 = 1; x0 < width - 1; x0 += sizeof(uint64_t)) {
            uint64_t word;
            std::memcpy(&word, &candidate[x0], sizeof word);
            if (word == 0) continue;
            const int x1 = std::min<int>(x0 + sizeof(uint64_t), width - 1);
            for (int x = x0; x < x1; ++x) {
                if (candidate[x] && IsEdgeBump(up, mid, down, x)) {
                    out[x >> 3] = static_cast<uint8_t>(out[x >> 3] & ~(0x80 >> (x & 7)));
                    cleared->push_back(y * stride + x);
                }
            }
        }
    }
    // The first pixel of the last row, nearly alone in its corner.
    const uint8_t* last = rowAt(height - 1);
    const uint8_t* above = rowAt(height - 2);
    if (last[0]) {
        const int right = width > 1 ? last[1] : 0;
        const int aboveRight = width > 1 ? above[1] : 0;
        if (above[0] + aboveRight + right < 2) {
            line[static_cast<size_t>(height - 1) * bytes] &= 0x7F;
            cleared->push_back((height - 1) * stride);
        }
    }
}

}  // namespace

void ShaveEdgePixels(uint8_t* line, int width, int height) {
    if (!ShouldShave(width, height)) return;
    const int bytes = (width + 7) / 8;
    std::vector<uint8_t> before(static_cast<size_t>(height) * width, 0);
    for (int y = 0; y < height; ++y) {
        UnpackRow(line + static_cast<size_t>(y) * bytes, width,
                  before.data() + static_cast<size_t>(y) * width);
    }
    std::vector<int> cleared;
    ShaveFromMap(line, width, height, before.data(), width, &cleared);
}

void FindInkRows(LineRecogState* s) {
    const int rows = s->stripHeight;
    long total = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* row = s->pixelMap + static_cast<size_t>(y) * s->pixelStride;
        int ink = 0;
        for (int x = 0; x < s->pixelStride; ++x) ink += row[x];
        s->rowInk[y] = static_cast<int16_t>(std::min(ink, 32767));
        total += ink;
    }
    const long half = (total / rows) / 2;
    s->inkTop = 0;
    for (int y = 0; y < rows; ++y) {
        if (s->rowInk[y] > half) {
            s->inkTop = y;
            break;
        }
    }
    s->inkBottom = rows - 1;
    for (int y = rows - 1; y >= 0; --y) {
        if (s->rowInk[y] > half || s->rowInk[y] >= kBottomRowMinInk) {
            s->inkBottom = y;
            break;
        }
    }
    s->inkHeight = s->inkBottom - s->inkTop + 1;
}

int BandColumnInk(const LineRecogState* s, int x) {
    int ink = 0;
    for (int y = s->bandTop; y <= s->bandBottom; ++y) {
        ink += s->pixelMap[static_cast<size_t>(y) * s->pixelStride + x];
    }
    return ink;
}

int MeasureColumn(LineRecogState* s, int x, int top, int bottom) {
    const uint8_t* col = s->pixelMap + x;
    const size_t stride = s->pixelStride;
    int i = top;
    while (i <= bottom && !col[i * stride]) ++i;
    if (i > bottom) {
        s->columnTop[x] = 0;
        s->columnBottom[x] = 0;
        return 0;
    }
    int j = bottom;
    while (!col[j * stride]) --j;
    int ink = 0;
    for (int y = i; y <= j; ++y) ink += col[y * stride];
    s->columnTop[x] = static_cast<int16_t>(i);
    s->columnBottom[x] = static_cast<int16_t>(j);
    s->columnInk[x] = static_cast<int16_t>(ink);
    return j - i + 1;
}

int FindStripRuns(LineRecogState* s, int width) {
    ColumnRuns& r = s->columnRuns;
    constexpr int kCleared = 256;
    std::fill_n(r.runStart, kCleared, 0);
    std::fill_n(r.runEnd, kCleared, 0);
    std::fill_n(r.runGap, kCleared, 0);
    std::fill_n(r.runWidth, kCleared, 0);
    std::fill_n(r.runTop, kCleared, 0);
    std::fill_n(r.runBottom, kCleared, static_cast<int16_t>(s->stripHeight - 1));
    width = std::min(width, kSegmentColumns);
    int n = 0;
    bool open = false;
    for (int x = 0; x < width && n < kMaxColumnRuns; ++x) {
        if (s->columnInk[x] >= 1) {
            if (!open) {
                r.runStart[n] = static_cast<int16_t>(x);
                open = true;
            }
            ++r.runWidth[n];
        } else {
            if (open) {
                r.runEnd[n] = static_cast<int16_t>(x - 1);
                open = false;
                ++n;
                if (n == kMaxColumnRuns) break;
            }
            ++r.runGap[n];
        }
    }
    if (open && n < kMaxColumnRuns) {
        r.runEnd[n] = static_cast<int16_t>(width - 1);
        ++n;
    }
    for (int k = n; k < n + 3; ++k) {
        r.runStart[k] = r.runEnd[k] = 0;
        r.runTop[k] = 0;
        r.runBottom[k] = static_cast<int16_t>(s->stripHeight - 1);
        r.runWidth[k] = kSentinelRunWidth;
        r.runGap[k] = kSentinelRunGap;
        r.runHeight[k] = 0;
        r.runClass[k] = 0;
    }
    return n;
}

bool IsColumnBlank(const uint8_t* map, int stride, int rows, int x, int row0, int row1) {
    const int from = std::max(row0, 0), to = std::min(row1, rows - 1);
    for (int y = from; y <= to; ++y) {
        if (map[static_cast<size_t>(y) * stride + x]) return false;
    }
    return true;
}

void BreakThinJoints(LineRecogState* s, int n) {
    const ColumnRuns& r = s->columnRuns;
    for (int k = 0; k < n; ++k) {
        if (r.runWidth[k] < kJointMinRunWidth || r.runWidth[k] < (3 * s->inkHeight) / 2) continue;
        for (int i = r.runStart[k] + kJointMargin; i <= r.runEnd[k] - kJointEndMargin; ++i) {
            if (s->columnInk[i] > 1) continue;
            if (!s->columnInk[i - 2] || !s->columnInk[i - 1] || !s->columnInk[i + 1] ||
                !s->columnInk[i + 2]) {
                continue;
            }
            bool cut = s->columnBottom[i + 1] < s->columnTop[i];
            const int r0 = s->columnTop[i] - 1, r1 = s->columnBottom[i] + 1;
            for (int nb : {i + 1, i - 1, i - 2, i + 2}) {
                if (cut) break;
                cut = IsColumnBlank(s->pixelMap, s->pixelStride, s->stripHeight, nb, r0, r1);
            }
            if (cut) s->columnInk[i] = 0;
        }
    }
}

namespace {

int RunInk(const LineRecogState* s, int k) {
    const ColumnRuns& r = s->columnRuns;
    int ink = 0;
    for (int x = r.runStart[k]; x <= r.runEnd[k]; ++x) ink += s->columnInk[x];
    return ink;
}

// Ink pixels among the eight around (x, y); a stroke pixel has two or more,
// stray noise fewer.
int InkNeighbours(const LineRecogState* s, int x, int y) {
    int neighbours = 0;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int yy = y + dy, xx = x + dx;
            if ((dx || dy) && yy >= 0 && yy < s->stripHeight && xx >= 0 && xx < s->pixelStride) {
                neighbours += s->pixelMap[static_cast<size_t>(yy) * s->pixelStride + xx] != 0;
            }
        }
    }
    return neighbours;
}

}  // namespace

// A scan breaks a thin horizontal stroke into flat pieces one or two columns
// apart; alone, each piece is a speck that the merge pass drops, and the
// character loses its stroke end (a dotted one-stroke character disappears).
// Consecutive flat pieces in line, up to three columns apart, form a chain
// (thin strokes fall apart further than they end near a neighbour); single
// pixels in the stroke's rows link the pieces. A chain with the ink of a
// stroke piece is rejoined, and joined to the character whose ink it meets
// across a narrow gap in its rows. Pieces at the chain's free end made only
// of stray pixels (none with two ink neighbours, as every single pixel) are
// noise beside the stroke and stay specks. A chain that meets characters on
// both sides goes to the nearer; at equal gaps it stays apart (either could
// own it). The bridged columns get the piece's rows as their measures.
bool BridgeBrokenStrokes(LineRecogState* s, int n) {
    ColumnRuns& r = s->columnRuns;
    // The rows of each piece: a run's measured rows, or the row of a lone
    // pixel (too little ink for the run measure).
    std::vector<int16_t> pieceTop(r.runTop, r.runTop + n),
        pieceBottom(r.runBottom, r.runBottom + n);
    std::vector<uint8_t> lonePixel(static_cast<size_t>(n), 0);
    for (int k = 0; k < n; ++k) {
        if (r.runWidth[k] != 1 || s->columnInk[r.runStart[k]] != 1) continue;
        for (int y = 0; y < s->stripHeight; ++y) {
            if (s->pixelMap[static_cast<size_t>(y) * s->pixelStride + r.runStart[k]]) {
                pieceTop[k] = pieceBottom[k] = static_cast<int16_t>(y);
                lonePixel[k] = 1;
                break;
            }
        }
    }
    // A piece as thick as a dot-gained stroke is flat only when it is
    // longer than a dot: twice as wide as high. A lone pixel is a link of a
    // chain, never an end of one that stays free (below).
    auto flat = [&](int k) {
        const int h = r.runHeight[k];
        return lonePixel[k] ||
               (h > 0 && (h <= kBrokenStrokeRows ||
                          (h <= kThickStrokeRows && r.runWidth[k] >= kStrokeAspect * h)));
    };
    auto gapAfter = [&](int k) { return r.runStart[k + 1] - r.runEnd[k] - 1; };
    // Ink in column x within a row of the flat piece's rows (one row of slack).
    auto meets = [&](int piece, int x) {
        return !IsColumnBlank(s->pixelMap, s->pixelStride, s->stripHeight, x, pieceTop[piece] - 1,
                              pieceBottom[piece] + 1);
    };
    auto bridge = [&](int k, int piece) {
        for (int x = r.runEnd[k] + 1; x < r.runStart[k + 1]; ++x) {
            s->columnInk[x] = 1;
            s->columnTop[x] = pieceTop[piece];
            s->columnBottom[x] = pieceBottom[piece];
            s->columnSpan[x] = static_cast<int16_t>(pieceBottom[piece] - pieceTop[piece] + 1);
        }
    };
    // Pixels of run k with two or more ink neighbours: stroke, not stray noise.
    auto solidInk = [&](int k) {
        int solid = 0;
        for (int y = pieceTop[k]; y <= pieceBottom[k]; ++y) {
            for (int x = r.runStart[k]; x <= r.runEnd[k]; ++x) {
                if (!s->pixelMap[static_cast<size_t>(y) * s->pixelStride + x]) continue;
                solid += InkNeighbours(s, x, y) >= 2;
            }
        }
        return solid;
    };
    bool bridged = false;
    for (int a = 0; a < n;) {
        if (!flat(a)) {
            ++a;
            continue;
        }
        int b = a;
        while (b + 1 < n && flat(b + 1) && gapAfter(b) <= kChainMaxGap &&
               (meets(b, r.runStart[b + 1]) || meets(b + 1, r.runEnd[b]))) {
            ++b;
        }
        const int next = b + 1;
        // A stroke end cut off whole (one solid piece as thick as a stroke,
        // shorter than a lone stroke) leaves a wider break than the breaks
        // inside a thinned stroke, whose slivers are a row high.
        const bool strokeEnd = a == b && r.runHeight[a] >= kBrokenStrokeRows &&
                               solidInk(a) >= kStrokePieceInk &&
                               r.runWidth[a] < s->inkHeight / kLoneStrokeShare;
        const int reach = strokeEnd ? kStrokeEndMaxGap : kBridgeMaxGap;
        const bool left = a > 0 && gapAfter(a - 1) <= reach && meets(a, r.runEnd[a - 1]);
        const bool right = b + 1 < n && gapAfter(b) <= reach && meets(b, r.runStart[b + 1]);
        int side = 0;  // -1 joins the character before, +1 the one after
        if (left && right) {
            const int gl = gapAfter(a - 1), gr = gapAfter(b);
            side = gl < gr ? -1 : gr < gl ? 1 : 0;
        } else {
            side = left ? -1 : right ? 1 : 0;
        }
        // The chain's free ends lose their stray pieces.
        if (side >= 0) {
            while (a <= b && solidInk(a) == 0) ++a;
        }
        if (side <= 0) {
            while (b >= a && solidInk(b) == 0) --b;
        }
        int ink = 0;
        for (int k = a; k <= b; ++k) ink += RunInk(s, k);
        if (a <= b && ink >= kStrokePieceInk &&
            (side != 0 || r.runEnd[b] - r.runStart[a] + 1 >= s->inkHeight / kLoneStrokeShare)) {
            for (int k = a; k < b; ++k) bridge(k, k);
            if (side < 0) bridge(a - 1, a);
            if (side > 0) bridge(b, b);
            bridged = bridged || side != 0 || b > a;
        }
        a = next;
    }
    return bridged;
}

namespace {

// Piece k joins the one neighbour whose gap test took it (gl or gr not
// negative): the blank columns between them become the piece's ink. Nothing
// joins when both sides or neither took it, or when the run on the other
// side lies within a stroke's reach: a piece close to it may be the start of
// that character.
bool JoinPieceToOneSide(LineRecogState* s, int n, int k, int gl, int gr) {
    const ColumnRuns& r = s->columnRuns;
    if ((gl >= 0) == (gr >= 0)) return false;
    const int other = gl >= 0 ? k + 1 : k - 1;
    if (other >= 0 && other < n) {
        const int apart =
            other > k ? r.runStart[other] - r.runEnd[k] - 1 : r.runStart[k] - r.runEnd[other] - 1;
        if (apart <= kStrokeLineMaxGap) return false;
    }
    const int from = gl >= 0 ? r.runEnd[k - 1] + 1 : r.runEnd[k] + 1;
    const int to = gl >= 0 ? r.runStart[k] : r.runStart[k + 1];
    for (int x = from; x < to; ++x) {
        s->columnInk[x] = 1;
        s->columnTop[x] = r.runTop[k];
        s->columnBottom[x] = r.runBottom[k];
        s->columnSpan[x] = static_cast<int16_t>(r.runHeight[k]);
    }
    return from < to;
}

// Joins each run k that isPiece(k) takes, and that holds a stroke piece's
// ink, to the one neighbour whose gap(k, neighbour, step) is not negative
// (step -1: the neighbour lies before it).
template <class IsPiece, class Gap>
bool JoinStrokePieces(LineRecogState* s, int n, IsPiece isPiece, Gap gap) {
    bool joined = false;
    for (int k = 0; k < n; ++k) {
        if (!isPiece(k) || RunInk(s, k) < kStrokePieceInk) continue;
        const int gl = k > 0 ? gap(k, k - 1, -1) : -1;
        const int gr = k + 1 < n ? gap(k, k + 1, 1) : -1;
        joined = JoinPieceToOneSide(s, n, k, gl, gr) || joined;
    }
    return joined;
}

}  // namespace

// A thinned horizontal stroke can lose its end to a break wider than the
// chains above bridge (four columns at 10.5 pt); the end is then dropped as a
// speck and the glyph's box falls short of the stroke. The test is the
// stroke, not the gap: a short flat piece joins the run beside it when that
// run holds, within four columns of the piece, a horizontal stroke on the
// piece's rows (three columns whose ink near those rows lies within them, a
// row of slack) at least as thick as the piece. A whole one-stroke character
// is longer than a stroke end; a piece that would extend both neighbours
// stays apart.
bool JoinStrokeEndPieces(LineRecogState* s, int n) {
    ColumnRuns& r = s->columnRuns;
    auto rowsInk = [&](int x, int y0, int y1, int* top, int* bottom) {
        y0 = std::max(y0, 0);
        y1 = std::min(y1, s->stripHeight - 1);
        for (int y = y0; y <= y1; ++y) {
            if (!s->pixelMap[static_cast<size_t>(y) * s->pixelStride + x]) continue;
            *top = std::min(*top, y);
            *bottom = std::max(*bottom, y);
        }
    };
    // The blank columns between piece k and the stroke of run nb it extends
    // (step -1: nb lies before it), or -1 when nb holds no such stroke.
    auto strokeGap = [&](int k, int nb, int step) {
        const int top = r.runTop[k], bottom = r.runBottom[k];
        const int from = step > 0 ? r.runStart[nb] : r.runEnd[nb];
        const int near = step > 0 ? r.runEnd[k] : r.runStart[k];
        int x = from;
        for (;
             (x - near) * step <= kStrokeLineMaxGap + 1 && x >= r.runStart[nb] && x <= r.runEnd[nb];
             x += step) {
            int t = s->stripHeight, b = -1;
            rowsInk(x, top - 1, bottom + 1, &t, &b);
            if (b >= 0) break;
        }
        if ((x - near) * step > kStrokeLineMaxGap + 1 || x < r.runStart[nb] || x > r.runEnd[nb])
            return -1;
        int strokeTop = s->stripHeight, strokeBottom = -1;
        for (int i = 0; i < kStrokeEndColumns; ++i) {
            const int c = x + step * i;
            if (c < r.runStart[nb] || c > r.runEnd[nb]) return -1;
            int t = s->stripHeight, b = -1;
            rowsInk(c, top - kThickStrokeRows, bottom + kThickStrokeRows, &t, &b);
            if (b < 0 || t < top - 1 || b > bottom + 1) return -1;
            strokeTop = std::min(strokeTop, t);
            strokeBottom = std::max(strokeBottom, b);
        }
        if (strokeBottom - strokeTop < bottom - top) return -1;
        return (x - near) * step - 1;
    };
    auto shortFlat = [&](int k) {
        const int h = r.runHeight[k], w = r.runWidth[k];
        const bool flat =
            h > 0 && (h <= kBrokenStrokeRows || (h <= kThickStrokeRows && w >= kStrokeAspect * h));
        return flat && w < s->inkHeight / kStrokeEndShare;
    };
    return JoinStrokePieces(s, n, shortFlat, strokeGap);
}

void BridgeBlankColumns(LineRecogState* s, int from, int to, int top, int bottom) {
    for (int x = from; x <= to; ++x) {
        if (s->columnInk[x] != 0) continue;
        s->columnInk[x] = 1;
        s->columnTop[x] = static_cast<int16_t>(top);
        s->columnBottom[x] = static_cast<int16_t>(bottom);
        s->columnSpan[x] = static_cast<int16_t>(bottom - top + 1);
    }
}

namespace {

// The runs narrow enough to be pieces of a stroke's trail, measured once,
// and the trails found beside the other runs.
class StrokeTrails {
public:
    StrokeTrails(LineRecogState* s, int n)
        : s_(s),
          r_(s->columnRuns),
          n_(n),
          inkTop_(static_cast<size_t>(n), -1),
          inkBottom_(static_cast<size_t>(n), -1),
          piece_(static_cast<size_t>(n), 0),
          speck_(static_cast<size_t>(n), 0),
          groups_(static_cast<size_t>(n)),
          groupCount_(static_cast<size_t>(n), 0) {
        for (int k = 0; k < n; ++k) MeasurePiece(k);
    }

    bool Join() {
        std::vector<Bridge> bridges;
        for (int k = 0; k < n_; ++k) {
            if (piece_[k] || r_.runHeight[k] == 0) continue;
            for (const int step : {-1, 1}) TrailBeside(k, step, &bridges);
        }
        for (const Bridge& b : bridges) BridgeBlankColumns(s_, b.from, b.to, b.top, b.bottom);
        return !bridges.empty();
    }

private:
    struct Rows {
        int16_t top, bottom;
    };
    struct Bridge {
        int from, to, top, bottom;  // columns to fill and the stroke's rows
    };

    bool Pixel(int x, int y) const {
        return s_->pixelMap[static_cast<size_t>(y) * s_->pixelStride + x] != 0;
    }
    // Any ink of run k on row y.
    bool RowInk(int k, int y) const {
        for (int x = r_.runStart[k]; x <= r_.runEnd[k]; ++x)
            if (Pixel(x, y)) return true;
        return false;
    }

    // The ink rows of a run narrow enough to be a piece of a trail (a lone
    // pixel has no measured height, so rows are read off the map).
    void MeasurePiece(int k) {
        if (r_.runWidth[k] >= s_->inkHeight / kStrokeEndShare) return;
        for (int x = r_.runStart[k]; x <= r_.runEnd[k]; ++x) {
            if (s_->columnInk[x] == 0) continue;
            if (inkTop_[k] < 0 || s_->columnTop[x] < inkTop_[k]) inkTop_[k] = s_->columnTop[x];
            inkBottom_[k] = std::max(inkBottom_[k], s_->columnBottom[x]);
        }
        if (inkTop_[k] < 0) return;
        // As the merge pass measures it (rows with too little ink left out).
        const int w = r_.runWidth[k], h = std::max<int>(r_.runHeight[k], 0);
        const int dot = s_->stripHeight / kSpeckHeightShare - 1;
        speck_[k] = (w <= dot && h <= dot) || w * h <= kSpeckMaxArea ||
                    (w <= kSpeckMaxSide && h <= kSpeckMaxSide);
        // Its ink rows in groups split by blank rows: one stroke, or the ends
        // of two strokes in the same columns.
        int count = 0;
        bool thin = true;
        for (int y = inkTop_[k]; y <= inkBottom_[k] && thin;) {
            if (!RowInk(k, y)) {
                ++y;
                continue;
            }
            int end = y;
            while (end < inkBottom_[k] && RowInk(k, end + 1)) ++end;
            thin = count < kTrailPieceStrokes && end - y < kThickStrokeRows;
            if (thin) groups_[k][count++] = {static_cast<int16_t>(y), static_cast<int16_t>(end)};
            y = end + 1;
        }
        groupCount_[k] = static_cast<uint8_t>(thin ? count : 0);
        piece_[k] = groupCount_[k] > 0;
    }

    // Rows top..bottom of column x's ink near rows y0..y1 when that ink is a
    // thin stroke lying on those rows (one row of slack), else false.
    bool ThinStroke(int x, int y0, int y1, int* top, int* bottom) const {
        int t = s_->stripHeight, b = -1;
        const int from = std::max(y0 - kThickStrokeRows, 0);
        const int to = std::min(y1 + kThickStrokeRows, s_->stripHeight - 1);
        for (int y = from; y <= to; ++y) {
            if (!Pixel(x, y)) continue;
            t = std::min(t, y);
            b = std::max(b, y);
        }
        if (b < 0 || t < y0 - 1 || b > y1 + 1) return false;
        *top = t;
        *bottom = b;
        return true;
    }
    bool Solid(int k) const {
        for (int x = r_.runStart[k]; x <= r_.runEnd[k]; ++x) {
            for (int y = inkTop_[k]; y <= inkBottom_[k]; ++y) {
                if (Pixel(x, y) && InkNeighbours(s_, x, y) >= 2) return true;
            }
        }
        return false;
    }
    // Blank columns between run a and run b (either order).
    int Apart(int a, int b) const {
        return a < b ? r_.runStart[b] - r_.runEnd[a] - 1 : r_.runStart[a] - r_.runEnd[b] - 1;
    }

    // The stroke's first column in run k, on the side of step: ink on the
    // rows of one of the near piece's strokes no more than four blank
    // columns from the piece, a thin stroke there and in a column after.
    bool StrokeStart(int k, int step, int* top, int* bottom) const {
        const int nearPiece = k + step;
        const int edge = step < 0 ? r_.runEnd[nearPiece] : r_.runStart[nearPiece];
        bool found = false;
        for (int g = 0; g < groupCount_[nearPiece] && !found; ++g) {
            const Rows rows = groups_[nearPiece][g];
            int c = step < 0 ? r_.runStart[k] : r_.runEnd[k];
            for (; std::abs(c - edge) - 1 <= kStrokeLineMaxGap && c >= r_.runStart[k] &&
                   c <= r_.runEnd[k];
                 c -= step) {
                if (IsColumnBlank(s_->pixelMap, s_->pixelStride, s_->stripHeight, c, rows.top - 1,
                                  rows.bottom + 1)) {
                    continue;
                }
                found = ThinStroke(c, rows.top, rows.bottom, top, bottom);
                break;
            }
            for (int i = 1; found && i <= kTrailStrokeReach; ++i) {
                const int x = c - step * i;
                int t = 0, b = 0;
                if (x >= r_.runStart[k] && x <= r_.runEnd[k] &&
                    ThinStroke(x, *top, *bottom, &t, &b))
                    break;
                if (i == kTrailStrokeReach) found = false;
            }
        }
        return found;
    }

    // Every piece from run k's neighbour to last has a stroke on the
    // stroke's rows, its other stroke, if any, clear of them, and some piece
    // is one the merge pass drops as a speck.
    bool TrailIsLevel(int k, int last, int step, int top, int bottom) const {
        bool level = true, dropped = false;
        for (int j = k + step; j != last + step && level; j += step) {
            bool on = false;
            for (int g = 0; g < groupCount_[j] && level; ++g) {
                const Rows rows = groups_[j][g];
                const bool inside = rows.top >= top - 1 && rows.bottom <= bottom + 1;
                const bool clear =
                    rows.bottom < top - kThickStrokeRows || rows.top > bottom + kThickStrokeRows;
                on = on || inside;
                level = inside || clear;
            }
            level = level && on;
            dropped = dropped || speck_[j];
        }
        return level && dropped;
    }

    // The trail of pieces beside run k on the side of step, if it continues
    // one of run k's strokes.
    void TrailBeside(int k, int step, std::vector<Bridge>* bridges) const {
        int last = k;  // the trail's far end
        for (int j = k + step; j >= 0 && j < n_ && piece_[j]; j += step) {
            if (Apart(last, j) > kStrokeLineMaxGap) break;
            last = j;
        }
        if (last == k) return;
        const int beyond = last + step;
        if (beyond >= 0 && beyond < n_ && Apart(last, beyond) <= kStrokeLineMaxGap) return;
        int top = 0, bottom = 0;
        if (!StrokeStart(k, step, &top, &bottom)) return;
        if (!TrailIsLevel(k, last, step, top, bottom)) return;
        while (last != k && !Solid(last)) last -= step;
        if (last == k) return;
        const int extent =
            step < 0 ? r_.runEnd[k] - r_.runStart[last] + 1 : r_.runEnd[last] - r_.runStart[k] + 1;
        if (extent > s_->inkHeight) return;
        if (step < 0) {
            bridges->push_back({r_.runStart[last], r_.runStart[k] - 1, top, bottom});
        } else {
            bridges->push_back({r_.runEnd[k] + 1, r_.runEnd[last], top, bottom});
        }
    }

    LineRecogState* s_;
    const ColumnRuns& r_;
    int n_;
    std::vector<int16_t> inkTop_, inkBottom_;
    std::vector<uint8_t> piece_, speck_;
    std::vector<std::array<Rows, kTrailPieceStrokes>> groups_;
    std::vector<uint8_t> groupCount_;
};

}  // namespace

// A light scan thins a horizontal stroke end to a trail of pixels and short
// pieces, each break up to four columns wide; as specks they are dropped and
// the glyph's box falls short of its stroke. A trail joins the run beside it
// when it continues one of that run's horizontal strokes: every piece is
// narrower than a quarter of the ink height and holds a stroke of at most
// three rows within a row of the stroke's rows (and at most one more such
// stroke clear of them: two strokes of one character, as the top and bottom
// of 卫, can end in the same columns); the stroke itself is thin where the
// trail meets it and goes on level in the columns after. The run and its
// trail together fit in one character's box (the line's ink height) measured
// from the run's far edge, and the trail ends more than four columns from the
// next run beyond it (a trail between two characters could belong to
// either). Pieces at the trail's free end made only of stray pixels stay
// apart. Some piece of the trail is one the merge pass drops as a speck: a
// trail of larger pieces stands in the run table, where the merge pass joins
// it by its probes (a whole character may read worse than its part, and
// would then be cut).
bool JoinStrokeTrails(LineRecogState* s, int n) {
    if (n < 2) return false;
    return StrokeTrails(s, n).Join();
}

// A thin horizontal stroke that crosses an upright (the right arm of the
// stroke of 寸 in 时 at 9 pt) can lose the stretch beside the upright: its
// end stands apart, as thick as the stroke and a few columns long, too short
// for the flat pieces above, and the upright's run ends in columns that have
// no ink on the stroke's rows. The end joins the run whose first ink on its
// rows (a row of slack), within three blank columns of it, is an upright
// reaching above and below it by its own height; the run on its other side
// must lie farther than a stroke's reach. Beside a stroke that runs on (the
// left end of a broken top stroke) there is no such upright.
bool JoinCrossedStrokeEnds(LineRecogState* s, int n) {
    ColumnRuns& r = s->columnRuns;
    // Blank columns on piece k's rows between it and an upright of run nb
    // that crosses them (step -1: nb lies before it), or -1.
    auto uprightGap = [&](int k, int nb, int step) {
        const int near = step > 0 ? r.runEnd[k] : r.runStart[k];
        const int top = r.runTop[k], bottom = r.runBottom[k], h = bottom - top + 1;
        for (int d = 1; d <= kStrokeEndMaxGap + 1; ++d) {
            const int x = near + step * d;
            if (x < r.runStart[nb] || x > r.runEnd[nb]) continue;
            if (IsColumnBlank(s->pixelMap, s->pixelStride, s->stripHeight, x, top - 1,
                              bottom + 1)) {
                continue;
            }
            // The upright may lean: its columns next to this one count.
            int inkTop = s->stripHeight, inkBottom = -1;
            for (int c = x, i = 0;
                 i < kStrokeEndColumns && c >= r.runStart[nb] && c <= r.runEnd[nb];
                 ++i, c += step) {
                if (s->columnInk[c] == 0) continue;
                inkTop = std::min<int>(inkTop, s->columnTop[c]);
                inkBottom = std::max<int>(inkBottom, s->columnBottom[c]);
            }
            const bool crosses = inkTop <= top - h && inkBottom >= bottom + h;
            return crosses ? d - 1 : -1;
        }
        return -1;
    };
    auto shortPiece = [&](int k) {
        const int h = r.runHeight[k], w = r.runWidth[k];
        return h >= kBrokenStrokeRows && h <= kThickStrokeRows &&
               w < s->inkHeight / kStrokeEndShare;
    };
    return JoinStrokePieces(s, n, shortPiece, uprightGap);
}

// A light scan can cut the right end off a character whose strokes there are
// thin: the hook of 冖 with the end of the long stroke of 子 in 字, the right
// ends of 串, four or five columns standing one or two blank columns after
// the body. Too tall for the stroke-end joins, the piece stays a narrow run,
// and the merge pass keeps the body alone by its width (the body is 4P/5
// wide). The piece joins the run before it when it is narrower than a quarter
// of the ink height and lies within that run's rows, the run is a
// character's body (3/4 of the ink height high), the piece ends above the
// lowest quarter of the ink band (letters, digits and marks after a character
// reach lower), the two fit one character's box (the ink height) and the
// next run lies more than four columns away. Only pieces after a body join: a
// piece before one as often ends the character before it. Horizontal lines
// only: the row tests are those of a horizontal line's letters and marks.
bool JoinCharacterEndPieces(LineRecogState* s, int n) {
    if (s->direction != kHorizontalLine) return false;
    const ColumnRuns& r = s->columnRuns;
    const int inkH = s->inkHeight;
    auto endOf = [&](int k) {
        const int body = k - 1;
        if (body < 0 || r.runStart[k] - r.runEnd[body] - 1 > kBridgeMaxGap) return -1;
        if (kBodyShareDen * r.runHeight[body] < kBodyShareNum * inkH) return -1;
        if (r.runTop[k] < r.runTop[body] || r.runBottom[k] > r.runBottom[body]) return -1;
        if (kBodyShareDen * (r.runBottom[k] - s->inkTop) >= kBodyShareNum * inkH) return -1;
        if (r.runEnd[k] - r.runStart[body] + 1 > inkH) return -1;
        return r.runStart[k] - r.runEnd[body] - 1;
    };
    bool joined = false;
    for (int k = 1; k < n; ++k) {
        if (r.runHeight[k] <= 0 || kStrokeEndShare * r.runWidth[k] >= inkH) continue;
        joined = JoinPieceToOneSide(s, n, k, endOf(k), -1) || joined;
    }
    return joined;
}

void RemoveUnderline(LineRecogState* s, int first, int end) {
    int bins[kUnderlineSpanBins + 1] = {};
    for (int x = first; x < end; ++x) ++bins[std::min<int>(s->columnSpan[x], kUnderlineSpanBins)];
    int thickness = 0, most = kUnderlineMinBin;
    for (int v = 1; v < kUnderlineSpanBins; ++v) {
        if (bins[v] > most) {
            most = bins[v];
            thickness = v;
        }
    }
    if (thickness == 0 || most <= kUnderlineMinCount) return;
    const int reach = (s->bandBottom - s->bandTop + 1) / 4;
    for (int x = first; x < end; ++x) {
        if (s->columnSpan[x] > thickness + 1) continue;
        if (s->bandBottom - s->columnBottom[x] > reach) continue;
        s->columnSpan[x] = 0;
        EraseUnderlineRun(s, x, thickness + 1);
        s->columnInk[x] = 0;
    }
}

int MeasureRunRows(LineRecogState* s, int first, int k, int last) {
    ColumnRuns& r = s->columnRuns;
    r.runTop[k] = r.runBottom[k] = 0;
    if (first < 0 || last < 0 || first >= s->pixelStride || last >= s->pixelStride) return 0;
    int columnSum = 0;
    for (int x = first; x <= last; ++x) columnSum += s->columnInk[x];
    const int needed = columnSum > 9 ? 6 : 2;
    auto rowInk = [&](int y) {
        const uint8_t* p = s->pixelMap + static_cast<size_t>(y) * s->pixelStride;
        int ink = 0;
        for (int x = first; x <= last; ++x) ink += p[x];
        return ink;
    };
    int sum = 0, lastBlank = -1, y = s->bandTop;
    for (; y <= s->bandBottom; ++y) {
        const int ink = rowInk(y);
        if (ink == 0) lastBlank = y;
        sum += ink;
        if (sum >= needed) break;
    }
    if (y > s->bandBottom) return 0;
    const int top = lastBlank >= 0 ? lastBlank + 1 : s->bandTop;
    sum = 0;
    lastBlank = -1;
    for (y = s->bandBottom; y >= s->bandTop; --y) {
        const int ink = rowInk(y);
        if (ink == 0) lastBlank = y;
        sum += ink;
        if (sum >= needed) break;
    }
    if (y < s->bandTop) return 0;
    const int bottom = lastBlank >= 0 ? lastBlank - 1 : s->bandBottom;
    // Sparse pixels split by blank rows can leave the two scans crossed: no
    // body of ink to measure, as when the ink never reaches the threshold.
    if (bottom < top) return 0;
    r.runTop[k] = static_cast<int16_t>(top);
    r.runBottom[k] = static_cast<int16_t>(bottom);
    return bottom - top + 1;
}

int SegmentChineseLine(uint8_t* line, int height, const ChineseModel* model, int width,
                       int direction, LineRecogState* s) {
    if (!line || !s || width < kMinStripSide || width > kMaxStripWidth || height < kMinStripSide ||
        height > kMaxStripHeight) {
        return 0;
    }
    const int stride = ((width + 7) / 8) * 8;
    uint8_t* map = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * height, 1));
    if (!map) return 0;
    s->pixelMap = map;
    s->pixelStride = stride;
    s->stripHeight = height;
    s->lineBytes = (width + 7) / 8;
    // The map is the shaved strip: unpack the strip, shave it from the
    // unpacked copy, and clear the same pixels in the map.
    for (int y = 0; y < height; ++y) {
        UnpackRow(line + static_cast<size_t>(y) * s->lineBytes, width,
                  map + static_cast<size_t>(y) * stride);
    }
    if (ShouldShave(width, height)) {
        std::vector<int> cleared;
        ShaveFromMap(line, width, height, map, stride, &cleared);
        for (int p : cleared) map[p] = 0;
    }
    s->direction = direction;
    s->glyphCount = 0;
    s->slantFlags = 0;
    s->bandTop = 0;
    s->bandBottom = height - 1;
    s->inkTop = 0;
    s->inkBottom = height - 1;
    FindInkRows(s);
    if (direction == kHorizontalLine) {
        s->slantFlags = static_cast<uint8_t>(4 * DetectSlant(map, stride, height));
    }
    // Columns past the strip's width (up to the stride) read as blank.
    for (int x = 0; x < stride; ++x) {
        s->columnErased[x] = 0;
        s->columnInk[x] = 0;
        s->columnSpan[x] = 0;
        s->columnTop[x] = s->columnBottom[x] = 0;
    }
    MeasureAllColumns(s, width);
    int n = FindStripRuns(s, width);
    MeasureAllRuns(s, n);
    n = FindStripRuns(s, width);
    BreakThinJoints(s, n);
    n = FindStripRuns(s, width);
    MeasureAllRuns(s, n);
    s->bandTop = s->inkTop;
    s->bandBottom = s->inkBottom;
    for (int k = 0; k < n; ++k) {
        const ColumnRuns& r = s->columnRuns;
        const int h = MeasureRunRows(s, r.runStart[k], k, r.runEnd[k]);
        s->columnRuns.runHeight[k] = static_cast<int16_t>(h);
        if (r.runWidth[k] > 3 * h && h >= kUnderlineMinHeight) {
            RemoveUnderline(s, r.runStart[k], r.runEnd[k]);
        }
    }
    s->bandTop = 0;
    s->bandBottom = s->inkBottom;
    n = FindStripRuns(s, width);
    MeasureAllRuns(s, n);
    if (BridgeBrokenStrokes(s, n)) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    for (int step = 0; step < kStrokeEndSteps && JoinStrokeEndPieces(s, n); ++step) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    if (JoinCrossedStrokeEnds(s, n)) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    if (JoinStrokeTrails(s, n)) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    if (JoinLoneStrokePieces(s, n, width)) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    if (JoinCharacterEndPieces(s, n)) {
        n = FindStripRuns(s, width);
        MeasureAllRuns(s, n);
    }
    ResolveColumnRuns(s, model, n);
    if (s->probeLimitMode == 1 && s->stripHeight < kProbeLimitMaxStrip &&
        s->probeCount >= 2 * s->glyphCount + 1 && s->glyphCount >= kProbeLimitMinGlyphs) {
        s->glyphCount = 0;
        s->lineAbandoned = 1;
    }
    for (int i = 0; i < s->glyphCount; ++i) {
        GlyphRecord& g = s->glyphs[i];
        g.lineTop = static_cast<uint16_t>(s->inkTop);
        g.lineHeight = static_cast<uint16_t>(s->inkHeight);
        g.spaceCount = -1;
        if (direction == kVerticalLine) g.shapeFlags |= kVerticalFlag;
    }
    const int kept = RecognizeChineseGlyphs(s->glyphs, model, map, stride, height, s->glyphCount,
                                            direction == kVerticalLine ? 1 : 0, s->probeLimitMode,
                                            s->probeCount, &s->lineAbandoned);
    s->glyphCount = std::max(kept, 0);  // fewer when split pieces were read as one
    std::free(map);
    s->pixelMap = nullptr;
    return s->glyphCount;
}

}  // namespace glyphcore
