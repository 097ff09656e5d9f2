// Analysis context, deskew arithmetic and row access of the 1-bit image.
//
// The deskew rotation is 16.16 fixed point about a pivot. Products are taken
// in 64 bits and the result saturated to 32 bits, so coordinates of given
// lines far outside any image cannot overflow; inside the 16-bit image range
// the results equal the plain 32-bit formula.
#include <algorithm>
#include <cstdlib>
#include <limits>

#include "internal.h"

namespace tabulo {

namespace {

// Clamps to the int32_t range, so 2^40 becomes INT32_MAX; the deskew results pass through here
// after their 64-bit products.
int32_t Saturate(int64_t v) {
    if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);
}

}  // namespace

// The segment starts with one run equal to its own endpoints; merging appends the runs of absorbed
// segments, and measuring walks these runs, so the endpoints can later span more than any single
// run.
SegmentPtr MakeSegment(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t thickness) {
    auto s = std::make_unique<LineSegment>();
    s->x0 = x0;
    s->y0 = y0;
    s->x1 = x1;
    s->y1 = y1;
    s->thickness = thickness;
    s->runs.push_back(LineRun{x0, y0, x1, y1});
    return s;
}

namespace {

// Every segment and ruling list emptied.
void ClearLineLists(FormContext& ctx) {
    ctx.horizontalSegments.clear();
    ctx.verticalSegments.clear();
    ctx.horizontalBandSegments.clear();
    ctx.verticalStripeSegments.clear();
    ctx.horizontalMedium.clear();
    ctx.verticalMedium.clear();
    ctx.horizontalBorders.clear();
    ctx.verticalBorders.clear();
    ctx.horizontalRulings.clear();
    ctx.verticalRulings.clear();
}

}  // namespace

// rowBufferSize must be set before the call, because every row buffer is sized from it. Cosine
// 0x10000 with minusSine 0 is the identity rotation (1.0 in 16.16). Returns false with no buffers
// when allocation throws.
bool InitFormContext(FormContext& ctx) {
    ClearLineLists(ctx);
    ctx.rowPositionCount = 0;
    ctx.columnPositionCount = 0;
    ctx.cosine = 0x10000;
    ctx.minusSine = 0;
    ctx.pivotX = 0;
    ctx.pivotY = 0;
    ctx.columnMergeGap = 25;
    ctx.rowMergeGap = 30;
    try {
        ctx.rowBuffers.assign(kRowBufferCount,
                              std::vector<uint8_t>(static_cast<size_t>(ctx.rowBufferSize), 0));
    } catch (const std::bad_alloc&) {
        ctx.rowBuffers.clear();
        return false;
    }
    return true;
}

// shrink_to_fit gives the memory back; clear alone would keep the capacity.
void FreeRowBuffers(FormContext& ctx) {
    ctx.rowBuffers.clear();
    ctx.rowBuffers.shrink_to_fit();
}

// Only the lists are emptied; row buffers stay until FreeRowBuffers.
void ReleaseFormContext(FormContext& ctx) { ClearLineLists(ctx); }

// Rotates about the pivot. With the identity values, x=100 and y=50 give v = 100 * 65536, and v >>
// 16 returns 100; the shift floors negative values.
int32_t DeskewX(const FormContext& ctx, int32_t x, int32_t y) {
    int64_t v = (int64_t{x} - ctx.pivotX) * ctx.cosine - (int64_t{y} - ctx.pivotY) * ctx.minusSine;
    return Saturate((v >> 16) + ctx.pivotX);
}

int32_t DeskewY(const FormContext& ctx, int32_t x, int32_t y) {
    int64_t v = (int64_t{y} - ctx.pivotY) * ctx.cosine + (int64_t{x} - ctx.pivotX) * ctx.minusSine;
    return Saturate((v >> 16) + ctx.pivotY);
}

// The sum is taken in 64 bits, so two coordinates near INT32_MAX average without overflow.
static int32_t Midpoint(int32_t a, int32_t b) { return static_cast<int32_t>((int64_t{a} + b) / 2); }

// The key is the deskewed midpoint position across the line: KeyX groups vertical segments, KeyY
// horizontal ones.
int32_t KeyX(const FormContext& ctx, const LineSegment& s) {
    return DeskewX(ctx, Midpoint(s.x0, s.x1), Midpoint(s.y0, s.y1));
}

int32_t KeyY(const FormContext& ctx, const LineSegment& s) {
    return DeskewY(ctx, Midpoint(s.x0, s.x1), Midpoint(s.y0, s.y1));
}

// Copies the bytes holding pixels a..c of row y and clears the bits outside them; a <= c, and out
// must hold the returned count. For a=3, c=12: bytes 0..1, out[0] &= 0x1F, out[1] &= 0xF8 (pixels
// 8..12), count 2. When a and c share a byte, both masks hit out[0].
int32_t CopyRowSpan(const BitImage& image, int32_t y, int32_t a, int32_t c, uint8_t* out) {
    const int32_t first = a / 8, last = c / 8;
    const int32_t count = last - first + 1;
    const uint8_t* src = image.row(y) + first;
    std::copy(src, src + count, out);
    out[0] &= static_cast<uint8_t>(0xFF >> (a % 8));
    out[count - 1] &= static_cast<uint8_t>(0xFF << (7 - c % 8));
    return count;
}

// Null row entries are harmless to free, but rows must not exceed the length of rowCells.
void DestroyTable(FormTable* table) {
    if (!table) return;
    if (table->rowCells) {
        for (int32_t r = 0; r < table->rows; ++r) std::free(table->rowCells[r]);
    }
    std::free(table->rowCells);
    std::free(table->cellsPerRow);
    std::free(table);
}

}  // namespace tabulo
