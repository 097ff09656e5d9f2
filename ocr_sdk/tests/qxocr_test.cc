// The QXOCR_ exports over rendered pages, with the real pageseg, Tabulo, image
// code and writers, and glyphcore's recogniser and engine life as scripted
// doubles: every region reads as the word "word".
#include "tolvern/qxocr.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "doubles/fake_life.h"
#include "doubles/fakes.h"
#include "doubles/fixture.h"
#include "fixdoc/fixdoc.h"
#include "image/binarize.h"
#include "image/image_files.h"
#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "kvtest/pdf.h"
#include "kvtest/render.h"
#include "page/page_model.h"
#include "pipeline/pipeline.h"
#include "win32/codepage.h"

namespace fs = std::filesystem;

namespace {

// Drives the QXOCR_ C exports end to end from a gtest fixture: each test renders pages with
// kvtest, hands them over as image files, pixel buffers or small PDF and OFD documents, calls an
// export, and checks the return code, the files written and what the scripted recogniser was
// shown. The fake engine and life doubles are process-wide state, reset in SetUp and steered per
// test through fake::Engine().script, and TearDown requires every engine and every recogniser
// block to be released again. Each test works in its own scratch folder with dir and tmp
// subfolders, and many tests end by requiring tmp to be left as found. Tests that need separate
// processes fork, run requests in the children and judge them only by exit status.
constexpr int kDpi = 300;
// UTF-16 code units the scripted recogniser returns for every region; tests count "word" in the
// written results to see that recognised text reached the writers.
const std::vector<uint16_t> kWord = {'w', 'o', 'r', 'd'};

// Each region reads as "word"; orientation reports come from `turn`.
void ScriptWords(int turn = 0) {
    // Replaces the process-wide script, so it holds until the next test's ResetAll or another
    // assignment; `turn` is captured by value, so each call of ScriptWords fixes its own
    // orientation report.
    fake::Engine().script = [turn](const OcrRegion& r, int, OcrBlock** block, int* orientation) {
        *block = fake::NewBlock(r, {fake::TextLine(kWord, r.left, r.top, 10, 10)});
        *orientation = turn;
        // Zero is the success code the pipeline expects from the recogniser; the block it was
        // handed in *block stays counted in liveBlocks until released, which TearDown checks.
        return 0;
    };
}

// A 1240 x 900 page at 300 dpi with the given number of text lines starting at (120, 120); several
// tests compare results against this width.
kvtest::Page TextPage(int lines = 2) {
    kvtest::Page page(1240, 900, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 12.0};
    std::vector<std::string> text = {"Quarterly report of the northern depot",
                                     "Deliveries rose by a tenth over the season",
                                     "All figures are in tonnes"};
    // Keeps the first `lines` sentences; asking for more than three pads the block with empty
    // lines rather than adding text.
    text.resize(lines);
    page.text_block(120, 120, text, style);
    return page;
}

// Packed grey pixels of a page, for the buffer requests.
std::vector<uint8_t> Grey(const kvtest::Page& page) {
    // Rows of the rendered image may carry padding, so they are copied one by one into a tightly
    // packed buffer of width * height bytes, e.g. 1240 * 900 = 1,116,000 bytes for TextPage.
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Grey8);
    std::vector<uint8_t> out(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(out.data() + static_cast<size_t>(y) * image.width, image.row(y), image.width);
    }
    return out;
}

// A malloc'd copy for QXOCR_RecognizeImage: the tests pass the copy straight into the call and
// never free it themselves.
unsigned char* MallocCopy(const std::vector<uint8_t>& v) {
    auto* p = static_cast<unsigned char*>(std::malloc(v.size()));
    std::memcpy(p, v.data(), v.size());
    return p;
}

// Paths relative to `folder`, descending into subfolders, so an empty set means nothing at all was
// left below it.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        names.insert(fs::relative(e.path(), folder).string());
    }
    return names;
}

// Each test gets a fresh scratch root with `dir` (the dir argument of the exports) and `tmp`
// (their temporary directory), plus one engine created in SetUp.
class QxocrTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The doubles keep their counters across tests, so both are cleared before the engine is
        // created; otherwise Life().live and the recorded kinds would include earlier tests.
        fake::ResetAll();
        fake::Life() = {};
        // root_ comes from the scratch folder; an empty path would put dir and tmp at the
        // filesystem root.
        ASSERT_FALSE(root_.empty());
        dir_ = root_ + "/dir";
        tmp_ = root_ + "/tmp";
        fs::create_directory(dir_);
        fs::create_directory(tmp_);
        // A failed initialisation stops the test here, before any request uses a null engine.
        ASSERT_EQ(0, QXOCR_SDKInitialize(&engine_));
    }
    void TearDown() override {
        // The engine is released before the counts are checked, so a live count left above zero
        // means an engine or block leaked during the test, not the fixture's own engine.
        QXOCR_SDKExit(engine_);
        EXPECT_EQ(0, fake::Life().live);
        EXPECT_EQ(0, fake::Engine().liveBlocks);
    }
    std::string Png(const std::string& name, const kvtest::Page& page) {
        const std::string path = root_ + "/" + name;
        // Grey8 PNG on disk, for the file-based exports; the write is only expected, so a failure
        // is reported but the path is still returned.
        EXPECT_TRUE(kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8), path));
        return path;
    }
    std::string Out(const std::string& name) const { return root_ + "/" + name; }

    OcrEngine* engine_ = nullptr;
    // Declared before root_ so it is constructed first: root_ reads scratch_.path() in its own
    // initialiser.
    const kvtest::TempDir scratch_{"qxocr_test"};
    const std::string root_ = scratch_.path().string();
    std::string dir_, tmp_;
};

TEST_F(QxocrTest, EngineGetsChineseAndEnglishAndCodesComeBack) {
    // SetUp's initialisation asked for the two recognition kinds 1 and 101 and left exactly one
    // engine alive.
    EXPECT_EQ((std::vector<int>{1, 101}), fake::Life().kinds);
    EXPECT_EQ(1, fake::Life().live);
    // The double now fails the kind request, and that code must come back unchanged from
    // QXOCR_SDKInitialize.
    fake::Life().kindsCode = -1007;
    OcrEngine* second = nullptr;
    EXPECT_EQ(-1007, QXOCR_SDKInitialize(&second));
    // Called whatever `second` holds after the failed initialisation; TearDown then checks that no
    // engine from it stays alive.
    QXOCR_SDKExit(second);
    // A failure in engine creation itself must also be passed through and must leave the out
    // pointer null.
    fake::Life().createCode = -1004;
    EXPECT_EQ(-1004, QXOCR_SDKInitialize(&second));
    EXPECT_EQ(nullptr, second);
    // Exit on a null engine has to return quietly.
    QXOCR_SDKExit(nullptr);
}

