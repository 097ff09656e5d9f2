// Glyph shape tests. Each measures per-row ink extents of the candidate's ink
// rows (left and right ink columns, with a default for empty rows) and
// applies fixed rules to their profiles: stem width against flags and feet
// for l/1/I, the outline of the mark rows above a vowel for the accents, the
// drift of the row extents for slant and for the right side.
#include "glyphcore_latin/glyphs/shape_tests.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kMinStemRows = 6;
// How far a worn 'T''s bar reaches out of its stem at the least, in pixels.
constexpr int kMinBarExcess = 3;
constexpr int kMarkMinRows = 6;
constexpr int kMarkMaxRows = 32;
constexpr int kSymmetricMaxRows = 42;
constexpr int kAccentMaxRows = 60;
constexpr int kDotsMinDistance = 80;
constexpr int kSymmetricMinDistance = 30;
constexpr int kUprightBand = 32;
// A tail's uncovered ink: at least this many pixels and 1/kTailInkShare of the
// glyph's ink (a sans Q at 200 dpi: 9 of 190; isolated O, o and 0, clean or
// scanned, leave at most a pixel, an O on a skewed scan 5 of 330).
constexpr int kTailMinPixels = 4;
constexpr int kTailInkShare = 32;
// Below this many rows an eye is a pixel or two and a worn bar leaves no
// channel to measure.
constexpr int kMinCounterRows = 10;
constexpr int kMaxCounterRows = 160;
// Below this many rows a bowl's foot pulls in by less than a pixel.
constexpr int kMinLegRows = 12;
// A b's bowl pulls its right edge in at the foot by this many pixels at the
// least, where a blurred leg rounds off by one; below kMinBowlRows rows (a b at
// 100 dpi) the two differ by less.
constexpr int kMinBowlPull = 2;
constexpr int kMinBowlRows = 20;

// Per-row extents of the first n ink rows; empty rows take the defaults.
class RowExtents {
public:
    bool Load(const GlyphCandidate* c, int n, int leftDefault, int rightDefault, int rows = -1) {
        n_ = n;
        left_.reset(new (std::nothrow) int[n > 0 ? n : 1]);
        right_.reset(new (std::nothrow) int[n > 0 ? n : 1]);
        if (!left_ || !right_) return false;
        const int w = c->stride;
        const int read = rows < 0 ? n : rows;
        for (int r = 0; r < n; ++r) {
            left_[r] = leftDefault;
            right_[r] = rightDefault;
            if (r >= read) continue;
            const uint8_t* row = c->bitmap + static_cast<size_t>(c->firstInkRow + r) * w;
            for (int x = 0; x < w; ++x)
                if (row[x]) {
                    left_[r] = x;
                    break;
                }
            for (int x = w - 1; x >= 0; --x)
                if (row[x]) {
                    right_[r] = x;
                    break;
                }
        }
        return true;
    }
    int L(int r) const { return left_[r]; }
    int R(int r) const { return right_[r]; }
    int Width(int r) const { return right_[r] - left_[r] + 1; }

private:
    int n_ = 0;
    std::unique_ptr<int[]> left_, right_;
};

bool RowEmpty(const GlyphCandidate* c, int r) {
    const uint8_t* row = c->bitmap + static_cast<size_t>(c->firstInkRow + r) * c->stride;
    for (int x = 0; x < c->stride; ++x)
        if (row[x]) return false;
    return true;
}

bool Ink(const GlyphCandidate* c, int r, int x) {
    return c->bitmap[static_cast<size_t>(c->firstInkRow + r) * c->stride + x] != 0;
}

void Recode(GlyphCandidate* c, int first, std::initializer_list<int> from, int to) {
    for (int i = first; i < c->count; ++i)
        for (int f : from)
            if (c->codes[i] == f) {
                c->codes[i] = static_cast<uint16_t>(to);
                break;
            }
}

// A plain bar reads 'l' first (rule d swaps an 'l' candidate to the front).
// In a blurred scan the classifier's ten nearest may hold no 'l' at all, the
// marks crowding it out before the rules drop them; then the bar read 'I'
// gains an 'l' ahead of it at the same distance, so that the word context,
// which chooses only among the candidates, can still read the letter.
// A reading put in front of the others at the first one's distance; a full
// list gives up its last.
void LeadWith(GlyphCandidate* c, uint16_t code) {
    const int n = std::min<int>(c->count + 1, kGlyphReadings);
    for (int i = n - 1; i > 0; --i) {
        c->codes[i] = c->codes[i - 1];
        c->distances[i] = c->distances[i - 1];
        c->resultFlags[i] = c->resultFlags[i - 1];
    }
    c->codes[0] = code;
    c->count = static_cast<int16_t>(n);
}

void LeadWithL(GlyphCandidate* c) {
    if (c->count <= 0 || c->codes[0] != 'I') return;
    for (int i = 1; i < c->count; ++i)
        if (c->codes[i] == 'l') return;
    LeadWith(c, 'l');
}

void DropZeroCodes(GlyphCandidate* c) {
    int kept = 0;
    for (int i = 0; i < c->count; ++i) {
        if (c->codes[i] == 0) continue;
        c->codes[kept] = c->codes[i];
        c->distances[kept] = c->distances[i];
        c->resultFlags[kept] = c->resultFlags[i];
        ++kept;
    }
    c->count = static_cast<int16_t>(kept);
}

// Ends of the mark rows at the top of a glyph (the walk shared by the dot and
// ring tests). Returns false when no stop comes before m.
struct MarkWalk {
    int end = 0, minL = 0, maxR = 0, maxW = 0, wRow = 0;
};

