// Component classification: text-like components, rules, ruled tables, box
// frames and pictures (solid photographs and dithered halftones).
//
// Sizes are multiples of the text height X. A component at least 6X on both
// sides is a table when at least two thin, isolated horizontal and vertical
// ink lines cross its whole box, one direction has three and its ink is
// little more than theirs (else a drawing in a frame, a picture); a frame
// when it has only its outline; ruling (a form's boxes, with the letters that touch
// them) when it is sparse, two fifths of its ink lie in straight runs over
// 3X long and three rules inside it run over a third of it: its straight
// pieces are rules, and the letters that touched them are found again
// without them; otherwise a picture. A long solid shape is a picture too,
// unless it is no thicker than X (a rule thickened or slanted by the scan)
// or its long runs are one thin rule across it with letters touching it,
// which are found again without the rule. A box of thin rules round a
// field, too skewed or broken to be seen as a frame, is dropped as rules
// when what lies inside is letters on mostly paper, and the letters that
// touch it are found again without its rules.
// Halftones in light tones break into specks, so the page is also cut into
// cells of X by X, and a cell whose specks carry enough ink is a halftone
// cell. Picture boxes and halftone cells make a mask that is closed by one
// cell; each connected part of it is a picture region, cut apart where the
// closing bridged a gutter with letters beside it, and glyphs well inside
// one belong to it. A sparse shape around most of the page is a
// ruling or else what is left of a border ring: neither picture nor text.
#include <algorithm>
#include <deque>
#include <tuple>

#include "analysis.h"

