// Reads the real scans of ../shared/data/realscan (journal lines, book pages,
// receipts, forms) through the SDK (QXOCR_RecognizeFile, plain text, as the
// `ocr` program reads an image) and through glyphcore (OcrLayoutPage and
// OcrRecognizeBoxes, the Latin recogniser alone unless --mixed), beside
// Tesseract (eng) and ocrad when they are installed.
//
// Lines and book pages are scored by character error rate with white space
// collapsed to one space; receipts and forms by order-free word recall and
// precision, case-folded; the generated office pages (office_page_gen, read
// with --office DIR) both ways, with word recall per kind of page and per
// scan version. Peers' outputs and CPU seconds are kept in the work
// folder and reused, so a rerun only reads with ours; our outputs are left
// there too (out/ENGINE/SET/NAME.txt) with a table of every image's scores
// (SET.tsv).
//
// usage: realscan_bench [--data DIR] [--work DIR] [--office DIR]
//                       [--set uw3,oldbooks,sroie,funsd,office]
//                       [--first N] [--only SUBSTRING] [--half 0|1] [--margin PX]
//                       [--worst K]
//                       [--engines sdk,glyph,tess,ocrad] [--mixed] [--jobs N]
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "image/image_files.h"
#include "kvtest/files.h"
#include "kvtest/render.h"
#include "page_fixture.h"
#include "scoring.h"
#include "tolvern/qxocr.h"

// The process environment, handed to posix_spawnp so peers inherit it, including the
// OMP_THREAD_LIMIT that main sets before any peer starts.
extern char** environ;

namespace fs = std::filesystem;

namespace {

// Office pages are scored both ways: their words in any order, and their
// characters against the truth's reading order.
enum class Score { Characters, Words, Both };

// One benchmark set: which file extensions count as its images and how readings are scored; its
// name also picks the truth file's extension in ListSet and its folder under the data directory.
struct SetInfo {
    const char* name;
    const char* extension;  // of the images
    Score score;
    // Null for sets of one image format; only the office set adds .jpg beside .png.
    const char* otherExtension = nullptr;  // a second kind of image file in the set
};

// Sets run in this order; office is skipped unless it is named with --set or its folder is given
// with --office.
const SetInfo kSets[] = {
    {"uw3", ".png", Score::Characters},      {"oldbooks", ".png", Score::Characters},
    {"sroie", ".jpg", Score::Words},         {"funsd", ".png", Score::Words},
    {"office", ".png", Score::Both, ".jpg"},
};

// Indices matter: 0 and 1 are read in-process by ReadWithOurs, 2 and 3 are external programs run
// by ReadWithPeers, and kEngineCount must equal the number of names here.
const char* const kEngines[] = {"sdk", "glyph", "tess", "ocrad"};
constexpr int kEngineCount = 4;

// Command-line settings, filled by main and read by every stage; an empty sets or engines set
// means all of them.
struct Options {
    std::string data, work = "/tmp/realscan_bench";
    std::string office;  // the generated office pages (office_page_gen)
    std::set<std::string> sets, engines;
    std::string only;
    // first limits the images kept per set (0 keeps all), worst the images PrintWorst lists (0 or
    // less prints none), jobs the peer processes running at once.
    int first = 0, margin = 0, worst = 8, jobs = 1;
    // -1 keeps every image; parity is taken over all listed images before --only and --first
    // filter them.
    int half = -1;  // 0 or 1: only the images of that parity in name order
    bool mixed = false;
};

// One scan and the text it should read as; for receipts and forms the truth is already reduced to
// plain text by ReceiptTruth or FormTruth.
struct Item {
    std::string name;  // relative path with '/' as '_', no extension
    fs::path image;
    std::string truth;  // UTF-8
};

// An engine's result for one image; done stays false when the image was not read, and such images
// show as '-' in SET.tsv and are left out of every tally.
struct Reading {
    bool done = false;
    std::string text;
    // Wall-clock seconds for our engines, CPU seconds of the child process for peers.
    double seconds = 0;
};

// Elapsed seconds on the steady clock, which never goes backwards, so a clock change during a read
// cannot distort it.
double Seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A comma-separated list into its parts, dropping empty ones: "uw3,,funsd," gives uw3 and funsd.
std::vector<std::string> Split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream ss(list);
    std::string part;
    while (std::getline(ss, part, ',')) {
        if (!part.empty()) out.push_back(part);
    }
    return out;
}

