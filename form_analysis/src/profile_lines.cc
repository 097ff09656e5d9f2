// Ruling extraction for the projection-profile fallback: the ruling scan in
// its fallback variant, distribution with limits that follow the image size,
// and a narrow erase (the run's row and its two neighbours, or the column
// and its two neighbours) of every segment that ended in a ruling.
#include <algorithm>

#include "profiles.h"

namespace tabulo {

namespace {

constexpr int32_t kMinProfileScanWidth = 20;
constexpr int32_t kShortStripe = 51;  // stripes shorter than this are dropped

void ClearPixel(uint8_t* bits, int32_t stride, int32_t x, int32_t y) {
    bits[static_cast<size_t>(y) * static_cast<size_t>(stride) + static_cast<size_t>(x / 8)] &=
        static_cast<uint8_t>(~(0x80u >> (x % 8)));
}

void EraseNarrow(uint8_t* bits, int32_t width, int32_t height, LineSegment& segment,
                 bool horizontal) {
    const int32_t stride = (width + 7) / 8;
    // Along the run and across it: x and y for a horizontal segment.
    const int32_t alongSize = horizontal ? width : height, acrossSize = horizontal ? height : width;
    for (const LineRun& run : segment.runs) {
        const int32_t c = std::clamp(horizontal ? run.y0 : run.x0, 0, acrossSize - 1);
        const int32_t a0 = std::clamp(horizontal ? run.x0 : run.y0, 0, alongSize - 1);
        const int32_t a1 = std::clamp(horizontal ? run.x1 : run.y1, 0, alongSize - 1);
        for (int32_t line : {c, c + 1, c - 1}) {
            if (line < 0 || line >= acrossSize) continue;
            for (int32_t a = a0; a <= a1; ++a) {
                if (horizontal)
                    ClearPixel(bits, stride, a, line);
                else
                    ClearPixel(bits, stride, line, a);
            }
        }
    }
    segment.runs.clear();
}

void EraseList(uint8_t* bits, int32_t w, int32_t h, SegmentList& list, bool horizontal) {
    for (auto& s : list) EraseNarrow(bits, w, h, *s, horizontal);
}

}  // namespace

int ExtractLineSegments(FormContext& ctx, uint8_t* bits, int32_t width, int32_t height, int32_t x0,
                        int32_t y0, int32_t x1, int32_t y1) {
    if (x1 - x0 < kMinProfileScanWidth) return -1;
    ctx.cosine = 0x10000;
    ctx.minusSine = 0;
    ctx.pivotX = ctx.pivotY = 0;
    const BitImage image{((width + 7) / 8) * 8, height, bits};
    try {
        const size_t n = static_cast<size_t>(x1 / 8 - x0 / 8 + 1);
        std::vector<std::vector<uint8_t>> rows(kWindowRows, std::vector<uint8_t>(n, 0));
        uint8_t* window[kWindowRows];
        for (int i = 0; i < kWindowRows; ++i) window[i] = rows[static_cast<size_t>(i)].data();
        ScanPieces(ctx, x0, y0, x1, y1, image, window, true);
        DistributionLimits limits;
        limits.mediumHorizontal = std::min(2 * width / 3, 200);
        limits.shortHorizontal = std::min(width / 2, 100);
        limits.mediumVertical = std::min(2 * height / 3, 200);
        limits.shortVertical = std::min(height / 3, 160);
        limits.shortStripe = kShortStripe;
        limits.checkRulingCount = false;
        DistributeSegments(ctx, limits);
        // The segments stay in their rulings for their positions.
        for (auto& r : ctx.horizontalRulings) EraseList(bits, width, height, r, true);
        for (auto& r : ctx.verticalRulings) EraseList(bits, width, height, r, false);
        return 0;
    } catch (const std::bad_alloc&) {
        for (auto& r : ctx.horizontalRulings) EraseList(bits, width, height, r, true);
        for (auto& r : ctx.verticalRulings) EraseList(bits, width, height, r, false);
        EraseList(bits, width, height, ctx.horizontalMedium, true);
        EraseList(bits, width, height, ctx.verticalMedium, false);
        ReleaseFormContext(ctx);
        return -1;
    }
}

}  // namespace tabulo
