// Page segmentation driver: border removal, text size, deskew, component
// classification (components are labelled on a copy grown by one pixel, so
// strokes that a light scan broke apart join again), text lines and blocks,
// drop capitals kept with their paragraphs, tables without rules, reading
// order, and the rectangles turned back onto the page as it was given.
#include "segment.h"

#include <algorithm>
#include <cmath>

#include "analysis.h"
#include "bitmap.h"
#include "pageseg.h"

namespace pageseg {

namespace {

constexpr double kMinDeskewRad = 0.1 * 3.14159265358979323846 / 180.0;
// A page is turned only when its lines drift across its width by at least
// 1/kMinDriftDiv of a text height. Less, and its lines are told apart as
// they are, while a turn hands back each block as the bounds of its turned
// rectangle; and a sparse page (a receipt) measures so small a skew from
// its torn edge or its rules as often as from its lines.
constexpr int kMinDriftDiv = 2;
constexpr double kFallbackHeightPerDpi = 0.06;  // a letter of about 4 mm
constexpr int kMinFallbackHeight = 8;
constexpr int kDefaultResolution = 300;
constexpr int kPad = 2;                // px around text blocks, for the recogniser's crop
constexpr int kSmallTextHeight = 18;   // px: text this low is joined across wider gaps
constexpr int kSmallTextWidening = 2;  // px to each side
// A drop capital, in the glyph sizes of its paragraph: its height, its gap
// to the lines beside it (and theirs to the lines under it).
constexpr double kCapMinSizes = 2.5, kCapMaxSizes = 15, kCapGapSizes = 3;
constexpr double kCapAspect = 1.5;  // width against height

Rect Padded(const Rect& r, int pad) {
    return Rect{r.left - pad, r.top - pad, r.right + pad, r.bottom + pad};
}

// Removes the blocks marked gone, keeping the others' order. Moved only when
// it shifts: a vector moved onto itself comes out empty.
void DropGone(std::vector<Block>* blocks, const std::vector<bool>& gone) {
    size_t n = 0;
    for (size_t i = 0; i < blocks->size(); ++i) {
        if (gone[i]) continue;
        if (n != i) (*blocks)[n] = std::move((*blocks)[i]);
        ++n;
    }
    blocks->resize(n);
}

// A horizontal block mostly inside the box of another (the right ends of
// lines cut off at a white column that runs down only a few lines under a
// short one) is read with that box anyway; handed out on its own, its text
// would come out twice. It becomes part of the block around it. So does a
// vertical block inside another (the head of a column that a mark's gap
// set apart, beside the column's foot joined to its neighbour's).
void MergeEnclosedBlocks(std::vector<Block>* blocks) {
    std::vector<bool> gone(blocks->size(), false);
    for (size_t i = 0; i < blocks->size(); ++i) {
        const Block& inner = (*blocks)[i];
        if (inner.type != SEG_HORIZONTAL && inner.type != SEG_VERTICAL) continue;
        for (size_t k = 0; k < blocks->size(); ++k) {
            Block& outer = (*blocks)[k];
            if (k == i || gone[k] || outer.type != inner.type) continue;
            const Rect o = Padded(outer.box, kPad);
            const long w =
                std::min(inner.box.right, o.right) - std::max(inner.box.left, o.left) + 1;
            const long h =
                std::min(inner.box.bottom, o.bottom) - std::max(inner.box.top, o.top) + 1;
            const long area = long(inner.box.right - inner.box.left + 1) *
                              long(inner.box.bottom - inner.box.top + 1);
            // Mostly inside: the recogniser reads what the outer box holds.
            if (w <= 0 || h <= 0 || 4 * w * h < 3 * area) continue;
            outer.box = Rect{std::min(outer.box.left, inner.box.left),
                             std::min(outer.box.top, inner.box.top),
                             std::max(outer.box.right, inner.box.right),
                             std::max(outer.box.bottom, inner.box.bottom)};
            outer.lines += inner.lines;
            outer.line_boxes.insert(outer.line_boxes.end(), inner.line_boxes.begin(),
                                    inner.line_boxes.end());
            gone[i] = true;
            break;
        }
    }
    DropGone(blocks, gone);
}

// A drop capital: a letter some lines deep at the head of a paragraph, which
// the classification may take for a picture (or leave as a block of its
// own). It stands just left of the paragraph's first lines, its top level
// with the first line's; it joins them, and they join the rest of the
// paragraph under it, so that the recogniser reads the word it begins.
void KeepDropCapitals(std::vector<Block>* blocks, std::vector<Rect>* pictures) {
    std::vector<bool> gone(blocks->size(), false);
    // A line under the capital may be cut where a word space of it lies
    // under the capital's gap: its head, one line alone under the capital
    // reaching to about its right side, is found as a block of its own.
    auto head_of = [&](const Rect& line, const Rect& c, int size) -> int {
        for (size_t j = 0; j < blocks->size(); ++j) {
            const Block& h = (*blocks)[j];
            if (gone[j] || h.type != SEG_HORIZONTAL || h.lines != 1) continue;
            const int overlap =
                std::min(h.box.bottom, line.bottom) - std::max(h.box.top, line.top) + 1;
            if (std::abs(h.box.left - c.left) <= size && h.box.right <= c.right + size &&
                c.right - h.box.right <= kCapGapSizes * size && 2 * overlap >= size)
                return int(j);
        }
        return -1;
    };
    auto is_cap = [&](const Rect& c, const Block& b) {
        if (b.type != SEG_HORIZONTAL || b.line_boxes.empty()) return false;
        const int size = std::max(1, b.size);
        const Rect& first = b.line_boxes[0];
        const int gap = b.box.left - c.right - 1;
        // The lines after a drop capital wrap under it, back to its left: a
        // block whose lines go on below it at their own left is a column
        // beside a photo, whose top merely meets a paragraph's first line
        // (a line cut under the capital wraps back all the same).
        const bool beside = std::all_of(
            b.line_boxes.begin(), b.line_boxes.end(),
            [&](const Rect& line) { return line.top < c.bottom || head_of(line, c, size) >= 0; });
        return c.height() >= kCapMinSizes * size && c.height() <= kCapMaxSizes * size &&
               c.width() <= kCapAspect * c.height() && gap >= 0 && gap <= kCapGapSizes * size &&
               std::abs(c.top - first.top) <= size && c.bottom <= b.box.bottom + size && beside;
    };
    auto take = [&](size_t k, const Rect& cap) {
        Block& b = (*blocks)[k];
        b.box = Union(b.box, cap);
        // A line cut under the capital gets its head back.
        for (Rect& line : b.line_boxes) {
            if (line.top < cap.bottom) continue;
            const int j = head_of(line, cap, std::max(1, b.size));
            if (j < 0) continue;
            line = Union(line, (*blocks)[j].box);
            b.box = Union(b.box, (*blocks)[j].box);
            gone[j] = true;
        }
        // The lines under the capital, starting at its left, go on the paragraph.
        for (size_t j = 0; j < blocks->size(); ++j) {
            Block& below = (*blocks)[j];
            if (j == k || gone[j] || below.type != SEG_HORIZONTAL) continue;
            const int size = std::max(1, b.size);
            const int gap = below.box.top - b.box.bottom - 1;
            if (gap < -size || gap > kCapGapSizes * size) continue;
            if (std::abs(below.box.left - b.box.left) > size ||
                std::abs(below.box.right - b.box.right) > kCapGapSizes * size)
                continue;
            b.box = Union(b.box, below.box);
            b.lines += below.lines;
            b.line_boxes.insert(b.line_boxes.end(), below.line_boxes.begin(),
                                below.line_boxes.end());
            gone[j] = true;
            break;
        }
    };
    for (auto p = pictures->begin(); p != pictures->end();) {
        bool kept = false;
        for (size_t k = 0; k < blocks->size() && !kept; ++k)
            if (!gone[k] && is_cap(*p, (*blocks)[k])) take(k, *p), kept = true;
        p = kept ? pictures->erase(p) : p + 1;
    }
    // A capital left a block of its own: one line, a glyph or two, some
    // lines high.
    for (size_t c = 0; c < blocks->size(); ++c) {
        const Block& cap = (*blocks)[c];
        if (gone[c] || cap.type != SEG_HORIZONTAL || cap.lines != 1) continue;
        for (size_t k = 0; k < blocks->size(); ++k) {
            if (k == c || gone[k] || !is_cap(cap.box, (*blocks)[k])) continue;
            if (cap.size < kCapMinSizes * (*blocks)[k].size) continue;
            take(k, cap.box);
            gone[c] = true;
            break;
        }
    }
    DropGone(blocks, gone);
}

// Text rectangles turned back onto a skewed page are the bounds of the
// turned blocks, so a block and the one under it overlap by the drift of
// their lines across their width: each would read the other's nearest line
// in pieces. Each gives up its half of a shallow overlap. A deeper overlap
// (a long line's drift) stays, and so does one between blocks side by side
// (columns drift apart along their length, across a narrow gutter): cut, it
// would take the letters off the lines' ends.
void SplitShallowOverlaps(const std::vector<Block>& blocks, int text_height,
                          std::vector<Region>* out) {
    for (size_t i = 0; i < blocks.size(); ++i)
        for (size_t k = 0; k < blocks.size(); ++k) {
            Rect& above = (*out)[i].box;
            Rect& below = (*out)[k].box;
            if (i == k || blocks[i].box.bottom >= blocks[k].box.top || !Intersects(above, below) ||
                above.bottom - below.top >= text_height)
                continue;
            const int mid = (below.top + above.bottom) / 2;
            if (mid < above.top || mid >= below.bottom) continue;
            above.bottom = mid;
            below.top = mid + 1;
        }
}

}  // namespace

std::vector<Region> SegmentBits(const uint8_t* bits, int width, int height, int resolution) {
    Bitmap page(width, height, bits);
    if (resolution <= 0) resolution = kDefaultResolution;
    const int fallback = std::max(kMinFallbackHeight, int(resolution * kFallbackHeightPerDpi));

    RemoveDarkBorder(&page, fallback);
    RemoveLonePixels(&page);
    std::vector<Component> comps = FindGrownComponents(page);
    bool dots = false;
    int text_height = EstimateTextHeight(comps, fallback, true, &dots);
    const double skew = EstimateSkew(comps, text_height);
    Rotation rot;
    if (std::fabs(skew) >= kMinDeskewRad && std::fabs(skew) * width * kMinDriftDiv >= text_height) {
        rot = Rotation{-skew, (width - 1) / 2.0, (height - 1) / 2.0};
        page = Rotate(page, rot);
        comps = FindGrownComponents(page);
        text_height = EstimateTextHeight(comps, fallback, true, &dots);
    }

    // Small print (or a low resolution) loses the most to a light scan: its
    // letters are joined across a wider gap. Joined wider, small letters
    // blurred full look like dots; only a page of dots sets them apart.
    if (text_height < kSmallTextHeight) {
        comps = FindGrownComponents(page, kSmallTextWidening);
        text_height = EstimateTextHeight(comps, fallback, dots);
    }
    text_height = LetterBandHeight(page, comps, text_height);
    PageParts parts = ClassifyPage(page, comps, text_height);
    std::vector<Block> blocks = FindTextBlocks(&parts);
    KeepDropCapitals(&blocks, &parts.pictures);
    FindUnruledTables(&blocks, parts.text_height, page.width, page.height);
    {
        std::vector<Rect> obstacles = parts.rules;
        obstacles.insert(obstacles.end(), parts.pictures.begin(), parts.pictures.end());
        JoinListColumns(&blocks, obstacles, parts.text_height);
    }
    MergeEnclosedBlocks(&blocks);
    OrderBlocks(&blocks);

    std::vector<Region> out;
    for (const Block& b : blocks)
        out.push_back(Region{rot.ToSource(Padded(b.box, b.type == SEG_TABLE ? 0 : kPad)), b.type});
    SplitShallowOverlaps(blocks, parts.text_height, &out);
    std::vector<Rect> aside = parts.pictures;
    aside.insert(aside.end(), parts.rules.begin(), parts.rules.end());
    std::stable_sort(aside.begin(), aside.end(), [](const Rect& a, const Rect& b) {
        return a.top != b.top ? a.top < b.top : a.left < b.left;
    });
    // Set-aside regions shrink to what lies inside them on the skewed page, so
    // they never reach over the text beside them.
    for (const Rect& r : aside) {
        const Rect inside = rot.InsideOnSource(r);
        if (!inside.empty()) out.push_back(Region{inside, SEG_OTHER});
    }
    return out;
}

}  // namespace pageseg
