// Page images in the forms the scanner delivers them, and the test document.
//
// Method: the document page is laid out in inches and scaled to the set
// resolution, drawn as ink coverage with the shared FreeType test renderer
// and converted to the colour mode. Without that renderer the text lines are
// drawn as solid bars of the same layout, so the page keeps its structure.
#include "page_bytes.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "twain/twain_defs.h"

#ifdef KV_HAVE_TEST_RENDERER
#include "kvtest/render.h"
#endif

namespace skanvel_impl {

namespace {

constexpr double kInchesPerMetre = 39.3701;
constexpr uint32_t kBitmapInfoHeaderSize = 40;
constexpr uint32_t kBitmapFileHeaderSize = 14;

void put16(std::vector<uint8_t>& out, size_t at, uint16_t v) {
    out[at] = static_cast<uint8_t>(v);
    out[at + 1] = static_cast<uint8_t>(v >> 8);
}
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

size_t checked_mul(size_t a, size_t b) {
    if (a != 0 && b > SIZE_MAX / a) throw std::length_error("image too large");
    return a * b;
}

}  // namespace

std::vector<uint8_t> page_to_rows(const skanvel_sim::page_pixels& page) { return page.rows; }

std::vector<uint8_t> page_to_dib(const skanvel_sim::page_pixels& page) {
    const int bits = page.bits_per_pixel;
    const uint32_t palette_entries = bits == 1 ? 2 : bits == 8 ? 256 : 0;
    const size_t src_stride = static_cast<size_t>(page.bytes_per_line());
    const size_t dib_stride = (src_stride + 3) / 4 * 4;
    const size_t image_size = checked_mul(dib_stride, static_cast<size_t>(page.height));
    const size_t header = kBitmapInfoHeaderSize + 4 * palette_entries;
    std::vector<uint8_t> out(header + image_size, 0);
    const uint32_t ppm = static_cast<uint32_t>(page.dpi * kInchesPerMetre + 0.5);
    put32(out, 0, kBitmapInfoHeaderSize);
    put32(out, 4, static_cast<uint32_t>(page.width));
    put32(out, 8, static_cast<uint32_t>(page.height));  // positive: bottom-up
    put16(out, 12, 1);
    put16(out, 14, static_cast<uint16_t>(bits));
    put32(out, 16, 0);  // BI_RGB
    put32(out, 20, static_cast<uint32_t>(image_size));
    put32(out, 24, ppm);
    put32(out, 28, ppm);
    put32(out, 32, palette_entries);
    put32(out, 36, 0);
    for (uint32_t i = 0; i < palette_entries; ++i) {
        const uint8_t level = bits == 1 ? static_cast<uint8_t>(i ? 255 : 0) : static_cast<uint8_t>(i);
        uint8_t* entry = &out[kBitmapInfoHeaderSize + 4 * i];
        entry[0] = entry[1] = entry[2] = level;
    }
    for (int y = 0; y < page.height; ++y) {
        const uint8_t* src = page.rows.data() + src_stride * static_cast<size_t>(y);
        uint8_t* dst = out.data() + header + dib_stride * static_cast<size_t>(page.height - 1 - y);
        if (bits == 24) {
            for (int x = 0; x < page.width; ++x) {  // RGB to BGR
                dst[3 * x] = src[3 * x + 2];
                dst[3 * x + 1] = src[3 * x + 1];
                dst[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(dst, src, src_stride);
        }
    }
    return out;
}

std::vector<uint8_t> page_to_bmp_file(const skanvel_sim::page_pixels& page) {
    std::vector<uint8_t> dib = page_to_dib(page);
    const uint32_t palette_entries = page.bits_per_pixel == 1 ? 2 : page.bits_per_pixel == 8 ? 256 : 0;
    std::vector<uint8_t> out(kBitmapFileHeaderSize + dib.size(), 0);
    std::memcpy(out.data() + kBitmapFileHeaderSize, dib.data(), dib.size());
    out[0] = 'B';
    out[1] = 'M';
    put32(out, 2, static_cast<uint32_t>(kBitmapFileHeaderSize + dib.size()));
    put32(out, 10, kBitmapFileHeaderSize + kBitmapInfoHeaderSize + 4 * palette_entries);
    return out;
}

namespace {

struct paper_inches {
    double width, height;
};

paper_inches paper_size(int code) {
    switch (code) {
    case TWSS_USLETTER: return {8.5, 11.0};
    case TWSS_USLEGAL: return {8.5, 14.0};
    case TWSS_A5: return {5.83, 8.27};
    case TWSS_JISB5: return {7.17, 10.12};
    case TWSS_A6: return {4.13, 5.83};
    default: return {8.27, 11.69};  // A4
    }
}

// Text of the document pages; each page takes a different pair of paragraphs.
const char* const kChineseParagraphs[] = {
    "扫描仪把纸质文件转换成数字图像，便于保存、检索和共享。",
    "本页用于检验扫描、传输和文字识别的完整流程。",
    "请将文件正面朝下放入进纸器，每次不超过五十页。",
    "分辨率越高，图像越清晰，但文件也越大。",
};
const char* const kEnglishParagraphs[] = {
    "The quick brown fox jumps over the lazy dog while the scanner feeds the next sheet.",
    "Each page of this test document carries its own number, text and table.",
    "Grey levels from black to white show how the scanner reproduces tones.",
    "Scanned pages are delivered as native bitmaps, memory strips or files.",
};
constexpr int kParagraphCount = 4;

// Layout in inches from the top-left corner of the paper.
constexpr double kMargin = 0.6;
constexpr double kTitleBaseline = 1.0;
constexpr double kParagraphTop = 1.4;
constexpr double kLinePitch = 0.3;
constexpr double kTableTop = 3.2;
constexpr double kTableRowHeight = 0.35;
constexpr int kTableRows = 4;
constexpr int kTableCols = 3;
constexpr double kRampHeight = 0.5;
constexpr int kRampSteps = 8;

int px(double inches, int dpi) { return static_cast<int>(inches * dpi + 0.5); }

#ifndef KV_HAVE_TEST_RENDERER
// Coverage canvas standing in for the FreeType renderer: text lines are bars.
struct coverage_canvas {
    int width, height;
    std::vector<uint8_t> cov;
    coverage_canvas(int w, int h) : width(w), height(h), cov(static_cast<size_t>(w) * h, 0) {}
    void fill(int l, int t, int r, int b, uint8_t level) {
        l = std::max(l, 0), t = std::max(t, 0), r = std::min(r, width - 1), b = std::min(b, height - 1);
        for (int y = t; y <= b; ++y)
            for (int x = l; x <= r; ++x) cov[static_cast<size_t>(y) * width + x] = level;
    }
    void text_bar(int x, int baseline, size_t chars, int dpi) {
        const int h = std::max(1, px(0.12, dpi));
        fill(x, baseline - h, x + static_cast<int>(chars) * px(0.07, dpi), baseline, 255);
    }
};
#endif

}  // namespace

skanvel_sim::page_pixels render_document_page(int page_index, int dpi, int pixel_type, int paper) {
    if (dpi < 10) dpi = 10;
    const paper_inches size = paper_size(paper);
    const int width = px(size.width, dpi);
    const int height = px(size.height, dpi);
    const std::string title = "Page " + std::to_string(page_index + 1) + " / 第" +
                              std::to_string(page_index + 1) + "页 KorvoScan test document";
    const char* zh1 = kChineseParagraphs[page_index % kParagraphCount];
    const char* zh2 = kChineseParagraphs[(page_index + 1) % kParagraphCount];
    const char* en1 = kEnglishParagraphs[page_index % kParagraphCount];
    const char* en2 = kEnglishParagraphs[(page_index + 2) % kParagraphCount];
    const double table_width = size.width - 2 * kMargin;
    const int col = px(table_width / kTableCols, dpi);
    const int ramp_top = px(kTableTop + kTableRows * kTableRowHeight + 0.4, dpi);
    const int ramp_step = px(table_width / kRampSteps, dpi);

    skanvel_sim::page_pixels out;
    out.width = width;
    out.height = height;
    out.dpi = dpi;
    out.bits_per_pixel = pixel_type == TWPT_RGB ? 24 : pixel_type == TWPT_BW ? 1 : 8;

#ifdef KV_HAVE_TEST_RENDERER
    kvtest::Page page(width, height, dpi);
    kvtest::TextStyle latin{kvtest::latin_serif_font(), 11.0};
    kvtest::TextStyle cjk{kvtest::cjk_song_font(), 11.0};
    kvtest::TextStyle heading{kvtest::cjk_font(), 14.0};
    page.text(px(kMargin, dpi), px(kTitleBaseline, dpi), title, heading);
    page.text(px(kMargin, dpi), px(kParagraphTop, dpi), zh1, cjk);
    page.text(px(kMargin, dpi), px(kParagraphTop + kLinePitch, dpi), en1, latin);
    page.text(px(kMargin, dpi), px(kParagraphTop + 2 * kLinePitch, dpi), zh2, cjk);
    page.text(px(kMargin, dpi), px(kParagraphTop + 3 * kLinePitch, dpi), en2, latin);
    std::vector<int> cols(kTableCols, col);
    std::vector<int> rows(kTableRows, px(kTableRowHeight, dpi));
    auto cells = page.ruled_table(px(kMargin, dpi), px(kTableTop, dpi), cols, rows,
                                  std::max(1, px(0.01, dpi)));
    const char* const head[kTableCols] = {"项目 Item", "数量 Qty", "备注 Note"};
    for (int r = 0; r < kTableRows && r < static_cast<int>(cells.size()); ++r) {
        for (int c = 0; c < kTableCols && c < static_cast<int>(cells[r].size()); ++c) {
            const std::string text = r == 0 ? head[c]
                                             : std::to_string((page_index + 1) * 10 + r * kTableCols + c);
            const kvtest::Box& b = cells[r][c];
            page.text(b.left + px(0.05, dpi), b.bottom - px(0.08, dpi), text, r == 0 ? cjk : latin);
        }
    }
    for (int i = 0; i < kRampSteps; ++i) {
        kvtest::Box b{px(kMargin, dpi) + i * ramp_step, ramp_top,
                      px(kMargin, dpi) + (i + 1) * ramp_step - 1, ramp_top + px(kRampHeight, dpi)};
        page.fill_rect(b, static_cast<uint8_t>(255 - i * 255 / (kRampSteps - 1)));
    }
    const kvtest::PixelFormat format = out.bits_per_pixel == 24  ? kvtest::PixelFormat::Rgb24
                                       : out.bits_per_pixel == 1 ? kvtest::PixelFormat::Bit1
                                                                 : kvtest::PixelFormat::Grey8;
    kvtest::Image img = page.to_image(format);
    const size_t stride = static_cast<size_t>(out.bytes_per_line());
    out.rows.assign(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        std::memcpy(out.rows.data() + stride * y, img.row(y), stride);
        if (out.bits_per_pixel == 1) {  // the renderer's 1 is ink; the scanner's 1 is white
            for (size_t i = 0; i < stride; ++i) out.rows[stride * y + i] ^= 0xFF;
        }
    }
#else
    coverage_canvas page(width, height);
    page.text_bar(px(kMargin, dpi), px(kTitleBaseline, dpi), title.size(), dpi);
    page.text_bar(px(kMargin, dpi), px(kParagraphTop, dpi), std::strlen(zh1) / 2, dpi);
    page.text_bar(px(kMargin, dpi), px(kParagraphTop + kLinePitch, dpi), std::strlen(en1), dpi);
    page.text_bar(px(kMargin, dpi), px(kParagraphTop + 2 * kLinePitch, dpi), std::strlen(zh2) / 2, dpi);
    page.text_bar(px(kMargin, dpi), px(kParagraphTop + 3 * kLinePitch, dpi), std::strlen(en2), dpi);
    const int rule = std::max(1, px(0.01, dpi));
    const int left = px(kMargin, dpi), top = px(kTableTop, dpi);
    const int row_h = px(kTableRowHeight, dpi);
    for (int r = 0; r <= kTableRows; ++r)
        page.fill(left, top + r * row_h, left + kTableCols * col, top + r * row_h + rule - 1, 255);
    for (int c = 0; c <= kTableCols; ++c)
        page.fill(left + c * col, top, left + c * col + rule - 1, top + kTableRows * row_h, 255);
    for (int i = 0; i < kRampSteps; ++i)
        page.fill(left + i * ramp_step, ramp_top, left + (i + 1) * ramp_step - 1,
                  ramp_top + px(kRampHeight, dpi), static_cast<uint8_t>(255 - i * 255 / (kRampSteps - 1)));
    const size_t stride = static_cast<size_t>(out.bytes_per_line());
    out.rows.assign(stride * static_cast<size_t>(height), 0);
    for (int y = 0; y < height; ++y) {
        uint8_t* row = out.rows.data() + stride * y;
        for (int x = 0; x < width; ++x) {
            const uint8_t grey = static_cast<uint8_t>(255 - page.cov[static_cast<size_t>(y) * width + x]);
            if (out.bits_per_pixel == 24) {
                row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = grey;
            } else if (out.bits_per_pixel == 8) {
                row[x] = grey;
            } else if (grey >= 128) {
                row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        }
    }
#endif
    return out;
}

}  // namespace skanvel_impl
