#include "pipeline/reversed_bands.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "image/binarize.h"
#include "image/text_scale.h"
#include "pipeline/page_bits.h"
#include "pipeline/pipeline.h"

namespace {

// White print on a dark band (a heading or a table's header row set in
// reverse) comes out of pageseg set aside with the rules and pictures. A
// set-aside region whose solid core holds a row of light holes of a letter's
// size, and little other light texture (a photograph's), is read as text:
// its core is rewritten as the letters in ink on paper. A bar without
// letters, and a picture, stay set aside.
// The core's columns (rows) hold ink over 1 / kBandProfileDiv of the
// region's height (the core's width); gaps of light columns under half the
// band's height (a letter's stem) are the band's own.
constexpr int32_t kBandProfileDiv = 4;
// The core is mostly ink: over kBandMinInk of its pixels.
constexpr double kBandMinInk = 0.5;
// Letters reach a fifth of the band's height at least, and kBandMinLetterPx.
constexpr int32_t kBandLetterDiv = 5;
constexpr int32_t kBandMinLetterPx = 6;
// Letters: at most kBandLetterAspect times as wide as high (joined bold
// capitals), of heights within half and one and a half the median's.
constexpr int32_t kBandLetterAspect = 4;
// Letters in a row: at least kBandMinRow, their bottoms within
// 1 / kBandBaselineDiv of a letter's height of one another.
constexpr int32_t kBandMinRow = 3;
constexpr int32_t kBandBaselineDiv = 5;
// Light marks from 1 / kBandMarkDiv of a letter's height are dots and stops;
// smaller ones, the scan's specks.
constexpr int32_t kBandMarkDiv = 4;
// A band runs along its line: kBandMinAspect times as wide as high at least.
constexpr int32_t kBandMinAspect = 2;

// The longest run of indices whose count reaches `least`, bridging runs of
// at most `gap` indices below it; false when none.
bool LongestDenseRun(const std::vector<int32_t>& counts, int32_t least, int32_t gap, int32_t* from,
                     int32_t* to) {
    int32_t bestFrom = -1, bestTo = -2, start = -1, lastDense = -1;
    for (int32_t i = 0; i < static_cast<int32_t>(counts.size()); ++i) {
        if (counts[i] < least) continue;
        if (start < 0 || i - lastDense - 1 > gap) start = i;
        lastDense = i;
        if (i - start > bestTo - bestFrom) bestFrom = start, bestTo = i;
    }
    if (bestFrom < 0) return false;
    *from = bestFrom, *to = bestTo;
    return true;
}

// The light components of a band's rectangle (8-connected), less those
// joining its edges (the paper round a band the rectangle overreaches); with
// `bits`, those at least `keepFrom` high in ink on paper, rows of
// RowBytesOf(w).
struct ReversedPrint {
    std::vector<InkBox> boxes;
    std::vector<uint8_t> bits;
};

ReversedPrint ReadReversedCore(const uint8_t* page, int32_t width, int32_t left, int32_t top,
                               int32_t w, int32_t h, bool withBits, int32_t keepFrom) {
    ReversedPrint out;
    const size_t stride = RowBytesOf(w);
    if (withBits) out.bits.assign(stride * static_cast<size_t>(h), 0);
    // 1: light and not yet reached.
    std::vector<uint8_t> light(static_cast<size_t>(w) * h, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            light[static_cast<size_t>(y) * w + x] = !InkAt(page, width, left + x, top + y);
    std::vector<int32_t> stack, pixels;
    for (int32_t start = 0; start < w * h; ++start) {
        if (light[start] != 1) continue;
        light[start] = 0;
        stack.assign(1, start);
        pixels.clear();
        InkBox box{w, h, -1, -1};
        while (!stack.empty()) {
            const int32_t i = stack.back();
            stack.pop_back();
            pixels.push_back(i);
            const int32_t x = i % w, y = i / w;
            box.left = std::min(box.left, x), box.right = std::max(box.right, x);
            box.top = std::min(box.top, y), box.bottom = std::max(box.bottom, y);
            for (int32_t dy = -1; dy <= 1; ++dy)
                for (int32_t dx = -1; dx <= 1; ++dx) {
                    const int32_t nx = x + dx, ny = y + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    const int32_t n = ny * w + nx;
                    if (light[n] == 1) light[n] = 0, stack.push_back(n);
                }
        }
        if (box.left == 0 || box.top == 0 || box.right == w - 1 || box.bottom == h - 1) continue;
        out.boxes.push_back(box);
        if (!withBits || box.bottom - box.top + 1 < keepFrom) continue;
        for (const int32_t i : pixels) {
            const int32_t x = i % w, y = i / w;
            out.bits[static_cast<size_t>(y) * stride + (x >> 3)] |=
                static_cast<uint8_t>(0x80u >> (x & 7));
        }
    }
    return out;
}

// The solid core of a set-aside region when it holds a row of letters in
// light print; false otherwise.
struct ReversedBand {
    int32_t left, top, right, bottom;
    int32_t letter;  // median letter height
};

bool ReversedBandCore(const uint8_t* bits, int32_t width, const SegRegion& r, ReversedBand* band) {
    const int32_t rw = r.right - r.left + 1, rh = r.bottom - r.top + 1;
    if (rw < kBandMinLetterPx || rh < kBandMinLetterPx) return false;
    std::vector<int32_t> cols(rw, 0);
    for (int32_t y = r.top; y <= r.bottom; ++y)
        for (int32_t x = 0; x < rw; ++x) cols[x] += InkAt(bits, width, r.left + x, y);
    int32_t cl = 0, cr = 0;
    if (!LongestDenseRun(cols, std::max(1, rh / kBandProfileDiv), rh / 2, &cl, &cr)) return false;
    const int32_t cw = cr - cl + 1;
    std::vector<int32_t> rows(rh, 0);
    for (int32_t y = 0; y < rh; ++y)
        for (int32_t x = cl; x <= cr; ++x) rows[y] += InkAt(bits, width, r.left + x, r.top + y);
    int32_t rt = 0, rb = 0;
    if (!LongestDenseRun(rows, std::max(1, cw / kBandProfileDiv), 0, &rt, &rb)) return false;
    const int32_t ch = rb - rt + 1;
    if (ch < 2 * kBandMinLetterPx || cw < kBandMinAspect * ch) return false;
    const int32_t x0 = r.left + cl, y0 = r.top + rt;
    int64_t ink = 0;
    for (int32_t y = rt; y <= rb; ++y) ink += rows[y];
    if (static_cast<double>(ink) < kBandMinInk * cw * ch) return false;
    const std::vector<InkBox> boxes = ReadReversedCore(bits, width, x0, y0, cw, ch, false, 0).boxes;
    std::vector<int32_t> heights;
    for (const InkBox& b : boxes) {
        const int32_t bh = b.bottom - b.top + 1, bw = b.right - b.left + 1;
        if (bh >= std::max(kBandMinLetterPx, ch / kBandLetterDiv) && bw <= kBandLetterAspect * bh)
            heights.push_back(bh);
    }
    if (static_cast<int32_t>(heights.size()) < kBandMinRow) return false;
    std::nth_element(heights.begin(), heights.begin() + heights.size() / 2, heights.end());
    const int32_t median = heights[heights.size() / 2];
    // Letters against everything else light: marks under half a letter's
    // height and larger shapes.
    int32_t others = 0, marks = 0;
    std::vector<InkBox> letters;
    for (const InkBox& b : boxes) {
        const int32_t bh = b.bottom - b.top + 1, bw = b.right - b.left + 1;
        if (2 * bh < median) {
            marks += bh * kBandMarkDiv >= median;
            continue;
        }
        if (2 * bh <= 3 * median && bw <= kBandLetterAspect * bh) {
            letters.push_back(b);
        } else {
            ++others;
        }
    }
    const auto letterCount = static_cast<int32_t>(letters.size());
    if (others * 2 > letterCount || marks > letterCount) return false;
    // Letters follow one another along a line: each starts within a letter's
    // height of the last, on its baseline. Most letters stand in such runs
    // of kBandMinRow or more; a photograph's blotches scatter.
    std::sort(letters.begin(), letters.end(),
              [](const InkBox& a, const InkBox& b) { return a.left < b.left; });
    const int32_t tolerance = std::max(2, median / kBandBaselineDiv);
    struct Run {
        InkBox last;
        int32_t length;
    };
    std::vector<Run> runs;
    for (const InkBox& b : letters) {
        Run* into = nullptr;
        for (Run& run : runs) {
            const int32_t gap = b.left - run.last.right - 1;
            if (gap <= median && 2 * gap >= -median &&
                std::abs(b.bottom - run.last.bottom) <= tolerance) {
                into = &run;
                break;
            }
        }
        if (into == nullptr) {
            runs.push_back(Run{b, 1});
        } else {
            into->last = b;
            ++into->length;
        }
    }
    int32_t inRows = 0;
    for (const Run& run : runs)
        if (run.length >= kBandMinRow) inRows += run.length;
    if (inRows < kBandMinRow || 2 * inRows < letterCount) return false;
    *band = ReversedBand{x0, y0, x0 + cw - 1, y0 + ch - 1, median};
    return true;
}

// The grey level at a point of the source pixels, interpolated between the
// four pixels around it (edge pixels repeated); a colour pixel's level is the
// mean of its three bytes.
double GreyAt(const BandGrey& g, double x, double y) {
    x = std::clamp(x, 0.0, g.width - 1.0), y = std::clamp(y, 0.0, g.height - 1.0);
    const auto x0 = static_cast<int32_t>(x), y0 = static_cast<int32_t>(y);
    const int32_t x1 = std::min(x0 + 1, g.width - 1), y1 = std::min(y0 + 1, g.height - 1);
    const double fx = x - x0, fy = y - y0;
    auto at = [&](int32_t px, int32_t py) -> double {
        const size_t i = static_cast<size_t>(py) * g.width + px;
        if (g.kind == kKindGrey8) return g.pixels[i];
        const uint8_t* rgb = g.pixels + 3 * i;
        return (rgb[0] + rgb[1] + rgb[2]) / 3.0;
    };
    return (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) +
           (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
}

// The band's rectangle [left, left + w) x [top, top + h) of a page enlarged
// `k` times, binarised at the threshold of its own grey levels (1 = ink,
// rows of RowBytesOf(w)). The page's binariser, set for dark print on
// paper, thins light print on dark ground into pieces; the band's own
// levels keep its letters' strokes whole.
std::vector<uint8_t> BandBitsFromGrey(const BandGrey& g, int32_t left, int32_t top, int32_t w,
                                      int32_t h, int32_t k) {
    std::vector<uint8_t> levels(static_cast<size_t>(w) * h);
    uint32_t hist[256] = {};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double sx = (left + x + 0.5) / k - 0.5, sy = (top + y + 0.5) / k - 0.5;
            if (g.turn != nullptr) g.turn->PointToSource(sx, sy, &sx, &sy);
            const auto v = static_cast<uint8_t>(std::lround(GreyAt(g, sx, sy)));
            levels[static_cast<size_t>(y) * w + x] = v;
            ++hist[v];
        }
    const int threshold = OtsuThreshold(hist);
    const size_t stride = RowBytesOf(w);
    std::vector<uint8_t> bits(stride * static_cast<size_t>(h), 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if (levels[static_cast<size_t>(y) * w + x] <= threshold)
                bits[static_cast<size_t>(y) * stride + (x >> 3)] |=
                    static_cast<uint8_t>(0x80u >> (x & 7));
    return bits;
}

// Rewrites the band, on a page enlarged `k` times, as its letters and their
// marks in ink on paper; the scan's light specks go. The letters come from
// the grey page when there is one, else from the bits themselves.
void WriteReversedBand(uint8_t* bits, int32_t width, const ReversedBand& b, int32_t k,
                       const BandGrey& grey) {
    const int32_t left = b.left * k, top = b.top * k;
    const int32_t right = b.right * k + k - 1, bottom = b.bottom * k + k - 1;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    const int32_t keepFrom = b.letter * k / kBandMarkDiv;
    ReversedPrint print;
    if (grey.pixels != nullptr) {
        const std::vector<uint8_t> own = BandBitsFromGrey(grey, left, top, w, h, k);
        print = ReadReversedCore(own.data(), w, 0, 0, w, h, true, keepFrom);
    } else {
        print = ReadReversedCore(bits, width, left, top, w, h, true, keepFrom);
    }
    CropBitImage(print.bits.data(), w, h, 0, 0, w - 1, h - 1, bits, width, left, top, right,
                 bottom);
}

// The band on the page and on its enlarged copy.
void WriteBandOnPages(RecogContext* c, const ReversedBand& band, const BandGrey& grey) {
    WriteReversedBand(c->bits, c->width, band, 1, grey);
    if (c->scaledBits != nullptr && c->scale > 1)
        WriteReversedBand(c->scaledBits, c->width * c->scale, band, c->scale, grey);
}

// Puts a text region into the text list in reading order: before the first
// region under its top that it shares columns with, else before the first
// wholly under it, else last.
void InsertTextRegion(RecogContext* c, SegRegion* band) {
    SegRegion** at = nullptr;
    for (SegRegion** link = &c->textRegions; *link != nullptr; link = &(*link)->next) {
        const SegRegion* t = *link;
        if (t->top >= band->top && t->left <= band->right && band->left <= t->right) {
            at = link;
            break;
        }
    }
    if (at == nullptr) {
        for (SegRegion** link = &c->textRegions; *link != nullptr; link = &(*link)->next) {
            if ((*link)->top > band->bottom) {
                at = link;
                break;
            }
        }
    }
    if (at == nullptr) at = TailOf(&c->textRegions);
    band->next = *at;
    *at = band;
    ++c->textRegionCount;
}

}  // namespace

void ReadReversedBands(RecogContext* c, const BandGrey& grey) {
    if (!HasPage(c)) return;
    SegRegion** link = &c->otherRegions;
    while (*link != nullptr) {
        SegRegion* r = *link;
        ReversedBand band{};
        if (r->left > r->right || r->top > r->bottom ||
            !ReversedBandCore(c->bits, c->width, *r, &band)) {
            link = &r->next;
            continue;
        }
        WriteBandOnPages(c, band, grey);
        *link = r->next;
        r->left = band.left, r->top = band.top, r->right = band.right, r->bottom = band.bottom;
        r->type = kSegHorizontalAlt;
        InsertTextRegion(c, r);
    }
}

namespace {

// A band small enough to pass for a glyph stays in the text region round it
// (a receipt's heading over its first lines), and is rewritten there. Its
// rows above and below the letters hold an ink run of kBandRunGlyphs glyph
// heights or more; such rows at most kBandGapGlyphs glyph heights apart
// (the letters between them) make a candidate.
constexpr int32_t kBandRunGlyphs = 4;
constexpr int32_t kBandGapGlyphs = 3;

// The columns [*from, *to] of the first run of `bytes` or more whole ink
// bytes in row y between the bytes `b0` and `b1`; false when none.
bool InkByteRun(const uint8_t* bits, int32_t width, int32_t y, int32_t b0, int32_t b1,
                int32_t bytes, int32_t* from, int32_t* to) {
    const uint8_t* row = bits + static_cast<size_t>(y) * RowBytesOf(width);
    int32_t start = -1;
    for (int32_t b = b0; b <= b1 + 1; ++b) {
        if (b <= b1 && row[b] == 0xFF) {
            if (start < 0) start = b;
            continue;
        }
        if (start >= 0 && b - start >= bytes) {
            *from = start * 8, *to = b * 8 - 1;
            return true;
        }
        start = -1;
    }
    return false;
}

}  // namespace

void ReadBandsInText(RecogContext* c, const BandGrey& grey) {
    const int32_t glyph = c->glyphHeight;
    if (!HasPage(c) || glyph <= 0) return;
    const int32_t bytes = std::max(1, kBandRunGlyphs * glyph / 8);
    for (const SegRegion* r = c->textRegions; r != nullptr; r = r->next) {
        const int32_t b0 = (r->left + 7) / 8, b1 = (r->right + 1) / 8 - 1;
        if (b1 - b0 + 1 < bytes) continue;
        SegRegion group{};
        bool open = false;
        int32_t last = 0;
        auto close = [&]() {
            ReversedBand band{};
            if (open && ReversedBandCore(c->bits, c->width, group, &band)) {
                WriteBandOnPages(c, band, grey);
            }
            open = false;
        };
        for (int32_t y = r->top; y <= r->bottom; ++y) {
            int32_t from = 0, to = 0;
            if (!InkByteRun(c->bits, c->width, y, b0, b1, bytes, &from, &to)) continue;
            if (open && y - last > kBandGapGlyphs * glyph) close();
            if (!open) {
                group.left = from, group.right = to, group.top = y;
                open = true;
            }
            group.left = std::min(group.left, from), group.right = std::max(group.right, to);
            group.bottom = last = y;
        }
        close();
    }
}