namespace pageseg {

namespace {

constexpr int kTinyDiv = 4;             // below X/4 on both sides: dot, speck or halftone dot
constexpr int kMarkDiv = 8;             // of those, X/8 on both sides may be a mark's dot
constexpr int kSmallDiv = 2;            // below X/2: counted with the specks for halftones
constexpr int kRuleMinLengthX = 5;      // a rule is at least 5X long
constexpr double kRuleMaxThickX = 0.6;  // and at most 0.6X thick
constexpr int kLargeX = 6;              // pictures and tables exceed 6X on both sides
constexpr double kLineCover = 0.7;      // a table rule crosses 70 % of the box
constexpr double kLineMaxThickX = 0.5;  // and is at most X/2 thick
constexpr double kLineClearance = 0.5;  // rows beside a rule hold under half its ink
constexpr double kTableMaxDensity = 0.25;
constexpr double kGridInkX = 1.0;        // ink of a grid: its crossing lines this thick
constexpr double kFrameLineX = 0.25;     // ink of a frame piece: its outline this thick
constexpr double kSolidBar = 0.6;        // a long shape this dense is a bar, set aside
constexpr double kSolidRunX = 1.0;       // or with ink runs this long on average
constexpr double kThickRuleX = 1.0;      // (a rule when no thicker than this)
constexpr double kHeavyTypeX = 2.0;      // unless a line of heavy type (underlined): this high
constexpr double kHeavyRunX = 0.75;      // with ink runs this short
constexpr double kHeadlineAspect = 1.5;  // a dense word shape: this much wider than tall
constexpr int kWordRuns = 3;             // a run of letters: this many ink runs a row (column)
constexpr int kBaseLineShare = 6;        // its base line within a sixth of its height
constexpr double kLetterShare = 0.6;     // of a letter beside it, between 0.6 and 1/0.6 as high
constexpr int kThickX = 5;               // or this thick and as dense as a dark
constexpr double kThickDensity = 0.4;    // screened photograph
constexpr double kHalftoneInk = 0.04;    // speck ink share of a halftone cell
constexpr int kHalftoneSpecks = 6;       // and at least this many specks in it
constexpr int kMinPictureCells = 3;      // a halftone region spans 3 cells both ways
constexpr int kLettersBetween = 8;       // letters that keep two picture pieces apart
constexpr double kLetterMaxX = 2.5;      // a letter is at most this high
constexpr int kEdgeClearance = 2;        // px: what comes this near the page edge
constexpr double kEdgeLetterMaxX = 2.0;  // is no text unless letter-sized: at most 2X high
constexpr int kRulingRunX = 3;           // ruling: ink runs this long
constexpr double kRulingShare = 0.4;     // carry this share of its ink
constexpr int kInnerRuleDiv = 3;         // and rules inside run over a third of it:
constexpr int kInnerRules = 3;           // this many (a page frame has a rule or two)
constexpr int kStubX = 2;                // a thin piece this long left by a ruling is no letter
constexpr double kRuleSpan = 0.8;        // a rule with letters on it runs this share of their width
constexpr double kFrameInsideInk = 0.4;  // inside a frame's rules, ink under this share
constexpr double kPageFrameShare = 0.5;  // of the page's area
constexpr double kPageFrameDensity = 0.35;

// Counts the thin, isolated lines of ink that cross `box` along rows
// (horizontal) or columns.
int CountCrossingLines(const Bitmap& page, const Rect& box, bool horizontal, int text_height) {
    const int length = horizontal ? box.width() : box.height();
    const int first = horizontal ? box.top : box.left;
    const int last = horizontal ? box.bottom : box.right;
    // Ink of three neighbouring rows (columns) taken together, so a rule that
    // drifts by a pixel over its length still fills one band.
    auto ink = [&](int i) {
        if (i < first || i > last) return 0;
        int n = 0;
        if (horizontal) {
            for (int x = box.left; x <= box.right; ++x)
                n += page.get(x, i) || (i > first && page.get(x, i - 1)) ||
                     (i < last && page.get(x, i + 1));
        } else {
            for (int y = box.top; y <= box.bottom; ++y)
                n += page.get(i, y) || (i > first && page.get(i - 1, y)) ||
                     (i < last && page.get(i + 1, y));
        }
        return n;
    };
    const int max_thick = std::max(3, int(kLineMaxThickX * text_height)) + 2;
    int lines = 0;
    for (int i = first; i <= last;) {
        if (ink(i) < kLineCover * length) {
            ++i;
            continue;
        }
        int j = i;
        while (j + 1 <= last && ink(j + 1) >= kLineCover * length) ++j;
        const int thick = j - i + 1;
        const bool clear_before = ink(i - 2) < kLineClearance * length;
        const bool clear_after = ink(j + 2) < kLineClearance * length;
        if (thick <= max_thick && clear_before && clear_after) ++lines;
        i = j + 1;
    }
    return lines;
}

// A frame around other content stops text lines only at its four sides: as
// one box it would stand over the text it holds and cut every line in it
// apart. Each side is traced in pieces a text height long, each piece only
// the rows (or columns) its rule fills, so a slanted side stays off letters
// set close to it; a piece where the rule is broken is left out.
void AddFrameSides(const Bitmap& page, const Rect& box, int text_height, PageParts* parts) {
    parts->frames.push_back(box);
    const int band = std::max(1, int(kRuleMaxThickX * text_height));
    const int step = std::max(1, text_height);
    // One side, read inward from `edge` in the direction `dir`.
    auto side = [&](bool horizontal, int edge, int dir) {
        const int first = horizontal ? box.left : box.top;
        const int last = horizontal ? box.right : box.bottom;
        std::vector<Rect> pieces;
        int steps = 0;
        for (int a0 = first; a0 <= last; a0 += step, ++steps) {
            const int a1 = std::min(last, a0 + step - 1);
            auto filled = [&](int d) {
                int n = 0;
                for (int a = a0; a <= a1; ++a) n += horizontal ? page.get(a, d) : page.get(d, a);
                return 2 * n >= a1 - a0 + 1;
            };
            int k = 0;
            while (k < band && !filled(edge + dir * k)) ++k;
            if (k == band) continue;
            int e = k;
            while (e + 1 < band && filled(edge + dir * (e + 1))) ++e;
            const int d0 = std::min(edge + dir * k, edge + dir * e);
            const int d1 = std::max(edge + dir * k, edge + dir * e);
            pieces.push_back(horizontal ? Rect{a0, d0, a1, d1} : Rect{d0, a0, d1, a1});
        }
        // A side whose rule is found along less of it than a crossing line
        // covers is none: a frame broken off under a line of text ends at
        // that line, whose serifs along its base line would be taken for the
        // rule's pieces and cut its words apart.
        if (double(pieces.size()) >= kLineCover * steps)
            parts->frame_sides.insert(parts->frame_sides.end(), pieces.begin(), pieces.end());
    };
    side(true, box.top, 1);
    side(true, box.bottom, -1);
    side(false, box.left, 1);
    side(false, box.right, -1);
}

// Mean length of the ink runs along the rows (or columns) of a box: a few
// pixels in text (stroke widths), long in solid shapes such as a
// photograph's dark parts.
double MeanRun(const Bitmap& page, const Rect& box, bool rows = true) {
    long ink = 0, runs = 0;
    const int lines = rows ? box.height() : box.width(), length = rows ? box.width() : box.height();
    for (int i = 0; i < lines; ++i) {
        bool in = false;
        for (int k = 0; k < length; ++k) {
            const bool b =
                rows ? page.get(box.left + k, box.top + i) : page.get(box.left + i, box.top + k);
            ink += b;
            runs += b && !in;
            in = b;
        }
    }
    return runs == 0 ? 0.0 : double(ink) / double(runs);
}

// Ink pixels of `box` lying in runs at least `length` long, along the rows
// and (unless `rows_only`) along the columns (a pixel in both counts twice).
long LongRunInk(const Bitmap& page, const Rect& box, int length, bool rows_only = false) {
    long ink = 0;
    auto add = [&](int run) { ink += run >= length ? run : 0; };
    for (int y = box.top; y <= box.bottom; ++y) {
        int run = 0;
        for (int x = box.left; x <= box.right; ++x) {
            if (page.get(x, y)) {
                ++run;
                continue;
            }
            add(run);
            run = 0;
        }
        add(run);
    }
    if (rows_only) return ink;
    for (int x = box.left; x <= box.right; ++x) {
        int run = 0;
        for (int y = box.top; y <= box.bottom; ++y) {
            if (page.get(x, y)) {
                ++run;
                continue;
            }
            add(run);
            run = 0;
        }
        add(run);
    }
    return ink;
}

// The straight pieces of a ruling inside `box`: ink runs at least `length`
// long, joined with the runs they overlap on the next row (column).
void AddRulePieces(const Bitmap& page, const Rect& box, int length, std::vector<Rect>* rules) {
    for (const bool horizontal : {true, false}) {
        const int first = horizontal ? box.top : box.left;
        const int last = horizontal ? box.bottom : box.right;
        const int from = horizontal ? box.left : box.top;
        const int to = horizontal ? box.right : box.bottom;
        auto ink = [&](int i, int k) { return horizontal ? page.get(k, i) : page.get(i, k); };
        // Pieces still growing: their extent along the run, and their rows.
        struct Piece {
            int from, to, first, last;
        };
        std::vector<Piece> open, done;
        for (int i = first; i <= last; ++i) {
            std::vector<Piece> next;
            for (int k = from; k <= to;) {
                if (!ink(i, k)) {
                    ++k;
                    continue;
                }
                int end = k;
                while (end + 1 <= to && ink(i, end + 1)) ++end;
                if (end - k + 1 >= length) {
                    Piece p{k, end, i, i};
                    for (Piece& o : open)
                        if (o.last == i - 1 && o.from <= end && k <= o.to) {
                            p = Piece{std::min(o.from, k), std::max(o.to, end), o.first, i};
                            o.last = -1;  // carried on
                            break;
                        }
                    next.push_back(p);
                }
                k = end + 1;
            }
            for (const Piece& o : open)
                if (o.last >= 0) done.push_back(o);
            open = std::move(next);
        }
        done.insert(done.end(), open.begin(), open.end());
        for (const Piece& p : done)
            rules->push_back(horizontal ? Rect{p.from, p.first, p.to, p.last}
                                        : Rect{p.first, p.from, p.last, p.to});
    }
}

bool BoxOrder(const Rect& a, const Rect& b) {
    return std::tie(a.top, a.left, a.bottom, a.right) < std::tie(b.top, b.left, b.bottom, b.right);
}

// The components of `box` (grown as the page's are) once its rule pieces
// are cleared, in page coordinates.
std::vector<Component> LettersOffRules(const Bitmap& page, const Rect& box,
                                       const std::vector<Rect>& pieces) {
    // A pixel of paper round the box, so that growing sees what it saw on
    // the page.
    const Rect area{std::max(0, box.left - 1), std::max(0, box.top - 1),
                    std::min(page.width - 1, box.right + 1),
                    std::min(page.height - 1, box.bottom + 1)};
    Bitmap cut(area.width(), area.height());
    for (int y = area.top; y <= area.bottom; ++y)
        for (int x = area.left; x <= area.right; ++x)
            if (page.get(x, y)) cut.set(x - area.left, y - area.top);
    // A stroke crossing the rule (a descender) keeps its pixels there, so
    // that its tail stays with its letter.
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < page.width && y < page.height && page.get(x, y);
    };
    for (const Rect& r : pieces) {
        const bool across = r.width() >= r.height();
        for (int i = across ? r.left : r.top; i <= (across ? r.right : r.bottom); ++i) {
            const bool crossed = across ? ink(i, r.top - 1) && ink(i, r.bottom + 1)
                                        : ink(r.left - 1, i) && ink(r.right + 1, i);
            if (crossed) continue;
            for (int k = across ? r.top : r.left; k <= (across ? r.bottom : r.right); ++k) {
                if (across)
                    cut.clear(i - area.left, k - area.top);
                else
                    cut.clear(k - area.left, i - area.top);
            }
        }
    }
    std::vector<Component> out = FindGrownComponents(cut);
    for (Component& c : out)
        c.box = Rect{c.box.left + area.left, c.box.top + area.top, c.box.right + area.left,
                     c.box.bottom + area.top};
    return out;
}

bool ContainsCentre(const Rect& outer, const Rect& r) {
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    return cx >= outer.left && cx <= outer.right && cy >= outer.top && cy <= outer.bottom;
}

// Merges overlapping rectangles until none overlap.
void MergeOverlapping(std::vector<Rect>* rects) {
    bool merged = true;
    while (merged) {
        merged = false;
        for (size_t i = 0; i < rects->size() && !merged; ++i)
            for (size_t j = i + 1; j < rects->size(); ++j)
                if (Intersects((*rects)[i], (*rects)[j])) {
                    (*rects)[i] = Union((*rects)[i], (*rects)[j]);
                    rects->erase(rects->begin() + long(j));
                    merged = true;
                    break;
                }
    }
}

// The page cut into cells of X by X: specks are summed by cell to find
// halftones, and pictures are grown and joined on this grid.
struct CellGrid {
    int cell = 1, gw = 0, gh = 0, page_w = 0, page_h = 0;
    std::vector<int> speck_ink, speck_count;

