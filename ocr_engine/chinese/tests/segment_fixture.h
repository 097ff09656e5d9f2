// Synthetic line strips for the segmentation tests: filled rectangles on a
// byte-per-pixel map, measured the way the line driver measures a strip.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "glyphcore_chinese/records.h"
#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore::testing {

struct Rect {
    int x, top, w, h;  // columns x..x+w-1, rows top..top+h-1
};

// A strip of the given size with rectangles drawn, owning its state and map.
class SyntheticStrip {
public:
    SyntheticStrip(int width, int height, const std::vector<Rect>& rects, int direction = 'H')
        : state_(std::make_unique<LineRecogState>()),
          width_(width),
          map_(static_cast<size_t>((width + 7) / 8 * 8) * height, 0) {
        InitLineRecogState(state_.get(), 0);
        LineRecogState& s = *state_;
        s.pixelStride = (width + 7) / 8 * 8;
        s.stripHeight = height;
        s.lineBytes = (width + 7) / 8;
        s.direction = direction;
        for (const Rect& r : rects) Fill(r);
        s.pixelMap = map_.data();
    }
    void Fill(const Rect& r) {
        for (int y = r.top; y < r.top + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x)
                map_[static_cast<size_t>(y) * state_->pixelStride + x] = 1;
    }
    void Set(int x, int y, uint8_t v) {
        map_[static_cast<size_t>(y) * state_->pixelStride + x] = v;
    }
    // The driver's measures: ink rows, columns, runs and run heights, band 0..inkBottom.
    int Measure() {
        LineRecogState& s = *state_;
        s.bandTop = 0;
        s.bandBottom = s.stripHeight - 1;
        FindInkRows(&s);
        for (int x = 0; x < s.pixelStride; ++x) {
            s.columnErased[x] = 0;
            s.columnInk[x] = s.columnSpan[x] = s.columnTop[x] = s.columnBottom[x] = 0;
        }
        for (int x = 0; x < width_; ++x) {
            s.columnSpan[x] = static_cast<int16_t>(MeasureColumn(&s, x, s.inkTop, s.inkBottom));
            s.columnInk[x] = static_cast<int16_t>(BandColumnInk(&s, x));
        }
        s.bandBottom = s.inkBottom;
        const int n = FindStripRuns(&s, width_);
        for (int k = 0; k < n; ++k) {
            s.columnRuns.runHeight[k] = static_cast<int16_t>(
                MeasureRunRows(&s, s.columnRuns.runStart[k], k, s.columnRuns.runEnd[k]));
        }
        return n;
    }
    LineRecogState& state() { return *state_; }
    int width() const { return width_; }

private:
    std::unique_ptr<LineRecogState> state_;
    int width_;
    std::vector<uint8_t> map_;
};

// Packs a byte-per-pixel image (1 = ink) into 1-bit rows, MSB first.
inline std::vector<uint8_t> PackBits(const std::vector<uint8_t>& pixels, int width, int height) {
    const int bytes = (width + 7) / 8;
    std::vector<uint8_t> out(static_cast<size_t>(bytes) * height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (pixels[static_cast<size_t>(y) * width + x])
                out[y * bytes + x / 8] |= 0x80 >> (x % 8);
    return out;
}

}  // namespace glyphcore::testing
