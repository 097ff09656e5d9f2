// Fuzz target: SegmentPage on pages built from the input, and every list it
// hands out checked and freed.
//
// Input: byte 0 picks the shape, bytes 1-2 the width and 3-4 the height (each
// 1..1024), byte 5 a damage mode; the rest is page data. Mode 0 takes the data
// as raw rows (repeated to fill the page); mode 1 draws the data as a layout
// of filled boxes (four bytes a box) onto a blank page, so the segmenter sees
// text-like, rule-like and picture-like shapes; mode 2 does the same and then
// blackens a band along one edge, as a scanner border does; mode 3 damages a
// rendered two-column page (rendered once): the data flips bytes, blackens
// rows and cuts the page short.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "page_maker.h"
#include "pageseg.h"

namespace {

constexpr int kMaxSide = 1024;
constexpr size_t kHeader = 6;

void Fill(std::vector<uint8_t>& bits, int w, int h, int x0, int y0, int x1, int y1) {
    const int stride = (w + 7) / 8;
    for (int y = y0; y <= y1 && y < h; ++y)
        for (int x = x0; x <= x1 && x < w; ++x)
            bits[size_t(y) * stride + x / 8] |= uint8_t(0x80 >> (x % 8));
}

const kvtest::Image& RenderedPage() {
    static const kvtest::Image page = [] {
        pageseg_testing::ScanOptions scan;
        scan.dpi = 100;
        scan.skew_degrees = 1.5;
        return pageseg_testing::MakePage(pageseg_testing::Layout::TwoColumns, scan, 4.5, 6).image;
    }();
    return page;
}

int DamagedRendering(const uint8_t* body, size_t n) {
    const kvtest::Image& page = RenderedPage();
    std::vector<uint8_t> bits = page.data;
    int height = page.height;
    for (size_t i = 0; i + 3 <= n; i += 3) {
        const size_t at = (size_t(body[i]) << 8 | body[i + 1]) * 7 % bits.size();
        switch (body[i + 2] % 4) {
            case 0:  // flipped bits
                bits[at] ^= body[i + 2];
                break;
            case 1: {  // a black row band
                const size_t row = at / size_t(page.stride);
                for (size_t r = row; r < std::min<size_t>(row + body[i + 2] % 16, page.height); ++r)
                    std::fill_n(bits.begin() + long(r * size_t(page.stride)), page.stride, 0xFF);
                break;
            }
            case 2:  // the page cut short
                height = std::max(1, std::min(height, int(at / size_t(page.stride)) + 1));
                break;
            default:  // a white hole
                std::fill_n(bits.begin() + long(at),
                            std::min<size_t>(body[i + 2], bits.size() - at), 0);
        }
    }
    int count = 0;
    SegRegion* list = SegmentPage(bits.data(), page.width, height, 300, 0, nullptr, &count);
    for (SegRegion* r = list; r != nullptr; r = r->next)
        if (r->left < 0 || r->top < 0 || r->right >= page.width || r->bottom >= height ||
            r->left > r->right || r->top > r->bottom)
            __builtin_trap();
    FreeSegRegions(list);
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHeader) return 0;
    const int w = 1 + ((data[1] | (data[2] << 8)) % kMaxSide);
    const int h = 1 + ((data[3] | (data[4] << 8)) % kMaxSide);
    const int mode = data[5] % 4;
    if (mode == 3) return DamagedRendering(data + kHeader, size - kHeader);
    const int stride = (w + 7) / 8;
    std::vector<uint8_t> bits(size_t(stride) * h, 0);
    const uint8_t* body = data + kHeader;
    const size_t n = size - kHeader;
    if (mode == 0) {
        for (size_t i = 0; i < bits.size() && n > 0; ++i) bits[i] = body[i % n];
    } else {
        for (size_t i = 0; i + 4 <= n; i += 4) {
            const int x = body[i] * w / 256, y = body[i + 1] * h / 256;
            const int bw = 1 + body[i + 2] % 64 * (data[0] % 4 + 1);
            const int bh = 1 + body[i + 3] % 64 * (data[0] / 4 % 4 + 1);
            Fill(bits, w, h, x, y, x + bw - 1, y + bh - 1);
        }
        if (mode == 2) Fill(bits, w, h, 0, 0, data[0] % 100, h - 1);
    }
    int count = 0;
    SegRegion* list = SegmentPage(bits.data(), w, h, 300, 0, nullptr, &count);
    int seen = 0;
    for (SegRegion* r = list; r != nullptr; r = r->next, ++seen) {
        if (r->left < 0 || r->top < 0 || r->right >= w || r->bottom >= h || r->left > r->right ||
            r->top > r->bottom || r->type < SEG_TEXT || r->type > SEG_TABLE)
            __builtin_trap();
    }
    if (seen != (list ? count : 0) && !(list == nullptr && count <= 0)) __builtin_trap();
    FreeSegRegions(list);
    return 0;
}
