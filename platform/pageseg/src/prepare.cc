// Page preparation: text size, dark scanner borders and skew.
//
// Text size: the mode of the component heights over a window of +-15 %;
// where many pieces at the mode are runs of letters a blur joined, the band
// of their rows that cross over a third of the most strokes (the lower-case
// letters' band, ascenders and descenders left out).
// Border: the page is cut into square cells; cells mostly inked that connect
// to the page edge (or to a cell a few cells in from it) through other such
// cells are the scanner's border or a black margin, and are cleared together
// with a one-cell fringe. A border runs along the page: a group of such
// cells shorter than a dozen letters, filling less than half the page, not
// running off it and no piece of a streak along its edge, is the heavy ink
// of text set close to the edge (a line or word cut out tight) and stays.
// Skew: the bottoms of letter-sized components are projected along candidate
// angles; the angle that stacks them into the sharpest rows (largest sum of
// squared bin counts) is the slope of the baselines. Where three of four
// strips across the page, each judged alone, agree, the angle is sought near
// their median (a page bent at its spine).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "analysis.h"

namespace pageseg {

namespace {

constexpr int kMinLetterHeight = 7;     // px: smaller components are dots and specks
constexpr int kMinLetterPixels = 12;    // ink pixels of the smallest letter counted
constexpr int kMaxLetterHeight = 400;   // px
constexpr int kMaxLetterAspect = 6;     // wider components are rules or fused words
constexpr double kMaxLetterFill = 0.7;  // ink share of the box of a roundish letter
constexpr double kDotRatio = 1.6;       // letters this much higher than the dots
constexpr int kMinOpenLetters = 20;     // and this many of them set the size instead
constexpr int kHeightWindowPct = 15;    // the mode is taken over +-15 % of a height
// Letters a blur ran together: pieces at the mode height half again as wide
// as high (two letters or more), this many and this share of all there.
constexpr double kFusedAspect = 1.5;
constexpr int kMinFused = 20;
constexpr double kFusedShare = 0.1;
constexpr int kFusedSamples = 400;  // pieces measured, spread over the page
constexpr double kBandBelow = 0.8;  // the band is used when this much lower than the mode

constexpr int kBorderCell = 8;          // px
constexpr double kBorderDensity = 0.5;  // ink share of a border cell
constexpr int kBorderFringeCells = 1;
constexpr int kBorderSeedCells = 4;
constexpr int kBorderMinLetters = 12;  // a border runs at least this many letter heights
constexpr int kStreakMinCells = 6;     // or is a streak this long,
constexpr int kStreakDepthCells = 2;   // of pieces this thick
constexpr int kStreakGapCells = 3;     // and this far apart,
constexpr int kStreakEdgeCells = 1;    // this near an edge
constexpr int kStreakClearCells = 8;   // and this far from the opposite one

constexpr double kMaxSkewDeg = 4.0;
constexpr double kCoarseStepDeg = 0.1;
constexpr double kFineStepDeg = 0.01;
constexpr int kMinSkewComponents = 20;
// A page bent near its spine slopes there at another angle, which can stack
// more letters than the straight rest: the page's angle is sought near the
// median of the angles of strips across it, each judged alone.
constexpr int kSkewStrips = 4;
constexpr int kAgreeingStrips = 3;  // this many within the slack of the median
constexpr double kStripSlackDeg = 0.5;
constexpr double kPi = 3.14159265358979323846;

// True when the ink of a group of border cells (columns left..right, rows
// top..bottom) runs off the page: along some page edge the group reaches,
// three quarters of its length there is inked. A border's piece does; a
// letter cut by the edge meets it only across its strokes.
bool InkAlongEdge(const Bitmap& page, int left, int top, int right, int bottom, int gw, int gh) {
    const int x0 = left * kBorderCell, x1 = std::min(page.width, (right + 1) * kBorderCell) - 1;
    const int y0 = top * kBorderCell, y1 = std::min(page.height, (bottom + 1) * kBorderCell) - 1;
    auto mostly = [](int ink, int length) { return 4 * ink >= 3 * length; };
    if (top == 0 && mostly(page.RowInk(0, x0, x1), x1 - x0 + 1)) return true;
    if (bottom == gh - 1 && mostly(page.RowInk(page.height - 1, x0, x1), x1 - x0 + 1)) return true;
    for (const int x : {0, page.width - 1}) {
        if ((x == 0 ? left != 0 : right != gw - 1)) continue;
        int ink = 0;
        for (int y = y0; y <= y1; ++y) ink += page.get(x, y);
        if (mostly(ink, y1 - y0 + 1)) return true;
    }
    return false;
}

// Adds the ink of every byte of a row to `ink`, eight bytes at a time: a
// page is mostly paper.
void AddByteInk(const uint8_t* row, int stride, int* ink) {
    int i = 0;
    for (; i + 8 <= stride; i += 8) {
        uint64_t v;
        std::memcpy(&v, row + i, 8);
        if (v == 0) continue;
        // Set bits by halves and quarters leave each byte's count in that byte.
        v -= (v >> 1) & 0x5555555555555555ull;
        v = (v & 0x3333333333333333ull) + ((v >> 2) & 0x3333333333333333ull);
        v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Full;
        for (int b = 0; b < 8; ++b) ink[i + b] += int((v >> (8 * b)) & 0xFF);
    }
    for (; i < stride; ++i)
        for (unsigned b = row[i]; b != 0; b &= b - 1) ++ink[i];
}

}  // namespace

namespace {

// The most frequent height of a histogram (over +-15 % of each height), and
// how many components that window holds.
std::pair<int, int> HeightMode(const std::vector<int>& hist, int fallback) {
    int best = 0, best_h = fallback;
    for (int h = kMinLetterHeight; h <= kMaxLetterHeight; ++h) {
        const int reach = std::max(1, h * kHeightWindowPct / 100);
        int sum = 0;
        for (int k = std::max(0, h - reach); k <= std::min(kMaxLetterHeight, h + reach); ++k)
            sum += hist[size_t(k)];
        if (sum > best) {
            best = sum;
            best_h = h;
        }
    }
    return {best_h, best};
}

}  // namespace

int EstimateTextHeight(const std::vector<Component>& comps, int fallback, bool dots,
                       bool* dots_apart) {
    // All letter-like components, and those that are no round blob filled
    // with ink (a dot of a dithered shadow or of a dot-matrix letter; a
    // letter leaves paper between its strokes, unless a blur fills it).
    std::vector<int> hist(kMaxLetterHeight + 1, 0), open(kMaxLetterHeight + 1, 0);
    int counted = 0;
    for (const Component& c : comps) {
        const int h = c.height(), w = c.width();
        if (h < kMinLetterHeight || h > kMaxLetterHeight || c.pixels < kMinLetterPixels) continue;
        if (w > kMaxLetterAspect * h || h > kMaxLetterAspect * w) continue;
        ++hist[size_t(h)];
        ++counted;
        const bool roundish = 2 * w >= h && 2 * h >= w;
        if (!roundish || c.pixels <= kMaxLetterFill * double(w) * h) ++open[size_t(h)];
    }
    if (counted == 0) return fallback;
    const auto [all_h, all_n] = HeightMode(hist, fallback);
    const auto [open_h, open_n] = HeightMode(open, fallback);
    // Dots far smaller than the letters and outnumbering them give the mode
    // of all; letters blurred full are near the height of the others. Too
    // few components for a shading are a line cut out tight, whose bold
    // letters run together into words and leave fewer pieces than the dots
    // of its i's: there the mode of filled dots alone does not stand.
    const int reach = std::max(1, all_h * kHeightWindowPct / 100);
    int open_at_mode = 0;
    for (int h = std::max(0, all_h - reach); h <= std::min(kMaxLetterHeight, all_h + reach); ++h)
        open_at_mode += open[size_t(h)];
    const bool few = counted < kMinOpenLetters && open_at_mode == 0 && open_n > 0;
    const bool apart = dots && open_h >= kDotRatio * all_h && (open_n >= kMinOpenLetters || few);
    if (dots_apart != nullptr) *dots_apart = apart;
    return apart ? open_h : all_h;
}

int LetterBandHeight(const Bitmap& page, const std::vector<Component>& comps, int text_height) {
    const int reach = std::max(1, text_height * kHeightWindowPct / 100);
    std::vector<const Component*> wide;
    int at_mode = 0;
    for (const Component& c : comps) {
        if (std::abs(c.height() - text_height) > reach) continue;
        ++at_mode;
        if (c.width() >= kFusedAspect * c.height()) wide.push_back(&c);
    }
    if (int(wide.size()) < kMinFused || double(wide.size()) < kFusedShare * at_mode)
        return text_height;
    // The components were found on the page grown by a pixel up and down.
    const int grown = 2;
    std::vector<int> bands, runs;
    const size_t step = std::max<size_t>(1, wide.size() / kFusedSamples);
    for (size_t i = 0; i < wide.size(); i += step) {
        const Rect& b = wide[i]->box;
        runs.assign(size_t(b.height()), 0);
        int most = 0;
        for (int y = std::max(0, b.top); y <= std::min(page.height - 1, b.bottom); ++y) {
            int n = 0;
            bool ink = false;
            for (int x = std::max(0, b.left); x <= std::min(page.width - 1, b.right); ++x) {
                const bool now = page.get(x, y);
                n += now && !ink;
                ink = now;
            }
            runs[size_t(y - b.top)] = n;
            most = std::max(most, n);
        }
        // The band of the lower-case letters is the stretch of rows round the
        // one crossing most strokes; ascenders and descenders cross few.
        const auto peak = std::max_element(runs.begin(), runs.end());
        auto first = peak, last = peak;
        while (first != runs.begin() && 3 * *(first - 1) > most) --first;
        while (last + 1 != runs.end() && 3 * *(last + 1) > most) ++last;
        bands.push_back(int(last - first) + 1 + grown);
    }
    std::nth_element(bands.begin(), bands.begin() + long(bands.size() / 2), bands.end());
    const int band = bands[bands.size() / 2];
    return band < kBandBelow * text_height ? std::max(kMinLetterHeight, band) : text_height;
}

int RemoveDarkBorder(Bitmap* page, int text_height) {
    const int gw = (page->width + kBorderCell - 1) / kBorderCell;
    const int gh = (page->height + kBorderCell - 1) / kBorderCell;
    // What is known of each cell, in one grid.
    constexpr uint8_t kDark = 1, kSeen = 2, kBorder = 4, kNear = 8;
    std::vector<uint8_t> cell(size_t(gw) * gh, 0);
    static_assert(kBorderCell == 8, "a border cell is a byte of a row");
    std::vector<int> ink(static_cast<size_t>(gw));
    for (int cy = 0; cy < gh; ++cy) {
        const int y0 = cy * kBorderCell, y1 = std::min(page->height, y0 + kBorderCell) - 1;
        std::fill(ink.begin(), ink.end(), 0);
        for (int y = y0; y <= y1; ++y) AddByteInk(page->row(y), page->stride, ink.data());
        for (int cx = 0; cx < gw; ++cx) {
            const int x0 = cx * kBorderCell, x1 = std::min(page->width, x0 + kBorderCell) - 1;
            const int area = (x1 - x0 + 1) * (y1 - y0 + 1);
            if (ink[size_t(cx)] >= kBorderDensity * area) cell[size_t(cy) * gw + cx] = kDark;
        }
    }
    // Each group of dense cells reached from a seed is flooded on its own and
    // kept as border only when it is long enough or fills most of the page.
    const int min_cells =
        (kBorderMinLetters * std::max(1, text_height) + kBorderCell - 1) / kBorderCell;
    std::vector<int> group;
    struct Spared {
        int left, top, right, bottom;
        std::vector<int> cells;
    };
    std::vector<Spared> spared;
    auto flood = [&](int cx0, int cy0) {
        const size_t i0 = size_t(cy0) * gw + cx0;
        if (cell[i0] != kDark) return;
        group.clear();
        cell[i0] |= kSeen;
        group.push_back(int(i0));
        int left = cx0, right = cx0, top = cy0, bottom = cy0;
        for (size_t next = 0; next < group.size(); ++next) {
            const int cx = group[next] % gw, cy = group[next] / gw;
            left = std::min(left, cx), right = std::max(right, cx);
            top = std::min(top, cy), bottom = std::max(bottom, cy);
            auto visit = [&](int nx, int ny) {
                const size_t n = size_t(ny) * gw + nx;
                if (cell[n] == kDark) {
                    cell[n] |= kSeen;
                    group.push_back(int(n));
                }
            };
            if (cx > 0) visit(cx - 1, cy);
            if (cx + 1 < gw) visit(cx + 1, cy);
            if (cy > 0) visit(cx, cy - 1);
            if (cy + 1 < gh) visit(cx, cy + 1);
        }
        const int length = std::max(right - left, bottom - top) + 1;
        if (length < min_cells && 2 * group.size() < size_t(gw) * gh &&
            !InkAlongEdge(*page, left, top, right, bottom, gw, gh)) {
            spared.push_back(Spared{left, top, right, bottom, group});
            return;
        }
        for (int i : group) cell[size_t(i)] |= kBorder;
    };
    // Seeds lie a few cells deep: some scanners leave a pale strip at the very
    // edge of the image, outside the black.
    for (int k = 0; k < kBorderSeedCells; ++k) {
        for (int cx = 0; cx < gw; ++cx)
            flood(cx, std::min(k, gh - 1)), flood(cx, std::max(0, gh - 1 - k));
        for (int cy = 0; cy < gh; ++cy)
            flood(std::min(k, gw - 1), cy), flood(std::max(0, gw - 1 - k), cy);
    }
    // The shadow of a page edge breaks into short pieces: thin groups next to
    // one edge, following one another along it with small gaps, the page
    // going on well beyond them, make a streak that is border as a whole. (In
    // a line cut out tight, heavy words run along the line as close to the
    // edge, but the page ends just beyond them.)
    for (int side = 0; side < 4; ++side) {
        const bool along_x = side >= 2;  // 0 left, 1 right, 2 top, 3 bottom
        std::vector<const Spared*> line;
        for (const Spared& g : spared) {
            const int before = along_x ? g.top : g.left;
            const int after = along_x ? gh - 1 - g.bottom : gw - 1 - g.right;
            const int near = side % 2 == 0 ? before : after, far = side % 2 == 0 ? after : before;
            const int depth = along_x ? g.bottom - g.top + 1 : g.right - g.left + 1;
            if (near <= kStreakEdgeCells && far >= kStreakClearCells && depth <= kStreakDepthCells)
                line.push_back(&g);
        }
        std::sort(line.begin(), line.end(), [along_x](const Spared* a, const Spared* b) {
            return along_x ? a->left < b->left : a->top < b->top;
        });
        for (size_t first = 0; first < line.size();) {
            size_t last = first;
            int end = along_x ? line[first]->right : line[first]->bottom;
            while (last + 1 < line.size() &&
                   (along_x ? line[last + 1]->left : line[last + 1]->top) - end <=
                       kStreakGapCells) {
                ++last;
                end = std::max(end, along_x ? line[last]->right : line[last]->bottom);
            }
            const int start = along_x ? line[first]->left : line[first]->top;
            if (end - start + 1 >= kStreakMinCells)
                for (size_t k = first; k <= last; ++k)
                    for (int i : line[k]->cells) cell[size_t(i)] |= kBorder;
            first = last + 1;
        }
    }
    // The border with its fringe, cleared a run of cells at a time.
    for (int cy = 0; cy < gh; ++cy)
        for (int cx = 0; cx < gw; ++cx) {
            if (!(cell[size_t(cy) * gw + cx] & kBorder)) continue;
            for (int ny = std::max(0, cy - kBorderFringeCells);
                 ny <= std::min(gh - 1, cy + kBorderFringeCells); ++ny)
                for (int nx = std::max(0, cx - kBorderFringeCells);
                     nx <= std::min(gw - 1, cx + kBorderFringeCells); ++nx)
                    cell[size_t(ny) * gw + nx] |= kNear;
        }
    int cleared = 0;
    for (int cy = 0; cy < gh; ++cy)
        for (int cx = 0; cx < gw;) {
            if (!(cell[size_t(cy) * gw + cx] & kNear)) {
                ++cx;
                continue;
            }
            int end = cx;
            while (end + 1 < gw && (cell[size_t(cy) * gw + end + 1] & kNear)) ++end;
            page->ClearRect(Rect{cx * kBorderCell, cy * kBorderCell,
                                 end * kBorderCell + kBorderCell - 1,
                                 cy * kBorderCell + kBorderCell - 1});
            cleared += end - cx + 1;
            cx = end + 1;
        }
    return cleared;
}

double EstimateSkew(const std::vector<Component>& comps, int text_height) {
    struct Foot {
        double x, y;
    };
    std::vector<Foot> feet;
    for (const Component& c : comps) {
        const int h = c.height(), w = c.width();
        if (h < text_height / 2 || h > 3 * text_height || w > 3 * text_height) continue;
        if (c.pixels < kMinLetterPixels) continue;
        feet.push_back(Foot{(c.box.left + c.box.right) / 2.0, double(c.box.bottom)});
    }
    if (int(feet.size()) < kMinSkewComponents) return 0.0;
    double ymin = feet[0].y, ymax = feet[0].y, xmin = feet[0].x, xmax = 0;
    for (const Foot& f : feet) {
        ymin = std::min(ymin, f.y);
        ymax = std::max(ymax, f.y);
        xmin = std::min(xmin, f.x);
        xmax = std::max(xmax, f.x);
    }
    const double margin = xmax * std::tan(kMaxSkewDeg * kPi / 180.0) + 2;
    const double bin = std::max(1.0, text_height / 8.0);
    const int nbins = int((ymax - ymin + 2 * margin) / bin) + 2;
    std::vector<int> counts(size_t(nbins), 0);
    auto score = [&](double deg, const std::vector<Foot>& some) {
        std::fill(counts.begin(), counts.end(), 0);
        const double t = std::tan(deg * kPi / 180.0);
        double s = 0;
        for (const Foot& f : some) {
            const int b = int((f.y - f.x * t - ymin + margin) / bin);
            if (b < 0 || b >= nbins) continue;
            s += 2 * counts[b] + 1;  // running sum of squares
            ++counts[b];
        }
        return s;
    };
    // The best coarse angle within [lo, hi] (0 first, so that ties keep it).
    auto coarse = [&](const std::vector<Foot>& some, double lo, double hi) {
        double best_deg = 0.0, best = lo <= 0 && hi >= 0 ? score(0.0, some) : -1;
        for (double d = -kMaxSkewDeg; d <= kMaxSkewDeg + 1e-9; d += kCoarseStepDeg) {
            if (d < lo - 1e-9 || d > hi + 1e-9) continue;
            const double s = score(d, some);
            if (s > best + 1e-9) best = s, best_deg = d;
        }
        return std::pair{best_deg, best};
    };
    double lo = -kMaxSkewDeg, hi = kMaxSkewDeg;
    std::vector<double> strips;
    std::vector<Foot> part;
    const double strip = (xmax - xmin) / kSkewStrips + 1e-9;
    for (int k = 0; k < kSkewStrips; ++k) {
        part.clear();
        for (const Foot& f : feet)
            if (std::min(kSkewStrips - 1, int((f.x - xmin) / strip)) == k) part.push_back(f);
        if (int(part.size()) >= kMinSkewComponents)
            strips.push_back(coarse(part, -kMaxSkewDeg, kMaxSkewDeg).first);
    }
    if (int(strips.size()) >= kAgreeingStrips) {
        std::sort(strips.begin(), strips.end());
        const size_t n = strips.size();
        const double mid = n % 2 ? strips[n / 2] : (strips[n / 2 - 1] + strips[n / 2]) / 2;
        // Only where most strips agree: a sparse page's strips hold a few
        // words each, whose angles scatter.
        const auto agree = std::count_if(strips.begin(), strips.end(), [&](double a) {
            return std::fabs(a - mid) <= kStripSlackDeg + 1e-9;
        });
        if (agree >= kAgreeingStrips) lo = mid - kStripSlackDeg, hi = mid + kStripSlackDeg;
    }
    auto [best_deg, best] = coarse(feet, lo, hi);
    const double centre = best_deg;
    for (double d = centre - kCoarseStepDeg; d <= centre + kCoarseStepDeg + 1e-9;
         d += kFineStepDeg) {
        const double s = score(d, feet);
        if (s > best + 1e-9) best = s, best_deg = d;
    }
    return best_deg * kPi / 180.0;
}

}  // namespace pageseg
