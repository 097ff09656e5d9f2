// liboutwriter.so: the searchable PDF of code 0 read back with poppler (the
// library and its command-line tools), the characters a page contributes,
// and the codes that write nothing.
#include "outwriter/outwriter.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poppler-document.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>

#include "kvtest/environment.h"
#include "kvtest/fifo_reader.h"
#include "kvtest/jpeg.h"
#include "kvtest/render.h"
#include "page_text.h"
#include "test_pages.h"
#include "win32/codepage.h"

// Passed to posix_spawnp below so that the spawned tools run with this process's environment,
// including the PATH they are searched in.
extern char** environ;
// Defined with C linkage in header_c.c, which is compiled as C: it takes OutwriterWritePages
// through a function pointer of the declared signature and returns OW_OK only when OW_FORMAT_PDF
// is 0.
extern "C" int outwriter_header_c_check();

namespace {

using pagetest::Gb;
using pagetest::Line;

using kvtest::TempDir;

// A missing or unreadable file leaves the stream failed and the iterator range empty, so the
// result is "" rather than an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its arguments (no shell) and gives its standard output.
std::string RunProgram(const std::vector<std::string>& argv, const std::string& outputFile) {
    // posix_spawnp takes a null-terminated array of char*; the strings in argv outlive the call,
    // so pointing into them is enough.
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output (descriptor 1) goes into outputFile, truncated first, and is
    // read back from disk after the child exits; standard error is not redirected.
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // When the program cannot be started, a marker string is returned instead of the file, so the
    // caller's comparison fails visibly rather than reading stale output.
    if (spawned != 0) return "<cannot run " + argv[0] + ">";
    int status = 0;
    // The exit status is not checked: a tool that fails shows up only as missing or wrong output.
    waitpid(pid, &status, 0);
    return ReadFile(outputFile);
}

// Lines of text with surrounding blanks and empty lines dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line, '\n')) {
        // Leading and trailing spaces, tabs, carriage returns and form feeds are cut, and blank
        // lines are skipped, so extracted text compares without layout padding; " ab \r" gives
        // first = 1, last = 2 and keeps "ab".
        const size_t first = line.find_first_not_of(" \t\r\f");
        if (first == std::string::npos) continue;
        lines.push_back(line.substr(first, line.find_last_not_of(" \t\r\f") - first + 1));
    }
    return lines;
}

// A scan rendered from real fonts: its page image written as JPEG and its
// lines as the recogniser would give them (one entry per character, spaces
// spanning the gap between their neighbours).
struct RenderedPage {
    // setup is what MakePage turns into a page, text is what extraction should give back line by
    // line, and truth keeps the renderer's boxes for checking positions.
    pagetest::PageSetup setup;
    std::vector<std::string> text;  // UTF-8 lines
    std::vector<kvtest::LineTruth> truth;
};

RenderedPage Render(int width, int height, int dpi, const std::vector<std::string>& lines,
                    const std::string& imagePath) {
    kvtest::Page page(width, height, dpi);
    kvtest::TextStyle cjk{kvtest::cjk_font(), 14.0};
    kvtest::TextStyle latin{kvtest::latin_serif_font(), 12.0};
    // Each further line sits a third of an inch lower, so at 300 dpi the baselines fall at rows
    // 300 and 400.
    int baseline = dpi;  // an inch from the top
    for (const std::string& text : lines) {
        // Pure-ASCII lines get the 12-point Latin style; any line with a byte of 0x80 or above
        // gets the 14-point CJK style.
        const bool ascii = std::all_of(text.begin(), text.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        page.text(dpi, baseline, text, ascii ? latin : cjk);
        baseline += dpi / 3;
    }
    RenderedPage out;
    out.setup.width = width;
    out.setup.height = height;
    out.setup.dpi = dpi;
    out.setup.imagePath = imagePath;
    out.text = lines;
    out.truth = page.lines();
    pagetest::Block block;
    for (const kvtest::LineTruth& truth : page.lines()) {
        Line line;
        for (size_t i = 0; i < truth.glyphs.size(); ++i) {
            const kvtest::GlyphTruth& g = truth.glyphs[i];
            std::u32string one(1, g.ch);
            std::string utf8;
            // Example: U+4E2D gives 0xE0|0x4 = 0xE4, then 0x80|(0x138 & 0x3F) = 0xB8, then
            // 0x80|0x2D = 0xAD, the UTF-8 bytes E4 B8 AD that Gb then turns into GB bytes.
            for (char32_t c : one) {
                if (c < 0x80) {
                    utf8 += static_cast<char>(c);
                } else {
                    // The renderer's text is BMP-only here: three UTF-8 bytes.
                    utf8 += static_cast<char>(0xE0 | (c >> 12));
                    utf8 += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                    utf8 += static_cast<char>(0x80 | (c & 0x3F));
                }
            }
            kvtest::Box box = g.box;
            // The space takes the columns strictly between its neighbours' ink and the whole
            // line's rows: neighbours ending at 500 and starting at 530 give 501..529. This needs
            // a glyph on each side, so a space is never first or last here.
            if (box.empty()) {  // a space: the gap between its neighbours
                box.left = truth.glyphs[i - 1].box.right + 1;
                box.right = truth.glyphs[i + 1].box.left - 1;
                box.top = truth.box.top;
                box.bottom = truth.box.bottom;
            }
            // The renderer's boxes are inclusive, so width() and height() add one: a box from 501
            // to 529 is 29 pixels wide.
            line.push_back({Gb(utf8), box.left, box.top, box.width(), box.height()});
        }
        block.push_back(line);
    }
    // All rendered lines go into a single text block, so each page gets that block followed by its
    // image block.
    out.setup.textBlocks = {block};
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8);
    // A failed JPEG write is recorded as a test failure, but the setup is still returned and used.
    EXPECT_TRUE(kvtest::write_jpeg(imagePath, image.data.data(), width, height, 1));
    return out;
}

