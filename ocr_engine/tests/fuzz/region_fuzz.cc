// Reads regions of small pages built from the input with the exported
// OcrRecognizeRegion, with the Chinese recogniser alone or together with the
// English one, and checks what it hands back. The pages are stamped with
// rendered glyphs (Chinese characters, letters, digits, punctuation) so that
// the input reaches line segmentation, the glyph classifier and the mixed
// pass rather than stopping at noise.
//
// Input: a mode byte (bit 0 English as well, bit 1 grey page, bit 2 vertical,
// bit 3 single line, bits 4-5 background, bit 6 orientation test, bit 7
// cancel armed), the cancel poll count, width and height, the region's
// corners (may run off the page), then stamps to the end: a glyph byte (its
// top bit: a solid mark instead of a glyph), a position, and a scale byte.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "input_reader.h"
#include "kvtest/render.h"

namespace {

constexpr int kMaxWidth = 480, kMaxHeight = 240;
constexpr int kMinSide = 8;

using layout_fuzz::Reader;

// One rendered glyph: ink rows of its box, 1 = ink.
struct Glyph {
    int w = 0, h = 0;
    std::vector<uint8_t> ink;
};

// Renders the glyph set once: what a page of mixed text is made of.
std::vector<Glyph> RenderGlyphs() {
    const std::string chinese = "的一是不了人我在有他这中大来上国个到说们为子和你地出道也时年";
    const std::string latin = "AaBbdefghiklmnopqrstuwxyMWQ0123456789.,;:!?()-/'\"";
    const std::string marks = "，。、；：？！（）《》“”";
    std::vector<Glyph> glyphs;
    auto add = [&glyphs](const std::string& text, const std::string& font, double points) {
        if (font.empty()) return;
        kvtest::Page page(2400, 120, 200);
        kvtest::TextStyle style;
        style.font_path = font;
        style.point_size = points;
        style.letter_spacing = 6;
        page.text(4, 80, text, style);
        if (page.lines().empty()) return;
        const std::vector<uint8_t>& coverage = page.coverage();
        for (const kvtest::GlyphTruth& t : page.lines().back().glyphs) {
            if (t.box.empty()) continue;
            Glyph g;
            g.w = t.box.width();
            g.h = t.box.height();
            g.ink.assign(static_cast<size_t>(g.w) * g.h, 0);
            for (int y = 0; y < g.h; ++y)
                for (int x = 0; x < g.w; ++x)
                    g.ink[static_cast<size_t>(y) * g.w + x] =
                        coverage[static_cast<size_t>(t.box.top + y) * page.width() + t.box.left +
                                 x] >= 128;
            glyphs.push_back(std::move(g));
        }
    };
    add(chinese, kvtest::cjk_font(), 10);
    add(marks, kvtest::cjk_font(), 10);
    add(latin, kvtest::latin_sans_font(), 10);
    add(latin, kvtest::latin_serif_font(), 8);
    return glyphs;
}

const std::vector<Glyph>& Glyphs() {
    static const std::vector<Glyph> glyphs = RenderGlyphs();
    return glyphs;
}

using layout_fuzz::CancelAfterPolls;
using layout_fuzz::Check;

// The block must be the region's, with its lines and boxes well formed.
void CheckBlock(const OcrBlock* b, const OcrRegion& region) {
    Check(b->left == region.left && b->top == region.top && b->right == region.right &&
          b->bottom == region.bottom);
    Check(b->lineCount >= 0 && (b->lineCount == 0 || b->lines != nullptr));
    for (int l = 0; l < b->lineCount; ++l) {
        const OcrLine& line = b->lines[l];
        Check(line.boxCount >= 0 && (line.boxCount == 0 || line.boxes != nullptr));
        if (line.text == nullptr) continue;
        size_t n = 0;
        while (line.text[n] != 0) ++n;
        if (line.scores != nullptr) {
            size_t m = 0;
            while (line.scores[m] != 0 && m < n) ++m;
            Check(m <= n);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<Glyph>& glyphs = Glyphs();
    Reader in{data, size};
    const int mode = in.Byte();
    const bool english = (mode & 1) != 0, grey = (mode & 2) != 0;
    const int polls = in.Byte();
    CancelAfterPolls::Arm(polls, (mode & 0x80) != 0 && polls != 0);
    const int width = kMinSide + in.Word() % (kMaxWidth - kMinSide);
    const int height = kMinSide + in.Word() % (kMaxHeight - kMinSide);
    OcrRegion region{};
    region.left = in.Byte() % (width + 8) - 4;
    region.top = in.Byte() % (height + 8) - 4;
    region.right = width - 1 - (in.Byte() % (width + 8) - 4);
    region.bottom = height - 1 - (in.Byte() % (height + 8) - 4);
    region.vertical = (mode >> 2) & 1;
    region.singleLine = (mode >> 3) & 1;
    region.background = (mode >> 4) & 3;

    // 1 = ink while drawing; turned into the engine's form below.
    std::vector<uint8_t> ink(static_cast<size_t>(width) * height, 0);
    while (in.More()) {
        const int pick = in.Byte();
        const int x = in.Word() % width, y = in.Word() % height;
        const int scale = in.Byte();
        if ((pick & 0x80) != 0 || glyphs.empty()) {
            const layout_fuzz::Mark m{x, y, 1 + (scale & 15) * 3, 1 + (scale >> 4)};
            m.ForEachPixel(width, height,
                           [&](int c, int r) { ink[static_cast<size_t>(r) * width + c] = 1; });
            continue;
        }
        const Glyph& g = glyphs[static_cast<size_t>(pick) % glyphs.size()];
        // Scale 1/2 to 2 in quarters, nearest pixel: small print to headings.
        const int q = 2 + scale % 7;
        const int w = std::max(1, g.w * q / 4), h = std::max(1, g.h * q / 4);
        for (int r = 0; r < h && y + r < height; ++r)
            for (int c = 0; c < w && x + c < width; ++c)
                if (g.ink[static_cast<size_t>(r * 4 / q) * g.w + c * 4 / q] != 0)
                    ink[static_cast<size_t>(y + r) * width + x + c] = 1;
    }
    std::vector<uint8_t> image;
    if (grey) {
        image.resize(ink.size());
        for (size_t i = 0; i < ink.size(); ++i) image[i] = ink[i] != 0 ? 30 : 235;
    } else {
        const size_t stride = static_cast<size_t>((width + 7) / 8);
        image.assign(stride * height, 0xFF);  // 1 = white
        for (int r = 0; r < height; ++r)
            for (int c = 0; c < width; ++c)
                if (ink[static_cast<size_t>(r) * width + c] != 0)
                    image[r * stride + c / 8] &= static_cast<uint8_t>(~(0x80 >> (c % 8)));
    }

    OcrEngine* engine = nullptr;
    if (OcrCreate(&engine, CancelAfterPolls::Callback) != OCR_OK) return 0;
    const int kinds[] = {OCR_KIND_CHINESE_GB, english ? OCR_LATIN_ENGLISH : OCR_KINDS_END,
                         OCR_KINDS_END};
    if (OcrSetKinds(engine, kinds) == OCR_OK) {
        OcrBlock* block = nullptr;
        int orientation = -1;
        const int rc = OcrRecognizeRegion(engine, image.data(), width, height, grey ? 1 : 0, region,
                                          (mode >> 6) & 1, &block, &orientation, nullptr);
        Check(rc == OCR_OK || block == nullptr);
        if (block != nullptr) CheckBlock(block, region);
        OcrFreeBlocks(block, block != nullptr ? 1 : 0);
    }
    OcrDestroy(engine);
    return 0;
}
