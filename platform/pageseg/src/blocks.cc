// Text lines and blocks, and the direction of each block.
//
// Lines: every glyph links to its nearest neighbour on the right that shares
// at least half the smaller height, when the gap is under 0.9 of the larger
// height and no rule, picture or table lies between them. The pieces this
// gives (words, or runs of CJK) then join the same way, with a gap limit of
// 0.75 of the taller piece (a word's height spans ascenders and descenders,
// about an em) or 1.2 text heights, so word spaces close while column gutters
// stay open; up to 1.5 text heights (small or eroded print) where no gutter
// runs through the gap: a white column several text heights long with text
// beside it and a column's aligned left edge on its right. A narrower gap is
// a gutter too where a white column runs beside six lines or more with
// aligned edges on both sides (justified columns set a word space apart),
// not beside a grid of such columns (vertical CJK). Wider spaces still, up
// to 24 text heights, close where the lines above and below run over all of
// them (justified lines set loose beside a photo or a drop capital).
// Blocks: a line joins the line below it when they overlap across, are close
// (under 1.2 glyph sizes or 0.8 line heights apart, a line counted no taller
// than three glyph sizes), have glyphs of alike size, and each is the other's
// only neighbour there (so a line over two columns, or two column lines under
// one, start new blocks).
// Direction: glyph pieces are first joined into character boxes (no larger
// than 1.15 times their largest side, so CJK radicals join but neighbouring
// characters do not). A box votes horizontal when its nearest neighbour on
// the right is clearly closer than the one below, vertical in the opposite
// case. A block of at least six near-square boxes of a character's size (half
// the text height or more) with twice as many vertical votes is vertical
// text, and so is a smaller block leaning vertical that touches one; the
// glyphs of all such blocks are then grouped again into columns with the
// same rules on the transposed page.
#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <numeric>

#include "analysis.h"
#include "pageseg.h"

namespace pageseg {

namespace {

constexpr double kLinkGap = 0.9;         // of the larger glyph height: always linked
constexpr double kPhraseGap = 0.75;      // of the taller line piece, between pieces of one line
constexpr double kPhraseGapX = 1.2;      // or of the page's text height
constexpr double kWideGapX = 3.0;        // up to this where no gutter runs through the gap
constexpr double kWideGapColumnX = 1.5;  // in a vertical column
constexpr int kGutterRunX = 6;           // a gutter stays white over 6 text heights
constexpr int kAlongsideRows = 6;        // and has text beside it within 6 text heights
constexpr int kAlongsideX = 3;           // up and down, at most 3 text heights away
constexpr int kAlongsideMinRows = 2;
// Gutters: lines that start at one's edge (a quarter text height apart at
// most, for a share of the lines beside it); at a gutter no wider than a
// word space (a gap of a share of a text height, and of the smaller piece
// but between lines of the text face), lines on both edges, and text heights
// the run goes on past a gap inside it (else the gap lies on both edges
// itself); a column of text is wider than kColumnX text heights. The shares
// sit a little above a plain word space (about 0.3 of a word's height) and
// below a gutter of one and a half: a scan spreads the ink a pixel or two
// into the gutter from both sides, while the gaps between eroded CJK
// characters stay under them (a title set on the grid of the columns under
// it, a character gap over their gutter).
constexpr int kEdgeLines = 3;
constexpr int kNarrowEdgeLines = 6;
constexpr double kEdgeShare = 0.75;
constexpr double kNarrowGapX = 0.4;
constexpr double kNarrowGapSize = 0.35;
constexpr double kTextFaceSize = 1.25;  // of the text height: glyphs of the text face
constexpr double kBaseShare = 0.6;      // of a line's glyphs standing on its base line
constexpr int kRunBeyondX = 2;
constexpr int kColumnX = 5;
constexpr int kColumnInkRows = 3;  // a column beside a gutter: ink in this many rows at least
constexpr int kMaxPhrasePasses = 6;
// Lone specks: under a share of a text height both ways, with no other
// glyph within a share of a text height, nor another such speck within
// kSpeckRowX text heights along its row.
constexpr int kSpeckDiv = 2;
constexpr int kSpeckClearDiv = 4;
constexpr int kSpeckRowX = 2;
constexpr double kSpeckGapX = 2;    // and it links no farther than this
constexpr int kSpeckSidesGaps = 2;  // ink this many widest gaps away on both sides
// Loose spaces of justified lines: at most this many text heights, between
// pieces of alike height, with the rows above and below leaving no hole in
// them wider than a share of a text height.
constexpr double kLooseGapX = 24;
constexpr double kLooseSizeRatio = 1.5;
constexpr double kLooseHoleX = 0.5;
constexpr int kLoosePasses = 12;
constexpr int kLoosePictureLines = 3;  // a picture this many lines off stands over a gap
constexpr double kLinkOverlap = 0.5;   // of the smaller glyph height
constexpr double kLinkSizeRatio = 2.5;
constexpr double kBlockGap = 1.2;       // of the larger line's glyph size
constexpr double kBlockGapLine = 0.8;   // or of the taller line's height
constexpr double kLineHeightSizes = 3;  // counted no taller than this many glyph sizes
constexpr double kBlockOverlap = 0.3;   // of the narrower line
// Or, in a face this many text heights high, their letters' bands this many
// glyph sizes apart, the upper line reaching this many sizes beyond its band
// (an ascender or a descender: lower-case text, not a heading in capitals,
// nor the brackets and commas of figures): leading of 1.3 em leaves 1.6 to
// 1.9 between lower-case bands.
constexpr double kLargeFace = 1.25;
constexpr double kBandGap = 2.0;
constexpr double kExtender = 0.35;
constexpr double kBandSizeRatio = 1.2;  // one face: glyph sizes this alike
constexpr size_t kBandGlyphs = 4;       // a band read off fewer glyphs says nothing
constexpr double kBlockSizeRatio = 1.4;
constexpr double kLayerSlack = 0.5;  // lines this close (in glyph sizes) form one layer
constexpr double kBlockLineOverlap = 0.3;
constexpr double kPieceGap = 0.2;  // pieces of one character, of its largest side
constexpr double kPieceGrowth = 1.15;
constexpr double kCharGrowth = 1.5;  // a character against its largest piece
constexpr double kVoteRatio = 0.6;
constexpr int kMinVerticalBoxes = 6;
constexpr double kMinCharX = 0.5;     // vertical characters: median side, of the text height
constexpr int kFlatLines = 2;         // a block of this few lines
constexpr double kFlatAspect = 4;     // this many times as wide as high is a row
constexpr int kEndRows = 4;           // end rows of a vertical grid taken back into it
constexpr double kEndRowSize = 1.3;   // their characters' size against the columns'
constexpr double kRowInSpan = 0.9;    // of an end row's width, inside its columns' span
constexpr double kMarkCellSizes = 2;  // a gap a mark's dots fill: characters this far apart
constexpr double kMarkGrowth = 1.2;   // a piece of a column is at most this many characters wide
constexpr int kRimGlyphs = 3;         // this few glyphs at a picture's edge are part of it
constexpr double kMinSquare = 0.7, kMaxSquare = 1.45;  // width / height of CJK characters

struct UnionFind {
    std::vector<int> parent;
    explicit UnionFind(size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), 0); }
    int Find(int i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    }
    // The lower index stays the root, so results do not depend on link order.
    int Join(int a, int b) {
        a = Find(a), b = Find(b);
        if (a == b) return a;
        if (b < a) std::swap(a, b);
        parent[b] = a;
        return a;
    }
};

// A piece of a line as the narrow gutter test sees it: its glyphs' median
// height, and whether most of them stand on one base line (Latin letters,
// where a CJK title's strokes and radicals end at every height).
struct PieceFace {
    int size = 0;
    bool based = false;
};

// The widest gap between two pieces that the narrow gutter test leaves
// alone: a share of the text height, or of the lower piece where that is
// larger, so that the character gaps of a title set on the grid of the
// columns under it stay closed. Lines of the text face on a base line keep
// the first: such a line is as tall as its extenders make it, and a gutter
// as narrow as its word spaces must still be tried.
double NarrowGapFloor(int ha, int hb, const PieceFace& a, const PieceFace& b, int X) {
    if (a.based && b.based && std::max(a.size, b.size) <= kTextFaceSize * X) return kNarrowGapX * X;
    return std::max(kNarrowGapX * X, kNarrowGapSize * std::min(ha, hb));
}

Rect Transposed(const Rect& r) { return Rect{r.top, r.left, r.bottom, r.right}; }

int OverlapX(const Rect& a, const Rect& b) {
    return std::min(a.right, b.right) - std::max(a.left, b.left) + 1;
}
int OverlapY(const Rect& a, const Rect& b) {
    return std::min(a.bottom, b.bottom) - std::max(a.top, b.top) + 1;
}

