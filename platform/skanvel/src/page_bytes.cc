// Page images in the forms the scanner delivers them, and the test document.
//
// Method: the document page is laid out in inches and points, so it scales
// with the set resolution, drawn as ink coverage with the shared FreeType
// test renderer and converted to the colour mode.
#include "page_bytes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "kv/checked_size.h"
#include "kvtest/render.h"
#include "twain/twain_defs.h"
#include "win32/dib.h"

namespace skanvel_impl {

namespace {

// A BITMAPFILEHEADER is the 'BM' tag (2 bytes), the file size (4), two reserved words (4) and the
// offset of the pixel data (4), 14 bytes in all.
constexpr uint32_t kBitmapFileHeaderSize = 14;

// Writes v little-endian into four bytes that already exist at out[at..at+3]; the caller must have
// sized the vector first.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Turns an overflowing size product into std::length_error, so an absurd page throws instead of
// wrapping to a small buffer that later copies would overrun.
size_t product_or_throw(size_t a, size_t b) {
    const std::optional<size_t> product = kv::checked_mul(a, b);
    if (!product) throw std::length_error("image too large");
    return *product;
}

}  // namespace

// The page already holds top-down rows at bytes_per_line stride, so the delivered bytes are a
// plain copy of them.
std::vector<uint8_t> page_to_rows(const skanvel_sim::page_pixels& page) { return page.rows; }

// The buffer is sized as info header plus 4 bytes per palette entry plus the padded stride times
// the height, with overflow checked. write_dib then fills it from the top-down source rows, read
// at the page's own stride.
std::vector<uint8_t> page_to_dib(const skanvel_sim::page_pixels& page) {
    const int bits = page.bits_per_pixel;
    const size_t src_stride = static_cast<size_t>(page.bytes_per_line());
    const size_t image_size = product_or_throw(
        win32::dib_stride(static_cast<size_t>(page.width), static_cast<size_t>(bits)),
        static_cast<size_t>(page.height));
    const size_t header = win32::kDibInfoHeaderBytes + 4 * win32::dib_palette_entries(bits);
    std::vector<uint8_t> out(header + image_size, 0);
    // The resolution is stored in pixels per metre and rounded, e.g. 200 dpi × 39.3701 = 7874.02 →
    // 7874.
    const uint32_t ppm = static_cast<uint32_t>(page.dpi * kInchesPerMetre + 0.5);
    win32::write_dib(out.data(), page.width, page.height, bits, ppm, page.rows.data(), src_stride);
    return out;
}

// Prepends the 14-byte file header to the packed DIB from page_to_dib; bytes 6..9 (reserved) stay
// zero from the vector's initialisation.
std::vector<uint8_t> page_to_bmp_file(const skanvel_sim::page_pixels& page) {
    std::vector<uint8_t> dib = page_to_dib(page);
    const uint32_t palette_entries = win32::dib_palette_entries(page.bits_per_pixel);
    std::vector<uint8_t> out(kBitmapFileHeaderSize + dib.size(), 0);
    std::memcpy(out.data() + kBitmapFileHeaderSize, dib.data(), dib.size());
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(kBitmapFileHeaderSize + dib.size()));
    // The pixel-data offset is recomputed from the same header and palette sizes page_to_dib used,
    // so the two functions must agree on that layout.
    put32(out, 10, kBitmapFileHeaderSize + win32::kDibInfoHeaderBytes + 4 * palette_entries);
    return out;
}

