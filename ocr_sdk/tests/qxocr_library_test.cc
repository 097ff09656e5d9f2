// libTolvernOCRdetect.so as a host loads it: by name, with dlopen and dlsym,
// on rendered pages with the real glyphcore, Tabulo and pageseg. The tests
// that need recognised text wait for glyphcore's region recogniser and say so.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "kvtest/render.h"
#include "tolvern/qxocr.h"

namespace fs = std::filesystem;

namespace {

// One function pointer per export used by the tests. Each is typed with decltype from the
// declaration in qxocr.h, so if a header signature changes, this file stops compiling instead of
// calling through a mismatched pointer.
struct Exports {
    decltype(&QXOCR_SDKInitialize) initialize;
    decltype(&QXOCR_SDKExit) exit;
    decltype(&QXOCR_RecognizeFile) recognizeFile;
    decltype(&QXOCR_RecognizeFileBatch) batch;
    decltype(&QXOCR_GetFileDirect) direction;
    decltype(&QXOCR_RecognizeFile2Str) toString;
    decltype(&QXOCR_FreeStrRst) freeString;
    decltype(&QXOCR_InitPdf) initPdf;
    decltype(&QXOCR_ExitPdf) exitPdf;
    decltype(&QXOCR_RecognizePDF) pdf;
    decltype(&QXOCR_RecognizeOFD) ofd;
};

// A function-local static gives RecordProgress, a plain function that cannot capture the fixture,
// somewhere to record calls. It outlives each test, so a test that checks it has to clear it
// before the call it watches.
std::vector<int>& Progress() {
    static std::vector<int> calls;
    return calls;
}
// Appends each reported percentage in call order.
void RecordProgress(int percent) { Progress().push_back(percent); }

// Each test opens the library anew, resolves its exports, creates an engine, and works inside its
// own temporary directory, which root_ names.
class QxocrLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* library = std::getenv("TOLVERN_LIBRARY");
        ASSERT_NE(nullptr, library);
        // RTLD_NOW resolves every undefined symbol of the library and its dependencies at load
        // time, so a missing dependency fails here with dlerror's message. RTLD_LOCAL keeps the
        // library's symbols out of the global namespace.
        handle_ = dlopen(library, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(nullptr, handle_) << dlerror();
        // Symbol only EXPECTs, so every missing export is reported in one run instead of stopping
        // at the first.
        x_.initialize = reinterpret_cast<decltype(x_.initialize)>(Symbol("QXOCR_SDKInitialize"));
        x_.exit = reinterpret_cast<decltype(x_.exit)>(Symbol("QXOCR_SDKExit"));
        x_.recognizeFile =
            reinterpret_cast<decltype(x_.recognizeFile)>(Symbol("QXOCR_RecognizeFile"));
        x_.batch = reinterpret_cast<decltype(x_.batch)>(Symbol("QXOCR_RecognizeFileBatch"));
        x_.direction = reinterpret_cast<decltype(x_.direction)>(Symbol("QXOCR_GetFileDirect"));
        x_.toString = reinterpret_cast<decltype(x_.toString)>(Symbol("QXOCR_RecognizeFile2Str"));
        x_.freeString = reinterpret_cast<decltype(x_.freeString)>(Symbol("QXOCR_FreeStrRst"));
        x_.initPdf = reinterpret_cast<decltype(x_.initPdf)>(Symbol("QXOCR_InitPdf"));
        x_.exitPdf = reinterpret_cast<decltype(x_.exitPdf)>(Symbol("QXOCR_ExitPdf"));
        x_.pdf = reinterpret_cast<decltype(x_.pdf)>(Symbol("QXOCR_RecognizePDF"));
        x_.ofd = reinterpret_cast<decltype(x_.ofd)>(Symbol("QXOCR_RecognizeOFD"));
        // The initialise result is kept rather than asserted. A nonzero code with a valid engine
        // still lets the tests run, and Recognises reads it later to decide whether to skip.
        kindsCode_ = x_.initialize(&engine_);
        ASSERT_NE(nullptr, engine_);
        // Every path in the tests is built by appending to root_, so an empty root would put files
        // at the filesystem root.
        ASSERT_FALSE(root_.empty());
    }
    // TearDown runs even when an ASSERT in SetUp stopped early, hence the null checks. The engine
    // is released before dlclose because exit's code lives in the mapped library.
    void TearDown() override {
        if (engine_ != nullptr) x_.exit(engine_);
        if (handle_ != nullptr) dlclose(handle_);
    }
    void* Symbol(const char* name) {
        void* s = dlsym(handle_, name);
        EXPECT_NE(nullptr, s) << name;
        return s;
    }
    // True when glyphcore (loaded with the library) exports the recogniser
    // the pipeline reads regions with, and the engine took every kind.
    bool Recognises() const { return RecogniserExported() && kindsCode_ == 0; }
    // RTLD_NOLOAD only returns a handle if libglyphcore.so is already mapped, normally as a
    // dependency of the library under test, and never loads it. The handle it returns adds a
    // reference, which the dlclose balances.
    static bool RecogniserExported() {
        void* glyphcore = dlopen("libglyphcore.so", RTLD_NOW | RTLD_NOLOAD);
        const bool exported = glyphcore != nullptr && dlsym(glyphcore, "OcrRecognizeRegion");
        if (glyphcore != nullptr) dlclose(glyphcore);
        return exported;
    }
    // Renders the page as 8-bit grey into root_ and returns the path. A failed write is recorded
    // but the path is still returned.
    std::string Png(const std::string& name, const kvtest::Page& page) {
        const std::string path = root_ + "/" + name;
        EXPECT_TRUE(kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8), path));
        return path;
    }
    // The image's text as the string export gives it, in UTF-8; empty when
    // the call fails.
    std::string Utf8Text(const std::string& image) {
        // The export is given the address of the pointer and the length. It allocates the text,
        // which must go back through freeString rather than free.
        char* text = nullptr;
        int32_t length = 0;
        EXPECT_EQ(0, x_.toString(image.c_str(), engine_, &text, &length));
        EXPECT_NE(nullptr, text);
        if (text == nullptr) return {};
        // The byte count comes from length, not from a terminator. utf8_of_gb converts the
        // GB-encoded result to UTF-8 before the buffer is released.
        const std::string utf8 = kvtest::utf8_of_gb(std::string(text, length));
        x_.freeString(&text);
        return utf8;
    }

    // Members are destroyed after TearDown, so the temporary directory outlives both the engine
    // and the library handle.
    void* handle_ = nullptr;
    Exports x_{};
    OcrEngine* engine_ = nullptr;
    int kindsCode_ = 0;
    // scratch_ is declared before root_, so root_ is initialised from an already-created
    // directory. Swapping the two would read an unconstructed member.
    const kvtest::TempDir scratch_{"qxocr_library"};
    const std::string root_ = scratch_.path().string();
};