bool Blocked(const std::vector<Rect>& obstacles, const Rect& gap) {
    if (gap.empty()) return false;
    for (const Rect& o : obstacles)
        if (Intersects(o, gap)) return true;
    return false;
}

int Median(std::vector<int> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Occupancy of the page by glyphs (widened by a quarter text height, so
// letter gaps close) and set-aside regions on a grid, with the length of the
// white run up and down through every empty cell. A gap in a line that a
// white column crosses for several text heights is a gutter between columns.
class GutterMap {
public:
    // `fine`: cells and widening of an eighth of a text height, so that a
    // gutter no wider than a word space still shows.
    GutterMap(const std::vector<Rect>& glyphs, const std::vector<Rect>& obstacles, int X,
              bool fine = false)
        : cw_(fine ? std::max(1, X / 8) : std::max(2, X / 4)),
          ch_(std::max(2, X / 2)),
          min_run_(kGutterRunX * X),
          x_(X),
          grow_(fine ? X / 8 : X / 4) {
        const int grow = grow_;
        int w = 1, h = 1;
        for (const Rect& r : glyphs) w = std::max(w, r.right + 2), h = std::max(h, r.bottom + 2);
        gw_ = w / cw_ + 1;
        gh_ = h / ch_ + 1;
        // Occupied cells hold 0, empty ones 1 until the runs are counted.
        run_.assign(size_t(gw_) * gh_, 1);
        auto mark = [&](const Rect& r) {
            const int x0 = std::max(0, r.left / cw_), x1 = std::min(gw_ - 1, r.right / cw_);
            const int y0 = std::max(0, r.top / ch_), y1 = std::min(gh_ - 1, r.bottom / ch_);
            if (x1 < x0) return;
            for (int y = y0; y <= y1; ++y)
                std::fill(run_.begin() + long(y) * gw_ + x0, run_.begin() + long(y) * gw_ + x1 + 1,
                          uint8_t(0));
        };
        for (const Rect& r : glyphs) mark(Rect{r.left - grow, r.top, r.right + grow, r.bottom});
        for (const Rect& r : obstacles) mark(r);
        // Runs are counted row by row, down and then back up, so the grid is
        // read in memory order. A run only has to be told apart from one a
        // gutter long, which is a few dozen cells at most, so counts stop at
        // the largest a byte holds.
        for (int y = 1; y < gh_; ++y) {
            const uint8_t* above = &run_[size_t(y - 1) * gw_];
            uint8_t* here = &run_[size_t(y) * gw_];
            for (int x = 0; x < gw_; ++x)
                if (here[x]) here[x] = uint8_t(std::min(255, above[x] + 1));
        }
        for (int y = gh_ - 2; y >= 0; --y) {
            const uint8_t* below = &run_[size_t(y + 1) * gw_];
            uint8_t* here = &run_[size_t(y) * gw_];
            for (int x = 0; x < gw_; ++x)
                if (here[x] && below[x]) here[x] = below[x];
        }
    }
    // `edge_lines`: lines that must start at the gutter's right edge.
    bool IsGutter(const Rect& gap, int edge_lines = kEdgeLines) const {
        if (gap.empty()) return false;
        const int x0 = std::max(0, (gap.left + cw_ - 1) / cw_);
        const int x1 = std::min(gw_ - 1, (gap.right + 1) / cw_ - 1);
        const int y0 = std::max(0, gap.top / ch_), y1 = std::min(gh_ - 1, gap.bottom / ch_);
        for (int x = x0; x <= x1; ++x) {
            bool white = true;
            for (int y = y0; y <= y1 && white; ++y)
                white = run_[size_t(y) * gw_ + x] * ch_ >= min_run_;
            if (white && TextAlongside(x, y0, y1) && StraightEdge(x, y0, y1, edge_lines, gap))
                return true;
        }
        return false;
    }

private:
    // A gutter has the aligned left edge of a column on its right: the lines
    // beside the white run start at one x but for an indent or two. A river
    // of justified word spaces has words starting anywhere beside it. A
    // gutter no wider than a word space also needs the aligned right edge of
    // a justified column on its left, and no like runs close beside it (a
    // grid of vertical columns). A gap where the run ends (a word space in
    // the line under a gutter) must lie on both edges itself.
    bool StraightEdge(int x, int y, int y1, int edge_lines, const Rect& gap) const {
        int top = y, bottom = y;
        while (top > 0 && run_[size_t(top - 1) * gw_ + x] > 0) --top;
        while (bottom + 1 < gh_ && run_[size_t(bottom + 1) * gw_ + x] > 0) ++bottom;
        int right = 0, left = 0;
        if (!Aligned(Edge(x, top, bottom, +1), edge_lines, &right)) return false;
        if (edge_lines < kNarrowEdgeLines) return true;
        if (!Aligned(Edge(x, top, bottom, -1), edge_lines, &left)) return false;
        const int slack = std::max(1, x_ / 4 / cw_);
        const int beyond = kRunBeyondX * x_ / ch_;
        if (y - top < beyond || bottom - y1 < beyond) {
            // The ink nearest the run in the gap's own rows: a piece that
            // would jump over the first word beyond the gutter meets that word.
            int near_left = (gap.left - 1 + grow_) / cw_,
                near_right = (gap.right + 1 - grow_) / cw_;
            for (int c = x - 1; c > near_left; --c)
                if (!WhiteThrough(c, y, y1)) {
                    near_left = c;
                    break;
                }
            for (int c = x + 1; c < near_right; ++c)
                if (!WhiteThrough(c, y, y1)) {
                    near_right = c;
                    break;
                }
            if (std::abs(near_left - left) > slack || std::abs(near_right - right) > slack)
                return false;
        }
        // A column between two runs holds ink down several rows; a speck in
        // the gutter beside the lines' ends does not make one.
        const int span = kColumnX * x_ / cw_;
        for (int dir : {-1, 1}) {
            int c = x;  // past this run's own width first
            while (c + dir >= 0 && c + dir < gw_ && WhiteThrough(c + dir, top, bottom)) c += dir;
            bool ink = false;
            for (int k = 1; k <= span; ++k) {
                const int at = c + dir * k;
                if (at < 0 || at >= gw_) break;
                const bool white = WhiteThrough(at, top, bottom);
                if (white && ink) return false;
                ink |= !white && OccupiedRows(at, top, bottom, kColumnInkRows) >= kColumnInkRows;
            }
        }
        return true;
    }

    // Occupied cells of column x from row top to bottom, counted up to `enough`.
    int OccupiedRows(int x, int top, int bottom, int enough) const {
        int n = 0;
        for (int r = top; r <= bottom && n < enough; ++r) n += run_[size_t(r) * gw_ + x] == 0;
        return n;
    }

    // The ink nearest the run at x on the side `dir`, a line at a time.
    std::vector<int> Edge(int x, int top, int bottom, int dir) const {
        const int reach = kAlongsideX * x_ / cw_;
        std::vector<int> edge;
        int nearest = -1;
        // The cells within reach on that side; the occupied one nearest x
        // is the first of them rightwards and the last leftwards.
        const int from = dir > 0 ? x + 1 : std::max(0, x - reach);
        const int to = dir > 0 ? std::min(gw_ - 1, x + reach) : x - 1;
        for (int r = top; r <= bottom + 1; ++r) {
            int first = -1;
            if (r <= bottom && from <= to) {
                const uint8_t* row = &run_[size_t(r) * gw_] + from;
                const size_t n = size_t(to - from + 1);
                const void* hit = dir > 0 ? std::memchr(row, 0, n) : memrchr(row, 0, n);
                if (hit != nullptr) first = from + int(static_cast<const uint8_t*>(hit) - row);
            }
            if (first >= 0) {
                nearest = nearest < 0 ? first
                          : dir > 0   ? std::min(nearest, first)
                                      : std::max(nearest, first);
            } else if (nearest >= 0) {
                edge.push_back(nearest);
                nearest = -1;
            }
        }
        return edge;
    }

    bool Aligned(const std::vector<int>& edge, int lines, int* median) const {
        if (int(edge.size()) < lines) return false;
        const int mid = *median = Median(edge);
        const int slack = std::max(1, x_ / 4 / cw_);
        int aligned = 0;
        for (int e : edge) aligned += std::abs(e - mid) <= slack;
        return aligned >= lines && aligned >= kEdgeShare * double(edge.size());
    }

    // A gutter stays white between text on both sides above or below the
    // gap; a wide word space in a lone heading or footer has no text beside
    // it, and one in the first line of a paragraph has the next line's words
    // under it. The two sides are counted apart: columns set on leadings of
    // their own have their lines out of step, one column's ink beside the
    // other's line spaces.
    bool TextAlongside(int x, int y0, int y1) const {
        const int reach_y = kAlongsideRows * x_ / ch_, reach_x = kAlongsideX * x_ / cw_;
        int left = 0, right = 0;
        for (int y = std::max(0, y0 - reach_y); y <= std::min(gh_ - 1, y1 + reach_y); ++y) {
            if (y >= y0 && y <= y1) continue;
            const uint8_t* row = &run_[size_t(y) * gw_];
            if (row[x] == 0) continue;  // the run itself is broken here
            // An occupied cell within reach on either side.
            const int from = std::max(0, x - reach_x), to = std::min(gw_ - 1, x + reach_x);
            left += std::memchr(row + from, 0, size_t(x - from)) != nullptr;
            right += std::memchr(row + x + 1, 0, size_t(to - x)) != nullptr;
        }
        return left >= kAlongsideMinRows && right >= kAlongsideMinRows;
    }

    bool WhiteThrough(int x, int top, int bottom) const {
        for (int r = top; r <= bottom; ++r)
            if (run_[size_t(r) * gw_ + x] == 0) return false;
        return true;
    }

    int cw_, ch_, min_run_, x_, grow_;
    int gw_ = 1, gh_ = 1;
    std::vector<uint8_t> run_;  // cells in the white run down through a cell, 0 where occupied
};

struct Line {
    Rect box;
    std::vector<int> glyphs;
    int size = 0;
    // The band of its letters' bodies: the median top and bottom of its
    // glyphs of at least half its size (x-height and base line in Latin),
    // when it has a few such glyphs; else empty.
    int band_top = 0, band_bottom = -1;
};

// Justified lines set loose (a few words beside a drop capital or a photo)
// have spaces wider than any gap limit. Such a space has the words of the
// lines above and below over all its width; a gutter, or the gap between two
// columns of a table, stays white there; and a picture's edge stands over
// the gap between text beside the picture and its caption. The pieces of
// `uf` on either side of such a space join, a row at a time as the rows
// round it close.
void JoinLooseSpaces(const std::vector<Rect>& g, const std::vector<Rect>& obstacles, int X,
                     const GutterMap& narrow, UnionFind* uf) {
    for (int pass = 0; pass < kLoosePasses; ++pass) {
        std::map<int, Rect> piece;
        for (size_t i = 0; i < g.size(); ++i) {
            auto [it, fresh] = piece.emplace(uf->Find(int(i)), g[i]);
            if (!fresh) it->second = Union(it->second, g[i]);
        }
        std::vector<std::pair<int, Rect>> ps(piece.begin(), piece.end());
        std::sort(ps.begin(), ps.end(), [](const auto& x, const auto& y) {
            return x.second.left != y.second.left ? x.second.left < y.second.left
                                                  : x.first < y.first;
        });
        // The same pieces by top, for the rows above and below a gap.
        std::vector<Rect> by_top;
        int max_h = 0;
        for (const auto& p : ps)
            by_top.push_back(p.second), max_h = std::max(max_h, p.second.height());
        std::sort(by_top.begin(), by_top.end(),
                  [](const Rect& x, const Rect& y) { return x.top < y.top; });
        std::vector<std::pair<int, int>> joins;
        for (size_t i = 0; i < ps.size(); ++i) {
            const Rect& a = ps[i].second;
            const int reach = a.right + int(kLooseGapX * X) + 1;
            int best = -1, best_gap = 0;
            for (size_t j = i + 1; j < ps.size() && ps[j].second.left <= reach; ++j) {
                const Rect& b = ps[j].second;
                const int ha = a.height(), hb = b.height();
                const int gap = b.left - a.right - 1;
                if (gap <= 0 || (best >= 0 && gap >= best_gap)) continue;
                if (OverlapY(a, b) < kLinkOverlap * std::min(ha, hb)) continue;
                if (std::max(ha, hb) > kLooseSizeRatio * std::min(ha, hb)) continue;
                if (2 * std::min(ha, hb) < X) continue;  // specks
                best = int(j), best_gap = gap;
            }
            if (best < 0) continue;
            const Rect& b = ps[size_t(best)].second;
            const Rect between{a.right + 1, std::max(a.top, b.top), b.left - 1,
                               std::min(a.bottom, b.bottom)};
            if (Blocked(obstacles, between) || narrow.IsGutter(between, kNarrowEdgeLines)) continue;
            // The pieces in a band a line high over the pair and one under it.
            const int top = std::min(a.top, b.top), bottom = std::max(a.bottom, b.bottom);
            const int h = std::max(bottom - top + 1, 2 * X);
            // A picture a few lines over or under the gap with an edge in it:
            // the gap is the white beside the picture (between the lines of a
            // caption under a photo and the text beside the photo).
            const int slack = int(kLooseHoleX * X);
            auto in_gap = [&](int x) { return x >= a.right - slack && x <= b.left + slack; };
            if (std::any_of(obstacles.begin(), obstacles.end(), [&](const Rect& o) {
                    return o.bottom >= top - kLoosePictureLines * h &&
                           o.top <= bottom + kLoosePictureLines * h &&
                           (in_gap(o.left) || in_gap(o.right));
                }))
                continue;
            std::vector<std::pair<int, int>> cover;
            auto from = std::lower_bound(by_top.begin(), by_top.end(), top - h - max_h,
                                         [](const Rect& r, int y) { return r.top < y; });
            for (auto it = from; it != by_top.end() && it->top <= bottom + h; ++it) {
                const bool above = it->bottom < top && it->bottom >= top - h;
                const bool below = it->top > bottom && it->top <= bottom + h;
                if ((above || below) && it->right >= between.left && it->left <= between.right)
                    cover.emplace_back(std::max(it->left, between.left),
                                       std::min(it->right, between.right));
            }
            std::sort(cover.begin(), cover.end());
            int x = between.left, hole = 0;
            for (const auto& [l, r] : cover) {
                hole = std::max(hole, l - x);
                x = std::max(x, r + 1);
            }
            hole = std::max(hole, between.right + 1 - x);
            if (hole <= kLooseHoleX * X) joins.emplace_back(ps[i].first, ps[size_t(best)].first);
        }
        if (joins.empty()) break;
        for (const auto& [a, b] : joins) uf->Join(a, b);
    }
}

// The commas of a row of figures hang below its base line, overlapping the
// digits by less than the link asks, and join one another into a line of
// their own under the figures; the figures' line then ends at the base line
// and cuts their tails off. A line of such marks, no higher than
// kMarkLineShare of a line's glyphs, that overlaps that line down the page
// and lies within its span across is part of it, when that line's glyphs are
// at least kMarkLineTargetX text heights high (specks along a picture's rim
// are no line).
constexpr double kMarkLineShare = 0.5;
constexpr double kMarkLineTargetX = 0.75;

void FoldMarkLines(std::vector<Line>* lines, int X) {
    std::vector<Line>& ls = *lines;
    std::vector<bool> gone(ls.size(), false);
    int max_size = 0;
    for (const Line& l : ls) max_size = std::max(max_size, l.size);
    for (size_t m = 0; m < ls.size(); ++m) {
        const Rect& mark = ls[m].box;
        if (mark.height() > kMarkLineShare * max_size) continue;
        int best = -1, best_overlap = 0;
        for (size_t t = 0; t < ls.size(); ++t) {
            if (t == m || gone[t]) continue;
            const Line& line = ls[t];
            if (mark.height() > kMarkLineShare * line.size || line.size < kMarkLineTargetX * X)
                continue;
            const int overlap = OverlapY(mark, line.box);
            if (overlap <= 0 || mark.left < line.box.left || mark.right > line.box.right) continue;
            if (overlap > best_overlap) best = int(t), best_overlap = overlap;
        }
        if (best < 0) continue;
        Line& into = ls[size_t(best)];
        into.box = Union(into.box, mark);
        into.glyphs.insert(into.glyphs.end(), ls[m].glyphs.begin(), ls[m].glyphs.end());
        gone[m] = true;
    }
    std::vector<Line> kept;
    for (size_t i = 0; i < ls.size(); ++i)
        if (!gone[i]) kept.push_back(std::move(ls[i]));
    ls = std::move(kept);
}

// Small specks with nothing near them and ink on both sides along their row:
// scanner noise that may bridge a gap. A speck in a gutter breaks the
// gutter's white run, and as a glyph it is a stepping stone for the lines
// of both columns across it; a stop or an i's dot lies close to its letters.
std::vector<bool> LoneSpecks(const std::vector<Rect>& g, int X, double wide_gap) {
    const int small = std::max(3, X / kSpeckDiv), near = std::max(1, X / kSpeckClearDiv);
    const int cell = std::max(1, X);
    int w = 1, h = 1;
    for (const Rect& r : g) w = std::max(w, r.right + 1), h = std::max(h, r.bottom + 1);
    const int gw = w / cell + 1, gh = h / cell + 1;
    auto cells = [&](const Rect& r, auto&& f) {
        const int x0 = std::clamp(r.left / cell, 0, gw - 1),
                  x1 = std::clamp(r.right / cell, 0, gw - 1);
        const int y0 = std::clamp(r.top / cell, 0, gh - 1),
                  y1 = std::clamp(r.bottom / cell, 0, gh - 1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) f(size_t(y) * gw + x);
    };
    // Glyphs by the cells their boxes cover, so that a speck looks only at
    // the glyphs of the cells round it.
    std::vector<int> start(size_t(gw) * gh + 1, 0);
    for (const Rect& r : g) cells(r, [&](size_t c) { ++start[c + 1]; });
    for (size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    std::vector<int> members(size_t(start.back())), fill(start.begin(), start.end() - 1);
    for (size_t i = 0; i < g.size(); ++i)
        cells(g[i], [&](size_t c) { members[size_t(fill[c]++)] = int(i); });
    // Candidates: small, with nothing within `near`.
    std::vector<bool> lone(g.size(), false);
    for (size_t i = 0; i < g.size(); ++i) {
        const Rect& s = g[i];
        if (s.width() >= small || s.height() >= small) continue;
        const Rect around{s.left - near, s.top - near, s.right + near, s.bottom + near};
        bool alone = true;
        cells(around, [&](size_t c) {
            for (int k = start[c]; k < start[c + 1] && alone; ++k) {
                const size_t j = size_t(members[size_t(k)]);
                alone = j == i || !Intersects(g[j], around);
            }
        });
        lone[i] = alone;
    }
    // Print worn to dots leaves a row of such pieces a letter or two apart;
    // noise seldom sets two side by side.
    std::vector<bool> out = lone;
    for (size_t i = 0; i < g.size(); ++i) {
        if (!lone[i]) continue;
        const Rect& s = g[i];
        const Rect row{s.left - kSpeckRowX * X, s.top - X / 2, s.right + kSpeckRowX * X,
                       s.bottom + X / 2};
        cells(row, [&](size_t c) {
            for (int k = start[c]; k < start[c + 1] && out[i]; ++k) {
                const size_t j = size_t(members[size_t(k)]);
                out[i] = j == i || !lone[j] || !Intersects(g[j], row);
            }
        });
    }
    // Only a speck with ink on both sides within two of a line's widest
    // gaps (a headline's reach is longer) could carry a line across: one at
    // a line's end, or alone, links as before.
    for (size_t i = 0; i < g.size(); ++i) {
        if (!out[i]) continue;
        const Rect& s = g[i];
        const int reach = int(kSpeckSidesGaps * wide_gap * X);
        const Rect row{s.left - reach, s.top - X / 2, s.right + reach, s.bottom + X / 2};
        bool left = false, right = false;
        cells(row, [&](size_t c) {
            for (int k = start[c]; k < start[c + 1]; ++k) {
                const size_t j = size_t(members[size_t(k)]);
                if (lone[j] || !Intersects(g[j], row)) continue;
                left |= g[j].right < s.left;
                right |= g[j].left > s.right;
            }
        });
        out[i] = left && right;
    }
    return out;
}

// Glyphs into horizontal lines, in order of their first glyph. With `loose`,
// justified lines join across their loose spaces.
std::vector<Line> BuildLines(const std::vector<Rect>& g, const std::vector<Rect>& obstacles, int X,
                             double wide_gap, bool loose) {
    std::vector<int> order(g.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return g[a].left != g[b].left ? g[a].left < g[b].left : a < b; });
    int max_h = 0;
    for (const Rect& r : g) max_h = std::max(max_h, r.height());
    const std::vector<bool> lone = LoneSpecks(g, X, wide_gap);
    std::vector<Rect> ink;
    ink.reserve(g.size());
    for (size_t i = 0; i < g.size(); ++i)
        if (!lone[i]) ink.push_back(g[i]);
    const GutterMap gutters(g, obstacles, X), narrow(g, obstacles, X, true);
    // A speck links across no gap over kSpeckGapX (past that, a gutter
    // split by the speck may be too wide for the gutter test to see both its
    // sides from either half), nor across a gutter that the map without
    // specks shows, however narrow the gap. (A spanning line's word space
    // over a gutter stays what the page's own map makes of it.)
    std::unique_ptr<GutterMap> clear_gutters, clear_narrow;
    if (ink.size() < g.size()) {
        clear_gutters = std::make_unique<GutterMap>(ink, obstacles, X);
        clear_narrow = std::make_unique<GutterMap>(ink, obstacles, X, true);
    }
    auto speck_gap = [&](const Rect& between) {
        return between.width() > kSpeckGapX * X ||
               clear_narrow->IsGutter(between, kNarrowEdgeLines) ||
               clear_gutters->IsGutter(between);
    };
    UnionFind uf(g.size());
    // A glyph links to one that overlaps it down the page, so it looks only
    // in the bands of glyph tops from a glyph height over it to its bottom,
    // each band in the order above. Of equal gaps the first in that order
    // wins, whatever order the bands come in.
    const int band = std::max(1, max_h);
    int bands = 1;
    for (const Rect& r : g) bands = std::max(bands, r.top / band + 1);
    std::vector<int> band_start(size_t(bands) + 1, 0), by_band(order.size());
    for (const Rect& r : g) ++band_start[size_t(r.top / band) + 1];
    for (int k = 0; k < bands; ++k) band_start[size_t(k) + 1] += band_start[size_t(k)];
    std::vector<int> filled(band_start.begin(), band_start.end() - 1);
    for (size_t p = 0; p < order.size(); ++p)
        by_band[size_t(filled[size_t(g[order[p]].top / band)]++)] = int(p);
    for (size_t i = 0; i < order.size(); ++i) {
        const Rect& a = g[order[i]];
        // It links only to one at most kLinkSizeRatio times its height: that
        // bounds how far across and how high up it need look, which for body
        // text is far less than the page's tallest glyph.
        const int tallest = int(kLinkSizeRatio * a.height());
        const int reach =
            a.right + int(kLinkGap * std::min(std::max(a.height(), max_h), tallest)) + 1;
        int best = -1, best_gap = 0, best_pos = 0;
        const int first_band = std::max(0, (a.top - std::min(max_h, tallest)) / band);
        const int last_band = std::min(bands - 1, a.bottom / band);
        for (int k = first_band; k <= last_band; ++k) {
            const auto begin = by_band.begin() + band_start[size_t(k)],
                       end = by_band.begin() + band_start[size_t(k) + 1];
            // Glyphs after this one in the order, up to the reach.
            for (auto it = std::upper_bound(begin, end, int(i)); it != end; ++it) {
                const int pos = *it;
                const Rect& b = g[order[size_t(pos)]];
                if (b.left > reach) break;
                if (b.left + b.right <= a.left + a.right || b.left <= a.left) continue;
                const int ha = a.height(), hb = b.height();
                if (std::max(ha, hb) > kLinkSizeRatio * std::min(ha, hb)) continue;
                if (OverlapY(a, b) < kLinkOverlap * std::min(ha, hb)) continue;
                const int gap = b.left - a.right - 1;
                if (gap > kLinkGap * std::max(ha, hb)) continue;
                if (best >= 0 && (gap > best_gap || (gap == best_gap && pos > best_pos))) continue;
                const Rect between{a.right + 1, std::max(a.top, b.top), b.left - 1,
                                   std::min(a.bottom, b.bottom)};
                if (Blocked(obstacles, between)) continue;
                if (gap > std::max(kNarrowGapX * X, kNarrowGapSize * std::min(ha, hb)) &&
                    narrow.IsGutter(between, kNarrowEdgeLines))
                    continue;
                if ((lone[size_t(order[i])] || lone[size_t(order[size_t(pos)])]) &&
                    speck_gap(between))
                    continue;
                best = order[size_t(pos)];
                best_gap = gap;
                best_pos = pos;
            }
        }
        if (best >= 0) uf.Join(order[i], best);
    }
    // Word pieces join into lines: the gap limit now scales with the height of
    // the pieces, which holds ascenders and descenders once a piece has them.
    for (int pass = 0; pass < kMaxPhrasePasses; ++pass) {
        std::map<int, Rect> piece;
        std::map<int, bool> speck;  // pieces that are a lone speck
        std::map<int, std::vector<int>> heights, bottoms;
        for (size_t i = 0; i < g.size(); ++i) {
            const int root = uf.Find(int(i));
            auto it = piece.find(root);
            if (it == piece.end()) {
                piece.emplace(root, g[i]);
                speck[root] = lone[i];
            } else {
                it->second = Union(it->second, g[i]);
                speck[root] = false;
            }
            heights[root].push_back(g[i].height());
            bottoms[root].push_back(g[i].bottom);
        }
        std::map<int, PieceFace> face;
        for (auto& [root, hs] : heights) {
            std::vector<int>& bs = bottoms[root];
            const int base = Median(bs);
            const long on = std::count_if(bs.begin(), bs.end(), [&](int b) {
                return std::abs(b - base) <= std::max(1, X / 8);
            });
            face[root] =
                PieceFace{Median(std::move(hs)), double(on) >= kBaseShare * double(bs.size())};
        }
        std::vector<std::pair<int, Rect>> ps(piece.begin(), piece.end());
        std::sort(ps.begin(), ps.end(), [](const auto& x, const auto& y) {
            return x.second.left != y.second.left ? x.second.left < y.second.left
                                                  : x.first < y.first;
        });
        int max_ph = 0;
        for (const auto& p : ps) max_ph = std::max(max_ph, p.second.height());
        bool joined = false;
        for (size_t i = 0; i < ps.size(); ++i) {
            const Rect& a = ps[i].second;
            const int reach =
                a.right + int(std::max(kPhraseGap * std::max(a.height(), max_ph), wide_gap * X)) +
                1;
            int best = -1, best_gap = 0;
            for (size_t j = i + 1; j < ps.size() && ps[j].second.left <= reach; ++j) {
                const Rect& b = ps[j].second;
                const int ha = a.height(), hb = b.height();
                if (OverlapY(a, b) < kLinkOverlap * std::min(ha, hb)) continue;
                // Negative when the pieces overlap across: a piece under a wider one.
                const int gap = b.left - a.right - 1;
                const double limit = std::max(kPhraseGap * std::max(ha, hb), kPhraseGapX * X);
                if (gap > std::max(limit, wide_gap * X)) continue;
                if (gap < 0) {  // overlapping pieces of one row always join
                    if (uf.Find(ps[i].first) != uf.Find(ps[j].first)) {
                        uf.Join(ps[i].first, ps[j].first);
                        joined = true;
                    }
                    continue;
                }
                if (best >= 0 && gap >= best_gap) continue;
                const Rect between{a.right + 1, std::max(a.top, b.top), b.left - 1,
                                   std::min(a.bottom, b.bottom)};
                if (Blocked(obstacles, between)) continue;
                // A narrow gutter seen only on the fine map also stops a
                // piece that would jump over it to a word beyond.
                const bool narrow_gutter =
                    gap > NarrowGapFloor(ha, hb, face[ps[i].first], face[ps[j].first], X) &&
                    narrow.IsGutter(between, kNarrowEdgeLines);
                if ((gap > limit && gutters.IsGutter(between)) || narrow_gutter) continue;
                if ((speck[ps[i].first] || speck[ps[j].first]) && speck_gap(between)) continue;
                best = ps[j].first;
                best_gap = gap;
            }
            if (best >= 0 && uf.Find(ps[i].first) != uf.Find(best)) {
                uf.Join(ps[i].first, best);
                joined = true;
            }
        }
        if (!joined) break;
    }
    if (loose) JoinLooseSpaces(g, obstacles, X, narrow, &uf);
    std::map<int, size_t> index;
    std::vector<Line> lines;
    for (size_t i = 0; i < g.size(); ++i) {
        const int root = uf.Find(int(i));
        auto [it, fresh] = index.emplace(root, lines.size());
        if (fresh) lines.push_back(Line{g[i], {}, 0});
        Line& l = lines[it->second];
        l.box = Union(l.box, g[i]);
        l.glyphs.push_back(int(i));
    }
    for (Line& l : lines) {
        std::vector<int> hs;
        for (int i : l.glyphs) hs.push_back(g[i].height());
        l.size = Median(hs);
    }
    if (loose) FoldMarkLines(&lines, X);
    for (Line& l : lines) {
        std::vector<int> tops, bottoms;
        for (int i : l.glyphs)
            if (2 * g[i].height() >= l.size)
                tops.push_back(g[i].top), bottoms.push_back(g[i].bottom);
        if (tops.size() < kBandGlyphs) continue;
        l.band_top = Median(tops);
        l.band_bottom = Median(bottoms);
    }
    return lines;
}

// The height of a line as far as the gap to its neighbours goes: a drop
// capital or a tall mark in it would otherwise let it reach down to lines
// well apart (a standfirst over the paragraph a capital starts).
int Body(const Line& l) {
    return std::min(l.box.height(), int(kLineHeightSizes * std::max(1, l.size)));
}

// Two lines of one face larger than the text's (a pull quote, a standfirst)
// where the upper has no descender and the lower no ascender: their ink gap
// is the whole white between their letters' bands, over the limits that
// lines with extenders meet. They still join when their bands lie no
// further apart than ordinary leading sets them. Lines of the text face
// keep the tighter limits: a taller block of them, turned back onto a
// skewed page, reaches further into the columns beside it.
bool BandsNear(const Line& a, const Line& b, int size, int X) {
    if (a.band_bottom < a.band_top || b.band_bottom < b.band_top) return false;
    if (std::min(a.size, b.size) < kLargeFace * X ||
        std::max(a.size, b.size) > kBandSizeRatio * std::min(a.size, b.size))
        return false;
    if (a.band_top - a.box.top < kExtender * a.size &&
        a.box.bottom - a.band_bottom < kExtender * a.size)
        return false;
    return b.band_top - a.band_bottom - 1 <= kBandGap * size;
}

// Lines into blocks: groups of line indices, in order of their first line.
std::vector<std::vector<int>> BuildBlocks(const std::vector<Line>& lines,
                                          const std::vector<Rect>& obstacles, int X) {
    const size_t n = lines.size();
    std::vector<std::vector<int>> below(n), above(n);
    // Lines by top: the candidates below a line start within the largest gap.
    std::vector<int> by_top(n);
    std::iota(by_top.begin(), by_top.end(), 0);
    std::sort(by_top.begin(), by_top.end(), [&](int x, int y) {
        return lines[x].box.top != lines[y].box.top ? lines[x].box.top < lines[y].box.top : x < y;
    });
    int max_size = 0, max_height = 0;
    for (const Line& l : lines)
        max_size = std::max(max_size, l.size), max_height = std::max(max_height, l.box.height());
    const int max_gap =
        int(std::max({kBlockGap * max_size, kBandGap * max_size, kBlockGapLine * max_height})) + 1;
    std::vector<size_t> below_i(n);
    for (size_t i = 0; i < n; ++i) {
        const Line& a = lines[i];
        below_i.clear();
        const auto start = std::upper_bound(by_top.begin(), by_top.end(), a.box.top,
                                            [&](int top, int k) { return top < lines[k].box.top; });
        for (auto it = start; it != by_top.end() && lines[*it].box.top <= a.box.bottom + max_gap;
             ++it)
            below_i.push_back(size_t(*it));
        std::sort(below_i.begin(), below_i.end());
        for (size_t j : below_i) {
            const Line& b = lines[j];
            const int size = std::max(a.size, b.size);
            const int gap = b.box.top - a.box.bottom - 1;
            if (gap > std::max(kBlockGap * size, kBlockGapLine * std::max(Body(a), Body(b))) &&
                !BandsNear(a, b, size, X))
                continue;
            if (gap < -kBlockLineOverlap * std::min(a.box.height(), b.box.height())) continue;
            if (OverlapX(a.box, b.box) < kBlockOverlap * std::min(a.box.width(), b.box.width()))
                continue;
            if (size > kBlockSizeRatio * std::max(1, std::min(a.size, b.size))) continue;
            const Rect between{std::max(a.box.left, b.box.left), a.box.bottom + 1,
                               std::min(a.box.right, b.box.right), b.box.top - 1};
            if (Blocked(obstacles, between)) continue;
            below[i].push_back(int(j));
            above[j].push_back(int(i));
        }
    }
    // Only the nearest layer of neighbours counts on each side.
    auto nearest_below = [&](size_t i) {
        std::vector<int> out;
        int top = 1 << 30;
        for (int j : below[i]) top = std::min(top, lines[j].box.top);
        for (int j : below[i])
            if (lines[j].box.top <= top + kLayerSlack * lines[i].size) out.push_back(j);
        return out;
    };
    auto nearest_above = [&](size_t j) {
        std::vector<int> out;
        int bottom = -(1 << 30);
        for (int i : above[j]) bottom = std::max(bottom, lines[i].box.bottom);
        for (int i : above[j])
            if (lines[i].box.bottom >= bottom - kLayerSlack * lines[j].size) out.push_back(i);
        return out;
    };
    // Nor do two lines join when the box of their blocks together would take
    // in a picture that neither holds (text wrapped round a photo: the lines
    // beside it and those above or below it).
    UnionFind uf(n);
    std::vector<Rect> group(n);
    for (size_t i = 0; i < n; ++i) group[i] = lines[i].box;
    auto takes_in = [&](const Rect& a, const Rect& b) {
        const Rect u = Union(a, b);
        for (const Rect& o : obstacles)
            if (Intersects(o, u) && !Intersects(o, a) && !Intersects(o, b)) return true;
        return false;
    };
    for (size_t i = 0; i < n; ++i) {
        const std::vector<int> down = nearest_below(i);
        if (down.size() != 1) continue;
        const std::vector<int> up = nearest_above(size_t(down[0]));
        if (up.size() != 1 || up[0] != int(i)) continue;
        const int ra = uf.Find(int(i)), rb = uf.Find(down[0]);
        if (ra == rb || takes_in(group[size_t(ra)], group[size_t(rb)])) continue;
        const Rect u = Union(group[size_t(ra)], group[size_t(rb)]);
        group[size_t(uf.Join(ra, rb))] = u;
    }
    std::map<int, size_t> index;
    std::vector<std::vector<int>> groups;
    for (size_t i = 0; i < n; ++i) {
        auto [it, fresh] = index.emplace(uf.Find(int(i)), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(int(i));
    }
    return groups;
}

struct BlockOfLines {
    Rect box;
    int size = 0;
    std::vector<int> glyphs;
    std::vector<Rect> line_boxes;
};

// `wide_gap`: the widest gap in a line, in text heights, where no gutter runs.
std::vector<BlockOfLines> Group(const std::vector<Rect>& g, const std::vector<Rect>& obstacles,
                                int X, double wide_gap, bool loose) {
    const std::vector<Line> lines = BuildLines(g, obstacles, X, wide_gap, loose);
    std::vector<BlockOfLines> out;
    for (const std::vector<int>& members : BuildBlocks(lines, obstacles, X)) {
        BlockOfLines b;
        b.box = lines[members[0]].box;
        std::vector<int> sizes;
        for (int li : members) {
            const Line& l = lines[li];
            b.box = Union(b.box, l.box);
            b.line_boxes.push_back(l.box);
            b.glyphs.insert(b.glyphs.end(), l.glyphs.begin(), l.glyphs.end());
            sizes.push_back(l.size);
        }
        b.size = Median(sizes);
        out.push_back(std::move(b));
    }
    return out;
}

// Pieces sorted by left edge, their edges apart: ForEach calls f(j) for every
// j from `from` on, in order, whose left edge is at most `reach` and whose
// rows together with rows top .. bottom span at most `far`.
struct NearPieces {
    const int *lefts, *tops, *bottoms;
    size_t count;

    bool Near(size_t j, int top, int bottom, int far) const {
        return std::max(bottom, bottoms[j]) - std::min(top, tops[j]) + 1 <= far;
    }
    template <class F>
    void ForEach(size_t from, int reach, int top, int bottom, int far, F&& f) const {
        size_t j = from;
        if (HasAvx2()) j = ForEachAvx2(from, reach, top, bottom, far, f);
        for (; j < count && lefts[j] <= reach; ++j)
            if (Near(j, top, bottom, far)) f(j);
    }
    // Eight pieces a step while eight remain; where it stopped (count when
    // it met the reach).
    template <class F>
    __attribute__((target("avx2"))) size_t ForEachAvx2(size_t from, int reach, int top, int bottom,
                                                       int far, F& f) const {
        const __m256i reachV = _mm256_set1_epi32(reach), farV = _mm256_set1_epi32(far - 1);
        const __m256i topV = _mm256_set1_epi32(top), bottomV = _mm256_set1_epi32(bottom);
        size_t j = from;
        for (; j + 8 <= count; j += 8) {
            const __m256i left = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lefts + j));
            const __m256i pieceTop = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(tops + j));
            const __m256i pieceBottom =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottoms + j));
            // Sorted by left: the lanes beyond the reach are the last ones.
            const unsigned beyond =
                unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(left, reachV))));
            const __m256i span = _mm256_sub_epi32(_mm256_max_epi32(pieceBottom, bottomV),
                                                  _mm256_min_epi32(pieceTop, topV));
            const unsigned tooFar =
                unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpgt_epi32(span, farV))));
            for (unsigned near = ~(beyond | tooFar) & 0xFFu; near != 0; near &= near - 1)
                f(j + size_t(__builtin_ctz(near)));
            if (beyond != 0) return count;
        }
        return j;
    }
    static bool HasAvx2() {
        static const bool has = __builtin_cpu_supports("avx2");
        return has;
    }
};

