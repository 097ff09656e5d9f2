// OFD output through the real fixdoc, and the export documents through the
// real outwriter, reached by the output dispatch: the description handed to
// fixdoc, the package it then holds, the console lines, paths outside ASCII,
// and the calls that write nothing.
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <poppler-document.h>
#include <poppler-page.h>
#include <zip.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "fixdoc/fixdoc.h"
#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "kvtest/jpeg.h"
#include "output/backend_calls.h"
#include "output/ofd_document.h"
#include "output/output.h"
#include "pipeline/recog_context.h"
#include "test_pages.h"
#include "win32/codepage.h"

namespace {

using pagetest::Gb;
using pagetest::LayOut;

// One grey byte per pixel: all pixels are white except the top row, which is black. The size is
// multiplied in size_t.
std::string Grey(int width, int height) {
    std::string pixels(static_cast<size_t>(width) * static_cast<size_t>(height), '\xff');
    for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(x)] = '\0';
    return pixels;
}

// Owns a chain of pages linked through next and frees the whole chain when it leaves scope, so a
// test that stops at a failed ASSERT still releases its pages.
struct PageList {
    Spage* first = nullptr;
    ~PageList() { pagetest::FreePages(first); }
};

// A context holding a built page, as a single request has it after the pipeline.
struct Context {
    // calloc leaves every field of the context zero or null except the page. The destructor frees
    // the page chain before the context that points at it.
    RecogContext* context = static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
    explicit Context(Spage* page) { context->page = page; }
    ~Context() {
        pagetest::FreePages(context->page);
        std::free(context);
    }
};

// An A4 page at 300 dpi with two lines of text, one table cell and its image.
pagetest::PageSetup A4Page(const std::string& imagePath) {
    pagetest::PageSetup setup;
    setup.imagePath = imagePath;
    setup.textBlocks = {{LayOut("中文A", 30, 60, 30, 30, 2), LayOut("x", 30, 100, 30, 30, 2)}};
    setup.tableCells = {{LayOut("表", 300, 300, 40, 40, 0)}};
    return setup;
}

std::u16string Text(const OfdTextItem& item) { return item.text; }

// Two pages: the A4 page with a third block holding a code 13 line and a line of the unrecognised
// code, and a bare 1000 by 600 page with no image and no text. Pixels become millimetres at 300
// dpi, 25.4 mm per 300 pixels.
TEST(OfdDescriptionTest, PagesInMillimetresWithOneItemPerCharacter) {
    pagetest::PageSetup setup = A4Page("/scans/0.jpg");
    // A code 13 and the unrecognised-glyph code 0x8020 after the first line.
    setup.textBlocks.push_back({{{"\r", 200, 200, 30, 30}, {" \x80", 240, 200, 30, 30}}});
    PageList pages{pagetest::MakePage(setup)};
    pagetest::PageSetup bare;
    bare.width = 1000;
    bare.height = 600;
    // The second page is linked by hand, and PageList frees it with the rest of the chain.
    pages.first->next = pagetest::MakePage(bare);

    OfdDescription description;
    for (const Spage* p = pages.first; p; p = p->next) description.AddPage(*p);
    const OfdDocument* document = description.document();
    ASSERT_EQ(document->pageCount, 2);
    const OfdPage& a4 = document->pages[0];
    // 2480 pixels are 2480 × 25.4 / 300 = 209.973 mm and 3508 pixels are 297.011 mm, hence the
    // tolerance of 0.005.
    EXPECT_NEAR(a4.width, 209.97, 0.005);
    EXPECT_NEAR(a4.height, 297.01, 0.005);
    ASSERT_NE(a4.imagePath, nullptr);
    EXPECT_EQ(std::u16string(a4.imagePath), u"/scans/0.jpg");

    // Three characters of the first line, one of the second, the cell's, and
    // the single byte of 0x8020; line ends and 13 give no item.
    ASSERT_EQ(a4.itemCount, 6);
    // The cell's character comes after every text block's, including the block added above.
    const std::u16string texts[] = {u"中", u"文", u"A", u"x", u" ", u"表"};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Text(a4.items[i]), texts[i]) << i;
    // 30 pixels are 2.54 millimetres.
    EXPECT_DOUBLE_EQ(a4.items[0].width, 2.54);
    EXPECT_DOUBLE_EQ(a4.items[0].height, 2.54);
    // Left 30 and top 60 pixels convert the same way, to 2.54 and 5.08.
    EXPECT_DOUBLE_EQ(a4.items[0].left, 2.54);
    EXPECT_DOUBLE_EQ(a4.items[0].top, 5.08);
    EXPECT_EQ(std::u16string(a4.items[0].fontName), u"simsun");
    // The cell's item, the last one, carries its colour as the four integers 0, 0, 0 and 255.
    EXPECT_EQ(std::vector<int>(a4.items[5].color, a4.items[5].color + 4),
              (std::vector<int>{0, 0, 0, 255}));

    // A page without an image block, as a buffer request builds it.
    EXPECT_EQ(document->pages[1].imagePath, nullptr);
    EXPECT_EQ(document->pages[1].itemCount, 0);
    // 1000 pixels give 1000 × 25.4 / 300 = 84.666… millimetres.
    EXPECT_NEAR(document->pages[1].width, 84.67, 0.005);
    ASSERT_NE(document->kind, nullptr);
    EXPECT_EQ(*document->kind, 2);
    const auto* header = static_cast<const uint8_t*>(document->header);
    EXPECT_TRUE(std::all_of(header, header + 28, [](uint8_t b) { return b == 0; }));
}

