// Ruling-line extraction: the skew of the longest horizontal line, and the
// scan for horizontal and vertical ink lines.
//
// Method. The image is read once, eight rows at a time, into a window of 24
// row buffers (the eight rows above, the current eight, the eight below).
// Everything works on whole bytes and on two-pixel pairs:
//  - a byte column inked in one to six consecutive window rows between blank
//    ones is a thin band: those rows are filled solid, so that a line of up to
//    six rows reads as runs of 0xFF bytes; seven or eight rows keep their ink;
//  - six or more consecutive 0xFF bytes in a row are a horizontal piece, its
//    ends refined to the pair;
//  - a pair inked in all eight rows is solid; one to four inked pairs between
//    blank pair columns are a narrow stripe (and count as solid); a vertical
//    piece ends at the first window where its pair stops being solid (stripe).
// Pieces are merged into segments by the ordered insertions of segments.cc.
// The fallback's variant counts a pixel column inked in 6 of 8 rows as solid,
// does not count stripes as solid, keeps 7-8 row bands as they are, sets run
// ends one pixel further inside and ends solid pieces at their last ink row.
#include <algorithm>
#include <cmath>

#include "internal.h"

namespace tabulo {

namespace {

constexpr int32_t kMinScanWidth = 20;     // narrower ranges have no rulings
constexpr int kSkewMinSteps = 5;          // two-byte steps in a skew run
constexpr int kMinRunBytes = 5;           // g - j of an emitted horizontal run
constexpr int32_t kMinSolidLength = 40;   // rows, solid vertical pieces
constexpr int32_t kMinStripeLength = 30;  // rows, stripe pieces
constexpr int kStripeGapRows = 4;         // blank rows that break a stripe start
constexpr int kStripeMaxWidth = 6;        // pairs of ink around a stripe start
constexpr int kProfileSolidRows = 6;      // of 8, for the fallback's solid columns

inline uint8_t PairMask(int32_t p) { return static_cast<uint8_t>(0xC0u >> ((p & 3) * 2)); }
inline bool PairInked(const uint8_t* row, int32_t p) { return (row[p >> 2] & PairMask(p)) != 0; }

}  // namespace

bool EstimateRulingSkew(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                        const BitImage& image, int32_t* run, int32_t* rise) {
    ctx.cosine = 0x10000;
    ctx.minusSine = 0;
    if (xTo - xFrom < kMinScanWidth) return false;
    const int32_t n = xTo / 8 - xFrom / 8 + 1;
    const int32_t base = xFrom / 8 * 8;
    SegmentList list;
    std::vector<uint8_t> row(static_cast<size_t>(std::max(ctx.skewRowBufferSize, n)), 0);
    for (int32_t y = yFrom; y <= yTo; ++y) {
        CopyRowSpan(image, y, xFrom, xTo, row.data());
        int32_t u = -10, t = -10;
        auto emit = [&] {
            SegmentPtr s = MakeSegment(base + 8 * u + 4, y, base + 8 * t + 4, y);
            InsertHorizontalSegment(ctx, list, s);
        };
        for (int32_t i = 0; i < n - 1; i += 2) {
            if (row[i] != 0xFF || row[i + 1] != 0xFF) continue;
            if (i - t <= 2) {
                t = i;
            } else {
                if (t - u >= kSkewMinSteps) emit();
                u = t = i;
            }
        }
        if (t - u >= kSkewMinSteps) emit();
    }
    const LineSegment* longest = nullptr;
    for (const auto& s : list)
        if (!longest || s->x1 - s->x0 > longest->x1 - longest->x0) longest = s.get();
    if (!longest || longest->y0 == longest->y1) return false;
    const int32_t dx = longest->x1 - longest->x0, dy = longest->y1 - longest->y0;
    const double length = std::sqrt(double(dx) * dx + double(dy) * dy);
    ctx.cosine = static_cast<int32_t>(dx * 65536.0 / length);
    ctx.minusSine = static_cast<int32_t>(dy * -65536.0 / length);
    ctx.pivotX = image.width / 2;
    ctx.pivotY = image.height / 2;
    if (run) *run = dx;
    if (rise) *rise = dy;
    return true;
}

int ScanRulings(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                const BitImage& image) {
    int32_t run = 0, rise = 0;
    EstimateRulingSkew(ctx, xFrom, yFrom, xTo, yTo, image, &run, &rise);
    if (xTo - xFrom < kMinScanWidth) return 0;
    const int32_t n = xTo / 8 - xFrom / 8 + 1;
    if (ctx.rowBuffers.size() < static_cast<size_t>(kWindowRows) || ctx.rowBufferSize < n) return 0;
    uint8_t* window[kWindowRows];
    for (int i = 0; i < kWindowRows; ++i) window[i] = ctx.rowBuffers[static_cast<size_t>(i)].data();
    return ScanPieces(ctx, xFrom, yFrom, xTo, yTo, image, window, false);
}

namespace {

// The state of one scan: the window of row buffers, the masks of the current
// eight rows, and where each pair's solid and stripe pieces began.
class PieceScanner {
public:
    PieceScanner(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
                 const BitImage& image, uint8_t* const* window, bool profile)
        : ctx_(ctx),
          image_(image),
          xFrom_(xFrom),
          xTo_(xTo),
          yTo_(yTo),
          profile_(profile),
          n_(xTo / 8 - xFrom / 8 + 1),
          pairs_(4 * n_),
          base_(xFrom / 8 * 8),
          un_(static_cast<size_t>(n_)),
          filled_(8 * un_),
          band_(8 * un_),
          solid_(un_),
          stripe_(un_),
          lastSolid_(static_cast<size_t>(pairs_), yFrom),
          lastStripe_(static_cast<size_t>(pairs_), yFrom) {
        for (int i = 0; i < kWindowRows; ++i) W[i] = window[i];
        for (int i = 8; i < 16; ++i) std::fill(W[i], W[i] + n_, uint8_t{0});
        for (int i = 0; i < 8; ++i) Load(W[16 + i], yFrom + i);
    }