// Expands to an unbraced if, so it must be used as a statement of its own. The message separates a
// missing export from an export the engine did not take by reporting kindsCode_.
#define WAIT_FOR_RECOGNITION()                                                           \
    if (!Recognises())                                                                   \
    GTEST_SKIP() << (RecogniserExported()                                                \
                         ? "waiting for the Latin recogniser: the engine did not take "  \
                           "English (code "                                              \
                         : "waiting for glyphcore's region recogniser: libglyphcore.so " \
                           "does not export OcrRecognizeRegion (code ")                  \
                 << kindsCode_ << ")"

// Needs only the glyphcore export and ignores kindsCode_, so the CJK tests run even when the
// engine refused the Latin kinds.
#define WAIT_FOR_REGION_RECOGNISER()                                                   \
    if (!RecogniserExported())                                                         \
    GTEST_SKIP() << "waiting for glyphcore's region recogniser: libglyphcore.so does " \
                    "not export OcrRecognizeRegion"

// A 1700 by 1000 page at 300 dpi, with two serif lines at 14 points starting 150 pixels in from
// the top-left corner.
kvtest::Page EnglishPage() {
    kvtest::Page page(1700, 1000, 300);
    page.text_block(
        150, 150,
        {"Quarterly report of the northern depot", "Deliveries rose by a tenth over the season"},
        {kvtest::latin_serif_font(), 14.0});
    return page;
}

// The path list is null-terminated, with an unreadable file between two copies of the page. The
// batch must still return 0, report exactly 90, 90, 100 for the three entries, and write the
// page's width of 1700 into the JSON.
TEST_F(QxocrLibraryTest, BatchWithAMissingFileThroughTheLibrary) {
    const std::string page = Png("page.png", EnglishPage());
    const std::string tmp = root_ + "/tmp";
    fs::create_directory(tmp);
    const char* paths[] = {page.c_str(), "/nonexistent/page.png", page.c_str(), nullptr};
    Progress().clear();
    const std::string out = root_ + "/batch.json";
    ASSERT_EQ(0, x_.batch(paths, out.c_str(), QXOCR_FORMAT_JSON, engine_, root_.c_str(),
                          tmp.c_str(), RecordProgress));
    EXPECT_EQ((std::vector<int>{90, 90, 100}), Progress());
    const std::string json = kvtest::read_file(out);
    EXPECT_NE(std::string::npos, json.find("\"nWidth\" : 1700"));
    // Whatever the batch put in its temporary directory has to be gone by the time it returns.
    EXPECT_TRUE(fs::is_empty(tmp));
}