// Text of every TextCode of a page's content, in order, and its PhysicalBox.
void ReadContent(const std::string& ofd, int page, std::string* box, std::string* text) {
    // Reads one page's content straight from the OFD package, a zip archive, then walks the parsed
    // XML depth first. It appends each TextCode's text in document order and keeps only the first
    // PhysicalBox it meets. A failed ASSERT returns from this helper alone, leaving both strings
    // as they were for the caller's checks to fail on.
    zip_t* archive = zip_open(ofd.c_str(), ZIP_RDONLY, nullptr);
    ASSERT_NE(archive, nullptr);
    const std::string name = "Doc_0/Pages/Page_" + std::to_string(page) + "/Content.xml";
    zip_stat_t stat;
    ASSERT_EQ(zip_stat(archive, name.c_str(), 0, &stat), 0);
    std::string bytes(stat.size, '\0');
    zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
    // zip_stat gave the entry's uncompressed size, so the buffer holds the whole entry.
    zip_fread(file, bytes.data(), stat.size);
    zip_fclose(file);
    zip_close(archive);
    xmlDoc* doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, 0);
    ASSERT_NE(doc, nullptr);
    // The walk recurses, and a lambda cannot call itself by name, so it is held in a std::function
    // that it captures by reference.
    std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                const std::string tag = reinterpret_cast<const char*>(node->name);
                xmlChar* content = xmlNodeGetContent(node);
                if (tag == "TextCode") *text += reinterpret_cast<const char*>(content);
                if (tag == "PhysicalBox" && box->empty())
                    *box = reinterpret_cast<const char*>(content);
                xmlFree(content);
            }
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
}