bool WalkMarkRows(const RowExtents& e, int w, int m, MarkWalk* out) {
    int minL = e.L(0), maxR = e.R(0);
    int a = -1, b = -1;
    int maxW = -2, wRow = 0;
    for (int r = 1; r < m; ++r) {
        minL = std::min(minL, e.L(r));
        maxR = std::max(maxR, e.R(r));
        const int width = e.L(r) == w - 1 && e.R(r) == 0 ? -1 : e.Width(r);
        if (width > maxW) {
            maxW = width;
            wRow = r;
        }
        if (e.L(r) > e.L(r - 1)) a = r;
        if (e.R(r) < e.R(r - 1)) b = r;
        int end = -1;
        if (a >= 0 && e.L(r) > e.L(r + 1)) {
            end = a;
        } else if (e.L(r) == w - 1 && e.R(r) == 0) {
            end = r;
        } else if (b >= 0 && e.R(r) < e.R(r + 1)) {
            end = b;
        }
        if (end >= 0) {
            *out = MarkWalk{end, minL, maxR, maxW, wRow};
            return true;
        }
    }
    return false;
}

// The walk over the top mark of a close, short glyph, over its top m rows;
// false when the glyph is not such a glyph or no stop comes before m.
bool WalkTopMark(GlyphCandidate* c, MarkWalk* k, int* m) {
    const int n = FindInkRows(c);
    if (c->distances[0] < kDotsMinDistance || n < kMarkMinRows || n > kMarkMaxRows) return false;
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w - 1, 0)) return false;
    *m = 2 * n / 5;
    return WalkMarkRows(e, w, *m, k);
}

// Whether the rows below a top bar run as a plain stem down to the glyph's
// foot: past the bar none reaches out of the stem's mean edges by more than a
// ragged edge does.
bool PlainStemBelow(const RowExtents& e, int n, int barRow, double meanL, double meanR) {
    const double slack = 1;
    int r = barRow + 1;
    while (r < n && (e.L(r) < meanL - slack || e.R(r) > meanR + slack)) ++r;  // the bar
    if (r == n) return false;
    for (; r < n; ++r)
        if (e.L(r) < meanL - slack || e.R(r) > meanR + slack) return false;
    return true;
}

}  // namespace

int ResolveStemLetter(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMinStemRows) return 0;
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w - 1, 0)) return 0;
    const int h2 = n / 2;
    int maxW = e.Width(0), wRow = 0;
    for (int r = 1; r < h2; ++r)
        if (e.Width(r) >= maxW) {
            maxW = e.Width(r);
            wRow = r;
        }
    int maxStep = e.L(1) - e.L(0), sRow = 1;
    for (int r = 2; r < h2; ++r)
        if (e.L(r) - e.L(r - 1) >= maxStep) {
            maxStep = e.L(r) - e.L(r - 1);
            sRow = r;
        }
    const int S = e.L(0) - e.L(wRow);
    const int q = n - n / 4;
    double sumL = 0, sumR = 0;
    int stemRows = 0;
    for (int r = sRow; r < std::max(q, sRow + 1); ++r) {
        sumL += e.L(r);
        sumR += e.R(r);
        ++stemRows;
    }
    const double meanL = sumL / stemRows, meanR = sumR / stemRows, meanW = meanR - meanL + 1;
    int bW = e.Width(n - 1), bRow = n - 1;
    for (int r = n - 2; r >= q; --r)
        if (e.Width(r) > bW) {
            bW = e.Width(r);
            bRow = r;
        }
    const double flag = meanL - e.L(wRow);  // how far the top reaches left of the stem
    const double beyond = e.R(wRow) - meanR;
    // A 'T' whose bar wore away on one side still reaches out of the stem
    // on both sides in its top rows, over a plain stem and foot: an 'I''s
    // serifs stand at both ends, a '1''s flag on one side only, an 'F' has
    // an arm.
    const double foot = std::clamp(static_cast<double>(static_cast<int>(meanW / 2)), 1.0, 2.0);
    if (c->count > 0 && c->codes[0] != 'l' && wRow <= n / 8 && flag >= 1 && beyond >= 1 &&
        maxW - meanW >= std::max<double>(kMinBarExcess, meanW) && bW - meanW <= foot &&
        meanL - e.L(bRow) <= foot && e.R(bRow) - meanR <= foot &&
        PlainStemBelow(e, n, wRow, meanL, meanR)) {
        LeadWith(c, 'T');
        return 4;
    }
    const bool flagRow = wRow < h2 && (n + 7) / 8 < wRow;
    const bool flagShape = wRow < S || sRow >= (n + 2) / 3;
    int answer = -1;
    if (3 * meanW < 2 * maxW && flagRow) {
        const double t = std::max<double>(maxW / 4, meanW / 2);
        if (flag >= t && beyond < std::max(meanW / 2, 2.0) && flagShape) {
            Recode(c, 0, {'I', 'l'}, '1');
            answer = 3;
        }
    }
    if (answer < 0 && 3 * meanW < 2 * maxW && wRow < n / 6) {
        if (flag >= std::max<double>(maxW / 4, meanW / 2) &&
            beyond >= std::max<double>(bW / 4, meanW / 2)) {
            Recode(c, 0, {'1', 'l'}, 'I');
            answer = 1;
        }
    }
    if (answer < 0 && 4 * meanW < 3 * maxW) {
        const double m = meanW / 2;
        if (flag >= std::max<double>(maxW / 4, m) && beyond < std::max(m, 2.0) &&
            std::max(1.0, beyond) < flag - beyond) {
            if (flagRow && flagShape) {
                Recode(c, 0, {'I', 'l'}, '1');
                answer = 3;
            } else {
                answer = 0;
                const int c0 = c->codes[0];
                if (c->count > 0 && (c0 == '1' || c0 == 'I')) {
                    c->codes[0] = 'l';
                    for (int i = 1; i < c->count; ++i)
                        if (c->codes[i] == 'l') {
                            c->codes[i] = '1';
                            break;
                        }
                    Recode(c, 0, {'I'}, c0);
                }
            }
        }
    }
    if (answer < 0) {
        answer = 0;
        const double k = std::clamp(static_cast<double>(static_cast<int>(meanW / 2)), 1.0, 2.0);
        if (bW - meanW <= k && meanL - e.L(bRow) <= k && e.R(bRow) - meanR <= k &&
            maxW - meanW <= k && flag <= k && beyond <= k && c->count >= 2 && c->codes[0] != 'l') {
            for (int i = 1; i < c->count; ++i)
                if (c->codes[i] == 'l') {
                    std::swap(c->codes[0], c->codes[i]);
                    break;
                }
            LeadWithL(c);
        }
    }
    DropZeroCodes(c);
    return answer;
}

