#include "pipeline/broken_strokes.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "pipeline/page_bits.h"

namespace {

// A page needs this many glyphs at its commonest height before closing's
// effect on them says anything; closing mends its letters when it joins a
// kMendedShare-th or more of them, and makes blobs over twice their height
// wide of fewer than a kBlobShare-th (worn print broken at its hairlines
// makes none, 200-dpi office print set close one in a hundred or more).
constexpr size_t kMinGlyphs = 20;
constexpr size_t kMendedShare = 10;
constexpr size_t kBlobShare = 200;
// Closing a pixel each way joins fewer than a kRunTogetherShare-th of the
// character-sized components of worn print (its pieces mostly lie below
// that size), and a tenth or more of those of small print set close.
constexpr size_t kRunTogetherShare = 20;
// ClosedReadingBetter's margin of word shape (thousandths of the
// characters), and within it the share of the first reading's mean score
// the closed one must be under.
constexpr int32_t kShapeMargin = 20;
constexpr int64_t kClosedSurerPercent = 90;

// Components of the commonest glyph height `common` (within a row), and
// those of them over twice as wide as it.
struct GlyphCensus {
    size_t glyphs = 0, blobs = 0;
};

GlyphCensus CensusAt(const std::vector<InkBox>& boxes, int common) {
    GlyphCensus c;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1;
        if (h < common - 1 || h > common + 1) continue;
        ++c.glyphs;
        if (b.right - b.left + 1 > 2 * common) ++c.blobs;
    }
    return c;
}

// Components from half to twice `glyph` high and no more than three times as
// wide as high: letters, not their pieces nor words run together.
size_t CharactersAt(const std::vector<InkBox>& boxes, int glyph) {
    size_t n = 0;
    for (const InkBox& b : boxes) {
        const int h = b.bottom - b.top + 1;
        if (2 * h >= glyph && h <= 2 * glyph && b.right - b.left + 1 <= 3 * h) ++n;
    }
    return n;
}

// Each pixel of `row` combined (OR to spread, AND to shrink) with its
// neighbours up to `r` pixels left and right; beyond the row is paper.
void SpreadRow(uint8_t* row, size_t n, int32_t r, bool spread, std::vector<uint8_t>* work) {
    std::vector<uint8_t>& in = *work;
    for (int32_t k = 0; k < r; ++k) {
        in.assign(row, row + n);
        for (size_t i = 0; i < n; ++i) {
            const uint8_t prev = i > 0 ? in[i - 1] : 0;
            const uint8_t next = i + 1 < n ? in[i + 1] : 0;
            const auto fromLeft = static_cast<uint8_t>((in[i] >> 1) | (prev << 7));
            const auto fromRight = static_cast<uint8_t>((in[i] << 1) | (next >> 7));
            row[i] = spread ? (in[i] | fromLeft | fromRight) : (in[i] & fromLeft & fromRight);
        }
    }
}

// The rows of `src` combined with those up to `r` rows above and below;
// beyond the page is paper.
void SpreadColumns(const uint8_t* src, uint8_t* dst, size_t rowBytes, int32_t height, int32_t r,
                   bool spread) {
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* out = dst + static_cast<size_t>(y) * rowBytes;
        std::memcpy(out, src + static_cast<size_t>(y) * rowBytes, rowBytes);
        for (int32_t d = -r; d <= r; ++d) {
            const int32_t yy = y + d;
            if (d == 0) continue;
            if (yy < 0 || yy >= height) {
                if (!spread) std::memset(out, 0, rowBytes);
                continue;
            }
            const uint8_t* in = src + static_cast<size_t>(yy) * rowBytes;
            for (size_t i = 0; i < rowBytes; ++i) out[i] = spread ? out[i] | in[i] : out[i] & in[i];
        }
    }
}

bool IsSmallLetter(uint16_t ch) {
    return (ch >= 'a' && ch <= 'z') || (ch >= 0xDF && ch <= 0xFF && ch != 0xF7);
}
bool IsCapitalLetter(uint16_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 0xC0 && ch <= 0xDE && ch != 0xD7);
}
bool IsFigure(uint16_t ch) { return ch >= '0' && ch <= '9'; }
// Marks that stand before or after a word: stops, quotes, brackets.
bool IsOuterMark(uint16_t ch) {
    switch (ch) {
        case '.':
        case ',':
        case ';':
        case ':':
        case '!':
        case '?':
        case '"':
        case '\'':
        case '(':
        case ')':
        case '[':
        case ']':
        case '-':
        case 0x2018:
        case 0x2019:
        case 0x201C:
        case 0x201D:
        case 0x2014:
        case 0x2013:
            return true;
        default:
            return false;
    }
}