    CellGrid(const Bitmap& page, int cell_size)
        : cell(cell_size),
          gw((page.width + cell_size - 1) / cell_size),
          gh((page.height + cell_size - 1) / cell_size),
          page_w(page.width),
          page_h(page.height),
          speck_ink(size_t(gw) * gh, 0),
          speck_count(size_t(gw) * gh, 0) {}
    size_t At(int cx, int cy) const { return size_t(cy) * gw + cx; }
    void AddSpeck(const Component& c) {
        const size_t i =
            At(((c.box.left + c.box.right) / 2) / cell, ((c.box.top + c.box.bottom) / 2) / cell);
        speck_ink[i] += c.pixels;
        ++speck_count[i];
    }
    bool Halftone(size_t i) const {
        return speck_count[i] >= kHalftoneSpecks && speck_ink[i] >= kHalftoneInk * cell * cell;
    }
    Rect ToCells(const Rect& r) const {
        return Rect{r.left / cell, r.top / cell, r.right / cell, r.bottom / cell};
    }
    // The pixels of a box of cells, clipped to the page.
    Rect ToPixels(const Rect& cells) const {
        return Rect{cells.left * cell, cells.top * cell,
                    std::min(page_w - 1, cells.right * cell + cell - 1),
                    std::min(page_h - 1, cells.bottom * cell + cell - 1)};
    }
};

// What sorting the components leaves for the picture and glyph passes.
struct SortedComponents {
    std::vector<Rect> big_pictures;
    std::vector<Rect> candidates;
    std::vector<Rect> marks;
    std::vector<size_t> dense_words;  // of big_pictures
    // Shapes whose rules are dropped, with those rules: their letters are
    // found again without them.
    std::vector<std::pair<Rect, std::vector<Rect>>> ruled;
};

// Sorts each component into rules, tables, frames, pictures, specks, marks
// and text candidates.
class ComponentSorter {
public:
    ComponentSorter(const Bitmap& page, int x, CellGrid* grid, PageParts* parts,
                    SortedComponents* out)
        : page_(page),
          X(x),
          tiny_(std::max(2, x / kTinyDiv)),
          small_(std::max(3, x / kSmallDiv)),
          grid_(*grid),
          parts_(*parts),
          out_(*out) {}