// root_ is passed both as the output and the temporary directory, so the final listing also checks
// that no intermediate image is left next to the input.
TEST_F(QxocrLibraryTest, EnglishPageGivesItsWordsAndLeavesNoTemporaryImage) {
    WAIT_FOR_RECOGNITION();
    const std::string page = Png("page.png", EnglishPage());
    const std::string out = root_ + "/page.txt";
    ASSERT_EQ(0, x_.recognizeFile(page.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                  root_.c_str(), root_.c_str()));
    const std::string text = kvtest::read_file(out);
    for (const char* word : {"Quarterly", "report", "northern", "Deliveries", "season"}) {
        EXPECT_NE(std::string::npos, text.find(word)) << word << " in:\n" << text;
    }
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(root_)) left.insert(e.path().filename().string());
    EXPECT_EQ((std::set<std::string>{"page.png", "page.txt"}), left);
}

// rotate_quarter(2) turns the page 180 degrees. direction starts at -1, so a call that returns 0
// without writing it fails the first EXPECT.
TEST_F(QxocrLibraryTest, PageTurnedHalfWayReportsDirectionTwo) {
    WAIT_FOR_REGION_RECOGNISER();
    kvtest::Page page(1700, 600, 300);
    page.text_block(150, 150, {"北方仓库季度报告", "本季度送货量增加了十分之一"},
                    {kvtest::cjk_font(), 16.0});
    const std::string upright = Png("upright.png", page);
    page.rotate_quarter(2);
    const std::string turned = Png("turned.png", page);
    int32_t direction = -1;
    ASSERT_EQ(0, x_.direction(upright.c_str(), engine_, &direction));
    EXPECT_EQ(QXOCR_DIRECTION_UPRIGHT, direction);
    ASSERT_EQ(0, x_.direction(turned.c_str(), engine_, &direction));
    EXPECT_EQ(QXOCR_DIRECTION_HALF_TURN, direction);
}

// Two separate words, one from each line, are checked, so a page read only in part fails.
TEST_F(QxocrLibraryTest, ChinesePageComesBackAsText) {
    WAIT_FOR_REGION_RECOGNISER();
    const std::string line = "北方仓库季度报告";
    kvtest::Page page(1700, 600, 300);
    page.text_block(150, 150, {line, "本季度送货量增加了十分之一"}, {kvtest::cjk_font(), 16.0});
    const std::string utf8 = Utf8Text(Png("chinese.png", page));
    EXPECT_NE(std::string::npos, utf8.find("仓库")) << utf8;
    EXPECT_NE(std::string::npos, utf8.find("送货")) << utf8;
}

// GB holds the accented letters of Pinyin: a Latin page's é, è and à come back
// as themselves, its ô as the bare letter.
TEST_F(QxocrLibraryTest, AccentedLettersOfALatinPage) {
    WAIT_FOR_REGION_RECOGNISER();
    kvtest::Page page(1700, 600, 300);
    page.text_block(150, 150,
                    {"The report was read at the meeting in Paris",
                     "un \xC3\xA9l\xC3\xA8ve "
                     "\xC3\xA0 c\xC3\xB4t\xC3\xA9 du mur"},
                    {kvtest::latin_serif_font(), 12.0});
    const std::string utf8 = Utf8Text(Png("accents.png", page));
    // The expected substring spans three words with their spaces, so the gaps between words must
    // come back as well as the letters.
    EXPECT_NE(std::string::npos, utf8.find("\xC3\xA9l\xC3\xA8ve \xC3\xA0 cot\xC3\xA9")) << utf8;
}