// Joins the pieces of each character; returns the root of every glyph and
// the joined boxes by root.
std::vector<int> JoinPieces(const std::vector<Rect>& g, std::vector<Rect>* joined) {
    std::vector<int> order(g.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return g[a].left != g[b].left ? g[a].left < g[b].left : a < b; });
    int max_side = 0;
    for (const Rect& r : g) max_side = std::max({max_side, r.width(), r.height()});
    UnionFind uf(g.size());
    *joined = g;
    // Each join may grow a box by a little, so many small ones in a row
    // would grow it without end (a page of closely set words into one
    // "character"); the largest piece bounds the whole.
    std::vector<int> largest(g.size());
    for (size_t i = 0; i < g.size(); ++i) largest[i] = std::max(g[i].width(), g[i].height());
    // The pieces in that order, side by side in memory, for the scan below.
    std::vector<Rect> sorted(g.size());
    for (size_t i = 0; i < order.size(); ++i) sorted[i] = g[order[i]];
    // Most pieces within reach across lie far down the page: the edges apart,
    // so that eight at a time are passed over.
    std::vector<int> lefts(g.size()), tops(g.size()), bottoms(g.size());
    for (size_t i = 0; i < sorted.size(); ++i)
        lefts[i] = sorted[i].left, tops[i] = sorted[i].top, bottoms[i] = sorted[i].bottom;
    const NearPieces near{lefts.data(), tops.data(), bottoms.data(), g.size()};
    // A joined box is at most kCharGrowth times its largest piece, of side s,
    // both ways, and holds the two pieces that join: each lies within that
    // reach of some piece of side s. So the largest such s about a piece
    // bounds how far its joins go, and body text need not look as far as a
    // headline does. Pieces up to twice the median side count as that large
    // everywhere; each larger one raises the bound only about itself. Rows
    // are whole: a span is beyond kCharGrowth * s when beyond its whole part.
    int small_side = 0;
    if (!g.empty()) {
        std::vector<int> ranked = largest;
        std::nth_element(ranked.begin(), ranked.begin() + ranked.size() / 2, ranked.end());
        small_side = std::min(max_side, 2 * ranked[ranked.size() / 2]);
    }
    std::vector<int> bound(g.size(), small_side);
    for (size_t k = 0; k < sorted.size(); ++k) {
        const int side = largest[size_t(order[k])];
        if (side <= small_side) continue;
        const Rect& big = sorted[k];
        const int span = int(std::floor(kCharGrowth * side));
        const size_t from = size_t(
            std::lower_bound(lefts.begin(), lefts.end(), big.right - span + 1) - lefts.begin());
        near.ForEach(from, big.left + span - 1, big.top, big.bottom, span,
                     [&](size_t j) { bound[j] = std::max(bound[j], side); });
    }
    for (size_t i = 0; i < order.size(); ++i) {
        const Rect& a0 = sorted[i];
        const int within = int(std::floor(kCharGrowth * bound[i]));
        const int reach =
            std::min(a0.right + int(kPieceGap * max_side) + 1 + max_side, a0.left + within - 1);
        near.ForEach(i + 1, reach, a0.top, a0.bottom, within, [&](size_t j) {
            const int ra = uf.Find(order[i]), rb = uf.Find(order[j]);
            if (ra == rb) return;
            const Rect& a = (*joined)[ra];
            const Rect& b = (*joined)[rb];
            const int m = std::max({a.width(), a.height(), b.width(), b.height()});
            const int gx = std::max(a.left, b.left) - std::min(a.right, b.right) - 1;
            const int gy = std::max(a.top, b.top) - std::min(a.bottom, b.bottom) - 1;
            const bool side =
                gx <= kPieceGap * m && OverlapY(a, b) >= 0.3 * std::min(a.height(), b.height());
            const bool stacked =
                gy <= kPieceGap * m && OverlapX(a, b) >= 0.3 * std::min(a.width(), b.width());
            if (!side && !stacked) return;
            const Rect u = Union(a, b);
            if (u.width() > kPieceGrowth * m || u.height() > kPieceGrowth * m) return;
            const int piece = std::max(largest[size_t(ra)], largest[size_t(rb)]);
            if (u.width() > kCharGrowth * piece || u.height() > kCharGrowth * piece) return;
            const int root = uf.Join(ra, rb);
            (*joined)[root] = u;
            largest[size_t(root)] = piece;
        });
    }
    std::vector<int> roots(g.size());
    for (size_t i = 0; i < g.size(); ++i) roots[i] = uf.Find(int(i));
    return roots;
}

