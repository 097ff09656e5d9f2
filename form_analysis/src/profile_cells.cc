// Projection-profile fallback, second half: vertical rulings confirm or add
// column clusters, every band gets its column separators, horizontal rulings
// move, extend or add row boundaries, and the table is written. Ruling
// positions here are plain coordinates (the rotation stays at none).
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "profiles.h"

namespace tabulo {

namespace {

// Widening applied to both sides of a cluster's range when matching a vertical ruling to it.
constexpr int32_t kClusterWindow = 15;   // pixels around a cluster's range
constexpr int32_t kGapHalf = 5;          // half width of a gap made by a ruling
constexpr int32_t kMinSplitLength = 50;  // a ruling must be longer to split a band
constexpr size_t kMaxHorizontalRulings = 100;
constexpr int32_t kMaxLineHeight = 60;  // larger h is taken as 40 for the rulings
constexpr int32_t kCappedLineHeight = 40;

// Saturates to the int16_t range instead of wrapping.
int16_t I16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// The middle of a ruling's extent in one coordinate (x0 and x1, or y0 and
// y1, of all its segments).
int32_t RulingMiddle(const SegmentList& ruling, int32_t LineSegment::*a, int32_t LineSegment::*b) {
    // The midpoint is summed in 64 bits so extremes near the int limits cannot overflow.
    int32_t lo = INT_MAX, hi = INT_MIN;
    for (const auto& s : ruling) {
        lo = std::min({lo, (*s).*a, (*s).*b});
        hi = std::max({hi, (*s).*a, (*s).*b});
    }
    return static_cast<int32_t>((int64_t{lo} + hi) / 2);
}

int32_t RulingX(const SegmentList& ruling) {
    return RulingMiddle(ruling, &LineSegment::x0, &LineSegment::x1);
}
int32_t RulingY(const SegmentList& ruling) {
    return RulingMiddle(ruling, &LineSegment::y0, &LineSegment::y1);
}

bool HasBand(const ColumnCluster& c, int32_t band) {
    return std::any_of(c.gaps.begin(), c.gaps.end(),
                       [&](const ColumnGap& g) { return g.band == band; });
}

// Inserts before the first gap of a later band, after gaps of the same band, so a list kept in
// band order stays so.
void InsertInBandOrder(ColumnCluster& c, const ColumnGap& g) {
    auto at = std::find_if(c.gaps.begin(), c.gaps.end(),
                           [&](const ColumnGap& k) { return k.band > g.band; });
    c.gaps.insert(at, g);
}

// Extends the first piece holding the stretch's start (to its end) or its
// end (to its start); otherwise appends a piece of the given kind.
void ExtendPieces(std::vector<LinePiece>& pieces, int32_t x0, int32_t x1, int32_t kind) {
    // Only the first matching piece changes and an extended piece keeps its kind; a stretch
    // bridging two pieces extends the first and leaves the second. Piece [10,50] with stretch
    // [40,90] becomes [10,90].
    for (LinePiece& p : pieces) {
        if (p.x0 <= x0 && x0 <= p.x1) {
            p.x1 = I16(std::max<int32_t>(p.x1, x1));
            return;
        }
        if (p.x0 <= x1 && x1 <= p.x1) {
            p.x0 = I16(std::min<int32_t>(p.x0, x0));
            return;
        }
    }
    LinePiece p;
    p.x0 = I16(x0);
    p.x1 = I16(x1);
    p.kind = kind;
    pieces.push_back(p);
}

}  // namespace

// The centre moves to x and the range widens to include it. Each band lacking a gap whose vertical
// middle lies within the segment's y0..y1 gets a zero-width gap at x, and every gap whose band
// middle lies within it is marked drawn with the segment's thickness.
void AddRulingToCluster(ProfileState& st, size_t cluster, const LineSegment& segment, int32_t x) {
    ColumnCluster& c = st.clusters[cluster];
    c.centre = I16(x);
    c.start = I16(std::min<int32_t>(c.start, x));
    c.end = I16(std::max<int32_t>(c.end, x));
    const int32_t n = st.bands();
    for (int32_t b = 0; b < n; ++b) {
        if (HasBand(c, b)) continue;
        const int32_t top = st.boundaries[static_cast<size_t>(b)].y;
        const int32_t bottom = st.boundaries[static_cast<size_t>(b) + 1].y;
        const int32_t middle = (top + bottom) / 2;
        if (middle < segment.y0 || middle > segment.y1) continue;
        ColumnGap g;
        g.band = I16(b);
        g.bandTop = I16(top);
        g.bandBottom = I16(bottom);
        g.start = g.end = g.centre = I16(x);
        InsertInBandOrder(c, g);
    }
    for (ColumnGap& g : c.gaps) {
        const int32_t middle = (g.bandTop + g.bandBottom) / 2;
        if (middle >= segment.y0 && middle <= segment.y1) {
            g.lineFlag = 1;
            g.lineValue = segment.thickness;
        }
    }
}

// Each segment taller than min(2h, 80) adds a drawn gap of x ± 5 (from 0 when x < 6) in every band
// it covers; with none, nothing is added. The cluster is inserted where x falls strictly between
// neighbouring centres, at the front when left of the first, else at the end.
void ClusterFromRuling(ProfileState& st, const SegmentList& ruling, int32_t x) {
    const int32_t h = st.h, n = st.bands();
    ColumnCluster c;
    const int32_t start = x < 6 ? 0 : std::max(x - kGapHalf, 0);
    const int32_t end = std::min(st.width - 1, x + kGapHalf);
    for (const auto& s : ruling) {
        if (s->y1 - s->y0 <= std::min(2 * h, 80)) continue;
        auto top = [&](int32_t b) { return int32_t{st.boundaries[static_cast<size_t>(b)].y}; };
        auto height = [&](int32_t b) { return top(b + 1) - top(b); };
        int32_t first = 0;
        while (first < n && top(first) + 2 * height(first) / 3 < s->y0) ++first;
        int32_t past = 0;
        while (past < n && top(past) + height(past) / 3 < s->y1) ++past;
        for (int32_t b = first; b < past; ++b) {
            if (HasBand(c, b)) continue;
            ColumnGap g;
            g.band = I16(b);
            g.bandTop = I16(top(b));
            g.bandBottom = I16(top(b + 1));
            g.start = I16(start);
            g.end = I16(end);
            g.centre = I16(x);
            g.lineFlag = 1;
            g.lineValue = s->thickness;
            InsertInBandOrder(c, g);
        }
    }
    if (c.gaps.empty()) return;
    c.centre = I16(x);
    c.start = I16(start);
    c.end = I16(end);
    auto& cl = st.clusters;
    size_t at = cl.size();
    if (cl.empty() || x < cl.front().centre) {
        at = 0;
    } else {
        for (size_t k = 0; k + 1 < cl.size(); ++k) {
            if (cl[k].centre < x && x < cl[k + 1].centre) {
                at = k + 1;
                break;
            }
        }
    }
    cl.insert(cl.begin() + static_cast<std::ptrdiff_t>(at), std::move(c));
}

// Each vertical ruling is matched to a cluster or becomes one, and ctx.verticalRulings is emptied
// on every path. More rulings than max(W / (3h), 30), e.g. 40 for W = 2400 and h = 20, are all
// discarded. Rulings within min(2h, 80) of either side are ignored.
void UseVerticalRulings(FormContext& ctx, ProfileState& st) {
    const int32_t h = st.h, W = st.width, H = st.height;
    auto& rulings = ctx.verticalRulings;
    if (static_cast<int32_t>(rulings.size()) > std::max(W / (3 * h), 30)) {
        rulings.clear();
        return;
    }
    const int32_t margin = std::min(2 * h, 80);
    for (const SegmentList& ruling : rulings) {
        const int32_t x = RulingX(ruling);
        if (x <= margin || W - 1 - x <= margin) continue;
        auto& cl = st.clusters;
        size_t i = 0;
        for (; i < cl.size(); ++i) {
            const bool inRange =
                x >= cl[i].start - kClusterWindow && x <= cl[i].end + kClusterWindow;
            // The first cluster whose range widened by 15 holds x, or whose centre lies within
            // min(3h/2, 70), takes the ruling.
            if (inRange || std::abs(cl[i].centre - x) <= std::min(3 * h / 2, 70)) break;
        }
        if (i == cl.size()) {
            ClusterFromRuling(st, ruling, x);
            continue;
        }
        int64_t total = 0;
        for (const auto& s : ruling) total += s->y1 - s->y0;
        // A matched ruling must total at least min(2H/3, 200) rows over its segments to change
        // anything.
        if (total < std::min(2 * H / 3, 200)) continue;
        const bool leftOfNext = i + 1 == cl.size() || x < cl[i + 1].centre;
        // Segments are added only when x lies left of the next cluster's centre, each longer than
        // min(H/2, 2h) contributing.
        if (leftOfNext) {
            for (const auto& s : ruling)
                if (s->y1 - s->y0 > std::min(H / 2, 2 * h)) AddRulingToCluster(st, i, *s, x);
        }
        // A ruling also inside the next cluster's range ± 5 makes the two one column line, so the
        // next cluster is removed.
        if (i + 1 < cl.size() && x >= cl[i + 1].start - 5 && x <= cl[i + 1].end + 5)
            cl.erase(cl.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    }
    rulings.clear();
}

// Drops clusters held by at most half the bands, renumbers gaps, and gives each band an ordered
// list: the left edge as column 0, each cluster with a gap in that band at its centre as column
// index + 1, and the right edge as the column count, edges marked drawn. A band lacking a gap in
// some cluster skips that number, so its cell there spans two columns.
void BuildSeparators(ProfileState& st) {
    const int32_t n = st.bands();
    auto& cl = st.clusters;
    cl.erase(std::remove_if(cl.begin(), cl.end(),
                            [&](const ColumnCluster& c) {
                                return static_cast<int32_t>(c.gaps.size()) <= n / 2;
                            }),
             cl.end());
    NumberGaps(cl);
    const int32_t columns = static_cast<int32_t>(cl.size()) + 1;
    st.separators.assign(static_cast<size_t>(n), RowSeparators{});
    for (int32_t b = 0; b < n; ++b) {
        const int16_t top = st.boundaries[static_cast<size_t>(b)].y;
        const int16_t bottom = st.boundaries[static_cast<size_t>(b) + 1].y;
        auto& seps = st.separators[static_cast<size_t>(b)].separators;
        seps.push_back(ColumnSeparator{0, 0, top, bottom, 1, 1});
        for (size_t ci = 0; ci < cl.size(); ++ci)
            for (const ColumnGap& g : cl[ci].gaps)
                if (g.band == b)
                    seps.push_back(ColumnSeparator{I16(static_cast<int32_t>(ci) + 1), cl[ci].centre,
                                                   top, bottom, g.lineFlag, g.lineValue});
        seps.push_back(ColumnSeparator{I16(columns), I16(st.width - 1), top, bottom, 1, 1});
    }
}

// Clamps the segment to the image, extends the split pieces (kind 1) and drawn pieces (segment
// thickness), and moves the boundary to y, widening yFrom..yTo to hold it.
void AddRulingToBoundary(RowBoundary& boundary, const LineSegment& segment, int32_t y,
                         int32_t width) {
    const int32_t x0 = std::clamp(segment.x0, 0, width - 1);
    const int32_t x1 = std::clamp(segment.x1, 0, width - 1);
    ExtendPieces(boundary.split, x0, x1, 1);
    boundary.y = I16(y);
    boundary.yFrom = I16(std::min<int32_t>(boundary.yFrom, y));
    boundary.yTo = I16(std::max<int32_t>(boundary.yTo, y));
    ExtendPieces(boundary.drawn, x0, x1, segment.thickness);
}

// Only rulings whose first segment is longer than kMinSplitLength split a band; the new boundary's
// split covers every segment's x range and drawn copies it.
void SplitBandAtRuling(ProfileState& st, const SegmentList& ruling, int32_t y) {
    const LineSegment& first = *ruling.front();
    if (first.x1 - first.x0 <= kMinSplitLength) return;
    RowBoundary nb;
    nb.y = I16(y);
    nb.kind = 1;
    nb.yFrom = I16(y - 3);
    nb.yTo = I16(y + 3);
    for (const auto& s : ruling)
        ExtendPieces(nb.split, std::clamp(s->x0, 0, st.width - 1),
                     std::clamp(s->x1, 0, st.width - 1), s->thickness);
    nb.drawn = nb.split;
    auto& B = st.boundaries;
    // Keep the boundaries in order: after the one above y, before the first
    // boundary when y lies above it.
    size_t at = B.size();
    if (y <= B.front().y) {
        at = 0;
    } else {
        for (size_t i = 0; i + 1 < B.size(); ++i) {
            if (B[i].y < y && B[i + 1].y > y) {
                at = i + 1;
                break;
            }
        }
    }
    // Without separators the ruling adds nothing. Otherwise the band holding y (at - 1, clamped)
    // is split and both halves use its separators, keeping one list per band; at = 0 copies the
    // first band's list.
    if (st.separators.empty()) return;
    const size_t source = std::min(at == 0 ? 0 : at - 1, st.separators.size() - 1);
    RowSeparators copy = st.separators[source];
    B.insert(B.begin() + static_cast<std::ptrdiff_t>(at), std::move(nb));
    st.separators.insert(
        st.separators.begin() + static_cast<std::ptrdiff_t>(std::min(at, st.separators.size())),
        std::move(copy));
}

// Starts every boundary with one split piece over the whole width, then handles each ruling by its
// middle y: near the top it moves the first boundary, near the bottom the last, elsewhere it joins
// a nearby boundary or splits a band. Finally the list is emptied and boundaries closer than
// min(2h/3, 20) to the previous one are dropped.
void UseHorizontalRulings(FormContext& ctx, ProfileState& st) {
    auto& B = st.boundaries;
    for (RowBoundary& b : B) {
        b.split.clear();
        LinePiece whole;
        whole.x0 = 0;
        whole.x1 = I16(st.width - 1);
        whole.kind = 1;
        b.split.push_back(whole);
    }
    // Line heights above 60 are taken as 40 for every distance below.
    const int32_t h = st.h > kMaxLineHeight ? kCappedLineHeight : st.h;
    auto& rulings = ctx.horizontalRulings;
    if (rulings.size() > kMaxHorizontalRulings) rulings.clear();
    const int32_t near = std::max(7 * h / 8, 16);
    for (const SegmentList& ruling : rulings) {
        const int32_t y = RulingY(ruling);
        if (y < 2 * h && y < B.front().y + h) {
            RowBoundary& f = B.front();
            f.y = I16(y);
            f.yFrom = I16(std::min<int32_t>(f.yFrom, std::max(y - 3, 0)));
            f.yTo = I16(std::max<int32_t>(f.yTo, y + 3));
            // A second boundary within h of the ruling is removed with the first band's
            // separators, so bands 0 and 1 become one band using band 1's separators.
            if (B.size() > 2 && B[1].y - y < h) {
                B.erase(B.begin() + 1);
                if (!st.separators.empty()) st.separators.erase(st.separators.begin());
            }
        } else if (y > B.back().y - h) {
            RowBoundary& l = B.back();
            l.y = I16(y);
            l.yFrom = I16(std::min<int32_t>(l.yFrom, y - 3));
            l.yTo = I16(std::max<int32_t>(l.yTo, std::min(y + 3, st.height - 1)));
            if (B.size() > 2 && y - B[B.size() - 2].y < h) B.erase(B.end() - 2);
        } else {
            size_t k = 0;
            for (; k < B.size(); ++k)
                if (std::abs(B[k].y - y) <= near || (y >= B[k].yFrom - 5 && y <= B[k].yTo + 5))
                    break;
            // A ruling matching no boundary, or lying within `near` of the next one, splits a band
            // instead.
            const bool fits = k < B.size() && (k + 1 == B.size() || y + near < B[k + 1].y);
            if (fits) {
                for (const auto& s : ruling)
                    if (s->x1 - s->x0 > std::min(st.width / 2, 200))
                        AddRulingToBoundary(B[k], *s, y, st.width);
            } else {
                SplitBandAtRuling(st, ruling, y);
            }
        }
    }
    rulings.clear();
    const int32_t closest = std::min(2 * h / 3, 20);
    // After an erase i stays, so each boundary is compared with the one kept before it.
    size_t i = 1;
    while (i < B.size()) {
        if (B[i].y - B[i - 1].y < closest)
            B.erase(B.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// Turns each piece's x range into cell indices of one band: from the first cell whose first two
// thirds reach x0 to the cell before the first one whose first third reaches x1, defaulting to the
// last cell. Separators at 0, 100, 200 map [50,160] to cells 0..1 and [10,120] to cell 0; a piece
// ending within the first third covers no cell.
void MapPiecesToColumns(std::vector<LinePiece>& pieces, const RowSeparators& separators) {
    const auto& s = separators.separators;
    const int32_t count = static_cast<int32_t>(s.size());
    for (LinePiece& p : pieces) {
        const int32_t x0 = std::max<int32_t>(p.x0, 0), x1 = std::max<int32_t>(p.x1, 0);
        int32_t from = count - 2, to = count - 2;
        for (int32_t m = 0; m + 1 < count; ++m) {
            if (s[m].x + 2 * (s[m + 1].x - s[m].x) / 3 >= x0) {
                from = m;
                break;
            }
        }
        for (int32_t m = 0; m + 1 < count; ++m) {
            if (s[m].x + (s[m + 1].x - s[m].x) / 3 >= x1) {
                to = m - 1;
                break;
            }
        }
        p.colFrom = I16(from);
        p.colTo = I16(to);
    }
}

// Returns null when there are no bands or separators. One calloc'd row per band holds a cell per
// pair of adjacent separators; any allocation failure hands the partly built table to DestroyTable
// and returns null, and calloc leaves unfilled row pointers null.
FormTable* BuildProfileTable(ProfileState& st) {
    const int32_t n = st.bands();
    if (n <= 0 || st.separators.empty()) return nullptr;
    auto* t = static_cast<FormTable*>(std::calloc(1, sizeof(FormTable)));
    if (!t) return nullptr;
    t->rows = n;
    t->columns = static_cast<int32_t>(st.clusters.size()) + 1;
    t->cellsPerRow = static_cast<int32_t*>(std::calloc(static_cast<size_t>(n), sizeof(int32_t)));
    t->rowCells = static_cast<FormCell**>(std::calloc(static_cast<size_t>(n), sizeof(FormCell*)));
    if (!t->cellsPerRow || !t->rowCells) {
        DestroyTable(t);
        return nullptr;
    }
    auto covers = [](const std::vector<LinePiece>& pieces, int32_t k, const LinePiece** which) {
        for (const LinePiece& p : pieces) {
            if (p.colFrom <= k && k <= p.colTo) {
                if (which) *which = &p;
                return true;
            }
        }
        return false;
    };
    // A cell's top or bottom edge: the drawn piece over column k (flag 1 and
    // the piece's kind), or none (flag 0, line 1).
    auto edge = [&](const std::vector<LinePiece>& drawn, int32_t k, int32_t& flag, int32_t& line) {
        const LinePiece* p = nullptr;
        const bool drawnHere = covers(drawn, k, &p);
        flag = drawnHere ? 1 : 0;
        line = drawnHere ? p->kind : 1;
    };
    for (int32_t r = 0; r < n; ++r) {
        // Row r uses separator list r, clamped to the last list when there are fewer lists than
        // bands.
        const RowSeparators& seps =
            st.separators[std::min(static_cast<size_t>(r), st.separators.size() - 1)];
        RowBoundary& T = st.boundaries[static_cast<size_t>(r)];
        RowBoundary& Bt = st.boundaries[static_cast<size_t>(r) + 1];
        // A boundary is shared by two rows, so its pieces are remapped right before each row reads
        // them; Bt.drawn is mapped again with the next row's separators.
        MapPiecesToColumns(T.split, seps);
        MapPiecesToColumns(T.drawn, seps);
        MapPiecesToColumns(Bt.drawn, seps);
        const auto& s = seps.separators;
        const int32_t cells = std::max(static_cast<int32_t>(s.size()) - 1, 0);
        auto* row = static_cast<FormCell*>(
            std::calloc(static_cast<size_t>(std::max(cells, 1)), sizeof(FormCell)));
        if (!row) {
            DestroyTable(t);
            return nullptr;
        }
        t->rowCells[r] = row;
        t->cellsPerRow[r] = cells;
        for (int32_t k = 0; k < cells; ++k) {
            const ColumnSeparator& a = s[static_cast<size_t>(k)];
            const ColumnSeparator& b = s[static_cast<size_t>(k) + 1];
            FormCell& c = row[k];
            c.colStart = a.col;
            c.rowStart = r;
            // Column numbers come from the separators, so a cell can span several table columns.
            c.colEnd = b.col;
            c.rowEnd = r + 1;
            c.left = a.x;
            c.top = T.y;
            c.right = b.x;
            c.bottom = Bt.y;
            c.leftFlag = a.flag;
            c.leftLine = a.line;
            c.rightFlag = b.flag;
            c.rightLine = b.line;
            edge(T.drawn, k, c.topFlag, c.topLine);
            edge(Bt.drawn, k, c.bottomFlag, c.bottomLine);
            c.reserved = 0;
            // A cell starts a new row only where its top boundary's split pieces cover it.
            c.startsHere = covers(T.split, k, nullptr) ? 1 : 0;
        }
    }
    return t;
}

int AnalyzeProfiles(FormContext& ctx, uint8_t* bits, int32_t width, int32_t height,
                    int32_t /*resolution*/, FormTable** table) {
    // Returns 1 and sets *table on success, else 0 leaving *table untouched; images must be at
    // least 20 by 10 pixels with no side above kMaxImageSide.
    if (!table || !bits || width <= 19 || height <= 9 || width > kMaxImageSide ||
        height > kMaxImageSide)
        return 0;
    try {
        // Runs over the whole image rectangle with rotation 0; a -1 result returns before the
        // context is released.
        if (ExtractLineSegments(ctx, bits, width, height, 0, 0, width - 1, height - 1) == -1)
            return 0;
        ProfileState st;
        st.bits = bits;
        st.width = width;
        st.height = height;
        // One bit per pixel, rounded up to whole bytes: width 20 gives 3.
        st.stride = (width + 7) / 8;
        std::vector<Interval> bands;
        if (!FindTextLineBands(RowInkCounts(st, 0, width - 1), bands, st.h)) {
            ReleaseFormContext(ctx);
            return 0;
        }
        // Order matters: boundaries bound the per-band gaps, gaps become clusters, NumberGaps
        // numbers the filtered clusters, vertical rulings add clusters before separators exist,
        // and horizontal rulings follow because splitting a band copies its separators.
        BuildRowBoundaries(st, bands);
        FindBandColumnGaps(st);
        BuildClusters(st);
        FilterClusters(st);
        NumberGaps(st.clusters);
        FillMissingBands(st);
        KeepConsistentClusters(st);
        UseVerticalRulings(ctx, st);
        BuildSeparators(st);
        UseHorizontalRulings(ctx, st);
        FormTable* t = BuildProfileTable(st);
        ReleaseFormContext(ctx);
        if (!t) return 0;
        *table = t;
        return 1;
    } catch (const std::bad_alloc&) {
        ReleaseFormContext(ctx);
        return 0;
    }
}

}  // namespace tabulo