// Rule d's plain bar, for the readings it is not run on: every row keeps
// within k pixels of the stem's mean extents (the middle half of the rows),
// so no hook reaches left at the foot, and no row is blank. A blurred scan
// lets a jogged 'l' lie nearer a 'J' or 'i' than an 'l' prototype.
bool ReadPlainBarAsL(GlyphCandidate* c) {
    if (c->count < 2 || (c->codes[0] != 'J' && c->codes[0] != 'i')) return false;
    int at = -1;
    for (int i = 1; i < c->count && at < 0; ++i)
        if (c->codes[i] == 'l') at = i;
    if (at < 0) return false;
    const int n = FindInkRows(c);
    if (n < kMinStemRows) return false;
    RowExtents e;
    if (!e.Load(c, n, c->stride - 1, 0)) return false;
    double sumL = 0, sumR = 0;
    int rows = 0;
    for (int r = n / 4; r < n - n / 4; ++r) {
        sumL += e.L(r);
        sumR += e.R(r);
        ++rows;
    }
    const double meanL = sumL / rows, meanR = sumR / rows, meanW = meanR - meanL + 1;
    if (3 * meanW >= n) return false;
    const double k = std::clamp(static_cast<double>(static_cast<int>(meanW / 2)), 1.0, 2.0);
    for (int r = 0; r < n; ++r)
        if (RowEmpty(c, r) || e.L(r) < meanL - k || e.R(r) > meanR + k) return false;
    std::swap(c->codes[0], c->codes[at]);
    return true;
}

int TopMarkIsTwoDots(GlyphCandidate* c) {
    MarkWalk k;
    int m = 0;
    if (!WalkTopMark(c, &k, &m)) return 0;
    const int span = k.maxR - k.minL;
    if (!(k.end < m && (3 * k.end < 2 * span + 2 || k.end + 3 < span + 1))) return 0;
    int first = -1, last = -1;
    for (int x = k.minL + 1; x <= k.maxR - 2; ++x) {
        bool blank = true;
        for (int r = 0; r < k.end / 2 && blank; ++r) blank = !Ink(c, r, x);
        if (blank) {
            if (first < 0) first = x;
            last = x;
        } else if (first >= 0) {
            break;
        }
    }
    return first >= 0 && last - first >= 2 ? 1 : 0;
}

int TopMarkIsRing(GlyphCandidate* c) {
    MarkWalk k;
    int m = 0;
    if (!WalkTopMark(c, &k, &m)) return 0;
    return k.end < m && 2 * (k.maxR - k.minL) + 2 <= 3 * k.maxW && k.end / 4 <= k.wRow &&
                   k.wRow <= 3 * k.end / 4
               ? 1
               : 0;
}

int TopMarkIsSymmetric(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (c->distances[0] < kSymmetricMinDistance || n < kMarkMinRows || n > kSymmetricMaxRows)
        return 0;
    const int w = c->stride;
    const int rows = std::min(n, kMarkMaxRows);
    RowExtents e;
    if (!e.Load(c, rows, w - 1, 0)) return 0;
    int k = -1;
    for (int r = 0; r < rows; ++r)
        if (RowEmpty(c, r)) {
            k = r;
            break;
        }
    if (k < 0) k = std::min(rows - 1, n / 6);
    auto off = [&](int r) { return e.L(r) - (w - 1 - e.R(r)); };
    const int t = (k - 1) / 2;
    int drift = 0;
    for (int i = 0; i <= t && k - 1 - i >= 0; ++i) drift += off(k - 1 - i) - off(i);
    return std::abs(drift) < k ? 1 : 0;
}