    void Sort(const Component& c) {
        const int w = c.width(), h = c.height();
        const double density = double(c.pixels) / (double(w) * h);
        if (w < small_ && h < small_) {
            grid_.AddSpeck(c);
            if (w < tiny_ && h < tiny_) {
                if (w >= X / kMarkDiv && h >= X / kMarkDiv) out_.marks.push_back(c.box);
                return;
            }
        }
        if ((w >= kRuleMinLengthX * X && h <= kRuleMaxThickX * X) ||
            (h >= kRuleMinLengthX * X && w <= kRuleMaxThickX * X)) {
            parts_.rules.push_back(c.box);
            return;
        }
        // A sparse shape around most of the page is a form's ruling, or
        // what is left of a border or a frame around everything: neither a
        // picture nor text.
        if (double(w) * h > kPageFrameShare * double(page_.width) * page_.height &&
            density < kPageFrameDensity) {
            TakeRuling(c, density);
            return;
        }
        if (w > kLargeX * X && h > kLargeX * X) {
            SortLarge(c, density);
            return;
        }
        if ((w > kLargeX * X || h > kLargeX * X) && SortedAsLong(c, density)) return;
        // Scraps of a border or of the next page touch the edge; so do the
        // letters of a line or word cut out tight, which are kept.
        const bool at_edge = c.box.left < kEdgeClearance || c.box.top < kEdgeClearance ||
                             c.box.right >= page_.width - kEdgeClearance ||
                             c.box.bottom >= page_.height - kEdgeClearance;
        if (at_edge && (2 * h < X || h > kEdgeLetterMaxX * X)) return;
        // Underlined words are one shape with their rule: seen whole, a
        // field's words stack into a column of wide "characters". The rule
        // is dropped and the letters stand alone. (A long dash alone is
        // no taller than a rule and stays in its line.)
        if (h < w && h <= kHeavyTypeX * X && h > kRuleMaxThickX * X && w >= kRulingRunX * X &&
            LongRunInk(page_, c.box, kRulingRunX * X, true) > 0) {
            std::vector<Rect> pieces;
            AddRulePieces(page_, c.box, kRulingRunX * X, &pieces);
            out_.ruled.emplace_back(c.box, std::move(pieces));
            return;
        }
        out_.candidates.push_back(c.box);
    }

private:
    // A ruling: sparse, two fifths of its ink in long straight runs, and
    // rules inside it across a good part of it (a frame with a drawing
    // touching it, a map, has none; a book page's frame one or two).
    bool TakeRuling(const Component& c, double density) {
        const int w = c.width(), h = c.height();
        if (density >= kTableMaxDensity ||
            LongRunInk(page_, c.box, kRulingRunX * X) < kRulingShare * c.pixels)
            return false;
        std::vector<Rect> pieces;
        AddRulePieces(page_, c.box, kRulingRunX * X, &pieces);
        const auto inner = std::count_if(pieces.begin(), pieces.end(), [&](const Rect& r) {
            return r.width() >= r.height() ? r.top > c.box.top + X && r.bottom < c.box.bottom - X &&
                                                 kInnerRuleDiv * r.width() >= w
                                           : r.left > c.box.left + X && r.right < c.box.right - X &&
                                                 kInnerRuleDiv * r.height() >= h;
        });
        if (inner < kInnerRules) return false;
        parts_.rules.insert(parts_.rules.end(), pieces.begin(), pieces.end());
        out_.ruled.emplace_back(c.box, std::move(pieces));
        return true;
    }

    // A thin rule running nearly the whole width of a shape, with letters
    // touching it above or below (a form's line with the entry written on
    // it running into the rule, a table's rule touching figures of the rows
    // on both sides): too high for an underlined line of type, and its long
    // runs look solid. Its letters are found again off its rule pieces, and
    // the rule is dropped as an underline's is, when no piece off the rules
    // is both taller and wider than a letter (what a photograph's straight
    // edge leaves).
    bool TakeRuleWithLetters(const Component& c) {
        const int w = c.width();
        const long long_ink = LongRunInk(page_, c.box, kRulingRunX * X, true);
        if (long_ink == 0 || long_ink > kThickRuleX * X * w) return false;
        std::vector<Rect> pieces;
        AddRulePieces(page_, c.box, kRulingRunX * X, &pieces);
        int from = c.box.right, to = c.box.left;
        for (const Rect& r : pieces) {
            // An upright stroke is no letter, and a thick piece no rule (a
            // photograph's wedge).
            if (r.width() < r.height() || r.height() > kThickRuleX * X) return false;
            from = std::min(from, r.left), to = std::max(to, r.right);
        }
        if (to - from + 1 < kRuleSpan * w) return false;
        for (const Component& l : LettersOffRules(page_, c.box, pieces))
            if (l.height() > kLetterMaxX * X && l.width() > kLetterMaxX * X) return false;
        out_.ruled.emplace_back(c.box, std::move(pieces));
        return true;
    }

