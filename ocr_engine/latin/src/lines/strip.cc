// Line strips and word columns. A strip is built by ORing the page ink of a
// line's provisional word boxes into a byte-aligned image, then following each
// stroke that leaves a box upward or downward (ascenders, descenders) and
// copying the rectangle it reaches, and bars found below gaps between letters.
// Word ranges come from blank column runs wider than a fifth of the ink
// height (at least 20 columns); very wide ranges are cut at a least-ink column.
#include "glyphcore_latin/lines/strip.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bit_tables.h"
#include "list_copy.h"

namespace glyphcore {
namespace {

// Page images here are packed one bit per pixel, leftmost column in the high bit, with rows
// PackedStride bytes apart; FindProfileCuts alone reads one byte per pixel. LineStripLimits turns
// the lines above and below into per-column row bounds, and CollectLatinLineStrip takes such
// bounds to stop the strokes it follows while it ORs page ink into a fresh strip through
// OrBitRect, using ColumnOccupancy for letter gaps and FollowStroke and GapBarBelow to decide what
// else to copy. FindWordColumns splits a packed strip into a linked list of column ranges,
// CutWordImage copies one range out on byte boundaries, and FindProfileCuts picks cut columns from
// vertical ink extents. Every buffer or list returned comes from malloc or calloc and is left to
// the caller.
constexpr int kMinWordGap = 20;        // blank columns that always part two words
constexpr int kWordGapDivisor = 5;     // or a fifth of the ink height
// A range that is cut is wider than this, so every column the cut search reads, up to first + 599,
// lies inside it.
constexpr int kWideRange = 602;        // ranges wider than this are cut
constexpr int kCutSearchFrom = 500;    // the least-ink search starts at most here
constexpr int kCutSearchEnd = 600;     // and ends before this
constexpr int kCutFallbackFrom = 100;  // second search window
constexpr int kCutFallbackEnd = 499;
constexpr int kBarByteBits = 2;     // a row is flagged with more ink bits in a byte
constexpr double kBarAspect = 1.5;  // flagged rows span less than width / 1.5
// A piece between profile cuts survives only if its peak extent is at least this much above the
// larger of its two end extents.
constexpr int kProfileCutMinRise = 5;
// Divisors of the line height: the strip reaches a quarter of it above and
// below the line, and strokes are followed that far out of a word box.
constexpr int kStripMarginDiv = 4;
// Divisors of the strip height: gaps narrower than a quarter of it do not
// part the occupancy, a followed stroke spreads by a third of it a row, and
// the rectangle copied around it reaches a quarter of it a side.
constexpr int kOccupancyGapDiv = 4, kStrokeSpreadDiv = 3, kStrokeMarginDiv = 4;
// A bar is looked for below a gap narrower than one and a half word heights,
// down to a third of that height under the word.
constexpr int kBarGapNum = 3, kBarGapDen = 2, kBarDepthDiv = 3;
// Profile cuts: an image this narrow has none; a cut column's ink spans under
// a quarter of the rows, and the piece between cuts rises to a third of them.
constexpr int kProfileMinWidth = 3, kCutExtentDiv = 4, kPieceRiseDiv = 3;

int Clamp(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }

// Column x is bit 0x80 >> (x & 7) of byte x >> 3; true when any column of the inclusive range is
// inked.
bool RowRangeInk(const uint8_t* row, int left, int right) {
    for (int x = left; x <= right; ++x)
        if (row[x >> 3] & (0x80 >> (x & 7))) return true;
    return false;
}

// Follows a stroke from column range [x0, x1] of row `edge` away from it
// (dir -1 up, +1 down) for at most maxSteps rows, not beyond `limit`; the
// range widens along contiguous ink by at most `spread` columns a side.
// Returns the farthest row reached (edge when none) and the range of the
// first row beyond the edge in firstSpan.
int FollowStroke(const uint8_t* image, int stride, int width, int edge, int dir, int maxSteps,
                 int limit, int x0, int x1, int spread, int* lo, int* hi, int* firstRight) {
    // The tracked range only ever widens, because each row's hits are joined to the previous
    // range; firstRight stays x1 when the first row beyond the edge already ends the walk.
    int reached = edge;
    *lo = x0;
    *hi = x1;
    *firstRight = x1;
    for (int i = 1; i <= maxSteps; ++i) {
        const int y = edge + dir * i;
        // The limit row itself is still examined; only rows past it stop the walk.
        if ((dir < 0 && y < limit) || (dir > 0 && y > limit)) break;
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        const int a = std::max(0, *lo - 1), b = std::min(width - 1, *hi + 1);
        int found = -1;
        // The window is the previous range plus one column a side, so diagonally touching ink
        // continues the stroke; found is its leftmost inked column and the next loop finds its
        // rightmost.
        for (int x = a; x <= b && found < 0; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) found = x;
        // A row with no ink in the window ends the stroke, leaving reached at the last inked row.
        if (found < 0) break;
        int l = std::min(*lo, found), r = std::max(*hi, found);
        int last = found;
        for (int x = found + 1; x <= b; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) last = x;
        r = std::max(r, last);
        for (int k = 0; k < spread && l > 0 && (row[(l - 1) >> 3] & (0x80 >> ((l - 1) & 7))); ++k)
            --l;
        for (int k = 0;
             k < spread && r < width - 1 && (row[(r + 1) >> 3] & (0x80 >> ((r + 1) & 7))); ++k)
            ++r;
        *lo = l;
        *hi = r;
        if (i == 1) *firstRight = r;
        reached = y;
    }
    return reached;
}

}  // namespace

// Nodes built by FindWordColumns come from malloc; the whole list is handed to FreeNodeList.
void FreeWordRanges(WordRange* ranges) { FreeNodeList(ranges); }

void OrBitRect(const uint8_t* src, int srcStride, int top, int bottom, int left, int right,
               uint8_t* dst, int dstStride, int dstX, int dstY) {
    // A source byte lands on at most two destination bytes, shifted by the
    // offset between the two column origins; white bytes are passed over.
    const int b0 = left >> 3, b1 = right >> 3;
    // offset may be negative: copying from column 13 to column 0 gives the first byte at = -5, q =
    // -1 and shift 3, and with only columns 13 to 15 set, v >> 3 is zero, so d[-1] is never
    // written.
    const int offset = dstX - left;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* s = src + static_cast<size_t>(y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(dstY + y - top) * dstStride;
        for (int b = b0; b <= b1; ++b) {
            while (b + 8 <= b1 && EightWhiteBytes(s + b)) b += 8;
            unsigned v = s[b];
            if (b == b0) v &= LeadMask(left);
            if (b == b1) v &= TrailMask(right);
            if (v == 0) continue;
            const int at = 8 * b + offset;  // destination column of the byte's first pixel
            const int q = at >> 3, shift = at & 7;
            // With shift 0 the byte lands whole on d[q] and low is zero, so the byte after it is
            // not touched.
            const unsigned high = v >> shift, low = (v << (8 - shift)) & 0xFFu;
            if (high != 0) d[q] |= static_cast<uint8_t>(high);
            if (low != 0) d[q + 1] |= static_cast<uint8_t>(low);
        }
    }
}

// Clips the inclusive rectangle to the image first, so boxes hanging off any edge are accepted; an
// empty clip clears nothing.
void ClearBitRect(uint8_t* image, int width, int height, int top, int bottom, int left, int right) {
    top = std::max(top, 0);
    left = std::max(left, 0);
    bottom = std::min(bottom, height - 1);
    right = std::min(right, width - 1);
    const int stride = PackedStride(width);
    for (int y = top; y <= bottom; ++y) {
        uint8_t* row = image + static_cast<size_t>(y) * stride;
        for (int x = left; x <= right; ++x) row[x >> 3] &= static_cast<uint8_t>(~(0x80 >> (x & 7)));
    }
}

// Fills counts[0 .. right - left] with the inked rows of each column and returns that column
// count; counts must hold that many entries, and an empty rectangle returns 0 and leaves counts
// untouched.
int ColumnInkCounts(const uint8_t* image, int stride, int top, int bottom, int left, int right,
                    int32_t* counts) {
    if (right < left || bottom < top) return 0;
    std::fill(counts, counts + (right - left + 1), 0);
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        for (int x = left; x <= right; ++x)
            if (row[x >> 3] & (0x80 >> (x & 7))) ++counts[x - left];
    }
    return right - left + 1;
}

