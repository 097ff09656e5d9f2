// Bit images and their ink components: the page copy the segmenter works on,
// 8-connected components from a run-length pass, and rotation by a small
// angle about the page centre.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "segment.h"

namespace pageseg {

// A 1-bit image: rows of (width+7)/8 bytes, MSB leftmost, 1 = ink.
struct Bitmap {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bits;

    Bitmap() = default;
    Bitmap(int w, int h) : width(w), height(h), stride((w + 7) / 8), bits(size_t(stride) * h, 0) {}
    // A copy of rows of (w+7)/8 bytes, without what lies past the width.
    Bitmap(int w, int h, const uint8_t* rows);
    uint8_t* row(int y) { return bits.data() + size_t(y) * stride; }
    const uint8_t* row(int y) const { return bits.data() + size_t(y) * stride; }
    bool get(int x, int y) const { return (row(y)[x >> 3] >> (7 - (x & 7))) & 1; }
    void set(int x, int y) { row(y)[x >> 3] |= uint8_t(0x80 >> (x & 7)); }
    void clear(int x, int y) { row(y)[x >> 3] &= uint8_t(~(0x80 >> (x & 7))); }
    // Ink pixels of row y between columns x0 and x1 (inclusive, clipped).
    int RowInk(int y, int x0, int x1) const;
    // Ink pixels of column x between rows y0 and y1 (inclusive, clipped).
    int ColumnInk(int x, int y0, int y1) const;
    void ClearRect(const Rect& r);
};

struct Component {
    Rect box;
    int pixels = 0;
    int width() const { return box.width(); }
    int height() const { return box.height(); }
};

// Clears ink pixels without an ink neighbour (scanner speckle). Returns how
// many were cleared.
int RemoveLonePixels(Bitmap* image);

// The 8-connected ink components of the image with every ink pixel grown by
// one pixel up and down and by `across` pixels to each side, in order of
// their first row, then column. The grown image is made a row at a time.
std::vector<Component> FindGrownComponents(const Bitmap& image, int across = 1);

// A rotation of the page by `radians` about its centre (positive turns the
// content clockwise on screen, y pointing down), keeping the page size.
struct Rotation {
    double radians = 0.0;
    double cx = 0.0, cy = 0.0;
    // Maps a point of the source page into the rotated page, and back.
    void Forward(double x, double y, double* u, double* v) const;
    void Backward(double u, double v, double* x, double* y) const;
    // Bounds of a rotated-page rectangle on the source page, and back.
    Rect ToSource(const Rect& r) const;
    // The upright rectangle inside a rotated-page rectangle on the source page.
    Rect InsideOnSource(const Rect& r) const;
    Rect FromSource(const Rect& r) const;
};

// The page turned by `rot` (nearest pixel; ink leaving the page is lost).
Bitmap Rotate(const Bitmap& src, const Rotation& rot);

}  // namespace pageseg