    // A box drawn in thin rules round a form's field or notice, skewed or
    // broken so that no rule crosses it whole, its letters standing free
    // inside it or touching it: as a picture it would take its text with
    // it. Each of its four sides is a rule along most of it within X of the
    // box's edge; its sides are dropped as rules and its letters found again
    // without them, when what is left is letters: no shape both taller and
    // wider than a letter (a photograph or a drawing in a frame), and mostly
    // paper (a caption set white on a black bar).
    bool TakeFrame(const Component& c) {
        const int w = c.width(), h = c.height();
        const int length = std::min(kRulingRunX * X, int(kRuleSpan * std::min(w, h)));
        std::vector<Rect> pieces;
        AddRulePieces(page_, c.box, length, &pieces);
        // Extent of the rules found along each side: top, bottom, left, right.
        int from[4] = {c.box.right, c.box.right, c.box.bottom, c.box.bottom};
        int to[4] = {c.box.left, c.box.left, c.box.top, c.box.top};
        auto along = [&](int side, int a, int b) {
            from[side] = std::min(from[side], a), to[side] = std::max(to[side], b);
        };
        for (const Rect& r : pieces) {
            if (std::min(r.width(), r.height()) > kThickRuleX * X) return false;
            if (r.width() >= r.height()) {
                if (r.top < c.box.top + X) along(0, r.left, r.right);
                if (r.bottom > c.box.bottom - X) along(1, r.left, r.right);
            } else {
                if (r.left < c.box.left + X) along(2, r.top, r.bottom);
                if (r.right > c.box.right - X) along(3, r.top, r.bottom);
            }
        }
        for (int side = 0; side < 4; ++side)
            if (to[side] - from[side] + 1 < kRuleSpan * (side < 2 ? w : h)) return false;
        // Inside its rules the box is mostly paper; a caption set white on a
        // black bar has rules of ink between its letters, and around them.
        const int rule = std::max(1, int(kRuleMaxThickX * X));
        const Rect inner{c.box.left + rule, c.box.top + rule, c.box.right - rule,
                         c.box.bottom - rule};
        if (inner.empty()) return false;
        long inner_ink = 0;
        for (int y = inner.top; y <= inner.bottom; ++y)
            inner_ink += page_.RowInk(y, inner.left, inner.right);
        if (inner_ink > kFrameInsideInk * double(inner.width()) * inner.height()) return false;
        // Letters, not the dots of a halftone the box frames.
        size_t specks = 0;
        const std::vector<Component> inside = LettersOffRules(page_, c.box, pieces);
        for (const Component& l : inside) {
            if (l.height() > kLetterMaxX * X && l.width() > kLetterMaxX * X) return false;
            specks += l.width() < small_ && l.height() < small_;
        }
        if (2 * specks > inside.size()) return false;
        out_.ruled.emplace_back(c.box, std::move(pieces));
        return true;
    }

    // Large both ways: a table, a frame, a piece of a frame, a ruling or a
    // picture.
    void SortLarge(const Component& c, double density) {
        const int w = c.width(), h = c.height();
        const int hl = CountCrossingLines(page_, c.box, true, X);
        const int vl = CountCrossingLines(page_, c.box, false, X);
        if (hl >= 2 && vl >= 2 && density < kTableMaxDensity) {
            // A table's or a frame's ink is its rules, little more than the
            // lines that cross it whole. A drawing whose lines meet its frame
            // (a plan's walls) carries far more, walls, hatching and trees,
            // and its lettering is no text of the page.
            if (c.pixels > kGridInkX * X * (double(hl) * w + double(vl) * h)) {
                out_.big_pictures.push_back(c.box);
                return;
            }
            if (hl >= 3 || vl >= 3)
                parts_.tables.push_back(c.box);
            else
                AddFrameSides(page_, c.box, X, &parts_);  // a frame around other content
            return;
        }
        // No more ink than its outline drawn in thin rules: a piece of a
        // frame ruled round the text (a book page's border, broken where
        // the scan thinned it), which has nothing of a picture.
        if (c.pixels <= kFrameLineX * X * 2.0 * (w + h)) return;
        if (TakeRuling(c, density) || TakeFrame(c)) return;
        out_.big_pictures.push_back(c.box);
    }