// A column is 1 when any row has ink in it, found by ORing whole bytes down the rows; then each
// blank run shorter than minRun is filled, including runs at either end. With minRun 4, 1 1 0 0 0
// 1 0 0 0 0 becomes 1 1 1 1 1 1 0 0 0 0.
void ColumnOccupancy(const uint8_t* image, int stride, int top, int bottom, int left, int right,
                     int minRun, uint8_t* out) {
    const int n = right - left + 1;
    if (n <= 0) return;
    // Whole bytes from left's byte to right's are ORed, but only bits from left to right reach
    // out.
    std::vector<uint8_t> bytes(static_cast<size_t>(right / 8 - left / 8 + 1), 0);
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        for (int b = left / 8; b <= right / 8; ++b) bytes[b - left / 8] |= row[b];
    }
    for (int x = left; x <= right; ++x)
        out[x - left] = (bytes[x / 8 - left / 8] & (0x80 >> (x & 7))) ? 1 : 0;
    for (int x = 0; x < n;) {
        if (out[x]) {
            ++x;
            continue;
        }
        int e = x;
        while (e < n && !out[e]) ++e;
        if (e - x < minRun) std::fill(out + x, out + e, 1);
        x = e;
    }
}

// rows and columns are inclusive pairs read through PairFirst and PairLast; the box is ORed into a
// zeroed buffer at column 0 with stride PackedStride of the box width, and null comes back for an
// empty box or failed allocation.
uint8_t* CopyBitBox(const uint8_t* image, int width, int32_t rows, int32_t columns) {
    const int top = PairFirst(rows), bottom = PairLast(rows);
    const int left = PairFirst(columns), right = PairLast(columns);
    if (bottom < top || right < left) return nullptr;
    const int w = right - left + 1;
    const int outStride = PackedStride(w);
    auto* out =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(outStride) * (bottom - top + 1), 1));
    if (out == nullptr) return nullptr;
    OrBitRect(image, PackedStride(width), top, bottom, left, right, out, outStride, 0, 0);
    return out;
}