// Page images (.jpg) inside folders under `parent`.
std::set<std::string> PageImagesBelow(const std::string& parent) {
    // Only .jpg files one or more levels below `parent` count; files directly in `parent` are
    // skipped, so a file planted there by the test is never mistaken for a page image.
    std::set<std::string> jpgs;
    for (const auto& e : fs::recursive_directory_iterator(parent)) {
        if (e.path().parent_path() != parent && e.path().extension() == ".jpg") {
            jpgs.insert(e.path().filename().string());
        }
    }
    return jpgs;
}

// Page images must go into a private folder below the temporary directory, never through a link
// planted at tmp/tmp.jpg, and must be gone once the request returns.
TEST_F(QxocrTest, FileIsReadWithAPrivatePageImageRemovedAfterwards) {
    const std::string image = Png("page.png", TextPage());
    // A link planted under the page image's old fixed name.
    const std::string victim = Out("victim");
    // The link's target holds known text; it must still read the same after all three requests.
    std::ofstream(victim) << "the user's own";
    fs::create_symlink(victim, tmp_ + "/tmp.jpg");
    struct Case {
        const char* tmpDir;
        std::string seenBelow;
        int format;
        std::string out;
        std::set<std::string> pageImages;  // present while the page is read
    };
    // Each case states where page images are searched, the output format, and which .jpg names the
    // first recogniser call must see there.
    const std::vector<Case> cases = {
        {tmp_.c_str(), tmp_, QXOCR_FORMAT_TEXT_AND_DOCUMENT, Out("page.txt"), {"tmp.jpg"}},
        // Without a temporary directory the page image goes under the directory.
        {nullptr, dir_, QXOCR_FORMAT_OFD, Out("page.ofd"), {"tmp.jpg"}},
        // Text and JSON never read a page image: none is written.
        {tmp_.c_str(), tmp_, QXOCR_FORMAT_JSON, Out("page.json"), {}},
    };
    for (const Case& c : cases) {
        std::vector<std::set<std::string>> seen;
        const std::string below = c.seenBelow;
        // Runs inside each recogniser call, so the listing records the page images that exist
        // while the page is being read; `below` is copied since it changes per case.
        fake::Engine().script = [&seen, below](const OcrRegion& r, int, OcrBlock** block, int*) {
            seen.push_back(PageImagesBelow(below));
            *block = fake::NewBlock(r, {fake::TextLine(kWord, r.left, r.top, 10, 10)});
            return 0;
        };
        ASSERT_EQ(0, QXOCR_RecognizeFile(image.c_str(), c.out.c_str(), c.format, engine_,
                                         dir_.c_str(), c.tmpDir));
        ASSERT_FALSE(seen.empty());
        // Only the first call's view is compared; the format is streamed so a mismatch names the
        // case.
        EXPECT_EQ(c.pageImages, seen.front()) << c.format;
    }
    EXPECT_GE(kvtest::count_of(kvtest::read_file(Out("page.txt")), "word"), 1);
    // The text-and-document format wrote a PDF beside page.txt.
    EXPECT_TRUE(fs::exists(Out("page.pdf")));
    // The JSON result gives the page width in pixels: 1240 for TextPage.
    EXPECT_NE(std::string::npos, kvtest::read_file(Out("page.json")).find("\"nWidth\" : 1240"));
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp_)) left.insert(e.path().filename().string());
    // Only the planted link is left in tmp, so each private page image folder was removed, and the
    // link is still a link pointing at untouched data.
    EXPECT_EQ((std::set<std::string>{"tmp.jpg"}), left);
    EXPECT_TRUE(fs::is_symlink(tmp_ + "/tmp.jpg"));
    EXPECT_EQ("the user's own", kvtest::read_file(victim));
    // The case without a temporary directory used dir instead, and left nothing there either.
    EXPECT_TRUE(Listing(dir_).empty());
}

// The page image an OFD result carries, loaded.
struct OfdPageImage {
    // Asks the OFD library to extract page 0's image into `folder`, getting its file name in a
    // fixed wide buffer; paths are converted to UTF-16 for that call, and back to UTF-8 for
    // loading.
    OfdPageImage(const std::string& ofd, const std::string& folder) {
        char16_t name[OFD_IMAGE_NAME_CHARS] = {};
        const std::u16string wideOfd = win32::multibyte_to_wide(win32::kCpUtf8, ofd);
        const std::u16string wideFolder = win32::multibyte_to_wide(win32::kCpUtf8, folder + "/");
        // If extraction fails, pixels stays null and width 0, which the tests use as the failure
        // signal.
        if (LibOfdExtractPageImage(wideOfd.c_str(), wideFolder.c_str(), 0, name) != OFD_OK) return;
        const std::string path =
            folder + "/" + win32::wide_to_multibyte(win32::kCpUtf8, std::u16string_view(name));
        LoadImageFile(&pixels, &width, &height, &kind, &dpi, path.c_str());
        // The extracted file is deleted once loaded, so the folder holds only what the test itself
        // put there.
        fs::remove(path);
    }
    // pixels is released with std::free; copying is deleted so two objects never free the same
    // buffer.
    ~OfdPageImage() { std::free(pixels); }
    OfdPageImage(const OfdPageImage&) = delete;
    OfdPageImage& operator=(const OfdPageImage&) = delete;

    uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = 0, dpi = 0;
};

TEST_F(QxocrTest, OneBitBufferBecomesAGreyPageImageWithBitOneWhite) {
    // 64 x 16: left half bit 1 (white), right half bit 0 (black).
    const int w = 64, h = 16;
    // One bit per pixel, 64 / 8 = 8 bytes per row, all zero (black) to begin with.
    std::vector<uint8_t> bits(static_cast<size_t>(w / 8) * h, 0);
    // Sets the first 64 / 16 = 4 bytes of each row to 0xff, that is pixels 0 to 31, the left half.
    for (int y = 0; y < h; ++y) std::memset(bits.data() + y * (w / 8), 0xff, w / 16);
    // The OFD result carries the page image.
    const std::string ofd = Out("bits.ofd");
    ASSERT_EQ(0, QXOCR_RecognizeImage(MallocCopy(bits), w, h, QXOCR_KIND_BIT1, ofd.c_str(),
                                      QXOCR_FORMAT_OFD, engine_, dir_.c_str(), tmp_.c_str()));
    const OfdPageImage image(ofd, root_);
    ASSERT_NE(nullptr, image.pixels);
    // The page image the OFD carries was loaded as kind 1, a grey image rather than a bitmap.
    EXPECT_EQ(1, image.kind);
    EXPECT_EQ(w, image.width);
    // Pixel 8 lies in the bit-1 half and must come out light; pixel 56 lies in the bit-0 half and
    // must come out dark.
    EXPECT_GT(image.pixels[8], 200);
    EXPECT_LT(image.pixels[image.width - 8], 50);
    EXPECT_TRUE(Listing(tmp_).empty());
}