    // Large one way: a solid bar or shape is taken as a rule or a picture
    // (true); a line of heavy type or of run-together letters is left to
    // the text (false).
    bool SortedAsLong(const Component& c, double density) {
        const int w = c.width(), h = c.height();
        // A rule with a few letters standing on it (an entry typed on a
        // form's blank line, its descenders crossing the rule): sparse, no
        // higher than heavy type, its long runs no more than a thin rule.
        // Its long runs make it look solid; its letters are found again off
        // the rule below.
        if (h < w && h <= kHeavyTypeX * X && density < kSolidBar &&
            LongRunInk(page_, c.box, kRulingRunX * X, true) <= kThickRuleX * X * w)
            return false;
        // Dense, but a line no higher than text and made of strokes: a
        // word in heavy type whose letters touch, not a bar. Likewise a
        // run of a vertical column whose characters a blurred scan ran
        // together: strokes across, several down every column of it
        // (a stroke drawn by hand has one or two).
        const double run = MeanRun(page_, c.box);
        const double down = h < w ? 0.0 : MeanRun(page_, c.box, false);
        const bool heavy_type = h < w ? h <= kHeavyTypeX * X && run < kHeavyRunX * X
                                      : w <= kHeavyTypeX * X && down < kHeavyRunX * X &&
                                            c.pixels >= kWordRuns * w * down;
        if (!((density >= kSolidBar && !heavy_type) || run >= kSolidRunX * X ||
              (std::min(w, h) > kThickX * X && density >= kThickDensity)))
            return false;
        if (h < w && h > kHeavyTypeX * X && density < kSolidBar && TakeRuleWithLetters(c))
            return true;
        // No thicker than a letter: a rule the scan thickened or slanted.
        // As a picture it would merge with the rules around a box into one
        // picture over the box's text.
        if (std::min(w, h) <= kThickRuleX * X) {
            parts_.rules.push_back(c.box);
            return true;
        }
        // Wider than tall and made of strokes, several a row: maybe a
        // headline word whose heavy letters the scan ran together, told by
        // the letters beside it.
        if (h < w && w > kHeadlineAspect * h && c.pixels >= kWordRuns * h * run)
            out_.dense_words.push_back(out_.big_pictures.size());
        out_.big_pictures.push_back(c.box);
        return true;
    }

    const Bitmap& page_;
    const int X;
    const int tiny_, small_;
    CellGrid& grid_;
    PageParts& parts_;
    SortedComponents& out_;
};

// Letters that did not touch the rules were found on their own too (grown
// perhaps wider, so a letter found again lies inside one); specks (a
// shading's dots) and stubs of a ruling too short to be taken as rules are
// no letters. A shape found on its own holds a letter found again only when
// it is no taller than a letter or about as tall as what was found: the box
// of an outline (what is left of a form's border) holds letters that never
// touched it.
void AddLettersOffRules(const Bitmap& page, const std::vector<Component>& comps, int X,
                        SortedComponents* sorted) {
    if (sorted->ruled.empty()) return;
    const int small = std::max(3, X / kSmallDiv);
    std::vector<Rect> known;
    for (const Component& c : comps)
        if (std::none_of(sorted->ruled.begin(), sorted->ruled.end(), [&](const auto& r) {
                return BoxOrder(r.first, c.box) == BoxOrder(c.box, r.first);
            }))
            known.push_back(c.box);
    auto inside = [](const Rect& in, const Rect& out) {
        return in.left >= out.left && in.right <= out.right && in.top >= out.top &&
               in.bottom <= out.bottom;
    };
    for (const auto& [box, pieces] : sorted->ruled)
        for (const Component& c : LettersOffRules(page, box, pieces)) {
            const int w = c.width(), h = c.height();
            if ((w < small && h < small) || (w <= kRuleMaxThickX * X && h >= kStubX * X) ||
                (h <= kRuleMaxThickX * X && w >= kStubX * X))
                continue;
            if (std::none_of(known.begin(), known.end(), [&](const Rect& k) {
                    return inside(c.box, k) &&
                           (k.height() <= kLetterMaxX * X || 2 * h >= k.height());
                }))
                sorted->candidates.push_back(c.box);
        }
}

// A dense word shape standing on one base line with a letter of its own
// height just beside it is a word of the same heavy line (a headline at a
// low resolution), not a picture.
void ReturnDenseWords(SortedComponents* sorted) {
    if (sorted->dense_words.empty()) return;
    std::vector<Rect>& candidates = sorted->candidates;
    std::vector<bool> word(sorted->big_pictures.size(), false);
    for (const size_t i : sorted->dense_words) {
        const Rect& d = sorted->big_pictures[i];
        const int h = d.height();
        word[i] = std::any_of(candidates.begin(), candidates.end(), [&](const Rect& c) {
            const int gap = std::max(c.left, d.left) - std::min(c.right, d.right) - 1;
            return gap >= 0 && gap <= h && kBaseLineShare * std::abs(c.bottom - d.bottom) <= h &&
                   c.height() >= kLetterShare * h && c.height() <= h / kLetterShare;
        });
    }
    std::vector<Rect> kept;
    for (size_t i = 0; i < sorted->big_pictures.size(); ++i)
        (word[i] ? candidates : kept).push_back(sorted->big_pictures[i]);
    sorted->big_pictures = std::move(kept);
}

// One step of a closing on the grid: dilation or erosion by a cell.
std::vector<uint8_t> GrowCells(const std::vector<uint8_t>& in, int gw, int gh, bool dilate) {
    std::vector<uint8_t> out(in.size(), 0);
    for (int cy = 0; cy < gh; ++cy)
        for (int cx = 0; cx < gw; ++cx) {
            bool any = false, all = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx, ny = cy + dy;
                    const bool v =
                        nx >= 0 && ny >= 0 && nx < gw && ny < gh && in[size_t(ny) * gw + nx];
                    any |= v;
                    all &= v || nx < 0 || ny < 0 || nx >= gw || ny >= gh;
                }
            out[size_t(cy) * gw + cx] = dilate ? any : all;
        }
    return out;
}