// upper[x] ends one row below the lowest glyph of previousLine over column x, 0 when none, and
// lower[x] one row above the highest word of the line after `line`, height - 1 when none; the
// previous line is measured by glyph boxes, the next by word boxes, and both arrays must hold
// width entries.
void LineStripLimits(const LatinLine* previousLine, int16_t* upper, int16_t* lower,
                     const LatinLine* line, int height, int width) {
    std::fill(upper, upper + width, 0);
    std::fill(lower, lower + width, static_cast<int16_t>(height - 1));
    if (previousLine != nullptr)
        for (const LatinWord* w = previousLine->words; w != nullptr; w = w->next)
            for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                for (int x = std::max<int>(g->left, 0); x <= std::min<int>(g->right, width - 1);
                     ++x)
                    upper[x] = static_cast<int16_t>(std::max<int>(upper[x], g->bottom + 1));
    const LatinLine* next = line != nullptr ? line->next : nullptr;
    if (next != nullptr)
        for (const LatinWord* w = next->words; w != nullptr; w = w->next)
            for (int x = std::max<int>(w->left, 0); x <= std::min<int>(w->right, width - 1); ++x)
                lower[x] = static_cast<int16_t>(std::min<int>(lower[x], w->top - 1));
}

// Accepts the window top to *bottomIO, left to right when it holds a mark that fills its inked
// columns solidly, is flagged on fewer rows than two thirds of its width, ends above the window's
// last row and is not joined sideways to a longer ink run; on success *bottomIO receives the
// possibly raised bottom row.
bool GapBarBelow(const uint8_t* image, int width, int height, int top, int* bottomIO, int left,
                 int right) {
    const int stride = PackedStride(width);
    int bottom = std::min(*bottomIO, height - 1);
    if (top > bottom || left > right || left < 0 || right >= width) return false;
    const int b0 = left / 8, b1 = right / 8;
    // m0 keeps columns from left to the end of its byte and m1 columns up to right; for right & 7
    // == 0, 0xFF00 >> 1 truncates to 0x80, the column right alone.
    const uint8_t m0 = static_cast<uint8_t>(0xFFu >> (left & 7));
    const uint8_t m1 = static_cast<uint8_t>(0xFF00u >> ((right & 7) + 1));
    auto masked = [&](const uint8_t* row, int b) -> uint8_t {
        uint8_t v = row[b];
        if (b == b0) v &= m0;
        if (b == b1) v &= m1;
        return v;
    };
    auto innerInk = [&](int y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        for (int b = b0 + 1; b < b1; ++b)
            if (row[b]) return true;
        return false;
    };
    auto endInk = [&](int y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        return masked(row, b0) != 0 || masked(row, b1) != 0;
    };
    // When the bottom row has ink in its inner bytes, bottom rises above every consecutive such
    // row and the window ends there; ink only in its end bytes means no bar.
    if (innerInk(bottom)) {
        while (bottom >= top && innerInk(bottom)) --bottom;
        if (bottom < top) return false;
    } else if (endInk(bottom)) {
        return false;
    }
    // profile ORs each masked byte down the rows; a row is flagged when one of its bytes holds
    // three or more ink bits.
    std::vector<uint8_t> profile(static_cast<size_t>(b1 - b0 + 1), 0);
    int firstFlag = -1, lastFlag = -1;
    for (int y = top; y <= bottom; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * stride;
        bool flag = false;
        for (int b = b0; b <= b1; ++b) {
            const uint8_t v = masked(row, b);
            profile[b - b0] |= v;
            if (__builtin_popcount(v) > kBarByteBits) flag = true;
        }
        if (flag) {
            if (firstFlag < 0) firstFlag = y;
            lastFlag = y;
        }
    }
    // No flagged row, or a flagged last row, means no bar.
    if (firstFlag < 0 || lastFlag == bottom) return false;
    int first = -1, last = -1;
    for (int x = left; x <= right; ++x)
        if (profile[x / 8 - b0] & (0x80 >> (x & 7))) {
            if (first < 0) first = x;
            last = x;
        }
    if (first < 0) return false;
    // Between the first and last inked profile column the inner bytes must be full, the first byte
    // inked from first to its end, and the last byte must hold at least last & 7 ink bits.
    for (int b = first / 8 + 1; b < last / 8; ++b)
        if (profile[b - b0] != 0xFF) return false;
    if (first / 8 != last / 8) {
        if (__builtin_popcount(profile[first / 8 - b0]) < 8 - (first & 7)) return false;
        if (__builtin_popcount(profile[last / 8 - b0]) < (last & 7)) return false;
    }
    const int barWidth = last - first + 1;
    // Example: a bar 30 columns wide passes only when fewer than 20 rows are flagged, since 30 /
    // 1.5 = 20.
    if (!(lastFlag - firstFlag + 1 < barWidth / kBarAspect)) return false;
    // Ink that runs on beyond the rectangle belongs to something larger.
    int overhang = 0;
    // overhang is shared by both sides, so the test caps their combined run; each side walks
    // outward while some pixel lies within one row of the previous column's ink span, which also
    // tracks slanted ink.
    for (int dir = -1; dir <= 1; dir += 2) {
        int x = dir < 0 ? left - 1 : right + 1;
        int lo = firstFlag, hi = lastFlag;
        while (x >= 0 && x < width && overhang <= barWidth) {
            int nlo = -1, nhi = -1;
            for (int y = std::max(0, lo - 1); y <= std::min(height - 1, hi + 1); ++y)
                if (PixelAt(image, stride, x, y)) {
                    if (nlo < 0) nlo = y;
                    nhi = y;
                }
            if (nlo < 0) break;
            lo = nlo;
            hi = nhi;
            ++overhang;
            x += dir;
        }
    }
    if (overhang > barWidth) return false;
    *bottomIO = bottom;
    return true;
}