// The same two pages are written three ways: as text directly, as a PDF and as an OFD. The PDF and
// OFD are then read back, and both must give exactly the direct text.
TEST_F(QxocrLibraryTest, PdfAndOfdRoundTripsKeepTheText) {
    WAIT_FOR_REGION_RECOGNISER();
    kvtest::Page first(1700, 600, 300);
    first.text_block(150, 150, {"北方仓库季度报告", "本季度送货量增加了十分之一"},
                     {kvtest::cjk_font(), 16.0});
    kvtest::Page second(1700, 600, 300);
    second.text_block(150, 150, {"关于调整办公时间的通知", "请各部门做好安排"},
                      {kvtest::cjk_font(), 16.0});
    const std::string a = Png("first.png", first);
    const std::string b = Png("second.png", second);
    const char* paths[] = {a.c_str(), b.c_str(), nullptr};
    const std::string tmp = root_ + "/tmp";
    fs::create_directory(tmp);
    const std::string direct = root_ + "/direct.txt";
    const std::string pdf = root_ + "/pages.pdf";
    const std::string ofd = root_ + "/pages.ofd";
    // Each pass writes a different output file from the same inputs and passes no progress
    // callback, so the batch must accept a null one.
    for (const auto& [out, format] :
         {std::pair{direct, QXOCR_FORMAT_TEXT}, std::pair{pdf, QXOCR_FORMAT_DOCUMENT},
          std::pair{ofd, QXOCR_FORMAT_OFD}}) {
        ASSERT_EQ(
            0, x_.batch(paths, out.c_str(), format, engine_, root_.c_str(), tmp.c_str(), nullptr));
    }
    const std::string text = kvtest::read_file(direct);
    // Only one word is looked for in the direct text. The equality checks below compare the rest.
    EXPECT_NE(std::string::npos, kvtest::utf8_of_gb(text).find("仓库")) << kvtest::utf8_of_gb(text);

    // The PDF reader is set up before the PDF call and shut down after it. The OFD call is made
    // without this bracket.
    ASSERT_EQ(0, x_.initPdf());
    const std::string fromPdf = root_ + "/pdf.txt";
    ASSERT_EQ(0, x_.pdf(pdf.c_str(), fromPdf.c_str(), QXOCR_FORMAT_TEXT, engine_, root_.c_str(),
                        tmp.c_str()));
    EXPECT_EQ(0, x_.exitPdf());
    EXPECT_EQ(kvtest::utf8_of_gb(text), kvtest::utf8_of_gb(kvtest::read_file(fromPdf)));
    const std::string fromOfd = root_ + "/ofd.txt";
    ASSERT_EQ(0, x_.ofd(ofd.c_str(), fromOfd.c_str(), QXOCR_FORMAT_TEXT, engine_, root_.c_str(),
                        tmp.c_str()));
    EXPECT_EQ(kvtest::utf8_of_gb(text), kvtest::utf8_of_gb(kvtest::read_file(fromOfd)));
    EXPECT_TRUE(fs::is_empty(tmp));
}

// Words of `expected` found in `text` (as whole words, any order).
int WordsFound(const std::string& text, const std::vector<std::string>& expected) {
    std::multiset<std::string> read;
    std::istringstream in(text);
    for (std::string w; in >> w;) read.insert(w);
    int found = 0;
    for (const std::string& w : expected) {
        const auto at = read.find(w);
        if (at == read.end()) continue;
        read.erase(at);
        ++found;
    }
    return found;
}

TEST_F(QxocrLibraryTest, SmallPrintOfALowResolutionScanIsReadEnlarged) {
    // The three lines hold 8, 8 and 9 words, 25 in all, with "the" five times. So 24 found is the
    // least that passes, and each "the" must be read separately.
    WAIT_FOR_RECOGNITION();
    // 100-dpi scans of small print, some a little askew: the page is levelled
    // and enlarged before it is read, and the narrow gaps of the print (an
    // 'e''s eye, the space between letters) have to survive both. Levelling
    // and enlarging one after the other, or a soft (bilinear) enlargement,
    // loses two words or more of these.
    const std::vector<std::string> lines = {"Advise if the sample enclosed is an acceptable",
                                            "substitute for the blend used in the current",
                                            "product and return the signed copy to the office"};
    std::vector<std::string> words;
    for (const std::string& line : lines) {
        std::istringstream in(line);
        for (std::string w; in >> w;) words.push_back(w);
    }
    const std::string mono = kvtest::latin_mono_font(), serif = kvtest::latin_serif_font();
    // The cases hold the font names by reference. mono and serif are declared just above and live
    // until the loop ends.
    const struct {
        const std::string& font;
        double points, degrees;
    } cases[] = {{mono, 10.0, 0.0},
                 {mono, 10.0, 0.6},
                 {mono, 10.0, -1.2},
                 {serif, 9.0, 0.0},
                 {serif, 8.0, 0.0}};
    for (const auto& c : cases) {
        kvtest::Page page(850, 400, 100);
        page.text_block(60, 80, lines, {c.font, c.points});
        page.rotate(c.degrees);
        // Every case overwrites the same file, so a failure message describes only the case just
        // read.
        const std::string path = root_ + "/small.png";
        ASSERT_TRUE(
            kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8, 225, 40, 0, 12, 7), path));
        char* text = nullptr;
        int32_t length = 0;
        ASSERT_EQ(0, x_.toString(path.c_str(), engine_, &text, &length));
        // A null result is treated as empty text, so the word count fails the case instead of the
        // string constructor reading through a null pointer.
        const std::string read = text == nullptr ? "" : std::string(text, length);
        x_.freeString(&text);
        // One slip allowed.
        EXPECT_GE(WordsFound(read, words), static_cast<int>(words.size()) - 1)
            << c.font << " " << c.points << " pt, " << c.degrees << " degrees:\n"
            << read;
    }
}