// +1 vertical, -1 horizontal, 0 no vote, for every joined box (by root).
std::vector<int> DirectionVotes(const std::vector<Rect>& boxes, const std::vector<int>& roots) {
    std::vector<int> ids;
    int max_side = 0;
    for (size_t i = 0; i < roots.size(); ++i)
        if (roots[i] == int(i)) {
            ids.push_back(int(i));
            max_side = std::max({max_side, boxes[i].width(), boxes[i].height()});
        }
    // Neighbours to the right start within 2m of a box and overlap it down
    // the page; those below start at most 2m under it and overlap it across,
    // so they start at most one box width to its left. Boxes are looked up
    // in bands down the page, by left within a band.
    const int band = std::max(1, max_side);
    int bands = 1;
    for (int i : ids) bands = std::max(bands, boxes[i].top / band + 1);
    std::sort(ids.begin(), ids.end(), [&](int a, int b) {
        const int ba = boxes[a].top / band, bb = boxes[b].top / band;
        return ba != bb ? ba < bb : boxes[a].left < boxes[b].left;
    });
    std::vector<int> lefts, band_start(size_t(bands) + 1, 0);
    for (int i : ids) lefts.push_back(boxes[i].left), ++band_start[size_t(boxes[i].top / band) + 1];
    for (int k = 0; k < bands; ++k) band_start[size_t(k) + 1] += band_start[size_t(k)];
    std::vector<int> vote(boxes.size(), 0);
    for (int i : ids) {
        const Rect& a = boxes[i];
        const int m = std::max(a.width(), a.height());
        int gx = 1 << 30, gy = 1 << 30;
        const int first_band = std::max(0, (a.top - max_side) / band);
        const int last_band = std::min(bands - 1, (a.bottom + 2 * m) / band);
        for (int k = first_band; k <= last_band; ++k) {
            const auto begin = lefts.begin() + band_start[size_t(k)],
                       end = lefts.begin() + band_start[size_t(k) + 1];
            for (auto it = std::lower_bound(begin, end, a.left - max_side); it != end; ++it) {
                const int j = ids[size_t(it - lefts.begin())];
                const Rect& b = boxes[j];
                if (b.left > a.right + 2 * m) break;
                if (j == i) continue;
                if (b.top > a.bottom && b.top - a.bottom > 2 * m) continue;
                if (b.left > a.right - a.width() / 4 &&
                    OverlapY(a, b) >= 0.5 * std::min(a.height(), b.height()))
                    gx = std::min(gx, std::max(0, b.left - a.right - 1));
                if (b.top > a.bottom - a.height() / 4 &&
                    OverlapX(a, b) >= 0.5 * std::min(a.width(), b.width()))
                    gy = std::min(gy, std::max(0, b.top - a.bottom - 1));
            }
        }
        if (gx < kVoteRatio * gy) vote[i] = -1;
        if (gy < kVoteRatio * gx) vote[i] = +1;
    }
    return vote;
}

