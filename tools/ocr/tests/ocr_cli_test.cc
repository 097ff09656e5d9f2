// The ocr program run as a user runs it, on rendered pages, through the real
// libTolvernOCRdetect.so: exit codes, messages, where results go.
#include "ocr_cli.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kvtest/environment.h"
#include "kvtest/files.h"
#include "kvtest/render.h"

namespace fs = std::filesystem;

namespace {

// Outcome of one run of the program: its exit status, or -1 when it did not exit normally (for
// example when killed by a signal), and everything it wrote to standard output and standard error.
struct Result {
    int code = -1;
    std::string out, err;
};

// Each test gets its own scratch folder, the program named by OCR_PROGRAM, and a rendered page,
// 1240 pixels wide, with one line of text, saved as a greyscale PNG that most tests feed to the
// program.
class OcrCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(root_.empty());
        // The program is found only through this variable; without it every test fails in SetUp
        // instead of running something else.
        const char* program = std::getenv("OCR_PROGRAM");
        ASSERT_NE(nullptr, program);
        program_ = program;
        kvtest::Page page(1240, 900, 300);
        page.text_block(120, 120, {"Quarterly report of the northern depot"},
                        {kvtest::latin_serif_font(), 12.0});
        png_ = root_ + "/page.png";
        ASSERT_TRUE(kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8), png_));
    }

    // The arguments form one shell command line, so the shell splits them on spaces; both streams
    // are sent to fixed files in the scratch folder, overwritten by each call and read back once
    // the command ends.
    Result Run(const std::string& args) {
        const std::string out = root_ + "/stdout", err = root_ + "/stderr";
        const std::string command = program_ + " " + args + " >" + out + " 2>" + err;
        const int status = std::system(command.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = kvtest::read_file(out);
        r.err = kvtest::read_file(err);
        return r;
    }

    // Declared before root_, so the folder exists when root_ is initialised from its path.
    const kvtest::TempDir scratch_{"ocr_cli_test"};
    const std::string root_ = scratch_.path().string();
    std::string program_, png_;
};

// Each case is one command line, checked for its exit code (2 bad arguments, 1 unreadable input, 3
// unwritable output) and for a piece of the message on standard error.
TEST_F(OcrCliTest, BadArgumentsAndUnreadableFilesAreNamed) {
    // The .txt extension is refused before any recognition, while broken.png passes the extension
    // check and fails only inside the image batch.
    std::ofstream(root_ + "/notes.txt") << "words";
    std::ofstream(root_ + "/broken.png") << "not an image at all";
    struct Case {
        std::string args;
        int code;
        std::string message;
    };
    // The two cases with exit code 3 fail the writability check before the engine starts: one
    // because the output's folder does not exist, the other because the output path is a folder.
    const std::vector<Case> cases = {
        {"", 2, "no input files"},
        {png_ + " --format html", 2, "unknown format \"html\""},
        {png_ + " --format pdf", 2, "--format pdf needs --out PATH"},
        {png_ + " --out", 2, "--out needs a value"},
        {png_ + " --colour", 2, "unknown option --colour"},
        {root_ + "/missing.png", 1, "cannot read " + root_ + "/missing.png: No such file"},
        {root_ + "/notes.txt", 1, "not an image"},
        {root_, 1, "not a file"},
        {png_ + " " + root_ + "/broken.png", 1, "1 of 2 image files could not be read"},
        {png_ + " --out " + root_ + "/missing/out.txt", 3, "cannot write"},
        {png_ + " --format json --out " + root_, 3, "cannot write"},
    };
    for (const Case& c : cases) {
        const Result r = Run(c.args);
        EXPECT_EQ(c.code, r.code) << c.args << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.err.find(c.message)) << c.args << "\n" << r.err;
    }
}

// A single image prints its JSON, whose width field matches the rendered page; the same file given
// twice makes one batch, so the output file holds two width fields and nothing is printed.
TEST_F(OcrCliTest, JsonGoesToStandardOutputOrTheOutputFile) {
    const Result r = Run(png_ + " --format json");
    ASSERT_EQ(0, r.code) << r.err;
    EXPECT_NE(std::string::npos, r.out.find("\"nWidth\" : 1240")) << r.out;
    const std::string out = root_ + "/two.json";
    const Result file = Run(png_ + " " + png_ + " --format json --out " + out);
    ASSERT_EQ(0, file.code) << file.err;
    EXPECT_EQ("", file.out);
    EXPECT_EQ(2, kvtest::count_of(kvtest::read_file(out), "\"nWidth\""));
}