namespace {

// The answers of the accent test.
constexpr int kAccentSplit = 1;
constexpr int kAccentRoof = 2;
constexpr int kAccentAcute = 4;
constexpr int kAccentTilde = 5;

// The mark above an accented vowel: its rows [0, rows) and the reach of its
// outline; minRow and maxRow are one past the rows of the leftmost and the
// rightmost reach.
struct AccentMark {
    int rows = 0;
    int minL = 0, maxR = 0, minRow = 0, maxRow = 0, span = 0;
    int Centre() const { return (maxR + minL) / 2; }
};

// What the rules weigh: the drift of the mark's edges (sL, sR), the rows of
// a sudden inward jump at its top and bottom, the rows wholly left or right
// of its centre; the gaps inside its rows above (1) and below (2) the first
// solid row (the bar): how many rows have one, the widest last gap, the
// centre of the widest, and whether the gaps stay in one column (C); and
// whether a blank column splits the mark (V).
struct AccentFeatures {
    int sL = 0, sR = 0;
    int topJump = 0, botJump = 0;
    int leftRows = 0, rightRows = 0;
    int barRow = 0;
    int G1 = 0, G2 = 0, G1w = 0, G2w = 0, g1 = 0, g2 = 0;
    bool C1 = true, C2 = true;
    bool V = false;
};

// The mark ends at a blank row, where an edge turns back after stepping
// inward, or where the outline widens, narrows or shifts as the letter's body
// begins; a blank row far from that end, in the top third, wins.
AccentMark MeasureAccentMark(const RowExtents& x, int w, int m, int blankRow, int readRows) {
    auto empty = [&](int r) { return x.L(r) > x.R(r); };
    auto floorMax = [](int v, int floor) { return v >= floor ? v : floor; };
    AccentMark k;
    k.rows = m;
    k.minL = x.L(0);
    k.maxR = x.R(0);
    k.span = k.maxR - k.minL + 1;
    int a = -1, b = -1;
    for (int j = 1; j < m; ++j) {
        if (empty(j)) {
            k.rows = j;
            break;
        }
        if (x.L(j) > x.L(j - 1) + 1) a = j;
        if (a >= 0 && x.L(j) > x.L(j + 1) + 1) {
            k.rows = j;
            break;
        }
        if (x.R(j) + 1 < x.R(j - 1)) b = j;
        if (b >= 0 && x.R(j) + 1 < x.R(j + 1)) {
            k.rows = j;
            break;
        }
        if (x.L(j) <= k.minL) {
            k.minL = x.L(j);
            k.minRow = j + 1;
        }
        if (x.R(j) >= k.maxR) {
            k.maxR = x.R(j);
            k.maxRow = j + 1;
        }
        k.span = k.maxR - k.minL + 1;
        const int wj = x.Width(j), wn = x.Width(j + 1);
        if ((j > 2 && wn > wj + 5 && k.span > w / 4) ||
            (j > 4 && wj - wn > floorMax(w / 4, 10) && k.span > w / 4) ||
            (j > std::min(w / 4, 5) &&
             std::abs(x.R(j + 1) - x.R(j)) + std::abs(x.L(j) - x.L(j + 1)) >= floorMax(w / 3, 7) &&
             (x.L(j) > x.R(j + 1) || x.L(j + 1) > x.R(j)) && k.span >= std::min(w / 4, 10))) {
            k.rows = j + 1;
            break;
        }
    }
    if (blankRow > 0 && std::abs(blankRow - k.rows) > 2 && blankRow < readRows / 3)
        k.rows = blankRow;
    return k;
}

// Edge drift, jumps and the rows to one side of the centre.
void MeasureAccentOutline(const RowExtents& x, const AccentMark& k, AccentFeatures* f) {
    const int K = k.rows, cx = k.Centre();
    for (int i = 1; i < K; ++i) {
        const int dl = x.L(i) - x.L(i - 1), dr = x.R(i) - x.R(i - 1);
        if (std::abs(dl) <= (k.maxR - k.minL) / 2) f->sL += dl;
        if (std::abs(dr) <= (k.maxR - k.minL) / 2) f->sR += dr;
    }
    const int g = std::clamp(k.span / 2, 3, 10);
    for (int i = 0; i + 1 < K; ++i) {
        if (i < K / 2) {
            if (x.L(i) - x.L(i + 1) >= g) f->topJump = i + 1;
        } else if (x.R(i) - x.R(i + 1) >= g) {
            f->botJump = K - 1 - i;
        }
    }
    for (int i = 0; i < K; ++i) {
        if (x.R(i) <= x.L(i)) continue;
        if (x.R(i) < cx) ++f->leftRows;
        if (x.L(i) > cx) ++f->rightRows;
    }
}

// Gaps between ink inside each mark row, above and below the bar. A row's
// scan stops at the first gap of three pixels or more that is its widest so
// far; a row scanned to its end with no gap over a quarter of the span is the
// bar.
void MeasureAccentGaps(const GlyphCandidate* c, int w, const AccentMark& k, AccentFeatures* f) {
    bool barFound = false;
    int keep1s = 0, keep1e = -1, keep2s = 0, keep2e = -1;
    bool have1 = false, have2 = false;
    for (int i = 0; i < k.rows; ++i) {
        int runs = 0, lastS = 0, lastE = -1, wideS = 0, wideE = -1, widest = 0;
        bool full = true;
        bool hasWide = false;
        int blankStart = -1;
        bool seenInk = false;
        for (int px = 0; px < w; ++px) {
            if (Ink(c, i, px)) {
                if (seenInk && blankStart >= 0) {
                    const int rw = px - blankStart;
                    const bool stop = rw > widest && rw >= 3;
                    ++runs;
                    lastS = blankStart;
                    lastE = px - 1;
                    if (rw > widest) {
                        widest = rw;
                        wideS = blankStart;
                        wideE = px - 1;
                    }
                    if (rw > k.span / 4) hasWide = true;
                    blankStart = -1;
                    if (stop) {
                        full = false;
                        break;
                    }
                }
                seenInk = true;
                blankStart = -1;
            } else if (seenInk && blankStart < 0) {
                blankStart = px;
            }
        }
        if (!barFound && full && !hasWide) {
            f->barRow = i;
            barFound = true;
            continue;
        }
        if (runs == 0) continue;
        if (!barFound) {
            ++f->G1;
            f->G1w = std::max(f->G1w, lastE - lastS + 1);
            f->g1 = (wideS + wideE) / 2;
            if (have1 && (wideS > keep1e + 1 || wideE < keep1s - 1)) f->C1 = false;
            keep1s = wideS;
            keep1e = wideE;
            have1 = true;
        } else {
            ++f->G2;
            f->G2w = std::max(f->G2w, lastE - lastS + 1);
            if (f->G2 == 1) f->g2 = (wideS + wideE) / 2;
            if (have2 && (lastS > keep2e + 1 || lastE < keep2s - 1)) f->C2 = false;
            keep2s = lastS;
            keep2e = lastE;
            have2 = true;
        }
    }
}

// A column blank through all mark rows, inside the outline; one of a pixel or
// two far off the centre is a worn stroke, not a split.
bool AccentSplitByBlankColumn(const GlyphCandidate* c, const AccentMark& k) {
    int first = -1, last = -1;
    for (int px = k.minL + 1; px <= k.maxR - 2; ++px) {
        bool blank = true;
        for (int r = 0; r < k.rows && blank; ++r) blank = !Ink(c, r, px);
        if (blank) {
            if (first < 0) first = px;
            last = px;
        } else if (first >= 0) {
            break;
        }
    }
    if (first < 0) return false;
    return !(last - first + 1 <= 2 &&
             std::abs(first + last - k.maxR - k.minL) > std::min(first - k.minL, k.maxR - last));
}

// A tilde: gaps on opposite sides of the centre above and below its bar, or
// gaps that wander, with edges that barely drift and the reach in mid-mark.
bool AccentIsWavyTilde(const AccentMark& k, const AccentFeatures& f) {
    if (f.V) return false;
    const int K = k.rows, cx = k.Centre();
    const int jumps = f.topJump + f.botJump;
    bool wavy;
    if (f.G1 >= 1 && f.G2 >= 1 && std::abs(f.g2 - f.g1) > std::max(K / 2, 2) && f.g2 < cx &&
        cx < f.g1 && f.G1 + f.G2 >= 3) {
        wavy = true;
    } else {
        wavy = !((f.G1 < 2 * K / 3 || f.C1) &&
                 (f.G2 < std::max(K - 2, 2) || f.C2 || std::abs(f.g2 - cx) < 3) &&
                 (jumps < 2 || f.G1 + f.G2 + jumps <= K / 2));
    }
    return wavy && f.sL + f.sR <= K / 2 + 1 && k.minRow >= K / 2 && k.maxRow <= 2 * K / 3 + 1;
}

// A roof (a circumflex): edges that spread apart going down, or a mark at its
// widest in its lower third. An off-centre gap below the bar, or an
// off-centre top row over a gap, leaves the mark to the later rules.
bool AccentIsRoof(const RowExtents& x, const AccentMark& k, const AccentFeatures& f) {
    const int K = k.rows, cx = k.Centre(), minL = k.minL, maxR = k.maxR;
    const int sL = f.sL, sR = f.sR, G1 = f.G1, G2 = f.G2, g2 = f.g2;
    if (G2 >= 1 && std::abs(2 * g2 - maxR - minL) >= std::min(g2 - minL, maxR - g2)) return false;
    if (f.barRow == 0 &&
        std::abs((x.R(0) + x.L(0)) / 2 - cx) > std::max((x.R(0) - x.L(0)) / 2, 2) && G2 > 0 &&
        std::abs(g2 - cx) > 3)
        return false;
    const int sideRows = f.leftRows + f.rightRows;
    if (sR - sL >= k.span / 2 && sR >= 0 && sL < 1 &&
        (G2 > 1 || (G2 > 0 && std::abs(k.minRow - k.maxRow) <= K / 4)) && G1 < 2 &&
        sideRows < std::max(K / 3, 2))
        return true;
    if ((sR < 0 || sL > -2) && sL > -std::max(K / 2, 3) && sR < std::max(K / 2, 3)) return false;
    return std::abs(sR + sL) < (maxR - minL) / 2 && (G1 < 2 || G1 - G2 < -1) && !f.V &&
           std::abs(k.minRow - k.maxRow) <= K / 4 && std::min(k.minRow, k.maxRow) >= 2 * K / 3 &&
           (G1 == 0 || k.span < 2 * K) && sideRows < std::max(K / 3, 2);
}

// An acute: both edges drift left going down, over a mark barely wider than
// it is tall, with gaps on one side of the bar at most.
bool AccentIsSteepAcute(const AccentMark& k, const AccentFeatures& f) {
    const int s = f.sL + f.sR, jumps = f.topJump + f.botJump;
    return s < -(k.span / 2) && !f.V && f.sR < 1 && f.sL < 1 && (f.G1 == 0 || f.G2 == 0) &&
           k.span < 2 * k.rows + 2 && jumps < 2 && f.G2 + f.botJump < 3;
}

// A wide mark split in two (a diaeresis): by a blank column, or by gaps in
// the middle that stay in one column, with no jump at top or bottom. Gaps
// off the centre mean another mark.
bool AccentIsSplitInTwo(const AccentMark& k, const AccentFeatures& f) {
    const int K = k.rows, s = f.sL + f.sR, minL = k.minL, maxR = k.maxR;
    const int G1 = f.G1, G2 = f.G2, g1 = f.g1, g2 = f.g2;
    if (!(k.span > 3 * K / 2 && (std::abs(s) <= std::min(2 * K, 10) || s <= -(K / 2)) &&
          ((f.V && f.leftRows + f.rightRows < K / 2) || (f.C1 && G1 >= K - 1) ||
           (G1 > 0 && G2 > 0 && std::abs(g2 - g1) < 3 && 3 * K < 2 * k.span))))
        return false;
    if (f.V) return true;
    const int lim = 2 * K / 3;
    if (G2 > 0 && std::abs(2 * g2 - maxR - minL) >= std::min({g2 - minL, maxR - g2, lim}))
        return false;
    if (G1 > 0 && std::abs(2 * g1 - maxR - minL) >= std::min({g1 - minL, maxR - g1, lim}))
        return false;
    return (G1 > 1 || G2 > 1 || (f.G1w <= K / 2 && f.G2w <= K / 2)) &&
           (G1 + G2 > K / 2 || ((G1 == 0 || std::abs(2 * g1 - maxR - minL) < 3) &&
                                (G2 == 0 || std::abs(2 * g2 - maxR - minL) < 3))) &&
           f.topJump == 0 && f.botJump == 0;
}

// An acute narrower than half the glyph whose edges drift left steeply, its
// reach left at the bottom and right at the top.
bool AccentIsNarrowAcute(const AccentMark& k, const AccentFeatures& f, int w) {
    const int K = k.rows, t = 2 * K / 3;
    return f.sR < -t && f.sL < -t && !f.V && k.minRow >= K - 1 && k.maxRow <= K / 2 + 1 &&
           k.span <= w / 2 && (f.G1 == 0 || f.G2 == 0) && f.topJump + f.botJump < 2 &&
           f.G2 + f.botJump < 3;
}

// A hollow roof: widening going down, with centred gaps under its bar only.
bool AccentIsHollowRoof(const AccentMark& k, const AccentFeatures& f) {
    const int K = k.rows;
    return (f.G2 > 1 || f.G2 + f.botJump > 2) && f.sL < -1 && f.sR >= 0 &&
           std::abs(f.g2 - k.Centre()) <= K / 3 && f.G1 == 0 && k.minRow >= K - 1 &&
           k.maxRow >= K / 2;
}

// A tilde drawn as a slope: edges drifting left, the reach at two thirds of
// the mark, and jumps or off-centre gaps where its waves turn.
bool AccentIsSlopedTilde(const AccentMark& k, const AccentFeatures& f) {
    const int K = k.rows, cx = k.Centre();
    const int s = f.sL + f.sR, t = 2 * K / 3, h = std::min((K - 1) / 2, 3);
    const int jumps = f.topJump + f.botJump;
    if (s <= -h && k.minRow >= t && k.maxRow <= t + 1 && k.span >= 3 * K / 2) {
        if (f.topJump && ((f.botJump && (f.G1 + f.G2 > 0 || jumps > 2)) ||
                          (f.G2 > 0 && std::abs(f.g2 - cx) > 2)))
            return true;
        if (f.botJump && f.G1 > 0 && std::abs(f.g1 - cx) > 2) return true;
        if (f.G1 > 0 && f.G2 > 0 && f.g1 - f.g2 > 2 && (f.G1w > 1 || f.G2w > 1)) return true;
    }
    return s <= -h && k.span > 2 * K && k.minRow >= t && k.maxRow <= K / 2 + 1 && f.G1 == 0 &&
           f.G2 == 0 && f.topJump && f.botJump;
}

}  // namespace