// Owns a page chain built by MakePage or Chain and frees it when the test ends; a null first page
// frees nothing.
struct PageList {
    Spage* first = nullptr;
    ~PageList() { pagetest::FreePages(first); }
};

class SearchablePdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An A4 page at 300 dpi with Chinese and Latin lines, and a US letter
        // page at 200 dpi.
        a4_ = Render(2480, 3508, 300, {"中文识别系统", "Scan page 2026"}, dir_.file("0.jpg"));
        letter_ = Render(1700, 2200, 200, {"Second page"}, dir_.file("1.jpg"));
        // The A4 page comes first, so it is page 0 of the PDF and the letter page is page 1.
        pages_.first =
            pagetest::Chain({pagetest::MakePage(a4_.setup), pagetest::MakePage(letter_.setup)});
        pdf_ = dir_.file("out.pdf");
        // The PDF is written once per test here; each TEST_F then only reads out.pdf, and a
        // failure stops the test before any reading.
        ASSERT_EQ(OutwriterWritePages(pages_.first, pdf_.c_str(), OW_FORMAT_PDF), OW_OK);
    }
    // Declared first, so it is destroyed last, after the pages whose image files it holds.
    TempDir dir_;
    RenderedPage a4_, letter_;
    PageList pages_;
    std::string pdf_;
};

TEST_F(SearchablePdfTest, PopplerReadsTheTextInOrderOnPagesOfTheRightSize) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf_));
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pages(), 2);
    // Page sizes in points are pixels × 72 / dpi: 2480 × 72 / 300 = 595.2 and 3508 × 72 / 300 =
    // 841.92 for A4; 1700 × 72 / 200 = 612 and 2200 × 72 / 200 = 792 for letter.
    struct Expect {
        const RenderedPage* page;
        double width, height;  // points
    } expect[] = {{&a4_, 595.2, 841.92}, {&letter_, 612, 792}};
    for (int p = 0; p < 2; ++p) {
        std::unique_ptr<poppler::page> page(doc->create_page(p));
        ASSERT_TRUE(page);
        EXPECT_NEAR(page->page_rect().width(), expect[p].width, 0.01);
        EXPECT_NEAR(page->page_rect().height(), expect[p].height, 0.01);
        const auto utf8 = page->text().to_utf8();
        // Each rendered line must come back as exactly one line, in the order drawn, with nothing
        // added or split.
        EXPECT_EQ(Lines(std::string(utf8.begin(), utf8.end())), expect[p].page->text) << p;
    }
}

