// Glyph bitmap tests on the bound page image: each copies the rows and
// columns it needs with CopyLatinBitRect and reads them.
#include "glyphcore_latin/glyphs/bitmap_tests.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace glyphcore {
namespace {

constexpr int kMaxGlyphRows = 120;  // bottom - top beyond this: not a glyph to test
constexpr int kTopRowsLimit = 5;
constexpr int kNarrowGlyph = 2;  // right - left at most this
// Divisors of the glyph height: a join at the top is looked for in its first
// third on the glyph's right, its first quarter on the left.
constexpr int kRightTopDiv = 3, kLeftTopDiv = 4;
constexpr int kMinStemWidth = 3;  // right - left under this: the glyph is a stem
// A left stem inks the second column over more than two thirds of the rows.
constexpr int kStemRowsNum = 2, kStemRowsDen = 3;

int32_t Pack(int low, int high) {
    return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) |
                                (static_cast<uint32_t>(low) & 0xFFFF));
}

int FloorDiv8(int v) { return v >= 0 ? v / 8 : -((7 - v) / 8); }

// A copied rectangle of the bound image; pixel (r, x) in image columns. Parts
// of the box outside the image read as paper.
class Rect {
public:
    bool Copy(const LatinState* s, int top, int bottom, int left, int right) {
        left_ = left;
        rows_ = bottom - top + 1;
        const int bytes = FloorDiv8(right) - FloorDiv8(left) + 1;
        data_ = static_cast<uint8_t*>(
            std::malloc(static_cast<size_t>(std::max(bytes, 1)) * std::max(rows_, 1)));
        if (data_ == nullptr) return false;
        stride_ = CopyLatinBitRect(s->call.image, s->call.width, s->call.height, Pack(top, bottom),
                                   Pack(left, right), data_);
        return true;
    }
    ~Rect() { std::free(data_); }
    bool Ink(int r, int x) const {
        const int col = x - FloorDiv8(left_) * 8;
        return (data_[static_cast<size_t>(r) * stride_ + col / 8] & (0x80 >> (col % 8))) != 0;
    }

private:
    uint8_t* data_ = nullptr;
    int stride_ = 0, rows_ = 0, left_ = 0;
};

}  // namespace

int CopyLatinBitRect(const uint8_t* image, int width, int height, int32_t rows, int32_t columns,
                     uint8_t* out) {
    const int top = static_cast<int16_t>(rows & 0xFFFF), bottom = static_cast<int16_t>(rows >> 16);
    const int left = static_cast<int16_t>(columns & 0xFFFF),
              right = static_cast<int16_t>(columns >> 16);
    const int firstByte = FloorDiv8(left), lastByte = FloorDiv8(right);
    const int bytes = lastByte - firstByte + 1;
    if (bytes < 1) return bytes;
    const int stride = (width + 7) / 8;
    const uint8_t leftMask = static_cast<uint8_t>(0xFF >> (left - firstByte * 8));
    const uint8_t rightMask = static_cast<uint8_t>(0xFF << (7 - (right - lastByte * 8)));
    for (int y = top; y <= bottom; ++y) {
        uint8_t* o = out + static_cast<size_t>(y - top) * bytes;
        for (int i = 0; i < bytes; ++i) {
            const int b = firstByte + i;
            o[i] = y >= 0 && y < height && b >= 0 && b < stride
                       ? image[static_cast<size_t>(y) * stride + b]
                       : 0;
        }
        o[0] &= leftMask;
        o[bytes - 1] &= rightMask;
    }
    return bytes;
}

int JoinsRightAtTop(const LatinGlyph* g, const LatinState* s) {
    if (g->right - g->left <= kNarrowGlyph || g->bottom - g->top > kMaxGlyphRows) return 0;
    if (g->right + 1 >= s->call.width) return 0;
    const int next = std::min(g->right + 1, s->call.width - 1);
    Rect r;
    if (!r.Copy(s, g->top, g->bottom, g->right, next)) return 0;
    const int h = g->bottom - g->top + 1;
    const int rows = std::min(kTopRowsLimit, h / kRightTopDiv);
    for (int y = 0; y < rows; ++y)
        if (r.Ink(y, g->right) && r.Ink(y, next)) return 1;
    return 0;
}

int JoinsLeftAtTop(const LatinState* s, int32_t leftTop, int32_t rightBottom) {
    const int left = static_cast<int16_t>(leftTop & 0xFFFF),
              top = static_cast<int16_t>(leftTop >> 16);
    const int right = static_cast<int16_t>(rightBottom & 0xFFFF),
              bottom = static_cast<int16_t>(rightBottom >> 16);
    if (right - left <= kNarrowGlyph || bottom - top > kMaxGlyphRows || left < 1) return 0;
    Rect r;
    if (!r.Copy(s, top, bottom, left - 1, left)) return 0;
    const int rows = std::min(kTopRowsLimit, (bottom - top + 1) / kLeftTopDiv);
    for (int y = 0; y < rows; ++y)
        if (r.Ink(y, left - 1) && r.Ink(y, left)) return 1;
    return 0;
}

int HasLeftStem(const LatinGlyph* g, const LatinState* s) {
    if (g->right - g->left < kMinStemWidth) return 1;
    Rect r;
    if (!r.Copy(s, g->top, g->bottom, g->left, g->right)) return 0;
    const int h = g->bottom - g->top + 1;
    int rows = 0;
    for (int y = 0; y < h; ++y) rows += r.Ink(y, g->left + 1);
    return rows > kStemRowsNum * h / kStemRowsDen ? 1 : 0;
}

int LooksLikeSlash(const LatinGlyph* g, const LatinState* s) {
    if (g->right - g->left <= kNarrowGlyph) return 0;
    if (JoinsRightAtTop(g, s)) return 1;
    Rect r;
    if (!r.Copy(s, g->top, g->bottom, g->left, g->right)) return 0;
    const int h = g->bottom - g->top + 1;
    int upL = -1, upR = -1, loL = -1, loR = -1;
    for (int x = g->left; x <= g->right; ++x) {
        bool up = false, lo = false;
        for (int y = 0; y < h; ++y) (y < h / 2 ? up : lo) |= r.Ink(y, x);
        if (up) {
            if (upL < 0) upL = x;
            upR = x;
        }
        if (lo) {
            if (loL < 0) loL = x;
            loR = x;
        }
    }
    if (upL < 0 || loL < 0) return 0;
    return loR - loL < upR - upL && loR < upR && loL < upL - 2 ? 1 : 0;
}

}  // namespace glyphcore