int ClassifyTopAccent(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMarkMinRows || n > kAccentMaxRows) return 0;
    const int w = c->stride;
    const int R = std::min(n, kMarkMaxRows);
    int e = 0;
    for (int r = 0; r < R; ++r)
        if (RowEmpty(c, r)) {
            e = r;
            break;
        }
    RowExtents x;
    if (!x.Load(c, R, w, 0, e > 0 ? e : R)) return 0;
    const int m = 2 * n / 5;
    const AccentMark k = MeasureAccentMark(x, w, m, e, R);
    AccentFeatures f;
    MeasureAccentOutline(x, k, &f);
    MeasureAccentGaps(c, w, k, &f);
    f.V = AccentSplitByBlankColumn(c, k);

    if (2 < k.rows && k.rows < m) {
        if (AccentIsWavyTilde(k, f)) return kAccentTilde;
        if (AccentIsRoof(x, k, f)) return kAccentRoof;
        if (AccentIsSteepAcute(k, f)) return kAccentAcute;
        if (AccentIsSplitInTwo(k, f)) return kAccentSplit;
        if (AccentIsNarrowAcute(k, f, w)) return kAccentAcute;
        if (AccentIsHollowRoof(k, f)) return kAccentRoof;
        if (AccentIsSlopedTilde(k, f)) return kAccentTilde;
    }
    // Read as a circumflex, gaps above a bar with edges that never drift
    // right are a tilde's.
    if (c->count > 0 && c->codes[0] == 226 && f.sL <= 0 && f.sR <= 0 && f.G1 >= 1 && f.G1w >= 2)
        return kAccentTilde;
    return 0;
}