// The character boxes of a JSON result, in their order.
struct ReadChar {
    std::string text;
    kvtest::Box box;
};
// The pattern needs the keys in the order bottom, character, left, right, top, with " : " between
// key and value. Other spacing or key order gives no matches, and a character containing a quote
// is skipped.
std::vector<ReadChar> JsonChars(const std::string& json) {
    static const std::regex kChar(
        R"re("bottom" : (\d+),\s*"character" : "([^"]*)",\s*"left" : (\d+),\s*"right" : (\d+),\s*"top" : (\d+))re");
    std::vector<ReadChar> out;
    for (std::sregex_iterator m(json.begin(), json.end(), kChar), end; m != end; ++m) {
        const auto& g = *m;
        // Groups go into the box as left (3), top (5), right (4), bottom (1).
        out.push_back({g[2], {std::stoi(g[3]), std::stoi(g[5]), std::stoi(g[4]), std::stoi(g[1])}});
    }
    return out;
}

// Edges are inclusive, so boxes that only touch count as overlapping: a right of 40 and a left of
// 40 give true.
bool Overlap(const kvtest::Box& a, const kvtest::Box& b) {
    return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

TEST_F(QxocrLibraryTest, ALineCutOutTurnedIsReadUprightWithBoxesOnThePageAsGiven) {
    WAIT_FOR_RECOGNITION();
    // A line cut out of a page, fed turned: read as it stands it is noise or
    // ideographs; every turn reads as the line, and the boxes stay where the
    // letters stand on the page given.
    const std::string line = "Linear feature extraction and grouping";
    // Quarter turns 0 to 3 cover upright, a quarter turn, a half turn and three quarters, all on
    // the same 1500 by 90 strip.
    for (const int quarters : {0, 1, 2, 3}) {
        kvtest::Page page(1500, 90, 300);
        page.text(12, 62, line, {kvtest::latin_serif_font(), 12.0});
        page.rotate_quarter(quarters);
        const std::string image = Png("line.png", page);
        const std::string out = root_ + "/line.json";
        ASSERT_EQ(0, x_.recognizeFile(image.c_str(), out.c_str(), QXOCR_FORMAT_JSON, engine_,
                                      root_.c_str(), root_.c_str()));
        const std::vector<ReadChar> chars = JsonChars(kvtest::read_file(out));
        std::string read;
        for (const ReadChar& c : chars) read += c.text;
        // Concatenation must give the line exactly, so spaces have to come back as characters of
        // their own.
        ASSERT_EQ(line, read) << quarters << " quarter turns";
        // The truth boxes are read after the turn, so they are in the coordinates of the image as
        // given, not of the upright line.
        const std::vector<kvtest::GlyphTruth>& truth = page.lines().at(0).glyphs;
        ASSERT_EQ(line.size(), truth.size());
        // Pairing chars[k] with truth[k] relies on one JSON entry per character of this ASCII
        // line. Spaces have no ink and are skipped.
        for (size_t k = 0; k < truth.size(); ++k) {
            if (line[k] == ' ') continue;
            EXPECT_TRUE(Overlap(truth[k].box, chars[k].box))
                << quarters << " quarter turns, '" << line[k] << "' at " << chars[k].box.left << ","
                << chars[k].box.top << " not " << truth[k].box.left << "," << truth[k].box.top;
        }
    }
}

}  // namespace