// Every refusal must come before recognition: no engine call, no output file, no page image, and
// single and batch requests must give the same code.
TEST_F(QxocrTest, RequestsThatCannotBeCarriedOutAreRefusedBeforeAnyWork) {
    const std::string image = Png("page.png", TextPage(1));
    // A temporary folder whose own path is already over 250 characters, so any page image path
    // below it is too long.
    const std::string longTmp = tmp_ + "/" + std::string(250, 'd');
    fs::create_directory(longTmp);
    const std::string readOnly = Out("readonly.txt");
    std::ofstream(readOnly) << "kept";
    chmod(readOnly.c_str(), 0444);
    // A process running as root can still write a 0444 file, so the read-only case expects success
    // then.
    const bool root = geteuid() == 0;  // root writes read-only files
    // Output paths of 256 characters and more are refused, never shortened.
    const std::string longFolder = Out(std::string(200, 'o'));
    fs::create_directory(longFolder);
    const auto outputOf = [&longFolder](size_t length) {
        // Builds a path of exactly `length` characters inside longFolder: longFolder, one slash,
        // and the rest as 'n', e.g. outputOf(256) is 256 characters long.
        return longFolder + "/" + std::string(length - longFolder.size() - 1, 'n');
    };
    struct Case {
        const char* what;
        std::string output, tmp;
        int format, code;
    };
    // One case per way a request cannot be carried out; the 252-character document path is under
    // the limit by itself but is refused for the text path written beside it.
    const std::vector<Case> cases = {
        {"page image path too long", Out("a.txt"), longTmp, QXOCR_FORMAT_TEXT, QXOCR_BAD_ARGUMENT},
        {"output folder missing", root_ + "/missing/a.txt", tmp_, QXOCR_FORMAT_TEXT,
         QXOCR_OUTPUT_UNWRITABLE},
        {"output is a folder", dir_, tmp_, QXOCR_FORMAT_TEXT, QXOCR_OUTPUT_UNWRITABLE},
        {"output read-only", readOnly, tmp_, QXOCR_FORMAT_TEXT,
         root ? QXOCR_OK : QXOCR_OUTPUT_UNWRITABLE},
        {"temporary folder missing", Out("a.txt"), root_ + "/missing", QXOCR_FORMAT_TEXT,
         QXOCR_OUTPUT_UNWRITABLE},
        {"output path too long", outputOf(256), tmp_, QXOCR_FORMAT_JSON, QXOCR_BAD_ARGUMENT},
        {"text beside the document too long", outputOf(252), tmp_, QXOCR_FORMAT_TEXT_AND_DOCUMENT,
         QXOCR_BAD_ARGUMENT},
    };
    for (const Case& c : cases) {
        // Calls are cleared per case so the emptiness check below sees only this case's requests.
        fake::Engine().calls.clear();
        EXPECT_EQ(c.code, QXOCR_RecognizeFile(image.c_str(), c.output.c_str(), c.format, engine_,
                                              dir_.c_str(), c.tmp.c_str()))
            << c.what;
        // The batch takes a null-terminated list of paths.
        const char* paths[] = {image.c_str(), nullptr};
        EXPECT_EQ(c.code, QXOCR_RecognizeFileBatch(paths, c.output.c_str(), c.format, engine_,
                                                   dir_.c_str(), c.tmp.c_str(), nullptr))
            << c.what;
        if (c.code != QXOCR_OK) {
            EXPECT_TRUE(fake::Engine().calls.empty()) << c.what;
            // No partial output may appear in longFolder, even for the cases whose output lies
            // elsewhere.
            EXPECT_TRUE(fs::is_empty(longFolder)) << c.what;
            EXPECT_FALSE(fs::exists(Out("a.txt"))) << c.what;
        }
    }
    // tmp holds only longTmp itself, and longTmp is empty: no page image folder was made in
    // either.
    EXPECT_TRUE(Listing(tmp_).size() == 1 && fs::is_empty(longTmp));
    if (!root) {
        EXPECT_EQ("kept", kvtest::read_file(readOnly));
    }
}

// A FIFO in `folder` named `name`: opening it for reading blocks until a
// writer comes.
std::string Fifo(const std::string& folder, const std::string& name) {
    // Mode 0600 fifo at folder/name; a loader that opened it plainly for reading would hang the
    // test instead of failing it.
    const std::string path = folder + "/" + name;
    EXPECT_EQ(0, mkfifo(path.c_str(), 0600));
    return path;
}

// Unloadable inputs fail with QXOCR_NOT_LOADED and write nothing, even right after a successful
// request with the same engine.
TEST_F(QxocrTest, ImagesThatDoNotLoadGiveAnErrorAndNoResult) {
    ScriptWords();
    const std::string good = Png("good.png", TextPage(1));
    // A request that worked just before leaves nothing a failed one could use.
    ASSERT_EQ(0, QXOCR_RecognizeFile(good.c_str(), Out("a.pdf").c_str(), QXOCR_FORMAT_DOCUMENT,
                                     engine_, dir_.c_str(), tmp_.c_str()));
    ASSERT_TRUE(fs::exists(Out("a.pdf")));
    // A valid PNG signature followed by junk, so only reading past the signature can reject it.
    std::ofstream(Out("corrupt.png")) << "\x89PNG\r\n\x1a\n and then nothing";
    const std::string inputs[] = {Out("missing.png"), Out("corrupt.png"), Fifo(root_, "fifo.png")};
    for (const std::string& input : inputs) {
        const std::string out = Out("b.pdf");
        EXPECT_EQ(QXOCR_NOT_LOADED,
                  QXOCR_RecognizeFile(input.c_str(), out.c_str(), QXOCR_FORMAT_DOCUMENT, engine_,
                                      dir_.c_str(), tmp_.c_str()))
            << input;
        EXPECT_FALSE(fs::exists(out)) << input;
        char* text = nullptr;
        int32_t length = 0;
        EXPECT_EQ(QXOCR_NOT_LOADED, QXOCR_RecognizeFile2Str(input.c_str(), engine_, &text, &length))
            << input;
        int32_t direction = -1;
        // Orientation of an unloadable file is not an error: it answers success with direction 0.
        EXPECT_EQ(0, QXOCR_GetFileDirect(input.c_str(), engine_, &direction)) << input;
        EXPECT_EQ(0, direction);
    }
    EXPECT_TRUE(Listing(tmp_).empty());
}