// The images of one set with their true text, in name order.
std::vector<Item> ListSet(const fs::path& folder, const SetInfo& set, const Options& options) {
    // Every regular file under the folder, at any depth, whose extension matches the set.
    std::vector<fs::path> images;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string file = e.path().filename().string();
        const fs::path ext = e.path().extension();
        if (e.is_regular_file() &&
            (ext == set.extension || (set.otherExtension && ext == set.otherExtension))) {
            images.push_back(e.path());
        }
    }
    // Sorting the full paths fixes the name order that --half and --first depend on, so reruns
    // pick the same images.
    std::sort(images.begin(), images.end());
    std::vector<Item> items;
    for (size_t index = 0; index < images.size(); ++index) {
        const fs::path& image = images[index];
        // Parity comes from the position among all images, before --only or a missing truth drops
        // any, so --half 0 and --half 1 together cover every image.
        if (options.half >= 0 && static_cast<int>(index % 2) != options.half) continue;
        Item item;
        item.image = image;
        std::string relative = fs::relative(image, folder).string();
        // Strips the image extension, keeping the path relative to the set folder.
        relative = relative.substr(0, relative.size() - image.extension().string().size());
        const bool uw3 = std::strcmp(set.name, "uw3") == 0;
        // uw3 images end in .bin.png; the .bin is dropped too, so "a/x.bin.png" looks for truth
        // "a/x.gt.txt" and is named a_x.
        if (uw3 && relative.size() > 4 && relative.ends_with(".bin")) {
            relative.resize(relative.size() - 4);
        }
        fs::path truth = folder / (relative + (uw3                                   ? ".gt.txt"
                                               : std::strcmp(set.name, "sroie") == 0 ? ".csv"
                                               : std::strcmp(set.name, "funsd") == 0 ? ".json"
                                                                                     : ".txt"));
        // Flattening the path lets the name serve as a single file name in the out and peer
        // folders.
        std::replace(relative.begin(), relative.end(), '/', '_');
        item.name = relative;
        if (!options.only.empty() && item.name.find(options.only) == std::string::npos) continue;
        // Images without a truth file are reported on stderr and skipped rather than scored.
        if (!fs::exists(truth)) {
            std::fprintf(stderr, "%s: no truth %s\n", image.c_str(), truth.c_str());
            continue;
        }
        const std::string text = kvtest::read_file(truth);
        // Receipt CSV and form JSON truths become plain text here, so scoring compares text with
        // text; other sets use the file as it is.
        item.truth = std::strcmp(set.name, "sroie") == 0   ? realscan::ReceiptTruth(text)
                     : std::strcmp(set.name, "funsd") == 0 ? realscan::FormTruth(text)
                                                           : text;
        items.push_back(std::move(item));
        // --first counts images actually kept, after the --only and truth checks.
        if (options.first > 0 && static_cast<int>(items.size()) >= options.first) break;
    }
    return items;
}

// The image as 8-bit grey with `margin` pixels of white around it; false when
// it cannot be read.
bool LoadGrey(const fs::path& path, int margin, kvtest::Image* out) {
    // kind and dpi are preset before the call; the loop below treats kind 2 as 8-bit RGB, kind 1
    // as 8-bit grey and any other kind as packed one-bit pixels.
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, kind = 1, dpi = 300;
    // On failure any buffer that was returned is freed; std::free on null does nothing.
    if (LoadImageFile(&pixels, &w, &h, &kind, &dpi, path.c_str()) != 0 || pixels == nullptr) {
        std::free(pixels);
        return false;
    }
    // The picture grows by the margin on every side: a 1000 by 800 image with --margin 20 becomes
    // 1040 by 840.
    out->width = w + 2 * margin;
    out->height = h + 2 * margin;
    out->stride = out->width;
    out->format = kvtest::PixelFormat::Grey8;
    out->dpi = dpi;
    // Every pixel starts white, so the margin stays white and only the inner rectangle is copied
    // over.
    out->data.assign(static_cast<size_t>(out->width) * out->height, 255);
    for (int y = 0; y < h; ++y) {
        // The destination row is offset by the margin both down and across.
        uint8_t* row = out->row(y + margin) + margin;
        for (int x = 0; x < w; ++x) {
            const size_t at = static_cast<size_t>(y) * w + x;
            if (kind == 2) {
                const uint8_t* p = pixels + 3 * at;
                // Integer luma weights 0.299, 0.587 and 0.114: pure red (255, 0, 0) gives 299 *
                // 255 / 1000 = 76.
                row[x] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
            } else if (kind == 1) {
                row[x] = pixels[at];
            } else {
                // Bits are read most significant first from one continuous stream indexed by y * w
                // + x, with no padding per row; a set bit becomes white (255).
                row[x] = (pixels[at / 8] >> (7 - at % 8)) & 1 ? 255 : 0;
            }
        }
    }
    std::free(pixels);
    return true;
}

