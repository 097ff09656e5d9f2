// The word-at-a-time bit image steps against plain pixel-by-pixel versions
// of the same rules, on speckled images whose widths fall on and off byte
// and word boundaries.
#include "bitmap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using pageseg::Bitmap;
using pageseg::Component;
using pageseg::Rect;
using pageseg::Rotation;

struct Size {
    int width, height;
};
// Widths sit on both sides of a byte (7, 8, 9) and of 64 (63, 64, 65); 130 is 2*64+2 and 517 is
// 8*64+5, so the last partial stretch of a row varies.
const Size kSizes[] = {{1, 1}, {7, 5}, {8, 9}, {63, 20}, {64, 17}, {65, 33}, {130, 41}, {517, 61}};

// Ink at random, about one pixel in `one_in`.
Bitmap Speckled(int width, int height, int one_in, unsigned seed) {
    // mt19937 gives the same sequence for a seed, so each size and seed always yields the same
    // image and a failure repeats.
    std::mt19937 rng(seed);
    Bitmap b(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (rng() % unsigned(one_in) == 0) b.set(x, y);
    return b;
}

// Pixels outside the image read as blank, so the neighbourhood loops below need no edge cases.
bool Ink(const Bitmap& b, int x, int y) {
    return x >= 0 && y >= 0 && x < b.width && y < b.height && b.get(x, y);
}

// Components of the image grown pixel by pixel, labelled by flood fill in
// order of first row, then column.
std::vector<Component> GrownComponentsByPixel(const Bitmap& image, int across) {
    // Each pixel is inked when any ink lies within one row above or below and `across` columns
    // either side; with across 2 a lone dot at (10, 5) grows to x 8..12, y 4..6, fifteen pixels.
    Bitmap grown(image.width, image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -across; dx <= across; ++dx)
                    if (Ink(image, x + dx, y + dy)) grown.set(x, y);
    // -1 marks an unvisited pixel; a pixel is labelled when pushed, so it enters the stack at most
    // once.
    std::vector<int> label(size_t(image.width) * image.height, -1);
    std::vector<Component> out;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (!grown.get(x, y) || label[size_t(y) * image.width + x] >= 0) continue;
            // The pixel count is of grown pixels, not of the original ink.
            Component c{Rect{x, y, x, y}, 0};
            std::vector<std::pair<int, int>> stack{{x, y}};
            label[size_t(y) * image.width + x] = int(out.size());
            while (!stack.empty()) {
                const auto [px, py] = stack.back();
                stack.pop_back();
                c.box = Rect{std::min(c.box.left, px), std::min(c.box.top, py),
                             std::max(c.box.right, px), std::max(c.box.bottom, py)};
                ++c.pixels;
                // Grown pixels join across all eight neighbours, diagonals included.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = px + dx, ny = py + dy;
                        if (!Ink(grown, nx, ny) || label[size_t(ny) * image.width + nx] >= 0)
                            continue;
                        label[size_t(ny) * image.width + nx] = int(out.size());
                        stack.emplace_back(nx, ny);
                    }
            }
            // Components come out in raster order of their first pixel, and the test compares them
            // index by index, so FindGrownComponents must keep this order.
            out.push_back(c);
        }
    return out;
}

TEST(GrownComponents, MatchPixelByPixel) {
    for (const Size& size : kSizes)
        for (const int across : {1, 2})
            for (const int one_in : {3, 11}) {
                SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " across "
                                                << across << " one in " << one_in);
                const Bitmap image = Speckled(size.width, size.height, one_in, 7u);
                const std::vector<Component> got = pageseg::FindGrownComponents(image, across);
                const std::vector<Component> want = GrownComponentsByPixel(image, across);
                // Stops before indexing past the shorter list.
                ASSERT_EQ(got.size(), want.size());
                for (size_t i = 0; i < got.size(); ++i) {
                    EXPECT_EQ(got[i].box.left, want[i].box.left);
                    EXPECT_EQ(got[i].box.top, want[i].box.top);
                    EXPECT_EQ(got[i].box.right, want[i].box.right);
                    EXPECT_EQ(got[i].box.bottom, want[i].box.bottom);
                    EXPECT_EQ(got[i].pixels, want[i].pixels);
                }
            }
}