// The request's result in a child process whose files may not grow beyond
// `bytes`, as on a full disk.
template <typename Fn>
int ResultOnAFullDisk(rlim_t bytes, Fn request) {
    // The request runs in a forked child, so the limit and anything the request changes stay out
    // of the test process.
    const pid_t pid = fork();
    if (pid == 0) {
        // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the
        // child.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, bytes};
        setrlimit(RLIMIT_FSIZE, &limit);
        // The code is negated to fit an exit status and negated back by the parent, e.g. -5 exits
        // as 5 and returns -5; only codes whose negation fits in 0 to 255 survive the round trip.
        _exit(-request());
    }
    int status = 0;
    // A failed fork, a failed wait or a child killed by a signal give 1 instead of an exit code.
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return 1;
    return -WEXITSTATUS(status);
}

TEST_F(QxocrTest, ResultsOrPageImagesCutShortAreReported) {
    ScriptWords();
    const kvtest::Page page = TextPage();
    const std::vector<uint8_t> grey = Grey(page);
    auto* pixels = const_cast<unsigned char*>(grey.data());
    // Block rectangle with inclusive corners (100, 100) and (899, 299), 800 x 200 pixels; the last
    // three fields are passed through as the tests elsewhere pass them.
    const QxocrBlock block{100, 100, 899, 299, 0, 0, 2};
    // A block request writes no page image: only the result meets the limit.
    for (const int format : {QXOCR_FORMAT_TEXT, QXOCR_FORMAT_JSON, QXOCR_FORMAT_OFD}) {
        const std::string out = Out("full" + std::to_string(format));
        // Two bytes are too few for any of the three formats, so the written result is cut short
        // and must be reported as unwritable.
        EXPECT_EQ(QXOCR_OUTPUT_UNWRITABLE, ResultOnAFullDisk(2,
                                                             [&] {
                                                                 return QXOCR_RecognizeImgBlock(
                                                                     pixels, page.width(),
                                                                     page.height(), block,
                                                                     QXOCR_KIND_GREY8, out.c_str(),
                                                                     format, engine_, dir_.c_str());
                                                             }))
            << format;
    }
    // The page image of a file request meets it first.
    const std::string image = Png("page.png", page);
    // With 64 bytes the page image the file request writes first cannot be completed, and that
    // failure is reported the same way.
    EXPECT_EQ(QXOCR_OUTPUT_UNWRITABLE, ResultOnAFullDisk(64, [&] {
                  return QXOCR_RecognizeFile(image.c_str(), Out("full.ofd").c_str(),
                                             QXOCR_FORMAT_OFD, engine_, dir_.c_str(), tmp_.c_str());
              }));
    // Page image folders are removed even when writing failed.
    EXPECT_TRUE(Listing(tmp_).empty());
}