// Binary PGM (P5) with maxval 255; the pixels go out as one block, which matches the rows because
// LoadGrey sets stride equal to width.
bool WritePgm(const kvtest::Image& image, const fs::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << image.width << " " << image.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(image.data.data()),
              static_cast<std::streamsize>(image.data.size()));
    return static_cast<bool>(out);
}

// Encodes one code point as one to three bytes of UTF-8: 0xE9 becomes 0xC3 0xA9, that is 0xC0 |
// (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// glyphcore on the grey image: layout, then every box read; UTF-8 text.
std::string ReadWithGlyphcore(OcrEngine* engine, const kvtest::Image& grey, bool mixed) {
    // Layout fills page and boxes; once layout succeeds both are freed at the end whatever
    // recognition does.
    PackedBitmap* page = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    std::string text;
    // A failed layout yields empty text, which scores as an empty reading.
    if (OcrLayoutPage(engine, grey.data.data(), grey.width, grey.height, 1, 1, 0, &page, &boxes,
                      &count) != 0) {
        return text;
    }
    OcrBlock* blocks = nullptr;
    int orientation = 0;
    // Recognition runs only when layout found boxes; count is passed by pointer and afterwards
    // gives the number of blocks walked below.
    if (count > 0 &&
        OcrRecognizeBoxes(engine, page, 0, 0, boxes, &count, &blocks, &orientation, nullptr) == 0) {
        for (int b = 0; b < count; ++b) {
            std::vector<std::vector<uint16_t>> lines;
            for (int l = 0; l < blocks[b].lineCount; ++l) {
                std::vector<uint16_t> codes;
                // A line with a null text pointer becomes an empty line; codes end at the first
                // zero.
                for (const uint16_t* p = blocks[b].lines[l].text; p != nullptr && *p != 0; ++p) {
                    codes.push_back(*p);
                }
                lines.push_back(codes);
            }
            // In mixed mode each block's lines are decoded as Chinese GB by CodesToUtf8, and this
            // loop adds no newlines of its own.
            if (mixed) {
                text += glyphcore::pages::CodesToUtf8(lines, OCR_KIND_CHINESE_GB);
                continue;
            }
            for (const auto& line : lines) {
                // Otherwise each 16-bit code is taken as a Unicode value, codes 0x80 to 0x9F
                // become '?', and each line ends with a newline.
                for (uint16_t code : line)
                    AppendUtf8(code >= 0x80 && code < 0xA0 ? '?' : code, &text);
                text += '\n';
            }
        }
        // Blocks are released only when recognition succeeded and so allocated them.
        OcrFreeBlocks(blocks, count);
    }
    OcrFree(page);
    OcrFree(boxes);
    return text;
}

// A peer run waiting for its process: where its text and seconds go.
struct PeerRun {
    // Stays -1 until a spawn succeeds; only runs with a positive pid are kept and waited for.
    pid_t pid = -1;
    fs::path text, seconds;
    // For both peers this is the same path as text: tesseract writes BASE.txt itself and ocrad's
    // standard output is opened on the text file.
    std::string produced;  // the file the peer writes its text to
};