// Two A4 pages whose images come from the same grey picture go through the dispatch as one
// package. The test reopens the package through fixdoc, extracts each page's image and compares it
// byte for byte with its source JPEG, then reads each page's text from the package.
TEST(OfdOutputTest, PageListGoesThroughFixdocAndOpensAgain) {
    const kvtest::TempDir dir("tolvern-ofd");
    const std::string image0 = dir.file("0.jpg"), image1 = dir.file("1.jpg");
    const std::string grey = Grey(248, 351);
    ASSERT_TRUE(
        kvtest::write_jpeg(image0, reinterpret_cast<const uint8_t*>(grey.data()), 248, 351, 1));
    ASSERT_TRUE(
        kvtest::write_jpeg(image1, reinterpret_cast<const uint8_t*>(grey.data()), 248, 351, 1));
    pagetest::PageSetup second = A4Page(image1);
    second.textBlocks = {{LayOut("Page 2", 30, 60, 30, 30, 2)}};
    second.tableCells.clear();
    PageList pages{
        pagetest::Chain({pagetest::MakePage(A4Page(image0)), pagetest::MakePage(second)})};
    const std::string out = dir.file("out.ofd");
    // setlocale's returned string may be overwritten by a later call, so it is copied before the
    // write and compared afterwards to show the locale was put back.
    const std::string locale = std::setlocale(LC_ALL, nullptr);

    testing::internal::CaptureStdout();
    EXPECT_EQ(WritePagesResult(pages.first, out.c_str(), kFormatOfd), kOutputOk);
    // For a page list the console gets the output path followed by four line ends, each written as
    // "\r\n".
    EXPECT_EQ(testing::internal::GetCapturedStdout(), out + "\r\n\r\n\r\n\r\n");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);

    const std::u16string wide = win32::multibyte_to_wide(win32::kCpUtf8, out);
    EXPECT_EQ(LibOfdPageCount(wide.c_str()), 2);
    const std::string folder = dir.file("ofdimg");
    std::filesystem::create_directory(folder);
    const std::u16string wideFolder = win32::multibyte_to_wide(win32::kCpUtf8, folder);
    for (int page = 0; page < 2; ++page) {
        // The extraction writes the image into the folder and puts the file's name in this buffer,
        // which is turned back into UTF-8 to read the file.
        char16_t name[OFD_IMAGE_NAME_CHARS];
        ASSERT_EQ(LibOfdExtractPageImage(wide.c_str(), wideFolder.c_str(), page, name), OFD_OK);
        EXPECT_EQ(kvtest::read_file(folder + "/" + win32::wide_to_multibyte(win32::kCpUtf8, name)),
                  kvtest::read_file(page == 0 ? image0 : image1));
    }
    std::string box, text;
    ReadContent(out, 0, &box, &text);
    EXPECT_EQ(box, "0 0 209.97 297.01");
    // The lines and the cell add no separators, so all the TextCode texts of page 0 run together.
    EXPECT_EQ(text, "中文Ax表");
    box.clear();
    text.clear();
    ReadContent(out, 1, &box, &text);
    EXPECT_EQ(text, "Page 2");
}

// A single request prints the path, the current locale name and the path again, each ending in
// "\r\n". An unwritable path fails inside fixdoc with OFD_WRITE_FAILED, which the dispatch answers
// with kOutputWriteFailed; neither call creates the missing folder.
TEST(OfdOutputTest, SingleRequestPrintsLocaleAndPathAndAnswersFixdocsResult) {
    const kvtest::TempDir dir("tolvern-ofd");
    Context single(pagetest::MakePage(A4Page("")));
    const std::string out = dir.file("single.ofd");
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(WriteContextResult(single.context, out.c_str(), kFormatOfd), kOutputOk);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              out + "\r\n" + locale + "\r\n" + out + "\r\n");
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), locale);
    EXPECT_EQ(LibOfdPageCount(win32::multibyte_to_wide(win32::kCpUtf8, out).c_str()), 1);
    // fixdoc's failure (here an unwritable path) reaches the request.
    testing::internal::CaptureStdout();
    EXPECT_EQ(MakeOfdFromContext(single.context, dir.file("no/such/x.ofd").c_str()),
              OFD_WRITE_FAILED);
    EXPECT_EQ(WriteContextResult(single.context, dir.file("no/such/x.ofd").c_str(), kFormatOfd),
              kOutputWriteFailed);
    // The output of the failed writes is captured and dropped.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

// A null page list, a null path, a null context and a context with no page are each refused with
// -2, and the dispatch answers a null list with kOutputNoPage. None of these calls prints anything
// or creates the file.
TEST(OfdOutputTest, MissingArgumentsWriteAndPrintNothing) {
    const kvtest::TempDir dir("tolvern-ofd");
    const std::string out = dir.file("none.ofd");
    Context empty(nullptr);
    PageList pages{pagetest::MakePage(A4Page(""))};
    testing::internal::CaptureStdout();
    EXPECT_EQ(MakeOfdFromPages(nullptr, out.c_str()), -2);
    EXPECT_EQ(MakeOfdFromPages(pages.first, nullptr), -2);
    EXPECT_EQ(MakeOfdFromContext(nullptr, out.c_str()), -2);
    EXPECT_EQ(MakeOfdFromContext(empty.context, out.c_str()), -2);
    // A request whose list holds no page.
    EXPECT_EQ(WritePagesResult(nullptr, out.c_str(), kFormatOfd), kOutputNoPage);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_FALSE(std::filesystem::exists(out));
}