// The PDF is built from two copies of the page and the OFD from one, so reading them back gives
// two and one width fields.
TEST_F(OcrCliTest, PdfAndOfdDocumentsComeBackThroughTheProgram) {
    const std::string pdf = root_ + "/doc.pdf";
    const std::string ofd = root_ + "/doc.ofd";
    ASSERT_EQ(0, Run(png_ + " " + png_ + " --format pdf --out " + pdf).code);
    // The writers' own reports stay off standard output.
    const Result written = Run(png_ + " --format ofd --out " + ofd);
    ASSERT_EQ(0, written.code);
    EXPECT_EQ("", written.out);
    const Result fromPdf = Run(pdf + " --format json");
    ASSERT_EQ(0, fromPdf.code) << fromPdf.err;
    EXPECT_EQ(2, kvtest::count_of(fromPdf.out, "\"nWidth\""));
    const Result fromOfd = Run(ofd + " --format json");
    ASSERT_EQ(0, fromOfd.code) << fromOfd.err;
    EXPECT_EQ(1, kvtest::count_of(fromOfd.out, "\"nWidth\""));
    // The JSON must start at the first byte, which holds only while the SDK's own reports are kept
    // off standard output.
    EXPECT_EQ(0u, fromOfd.out.find('{')) << fromOfd.out;
    // Text of mixed inputs is joined; other formats take one request.
    EXPECT_EQ(0, Run(png_ + " " + pdf + " " + ofd).code);
    const Result mixed = Run(png_ + " " + pdf + " --format json");
    EXPECT_EQ(2, mixed.code);
    EXPECT_NE(std::string::npos, mixed.err.find("mixed inputs")) << mixed.err;
}

// An empty file, a PDF header alone, and PNG bytes under a document extension each make the SDK
// refuse to load the document; the program then exits with 1, names the file and prints nothing.
TEST_F(OcrCliTest, DocumentsThatCannotBeReadAreNamedAndFail) {
    const std::string png = kvtest::read_file(png_);
    struct Case {
        std::string name, bytes, message;
    };
    const std::vector<Case> cases = {
        {"empty.pdf", "", "not a readable PDF document"},
        {"header.pdf", "%PDF-1.4\n", "not a readable PDF document"},
        {"image.pdf", png, "not a readable PDF document"},
        {"empty.ofd", "", "not a readable OFD document"},
        {"image.ofd", png, "not a readable OFD document"},
    };
    for (const Case& c : cases) {
        const std::string path = root_ + "/" + c.name;
        std::ofstream(path, std::ios::binary) << c.bytes;
        const Result r = Run(path);
        EXPECT_EQ(1, r.code) << c.name << "\n" << r.err;
        EXPECT_NE(std::string::npos, r.err.find("cannot read " + path + ": " + c.message)) << r.err;
        EXPECT_EQ("", r.out) << c.name;
        // The readable inputs beside it are still read.
        const Result mixed = Run(png_ + " " + path);
        EXPECT_EQ(1, mixed.code) << c.name;
        EXPECT_NE(std::string::npos, mixed.out.find("depot")) << mixed.out;
    }
}