// Starts a peer with its standard output in `stdoutFile` (or /dev/null).
pid_t Spawn(const std::vector<std::string>& args, const std::string& stdoutFile) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Descriptor 1 is opened on stdoutFile, created or truncated, before the program starts, so a
    // rerun overwrites old text.
    posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // The peer's standard error is discarded.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    // The strings in args outlive the spawn, so pointers into them can serve as argv; the list
    // ends with a null.
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // posix_spawnp searches PATH for argv[0]; any failure is reported as pid -1.
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Waits for one peer run, keeping its text and CPU seconds in the cache.
void Reap(std::vector<PeerRun>* running) {
    int status = 0;
    rusage usage{};
    // Waits for any child; the usage filled in is that child's own user and system time.
    const pid_t pid = wait4(-1, &status, 0, &usage);
    auto it = std::find_if(running->begin(), running->end(),
                           [pid](const PeerRun& r) { return r.pid == pid; });
    // A pid that is not in the list is ignored.
    if (it == running->end()) return;
    // Seconds plus microseconds of user and system time: 1 s 250000 us user and 0 s 500000 us
    // system give 1.75.
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       1e-6 * (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    // A peer that wrote nothing still gets an empty text file, so the image counts as read with
    // empty output.
    std::string text = kvtest::exists(it->produced) ? kvtest::read_file(it->produced) : "";
    if (it->produced != it->text.string()) fs::remove(it->produced);
    kvtest::write_text(it->text, text);
    // The .s file is written after the text and marks the image as cached: ReadWithPeers skips
    // images that have one and reads back only those.
    kvtest::write_text(it->seconds, std::to_string(cpu));
    running->erase(it);
}

// A program counts as installed when "PROGRAM --version" starts from PATH and exits with status 0.
bool Installed(const char* program) {
    const pid_t pid = Spawn({program, "--version"}, "/dev/null");
    int status = 0;
    return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// Per-engine sums over a set; CER and word rates are pooled from these counts, not averaged per
// image, so one image of 10 characters with 5 errors and one of 990 with 5 errors give 1%, not
// 25.25%.
struct EngineTally {
    int images = 0, empty = 0;
    size_t errors = 0, chars = 0;
    realscan::WordMatch words;
    double seconds = 0;
};

// An image's rate in percent: CER, or for word sets (and office pages) the
// words missed; `cer` receives the CER of an office page.
double Rate(Score score, const std::string& truth, const std::string& text, EngineTally* tally,
            double* cer) {
    // For Characters and Both, the edit distance over normalised code points is added to the
    // tally: 6 edits against 200 truth characters give a CER of 3%.
    if (score != Score::Words) {
        const std::u32string t = realscan::Normalise(truth);
        const size_t e = realscan::EditDistance(t, realscan::Normalise(text));
        tally->errors += e;
        tally->chars += t.size();
        *cer = t.empty() ? 0.0 : 100.0 * e / t.size();
        // Characters sets stop here; Both goes on to score words too and returns the word miss
        // rate, leaving the CER in *cer.
        if (score == Score::Characters) return *cer;
    }
    // Words are matched in any order, and the tally gets the sums that recall and precision are
    // later taken from.
    const realscan::WordMatch m = realscan::MatchWords(truth, text);
    tally->words.truthWords += m.truthWords;
    tally->words.readWords += m.readWords;
    tally->words.matched += m.matched;
    // The percent of truth words not matched: 17 of 20 matched gives 15; a truth with no words
    // gives 0.
    return m.truthWords ? 100.0 * (m.truthWords - m.matched) / m.truthWords : 0.0;
}

// Shortens normalised text for display; length counts bytes of UTF-8 output, and "..." is added
// only when more text remains.
std::string Snippet(const std::string& text, size_t length) {
    std::string out;
    for (char32_t c : realscan::Normalise(text)) {
        if (out.size() >= length) {
            out += "...";
            break;
        }
        AppendUtf8(c, &out);
    }
    return out;
}

// Office pages are named KIND-DOC-VERSION: word recall of each kind and of
// each version, per engine.
void PrintGroups(const std::vector<Item>& items,
                 const std::vector<std::map<std::string, Reading>>& readings, const bool* use) {
    // Pass 0 groups by kind, pass 1 by version.
    for (int part = 0; part < 2; ++part) {
        std::map<std::string, std::vector<realscan::WordMatch>> groups;
        for (size_t i = 0; i < items.size(); ++i) {
            const std::string& name = items[i].name;
            // For "invoice-12-scan2", last is the final dash and doc the one before it, giving
            // kind "invoice" and version "scan2"; a name with no dash is skipped.
            const size_t last = name.rfind('-');
            const size_t doc = last == std::string::npos ? last : name.rfind('-', last - 1);
            if (doc == std::string::npos) continue;
            const std::string key = part == 0 ? name.substr(0, doc) : name.substr(last + 1);
            auto& tally = groups[key];
            // Each group keeps one WordMatch per engine index.
            tally.resize(kEngineCount);
            for (int e = 0; e < kEngineCount; ++e) {
                auto it = readings[i].find(kEngines[e]);
                // Unused engines and unread images add nothing to a group.
                if (!use[e] || it == readings[i].end() || !it->second.done) continue;
                const realscan::WordMatch m = realscan::MatchWords(items[i].truth, it->second.text);
                tally[e].truthWords += m.truthWords;
                tally[e].readWords += m.readWords;
                tally[e].matched += m.matched;
            }
        }
        std::printf("  word recall by %s:\n", part == 0 ? "kind" : "version");
        for (const auto& [key, tally] : groups) {
            std::printf("    %-14s", key.c_str());
            for (int e = 0; e < kEngineCount; ++e) {
                // An engine with no truth words in a group prints nothing for it.
                if (!use[e] || tally[e].truthWords == 0) continue;
                std::printf("  %s %6.2f%%", kEngines[e],
                            100.0 * tally[e].matched / tally[e].truthWords);
            }
            std::printf("\n");
        }
    }
}

// The folder of a set's peer readings.
fs::path PeerFolder(const fs::path& work, int e, const std::string& marginTag, const SetInfo& set) {
    // One folder per engine, margin and set, e.g. WORK/peers/tess-m20/uw3, so readings at
    // different margins are cached apart.
    return work / "peers" / (std::string(kEngines[e]) + marginTag) / set.name;
}

// Peers read each image, from the cache or in parallel processes; their
// readings go into `readings`.
void ReadWithPeers(const SetInfo& set, const Options& options, const std::vector<Item>& items,
                   const std::string& marginTag, const bool* use,
                   std::vector<std::map<std::string, Reading>>* readings) {
    const fs::path work = options.work;
    std::vector<PeerRun> running;
    for (size_t i = 0; i < items.size(); ++i) {
        // Only the peers, indices 2 and 3.
        for (int e = 2; e < kEngineCount; ++e) {
            if (!use[e]) continue;
            const fs::path dir = PeerFolder(work, e, marginTag, set);
            fs::create_directories(dir);
            PeerRun run;
            run.text = dir / (items[i].name + ".txt");
            run.seconds = dir / (items[i].name + ".s");
            // A .s file means this image was read in an earlier run; it is not read again.
            if (fs::exists(run.seconds)) continue;
            // Both peers read the same grey picture (ocrad needs a PNM file).
            kvtest::Image grey;
            // An image that cannot be loaded gets no .s file and so no reading.
            if (!LoadGrey(items[i].image, options.margin, &grey)) continue;
            // The PGM sits in the engine's own peer folder and is deleted once every run has
            // finished.
            const fs::path pgm = dir / (items[i].name + ".pgm");
            WritePgm(grey, pgm);
            // tesseract takes an output base and appends .txt itself; ocrad prints its text, which
            // Spawn sends to the text file.
            if (e == 2) {
                const std::string base = (dir / items[i].name).string();
                run.produced = base + ".txt";
                run.pid = Spawn({"tesseract", pgm.string(), base, "-l", "eng"}, "/dev/null");
            } else {
                run.produced = run.text.string();
                run.pid = Spawn({"ocrad", pgm.string()}, run.produced);
            }
            // A failed spawn is dropped, leaving that image unread for the engine; the loop that
            // follows waits until fewer than --jobs runs are live before the next start.
            if (run.pid > 0) running.push_back(run);
            while (static_cast<int>(running.size()) >= options.jobs) Reap(&running);
        }
    }
    while (!running.empty()) Reap(&running);
    // All peers have finished by now, so the PGM files can be removed.
    for (int e = 2; e < kEngineCount; ++e) {
        const fs::path dir = PeerFolder(work, e, marginTag, set);
        if (!use[e] || !fs::exists(dir)) continue;
        for (const auto& f : fs::directory_iterator(dir)) {
            if (f.path().extension() == ".pgm") fs::remove(f.path());
        }
    }
    // Readings come from the cache, whether made now or earlier; an image counts only when its .s
    // file exists.
    for (size_t i = 0; i < items.size(); ++i) {
        for (int e = 2; e < kEngineCount; ++e) {
            if (!use[e]) continue;
            const fs::path dir = PeerFolder(work, e, marginTag, set);
            const fs::path seconds = dir / (items[i].name + ".s");
            if (!fs::exists(seconds)) continue;
            Reading& r = (*readings)[i][kEngines[e]];
            r.done = true;
            r.text = kvtest::read_file(dir / (items[i].name + ".txt"));
            // The cached CPU seconds, parsed back with atof.
            r.seconds = std::atof(kvtest::read_file(seconds).c_str());
        }
    }
}

// Our two engines read each image: the SDK from the file, glyphcore from
// the grey picture; each text is kept in OUT/ENGINE/SET.
void ReadWithOurs(const SetInfo& set, const Options& options, const std::vector<Item>& items,
                  OcrEngine* sdk, OcrEngine* glyph, const bool* use,
                  std::vector<std::map<std::string, Reading>>* readings) {
    // Only the SDK (0) and glyphcore (1); unlike the peers, their outputs are never reused but
    // read anew each run.
    for (int e = 0; e < 2; ++e) {
        if (!use[e]) continue;
        const fs::path dir = fs::path(options.work) / "out" / kEngines[e] / set.name;
        fs::create_directories(dir);
        for (size_t i = 0; i < items.size(); ++i) {
            Reading& r = (*readings)[i][kEngines[e]];
            const fs::path out = dir / (items[i].name + ".txt");
            // The SDK reads the image file itself; with a margin it is given a padded grey PNG
            // written for this call only.
            if (e == 0) {
                fs::path input = items[i].image;
                if (options.margin > 0) {
                    kvtest::Image grey;
                    if (!LoadGrey(items[i].image, options.margin, &grey)) continue;
                    input = dir / (items[i].name + ".png");
                    kvtest::write_png(grey, input.string());
                }
                // The SDK writes GB-coded text to NAME.gb; it is removed before the call so a
                // stale file cannot pass for this run's output.
                const fs::path gb = dir / (items[i].name + ".gb");
                fs::remove(gb);
                // The timing covers the SDK call alone, as wall-clock time.
                const auto start = std::chrono::steady_clock::now();
                QXOCR_RecognizeFile(input.c_str(), gb.c_str(), QXOCR_FORMAT_TEXT, sdk, dir.c_str(),
                                    dir.c_str());
                r.seconds = Seconds(start);
                // No output file gives empty text; otherwise the GB bytes are converted to UTF-8
                // for scoring.
                r.text = kvtest::exists(gb) ? kvtest::utf8_of_gb(kvtest::read_file(gb)) : "";
                fs::remove(gb);
                // Neither the padded PNG nor the .gb file stays in the out folder.
                if (options.margin > 0) fs::remove(input);
            } else {
                // glyphcore gets the grey image in memory, padded as the peers' PGM is; loading
                // falls outside the timing.
                kvtest::Image grey;
                if (!LoadGrey(items[i].image, options.margin, &grey)) continue;
                const auto start = std::chrono::steady_clock::now();
                r.text = ReadWithGlyphcore(glyph, grey, options.mixed);
                r.seconds = Seconds(start);
            }
            // An image that failed to load above never reaches this and stays unread.
            r.done = true;
            // The text stays as OUT/ENGINE/SET/NAME.txt for inspection.
            kvtest::write_text(out, r.text);
        }
    }
}

// Scores every image per engine into SET.tsv and the tallies; `rates` gets
// each image's rate (-1 where unread).
void ScoreSet(const SetInfo& set, const Options& options, const std::vector<Item>& items,
              const std::string& marginTag, const bool* use,
              const std::vector<std::map<std::string, Reading>>& readings, EngineTally* tallies,
              std::vector<std::vector<double>>* rates) {
    // One row per engine, one entry per image; -1 marks images with no reading.
    rates->assign(kEngineCount, std::vector<double>(items.size(), -1));
    // The margin tag keeps tables of different margins apart, e.g. uw3-m20.tsv.
    std::ofstream tsv(fs::path(options.work) / (std::string(set.name) + marginTag + ".tsv"));
    tsv << "image";
    for (int e = 0; e < kEngineCount; ++e) {
        if (!use[e]) continue;
        // Character sets get a CER column, word and Both sets a miss column, and Both adds a CER
        // column after it.
        tsv << '\t' << kEngines[e] << (set.score == Score::Characters ? " cer%" : " miss%");
        if (set.score == Score::Both) tsv << '\t' << kEngines[e] << " cer%";
    }
    tsv << '\n';
    for (size_t i = 0; i < items.size(); ++i) {
        tsv << items[i].name;
        for (int e = 0; e < kEngineCount; ++e) {
            if (!use[e]) continue;
            const auto it = readings[i].find(kEngines[e]);
            if (it == readings[i].end() || !it->second.done) {
                // Unread cells get '-' in each of the engine's columns so rows stay aligned with
                // the header.
                tsv << (set.score == Score::Both ? "\t-\t-" : "\t-");
                continue;
            }
            const Reading& r = it->second;
            EngineTally& t = tallies[e];
            double cer = 0;
            (*rates)[e][i] = Rate(set.score, items[i].truth, r.text, &t, &cer);
            // The image counts toward the tally only when read; empty counts readings with nothing
            // left after normalising.
            ++t.images;
            t.empty += realscan::Normalise(r.text).empty();
            t.seconds += r.seconds;
            char cell[32];
            std::snprintf(cell, sizeof cell, "\t%.2f", (*rates)[e][i]);
            tsv << cell;
            if (set.score == Score::Both) {
                std::snprintf(cell, sizeof cell, "\t%.2f", cer);
                tsv << cell;
            }
        }
        tsv << '\n';
    }
}

void PrintTallies(const SetInfo& set, size_t images, const std::string& marginTag, const bool* use,
                  const EngineTally* tallies) {
    std::printf("\n%s%s: %zu images%s\n", set.name, marginTag.c_str(), images,
                set.score != Score::Characters ? " (words case-folded, any order)" : "");
    for (int e = 0; e < kEngineCount; ++e) {
        const EngineTally& t = tallies[e];
        if (!use[e] || t.images == 0) continue;
        // Pooled CER from the tally's error and character sums.
        if (set.score == Score::Characters) {
            std::printf("  %-6s CER %6.2f%%  (%zu of %zu)", kEngines[e],
                        t.chars ? 100.0 * t.errors / t.chars : 0.0, t.errors, t.chars);
        } else {
            // Both sets print a CER line and then the word line for the same engine.
            if (set.score == Score::Both) {
                std::printf("  %-6s CER %6.2f%%\n", kEngines[e],
                            t.chars ? 100.0 * t.errors / t.chars : 0.0);
            }
            std::printf("  %-6s recall %6.2f%%  precision %6.2f%%  (%zu of %zu, %zu read)",
                        kEngines[e],
                        t.words.truthWords ? 100.0 * t.words.matched / t.words.truthWords : 0.0,
                        t.words.readWords ? 100.0 * t.words.matched / t.words.readWords : 0.0,
                        t.words.matched, t.words.truthWords, t.words.readWords);
        }
        // Seconds per read image: CPU time of the child for peers, wall-clock time for ours.
        std::printf("  %.3f s/image%s  empty %d\n", t.seconds / t.images, e >= 2 ? " cpu" : "",
                    t.empty);
    }
}

// The images our engines read worst, with the text of short ones.
void PrintWorst(const SetInfo& set, const Options& options, const std::vector<Item>& items,
                const bool* use, const std::vector<std::map<std::string, Reading>>& readings,
                const std::vector<std::vector<double>>& rates) {
    // Only our engines are ranked.
    for (int e = 0; e < 2; ++e) {
        if (!use[e] || options.worst <= 0) continue;
        std::vector<size_t> order;
        for (size_t i = 0; i < items.size(); ++i) {
            // Rates above zero only: unread images (-1) and perfect ones are left out.
            if (rates[e][i] > 0) order.push_back(i);
        }
        // Highest rate first; the list is then cut to --worst entries.
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return rates[e][a] > rates[e][b]; });
        if (order.size() > static_cast<size_t>(options.worst)) order.resize(options.worst);
        std::printf("  worst of %s:\n", kEngines[e]);
        for (size_t i : order) {
            std::printf("    %-28s %6.2f%%", items[i].name.c_str(), rates[e][i]);
            // Character sets with truths under 400 bytes also show the start of truth and reading;
            // every listed image was read, so at() finds its reading.
            if (set.score == Score::Characters && items[i].truth.size() < 400) {
                std::printf("  \"%s\" -> \"%s\"", Snippet(items[i].truth, 90).c_str(),
                            Snippet(readings[i].at(kEngines[e]).text, 90).c_str());
            }
            std::printf("\n");
        }
    }
}