    // The eight rows from y on.
    void Step(int32_t y) {
        SlideWindow(y);
        for (int k = 0; k < 8; ++k) {
            std::copy(W[8 + k], W[8 + k] + n_, F(k));
            std::fill(B(k), B(k) + n_, uint8_t{0});
        }
        int32_t lastEmpty = -100;
        for (int32_t e = 0; e < n_; ++e) MarkByteColumn(e, &lastEmpty);
        // Band rows first, then filled rows.
        ScanRows(y, false, ctx_.horizontalBandSegments);
        ScanRows(y, true, ctx_.horizontalSegments);
        EndSolidPieces(y);
        TrackStripes(y);
    }

private:
    uint8_t* F(int k) { return filled_.data() + static_cast<size_t>(k) * un_; }
    uint8_t* B(int k) { return band_.data() + static_cast<size_t>(k) * un_; }

    void Load(uint8_t* buf, int32_t y) {
        if (y > yTo_)
            std::fill(buf, buf + n_, uint8_t{0});
        else
            CopyRowSpan(image_, y, xFrom_, xTo_, buf);
    }

    void SlideWindow(int32_t y) {
        uint8_t* spare[8];
        for (int i = 0; i < 8; ++i) spare[i] = W[i];
        for (int i = 0; i < 16; ++i) W[i] = W[i + 8];
        for (int i = 0; i < 8; ++i) {
            W[16 + i] = spare[i];
            Load(W[16 + i], y + 8 + i);
        }
    }

