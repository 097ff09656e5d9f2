// Side-by-side figures of the whole SDK path (QXOCR_RecognizeFile, plain text)
// and Tesseract (eng, chi_sim) on the same rendered pages, clean and
// scan-simulated: character error rate and seconds per page.
//
// Pages are set in the fonts kept for evaluation (TeX Gyre Termes, Noto
// Serif CJK SC), never used to train. CER is the edit distance between the
// recognised text and the truth over code points with white space removed,
// divided by the truth's length, summed over all pages of a set.
//
// With --pages, the pages of chinese_page_gen (binary PGM with their true
// text beside them) are read instead, one line of figures per page.
//
// usage: ocr_side_by_side [WORK_FOLDER]
//        ocr_side_by_side --pages PAGE_FOLDER [WORK_FOLDER]
// (Tesseract from `tesseract` on PATH)
#include <iconv.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kvtest/files.h"
#include "kvtest/render.h"
#include "tolvern/qxocr.h"

namespace {

// 2480 pixels at 300 dpi is 8.27 inches, the width of an A4 sheet; the 1400-pixel height gives a
// short strip that holds the three lines each case sets.
constexpr int kDpi = 300;
constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 1400;
// The scan simulation that main applies to the second pass, in this order: turn, blur, speckle.
// The fixed seed makes the speckle repeat from run to run, so the scanned figures can be compared
// between runs.
constexpr double kScanSkewDegrees = 0.6;
constexpr double kScanSpeckle = 0.0015;
constexpr int kScanBlur = 1;
constexpr uint32_t kScanSeed = 20261213;
// main checks that this path exists before any page is rendered, so a missing font stops the run
// at the start.
const char kTermes[] = "/usr/share/texmf/fonts/opentype/public/tex-gyre/texgyretermes-regular.otf";

// A page set as one text block, one entry of `lines` per printed line; `chinese` chooses both the
// font and Tesseract's language.
struct PageCase {
    std::string name;
    bool chinese;
    std::vector<std::string> lines;
};

// There are two English and two Chinese cases, and main keeps only those whose `chinese` flag
// matches the set, so each set has two pages.
const std::vector<PageCase> kPages = {
    {"english-report",
     false,
     {"Quarterly report of the northern depot", "Deliveries rose by a tenth over the season,",
      "while stock held steady in every hall."}},
    {"english-letter",
     false,
     {"Dear customer, your order of March 14 has", "been shipped in two parcels; the second",
      "will follow within a week."}},
    {"chinese-report",
     true,
     {"北方仓库季度报告", "本季度送货量增加了十分之一，", "各仓库的库存保持稳定。"}},
    {"chinese-notice",
     true,
     {"关于调整办公时间的通知", "自下月起，每周五下午提前一小时下班。", "请各部门做好安排。"}},
};

// Decodes UTF-8 by its lead byte (n of 1 to 4) and leaves out space, newline, CR, tab and form
// feed, so line breaks and spacing never count as errors. Other white space, such as the
// ideographic space, is kept. Example: E4 B8 AD gives n=3 and a lead of 0x04, then (0x04<<6)|0x38
// = 0x138, then (0x138<<6)|0x2D = U+4E2D. A sequence cut off at the end is decoded from the bytes
// that are there.
std::u32string CodePoints(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; k < n && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
        i += n;
        if (cp != U' ' && cp != U'\n' && cp != U'\r' && cp != U'\t' && cp != U'\f') {
            out.push_back(cp);
        }
    }
    return out;
}

// Levenshtein distance that keeps one row; `diag` holds the previous row's entry at j-1 before it
// is overwritten. Time is |a|·|b| and memory is |b|+1. An empty `a` gives |b|. Example: "ab"
// against "b" gives 1.
size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

// Wall-clock time on the steady clock, so Tesseract's figure includes starting its process.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Sums errors and truth characters over pages, so a set's CER weights each page by its length
// rather than averaging the per-page rates.
struct Tally {
    size_t errors = 0, chars = 0;
    double seconds = 0;
    int pages = 0;
    void Add(const std::u32string& truth, const std::u32string& got, double s) {
        errors += EditDistance(truth, got);
        chars += truth.size();
        seconds += s;
        ++pages;
    }
    // Both quotients are guarded, so an empty tally prints zeros instead of dividing by zero.
    void Print(const char* engine, const char* set) const {
        std::printf("%-10s %-22s pages %d  CER %6.2f%%  %6.2f s/page\n", engine, set, pages,
                    chars ? 100.0 * errors / chars : 0.0, pages ? seconds / pages : 0.0);
    }
};