// Runs one set end to end: list images, read with peers and then ours, score, then print tallies,
// groups for office pages and the worst images.
void RunSet(const SetInfo& set, const Options& options, OcrEngine* sdk, OcrEngine* glyph,
            const bool* use) {
    // The office set reads from --office when it is given; every other case uses DATA/SETNAME.
    const fs::path folder = set.score == Score::Both && !options.office.empty()
                                ? fs::path(options.office)
                                : fs::path(options.data) / set.name;
    if (!fs::is_directory(folder)) {
        std::printf("%s: no folder %s\n", set.name, folder.c_str());
        return;
    }
    const std::vector<Item> items = ListSet(folder, set, options);
    if (items.empty()) {
        std::printf("%s: no images\n", set.name);
        return;
    }
    // --margin 20 gives "-m20"; without a margin the tag is empty and file names are unchanged.
    const std::string marginTag = options.margin ? "-m" + std::to_string(options.margin) : "";
    // One map per image, keyed by engine name, shared by every stage below.
    std::vector<std::map<std::string, Reading>> readings(items.size());
    ReadWithPeers(set, options, items, marginTag, use, &readings);
    ReadWithOurs(set, options, items, sdk, glyph, use, &readings);
    EngineTally tallies[kEngineCount];
    std::vector<std::vector<double>> rates;
    ScoreSet(set, options, items, marginTag, use, readings, tallies, &rates);
    PrintTallies(set, items.size(), marginTag, use, tallies);
    if (set.score == Score::Both) PrintGroups(items, readings, use);
    PrintWorst(set, options, items, use, readings, rates);
    std::fflush(stdout);
}