int HasNoUprightColumn(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    const int w = c->stride;
    const int first = w <= kUprightBand ? 0 : (w - kUprightBand) / 2;
    const int last = w <= kUprightBand ? w - 1 : first + kUprightBand - 1;
    for (int x = first; x <= last; ++x) {
        int rows = 0;
        for (int r = 0; r < n; ++r) rows += Ink(c, r, x);
        if (rows > 5 * n / 6) return 0;
    }
    return 1;
}

int HasLowerLeftStem(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    const int w = c->stride;
    const int k = w / 2 > 10 ? 9 : w / 2 - 1;
    for (int x = 0; x < k && x < w; ++x) {
        int rows = 0;
        for (int r = 3 * n / 4; r < n; ++r) rows += Ink(c, r, x);
        if (rows >= n / 5) return 1;
    }
    return 0;
}

int GlyphLeansRight(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < 2) return 0;
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w - 1, 0)) return 0;
    int rows = n - 1, maxW = e.Width(n - 1), total = 0, sum = 0;
    bool stopped = false;
    for (int i = n - 1; i >= 2; --i) {
        if (!stopped) {
            if (i < n - 1 && e.L(i - 1) < e.L(i) && e.L(i) >= e.L(i + 1)) {
                total += e.L(i) - e.L(i - 1);
                stopped = true;
            } else {
                total += e.L(i - 1) - e.L(i);
            }
        }
        maxW = std::max(maxW, e.Width(i - 1));
        sum += e.R(i - 1) - e.R(i);
    }
    if (n >= 2 && e.Width(0) > (maxW + 2) / 3) {
        if (!stopped) total += e.L(0) - e.L(1);
        sum += e.R(0) - e.R(1);
        rows = n;
    }
    return 3 * rows >= 4 * maxW && total >= 0 && sum >= 0 && total + sum >= 2 ? 1 : 0;
}

int CompareRightReach(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w - 1, 0)) return 0;
    const int k = n / 6;
    int top = e.R(0), bottom = e.R(n - 1), bRow = n - 1;
    if (k >= 2) {
        for (int r = 0; r < k; ++r) top = std::max(top, e.R(r));
        bottom = e.R(n - k);
        for (int r = n - k; r < n; ++r) bottom = std::max(bottom, e.R(r));
        for (int r = n - k; r < n; ++r)
            if (e.R(r) == bottom) {
                bRow = r;
                break;
            }
    }
    const int q = w / 4;
    if (e.R(bRow) - e.L(bRow) >= q && bottom - top >= q) return 1;
    if (top - bottom >= q) return 2;
    return 0;
}