namespace {

struct paper_inches {
    double width, height;
};

// TWSS_NONE and any code not listed here give A4 (8.27 × 11.69 in).
paper_inches paper_size(int code) {
    switch (code) {
        case TWSS_USLETTER:
            return {8.5, 11.0};
        case TWSS_USLEGAL:
            return {8.5, 14.0};
        case TWSS_A5:
            return {5.83, 8.27};
        case TWSS_JISB5:
            return {7.17, 10.12};
        case TWSS_A6:
            return {4.13, 5.83};
        default:
            return {8.27, 11.69};  // A4
    }
}

// Text of the document pages; page n starts its paragraphs at line n of each pool.
const char* const kChineseLines[] = {
    "扫描仪把纸质文件转换成数字图像，便于保存、检索和共享。",
    "本页用于检验扫描、传输和文字识别的完整流程。",
    "请将文件正面朝下放入进纸器，每次不超过五十页。",
    "分辨率越高，图像越清晰，但文件也越大。",
    "双面扫描时，每张纸会生成正反两页图像。",
    "灰度模式适合文字稿件，彩色模式适合照片和图表。",
    "扫描完成后，应用程序可以逐页读取图像数据。",
    "如果进纸器卡纸，请打开上盖取出纸张后重试。",
};
const char* const kEnglishLines[] = {
    "The quick brown fox jumps over the lazy dog while the scanner feeds the next sheet.",
    "Each page of this test document carries its own number, text and table.",
    "Grey levels from black to white show how the scanner reproduces tones.",
    "Scanned pages are delivered as native bitmaps, memory strips or files.",
    "A higher resolution gives sharper text at the cost of larger images.",
    "Duplex scanning turns every sheet into a front and a back image.",
    "Load the documents face down with the top edge towards the feeder.",
    "When a sheet jams, open the cover, remove the paper and scan again.",
};
// Must equal the number of entries in both pools, because paragraph wraps its indices with it; a
// larger value would read past the arrays.
constexpr int kPoolLines = 8;
constexpr int kParagraphLines = 3;

// Layout in inches from the top-left corner of the paper; sizes in points.
constexpr double kMargin = 0.6;
constexpr double kTitleTop = 0.7;
constexpr double kBodyTop = 1.3;
constexpr double kParagraphGap = 0.2;
constexpr double kTableRowHeight = 0.35;
constexpr int kTableRows = 4;
constexpr int kTableCols = 3;
constexpr double kRampHeight = 0.5;
constexpr int kRampSteps = 8;
constexpr double kTitlePoints = 14.0;
constexpr double kBodyPoints = 11.0;
constexpr double kLeading = 1.5;

// Rounds to the nearest pixel, e.g. 8.5 in at 300 dpi → 2550, 0.6 in at 200 dpi → 120.
int px(double inches, int dpi) { return static_cast<int>(inches * dpi + 0.5); }

std::vector<std::string> paragraph(const char* const* pool, int first) {
    std::vector<std::string> lines;
    for (int i = 0; i < kParagraphLines; ++i) lines.emplace_back(pool[(first + i) % kPoolLines]);
    return lines;
}

}  // namespace

