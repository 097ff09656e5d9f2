// Drop capitals found beside the lines they open and read apart from them.
//
// The capital is looked for left of a block's first line, in a box as wide
// as the widest capital and its gap and as tall as the tallest: one ink
// component there, clear of the box's sides and of other ink, level with
// the line and several glyphs high, with two lines or more beside it. At its
// own size the recogniser takes it for a picture or reads it as noise;
// shrunk to a little over the height of the page's glyphs and read alone on
// a blank page, it reads as the letter it is.
#include "pipeline/drop_capitals.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/text_scale.h"
#include "pipeline/page_bits.h"
#include "pipeline/pipeline.h"

namespace {

// A drop capital's height in the page's median glyph heights (a median glyph
// is about an x-height: two lines deep or more, up to about four), its width
// against its height, and its gap to the lines it opens in glyph heights.
constexpr double kMinCapGlyphs = 2.5;
constexpr double kMaxCapGlyphs = 12;
constexpr double kMaxCapAspect = 1.5;
constexpr double kMaxCapGapGlyphs = 2;
// Lines that the capital opens, at the least.
constexpr int32_t kMinOpenedLines = 2;
// The capital is read kReadGlyphsNum / kReadGlyphsDen glyph heights high:
// about the height of the text's own capitals.
constexpr int32_t kReadGlyphsNum = 3, kReadGlyphsDen = 2;
// A reading scored this much or more (a distance: 0 is sure) is no letter.
constexpr uint16_t kMaxCapScore = 50;
// Small letters shaped as their capitals: read alone, without a line to
// size them against, a capital may come back as one.
constexpr char kCaseAlike[] = "cosuvwxz";
// glyphcore's image kind of a 1-bit page.
constexpr int kBitImage = 0;

bool Overlaps(const InkBox& a, const InkBox& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The index of a line's first character other than a space (the line's
// length when it has none).
size_t FirstPrinted(const OcrLine& line) {
    size_t k = 0;
    while (line.text != nullptr && line.text[k] == ' ') ++k;
    return k;
}

// Where a line's print starts: its first printed character's left side (the
// line's rectangle, and the spaces of an indent, may reach back over a
// capital the recogniser stripped).
int32_t LineStart(const OcrLine& line) {
    const size_t k = FirstPrinted(line);
    return line.boxes != nullptr && k < static_cast<size_t>(std::max(line.boxCount, 0))
               ? line.boxes[k].left
               : line.left;
}

// Lines of `block` that start right of the capital and lie within its height
// (a glyph's slack each way).
int32_t OpenedLines(const OcrBlock& block, const InkBox& cap, int32_t glyph) {
    int32_t n = 0;
    for (int32_t l = 0; l < block.lineCount; ++l) {
        const OcrLine& line = block.lines[l];
        if (LineStart(line) > cap.right && line.top >= cap.top - glyph &&
            line.bottom <= cap.bottom + glyph)
            ++n;
    }
    return n;
}

}  // namespace

bool FindDropCapital(const uint8_t* bits, int32_t width, int32_t height, int32_t glyph,
                     const OcrBlock& block, DropCapital* cap) {
    if (bits == nullptr || glyph <= 0 || block.lines == nullptr || block.lineCount < 1) {
        return false;
    }
    const OcrLine& first = block.lines[0];
    const int32_t start = LineStart(first);
    const auto reach =
        static_cast<int32_t>((kMaxCapGapGlyphs + kMaxCapAspect * kMaxCapGlyphs) * glyph);
    const int32_t left = std::max(0, start - reach), right = start - 1;
    const int32_t top = std::max(0, first.top - glyph);
    const int32_t bottom =
        std::min(height - 1, first.top + static_cast<int32_t>((kMaxCapGlyphs + 1) * glyph));
    if (right - left < glyph || bottom - top < glyph || right >= width) return false;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    std::vector<uint8_t> box(RowBytesOf(w) * static_cast<size_t>(h), 0);
    CropBitImage(bits, width, height, left, top, right, bottom, box.data(), w, 0, 0, w - 1, h - 1);
    const std::vector<InkBox> parts = InkComponentBoxes(box.data(), w, h);
    const InkBox* best = nullptr;
    for (const InkBox& p : parts) {
        const int32_t pw = p.right - p.left + 1, ph = p.bottom - p.top + 1;
        // Ink running out of the box is a picture's or a rule's.
        const bool inside = (p.left > 0 || left == 0) && p.top > 0 && p.bottom < h - 1;
        if (!inside || ph < kMinCapGlyphs * glyph || ph > kMaxCapGlyphs * glyph ||
            pw > kMaxCapAspect * ph)
            continue;
        if (std::abs(top + p.top - first.top) > glyph) continue;
        if (start - (left + p.right) - 1 > kMaxCapGapGlyphs * glyph) continue;
        if (best == nullptr || p.right > best->right) best = &p;
    }
    if (best == nullptr) return false;
    // Alone: no other piece of a glyph's size within its box.
    for (const InkBox& p : parts) {
        if (&p == best || 2 * (p.bottom - p.top + 1) < glyph) continue;
        if (Overlaps(p, *best)) return false;
    }
    const InkBox found{left + best->left, top + best->top, left + best->right, top + best->bottom};
    if (OpenedLines(block, found, glyph) < kMinOpenedLines) return false;
    *cap = DropCapital{found.left, found.top, found.right, found.bottom, 0};
    return true;
}

uint8_t* ShrunkCapital(const uint8_t* bits, int32_t width, int32_t height, const DropCapital& cap,
                       int32_t capHeight, int32_t* outWidth, int32_t* outHeight) {
    *outWidth = 0, *outHeight = 0;
    const int32_t left = std::max(cap.left, 0), top = std::max(cap.top, 0);
    const int32_t right = std::min(cap.right, width - 1), bottom = std::min(cap.bottom, height - 1);
    if (bits == nullptr || capHeight <= 0 || left > right || top > bottom) return nullptr;
    const int32_t w = right - left + 1, h = bottom - top + 1;
    const int32_t sw = std::max<int32_t>(1, static_cast<int32_t>(int64_t{w} * capHeight / h));
    // Ink and all pixels that fall into each pixel of the shrunk letter.
    std::vector<int32_t> ink(static_cast<size_t>(sw) * capHeight, 0), all(ink.size(), 0);
    for (int32_t y = 0; y < h; ++y) {
        const auto sy = static_cast<int32_t>(int64_t{y} * capHeight / h);
        for (int32_t x = 0; x < w; ++x) {
            const auto sx = std::min(sw - 1, static_cast<int32_t>(int64_t{x} * capHeight / h));
            const size_t at = static_cast<size_t>(sy) * sw + sx;
            ++all[at];
            if (InkAt(bits, width, left + x, top + y)) ++ink[at];
        }
    }
    const int32_t margin = capHeight;
    const int32_t pw = sw + 2 * margin, ph = capHeight + 2 * margin;
    auto* page = static_cast<uint8_t*>(std::calloc(RowBytesOf(pw) * static_cast<size_t>(ph), 1));
    if (page == nullptr) return nullptr;
    for (int32_t y = 0; y < capHeight; ++y)
        for (int32_t x = 0; x < sw; ++x) {
            const size_t at = static_cast<size_t>(y) * sw + x;
            if (all[at] > 0 && 2 * ink[at] >= all[at]) SetInk(page, pw, margin + x, margin + y);
        }
    *outWidth = pw, *outHeight = ph;
    return page;
}

bool PrependCapital(OcrBlock* block, const DropCapital& cap, uint16_t code, uint16_t score) {
    if (block == nullptr || cap.line < 0 || cap.line >= block->lineCount) return false;
    OcrLine& line = block->lines[cap.line];
    const size_t at = FirstPrinted(line);
    if (line.text == nullptr || line.text[at] == 0) return false;
    size_t n = at;
    while (line.text[n] != 0) ++n;
    auto* text = static_cast<uint16_t*>(std::malloc((n + 2) * sizeof(uint16_t)));
    auto* scores = line.scores == nullptr
                       ? nullptr
                       : static_cast<uint16_t*>(std::malloc((n + 2) * sizeof(uint16_t)));
    const auto boxCount = static_cast<size_t>(std::max(line.boxCount, 0));
    auto* boxes = line.boxes == nullptr
                      ? nullptr
                      : static_cast<OcrCharBox*>(std::malloc((boxCount + 1) * sizeof(OcrCharBox)));
    if (text == nullptr || (line.scores != nullptr && scores == nullptr) ||
        (line.boxes != nullptr && boxes == nullptr)) {
        std::free(text), std::free(scores), std::free(boxes);
        return false;
    }
    // The capital goes in front of the word, after the indent's spaces.
    auto insert = [at](auto* to, const auto* from, size_t count, auto value) {
        const size_t head = std::min(at, count);
        std::memcpy(to, from, head * sizeof(*to));
        to[head] = value;
        std::memcpy(to + head + 1, from + head, (count - head) * sizeof(*to));
    };
    insert(text, line.text, n + 1, code);
    if (scores != nullptr) insert(scores, line.scores, n + 1, score);
    if (boxes != nullptr) {
        insert(boxes, line.boxes, boxCount, OcrCharBox{cap.left, cap.top, cap.right, cap.bottom});
    }
    std::free(line.text), std::free(line.scores), std::free(line.boxes);
    line.text = text, line.scores = scores, line.boxes = boxes;
    if (boxes != nullptr) line.boxCount = static_cast<int32_t>(boxCount + 1);
    line.left = std::min(line.left, cap.left);
    line.top = std::min(line.top, cap.top);
    line.bottom = std::max(line.bottom, cap.bottom);
    return true;
}

namespace {

// The one capital letter a shrunk capital reads as, with its score; false
// for anything else. The page is read with the background rule of every
// region the pipeline reads.
bool ReadCapital(RecogContext* c, const uint8_t* page, int32_t width, int32_t height,
                 uint16_t* code, uint16_t* score) {
    OcrBlock* block = nullptr;
    int orientation = 0;
    const OcrRegion region{0, 0, width - 1, height - 1, 0, 0, kRegionBackground};
    const int result = OcrRecognizeRegion(c->engine, page, width, height, kBitImage, region, 0,
                                          &block, &orientation, nullptr);
    int32_t found = 0;
    for (int32_t l = 0; result == 0 && block != nullptr && l < block->lineCount; ++l) {
        const OcrLine& line = block->lines[l];
        for (int32_t k = 0; line.text != nullptr && line.text[k] != 0; ++k) {
            if (line.text[k] == ' ') continue;
            *code = line.text[k];
            *score = line.scores != nullptr ? line.scores[k] : 0;
            ++found;
        }
    }
    if (block != nullptr) OcrFreeBlocks(block, 1);
    if (found != 1 || *score >= kMaxCapScore) return false;
    // Alone, a capital whose small letter has its shape reads either way.
    if (*code < 0x80 && std::strchr(kCaseAlike, *code) != nullptr) *code -= 'a' - 'A';
    return *code >= 'A' && *code <= 'Z';
}

}  // namespace

void ReadDropCapitals(RecogContext* c) {
    if (c == nullptr || !HasPage(c) || c->textResults == nullptr || c->glyphHeight <= 0) return;
    const int32_t capHeight = c->glyphHeight * kReadGlyphsNum / kReadGlyphsDen;
    for (int32_t i = 0; i < c->textRegionCount; ++i) {
        OcrBlock* block = c->textResults[i];
        DropCapital cap{};
        if (block == nullptr ||
            !FindDropCapital(c->bits, c->width, c->height, c->glyphHeight, *block, &cap))
            continue;
        int32_t w = 0, h = 0;
        uint8_t* page = ShrunkCapital(c->bits, c->width, c->height, cap, capHeight, &w, &h);
        if (page == nullptr) continue;
        uint16_t code = 0, score = 0;
        if (ReadCapital(c, page, w, h, &code, &score)) PrependCapital(block, cap, code, score);
        std::free(page);
    }
}