// The vertical text found so far: its columns' boxes, their characters'
// sizes, and its glyphs.
struct VerticalColumns {
    std::vector<Rect> boxes;
    std::vector<int> sizes;
    std::vector<int> ids;

    // A mark, a flat character (a comma, a full stop, 一) or a short run of
    // characters that the vertical grid leaves to itself belongs to the
    // column it stands in: no wider than a character of it, inside its span
    // across and within a character of its ends (a mark set in its
    // horizontal place sits low in its cell; a title over the columns stands
    // further off).
    int Containing(const Rect& r) const {
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Rect& v = boxes[k];
            const int size = sizes[k];
            const int gap = std::max(v.top, r.top) - std::min(v.bottom, r.bottom) - 1;
            if (r.width() <= kMarkGrowth * size && 2 * OverlapX(v, r) >= r.width() && gap <= size)
                return int(k);
        }
        return -1;
    }

    // The end rows of a vertical grid: the characters of the last have no
    // neighbour below (above), so they vote by their neighbours across, and
    // outvote the row before it. One line, or a few leaning vertical, of
    // characters of the columns' size, within a character of their ends and
    // across no more than their span.
    int EndedByRows(const BlockOfLines& b, int side, bool lean) const {
        if (b.line_boxes.size() != 1 && (!lean || int(b.line_boxes.size()) > kEndRows)) return -1;
        // Columns of unequal length end in several blocks side by side: the
        // rows count against all of those they end.
        std::vector<std::pair<int, int>> spans;
        int best = -1, best_overlap = 0;
        for (size_t k = 0; k < boxes.size(); ++k) {
            const Rect& v = boxes[k];
            const int size = sizes[k];
            const int gap = std::max(v.top, b.box.top) - std::min(v.bottom, b.box.bottom) - 1;
            const int overlap = OverlapX(v, b.box);
            if (gap > size || overlap <= 0 || side < size / kEndRowSize ||
                side > kEndRowSize * size)
                continue;
            spans.emplace_back(std::max(v.left, b.box.left), std::min(v.right, b.box.right));
            if (overlap > best_overlap) best = int(k), best_overlap = overlap;
        }
        std::sort(spans.begin(), spans.end());
        int covered = 0, reach = b.box.left - 1;
        for (const auto& [l, r] : spans) {
            covered += std::max(0, r - std::max(l, reach + 1) + 1);
            reach = std::max(reach, r);
        }
        return covered >= kRowInSpan * b.box.width() ? best : -1;
    }

    // Flat marks at the feet of neighbouring columns (a full stop in one, a
    // comma or a corner bracket in the next) join into a row or two across
    // them, too wide for one column: each mark belongs to the column it ends.
    int EndedByMarks(const BlockOfLines& b, const std::vector<Rect>& joined,
                     const std::vector<int>& roots) const {
        if (int(b.line_boxes.size()) > kEndRows) return -1;
        int column = -1;
        std::vector<int> own;
        for (int i : b.glyphs) {
            const Rect& c = joined[size_t(roots[size_t(i)])];
            const int k = Containing(c);
            if (k < 0 || 2 * c.height() > sizes[size_t(k)]) return -1;
            if (column < 0) column = k;
            own.push_back(roots[size_t(i)]);
        }
        // Under (or over) the columns it ends, a mark a column at most, not
        // a line of small print beside them.
        const Rect& v = boxes[size_t(column)];
        const int size = std::max(1, sizes[size_t(column)]);
        std::sort(own.begin(), own.end());
        const long marks = std::unique(own.begin(), own.end()) - own.begin();
        const bool at_end = b.box.top >= v.bottom - size / 2 || b.box.bottom <= v.top + size / 2;
        return at_end && marks <= b.box.width() / size + 1 &&
                       OverlapX(v, b.box) >= kRowInSpan * b.box.width()
                   ? column
                   : -1;
    }
};