skanvel_sim::page_pixels render_document_page(int page_index, int dpi, int pixel_type, int paper) {
    // A resolution below 10, zero and negatives included, is raised to 10, so width and height
    // stay positive.
    if (dpi < 10) dpi = 10;
    const paper_inches size = paper_size(paper);
    const int width = px(size.width, dpi);
    const int height = px(size.height, dpi);
    const int left = px(kMargin, dpi);
    const double text_width = size.width - 2 * kMargin;

    kvtest::Page page(width, height, dpi);
    const kvtest::TextStyle latin{kvtest::latin_serif_font(), kBodyPoints};
    const kvtest::TextStyle cjk{kvtest::cjk_song_font(), kBodyPoints};
    const kvtest::TextStyle heading{kvtest::cjk_font(), kTitlePoints};
    const int number = page_index + 1;

    const std::string title = "Page " + std::to_string(number) + " / 第" + std::to_string(number) +
                              "页  KorvoScan test document";
    page.text_block(left, px(kTitleTop, dpi), {title}, heading);
    // Gives the lowest bottom among the non-empty boxes, or the fallback when every box is empty,
    // so y never moves up and still advances by the gap.
    auto bottom_of = [](const std::vector<kvtest::Box>& boxes, int fallback) {
        int bottom = fallback;
        for (const auto& b : boxes)
            if (!b.empty()) bottom = std::max(bottom, b.bottom);
        return bottom;
    };
    const int gap = px(kParagraphGap, dpi);
    int y = px(kBodyTop, dpi);
    y = bottom_of(page.text_block(left, y, paragraph(kChineseLines, page_index), cjk, kLeading),
                  y) +
        gap;
    y = bottom_of(page.text_block(left, y, paragraph(kEnglishLines, page_index), latin, kLeading),
                  y) +
        gap;

    // A ruled table with a header row.
    const int col = px(text_width / kTableCols, dpi);
    // Three equal columns over the text width, e.g. A4 at 200 dpi: (8.27 − 1.2) / 3 = 2.357 in →
    // 471 px each.
    const std::vector<int> cols(kTableCols, col);
    const std::vector<int> rows(kTableRows, px(kTableRowHeight, dpi));
    // Rules are 0.01 in thick but never thinner than one pixel: 2 px at 200 dpi, 1 px at 75 dpi.
    const auto cells = page.ruled_table(left, y, cols, rows, std::max(1, px(0.01, dpi)));
    const char* const head[kTableCols] = {"项目 Item", "数量 Qty", "备注 Note"};
    // Bounded by both the constants and the cells actually returned, so a table with fewer cells
    // is filled as far as it goes.
    for (int r = 0; r < kTableRows && r < static_cast<int>(cells.size()); ++r) {
        for (int c = 0; c < kTableCols && c < static_cast<int>(cells[r].size()); ++c) {
            // Body cells carry number × 10 + r × 3 + c, e.g. page 1, row 1, column 0 → 13; row 3,
            // column 2 → 21.
            const std::string text =
                r == 0 ? head[c] : std::to_string(number * 10 + r * kTableCols + c);
            const kvtest::Box& b = cells[r][c];
            // Text sits 0.05 in from the cell's left rule with its baseline 0.08 in above the
            // bottom rule. The header row uses the CJK style because its labels mix Chinese and
            // Latin.
            page.text(b.left + px(0.05, dpi), b.bottom - px(0.08, dpi), text, r == 0 ? cjk : latin);
        }
    }
    // y moves by the nominal table height, not by the boxes ruled_table returned.
    y += kTableRows * px(kTableRowHeight, dpi) + 2 * gap;

    // A grey ramp from black to paper white.
    const int ramp_step = px(text_width / kRampSteps, dpi);
    for (int i = 0; i < kRampSteps; ++i) {
        // Each patch ends one pixel before the next begins, so the steps abut without overlap.
        const kvtest::Box b{left + i * ramp_step, y, left + (i + 1) * ramp_step - 1,
                            y + px(kRampHeight, dpi)};
        // The level falls by 255 × i / 7 in integer steps: 255, 219, 183, … 0, white first and
        // black last.
        page.fill_rect(b, static_cast<uint8_t>(255 - i * 255 / (kRampSteps - 1)));
    }
    y += px(kRampHeight, dpi) + 2 * gap;

    y = bottom_of(
            page.text_block(left, y, paragraph(kEnglishLines, page_index + 4), latin, kLeading),
            y) +
        gap;
    page.text_block(left, y, paragraph(kChineseLines, page_index + 4), cjk, kLeading);
    // The footer starts 0.3 in left of the centre and 0.8 in above the bottom edge.
    page.text_block(width / 2 - px(0.3, dpi), height - px(0.8, dpi),
                    {"- " + std::to_string(number) + " -"}, latin);

    skanvel_sim::page_pixels out;
    out.width = width;
    out.height = height;
    out.dpi = dpi;
    // TWPT_RGB gives 24 bits and TWPT_BW gives 1; every other type, TWPT_GRAY included, gives 8.
    out.bits_per_pixel = pixel_type == TWPT_RGB ? 24 : pixel_type == TWPT_BW ? 1 : 8;
    const kvtest::PixelFormat format = out.bits_per_pixel == 24  ? kvtest::PixelFormat::Rgb24
                                       : out.bits_per_pixel == 1 ? kvtest::PixelFormat::Bit1
                                                                 : kvtest::PixelFormat::Grey8;
    const kvtest::Image img = page.to_image(format);
    const size_t stride = static_cast<size_t>(out.bytes_per_line());
    // The buffer is stride × height, with the multiplication checked; each row copies stride bytes
    // of the rendered row.
    out.rows.assign(product_or_throw(stride, static_cast<size_t>(height)), 0);
    for (int y_row = 0; y_row < height; ++y_row) {
        uint8_t* row = out.rows.data() + stride * y_row;
        std::memcpy(row, img.row(y_row), stride);
        if (out.bits_per_pixel == 1) {  // the renderer's 1 is ink; the scanner's 1 is white
            // The whole stride is inverted, so the padding bits past the last pixel become 1 as
            // well.
            for (size_t i = 0; i < stride; ++i) row[i] ^= 0xFF;
        }
    }
    return out;
}

}  // namespace skanvel_impl