TEST_F(SearchablePdfTest, EachCharacterLiesAtItsBox) {
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(pdf_));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    // Points per pixel at 300 dpi: 0.24, so a glyph at pixel 1000 should start near 240 points.
    const double scale = 72.0 / 300;
    const auto words = page->text_list();
    ASSERT_FALSE(words.empty());
    // The first word is the Chinese line: one box per character.
    const poppler::text_box& first = words.front();
    const auto& glyphs = a4_.truth[0].glyphs;
    // Each of the Chinese characters is three UTF-8 bytes, so six glyphs make 18 bytes; equality
    // also shows the first word holds the whole line and nothing else.
    ASSERT_EQ(first.text().to_utf8().size(), 3 * glyphs.size());
    for (size_t i = 0; i < glyphs.size(); ++i) {
        const poppler::rectf box = first.char_bbox(static_cast<int>(i));
        // Half a point is about two pixels at this scale (0.5 / 0.24 ≈ 2.1).
        EXPECT_NEAR(box.left(), glyphs[i].box.left * scale, 0.5) << i;
        // The line's rows: the character sits within them vertically.
        const double lineTop = a4_.truth[0].box.top * scale;
        // The line box's bottom row is inclusive; its lower edge is one row further down.
        const double lineBottom = (a4_.truth[0].box.bottom + 1) * scale;
        // Only overlap with the line's rows is required, since the character's vertical extent
        // need not match its ink.
        EXPECT_LT(box.top(), lineBottom) << i;
        EXPECT_GT(box.bottom(), lineTop) << i;
    }
}

TEST_F(SearchablePdfTest, TextLayerIsInvisibleOverTheImage) {
    // The same page without its image renders blank: the text paints nothing.
    pagetest::PageSetup bare = a4_.setup;
    // Clearing the path makes MakePage add no image block, leaving only the text layer.
    bare.imagePath.clear();
    PageList textOnly{pagetest::MakePage(bare)};
    const std::string path = dir_.file("bare.pdf");
    ASSERT_EQ(OutwriterWritePages(textOnly.first, path.c_str(), OW_FORMAT_PDF), OW_OK);
    auto darkPixels = [](const std::string& file) {
        std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(file));
        std::unique_ptr<poppler::page> page(doc->create_page(0));
        poppler::page_renderer renderer;
        // Renders at 50 dpi both ways to keep the image small; each pixel is four bytes, and one
        // colour channel below 128 counts as dark.
        const poppler::image image = renderer.render_page(page.get(), 50, 50);
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const uint8_t*>(image.const_data()) +
                              static_cast<size_t>(y) * static_cast<size_t>(image.bytes_per_row());
            for (int x = 0; x < image.width(); ++x) dark += row[4 * x + 1] < 128 ? 1 : 0;
        }
        return dark;
    };
    EXPECT_EQ(darkPixels(path), 0);
    // The full page must show ink, so the zero above means the text paints nothing, not that
    // rendering shows nothing at all.
    EXPECT_GT(darkPixels(pdf_), 50);
}

TEST_F(SearchablePdfTest, PopplerToolsGiveTextAndPageSizes) {
    const std::string text = dir_.file("out.txt");
    // pdftotext writes its text to `text`; its standard output is not used and goes to the
    // "ignored" file.
    RunProgram({"pdftotext", "-enc", "UTF-8", pdf_, text}, dir_.file("ignored"));
    std::vector<std::string> expected = a4_.text;
    expected.insert(expected.end(), letter_.text.begin(), letter_.text.end());
    EXPECT_EQ(Lines(ReadFile(text)), expected);

    // Asking for pages 1 to 2 makes pdfinfo print a size line for each page as well as the page
    // count.
    const std::string info = RunProgram({"pdfinfo", "-f", "1", "-l", "2", pdf_}, dir_.file("info"));
    int pages = 0;
    std::vector<std::pair<double, double>> sizes;
    for (const std::string& line : Lines(info)) {
        int page = 0;
        double width = 0, height = 0;
        // Lines matching neither pattern convert fewer fields and are skipped; a size line needs
        // all three numbers.
        if (std::sscanf(line.c_str(), "Pages: %d", &pages) == 1) continue;
        if (std::sscanf(line.c_str(), "Page %d size: %lf x %lf", &page, &width, &height) == 3)
            sizes.emplace_back(width, height);
    }
    EXPECT_EQ(pages, 2) << info;
    EXPECT_EQ(sizes, (std::vector<std::pair<double, double>>{{595.2, 841.92}, {612, 792}})) << info;
}

