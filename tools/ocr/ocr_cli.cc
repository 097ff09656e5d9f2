// The ocr command (ocr_cli.h).
//
// Consecutive image files go to the SDK front as one batch; each PDF or OFD
// document is a request of its own. Text results of several requests are
// joined; the other formats take exactly one request. Text and JSON are
// written by the SDK into a private temporary folder and passed on as UTF-8
// with line-feed line ends, printed or into the output file; OFD and PDF
// results are written by the SDK at the output path.
#include "ocr_cli.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>
#include <utility>

#include "tolvern/qxocr.h"
#include "win32/codepage.h"

namespace ocr_cli {

const char kUsage[] =
    "usage: ocr FILE... [--format text|json|ofd|pdf] [--out PATH]\n"
    "  FILE     image files (jpg, tif, bmp, png, gif), a PDF or an OFD document\n"
    "  --format result format (default text)\n"
    "  --out    output file; without it text and JSON go to standard output\n"
    "  --help   this text\n"
    "Text and JSON are UTF-8 with line-feed line ends, printed or written.\n"
    "Exit status: 0 done, 1 an input could not be read, 2 bad arguments,\n"
    "3 no engine or the output could not be written.\n";

namespace {

enum class Kind { Image, Pdf, Ofd, Unknown };

struct Format {
    const char* name;
    int code;
    bool toStdout;
};
constexpr Format kFormats[] = {
    {"text", QXOCR_FORMAT_TEXT, true},
    {"json", QXOCR_FORMAT_JSON, true},
    {"ofd", QXOCR_FORMAT_OFD, false},
    {"pdf", QXOCR_FORMAT_DOCUMENT, false},
};

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

Kind KindOf(const std::string& path) {
    const std::string ext = Lower(std::filesystem::path(path).extension().string());
    if (ext == ".pdf") return Kind::Pdf;
    if (ext == ".ofd") return Kind::Ofd;
    for (const char* image : {".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".png", ".gif"}) {
        if (ext == image) return Kind::Image;
    }
    return Kind::Unknown;
}

// One SDK request: a run of image files or one document.
struct Request {
    Kind kind;
    std::vector<std::string> files;
};

// Inputs read so far, for the progress lines: the batch reports each image
// file it read (90), and 100 at its end.
struct Progress {
    bool print = false;
    std::FILE* err = nullptr;
    int total = 0;  // inputs of the whole run
    int done = 0;
};
Progress g_progress;
constexpr int kBatchDone = 100;

void InputRead() {
    ++g_progress.done;
    if (g_progress.print) {
        std::fprintf(g_progress.err, "ocr: %d of %d inputs read\n", g_progress.done,
                     g_progress.total);
    }
}

void OnProgress(int percent) {
    if (percent != kBatchDone) InputRead();
}

// A private folder for page images and results, removed at the end.
struct TempFolder {
    std::string path;
    TempFolder() {
        std::error_code ec;
        std::string pattern = (std::filesystem::temp_directory_path(ec) / "ocr-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
};

// Removes the private folder when the program is told to stop (SIGINT,
// SIGTERM, SIGHUP), then stops as the signal asks. Every thread blocks those
// signals and one waits for them, so the removal runs outside a handler.
class RemoveOnSignal {
public:
    explicit RemoveOnSignal(std::string path) : path_(std::move(path)) {
        sigemptyset(&signals_);
        for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals_, s);
        pthread_sigmask(SIG_BLOCK, &signals_, &saved_);
        watcher_ = std::thread([this] { Watch(); });
    }
    ~RemoveOnSignal() {
        done_ = true;
        pthread_kill(watcher_.native_handle(), SIGTERM);
        watcher_.join();
        pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
    }
    RemoveOnSignal(const RemoveOnSignal&) = delete;
    RemoveOnSignal& operator=(const RemoveOnSignal&) = delete;

private:
    void Watch() {
        int caught = 0;
        if (sigwait(&signals_, &caught) != 0 || done_) return;
        // The SDK may be adding files meanwhile: removal is retried until the
        // folder is gone, after which nothing can be created in it.
        constexpr int kTries = 100;
        std::error_code ec;
        for (int i = 0; i < kTries && std::filesystem::exists(path_, ec); ++i) {
            std::filesystem::remove_all(path_, ec);
        }
        std::signal(caught, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, caught);
        pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        raise(caught);
        _exit(128 + caught);
    }

    std::string path_;
    sigset_t signals_{}, saved_{};
    std::atomic<bool> done_{false};
    std::thread watcher_;
};

// The SDK front reports some steps on standard output (document paths, "no
// img"); while it works, that goes to /dev/null so that standard output holds
// only the result.
class QuietStdout {
public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (saved_ >= 0 && null >= 0) dup2(null, STDOUT_FILENO);
        if (null >= 0) close(null);
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_ = -1;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The SDK ends lines with a carriage return (text) or CR LF (JSON); a
// terminal and line-counting tools want line feeds.
std::string WithLineFeeds(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\r') {
            out.push_back(bytes[i]);
        } else if (i + 1 >= bytes.size() || bytes[i + 1] != '\n') {
            out.push_back('\n');
        }
    }
    return out;
}

// An output path the program can write: an existing file that is writable,
// or a new one in a writable folder.
bool Writable(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::exists(p, ec)) {
        return !std::filesystem::is_directory(p, ec) && access(path.c_str(), W_OK) == 0;
    }
    std::filesystem::path folder = p.parent_path();
    if (folder.empty()) folder = ".";
    return std::filesystem::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

bool WriteAll(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

const char* DocumentName(Kind kind) { return kind == Kind::Pdf ? "PDF" : "OFD"; }

}  // namespace

int ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--format" || a == "--out") {
            if (i + 1 >= args.size()) {
                *error = a + " needs a value";
                return kExitUsage;
            }
            const std::string& value = args[++i];
            if (a == "--out") {
                options->out = value;
                continue;
            }
            const Format* found = nullptr;
            for (const Format& f : kFormats) {
                if (value == f.name) found = &f;
            }
            if (found == nullptr) {
                *error = "unknown format \"" + value + "\" (text, json, ofd or pdf)";
                return kExitUsage;
            }
            options->format = found->code;
            options->formatName = found->name;
        } else if (a == "-h" || a == "--help") {
            options->help = true;
            return kExitOk;
        } else if (a.size() > 1 && a[0] == '-' && a != "--") {
            *error = "unknown option " + a;
            return kExitUsage;
        } else {
            options->files.push_back(a);
        }
    }
    if (options->files.empty()) {
        *error = "no input files";
        return kExitUsage;
    }
    for (const Format& f : kFormats) {
        if (options->format == f.code && !f.toStdout && options->out.empty()) {
            *error = std::string("--format ") + f.name + " needs --out PATH";
            return kExitUsage;
        }
    }
    return kExitOk;
}