// Reads one page through the SDK and through Tesseract, adding to the tallies.
// Returns our and Tesseract's character error rates of the page, in percent.
std::pair<double, double> ReadPage(OcrEngine* engine, const std::string& image,
                                   const std::string& name, const std::u32string& truth,
                                   bool chinese, bool tesseract, const std::string& work,
                                   Tally* ours, Tally* theirs) {
    // The SDK's text file is taken as GB-encoded and turned into UTF-8 before it is decoded, while
    // Tesseract's file further down is decoded as UTF-8 directly.
    const std::string ourOut = work + "/" + name + ".ours.txt";
    auto start = std::chrono::steady_clock::now();
    QXOCR_RecognizeFile(image.c_str(), ourOut.c_str(), QXOCR_FORMAT_TEXT, engine, work.c_str(),
                        work.c_str());
    // The tally is copied before Add so that this page's own errors are the difference.
    const Tally before = *ours;
    ours->Add(truth, CodePoints(kvtest::utf8_of_gb(kvtest::read_file(ourOut))), Seconds(start));
    // An empty truth gives 0 % instead of dividing by zero.
    const double ourRate =
        truth.empty() ? 0.0 : 100.0 * (ours->errors - before.errors) / truth.size();
    double theirRate = 0.0;
    if (tesseract) {
        const std::string base = work + "/" + name + ".tess";
        // OMP_THREAD_LIMIT=1 keeps Tesseract to one thread. Tesseract writes to `base` with ".txt"
        // appended, which is the name read back below. Paths are single-quoted for the shell, and
        // all of its output is discarded.
        const std::string command = "OMP_THREAD_LIMIT=1 tesseract '" + image + "' '" + base +
                                    "' -l " + (chinese ? "chi_sim" : "eng") + " >/dev/null 2>&1";
        start = std::chrono::steady_clock::now();
        const int rc = std::system(command.c_str());
        const double s = Seconds(start);
        const size_t errorsBefore = theirs->errors;
        // A failed run counts as an empty reading, so every truth character is an error and the
        // page scores 100 %.
        theirs->Add(truth, rc == 0 ? CodePoints(kvtest::read_file(base + ".txt")) : U"", s);
        theirRate = truth.empty() ? 0.0 : 100.0 * (theirs->errors - errorsBefore) / truth.size();
    }
    return {ourRate, theirRate};
}

// Binary PGM (P5, 8 bit) as a grey image; false when it is not one.
bool ReadPgm(const std::string& path, kvtest::Image* image) {
    // The header fields are read with >>, so they must be separated by white space. The one get()
    // consumes the single byte after maxval, so the pixel data starts exactly at the next byte.
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> image->width >> image->height >> maxval;
    in.get();
    // Only 8-bit greys (maxval 255) with a positive size are accepted.
    if (!in || magic != "P5" || maxval != 255 || image->width <= 0 || image->height <= 0) {
        return false;
    }
    image->format = kvtest::PixelFormat::Grey8;
    image->stride = image->width;
    image->data.resize(static_cast<size_t>(image->width) * image->height);
    in.read(reinterpret_cast<char*>(image->data.data()),
            static_cast<std::streamsize>(image->data.size()));
    // Returns false when the file holds fewer than width × height pixel bytes.
    return static_cast<bool>(in);
}