// The cells of pictures and halftones, closed by one cell to bridge the
// gaps between dots and picture pieces.
std::vector<uint8_t> PictureMask(const CellGrid& grid, const std::vector<Rect>& big_pictures) {
    std::vector<uint8_t> mask(size_t(grid.gw) * grid.gh, 0);
    for (const Rect& p : big_pictures)
        for (int cy = p.top / grid.cell; cy <= p.bottom / grid.cell; ++cy)
            for (int cx = p.left / grid.cell; cx <= p.right / grid.cell; ++cx)
                mask[grid.At(cx, cy)] = 1;
    for (size_t i = 0; i < mask.size(); ++i)
        if (grid.Halftone(i)) mask[i] = 1;
    return GrowCells(GrowCells(mask, grid.gw, grid.gh, true), grid.gw, grid.gh, false);
}

// Letters (candidates of a text line's height) by cell, summed: how many lie
// in a box of cells.
class LetterCounts {
public:
    LetterCounts(const CellGrid& grid, const std::vector<Rect>& candidates, int X)
        : stride_(size_t(grid.gw) + 1), sums_(stride_ * (grid.gh + 1), 0) {
        for (const Rect& g : candidates) {
            if (2 * g.height() < X || g.height() > kLetterMaxX * X) continue;
            const int cx = ((g.left + g.right) / 2) / grid.cell;
            const int cy = ((g.top + g.bottom) / 2) / grid.cell;
            ++sums_[size_t(cy + 1) * stride_ + cx + 1];
        }
        for (int cy = 1; cy <= grid.gh; ++cy)
            for (int cx = 1; cx <= grid.gw; ++cx)
                sums_[size_t(cy) * stride_ + cx] += sums_[size_t(cy - 1) * stride_ + cx] +
                                                    sums_[size_t(cy) * stride_ + cx - 1] -
                                                    sums_[size_t(cy - 1) * stride_ + cx - 1];
    }
    int operator()(const Rect& c) const {  // c in cells
        if (c.empty()) return 0;
        return At(c.right + 1, c.bottom + 1) - At(c.left, c.bottom + 1) - At(c.right + 1, c.top) +
               At(c.left, c.top);
    }

private:
    int At(int x, int y) const { return sums_[size_t(y) * stride_ + x]; }
    size_t stride_;
    std::vector<int> sums_;
};

// A piece of a picture: its box in pixels and in cells of the page's grid.
struct PicturePiece {
    Rect px, cells;
    bool big;  // a large component, not a halftone cell
};

// Cuts `pieces` into groups along lines between cells that no piece crosses,
// taking each time the cut whose two sides' boxes leave out the most
// letters of the box round both, while that is at least kLettersBetween.
void CutApart(std::vector<PicturePiece> pieces, const LetterCounts& letters_in,
              std::vector<std::vector<PicturePiece>>* groups) {
    Rect all = pieces[0].cells;
    for (const PicturePiece& p : pieces) all = Union(all, p.cells);
    int best = kLettersBetween - 1, best_at = 0;
    bool best_across = false;
    for (const bool across : {true, false}) {  // across: a vertical cut line
        auto lo = [&](const PicturePiece& p) { return across ? p.cells.left : p.cells.top; };
        auto hi = [&](const PicturePiece& p) { return across ? p.cells.right : p.cells.bottom; };
        std::sort(pieces.begin(), pieces.end(),
                  [&](const PicturePiece& a, const PicturePiece& b) { return lo(a) < lo(b); });
        Rect first = pieces[0].cells;
        int reach = hi(pieces[0]);
        // The boxes of the pieces from each one on, built from the end.
        std::vector<Rect> rest(pieces.size());
        rest.back() = pieces.back().cells;
        for (size_t i = pieces.size() - 1; i-- > 0;) rest[i] = Union(rest[i + 1], pieces[i].cells);
        for (size_t i = 1; i < pieces.size(); ++i) {
            if (reach < lo(pieces[i])) {
                const Rect& second = rest[i];
                const Rect both{std::max(first.left, second.left), std::max(first.top, second.top),
                                std::min(first.right, second.right),
                                std::min(first.bottom, second.bottom)};
                const int between =
                    letters_in(all) - letters_in(first) - letters_in(second) + letters_in(both);
                if (between > best) best = between, best_at = reach, best_across = across;
            }
            first = Union(first, pieces[i].cells);
            reach = std::max(reach, hi(pieces[i]));
        }
    }
    if (best < kLettersBetween) {
        groups->push_back(std::move(pieces));
        return;
    }
    std::vector<PicturePiece> one, two;
    for (PicturePiece& p : pieces)
        ((best_across ? p.cells.right : p.cells.bottom) <= best_at ? one : two).push_back(p);
    CutApart(std::move(one), letters_in, groups);
    CutApart(std::move(two), letters_in, groups);
}

// A connected part of the picture mask: its box of cells and its cells in
// the order they were reached.
struct MaskRegion {
    Rect cells;
    std::vector<size_t> members;
};