TEST(LonePixels, MatchPixelByPixel) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
        // At one in nine some ink touches other ink and some stands alone, so both cases occur.
        Bitmap image = Speckled(size.width, size.height, 9, 3u);
        Bitmap want(size.width, size.height);
        int lone = 0;
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                if (!image.get(x, y)) continue;
                bool neighbour = false;
                // Any of the eight surrounding pixels counts; those past the edge read as blank.
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        neighbour |= (dx != 0 || dy != 0) && Ink(image, x + dx, y + dy);
                if (neighbour)
                    want.set(x, y);
                else
                    ++lone;
            }
        // RemoveLonePixels must report how many it cleared and keep every pixel that has a
        // neighbour.
        EXPECT_EQ(pageseg::RemoveLonePixels(&image), lone);
        EXPECT_EQ(image.bits, want.bits);
    }
}

// Nearest-pixel rotation with the sample point stepped along each row by
// one double addition per pixel, as the segmenter defines it.
Bitmap RotateByPixel(const Bitmap& src, const Rotation& rot) {
    Bitmap out(src.width, src.height);
    const double c = std::cos(rot.radians), s = std::sin(rot.radians);
    for (int v = 0; v < out.height; ++v) {
        // Each row starts at the sample point for the output pixel's centre (0.5, v + 0.5), turned
        // about (cx, cy), and each later pixel adds c to x and subtracts s from y. Rounding
        // therefore builds up along the row as in the segmenter's stepping, where a fresh product
        // per pixel could floor to a different source pixel. With radians 0 (c = 1, s = 0) x
        // starts at 0.5, so pixel u reads column u.
        double x = rot.cx + (0.5 - rot.cx) * c + (v + 0.5 - rot.cy) * s;
        double y = rot.cy - (0.5 - rot.cx) * s + (v + 0.5 - rot.cy) * c;
        for (int u = 0; u < out.width; ++u, x += c, y -= s)
            if (Ink(src, int(std::floor(x)), int(std::floor(y)))) out.set(u, v);
    }
    return out;
}

TEST(Rotate, MatchesPixelByPixel) {
    const Size sizes[] = {{1, 1}, {9, 70}, {65, 33}, {517, 261}, {1203, 90}};
    for (const Size& size : sizes)
        for (const double degrees : {0.1, -0.1, 0.73, -1.0, 2.5, -3.0, 4.4}) {
            SCOPED_TRACE(testing::Message()
                         << size.width << "x" << size.height << " turned " << degrees);
            const Bitmap image = Speckled(size.width, size.height, 5, 11u);
            // The turn is about the image's middle, e.g. (258, 30) for 517x61.
            const Rotation rot{degrees * 3.14159265358979323846 / 180.0, (size.width - 1) / 2.0,
                               (size.height - 1) / 2.0};
            EXPECT_EQ(pageseg::Rotate(image, rot).bits, RotateByPixel(image, rot).bits);
        }
}

// Far from the centre the sample points pass through many binades and
// through zero; a page-sized turn keeps to the same pixels.
TEST(Rotate, PageSizedTurnMatchesPixelByPixel) {
    // The centre (1239.5, 1753.5) is the middle of a 2480x3508 page, far below this 400-row strip,
    // so sample points start far from the centre and cross zero while stepping.
    const Bitmap image = Speckled(2480, 400, 40, 5u);
    const Rotation rot{-1.7 * 3.14159265358979323846 / 180.0, 1239.5, 1753.5};
    EXPECT_EQ(pageseg::Rotate(image, rot).bits, RotateByPixel(image, rot).bits);
}

}  // namespace