// Whether the characters [b, e) (marks around them taken off) are a word or
// a number.
bool WordShaped(const uint16_t* b, const uint16_t* e) {
    while (b < e && IsOuterMark(*b)) ++b;
    while (e > b && IsOuterMark(e[-1])) --e;
    if (b == e) return false;
    if (IsFigure(*b)) {
        for (const uint16_t* p = b; p < e; ++p)
            if (!IsFigure(*p) && !((*p == '.' || *p == ',') && p + 1 < e && IsFigure(p[1])))
                return false;
        return true;
    }
    bool anySmall = false, capitalsAfterFirst = false;
    for (const uint16_t* p = b; p < e; ++p) {
        if (IsSmallLetter(*p)) {
            anySmall = true;
        } else if (IsCapitalLetter(*p)) {
            capitalsAfterFirst = capitalsAfterFirst || p > b;
        } else if (*p == '\'' || *p == 0x2019 || *p == '-') {
            if (p == b || p + 1 == e || !(IsSmallLetter(p[1]) || IsCapitalLetter(p[1])))
                return false;
        } else {
            return false;
        }
    }
    return !(anySmall && capitalsAfterFirst);
}

}  // namespace

int32_t WordShapeShare(const OcrBlock* block) {
    int64_t all = 0, shaped = 0;
    for (int32_t l = 0; block != nullptr && l < block->lineCount; ++l) {
        const uint16_t* text = block->lines[l].text;
        if (text == nullptr) continue;
        for (const uint16_t* p = text; *p != 0;) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            const uint16_t* e = p;
            while (*e != 0 && *e != ' ') ++e;
            all += e - p;
            if (WordShaped(p, e)) shaped += e - p;
            p = e;
        }
    }
    return all > 0 ? static_cast<int32_t>(1000 * shaped / all) : 0;
}

uint8_t* CloseInk(const uint8_t* bits, int32_t width, int32_t height, int32_t rx, int32_t ry) {
    const size_t rowBytes = RowBytesOf(width);
    const size_t size = rowBytes * static_cast<size_t>(height);
    auto* a = static_cast<uint8_t*>(std::malloc(size));
    auto* b = static_cast<uint8_t*>(std::malloc(size));
    if (a == nullptr || b == nullptr) {
        std::free(a);
        std::free(b);
        return nullptr;
    }
    // Ink spread into the bits past the width (in each row's last byte) is
    // cleared before shrinking, so that they are paper as beyond the page.
    const int32_t spare = static_cast<int32_t>(rowBytes * 8) - width;
    const auto spareBits = static_cast<uint8_t>(spare > 0 ? 0xFF >> (8 - spare) : 0);
    std::vector<uint8_t> work;
    SpreadColumns(bits, a, rowBytes, height, ry, true);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = a + static_cast<size_t>(y) * rowBytes;
        SpreadRow(row, rowBytes, rx, true, &work);
        row[rowBytes - 1] &= static_cast<uint8_t>(~spareBits);
        SpreadRow(row, rowBytes, rx, false, &work);
    }
    SpreadColumns(a, b, rowBytes, height, ry, false);
    std::free(a);
    // Beyond the page is paper, so ink within the reach of its edge shrinks
    // away there: the page's own ink is put back.
    for (size_t i = 0; i < size; ++i) b[i] |= bits[i];
    return b;
}

bool ClosingMendsLetters(const std::vector<InkBox>& boxes, const uint8_t* closed, int32_t width,
                         int32_t height) {
    const int common = CommonGlyphHeightOf(boxes, height);
    if (common <= 0 || closed == nullptr) return false;
    const GlyphCensus before = CensusAt(boxes, common);
    if (before.glyphs < kMinGlyphs) return false;
    const GlyphCensus after = CensusAt(InkComponentBoxes(closed, width, height), common);
    const size_t newBlobs = after.blobs > before.blobs ? after.blobs - before.blobs : 0;
    return after.glyphs < before.glyphs &&
           kMendedShare * (before.glyphs - after.glyphs) >= before.glyphs &&
           kBlobShare * newBlobs < before.glyphs;
}

bool ReadableOnceClosed(const std::vector<InkBox>& boxes, const uint8_t* bits, int32_t width,
                        int32_t height) {
    uint8_t* closed = CloseInk(bits, width, height, 1, 1);
    if (closed == nullptr) return false;
    const int glyph = MedianGlyphHeight(closed, width, height);
    bool readable = glyph > 0 && PageTextScale(closed, width, height, glyph) <= 1;
    if (readable) {
        const size_t before = CharactersAt(boxes, glyph);
        const size_t after = CharactersAt(InkComponentBoxes(closed, width, height), glyph);
        readable = after >= before || kRunTogetherShare * (before - after) < before;
    }
    std::free(closed);
    return readable;
}

bool ClosedReadingBetter(int32_t firstShape, int64_t firstMean, int32_t closedShape,
                         int64_t closedMean) {
    if (closedShape > firstShape + kShapeMargin) return true;
    if (closedShape < firstShape - kShapeMargin) return false;
    return 100 * closedMean < kClosedSurerPercent * firstMean;
}