// A block the vote did not call vertical.
struct UndecidedBlock {
    const BlockOfLines* block;
    bool leaning;  // too few characters to tell, but leaning vertical
    int side;      // its characters' size
    bool end_row;  // whether it votes as the end rows of a vertical grid
};

// Parts the text lines keep off.
std::vector<Rect> TextObstacles(const PageParts& parts) {
    std::vector<Rect> obstacles = parts.pictures;
    obstacles.insert(obstacles.end(), parts.tables.begin(), parts.tables.end());
    obstacles.insert(obstacles.end(), parts.rules.begin(), parts.rules.end());
    obstacles.insert(obstacles.end(), parts.frame_sides.begin(), parts.frame_sides.end());
    return obstacles;
}

// Sorts the blocks of lines by how their joined characters voted: vertical
// ones into `vertical`, the others into `rest`.
void SplitByDirection(const std::vector<BlockOfLines>& grouped, const std::vector<Rect>& joined,
                      const std::vector<int>& roots, const std::vector<int>& votes, int X,
                      VerticalColumns* vertical, std::vector<UndecidedBlock>* rest) {
    struct Vote {
        bool vertical, flat, leaning, end_row;
        int side;
    };
    std::vector<Vote> voted;
    bool columns = false;  // vertical text other than flat rows of it
    for (const BlockOfLines& b : grouped) {
        std::vector<int> own_roots;
        for (int i : b.glyphs) own_roots.push_back(roots[i]);
        std::sort(own_roots.begin(), own_roots.end());
        own_roots.erase(std::unique(own_roots.begin(), own_roots.end()), own_roots.end());
        int h = 0, v = 0;
        std::vector<int> aspect;  // width / height in percent
        std::vector<int> sides, widths, heights;
        for (int r : own_roots) {
            h += votes[r] < 0;
            v += votes[r] > 0;
            aspect.push_back(100 * joined[r].width() / std::max(1, joined[r].height()));
            sides.push_back(std::max(joined[r].width(), joined[r].height()));
            widths.push_back(joined[r].width());
            heights.push_back(joined[r].height());
        }
        const int med = Median(aspect);
        // Letters run together (heavy or dot-matrix print) join into shapes
        // a word wide, some also with the line below into near squares: the
        // shapes' own proportions look like characters', but their typical
        // width is a run of letters, where a character is no wider than tall.
        const bool words = Median(widths) > kMaxSquare * Median(heights);
        const bool square = med >= 100 * kMinSquare && med <= 100 * kMaxSquare && !words;
        // Specks and the dots of a dotted rule stack closer than they sit
        // side by side too, but are no characters.
        const bool char_sized = Median(sides) >= kMinCharX * X;
        const bool is_vertical = int(own_roots.size()) >= kMinVerticalBoxes && v >= 2 * h &&
                                 v >= kMinVerticalBoxes / 2 && square && char_sized;
        const bool flat =
            int(b.line_boxes.size()) <= kFlatLines && b.box.width() > kFlatAspect * b.box.height();
        columns |= is_vertical && !flat;
        // Too few characters to tell on their own: decided by the vertical
        // text around them, below.
        const bool leaning =
            int(own_roots.size()) < kMinVerticalBoxes && v > h && square && char_sized;
        // The last row votes across; the rows before it down the columns.
        const int rows = int(b.line_boxes.size());
        voted.push_back(
            Vote{is_vertical, flat, leaning, v > 0 && v * rows >= h && square, Median(sides)});
    }
    // Two lines set close in capitals of a typewriter's even pitch (a form's
    // title) have their letters nearer the line below than the next letter
    // and vote down the page, as a row of columns two characters high would.
    // Such a row is vertical text only on a page with columns of it.
    for (size_t k = 0; k < grouped.size(); ++k) {
        const BlockOfLines& b = grouped[k];
        const Vote& d = voted[k];
        if (d.vertical && (!d.flat || columns)) {
            vertical->boxes.push_back(b.box);
            vertical->sizes.push_back(d.side);
            vertical->ids.insert(vertical->ids.end(), b.glyphs.begin(), b.glyphs.end());
            continue;
        }
        rest->push_back(UndecidedBlock{&b, d.leaning, d.side, d.end_row});
    }
}