// *stripOut ends null or holding a calloc'd strip of (box->right - box->left + 1) / 8 bytes a row
// and box->bottom - box->top + 1 rows; box is filled before allocation, so it is set even when the
// strip is null.
void CollectLatinLineStrip(const uint8_t* image, int width, int height, const LatinWord* words,
                           uint8_t** stripOut, StripBox* box, const int16_t* upper,
                           const int16_t* lower, int32_t lineRows, int32_t lineColumns,
                           int32_t boxRows, int32_t boxColumns) {
    *stripOut = nullptr;
    // Caller boxes are clipped to the image.
    const int boxTop = std::max(PairFirst(boxRows), 0);
    const int boxBottom = std::min(PairLast(boxRows), height - 1);
    const int lineTop = std::max(PairFirst(lineRows), boxTop);
    const int lineBottom = std::min(PairLast(lineRows), boxBottom);
    const int boxLeft = std::max(PairFirst(boxColumns), 0);
    const int boxRight = std::min(PairLast(boxColumns), width - 1);
    const int lineLeft = std::max(PairFirst(lineColumns), boxLeft);
    const int lineRight = std::min(PairLast(lineColumns), boxRight);
    if (lineTop > lineBottom || lineLeft > lineRight) return;
    const int h = lineBottom - lineTop + 1;
    // The strip adds up to a quarter of the line height above and below, less where the caller box
    // ends sooner: h = 40 gives q = 10, and with lineTop - boxTop = 6, up is 6.
    const int q = h / kStripMarginDiv;
    const int up = std::min(q, lineTop - boxTop);
    const int down = std::min(q, boxBottom - lineBottom);
    box->top = static_cast<int16_t>(lineTop - up);
    box->bottom = static_cast<int16_t>(lineBottom + down);
    // Columns widen to whole bytes so the strip stride is exact: lineLeft 13 and lineRight 50 give
    // 8 to 55, six bytes a row.
    box->left = static_cast<int16_t>((lineLeft / 8) * 8);
    box->right = static_cast<int16_t>(((lineRight + 8) / 8) * 8 - 1);
    const int sh = h + up + down;
    const int sStride = (box->right - box->left + 1) / 8;
    auto* strip = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(sStride) * sh, 1));
    if (strip == nullptr) return;
    const int stride = PackedStride(width);
    // box->right may pass the last page column, so page reads stop at width - 1 and the rest of
    // the strip stays white.
    const int colLo = box->left, colHi = std::min<int>(box->right, width - 1);
    // orPage clips a page rectangle to the strip before ORing it in at the same strip position, so
    // stroke and bar rectangles below can be passed unclipped.
    auto orPage = [&](int top, int bottom, int left, int right) {
        top = std::max(top, static_cast<int>(box->top));
        bottom = std::min(bottom, static_cast<int>(box->bottom));
        left = std::max(left, colLo);
        right = std::min(right, colHi);
        if (top > bottom || left > right) return;
        OrBitRect(image, stride, top, bottom, left, right, strip, sStride, left - box->left,
                  top - box->top);
    };
    std::vector<uint8_t> occupancy;
    for (const LatinWord* p = words; p != nullptr; p = p->next) {
        const int pTop = std::max<int>(p->top, box->top),
                  pBottom = std::min<int>(p->bottom, box->bottom);
        const int pLeft = std::max<int>(p->left, colLo), pRight = std::min<int>(p->right, colHi);
        if (pTop > pBottom || pLeft > pRight) continue;
        orPage(pTop, pBottom, pLeft, pRight);
        // occupancy is indexed by x - occLeft and is taken from the strip, so ink already ORed in
        // here by earlier words or strokes counts as well.
        const int occLeft = (pLeft / 8) * 8;
        occupancy.assign(static_cast<size_t>(pRight - occLeft + 1), 0);
        ColumnOccupancy(strip, sStride, pTop - box->top, pBottom - box->top, occLeft - box->left,
                        pRight - box->left, sh / kOccupancyGapDiv, occupancy.data());
        // Strokes leaving the box upward, then downward.
        for (int dir = -1; dir <= 1; dir += 2) {
            const int edge = dir < 0 ? pTop : pBottom;
            const int limit = dir < 0 ? boxTop : boxBottom;
            // An edge already on the caller box limit has no row to follow into.
            if ((dir < 0 && edge - 1 < limit) || (dir > 0 && edge + 1 > limit)) continue;
            const uint8_t* edgeRow = image + static_cast<size_t>(edge) * stride;
            const uint8_t* nextRow = image + static_cast<size_t>(edge + dir) * stride;
            for (int x = pLeft; x <= pRight; ++x) {
                if (!(edgeRow[x >> 3] & (0x80 >> (x & 7)))) continue;
                // Only edge pixels with ink directly or diagonally beyond the box start a follow.
                if (!RowRangeInk(nextRow, std::max(x - 1, 0), std::min(x + 1, width - 1))) continue;
                // The stop row is the tighter of the caller box edge and the neighbouring line's
                // bound for this column.
                int stop = limit;
                if (dir < 0 && upper != nullptr) stop = std::max(stop, static_cast<int>(upper[x]));
                if (dir > 0 && lower != nullptr) stop = std::min(stop, static_cast<int>(lower[x]));
                int lo, hi, firstRight;
                // At most q rows are followed, the same depth as the strip's margin, and the
                // copied rectangle is held to the line's columns by Clamp.
                const int reached = FollowStroke(image, stride, width, edge, dir, q, stop, x, x,
                                                 sh / kStrokeSpreadDiv, &lo, &hi, &firstRight);
                if (reached != edge) {
                    const int l = Clamp(lo - sh / kStrokeMarginDiv, lineLeft, lineRight);
                    const int r = Clamp(hi + sh / kStrokeMarginDiv, lineLeft, lineRight);
                    if (dir < 0)
                        orPage(reached, edge - 1, l, r);
                    else
                        orPage(edge + 1, reached, l, r);
                }
                // Jumping to the right end of the first row beyond the edge keeps one stroke from
                // being followed again from each of its edge pixels.
                x = std::max(x, firstRight);
            }
        }
        // Bars below the gaps between letters.
        const int span = pBottom - pTop;
        // Each blank occupancy run [x, g1] inside the word is a letter gap.
        for (int x = pLeft; x <= pRight;) {
            if (occupancy[x - occLeft]) {
                ++x;
                continue;
            }
            int g1 = x;
            while (g1 + 1 <= pRight && !occupancy[g1 + 1 - occLeft]) ++g1;
            // The bar window reaches a third of the word height below the word's bottom row,
            // bounded by up and the caller box: span 20 gives (20 + 2) / 3 = 7 rows.
            int bottom = std::min({pBottom + (span + 2) / kBarDepthDiv, pBottom + up, boxBottom});
            // Only gaps with 2 * (g1 - x) < 3 * span are tried, so span 20 needs g1 - x under 30;
            // GapBarBelow may raise bottom, and only the rows it leaves are copied.
            if (kBarGapDen * (g1 - x) < kBarGapNum * span &&
                GapBarBelow(image, width, height, pBottom, &bottom, x, g1))
                orPage(pBottom, bottom, x, g1);
            x = g1 + 1;
        }
    }
    *stripOut = strip;
}