// Paths in the system code page outside ASCII reach the file system unchanged.
TEST(OfdOutputTest, PathsOutsideAsciiInTheSystemCodePage) {
    // The test needs the code page variable set to UTF-8, so that the UTF-8 bytes of these names
    // are the system code page's bytes; an unset variable fails the assertion.
    ASSERT_STREQ(std::getenv(win32::kAnsiCodePageVariable), "UTF-8");
    const kvtest::TempDir root("tolvern-ofd");
    // The second folder is made inside the first, so its name outside ASCII is part of every path
    // written below.
    const kvtest::TempDir dir("扫描结果", root.path());
    const std::string image = dir.file("页.jpg");
    const std::string grey = Grey(64, 90);
    ASSERT_TRUE(
        kvtest::write_jpeg(image, reinterpret_cast<const uint8_t*>(grey.data()), 64, 90, 1));
    PageList pages{pagetest::MakePage(A4Page(image))};
    const std::string out = dir.file("识别.ofd");
    testing::internal::CaptureStdout();
    EXPECT_EQ(MakeOfdFromPages(pages.first, out.c_str()), OFD_WRITTEN);
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(std::filesystem::exists(out));
    EXPECT_EQ(LibOfdPageCount(win32::multibyte_to_wide(win32::kCpUtf8, out).c_str()), 1);
}

// Lines of a PDF page's text as poppler extracts it.
std::vector<std::string> PdfLines(const std::string& path, int page) {
    // A file poppler cannot load gives the single line "<no document>", so the comparison fails on
    // a readable value. The text is split at '\n', '\r' and '\f' are dropped, blank lines are
    // skipped and spaces at a line's start are left out.
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc) return {"<no document>"};
    std::unique_ptr<poppler::page> p(doc->create_page(page));
    const auto utf8 = p->text().to_utf8();
    std::vector<std::string> lines;
    std::string line;
    for (char c : utf8) {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else if (c != '\r' && c != '\f' && !(c == ' ' && line.empty())) {
            line += c;  // leading blanks are poppler's layout
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Each block checks one format code through the dispatch. Code 0 writes a PDF whose lines poppler
// reads back. Code 101 writes the text at the given path and a PDF beside it with the same stem
// and a .pdf extension. Code 100 writes text only, and 7 is a code that is not known. The text
// file, converted with Gb, ends each line and the cell with '\r'.
TEST(ExportOutputTest, DocumentCodesReachOutwriter) {
    const kvtest::TempDir dir("tolvern-ofd");
    const std::string grey = Grey(248, 351);
    ASSERT_TRUE(kvtest::write_jpeg(dir.file("0.jpg"), reinterpret_cast<const uint8_t*>(grey.data()),
                                   248, 351, 1));
    const std::vector<std::string> expected = {"中文A", "x", "表"};
    {
        // Code 0: tables flattened, then the searchable PDF.
        PageList pages{pagetest::MakePage(A4Page(dir.file("0.jpg")))};
        EXPECT_EQ(WritePagesResult(pages.first, dir.file("code0.pdf").c_str(), kFormatDocument),
                  kOutputOk);
        EXPECT_EQ(PdfLines(dir.file("code0.pdf"), 0), expected);
    }
    {
        // Code 101: the text and the PDF beside it.
        PageList pages{pagetest::MakePage(A4Page(dir.file("0.jpg")))};
        EXPECT_EQ(
            WritePagesResult(pages.first, dir.file("both.txt").c_str(), kFormatTextAndDocument),
            kOutputOk);
        EXPECT_EQ(kvtest::read_file(dir.file("both.txt")), Gb("中文A\rx\r表\r"));
        EXPECT_EQ(PdfLines(dir.file("both.pdf"), 0), expected);
    }
    {
        // Code 100 of a single request: outwriter leaves the text as written.
        Context single(pagetest::MakePage(A4Page("")));
        EXPECT_EQ(WriteContextResult(single.context, dir.file("text.txt").c_str(), kFormatText),
                  kOutputOk);
        EXPECT_EQ(kvtest::read_file(dir.file("text.txt")), Gb("中文A\rx\r表\r"));
    }
    {
        // A code outwriter does not know writes nothing, and says so.
        PageList pages{pagetest::MakePage(A4Page(""))};
        // An unknown code answers kOutputMissing and creates no file.
        EXPECT_EQ(WritePagesResult(pages.first, dir.file("other.x").c_str(), 7), kOutputMissing);
        EXPECT_FALSE(std::filesystem::exists(dir.file("other.x")));
    }
}

}  // namespace