// Takes into the vertical columns the undecided blocks that belong to them;
// true for each block taken. A piece taken into a column lengthens it, so
// the stroke of a character split off at its end (the bar over 示) follows
// the rest of it.
std::vector<bool> TakeIntoColumns(const std::vector<UndecidedBlock>& rest,
                                  const std::vector<Rect>& joined, const std::vector<int>& roots,
                                  VerticalColumns* vertical) {
    std::vector<bool> taken(rest.size(), false);
    for (bool grew = true; grew;) {
        grew = false;
        for (size_t k = 0; k < rest.size(); ++k) {
            if (taken[k]) continue;
            const BlockOfLines* b = rest[k].block;
            int column = vertical->Containing(b->box);
            if (column < 0) column = vertical->EndedByRows(*b, rest[k].side, rest[k].end_row);
            // Marks end their columns: the columns do not grow by them.
            const int marks = column < 0 ? vertical->EndedByMarks(*b, joined, roots) : -1;
            for (size_t v = 0; v < vertical->boxes.size() && column < 0; ++v)
                if (rest[k].leaning && Intersects(vertical->boxes[v], b->box)) column = int(v);
            if (column < 0 && marks < 0) continue;
            taken[k] = true;
            if (column >= 0) {
                grew = true;
                vertical->boxes[size_t(column)] = Union(vertical->boxes[size_t(column)], b->box);
            }
            vertical->ids.insert(vertical->ids.end(), b->glyphs.begin(), b->glyphs.end());
        }
    }
    return taken;
}