// Counts rows from the first to the last with ink in the range's columns; with no ink both stay -1
// and the result is 1.
int ColumnRangeInkHeight(const uint8_t* strip, int stride, const WordRange* range) {
    int first = -1, last = -1;
    for (int y = range->top; y <= range->bottom && first < 0; ++y)
        if (RowRangeInk(strip + static_cast<size_t>(y) * stride, range->first, range->last))
            first = y;
    for (int y = range->bottom; y >= range->top && last < 0; --y)
        if (RowRangeInk(strip + static_cast<size_t>(y) * stride, range->first, range->last))
            last = y;
    return last - first + 1;
}

// n is the strip width in pixels and sh its row count; every node spans rows 0 to sh - 1, and when
// a malloc fails the ranges built so far are returned.
WordRange* FindWordColumns(const uint8_t* strip, int n, int sh) {
    if (strip == nullptr || n <= 0 || sh <= 0) return nullptr;
    const int stride = PackedStride(n);
    std::vector<int32_t> cols(static_cast<size_t>(n), 0);
    int firstRow = -1, lastRow = -1;
    for (int y = 0; y < sh; ++y) {
        const uint8_t* row = strip + static_cast<size_t>(y) * stride;
        bool any = false;
        for (int b = 0; b < stride; ++b) {
            while (b + 8 < stride && EightWhiteBytes(row + b)) b += 8;
            unsigned v = row[b];
            if (b == stride - 1) v &= TrailMask(n - 1);
            any |= v != 0;
            // Each set bit adds one to its column: bit position p from countr_zero is column 8 * b
            // + 7 - p, since the leftmost pixel is the high bit.
            for (; v != 0; v &= v - 1) ++cols[static_cast<size_t>(8 * b + 7 - std::countr_zero(v))];
        }
        if (any) {
            if (firstRow < 0) firstRow = y;
            lastRow = y;
        }
    }
    // f is the ink height, 1 for a strip without ink; the gap that parts words is f / 5 or 20,
    // whichever is larger, so f = 150 gives 30.
    const int f = lastRow - firstRow + 1;
    const int e = std::max(f / kWordGapDivisor, kMinWordGap);
    WordRange* head = nullptr;
    WordRange** tail = &head;
    auto emit = [&](int first, int last) {
        auto* r = static_cast<WordRange*>(std::malloc(sizeof(WordRange)));
        if (r == nullptr) return false;
        *r = WordRange{0, static_cast<int16_t>(sh - 1), static_cast<int16_t>(first),
                       static_cast<int16_t>(last), nullptr};
        *tail = r;
        tail = &r->next;
        return true;
    };
    // c is the first column of the current blank run and d the column before the range being
    // built, so each range begins at d + 1.
    int c = -1, d = -1;
    bool emitted = false;
    for (int k = 0; k < n; ++k) {
        if (cols[k] == 0) {
            if (c < 0) c = k;
            continue;
        }
        // A run parts words only when longer than e. A long first run starting at column 0 is left
        // out of the first range; otherwise the range ends on the run's first blank column and the
        // next starts at ink column k, so with e 20, blanks 100 to 121 before ink at 122 end a
        // range at 100 and start one at 122.
        if (c >= 0 && k - c > e) {
            if (!emitted && c < 1) {
                d = k - 1;
            } else {
                if (!emit(d + 1, c)) return head;
                emitted = true;
                d = k - 1;
            }
        }
        c = -1;
    }
    // The last range ends on the first column of a trailing blank run, or at n - 1 when ink
    // reaches the end; an all-blank strip yields the single range 0 to 0.
    if (!emit(d + 1, c > d ? c : n - 1)) return head;

    // Small ranges (dots, stray marks) join a neighbour.
    WordRange* prev = nullptr;
    for (WordRange* r = head; r != nullptr;) {
        const int w = r->last - r->first;
        const int g = ColumnRangeInkHeight(strip, stride, r);
        // A range is small when narrower than the ink height, with ink shorter than twice its
        // width and under half the ink height: with f 60, w 10 and ink height 15 qualify. The
        // first range joins the next, later ones join the previous, a lone range stays, and a
        // range that absorbs another is not tested again.
        if (w < f && g < 2 * w && 2 * g < f) {
            if (prev == nullptr && r->next != nullptr) {
                WordRange* next = r->next;
                next->first = r->first;
                std::free(r);
                head = next;
                prev = next;
                r = next->next;
                continue;
            }
            if (prev != nullptr) {
                prev->last = r->last;
                prev->next = r->next;
                std::free(r);
                r = prev->next;
                continue;
            }
        }
        prev = r;
        r = r->next;
    }

    // Very wide ranges are cut at a column of least ink.
    for (WordRange* r = head; r != nullptr; r = r->next) {
        // Each pass searches from first + min(500, width / 2) to first + 599 and takes the first
        // blank column, else the least-ink one, replaced by any strictly smaller count from first
        // + 100 to first + 499. Column m is dropped: 0 to 1000 cut at 540 leaves 0 to 539 and 541
        // to 1000, and the new node is checked next.
        while (r->last - r->first > kWideRange) {
            const int first = r->first;
            int m = -1;
            bool blank = false;
            for (int x = first + std::min(kCutSearchFrom, (r->last - first) / 2);
                 x < first + kCutSearchEnd; ++x) {
                if (m < 0 || cols[x] < cols[m]) m = x;
                if (cols[x] == 0) {
                    blank = true;
                    break;
                }
            }
            if (!blank)
                for (int x = first + kCutFallbackFrom; x <= first + kCutFallbackEnd; ++x)
                    if (cols[x] < cols[m]) m = x;
            auto* rest = static_cast<WordRange*>(std::malloc(sizeof(WordRange)));
            if (rest == nullptr) return head;
            *rest = WordRange{0, static_cast<int16_t>(sh - 1), static_cast<int16_t>(m + 1), r->last,
                              r->next};
            r->last = static_cast<int16_t>(m - 1);
            r->next = rest;
            r = rest;
        }
    }
    return head;
}

