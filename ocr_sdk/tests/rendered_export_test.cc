// A rendered scan through the real pageseg and page building, read by the
// scripted recogniser from the rendering's truth, then written as OFD through
// fixdoc and as a searchable PDF through outwriter: both give the text back
// in reading order, each character where it was drawn.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>

#include "doubles/fakes.h"
#include "doubles/fixture.h"
#include "kvtest/environment.h"
#include "kvtest/jpeg.h"
#include "kvtest/render.h"
#include "output/output.h"
#include "pipeline/pipeline.h"
#include "test_pages.h"
#include "win32/codepage.h"

namespace {

constexpr int kDpi = 300;

// The engine's 16-bit code of one character: its GB bytes in memory order.
uint16_t EngineCode(char32_t ch) {
    const std::string gb =
        win32::wide_to_multibyte(win32::kCpGbk, std::u16string(1, static_cast<char16_t>(ch)));
    uint8_t bytes[2] = {static_cast<uint8_t>(gb[0]),
                        gb.size() > 1 ? static_cast<uint8_t>(gb[1]) : uint8_t{0}};
    uint16_t code;
    // memcpy keeps the bytes in their memory order whatever the host's byte order.
    std::memcpy(&code, bytes, sizeof code);
    return code;
}

// The truth lines inside a region, as the recogniser would read them; a
// space spans the gap between its neighbours.
std::vector<fake::LineSetup> Read(const std::vector<kvtest::LineTruth>& truth, const OcrRegion& r) {
    std::vector<fake::LineSetup> lines;
    for (const kvtest::LineTruth& t : truth) {
        if (t.box.left < r.left || t.box.right > r.right || t.box.top < r.top ||
            t.box.bottom > r.bottom)
            continue;
        fake::LineSetup line;
        line.rect = {t.box.left, t.box.top, t.box.right, t.box.bottom};
        for (size_t i = 0; i < t.glyphs.size(); ++i) {
            kvtest::Box b = t.glyphs[i].box;
            // A space has an empty box. It takes the gap between its neighbours' boxes, which
            // needs a glyph on each side of it.
            if (b.empty())
                b = {t.glyphs[i - 1].box.right + 1, t.box.top, t.glyphs[i + 1].box.left - 1,
                     t.box.bottom};
            line.codes.push_back(EngineCode(t.glyphs[i].ch));
            line.boxes.push_back({b.left, b.top, b.right, b.bottom});
        }
        lines.push_back(line);
    }
    return lines;
}

std::string Utf8(const std::u32string& text) {
    // Each code point is narrowed to one UTF-16 unit, as EngineCode also does.
    std::u16string wide(text.begin(), text.end());
    return win32::wide_to_multibyte(win32::kCpUtf8, wide);
}

class RenderedExportTest : public ::testing::Test {
protected:
    // Renders one page with a Chinese block and a Latin block and saves it as the grey JPEG the
    // context names. It then runs the pipeline on the 1-bit rendering, with the recogniser
    // scripted to answer each region from the rendering's truth.
    void SetUp() override {
        fake::ResetAll();
        kvtest::Page page(1654, 1169, kDpi);  // A5 landscape
        page.text_block(150, 150, {"文字识别的结果", "写成版式文档"},
                        {kvtest::cjk_song_font(), 16.0});
        page.text_block(150, 600, {"Searchable scans", "keep their text"},
                        {kvtest::latin_serif_font(), 14.0});
        // Expected UTF-8 lines in page order, shared by both tests.
        for (const kvtest::LineTruth& line : page.lines()) lines_.push_back(Utf8(line.text));
        const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
        ASSERT_TRUE(
            kvtest::write_jpeg(dir_.file("0.jpg"), grey.data.data(), grey.width, grey.height, 1));
        const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
        context_ = fake::NewContext(bits.data, bits.width, bits.height, 8);
        context_->dpi = kDpi;
        context_->imagePath = strdup(dir_.file("0.jpg").c_str());
        // The truth is copied into the script, so the script does not depend on the local page
        // once SetUp returns.
        const std::vector<kvtest::LineTruth> truth = page.lines();
        fake::Engine().script = [truth](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, Read(truth, r));
            return 0;
        };
        RunPipeline(context_.get());
        ASSERT_NE(context_->page, nullptr);
    }
    void TearDown() override {
        // The context is released before the check, so any block it still held would show in
        // liveBlocks.
        context_.reset();
        EXPECT_EQ(fake::Engine().liveBlocks, 0);
    }
    const kvtest::TempDir dir_{"tolvern-scan"};
    std::vector<std::string> lines_;
    fake::ContextPtr context_;
};

TEST_F(RenderedExportTest, OfdHoldsTheTextInReadingOrder) {
    const std::string out = dir_.file("scan.ofd");
    // Anything the writer prints to stdout is captured and discarded.
    testing::internal::CaptureStdout();
    ASSERT_EQ(WriteContextResult(context_.get(), out.c_str(), kFormatOfd), kOutputOk);
    testing::internal::GetCapturedStdout();

    zip_t* archive = zip_open(out.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(archive, nullptr);
    const char* name = "Doc_0/Pages/Page_0/Content.xml";
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, name, 0, &stat), 0);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen(archive, name, 0);
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    zip_close(archive);
    // Only the first page's content stream is read back from the OFD archive.
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    std::string text, box;
    // A depth-first walk concatenates every TextCode in document order and keeps the first
    // PhysicalBox. xmlNodeGetContent returns a copy, which must be freed on each visit.
    std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            xmlChar* content = xmlNodeGetContent(node);
            if (std::strcmp(reinterpret_cast<const char*>(node->name), "TextCode") == 0)
                text += reinterpret_cast<const char*>(content);
            if (std::strcmp(reinterpret_cast<const char*>(node->name), "PhysicalBox") == 0 &&
                box.empty())
                box = reinterpret_cast<const char*>(content);
            xmlFree(content);
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    std::string expected;
    for (const std::string& line : lines_) expected += line;
    EXPECT_EQ(text, expected);
    // Millimetres from pixels at 300 dpi: 1654 / 300 * 25.4 = 140.04 and 1169 / 300 * 25.4 =
    // 98.98.
    EXPECT_EQ(box, "0 0 140.04 98.98");
}

TEST_F(RenderedExportTest, PdfGivesTheLinesBack) {
    const std::string out = dir_.file("scan.pdf");
    ASSERT_EQ(WriteContextResult(context_.get(), out.c_str(), kFormatDocument), kOutputOk);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(out));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    // 1654 * 72 / 300 = 396.96 points.
    EXPECT_NEAR(page->page_rect().width(), 1654 * 72.0 / kDpi, 0.01);
    const auto utf8 = page->text().to_utf8();
    std::vector<std::string> got;
    std::string line;
    // Poppler's text is split at newlines. Form feeds, spaces before a line's first character and
    // empty lines are dropped, so only the drawn lines remain to compare.
    for (char c : std::string(utf8.begin(), utf8.end())) {
        if (c == '\n') {
            if (!line.empty()) got.push_back(line);
            line.clear();
        } else if (c != '\f' && !(c == ' ' && line.empty())) {
            line += c;
        }
    }
    EXPECT_EQ(got, lines_);
}

}  // namespace