std::vector<MaskRegion> FindMaskRegions(const std::vector<uint8_t>& mask, int gw, int gh) {
    std::vector<MaskRegion> regions;
    std::vector<uint8_t> seen(mask.size(), 0);
    for (int sy = 0; sy < gh; ++sy)
        for (int sx = 0; sx < gw; ++sx) {
            const size_t s = size_t(sy) * gw + sx;
            if (!mask[s] || seen[s]) continue;
            MaskRegion region{Rect{sx, sy, sx, sy}, {}};
            std::deque<size_t> queue{s};
            seen[s] = 1;
            while (!queue.empty()) {
                const size_t i = queue.front();
                queue.pop_front();
                region.members.push_back(i);
                const int cx = int(i % gw), cy = int(i / gw);
                region.cells = Union(region.cells, Rect{cx, cy, cx, cy});
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = cx + dx, ny = cy + dy;
                        if (nx < 0 || ny < 0 || nx >= gw || ny >= gh) continue;
                        const size_t n = size_t(ny) * gw + nx;
                        if (mask[n] && !seen[n]) seen[n] = 1, queue.push_back(n);
                    }
            }
            regions.push_back(std::move(region));
        }
    return regions;
}

// The pictures of one mask region. What the closing joined, picture pieces
// and halftone cells, is cut apart along a line between cells that none of
// them crosses, where the box round both sides would take in letters that
// neither side's box holds (two photos a narrow gutter apart, a column of
// text running past both).
void AddRegionPictures(const CellGrid& grid, const std::vector<Rect>& big_pictures,
                       const LetterCounts& letters_in, const MaskRegion& region, PageParts* parts) {
    const Rect& cells = region.cells;
    const Rect px = grid.ToPixels(cells);
    std::vector<PicturePiece> pieces;
    for (const Rect& p : big_pictures)
        if (Intersects(p, px)) pieces.push_back(PicturePiece{p, grid.ToCells(p), true});
    for (const size_t i : region.members)
        if (grid.Halftone(i)) {
            const int cx = int(i % grid.gw), cy = int(i / grid.gw);
            const Rect one{cx, cy, cx, cy};
            pieces.push_back(PicturePiece{grid.ToPixels(one), one, false});
        }
    std::vector<std::vector<PicturePiece>> groups;
    if (!pieces.empty() && letters_in(cells) >= kLettersBetween)
        CutApart(std::move(pieces), letters_in, &groups);
    if (groups.size() > 1) {
        for (const std::vector<PicturePiece>& group : groups) {
            Rect tight = group[0].px;
            bool has_big = false;
            for (const PicturePiece& p : group) tight = Union(tight, p.px), has_big |= p.big;
            const Rect c = grid.ToCells(tight);
            if (has_big || (c.width() >= kMinPictureCells && c.height() >= kMinPictureCells))
                parts->pictures.push_back(tight);
        }
        return;
    }
    const bool from_big = std::any_of(big_pictures.begin(), big_pictures.end(),
                                      [&](const Rect& p) { return Intersects(p, px); });
    if (!from_big && (cells.width() < kMinPictureCells || cells.height() < kMinPictureCells))
        return;
    // Cells overshoot the picture; its own pieces give tighter bounds.
    Rect tight{px.right, px.bottom, px.left, px.top};
    for (const Rect& p : big_pictures)
        if (Intersects(p, px)) tight = Union(tight, p);
    for (int cy = cells.top; cy <= cells.bottom; ++cy)
        for (int cx = cells.left; cx <= cells.right; ++cx)
            if (grid.Halftone(grid.At(cx, cy)))
                tight = Union(tight, grid.ToPixels(Rect{cx, cy, cx, cy}));
    parts->pictures.push_back(tight.empty() ? px : tight);
}

// Glyphs well inside a picture are part of it; near its edge they may be a
// caption, which the line stage keeps and cuts the picture back from.
void KeepGlyphsOutsidePictures(const SortedComponents& sorted, int X, PageParts* parts) {
    for (const Rect& g : sorted.candidates) {
        bool inside = false;
        for (const Rect& p : parts->pictures)
            inside |= ContainsCentre(Rect{p.left + X, p.top + X, p.right - X, p.bottom - X}, g);
        for (const Rect& t : parts->tables) inside |= ContainsCentre(t, g);
        if (!inside) parts->glyphs.push_back(g);
    }
    for (const Rect& m : sorted.marks)
        if (std::none_of(parts->pictures.begin(), parts->pictures.end(),
                         [&](const Rect& p) { return Intersects(p, m); }))
            parts->marks.push_back(m);
}

}  // namespace

PageParts ClassifyPage(const Bitmap& page, const std::vector<Component>& comps, int text_height) {
    PageParts parts;
    const int X = std::max(text_height, 4);
    parts.text_height = X;
    CellGrid grid(page, X);
    SortedComponents sorted;
    ComponentSorter sorter(page, X, &grid, &parts, &sorted);
    for (const Component& c : comps) sorter.Sort(c);
    AddLettersOffRules(page, comps, X, &sorted);
    ReturnDenseWords(&sorted);
    const LetterCounts letters_in(grid, sorted.candidates, X);
    const std::vector<uint8_t> mask = PictureMask(grid, sorted.big_pictures);
    for (const MaskRegion& region : FindMaskRegions(mask, grid.gw, grid.gh))
        AddRegionPictures(grid, sorted.big_pictures, letters_in, region, &parts);
    MergeOverlapping(&parts.pictures);
    KeepGlyphsOutsidePictures(sorted, X, &parts);
    return parts;
}

}  // namespace pageseg