// Copies strip columns *start to *end into a malloc'd image of whole bytes, clears bits outside
// them, and rewrites *start and *end to the byte-aligned columns copied; start 13 and end 50 copy
// 8 to 55, six bytes a row, with masks 0x07 and 0xE0. A negative start, end before start, no rows
// or failed allocation return null and leave *start and *end alone.
uint8_t* CutWordImage(int sh, int16_t* end, int16_t* start, const uint8_t* strip, int stripWidth) {
    const int s0 = *start, e0 = *end;
    const int s = (s0 / 8) * 8;
    // The end is capped at the last column of the strip's final byte.
    const int e = std::min(((e0 + 8) / 8) * 8 - 1, ((stripWidth + 7) / 8) * 8 - 1);
    if (s0 < 0 || e0 < s0 || sh <= 0) return nullptr;
    const int bytes = (e - s + 1) / 8;
    const int sStride = PackedStride(stripWidth);
    auto* out = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bytes) * sh));
    if (out == nullptr) return nullptr;
    for (int y = 0; y < sh; ++y) {
        uint8_t* row = out + static_cast<size_t>(y) * bytes;
        std::memcpy(row, strip + static_cast<size_t>(y) * sStride + s / 8, bytes);
        row[0] &= static_cast<uint8_t>(0xFFu >> (s0 - s));
        row[bytes - 1] &= static_cast<uint8_t>(0xFF00u >> ((e0 & 7) + 1));
    }
    *start = static_cast<int16_t>(s);
    *end = static_cast<int16_t>(e);
    return out;
}