// The i ends at column 107, so the j at 124 is 16 pixels away, twice the i's width of 8; the gap
// from the j (ending at 136) to 中 at 1500 spans many widths and must stay a space, while 中 and k,
// 5 pixels apart, join.
TEST(OutwriterTest, GlyphsStretchOverGapsUpToThreeWidths) {
    // No space was recognised in this line. A narrow glyph reaches its
    // neighbour over a gap of twice its width; a gap of many glyph widths
    // stays a gap, which extraction reads as a space.
    TempDir dir;
    pagetest::PageSetup setup;
    setup.width = 2000;
    setup.height = 400;
    // Char holds GB bytes, so the Chinese character goes through Gb while ASCII letters are their
    // own bytes.
    setup.textBlocks = {{{{"i", 100, 100, 8, 40},
                          {"j", 124, 100, 12, 48},
                          {Gb("中"), 1500, 100, 40, 40},
                          {"k", 1545, 100, 20, 40}}}};
    PageList pages{pagetest::MakePage(setup)};
    const std::string path = dir.file("gaps.pdf");
    ASSERT_EQ(OutwriterWritePages(pages.first, path.c_str(), OW_FORMAT_PDF), OW_OK);
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    ASSERT_TRUE(doc);
    std::unique_ptr<poppler::page> page(doc->create_page(0));
    const auto utf8 = page->text().to_utf8();
    std::string text;
    // Runs of spaces are folded to one, so the check does not depend on how many spaces extraction
    // puts into a wide gap.
    for (char c : std::string(utf8.begin(), utf8.end()))
        if (c != ' ' || text.empty() || text.back() != ' ') text += c;
    EXPECT_EQ(Lines(text), std::vector<std::string>{"ij 中k"});
}

TEST(OutwriterTest, WordsWithOverlappingBoxesExtractWhole) {
    // Character boxes as the recogniser gave them for a serif italic line:
    // an 'f' reaches over the letter after it, and the 'f' and 'i' of an
    // "ffi" ligature share one box. Glyphs as wide as their boxes would run
    // back over their neighbours, which extraction takes for new lines.
    const std::string text = "The staff offered effective official coffee.";
    // Overlaps in these boxes: the first f of "staff" spans 421..440 while the next starts at 433,
    // and the f and i of "ffi" both span 773..796.
    const int lefts[] = {302, 324, 344, 361, 373, 392, 404, 421, 433, 452, 458, 475, 487, 502, 523,
                         538, 558, 577, 589, 606, 618, 633, 653, 672, 685, 695, 714, 731, 744, 761,
                         773, 773, 799, 818, 828, 848, 856, 869, 887, 904, 916, 931, 951, 973};
    const int rights[] = {324, 340, 361, 373, 389, 403, 420, 440, 452, 458, 476, 494, 506, 519, 538,
                          555, 577, 589, 606, 625, 637, 650, 670, 683, 692, 712, 731, 744, 761, 780,
                          796, 796, 816, 825, 844, 856, 869, 886, 905, 923, 935, 948, 968, 977};
    // One box per character of the text, so the two index arrays must match its length.
    ASSERT_EQ(std::size(lefts), text.size());
    Line line;
    for (size_t i = 0; i < text.size(); ++i)
        line.push_back({text.substr(i, 1), lefts[i], 275, rights[i] - lefts[i] + 1, 33});
    TempDir dir;
    pagetest::PageSetup setup;
    setup.width = 1300;
    setup.height = 600;
    setup.textBlocks = {{line}};
    PageList pages{pagetest::MakePage(setup)};
    const std::string path = dir.file("overlaps.pdf");
    ASSERT_EQ(OutwriterWritePages(pages.first, path.c_str(), OW_FORMAT_PDF), OW_OK);
    const std::string out = dir.file("overlaps.txt");
    RunProgram({"pdftotext", "-enc", "UTF-8", path, out}, dir.file("ignored"));
    EXPECT_EQ(Lines(ReadFile(out)), std::vector<std::string>{text});
}