    // The solid and stripe masks of byte column e, and its thin bands filled
    // in the work rows.
    void MarkByteColumn(int32_t e, int32_t* lastEmpty) {
        uint8_t andv = 0xFF, orv = 0;
        for (int k = 8; k < 16; ++k) {
            andv &= W[k][e];
            orv |= W[k][e];
        }
        if (profile_) {
            // A pixel column inked in 6 of the 8 rows counts as solid.
            andv = 0;
            for (int bit = 0; bit < 8; ++bit) {
                int rows = 0;
                for (int k = 8; k < 16; ++k) rows += (W[k][e] >> bit) & 1;
                if (rows >= kProfileSolidRows) andv |= static_cast<uint8_t>(1u << bit);
            }
        }
        solid_[static_cast<size_t>(e)] = andv;
        stripe_[static_cast<size_t>(e)] = 0;
        for (int k = 0; k < 4; ++k) {
            const int32_t p = 4 * e + k;
            if (orv & PairMask(p)) continue;
            const int32_t d = p - *lastEmpty;
            if (d >= 2 && d <= 5) {
                for (int32_t q = *lastEmpty + 1; q < p; ++q) {
                    if (!profile_) solid_[static_cast<size_t>(q >> 2)] |= PairMask(q);
                    stripe_[static_cast<size_t>(q >> 2)] |= PairMask(q);
                }
            }
            *lastEmpty = p;
        }
        int lastZero = -100;
        for (int r = 0; r < kWindowRows; ++r) {
            if (W[r][e] != 0) continue;
            const int g = r - lastZero;
            if (g >= 2 && g <= 7) {
                for (int q = std::max(lastZero + 1, 8); q <= std::min(r - 1, 15); ++q) {
                    F(q - 8)[e] = 0xFF;
                    B(q - 8)[e] = 0xFF;
                }
            } else if (!profile_ && (g == 8 || g == 9)) {
                uint8_t any = 0;
                for (int q = lastZero + 1; q < r; ++q) any |= W[q][e];
                for (int q = std::max(lastZero + 1, 8); q <= std::min(r - 1, 15); ++q)
                    F(q - 8)[e] = any;
            }
            lastZero = r;
        }
    }

    // A horizontal piece over the 0xFF bytes j..g of work row k, its ends
    // refined to the pair from the image row.
    void EmitHorizontal(int32_t y, int k, int32_t j, int32_t g, SegmentList& list) {
        const uint8_t* img = W[8 + k];
        int32_t v = 0, pos;
        for (pos = 3; pos >= 0 && PairInked(img, 4 * j + pos); --pos) {
        }
        if (pos >= 0) {
            v = pos;
        } else if (j > 0) {
            for (pos = 3; pos >= 0 && PairInked(img, 4 * (j - 1) + pos); --pos) {
            }
            v = pos >= 0 ? pos - 4 : -5;
        } else {
            v = -1;
        }
        int32_t w = 0;
        for (pos = 0; pos < 4 && PairInked(img, 4 * g + pos); ++pos) {
        }
        if (pos < 4) {
            w = pos;
        } else {
            for (pos = 0; pos < 4 && PairInked(img, 4 * (g + 1) + pos); ++pos) {
            }
            w = 4 + pos;
        }
        // The fallback keeps its ends one pixel further inside.
        const int32_t inset = profile_ ? 1 : 2;
        SegmentPtr s =
            MakeSegment(base_ + 8 * j + 2 * v + inset, y + k, base_ + 8 * g + 2 * w - inset, y + k);
        InsertHorizontalSegment(ctx_, list, s);
    }

    // The horizontal pieces of the filled (or band) work rows.
    void ScanRows(int32_t y, bool filled, SegmentList& list) {
        for (int k = 0; k < 8; ++k) {
            const uint8_t* row = filled ? F(k) : B(k);
            int32_t j = -1, g = -1;
            for (int32_t e = 0; e <= n_ - 2; ++e) {
                if (row[e] != 0xFF) continue;
                if (j >= 0 && e == g + 1) {
                    g = e;
                } else {
                    if (j >= 0 && g - j >= kMinRunBytes) EmitHorizontal(y, k, j, g, list);
                    j = g = e;
                }
            }
            if (j >= 0 && g - j >= kMinRunBytes) EmitHorizontal(y, k, j, g, list);
        }
    }