int HasStraightRightEdge(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < 6) return 0;
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w - 1, -1)) return 0;
    auto gap = [&](int r) { return w - 1 - e.R(r); };  // an empty row gives w
    int u = 0, v = 0;
    for (int r = n / 2; r >= 2; --r) {
        if (gap(r - 1) > gap(r)) ++u;
        if (gap(r - 1) < gap(r)) --u;
    }
    for (int r = n / 2; r <= n - 3; ++r) {
        if (gap(r + 1) > gap(r)) ++v;
        if (gap(r + 1) < gap(r)) --v;
    }
    const int ev = std::max({u, v, u + v});
    return 5 * ev < n && (ev <= 1 || n >= 19) && (ev <= 2 || n >= 22) ? 1 : 0;
}

// An O, o or 0 looks the same after a half turn, upright or slanted, in every
// face; a Q's tail is ink at the lower right that the turned glyph does not
// cover. The turned image is allowed a pixel of play either way for ragged
// edges and an ink box that is a pixel off; the upper left is measured the
// same way and taken off, so that noise spread all round cancels out.
int HasLowerRightTail(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    const int w = c->stride;
    int x0 = w, x1 = -1;
    for (int r = 0; r < n; ++r)
        for (int x = 0; x < w; ++x)
            if (Ink(c, r, x)) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
            }
    auto covered = [&](int x, int r) {  // ink within a pixel of the turned position
        const int tx = x0 + x1 - x, tr = n - 1 - r;
        for (int dr = -1; dr <= 1; ++dr)
            for (int dx = -1; dx <= 1; ++dx) {
                const int yy = tr + dr, xx = tx + dx;
                if (yy >= 0 && yy < n && xx >= 0 && xx < w && Ink(c, yy, xx)) return true;
            }
        return false;
    };
    int ink = 0, lowerRight = 0, upperLeft = 0;
    for (int r = 0; r < n; ++r)
        for (int x = x0; x <= x1; ++x) {
            if (!Ink(c, r, x)) continue;
            ++ink;
            const int dx = 2 * x - (x0 + x1), dr = 2 * r - (n - 1);
            if ((dx > 0 && dr > 0) || (dx < 0 && dr < 0)) {
                if (covered(x, r)) continue;
                (dx > 0 ? lowerRight : upperLeft) += 1;
            }
        }
    const int excess = lowerRight - upperLeft;
    return excess >= kTailMinPixels && kTailInkShare * excess >= ink ? 1 : 0;
}

// The bar of an 'e' closes its eye, however worn: every column between the
// sides of the bowl meets ink between the top stroke and the bottom one. A
// 'c' leaves a channel of paper from just under its top stroke down to its
// bottom stroke beside the ball, however low the ball hangs. A bar worn
// through at a joint leaves a column or two of such paper; one broken in the
// middle leaves its stub on the left stroke.
int HasOpenCounter(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMinCounterRows || n > kMaxCounterRows) return 0;
    const int w = c->stride;
    int run = 0, widest = 0;
    for (int x = 0; x < w; ++x) {
        int r = 0;
        while (r < n && !Ink(c, r, x)) ++r;
        const int top = r;
        while (r < n && Ink(c, r, x)) ++r;
        const int paper = r;
        while (r < n && !Ink(c, r, x)) ++r;
        const bool open = 4 * top <= n && 3 * paper <= n && 3 * r >= 2 * n && r < n;
        run = open ? run + 1 : 0;
        widest = std::max(widest, run);
    }
    if (widest < std::max(3, w / 5)) return 0;
    auto firstRun = [&](int r) {
        int x = 0;
        while (x < w && !Ink(c, r, x)) ++x;
        const int from = x;
        while (x < w && Ink(c, r, x)) ++x;
        return x - from;
    };
    int runs[kMaxCounterRows] = {};
    int k = 0;
    for (int r = n / 4; r <= 3 * n / 4; ++r) runs[k++] = firstRun(r);
    const int stroke = Median({runs, static_cast<size_t>(k)});
    for (int r = n / 3; r <= 2 * n / 3; ++r)
        if (firstRun(r) >= stroke + 2) return 0;
    return 1;
}

// A D's stem keeps its left edge within a pixel or two (a little skew drifts
// it) from the top row to the bottom one, corners included; an O's left side
// curves away towards both ends. The right side must round off at both ends,
// or a squared 0 or a bold block would pass.
int HasSquareLeftSide(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMinCounterRows || n > kMaxCounterRows) return 0;
    const int w = c->stride;
    RowExtents e;
    if (!e.Load(c, n, w, -1)) return 0;
    int x0 = w, x1 = -1;
    for (int r = 0; r < n; ++r) {
        x0 = std::min(x0, e.L(r));
        x1 = std::max(x1, e.R(r));
    }
    const int width = x1 - x0 + 1;
    if (width < kMinCounterRows / 2) return 0;
    const int tol = std::max(2, n / 10);
    int off = 0;
    for (int r = 0; r < n; ++r)
        if (e.L(r) > x0 + tol) ++off;
    if (8 * off > n) return 0;
    // Insets of the two rows at each end: a D's left ones are nil, its right
    // ones deep; an O or a squared 0 rounds both sides alike. The left is
    // measured from its half's own edge, so that skew cancels.
    int left = 0, right = 0;
    for (int half = 0; half < 2; ++half) {
        int l = w;
        for (int y = half * (n / 2); y < (half ? n : n / 2); ++y) l = std::min(l, e.L(y));
        for (int y : {half ? n - 2 : 0, half ? n - 1 : 1}) {
            if (e.L(y) > l + 1) return 0;
            left += e.L(y) - l;
            right += x1 - e.R(y);
        }
    }
    if (right - left < 3 * std::max(2, width / 6)) return 0;
    // The top and bottom strokes run out from the stem, not just its ends.
    for (int r : {0, n - 1})
        if (3 * (e.R(r) - x0 + 1) < width) return 0;
    return 1;
}