TEST(OutwriterTest, VerticalColumnsReadAsColumns) {
    // Two columns read right to left, as a vertical text block holds them.
    TempDir dir;
    kvtest::Page render(1200, 1600, 300);
    const kvtest::TextStyle style{kvtest::cjk_font(), 14.0, 0.0, true};
    render.text_block(200, 200, {"竖排文字", "第二列"}, style);
    // The block gives two vertical columns, one LineTruth each, the first listed being the
    // right-hand column.
    ASSERT_EQ(render.lines().size(), 2u);
    pagetest::Block block;
    for (const kvtest::LineTruth& truth : render.lines()) {
        Line line;
        for (const kvtest::GlyphTruth& g : truth.glyphs) {
            // Each character goes from UTF-16 to GBK bytes, as Char expects.
            const std::u16string one(1, static_cast<char16_t>(g.ch));
            line.push_back({win32::wide_to_multibyte(win32::kCpGbk, one), g.box.left, g.box.top,
                            g.box.width(), g.box.height()});
        }
        block.push_back(line);
    }
    pagetest::PageSetup setup;
    setup.width = 1200;
    setup.height = 1600;
    setup.textBlocks = {block};
    PageList pages{pagetest::MakePage(setup)};
    // MakePage has no vertical option, so the flag is set on the built block; blocks[0] is the
    // only text block, since text blocks come first.
    auto* text = static_cast<TextBlock*>(pages.first->blocks[0].object);
    text->vertical = 1;
    const std::string path = dir.file("vertical.pdf");
    ASSERT_EQ(OutwriterWritePages(pages.first, path.c_str(), OW_FORMAT_PDF), OW_OK);
    const std::string out = dir.file("vertical.txt");
    RunProgram({"pdftotext", "-enc", "UTF-8", path, out}, dir.file("ignored"));
    EXPECT_EQ(Lines(ReadFile(out)), (std::vector<std::string>{"竖排文字", "第二列"}));
}

TEST(OutwriterTest, CodesOtherThanPdfLeaveThePathAlone) {
    TempDir dir;
    pagetest::PageSetup setup;
    // "ab" laid out at (10, 10) with pitch 20 and gap 2: a spans columns 10..29 and b starts at
    // 32.
    setup.textBlocks = {{pagetest::LayOut("ab", 10, 10, 20, 30, 2)}};
    PageList pages{pagetest::MakePage(setup)};
    const std::string path = dir.file("out.txt");
    struct Case {
        int code;
        // Every code other than PDF, OW_FORMAT_TEXT included even though it returns OW_OK, must
        // leave an existing file's bytes as they were and create nothing at a fresh path.
        int result;
    } cases[] = {{OW_FORMAT_TEXT, OW_OK},  {1, OW_UNKNOWN_FORMAT},   {101, OW_UNKNOWN_FORMAT},
                 {200, OW_UNKNOWN_FORMAT}, {300, OW_UNKNOWN_FORMAT}, {-1, OW_UNKNOWN_FORMAT}};
    for (const Case& c : cases) {
        // The file is rewritten before each case, so one case's outcome cannot hide another's.
        std::ofstream(path, std::ios::binary) << "ab\r";
        EXPECT_EQ(OutwriterWritePages(pages.first, path.c_str(), c.code), c.result) << c.code;
        EXPECT_EQ(ReadFile(path), "ab\r") << c.code;
        const std::string absent = dir.file("absent");
        // The result here is not checked; only that no file appears at the fresh path.
        OutwriterWritePages(pages.first, absent.c_str(), c.code);
        EXPECT_FALSE(std::filesystem::exists(absent)) << c.code;
    }
}

TEST(OutwriterTest, PdfFailuresLeaveThePathAsItWas) {
    TempDir dir;
    std::ofstream(dir.file("fake.jpg")) << "not a jpeg";
    pagetest::PageSetup missing, fake;
    missing.imagePath = dir.file("gone.jpg");
    fake.imagePath = dir.file("fake.jpg");
    PageList missingPage{pagetest::MakePage(missing)}, fakePage{pagetest::MakePage(fake)};
    const std::string path = dir.file("out.pdf");
    struct Case {
        const char* what;
        Spage* pages;
        const char* path;
        int result;
    } cases[] = {
        {"missing image", missingPage.first, path.c_str(), OW_BAD_IMAGE},
        {"image that is no JPEG", fakePage.first, path.c_str(), OW_BAD_IMAGE},
        {"no pages", nullptr, path.c_str(), OW_BAD_ARGUMENT},
        {"null path", fakePage.first, nullptr, OW_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        std::ofstream(path) << "old";
        EXPECT_EQ(OutwriterWritePages(c.pages, c.path, OW_FORMAT_PDF), c.result) << c.what;
        EXPECT_EQ(ReadFile(path), "old") << c.what;
    }
    const std::string unwritable = dir.file("no/such/folder/out.pdf");
    // A default setup gives an empty A4 page with no blocks, so the only cause of failure is the
    // missing folder.
    PageList blank{pagetest::MakePage({})};
    EXPECT_EQ(OutwriterWritePages(blank.first, unwritable.c_str(), OW_FORMAT_PDF), OW_WRITE_FAILED);
    // Only the two files made above: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")), {}), 2);
}

TEST(OutwriterTest, PdfNeverReplacesALinkOrAFifo) {
    // A link is refused and left pointing where it did; a FIFO being read
    // gets the document and stays a FIFO.
    TempDir dir;
    PageList pages{pagetest::MakePage({})};
    std::ofstream(dir.file("target")) << "precious";
    const std::string link = dir.file("link.pdf");
    std::filesystem::create_symlink(dir.file("target"), link);
    EXPECT_EQ(OutwriterWritePages(pages.first, link.c_str(), OW_FORMAT_PDF), OW_WRITE_FAILED);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(dir.file("target")), "precious");

    const std::string fifo = dir.file("fifo.pdf");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // The reader is in place before the write, since a FIFO nobody reads is refused, as the output
    // file tests show.
    kvtest::FifoReader reader(fifo);
    ASSERT_EQ(OutwriterWritePages(pages.first, fifo.c_str(), OW_FORMAT_PDF), OW_OK);
    EXPECT_EQ(reader.Finish().substr(0, 5), "%PDF-");
    EXPECT_EQ(std::filesystem::symlink_status(fifo).type(), std::filesystem::file_type::fifo);
    // Exactly target, link.pdf and fifo.pdf remain: nothing was created beside the link or the
    // FIFO.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 3);
}