    // Solid verticals end where their pair stops being solid.
    void EndSolidPieces(int32_t y) {
        for (int32_t p = 0; p < pairs_; ++p) {
            if (solid_[static_cast<size_t>(p >> 2)] & PairMask(p)) continue;
            int32_t& last = lastSolid_[static_cast<size_t>(p)];
            if (y - last > kMinSolidLength) {
                int end = y - 1;
                if (profile_) {
                    int h = 1;
                    while (h <= 8 && !PairInked(W[8 - h], p)) ++h;
                    end = y - h;
                }
                SegmentPtr s = MakeSegment(base_ + 2 * p, last + 8, base_ + 2 * p, end);
                InsertVerticalSegment(ctx_, ctx_.verticalSegments, s);
            }
            last = y;
        }
    }

    // The work row (-8..7) where the stripe of pair p starts: 8 when it has
    // no ink here; above the work rows while the ink over it stays narrow.
    int StripeStart(int32_t p) const {
        int s = 8, gap = 0;
        for (int q = 0; q < 8; ++q) {
            if (PairInked(W[8 + q], p)) {
                if (s == 8 || gap > kStripeGapRows) s = q;
                gap = 0;
            } else {
                ++gap;
            }
        }
        if (gap > kStripeGapRows) s = 8;
        if (s != 0) return s;
        for (int q = -1; q >= -8; --q) {
            const uint8_t* row = W[8 + q];
            if (!PairInked(row, p)) break;
            int32_t left = p - 1;
            for (int32_t pos = p - 1; pos >= 0; --pos) {
                if (!PairInked(row, pos)) {
                    ++left;
                    break;
                }
                if (p - pos > kStripeMaxWidth) break;
                --left;
            }
            int32_t right = p + 1;
            for (int32_t pos = p + 1; pos < pairs_; ++pos) {
                if (!PairInked(row, pos)) {
                    --right;
                    break;
                }
                if (pos - p > kStripeMaxWidth) break;
                ++right;
            }
            if (right - left + 1 >= kStripeMaxWidth) break;
            s = q;
        }
        return s;
    }

    // Stripe verticals: found where a stripe starts, emitted where it ends.
    void TrackStripes(int32_t y) {
        for (int32_t p = 0; p < pairs_; ++p) {
            int32_t& last = lastStripe_[static_cast<size_t>(p)];
            if (stripe_[static_cast<size_t>(p >> 2)] & PairMask(p)) {
                if (y - last != 8) continue;
                last = y + StripeStart(p) - 8;
                continue;
            }
            if (y - last > kMinStripeLength) {
                int h = 1;
                while (h <= 8 && !PairInked(W[8 - h], p)) ++h;
                SegmentPtr s = MakeSegment(base_ + 2 * p, last + 8, base_ + 2 * p, y - h);
                InsertVerticalSegment(ctx_, ctx_.verticalStripeSegments, s);
            }
            last = y;
        }
    }

    FormContext& ctx_;
    const BitImage& image_;
    const int32_t xFrom_, xTo_, yTo_;
    const bool profile_;
    const int32_t n_, pairs_, base_;
    const size_t un_;
    std::vector<uint8_t> filled_, band_, solid_, stripe_;
    std::vector<int32_t> lastSolid_, lastStripe_;
    uint8_t* W[kWindowRows];  // the rows above, the work rows, the rows below
};

}  // namespace

int ScanPieces(FormContext& ctx, int32_t xFrom, int32_t yFrom, int32_t xTo, int32_t yTo,
               const BitImage& image, uint8_t* const* window, bool profile) {
    if (xTo - xFrom < kMinScanWidth) return 0;
    ctx.horizontalSegments.clear();
    ctx.verticalSegments.clear();
    ctx.horizontalBandSegments.clear();
    ctx.verticalStripeSegments.clear();
    PieceScanner scanner(ctx, xFrom, yFrom, xTo, yTo, image, window, profile);
    for (int32_t y = yFrom; y <= yTo + 9; y += 8) scanner.Step(y);
    return 1;
}

}  // namespace tabulo