// Tries two places relative to the source tree and returns an empty path when neither exists,
// which main reports as missing data.
fs::path DefaultData() {
    for (const char* relative : {"/../shared/data/realscan", "/../../shared/data/realscan"}) {
        const fs::path p = fs::path(KV_SOURCE_DIR + std::string(relative));
        if (fs::exists(p)) return fs::canonical(p);
    }
    return {};
}

// Exit status 2 marks bad arguments.
int Usage() {
    std::fprintf(stderr,
                 "usage: realscan_bench [--data DIR] [--work DIR] [--office DIR]\n"
                 "                      [--set uw3,oldbooks,sroie,funsd,office]\n"
                 "                      [--first N] [--only SUBSTRING] [--half 0|1]\n"
                 "                      [--margin PX] [--worst K]\n"
                 "                      [--engines sdk,glyph,tess,ocrad] [--mixed] [--jobs N]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // An option that needs a value but comes last on the line falls through to the usage
        // message.
        const bool value = i + 1 < argc;
        if (a == "--mixed") {
            options.mixed = true;
        } else if (a == "--data" && value) {
            options.data = argv[++i];
        } else if (a == "--office" && value) {
            options.office = argv[++i];
        } else if (a == "--work" && value) {
            options.work = argv[++i];
        } else if (a == "--set" && value) {
            for (const std::string& s : Split(argv[++i])) options.sets.insert(s);
        } else if (a == "--engines" && value) {
            for (const std::string& s : Split(argv[++i])) options.engines.insert(s);
        } else if (a == "--only" && value) {
            options.only = argv[++i];
        } else if (a == "--half" && value) {
            // atoi yields 0 for a non-number, so such text means 0; any number other than 0 or 1
            // is rejected.
            options.half = std::atoi(argv[++i]);
            if (options.half != 0 && options.half != 1) return Usage();
        } else if (a == "--first" && value) {
            options.first = std::atoi(argv[++i]);
        } else if (a == "--margin" && value) {
            // Negative margins become 0, just as --jobs is held at 1 or more below.
            options.margin = std::max(0, std::atoi(argv[++i]));
        } else if (a == "--worst" && value) {
            options.worst = std::atoi(argv[++i]);
        } else if (a == "--jobs" && value) {
            options.jobs = std::max(1, std::atoi(argv[++i]));
        } else {
            return Usage();
        }
    }
    if (options.data.empty()) options.data = DefaultData().string();
    if (options.data.empty() || !fs::exists(options.data)) {
        std::fprintf(stderr, "no real-scan data (give --data DIR)\n");
        return 1;
    }
    // Engines named in --engines are used; an empty list uses all four, and unknown names match
    // nothing.
    bool use[kEngineCount];
    for (int e = 0; e < kEngineCount; ++e) {
        use[e] = options.engines.empty() || options.engines.count(kEngines[e]) > 0;
    }
    // One thread each, as ours reads.
    setenv("OMP_THREAD_LIMIT", "1", 1);
    // A peer that is not found is turned off for the whole run instead of stopping it.
    for (int e = 2; e < kEngineCount; ++e) {
        if (use[e] && !Installed(kEngines[e] == std::string("tess") ? "tesseract" : "ocrad")) {
            std::fprintf(stderr, "%s not installed: its column is left out\n", kEngines[e]);
            use[e] = false;
        }
    }
    fs::create_directories(options.work);

    OcrEngine* sdk = nullptr;
    if (use[0]) {
        const int init = QXOCR_SDKInitialize(&sdk);
        // Failure is judged by the engine pointer, not the return code, which is only printed.
        if (sdk == nullptr) {
            std::fprintf(stderr, "the SDK engine did not start (%d)\n", init);
            return 1;
        }
    }
    OcrEngine* glyph = nullptr;
    if (use[1]) {
        // Mixed mode asks for Chinese GB then English; otherwise English alone, the list always
        // ending with OCR_KINDS_END.
        int kinds[] = {options.mixed ? OCR_KIND_CHINESE_GB : OCR_LATIN_ENGLISH,
                       options.mixed ? OCR_LATIN_ENGLISH : OCR_KINDS_END, OCR_KINDS_END};
        if (OcrCreate(&glyph, nullptr) != 0 || OcrSetKinds(glyph, kinds) != 0) {
            std::fprintf(stderr, "glyphcore did not start\n");
            return 1;
        }
    }
    std::printf("data %s, work %s%s\n", options.data.c_str(), options.work.c_str(),
                options.mixed ? ", glyphcore mixed (Chinese GB + English)" : "");
    for (const SetInfo& set : kSets) {
        // The office pages are generated, not shared: read when named.
        const bool asked = options.sets.empty()
                               ? set.score != Score::Both || !options.office.empty()
                               : options.sets.count(set.name) > 0;
        if (asked) RunSet(set, options, sdk, glyph, use);
    }
    // Both engines are released only after every set has run.
    if (glyph != nullptr) OcrDestroy(glyph);
    if (sdk != nullptr) QXOCR_SDKExit(sdk);
    return 0;
}