// The pages of chinese_page_gen, each as a PNG file through the SDK.
int ReadPageFolder(OcrEngine* engine, const std::string& pages, const std::string& work,
                   bool tesseract) {
    // Only .pgm files are taken, and they are sorted by path so that rows come out in a stable
    // order.
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(pages)) {
        if (e.path().extension() == ".pgm") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "no PGM pages in %s (make them with chinese_page_gen)\n",
                     pages.c_str());
        return 1;
    }
    std::printf("%-32s %9s %9s %9s %9s\n", "page", "our CER", "our s", "tess CER", "tess s");
    Tally ours, theirs;
    for (const auto& file : files) {
        kvtest::Image image;
        // A file that is not a binary 8-bit PGM is skipped without a row and without counting.
        if (!ReadPgm(file.string(), &image)) continue;
        const std::string name = file.stem().string();
        // The truth is the .txt file with the same stem beside the PGM.
        std::filesystem::path truthPath = file;
        truthPath.replace_extension(".txt");
        // Each page goes to both readers as a PNG written in the work folder under the page's
        // stem.
        const std::string png = work + "/" + name + ".png";
        kvtest::write_png(image, png);
        // The seconds so far are noted so that each row shows this page's time alone.
        const double ourBefore = ours.seconds, theirBefore = theirs.seconds;
        // `chinese` is always true here, so Tesseract reads every page of the folder with chi_sim.
        const auto [ourRate, theirRate] =
            ReadPage(engine, png, name, CodePoints(kvtest::read_file(truthPath.string())), true,
                     tesseract, work, &ours, &theirs);
        std::printf("%-32s %8.2f%% %9.2f %8.2f%% %9.2f\n", name.c_str(), ourRate,
                    ours.seconds - ourBefore, theirRate, theirs.seconds - theirBefore);
    }
    ours.Print("tolvern", "all pages");
    if (tesseract) theirs.Print("tesseract", "all pages");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string pages;
    std::vector<std::string> args(argv + 1, argv + argc);
    // --pages is recognised only as the first argument; it and its folder are erased, so a
    // following argument becomes the work folder.
    if (!args.empty() && args[0] == "--pages") {
        if (args.size() < 2) {
            std::fprintf(stderr, "usage: ocr_side_by_side --pages PAGE_FOLDER [WORK_FOLDER]\n");
            return 2;
        }
        pages = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    // Without a work folder, /tmp/ocr_side_by_side is used. create_directories throws if the
    // folder cannot be made.
    const std::string work = !args.empty() ? args[0] : "/tmp/ocr_side_by_side";
    std::filesystem::create_directories(work);
    const std::string cjkFont = kvtest::find_font("NotoSerifCJK-Regular.ttc");
    if (cjkFont.empty() || !std::filesystem::exists(kTermes)) {
        std::fprintf(stderr, "needs fonts-noto-cjk and tex-gyre (TeX Gyre Termes)\n");
        return 1;
    }
    // Tesseract counts as present when `tesseract --version` exits with 0; otherwise its columns
    // and totals are left out.
    const bool tesseract = std::system("tesseract --version >/dev/null 2>&1") == 0;
    if (!tesseract) std::fprintf(stderr, "tesseract not found: its columns are left out\n");

    OcrEngine* engine = nullptr;
    // Only a null engine stops the run. A nonzero answer with an engine is reported, and the run
    // goes on.
    const int init = QXOCR_SDKInitialize(&engine);
    if (engine == nullptr) {
        std::fprintf(stderr, "engine did not start (%d)\n", init);
        return 1;
    }
    if (init != 0) std::fprintf(stderr, "engine kinds answered %d\n", init);

    // Folder mode returns here, after the engine is released, and never renders the built-in
    // pages.
    if (!pages.empty()) {
        const int rc = ReadPageFolder(engine, pages, work, tesseract);
        QXOCR_SDKExit(engine);
        return rc;
    }
    // Four sets are run, clean before scanned and English before Chinese, each with fresh tallies.
    for (const bool scanned : {false, true}) {
        for (const bool chinese : {false, true}) {
            Tally ours, theirs;
            for (const PageCase& pc : kPages) {
                if (pc.chinese != chinese) continue;
                kvtest::Page page(kPageWidth, kPageHeight, kDpi);
                const kvtest::TextStyle style{chinese ? cjkFont : kTermes, 14.0};
                // The text is set at (200, 200), one line per entry.
                page.text_block(200, 200, pc.lines, style);
                if (scanned) {
                    page.rotate(kScanSkewDegrees);
                    page.blur(kScanBlur);
                    page.speckle(kScanSpeckle, kScanSeed);
                }
                // The truth lines are joined without separators; CodePoints drops white space from
                // both sides anyway.
                std::string truthText;
                for (const std::string& l : pc.lines) truthText += l;
                const std::u32string truth = CodePoints(truthText);
                // The "-scan" suffix keeps clean and scanned images, and ReadPage's output files,
                // apart.
                const std::string image = work + "/" + pc.name + (scanned ? "-scan" : "") + ".png";
                kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8), image);

                // The per-page rates are not used here; only the set totals are printed.
                ReadPage(engine, image, pc.name + (scanned ? "-scan" : ""), truth, chinese,
                         tesseract, work, &ours, &theirs);
            }
            const std::string set =
                std::string(chinese ? "chinese" : "english") + (scanned ? " scanned" : " clean");
            ours.Print("tolvern", set.c_str());
            if (tesseract) theirs.Print("tesseract", set.c_str());
        }
    }
    QXOCR_SDKExit(engine);
    return 0;
}