// The right edge is compared where a b's bowl is widest (a little below the
// middle of the glyph) and at the foot: the bowl pulls in by two pixels or more
// at 300 dpi, while a leg keeps its edge or reaches further with its serif. The
// widest row of the foot counts, so that a serif cut short still reaches.
int HasStraightRightLeg(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMinLegRows || n > kMaxCounterRows) return 0;
    RowExtents e;
    if (!e.Load(c, n, c->stride - 1, -1)) return 0;
    int body[kMaxCounterRows];
    int k = 0;
    for (int r = 11 * n / 20; r <= 4 * n / 5; ++r) body[k++] = e.R(r);
    const int middle = Median({body, static_cast<size_t>(k)});
    int foot = -1;
    for (int r = n - std::max(2, n / 12); r < n; ++r) foot = std::max(foot, e.R(r));
    return foot >= middle ? 1 : 0;
}

namespace {

// The first and the last run of ink in a row of the glyph: [from, to], or
// false for a blank row.
bool FirstInkRun(const GlyphCandidate* c, int r, int* from, int* to) {
    const int w = c->stride;
    int x = 0;
    while (x < w && !Ink(c, r, x)) ++x;
    if (x == w) return false;
    *from = x;
    while (x < w && Ink(c, r, x)) ++x;
    *to = x - 1;
    return true;
}

bool LastInkRun(const GlyphCandidate* c, int r, int* from, int* to) {
    int x = c->stride - 1;
    while (x >= 0 && !Ink(c, r, x)) --x;
    if (x < 0) return false;
    *to = x;
    while (x >= 0 && Ink(c, r, x)) --x;
    *from = x + 1;
    return true;
}

}  // namespace

// A serifed n stands on two feet, each reaching out on both sides of its
// stem; a u's left stem curves into its cup instead and its right one has a
// spur on the right only. Each foot is measured against its own stem over the
// middle third, so that weight and a little skew cancel; a foot that runs on
// into the other stem is a cup.
int HasFootedStems(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    if (n < kMinLegRows || n > kMaxCounterRows) return 0;
    const int w = c->stride;
    int leftFrom[kMaxCounterRows], leftTo[kMaxCounterRows], rightFrom[kMaxCounterRows];
    int k = 0;
    for (int r = n / 3; r <= 2 * n / 3; ++r) {
        int a = 0, b = 0, ra = 0, rb = 0;
        if (!FirstInkRun(c, r, &a, &b) || !LastInkRun(c, r, &ra, &rb)) continue;
        leftFrom[k] = a;
        leftTo[k] = b;
        rightFrom[k] = ra;
        ++k;
    }
    if (k == 0) return 0;
    auto median = [k](int* v) { return Median({v, static_cast<size_t>(k)}); };
    const int stemFrom = median(leftFrom), stemTo = median(leftTo), legFrom = median(rightFrom);
    const int stroke = stemTo - stemFrom + 1;
    // Two stems with paper between them.
    if (legFrom <= stemTo + stroke) return 0;
    int footFrom = w, footTo = -1;
    const int first = n - std::max(2, n / 8);
    for (int r = first; r < n; ++r) {
        int a = 0, b = 0;
        if (!FirstInkRun(c, r, &a, &b)) continue;
        // A foot grows out of its stem; ink beside it is another glyph's.
        if (a > stemTo || b < stemFrom) return 0;
        footFrom = std::min(footFrom, a);
        footTo = std::max(footTo, b);
    }
    if (footTo < 0 || 2 * footTo >= w) return 0;
    if (stemFrom - footFrom < std::max(2, (stroke + 1) / 2) || footTo <= stemTo) return 0;
    int rightFoot = w;
    for (int r = first; r < n; ++r) {
        int a = 0, b = 0;
        if (LastInkRun(c, r, &a, &b) && a > footTo) rightFoot = std::min(rightFoot, a);
    }
    return rightFoot < legFrom ? 1 : 0;
}

// A b's stem ends in its bowl without a foot, and the bowl pulls its right
// edge in towards the foot; a serifed h stands on a foot that reaches out to
// the left of its stem, and a sans h's leg keeps its edge but for a pixel of
// blur. The stem's left edge is taken over the lower middle, where both
// letters have it bare; foot rows whose first ink is not the stem's do not
// count. The stem must carry a serif's flag at its top.
int HasBowlOnFootlessStem(GlyphCandidate* c) {
    const int n = FindInkRows(c);
    const int w = c->stride;
    if (n < kMinBowlRows || n > kMaxCounterRows || 4 * w > 3 * n) return 0;
    int from[kMaxCounterRows], to[kMaxCounterRows];
    int k = 0;
    for (int r = n / 2; r <= 4 * n / 5; ++r)
        if (FirstInkRun(c, r, &from[k], &to[k])) ++k;
    if (k == 0) return 0;
    const int stemFrom = Median({from, static_cast<size_t>(k)}),
              stemTo = Median({to, static_cast<size_t>(k)});
    int foot = w;
    for (int r = n - std::max(2, n / 12); r < n; ++r) {
        int a = 0, b = 0;
        if (FirstInkRun(c, r, &a, &b) && a <= stemTo && b >= stemFrom) foot = std::min(foot, a);
    }
    if (foot == w || std::abs(stemFrom - foot) > 1) return 0;
    // Only a serifed face: a sans h's leg, eroded on a scan, pulls in as well.
    int flag = w;
    for (int r = 0; r < std::max(2, n / 12); ++r) {
        int a = 0, b = 0;
        if (FirstInkRun(c, r, &a, &b)) flag = std::min(flag, a);
    }
    if (stemFrom - flag < 2) return 0;
    RowExtents e;
    if (!e.Load(c, n, w - 1, -1)) return 0;
    int body[kMaxCounterRows];
    k = 0;
    for (int r = 11 * n / 20; r <= 4 * n / 5; ++r) body[k++] = e.R(r);
    const int middle = Median({body, static_cast<size_t>(k)});
    int right = -1;
    for (int r = n - std::max(2, n / 12); r < n; ++r) right = std::max(right, e.R(r));
    return middle - right >= kMinBowlPull ? 1 : 0;
}

}  // namespace glyphcore