// Two processes share tmp while each repeats its request six times; a page image name shared
// between them would show up as an OFD carrying the other page's width.
TEST_F(QxocrTest, SingleRequestsOfTwoProcessesKeepTheirOwnPageImages) {
    ScriptWords();
    // Pages of different shapes: a result carrying the other's page shows.
    const std::string pages[] = {Png("wide.png", TextPage(2)),
                                 Png("tall.png", kvtest::Page(700, 1100, kDpi))};
    const int widths[] = {1240, 700};
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string out = Out("proc" + std::to_string(p) + ".ofd");
            const std::string own = Out("own" + std::to_string(p));
            fs::create_directory(own);
            bool same = true;
            // A child stops at its first failed round and reports it through its exit status.
            for (int round = 0; round < 6 && same; ++round) {
                same = QXOCR_RecognizeFile(pages[p].c_str(), out.c_str(), QXOCR_FORMAT_OFD, engine_,
                                           dir_.c_str(), tmp_.c_str()) == 0 &&
                       OfdPageImage(out, own).width == widths[p];
            }
            _exit(same ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    // After both children are done, neither left a page image in the shared tmp.
    EXPECT_TRUE(Listing(tmp_).empty());
}

// The front hands the pipeline a colour page's grey plane instead of its
// colour pixels; every region the recogniser is shown must be what reading
// the colour pixels themselves shows it. Both pages are skewed, so they are
// levelled: from the grey plane (antialiased ink), or as bits (two flat
// colours, whose grey plane holds two values but whose bytes hold six).
TEST_F(QxocrTest, AColourPageReadsAsItsColourPixelsWould) {
    const std::vector<std::string> lines(
        8, "Counsel for both parties met and conferred in good faith on the motion.");
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
    kvtest::Page page(2000, 900, kDpi);
    // The last argument spaces the lines apart; the page is rotated afterwards so it has to be
    // levelled before reading.
    page.text_block(100, 100, lines, style, 1.6);
    page.rotate(1.2);
    const int w = page.width(), h = page.height();
    const std::vector<uint8_t> grey = Grey(page);
    const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
    auto bitInk = [&](int x, int y) {
        // Bit of pixel (x, y) in the 1-bit rendering: rows are padded to whole bytes and the first
        // pixel is the most significant bit, e.g. x = 10 is bit 5 of byte 1.
        return (bits.data[static_cast<size_t>(y) * ((w + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
    };
    // Ink and paper colours with different channel values, so a grey plane and the RGB bytes carry
    // different information.
    constexpr uint8_t kInk[3] = {25, 30, 90}, kPaper[3] = {246, 240, 222};
    for (const bool flat : {false, true}) {
        SCOPED_TRACE(flat ? "two flat colours" : "antialiased ink");
        std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const size_t i = static_cast<size_t>(y) * w + x;
                for (int c = 0; c < 3; ++c) {
                    rgb[3 * i + c] =
                        flat
                            ? (bitInk(x, y) ? kInk[c] : kPaper[c])
                            : static_cast<uint8_t>(kInk[c] + (kPaper[c] - kInk[c]) * grey[i] / 255);
                }
            }
        }
        std::vector<std::vector<uint8_t>> shown;
        // Keeps each region image the recogniser is shown, packed one bit per pixel, plus the low
        // bytes of its width and position, so order, contents and placement are all compared.
        auto record = [&shown](const uint8_t* image, int width, int height, const OcrRegion& r) {
            std::vector<uint8_t> seen(image, image + static_cast<size_t>((width + 7) / 8) * height);
            seen.insert(seen.end(), {static_cast<uint8_t>(width), static_cast<uint8_t>(r.left),
                                     static_cast<uint8_t>(r.top)});
            shown.push_back(std::move(seen));
        };
        // The colour pixels themselves, through the pipeline.
        fake::ResetAll();
        ScriptWords();
        fake::Engine().look = record;
        uint8_t* page1 = nullptr;
        // The colour page binarised the way the pipeline's own input is, giving the bits the
        // reference context reads.
        ASSERT_EQ(0, BinarizePage(rgb.data(), w, h, kKindRgb24, &page1));
        const std::vector<uint8_t> pageBits(page1, page1 + static_cast<size_t>((w + 7) / 8) * h);
        std::free(page1);
        fake::ContextPtr ctx = fake::NewContext(pageBits, w, h, 24);
        // The context borrows rgb's storage and is told its pixels are 24-bit RGB.
        ctx->pixels = rgb.data();
        ctx->pixelKind = kKindRgb24;
        ctx->engine = engine_;
        ctx->mode = kModeRecognise;
        RunPipeline(ctx.get());
        // rgb still owns these pixels, so the borrowed pointer is cleared before the context is
        // released.
        ctx->pixels = nullptr;
        ctx.reset();
        const std::vector<std::vector<uint8_t>> expected = std::move(shown);
        ASSERT_FALSE(expected.empty());
        // The first region shown is larger than the whole unrotated page in bits, which the test
        // takes as a sign that the page was levelled first.
        EXPECT_GT(expected.front().size(), static_cast<size_t>((w + 7) / 8) * h);  // levelled
        // The same pixels through the front.
        shown.clear();
        ASSERT_EQ(0, QXOCR_RecognizeImage(MallocCopy(rgb), w, h, QXOCR_KIND_RGB24,
                                          Out("colour.txt").c_str(), QXOCR_FORMAT_TEXT, engine_,
                                          dir_.c_str(), tmp_.c_str()));
        // The front must show the recogniser exactly the same region images, in the same order, as
        // the pipeline run on the colour pixels.
        EXPECT_TRUE(shown == expected);
    }
}

TEST_F(QxocrTest, ExceptionsStopAtTheBoundary) {
    const kvtest::Page page = TextPage(1);
    // Not const: the page request takes a non-const pixel pointer.
    std::vector<uint8_t> grey = Grey(page);
    const std::string image = Png("page.png", page);
    const std::string out = Out("out.txt");
    const auto fileRequest = [&] {
        return QXOCR_RecognizeFile(image.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                   dir_.c_str(), tmp_.c_str());
    };
    const auto bufferRequest = [&] {
        return QXOCR_RecognizeImage(MallocCopy(grey), page.width(), page.height(), QXOCR_KIND_GREY8,
                                    out.c_str(), QXOCR_FORMAT_TEXT, engine_, dir_.c_str(),
                                    tmp_.c_str());
    };
    const auto stringRequest = [&] {
        char* text = nullptr;
        int32_t length = 0;
        return QXOCR_RecognizeFile2Str(image.c_str(), engine_, &text, &length);
    };
    const auto pageRequest = [&] {
        Spage* result = nullptr;
        return QXOCR_SDKRecognize(engine_, dir_.c_str(), grey.data(), page.width(), page.height(),
                                  &result);
    };
    const auto batchRequest = [&] {
        const char* paths[] = {image.c_str(), image.c_str(), nullptr};
        return QXOCR_RecognizeFileBatch(paths, out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                        dir_.c_str(), tmp_.c_str(), nullptr);
    };
    // Five kinds of request; each must catch what the recogniser throws and turn it into a code.
    const std::vector<std::function<int()>> requests = {fileRequest, bufferRequest, stringRequest,
                                                        pageRequest, batchRequest};
    for (const bool outOfMemory : {false, true}) {
        // Every recogniser call throws, either out of memory or a generic failure.
        fake::Engine().script = [outOfMemory](const OcrRegion&, int, OcrBlock**, int*) -> int {
            if (outOfMemory) throw std::bad_alloc();
            throw std::runtime_error("recogniser failed");
        };
        for (size_t r = 0; r < requests.size(); ++r) {
            int code = 0;
            EXPECT_NO_THROW(code = requests[r]()) << r;
            // bad_alloc maps to QXOCR_NO_MEMORY, anything else to QXOCR_INTERNAL_ERROR; `r` names
            // the failing request.
            EXPECT_EQ(outOfMemory ? QXOCR_NO_MEMORY : QXOCR_INTERNAL_ERROR, code) << r;
        }
    }
    // Even after thrown exceptions, page image folders were removed.
    EXPECT_TRUE(Listing(tmp_).empty());
    // The engine is free again for the next call.
    ScriptWords();
    // An exception left the engine neither busy nor broken: a normal request succeeds.
    EXPECT_EQ(0, fileRequest());
}

TEST_F(QxocrTest, AnEngineInUseByAnotherThreadIsRefused) {
    const kvtest::Page page = TextPage(1);
    const std::string image = Png("page.png", page);
    // `entered` tells the test that the first recogniser call is running; `answered` keeps that
    // call waiting until the test has checked the busy engine.
    std::promise<void> entered, answered;
    std::shared_future<void> answeredLater = answered.get_future().share();
    bool first = true;
    fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
        // Only the first call blocks; later calls, including those of the second engine below, go
        // straight through, since the script is shared by all engines.
        if (first) {
            first = false;
            entered.set_value();
            answeredLater.wait();
        }
        *block = fake::NewBlock(r, {fake::TextLine(kWord, r.left, r.top, 10, 10)});
        return 0;
    };
    const std::string out = Out("first.txt");
    std::thread busy([&] {
        EXPECT_EQ(0, QXOCR_RecognizeFile(image.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                         dir_.c_str(), tmp_.c_str()));
    });
    // From here until `answered` is set, the busy thread is inside the engine.
    entered.get_future().wait();
    // While the other thread is inside the engine: refused, nothing written.
    const std::string second = Out("second.txt");
    EXPECT_EQ(QXOCR_ENGINE_BUSY,
              QXOCR_RecognizeFile(image.c_str(), second.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                  dir_.c_str(), tmp_.c_str()));
    int32_t direction = -1;
    // Orientation requests are refused the same way while the engine is in use.
    EXPECT_EQ(QXOCR_ENGINE_BUSY, QXOCR_GetFileDirect(image.c_str(), engine_, &direction));
    EXPECT_FALSE(fs::exists(second));
    // Another engine serves this thread meanwhile.
    OcrEngine* own = nullptr;
    ASSERT_EQ(0, QXOCR_SDKInitialize(&own));
    // The busy check is per engine: a separate engine works while the first is still held.
    EXPECT_EQ(0, QXOCR_RecognizeFile(image.c_str(), second.c_str(), QXOCR_FORMAT_TEXT, own,
                                     dir_.c_str(), tmp_.c_str()));
    QXOCR_SDKExit(own);
    // Lets the first request finish; after the join its result must hold recognised text and the
    // engine must accept requests again.
    answered.set_value();
    busy.join();
    EXPECT_GE(kvtest::count_of(kvtest::read_file(out), "word"), 1);
    EXPECT_EQ(0, QXOCR_GetFileDirect(image.c_str(), engine_, &direction));
}

TEST_F(QxocrTest, BlockRequestChecksItsRectangleAndAnswersRelativeToIt) {
    ScriptWords();
    const kvtest::Page page = TextPage();
    const std::vector<uint8_t> grey = Grey(page);
    const int w = page.width(), h = page.height();
    auto* pixels = const_cast<unsigned char*>(grey.data());
    const std::string out = Out("block.json");
    struct Case {
        QxocrBlock block;
        int format, code;
    };
    // Corners are inclusive and must lie inside the image with left <= right and top <= bottom, so
    // right == w or bottom == h is already outside; the document format is not accepted for
    // blocks.
    const std::vector<Case> cases = {
        {{100, 100, 899, 299, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_OK},
        {{100, 100, 899, 299, 0, 0, 2}, QXOCR_FORMAT_DOCUMENT, QXOCR_BAD_ARGUMENT},
        {{-1, 100, 899, 299, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_BAD_RECTANGLE},
        {{100, 100, w, 299, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_BAD_RECTANGLE},
        {{100, 100, 899, h, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_BAD_RECTANGLE},
        {{500, 100, 499, 299, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_BAD_RECTANGLE},
        {{100, 300, 899, 299, 0, 0, 2}, QXOCR_FORMAT_JSON, QXOCR_BAD_RECTANGLE},
    };
    for (const Case& c : cases) {
        // Removed before each case so existence afterwards shows whether this case wrote a result.
        fs::remove(out);
        EXPECT_EQ(c.code, QXOCR_RecognizeImgBlock(pixels, w, h, c.block, QXOCR_KIND_GREY8,
                                                  out.c_str(), c.format, engine_, dir_.c_str()))
            << c.block.left << "," << c.block.top << "," << c.block.right << "," << c.block.bottom;
        EXPECT_EQ(c.code == QXOCR_OK, fs::exists(out));
    }
    EXPECT_EQ(QXOCR_BAD_ARGUMENT,
              QXOCR_RecognizeImgBlock(nullptr, w, h, cases[0].block, QXOCR_KIND_GREY8, out.c_str(),
                                      QXOCR_FORMAT_JSON, engine_, dir_.c_str()));
    ASSERT_EQ(0, QXOCR_RecognizeImgBlock(pixels, w, h, cases[0].block, QXOCR_KIND_GREY8,
                                         out.c_str(), QXOCR_FORMAT_JSON, engine_, dir_.c_str()));
    const std::string json = kvtest::read_file(out);
    // The result describes the block, not the page: 899 - 100 + 1 = 800 wide, 299 - 100 + 1 = 200
    // high.
    EXPECT_NE(std::string::npos, json.find("\"nWidth\" : 800")) << json;
    EXPECT_NE(std::string::npos, json.find("\"nHeight\" : 200")) << json;
    // Every region passed to the recogniser is in block coordinates, never page coordinates.
    for (const fake::EngineCall& call : fake::Engine().calls) {
        EXPECT_LT(call.region.right, 800);
        EXPECT_LT(call.region.bottom, 200);
    }
    // A rectangle of 5 pixels across is inside the image: an empty page.
    EXPECT_EQ(0,
              QXOCR_RecognizeImgBlock(pixels, w, h, {100, 100, 104, 299, 0, 0, 2}, QXOCR_KIND_GREY8,
                                      out.c_str(), QXOCR_FORMAT_TEXT, engine_, dir_.c_str()));
    // The 5 x 200 block is accepted but holds no text, giving an empty text file.
    EXPECT_EQ("", kvtest::read_file(out));
}

TEST_F(QxocrTest, FileToStringAndItsRelease) {
    ScriptWords();
    const std::string image = Png("page.png", TextPage());
    // Starts from non-null garbage and length -7 to see what a failed call does to the outputs.
    char* text = reinterpret_cast<char*>(&text);
    int32_t length = -7;
    EXPECT_EQ(QXOCR_NOT_LOADED,
              QXOCR_RecognizeFile2Str(Out("missing.png").c_str(), engine_, &text, &length));
    // On failure the text pointer is cleared but the length is left as it was.
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(-7, length);
    ASSERT_EQ(0, QXOCR_RecognizeFile2Str(image.c_str(), engine_, &text, &length));
    ASSERT_NE(nullptr, text);
    // On success the length counts the characters before the terminating zero.
    EXPECT_EQ(static_cast<int32_t>(std::strlen(text)), length);
    EXPECT_GE(kvtest::count_of(text, "word"), 1);
    QXOCR_FreeStrRst(&text);
    // Freeing clears the caller's pointer, so freeing it again and freeing through a null pointer
    // must both be harmless.
    EXPECT_EQ(nullptr, text);
    QXOCR_FreeStrRst(&text);
    QXOCR_FreeStrRst(nullptr);
    // A blank page: no text at all.
    const std::string blank = Png("blank.png", kvtest::Page(600, 400, kDpi));
    ASSERT_EQ(0, QXOCR_RecognizeFile2Str(blank.c_str(), engine_, &text, &length));
    // A page without text succeeds with no string at all and length 0.
    EXPECT_EQ(nullptr, text);
    EXPECT_EQ(0, length);
}

TEST_F(QxocrTest, OrientationReportsBecomeDirectionCodes) {
    const kvtest::Page page = TextPage();
    const std::vector<uint8_t> grey = Grey(page);
    const std::string image = Png("page.png", page);
    // The engine's report, and the direction code it gives.
    const int table[][2] = {{0, 0}, {1, 2}, {2, 1}, {3, 3}};
    for (const auto& row : table) {
        ScriptWords(row[0]);
        int32_t direction = -1;
        EXPECT_EQ(0, QXOCR_GetFileDirect(image.c_str(), engine_, &direction));
        EXPECT_EQ(row[1], direction) << "engine " << row[0];
        direction = -1;
        EXPECT_EQ(0,
                  QXOCR_GetFileDirectImage(const_cast<unsigned char*>(grey.data()), page.width(),
                                           page.height(), QXOCR_KIND_GREY8, engine_, &direction));
        EXPECT_EQ(row[1], direction) << "engine " << row[0];
    }
    // The first recorded recogniser call used mode 1.
    EXPECT_TRUE(fake::Engine().calls.size() > 0 && fake::Engine().calls[0].mode == 1);
    int32_t direction = -1;
    // An unloadable file gives success and direction 0, as for the other orientation requests.
    EXPECT_EQ(0, QXOCR_GetFileDirect(Out("missing.png").c_str(), engine_, &direction));
    EXPECT_EQ(0, direction);
}

TEST_F(QxocrTest, PageModelIsHandedOverAndReleased) {
    ScriptWords();
    const kvtest::Page page = TextPage();
    std::vector<uint8_t> grey = Grey(page);
    // A non-null placeholder, so the test sees the call replace it with the real page model.
    Spage* result = reinterpret_cast<Spage*>(&grey);
    ASSERT_EQ(0, QXOCR_SDKRecognize(engine_, dir_.c_str(), grey.data(), page.width(), page.height(),
                                    &result));
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(page.width(), result->width);
    // The model carries the page width and at least one block for the text lines.
    EXPECT_GE(result->blockCount, 1);
    QXOCR_FreeSpage(result);
    // Releasing a null page model must be harmless.
    QXOCR_FreeSpage(nullptr);
}

// Progress calls of the batch under test.
std::vector<int>& Progress() {
    // Function-local static so a plain function pointer, which cannot capture, can record the
    // percentages.
    static std::vector<int> calls;
    return calls;
}
void RecordProgress(int percent) { Progress().push_back(percent); }

// A missing file in the list is skipped rather than failing the batch, and page images are
// numbered per page in a private folder that is removed at the end.
TEST_F(QxocrTest, BatchSkipsAMissingFileAndLeavesNoPageImages) {
    // A file of the user's under the name of a page image stays untouched.
    std::ofstream(tmp_ + "/0.jpg") << "the user's own";
    const std::set<std::string> before = Listing(tmp_);
    const std::string first = Png("first.png", TextPage(1));
    const std::string third = Png("third.png", TextPage(3));
    // Page images present while the pages are recognised.
    std::vector<std::set<std::string>> seen;
    const std::string tmp = tmp_;
    // Records the .jpg names in subfolders of tmp at each recogniser call.
    fake::Engine().script = [&seen, tmp](const OcrRegion& r, int, OcrBlock** block, int*) {
        std::set<std::string> jpgs;
        for (const auto& e : fs::recursive_directory_iterator(tmp)) {
            if (e.path().parent_path() != tmp && e.path().extension() == ".jpg") {
                jpgs.insert(e.path().filename().string());
            }
        }
        seen.push_back(jpgs);
        *block = fake::NewBlock(r, {fake::TextLine(kWord, r.left, r.top, 10, 10)});
        return 0;
    };
    // Literal paths: freeing any of them would crash the test.
    const char* paths[] = {first.c_str(), "/nonexistent/second.png", third.c_str(), nullptr};
    Progress().clear();
    const std::string out = Out("batch.ofd");
    ASSERT_EQ(0, QXOCR_RecognizeFileBatch(paths, out.c_str(), QXOCR_FORMAT_OFD, engine_,
                                          dir_.c_str(), tmp_.c_str(), RecordProgress));
    // Three progress reports for three listed paths, ending with 100.
    EXPECT_EQ((std::vector<int>{90, 90, 100}), Progress());
    // Only the two pages that loaded end up in the OFD.
    EXPECT_EQ(2, LibOfdPageCount(win32::multibyte_to_wide(win32::kCpUtf8, out).c_str()));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ((std::set<std::string>{"0.jpg"}), seen.front());
    // The first page read sees only its own image 0.jpg; by the last page both page images exist,
    // so the missing second file did not take a number.
    EXPECT_EQ((std::set<std::string>{"0.jpg", "1.jpg"}), seen.back());
    EXPECT_EQ(before, Listing(tmp_));
    EXPECT_EQ("the user's own", kvtest::read_file(tmp_ + "/0.jpg"));
}

// A list holding only the terminator still writes a result and reports 100 once; a null list is
// refused.
TEST_F(QxocrTest, EmptyBatchWritesAnEmptyResultAndReportsDone) {
    const char* paths[] = {nullptr};
    Progress().clear();
    const std::string out = Out("empty.txt");
    ASSERT_EQ(0, QXOCR_RecognizeFileBatch(paths, out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                          dir_.c_str(), tmp_.c_str(), RecordProgress));
    EXPECT_EQ((std::vector<int>{100}), Progress());
    EXPECT_TRUE(fs::exists(out));
    EXPECT_EQ(QXOCR_BAD_ARGUMENT,
              QXOCR_RecognizeFileBatch(nullptr, out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                       dir_.c_str(), tmp_.c_str(), nullptr));
}

// Both children run the same three-page batch three times on the same tmp; the texts must come out
// equal, so neither process saw the other's page images.
TEST_F(QxocrTest, TwoProcessesShareOneTemporaryDirectory) {
    ScriptWords();
    const std::string first = Png("first.png", TextPage(2));
    const std::string second = Png("second.png", TextPage(3));
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const char* paths[] = {first.c_str(), second.c_str(), first.c_str(), nullptr};
            const std::string out = Out("proc" + std::to_string(p) + ".txt");
            int code = 0;
            for (int round = 0; round < 3 && code == 0; ++round) {
                code = QXOCR_RecognizeFileBatch(paths, out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                                dir_.c_str(), tmp_.c_str(), nullptr);
            }
            _exit(code == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string one = kvtest::read_file(Out("proc0.txt"));
    // Three pages each give at least one "word".
    EXPECT_GE(kvtest::count_of(one, "word"), 3);
    EXPECT_EQ(one, kvtest::read_file(Out("proc1.txt")));
    EXPECT_TRUE(Listing(tmp_).empty());
}

// Regions pageseg finds on each page, from the engine's calls.
std::vector<OcrRegion> Regions() {
    std::vector<OcrRegion> regions;
    // In call order, across every request since the calls were last cleared.
    for (const fake::EngineCall& call : fake::Engine().calls) regions.push_back(call.region);
    return regions;
}

void ExpectSameRegions(const std::vector<OcrRegion>& want, const std::vector<OcrRegion>& got) {
    // Rendering a page into a document and reading it back may move region edges by a few pixels;
    // up to 4 is accepted.
    constexpr int kSlack = 4;
    // Region counts must match exactly before coordinates are compared.
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(want[i].left, got[i].left, kSlack);
        EXPECT_NEAR(want[i].top, got[i].top, kSlack);
        EXPECT_NEAR(want[i].right, got[i].right, kSlack);
        EXPECT_NEAR(want[i].bottom, got[i].bottom, kSlack);
    }
}

TEST_F(QxocrTest, PdfAndOfdRoundTripsGiveThePagesBack) {
    ScriptWords();
    const std::string first = Png("first.png", TextPage(2));
    const std::string second = Png("second.png", TextPage(3));
    const char* paths[] = {first.c_str(), second.c_str(), nullptr};
    const std::string pdf = Out("pages.pdf");
    const std::string ofd = Out("pages.ofd");
    ASSERT_EQ(0, QXOCR_RecognizeFileBatch(paths, pdf.c_str(), QXOCR_FORMAT_DOCUMENT, engine_,
                                          dir_.c_str(), tmp_.c_str(), nullptr));
    ASSERT_EQ(0, QXOCR_RecognizeFileBatch(paths, ofd.c_str(), QXOCR_FORMAT_OFD, engine_,
                                          dir_.c_str(), tmp_.c_str(), nullptr));
    const std::vector<OcrRegion> original = Regions();
    ASSERT_FALSE(original.empty());
    // Both batches recognised the same two pages, so the first half of the calls is one
    // recognition of both pages.
    const std::vector<OcrRegion> once(original.begin(), original.begin() + original.size() / 2);

    // Each document read back as text gives the regions of one recognition.
    const auto readBack = [&](auto recognize, const std::string& document, const char* text) {
        // Takes the export as a parameter so PDF and OFD go through the same checks; calls are
        // cleared so only this read-back is compared.
        fake::Engine().calls.clear();
        const std::string out = Out(text);
        ASSERT_EQ(0, recognize(document.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                               dir_.c_str(), tmp_.c_str()));
        ExpectSameRegions(once, Regions());
        // Each region yields one "word" in the text.
        EXPECT_EQ(static_cast<int>(once.size()), kvtest::count_of(kvtest::read_file(out), "word"));
    };
    // PDF reading is bracketed by init and exit; the OFD read-back uses neither.
    ASSERT_EQ(0, QXOCR_InitPdf());
    readBack(QXOCR_RecognizePDF, pdf, "pdf.txt");
    EXPECT_EQ(0, QXOCR_ExitPdf());
    readBack(QXOCR_RecognizeOFD, ofd, "ofd.txt");
    EXPECT_TRUE(Listing(tmp_).empty());
}

// A one-page PDF of w x h points holding a filled square.
std::string MinimalPdf(int w, int h) {
    // Content stream drawing a filled rectangle at (100, 100), 300 by 300 points.
    const std::string content = "100 100 300 300 re f";
    // Catalog, page tree, page and content stream as objects 1 to 4; the stream's /Length is
    // computed from the content.
    return kvtest::pdf_document(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(w) + " " +
             std::to_string(h) + "] /Contents 4 0 R >>",
         "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
             "\nendstream"});
}

TEST_F(QxocrTest, PdfPageOverSixThousandPixelsBecomesAnImageOnlyPage) {
    // MediaBox 1512 x 1008 points at 72 points per inch is 21 x 14 inches, which at 300 dpi is
    // 6300 x 4200 pixels.
    ScriptWords();
    // 21 x 14 inches: 6300 x 4200 pixels at 300 dpi.
    const std::string pdf = Out("wide.pdf");
    std::ofstream(pdf, std::ios::binary) << MinimalPdf(1512, 1008);
    const std::string out = Out("wide.json");
    ASSERT_EQ(0, QXOCR_InitPdf());
    ASSERT_EQ(0, QXOCR_RecognizePDF(pdf.c_str(), out.c_str(), QXOCR_FORMAT_JSON, engine_,
                                    dir_.c_str(), tmp_.c_str()));
    EXPECT_EQ(0, QXOCR_ExitPdf());
    const std::string json = kvtest::read_file(out);
    // The page keeps its full width in the result rather than being scaled down.
    EXPECT_NE(std::string::npos, json.find("\"nWidth\" : 6300")) << json;
    // Neither segmentation nor recognition ran: the page is kept as an image only.
    EXPECT_EQ(0, fake::Seg().calls);
    EXPECT_TRUE(fake::Engine().calls.empty());
    EXPECT_TRUE(Listing(tmp_).empty());
}

TEST_F(QxocrTest, DocumentsThatDoNotOpenGiveAnErrorAndNoResult) {
    const std::string png = Png("page.png", TextPage(1));
    // A valid PDF's bytes, used below as an OFD that is not one.
    const std::string pdf = MinimalPdf(612, 792);
    // Writes `bytes` to a file under the scratch root and returns its path.
    const auto file = [this](const std::string& name, const std::string& bytes) {
        std::ofstream(Out(name), std::ios::binary) << bytes;
        return Out(name);
    };
    // Empty, header-only, non-PDF text, PNG bytes, a fifo and a missing path: each must fail to
    // open.
    const std::string pdfs[] = {file("empty.pdf", ""),
                                file("header.pdf", "%PDF-1.4\n"),
                                file("junk.pdf", "not a document"),
                                file("png.pdf", kvtest::read_file(png)),
                                Fifo(root_, "fifo.pdf"),
                                Out("missing.pdf")};
    const std::string ofds[] = {file("empty.ofd", ""), file("junk.ofd", "not a document"),
                                file("png.ofd", kvtest::read_file(png)), Fifo(root_, "fifo.ofd"),
                                file("pdf.ofd", pdf)};
    const std::string out = Out("doc.txt");
    ASSERT_EQ(0, QXOCR_InitPdf());
    for (const std::string& input : pdfs) {
        EXPECT_EQ(QXOCR_NOT_LOADED,
                  QXOCR_RecognizePDF(input.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                     dir_.c_str(), tmp_.c_str()))
            << input;
        // A failed document leaves no result file.
        EXPECT_FALSE(fs::exists(out)) << input;
    }
    for (const std::string& input : ofds) {
        EXPECT_EQ(QXOCR_NOT_LOADED,
                  QXOCR_RecognizeOFD(input.c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                     dir_.c_str(), tmp_.c_str()))
            << input;
        EXPECT_FALSE(fs::exists(out)) << input;
    }
    // A null input path is refused as a bad argument rather than as not loaded.
    EXPECT_EQ(QXOCR_BAD_ARGUMENT, QXOCR_RecognizePDF(nullptr, out.c_str(), QXOCR_FORMAT_TEXT,
                                                     engine_, dir_.c_str(), tmp_.c_str()));
    EXPECT_EQ(0, QXOCR_ExitPdf());
    EXPECT_EQ(QXOCR_BAD_ARGUMENT, QXOCR_RecognizeOFD(nullptr, out.c_str(), QXOCR_FORMAT_TEXT,
                                                     engine_, dir_.c_str(), tmp_.c_str()));
    // Documents have no fallback for a missing temporary directory.
    EXPECT_EQ(QXOCR_BAD_ARGUMENT,
              QXOCR_RecognizePDF(pdfs[2].c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                 dir_.c_str(), nullptr));
    EXPECT_EQ(QXOCR_BAD_ARGUMENT,
              QXOCR_RecognizeOFD(pdfs[2].c_str(), out.c_str(), QXOCR_FORMAT_TEXT, engine_,
                                 dir_.c_str(), nullptr));
    // None of these requests reached the recogniser.
    EXPECT_TRUE(fake::Engine().calls.empty());
    EXPECT_TRUE(Listing(tmp_).empty());
}

}  // namespace