int Run(const Options& options, std::FILE* out, std::FILE* err, bool progress) {
    // Every input is checked before any work, so that a typing error costs
    // no recognition time.
    bool unreadable = false;
    std::vector<Request> requests;
    for (const std::string& file : options.files) {
        const Kind kind = KindOf(file);
        struct stat st {};
        if (stat(file.c_str(), &st) != 0 || access(file.c_str(), R_OK) != 0) {
            std::fprintf(err, "ocr: cannot read %s: %s\n", file.c_str(), std::strerror(errno));
            unreadable = true;
            continue;
        }
        if (!S_ISREG(st.st_mode)) {
            std::fprintf(err, "ocr: cannot read %s: not a file\n", file.c_str());
            unreadable = true;
            continue;
        }
        if (kind == Kind::Unknown) {
            std::fprintf(err,
                         "ocr: cannot read %s: not an image (jpg, tif, bmp, png, gif), PDF or "
                         "OFD file\n",
                         file.c_str());
            unreadable = true;
            continue;
        }
        if (kind == Kind::Image && !requests.empty() && requests.back().kind == Kind::Image) {
            requests.back().files.push_back(file);
        } else {
            requests.push_back({kind, {file}});
        }
    }
    if (unreadable) return kExitUnreadable;
    if (requests.size() > 1 && options.format != QXOCR_FORMAT_TEXT) {
        std::fprintf(err,
                     "ocr: --format %s takes image files or one document; mixed inputs and "
                     "several documents need --format text\n",
                     options.formatName.c_str());
        return kExitUsage;
    }

    // Text and JSON are written by the program, OFD and PDF by the SDK,
    // which checks the path itself.
    const bool programWrites = !options.out.empty() && (options.format == QXOCR_FORMAT_TEXT ||
                                                        options.format == QXOCR_FORMAT_JSON);
    if (programWrites && !Writable(options.out)) {
        std::fprintf(err, "ocr: cannot write %s\n", options.out.c_str());
        return kExitFailed;
    }

    TempFolder temp;
    if (temp.path.empty()) {
        std::fprintf(err, "ocr: cannot make a temporary folder: %s\n", std::strerror(errno));
        return kExitFailed;
    }
    const RemoveOnSignal removeOnSignal(temp.path);
    OcrEngine* engine = nullptr;
    const int init = QXOCR_SDKInitialize(&engine);
    if (engine == nullptr) {
        std::fprintf(err, "ocr: the recognition engine did not start (code %d)\n", init);
        return kExitFailed;
    }
    if (init != 0 && progress) {
        std::fprintf(err, "ocr: not every recogniser is available (code %d)\n", init);
    }
    int status = kExitOk;
    std::string joined;  // text of every request
    std::optional<QuietStdout> quiet(std::in_place);
    QXOCR_InitPdf();
    g_progress = {progress, err, static_cast<int>(options.files.size()), 0};
    for (size_t r = 0; r < requests.size(); ++r) {
        const Request& request = requests[r];
        const bool sdkWrites = !programWrites && !options.out.empty();
        const std::string target =
            sdkWrites ? options.out : temp.path + "/result" + std::to_string(r);
        int code = 0;
        if (request.kind == Kind::Image) {
            std::vector<const char*> paths;
            for (const std::string& f : request.files) paths.push_back(f.c_str());
            paths.push_back(nullptr);
            const int before = g_progress.done;
            code = QXOCR_RecognizeFileBatch(paths.data(), target.c_str(), options.format, engine,
                                            temp.path.c_str(), temp.path.c_str(), OnProgress);
            const int read = g_progress.done - before;
            const int files = static_cast<int>(request.files.size());
            // Files the batch skipped still count as handled inputs.
            g_progress.done = before + files;
            if (code == 0 && read < files) {
                std::fprintf(err, "ocr: %d of %d image files could not be read as images\n",
                             files - read, files);
                status = kExitUnreadable;
            }
        } else {
            const std::string& document = request.files[0];
            if (progress) std::fprintf(err, "ocr: reading %s\n", document.c_str());
            code = request.kind == Kind::Pdf
                       ? QXOCR_RecognizePDF(document.c_str(), target.c_str(), options.format,
                                            engine, temp.path.c_str(), temp.path.c_str())
                       : QXOCR_RecognizeOFD(document.c_str(), target.c_str(), options.format,
                                            engine, temp.path.c_str(), temp.path.c_str());
            InputRead();
            if (code == QXOCR_NOT_LOADED) {
                std::fprintf(err, "ocr: cannot read %s: not a readable %s document\n",
                             document.c_str(), DocumentName(request.kind));
                status = kExitUnreadable;
                continue;
            }
            if (code > 0 ||
                (code < 0 && code != QXOCR_OUTPUT_UNWRITABLE && code != QXOCR_BAD_ARGUMENT &&
                 code != QXOCR_NO_MEMORY && code != QXOCR_INTERNAL_ERROR)) {
                // The document's last page could not be read.
                std::fprintf(err, "ocr: %s: some pages could not be read (code %d)\n",
                             document.c_str(), code);
                status = kExitUnreadable;
                code = 0;
            }
        }
        if (code == QXOCR_OUTPUT_UNWRITABLE) {
            std::fprintf(err, "ocr: cannot write %s\n",
                         sdkWrites ? target.c_str() : temp.path.c_str());
            status = kExitFailed;
            break;
        }
        if (code != 0) {
            std::fprintf(err, "ocr: recognition failed (code %d)\n", code);
            status = kExitFailed;
            break;
        }
        if (!sdkWrites) joined += ReadFile(target);
    }
    QXOCR_ExitPdf();
    QXOCR_SDKExit(engine);
    quiet.reset();
    if (status == kExitFailed || (!options.out.empty() && !programWrites)) return status;

    // Results hold the system code page's bytes (GB for Chinese).
    const std::string utf8 = WithLineFeeds(win32::code_page_to_utf8(win32::kCpGbk, joined));
    if (options.out.empty()) {
        std::fwrite(utf8.data(), 1, utf8.size(), out);
        std::fflush(out);
    } else if (!WriteAll(options.out, utf8)) {
        std::fprintf(err, "ocr: cannot write %s\n", options.out.c_str());
        return kExitFailed;
    }
    return status;
}

}  // namespace ocr_cli