// image is w columns by r rows, one byte per pixel with nonzero as ink and rows w bytes apart.
// Candidates are columns where the vertical ink extent turns from falling to rising, and pruning
// merges pieces whose peak does not stand out from their ends; up to kMaxProfileCuts interior cuts
// go to cuts and their count is returned.
int FindProfileCuts(int w, const uint8_t* image, int r, int* cuts) {
    if (w <= kProfileMinWidth) return 0;
    std::vector<int> ext(static_cast<size_t>(w), 0), runs(static_cast<size_t>(w), 0);
    for (int x = 0; x < w; ++x) {
        int first = -1, last = -1, n = 0;
        bool in = false;
        for (int y = 0; y < r; ++y) {
            const bool ink = image[static_cast<size_t>(y) * w + x] != 0;
            if (ink) {
                if (first < 0) first = y;
                last = y;
                if (!in) ++n;
            }
            in = ink;
        }
        ext[x] = first < 0 ? 0 : last - first + 1;
        runs[x] = n;
    }
    // The end columns get extent 0 so they act as the outer boundaries of the first and last
    // piece.
    ext[0] = 0;
    ext[w - 1] = 0;
    std::vector<int> list{0};
    bool fell = false;
    // fell records a drop since the last candidate, so a flat stretch between a fall and a rise
    // still yields one candidate, at its last column; it is kept only with one vertical ink run
    // and an extent under a quarter of r.
    for (int x = 1; x <= w - 2; ++x) {
        if (ext[x] > ext[x + 1]) fell = true;
        if (ext[x] < ext[x + 1] && fell) {
            fell = false;
            if (runs[x] == 1 && kCutExtentDiv * ext[x] < r) list.push_back(x);
        }
    }
    list.push_back(w - 1);
    for (size_t i = 0; i + 1 < list.size();) {
        const int a = list[i], b = list[i + 1];
        int M = 0;
        for (int x = a + 1; x < b; ++x) M = std::max(M, ext[x]);
        const int m = std::max(ext[a], ext[b]);
        // With r 40 a piece needs a peak of at least 13, at least twice and 5 above its larger
        // end: ends 4 and 6 need 13 or more.
        if (M >= m + kProfileCutMinRise && M >= 2 * m && M >= r / kPieceRiseDiv) {
            ++i;
            continue;
        }
        // When only the two outer boundaries remain, a failing sole piece ends the loop and no
        // cuts are returned.
        if (list.size() <= 2) break;
        // Otherwise the failing piece loses its end with the larger extent, except that columns 0
        // and w - 1 always stay; stepping back then tests the merged piece against its left
        // neighbour again.
        if (ext[b] >= ext[a] && i + 1 < list.size() - 1)
            list.erase(list.begin() + static_cast<long>(i) + 1);
        else if (i > 0)
            list.erase(list.begin() + static_cast<long>(i));
        else
            list.erase(list.begin() + static_cast<long>(i) + 1);
        if (i > 0) --i;
    }
    int n = 0;
    for (size_t i = 1; i + 1 < list.size() && n < kMaxProfileCuts; ++i) cuts[n++] = list[i];
    return n;
}

}  // namespace glyphcore
