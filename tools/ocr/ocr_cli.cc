// The ocr command (ocr_cli.h).
//
// Consecutive image files go to the SDK front as one batch; each PDF or OFD
// document is a request of its own. Text results of several requests are
// joined; the other formats take exactly one request. Without an output path
// the result is written to a private temporary folder and printed as UTF-8.
#include "ocr_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include "tolvern/qxocr.h"
#include "win32/codepage.h"

namespace ocr_cli {

const char kUsage[] =
    "usage: ocr FILE... [--format text|json|ofd|pdf] [--out PATH]\n"
    "  FILE     image files (jpg, tif, bmp, png, gif), a PDF or an OFD document\n"
    "  --format result format (default text)\n"
    "  --out    output file; without it text and JSON go to standard output\n";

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

// Pages counted by the batch's progress calls (90 per page read, 100 at the end).
struct Progress {
    bool print = false;
    std::FILE* err = nullptr;
    int total = 0;
    int done = 0;
    const std::vector<std::string>* files = nullptr;
};
Progress g_progress;
constexpr int kBatchDone = 100;

void OnProgress(int percent) {
    if (percent == kBatchDone) return;
    ++g_progress.done;
    if (g_progress.print) {
        std::fprintf(g_progress.err, "ocr: page %d of %d read\n", g_progress.done,
                     g_progress.total);
    }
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
            *error = "";
            return kExitUsage;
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

    TempFolder temp;
    if (temp.path.empty()) {
        std::fprintf(err, "ocr: cannot make a temporary folder: %s\n", std::strerror(errno));
        return kExitFailed;
    }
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
    for (size_t r = 0; r < requests.size(); ++r) {
        const Request& request = requests[r];
        const bool toFile = !options.out.empty() && requests.size() == 1;
        const std::string target = toFile ? options.out : temp.path + "/result" + std::to_string(r);
        int code = 0;
        if (request.kind == Kind::Image) {
            std::vector<const char*> paths;
            for (const std::string& f : request.files) paths.push_back(f.c_str());
            paths.push_back(nullptr);
            g_progress = {progress, err, static_cast<int>(request.files.size()), 0, &request.files};
            code = QXOCR_RecognizeFileBatch(paths.data(), target.c_str(), options.format, engine,
                                            temp.path.c_str(), temp.path.c_str(), OnProgress);
            if (code == 0 && g_progress.done < g_progress.total) {
                std::fprintf(err, "ocr: %d of %d image files could not be read as images\n",
                             g_progress.total - g_progress.done, g_progress.total);
                status = kExitUnreadable;
            }
        } else {
            if (progress) std::fprintf(err, "ocr: reading %s\n", request.files[0].c_str());
            code =
                request.kind == Kind::Pdf
                    ? QXOCR_RecognizePDF(request.files[0].c_str(), target.c_str(), options.format,
                                         engine, temp.path.c_str(), temp.path.c_str())
                    : QXOCR_RecognizeOFD(request.files[0].c_str(), target.c_str(), options.format,
                                         engine, temp.path.c_str(), temp.path.c_str());
            if (code > 0 || (code < 0 && code != QXOCR_OUTPUT_UNWRITABLE &&
                             code != QXOCR_BAD_ARGUMENT && code != QXOCR_NO_MEMORY)) {
                // The document's last page could not be read.
                std::fprintf(err, "ocr: %s: some pages could not be read (code %d)\n",
                             request.files[0].c_str(), code);
                status = kExitUnreadable;
                code = 0;
            }
        }
        if (code == QXOCR_OUTPUT_UNWRITABLE) {
            std::fprintf(err, "ocr: cannot write %s\n", target.c_str());
            status = kExitFailed;
            break;
        }
        if (code != 0) {
            std::fprintf(err, "ocr: recognition failed (code %d)\n", code);
            status = kExitFailed;
            break;
        }
        if (!toFile) joined += ReadFile(target);
    }
    QXOCR_ExitPdf();
    QXOCR_SDKExit(engine);
    quiet.reset();
    if (status == kExitFailed) return status;

    // Results hold the system code page's bytes (GB for Chinese).
    const std::string utf8 = win32::code_page_to_utf8(win32::kCpGbk, joined);
    if (options.out.empty()) {
        std::fwrite(utf8.data(), 1, utf8.size(), out);
        std::fflush(out);
    } else if (requests.size() > 1) {
        std::ofstream file(options.out, std::ios::binary);
        file << joined;
        if (!file.flush()) {
            std::fprintf(err, "ocr: cannot write %s\n", options.out.c_str());
            return kExitFailed;
        }
    }
    return status;
}

}  // namespace ocr_cli