void KeepHorizontal(const BlockOfLines& b, const PageParts& parts, int X,
                    std::vector<Block>* blocks, std::vector<Rect>* line_boxes) {
    // A lone speck-sized glyph is no text, nor are a few pieces lower than a
    // letter at the edge of a picture (the ragged rim of a dithered
    // photograph).
    if (b.glyphs.size() == 1 && std::max(b.box.width(), b.box.height()) < X) return;
    if (int(b.glyphs.size()) <= kRimGlyphs && b.box.height() < X)
        for (const Rect& p : parts.pictures)
            if (Intersects(Rect{p.left - X, p.top - X, p.right + X, p.bottom + X}, b.box)) return;
    blocks->push_back(Block{b.box, SEG_HORIZONTAL, b.size, int(b.line_boxes.size()), b.line_boxes});
    line_boxes->insert(line_boxes->end(), b.line_boxes.begin(), b.line_boxes.end());
}

// The glyphs of the vertical text, transposed. A mark of dots (a colon)
// fills a character's cell of a column, but its dots are too small to be
// glyphs: the gap round it, which may be wider than the column's gap limit,
// would cut the column there with the dots outside both pieces. A dot joins
// the column when characters of it stand above and below it no further
// apart than two characters.
std::vector<Rect> VerticalGlyphs(const PageParts& parts, const std::vector<Rect>& joined,
                                 const std::vector<int>& roots, const VerticalColumns& vertical) {
    std::vector<Rect> vertical_glyphs;
    for (int i : vertical.ids) vertical_glyphs.push_back(Transposed(parts.glyphs[i]));
    if (vertical.ids.empty()) return vertical_glyphs;
    std::vector<Rect> chars;
    for (int i : vertical.ids) chars.push_back(joined[size_t(roots[size_t(i)])]);
    for (const Rect& m : parts.marks) {
        const int column = vertical.Containing(m);
        if (column < 0) continue;
        const int size = vertical.sizes[size_t(column)];
        int above = -1, below = -1;
        for (const Rect& c : chars) {
            if (OverlapX(c, m) <= 0) continue;
            if (c.bottom < m.top && (above < 0 || c.bottom > above)) above = c.bottom;
            if (c.top > m.bottom && (below < 0 || c.top < below)) below = c.top;
        }
        if (above >= 0 && below >= 0 && below - above - 1 <= kMarkCellSizes * size)
            vertical_glyphs.push_back(Transposed(m));
    }
    return vertical_glyphs;
}

// Groups the transposed vertical glyphs into lines and blocks as horizontal
// text is, and turns them back.
void AddVerticalBlocks(const std::vector<Rect>& vertical_glyphs, const std::vector<Rect>& obstacles,
                       int X, std::vector<Block>* blocks, std::vector<Rect>* line_boxes) {
    if (vertical_glyphs.empty()) return;
    std::vector<Rect> t_obstacles;
    for (const Rect& o : obstacles) t_obstacles.push_back(Transposed(o));
    for (const BlockOfLines& b : Group(vertical_glyphs, t_obstacles, X, kWideGapColumnX, false)) {
        if (b.glyphs.size() == 1 && std::max(b.box.width(), b.box.height()) < X) continue;
        blocks->push_back(
            Block{Transposed(b.box), SEG_VERTICAL, b.size, int(b.line_boxes.size()), {}});
        for (const Rect& l : b.line_boxes) line_boxes->push_back(Transposed(l));
    }
}

// Set-aside regions keep off the text lines: a rule crossing one is
// dropped, a picture gives up the side that loses it the least.
void KeepSetAsideOffLines(const std::vector<Rect>& line_boxes, PageParts* parts) {
    std::vector<Rect> rules;
    std::vector<Rect> lined = parts->rules;
    lined.insert(lined.end(), parts->frames.begin(), parts->frames.end());
    for (const Rect& r : lined) {
        bool crosses = false;
        for (const Rect& l : line_boxes) crosses |= Intersects(r, l);
        if (!crosses) rules.push_back(r);
    }
    parts->rules = std::move(rules);
    std::vector<Rect> pictures;
    for (Rect p : parts->pictures) {
        for (const Rect& l : line_boxes) {
            if (p.empty() || !Intersects(p, l)) continue;
            const Rect cuts[4] = {{p.left, p.top, p.right, l.top - 1},
                                  {p.left, l.bottom + 1, p.right, p.bottom},
                                  {p.left, p.top, l.left - 1, p.bottom},
                                  {l.right + 1, p.top, p.right, p.bottom}};
            Rect best{0, 0, -1, -1};
            long best_area = -1;
            for (const Rect& c : cuts) {
                const long area = c.empty() ? 0 : long(c.width()) * c.height();
                if (area > best_area) best_area = area, best = c;
            }
            p = best;
        }
        if (!p.empty()) pictures.push_back(p);
    }
    parts->pictures = std::move(pictures);
}

}  // namespace

std::vector<Block> FindTextBlocks(PageParts* parts) {
    const int X = parts->text_height;
    const std::vector<Rect> obstacles = TextObstacles(*parts);
    std::vector<Rect> joined;
    const std::vector<int> roots = JoinPieces(parts->glyphs, &joined);
    const std::vector<int> votes = DirectionVotes(joined, roots);

    const std::vector<BlockOfLines> grouped = Group(parts->glyphs, obstacles, X, kWideGapX, true);
    VerticalColumns vertical;
    std::vector<UndecidedBlock> rest;
    SplitByDirection(grouped, joined, roots, votes, X, &vertical, &rest);
    const std::vector<bool> taken = TakeIntoColumns(rest, joined, roots, &vertical);

    std::vector<Block> blocks;
    std::vector<Rect> line_boxes;
    for (size_t k = 0; k < rest.size(); ++k)
        if (!taken[k]) KeepHorizontal(*rest[k].block, *parts, X, &blocks, &line_boxes);
    AddVerticalBlocks(VerticalGlyphs(*parts, joined, roots, vertical), obstacles, X, &blocks,
                      &line_boxes);
    KeepSetAsideOffLines(line_boxes, parts);
    for (const Rect& t : parts->tables) blocks.push_back(Block{t, SEG_TABLE, X, 0, {}});
    return blocks;
}

}  // namespace pageseg