// Three rendered lines must come back as exactly three line feeds and no carriage returns, with
// consecutive lines joined by a single line feed.
TEST_F(OcrCliTest, TextHasLineFeedsPrintedAndWritten) {
    kvtest::Page page(1240, 900, 300);
    page.text_block(120, 120,
                    {"Quarterly report of the northern depot",
                     "Deliveries rose by a tenth over the season", "All figures are in tonnes"},
                    {kvtest::latin_serif_font(), 12.0});
    const std::string three = root_ + "/three.png";
    ASSERT_TRUE(kvtest::write_png(page.to_image(kvtest::PixelFormat::Grey8), three));
    const Result printed = Run(three);
    ASSERT_EQ(0, printed.code) << printed.err;
    EXPECT_EQ(std::string::npos, printed.out.find('\r')) << printed.out;
    EXPECT_EQ(3, kvtest::count_of(printed.out, "\n")) << printed.out;
    EXPECT_NE(std::string::npos, printed.out.find("depot\nDeliveries")) << printed.out;
    // An output file holds what would have been printed.
    for (const char* format : {"text", "json"}) {
        const std::string file = root_ + "/result." + format;
        const Result shown = Run(three + " --format " + format);
        const Result written = Run(three + " --format " + std::string(format) + " --out " + file);
        ASSERT_EQ(0, written.code) << written.err;
        EXPECT_EQ("", written.out);
        EXPECT_EQ(shown.out, kvtest::read_file(file)) << format;
        EXPECT_EQ(std::string::npos, shown.out.find('\r')) << format;
    }
}

// Both spellings must print the usage from the first byte of standard output, exit with 0 and
// leave standard error empty.
TEST_F(OcrCliTest, HelpGoesToStandardOutput) {
    for (const char* flag : {"--help", "-h"}) {
        const Result r = Run(flag);
        EXPECT_EQ(0, r.code) << flag;
        EXPECT_EQ(0u, r.out.find("usage: ocr FILE...")) << r.out;
        EXPECT_EQ("", r.err);
    }
}

// Run is called in-process with progress on. Trace: the PNG and broken.png are consecutive images,
// so they form one batch, and the PDF is a second request, giving 3 inputs in all. The batch
// reports only the PNG ("1 of 3"), and the skipped file raises the count to 2 without a line. The
// PDF prints "reading" followed by "3 of 3". The skipped image makes the exit code 1.
TEST_F(OcrCliTest, OnATerminalEachInputGetsAProgressLine) {
    const std::string pdf = root_ + "/doc.pdf";
    ASSERT_EQ(0, Run(png_ + " --format pdf --out " + pdf).code);
    ocr_cli::Options options;
    options.files = {png_, root_ + "/broken.png", pdf};
    std::ofstream(options.files[1]) << "not an image";
    // Messages and results share one temporary file, which is rewound and read line by line after
    // Run returns.
    std::FILE* err = std::tmpfile();
    ASSERT_EQ(ocr_cli::kExitUnreadable, ocr_cli::Run(options, err, err, true));
    std::rewind(err);
    std::string lines;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, err) != nullptr) lines += buffer;
    std::fclose(err);
    EXPECT_NE(std::string::npos, lines.find("ocr: 1 of 3 inputs read\n")) << lines;
    EXPECT_NE(std::string::npos, lines.find("ocr: reading " + pdf + "\nocr: 3 of 3 inputs read\n"))
        << lines;
}

// A child program is started with TMPDIR pointing at an empty folder, so its private temporary
// folder is made there. Forty copies of the page keep the batch busy long enough to be stopped.
// After SIGTERM the child must die of that signal and leave the folder empty.
TEST_F(OcrCliTest, StoppedBySignalItLeavesNoTemporaryFiles) {
    const std::string tmp = root_ + "/tmp";
    fs::create_directory(tmp);
    std::vector<std::string> args = {program_};
    for (int i = 0; i < 40; ++i) args.push_back(png_);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setenv("TMPDIR", tmp.c_str(), 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program_.c_str(), argv.data());
        // Reached only when execv fails; 127 then marks the child's exit.
        _exit(127);
    }
    // Once the SDK's request folder is there the program is mid-work.
    bool working = false;
    int status = 0;
    // waitpid with WNOHANG returns 0 while the child still runs. If the child ends before any
    // "qxocr-" entry appears, the loop stops with working still false.
    while (!working && waitpid(pid, &status, WNOHANG) == 0) {
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(tmp, ec)) {
            if (e.path().filename().string().rfind("qxocr-", 0) == 0) working = true;
        }
        if (!working) usleep(1000);
    }
    ASSERT_TRUE(working) << "the program ended before it was stopped";
    // Sent only once work is under way, so the signal watcher has a folder to remove; the default
    // action it re-raises makes WIFSIGNALED true.
    kill(pid, SIGTERM);
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_TRUE(fs::is_empty(tmp));
}

}  // namespace