TEST(PageTextTest, CharactersComeLineByLineFromTextBlocksAndCells) {
    pagetest::PageSetup setup;
    setup.textBlocks = {
        {pagetest::LayOut("AB", 0, 0, 10, 10, 0), pagetest::LayOut("中", 0, 20, 10, 10, 0)},
        {pagetest::LayOut("x", 50, 50, 10, 10, 0)}};
    setup.tableCells = {{pagetest::LayOut("表", 100, 100, 10, 10, 0)}};
    PageList pages{pagetest::MakePage(setup)};
    // A control code and an index outside the entries are skipped.
    auto* first = static_cast<TextBlock*>(pages.first->blocks[0].object);
    // In block 0, MakeBlock lays out A, B and then the line-end entry, so charIndexes[1] is B's
    // entry; code 0x07 makes it a control code, so B is dropped.
    pages.first->charBoxes[first->charIndexes[1]].code[0] = 0x07;
    auto* second = static_cast<TextBlock*>(pages.first->blocks[1].object);
    // Points past the end of charBoxes, so the only character of block 1 is skipped and that block
    // contributes no line at all.
    second->charIndexes[0] = pages.first->charBoxCount + 5;

    const auto lines = outwriter::PageLines(*pages.first);
    std::vector<std::string> got;
    for (const auto& line : lines) {
        std::string bytes;
        for (const auto& c : line.chars) bytes += c.bytes;
        got.push_back(bytes);
    }
    // Lines come from the text blocks and then the table cell, so "表" is last and "x" is missing.
    EXPECT_EQ(got, (std::vector<std::string>{"A", Gb("中"), Gb("表")}));
    EXPECT_EQ(lines[1].chars[0].top, 20);
    // A page without an image block yields an empty path.
    EXPECT_EQ(outwriter::PageImagePath(*pages.first), "");
    // An image block's path is read within its fixed array.
    pagetest::PageSetup image;
    image.imagePath = "/scans/0.jpg";
    PageList imagePage{pagetest::MakePage(image)};
    auto* block = static_cast<ImageBlock*>(imagePage.first->blocks[0].object);
    EXPECT_EQ(outwriter::PageImagePath(*imagePage.first), "/scans/0.jpg");
    std::memset(block->path, 'a', kImagePathBytes);
    // Filling the whole array with no terminating zero yields exactly kImagePathBytes characters,
    // so reading stops at the array's end.
    EXPECT_EQ(outwriter::PageImagePath(*imagePage.first), std::string(kImagePathBytes, 'a'));
}

TEST(OutwriterExportsTest, OnlyTheEntry) {
    Dl_info info{};
    // dladdr gives the file of the shared library that holds the entry, which nm then reads.
    ASSERT_NE(dladdr(reinterpret_cast<void*>(&OutwriterWritePages), &info), 0);
    TempDir dir;
    std::set<std::string> names;
    std::istringstream in(
        RunProgram({"nm", "-D", "--defined-only", info.dli_fname}, dir.file("nm.txt")));
    std::string address, kind, name;
    while (in >> address >> kind >> name) names.insert(name);
    EXPECT_EQ(names, std::set<std::string>{"OutwriterWritePages"});
}

// The C function returns OW_OK on success, which this check takes to be 0.
TEST(OutwriterHeaderTest, CompilesAsC) { EXPECT_EQ(outwriter_header_c_check(), 0); }

}  // namespace
