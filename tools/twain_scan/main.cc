// twain_scan: scans pages through a model's TWAIN data source and writes
// them as BMP files. See usage() for the command line.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "scan_session.h"

namespace {

namespace fs = std::filesystem;

// Exit statuses as usage() states them: 1 when the scan throws or delivers no page, 2 when the
// command line cannot be parsed; success returns 0 directly.
constexpr int kExitScanFailed = 1;
constexpr int kExitUsage = 2;

// Prints the help text to `to`: stdout for --help, stderr after a usage error.
void usage(FILE* to) {
    std::fputs(
        "usage: twain_scan [options]\n"
        "Scans every page the scanner feeds through a BriselScan TWAIN data source and\n"
        "writes each as a BMP file <out>/<prefix>-001.bmp, -002.bmp, ... (existing\n"
        "files of those names are replaced).\n"
        "\n"
        "  --model N          scanner model 5101 to 5105: the data source\n"
        "                     briseltwainN.ds beside this program, or installed in\n"
        "                     ../lib/twain/briselscan-RN/ (default 5101)\n"
        "  --source PATH      the data source file to open instead\n"
        "  --out DIR          output folder, made when missing (default: scans)\n"
        "  --prefix NAME      file name prefix (default: page)\n"
        "  --mech M           transfer mechanism: native, memory or file (default native)\n"
        "  --show-ui          scan from the scanner's own window instead of at once\n"
        "  --resolution DPI   resolution in dots per inch (the scanner's list)\n"
        "  --pixel-type T     bw, gray or rgb\n"
        "  --paper P          a4, a5, a6, b5, letter or legal\n"
        "  --duplex on|off    scan both sides of each sheet\n"
        "  --timeout S        longest wait in seconds for the scanner's next event (default 30)\n"
        "  -h, --help         this text\n"
        "\n"
        "The data source finds the scanner library through the registry file named by\n"
        "KV_REGISTRY_FILE (default /etc/briselscan/registry.ini), value AppDirectory\n"
        "under [HKEY_LOCAL_MACHINE\\SOFTWARE\\KorvoScan]; an installed source without\n"
        "that value uses the scanner library installed with it (<prefix>/lib/briselscan).\n"
        "twain_scan needs the suite's source manager stand-in (libtwaindsm.so.2, installed\n"
        "with it in <prefix>/lib/briselscan).\n"
        "Exit status: 0 all pages written, 1 the scan failed, 2 bad command line.\n",
        to);
}

// Thrown only by the parsing helpers and caught in main, which prints the message and the help
// text and exits with kExitUsage. It does not derive from std::exception, so the scan's own catch
// block can never take it for a failed scan.
struct usage_error {
    std::string message;
};

// Folder of the running executable, read through the /proc/self/exe link. When the link cannot be
// read it falls back to ".", so data sources are then looked for relative to the working
// directory.
std::string program_dir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

// A model's data source: beside the program (a build tree), else where it
// is installed, <prefix>/lib/twain/briselscan-R<model>/.
std::string model_source(int model) {
    // The file name carries the model number, so model 5103 gives a name ending in 5103.ds.
    const std::string file = "briseltwain" + std::to_string(model) + ".ds";
    const fs::path beside = fs::path(program_dir()) / file;
    std::error_code ec;
    // The copy beside the program wins whenever it exists; an error from exists() counts as
    // absent.
    if (fs::exists(beside, ec)) return beside.string();
    const fs::path installed = fs::path(program_dir()).parent_path() / "lib" / "twain" /
                               ("briselscan-R" + std::to_string(model)) / file;
    // When neither file exists the path beside the program is returned anyway, so the session's
    // stat later reports a missing file under that name.
    return fs::exists(installed, ec) ? installed.string() : beside.string();
}

// Parses a whole decimal argument in [low, high]. Empty text, trailing characters such as "30s",
// overflow and values out of range all throw usage_error naming the option; for example "--timeout
// 0" gives "--timeout wants a number from 1 to 3600, not '0'".
int parse_int(std::string_view option, const std::string& text, int low, int high) {
    char* end = nullptr;
    // Cleared just before the call, so only an overflow reported by this strtol is seen.
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        throw usage_error{std::string(option) + " wants a number from " + std::to_string(low) +
                          " to " + std::to_string(high) + ", not '" + text + "'"};
    // The range check above makes the narrowing from long to int lossless.
    return static_cast<int>(v);
}

// Returns the value paired with the name that matches exactly (case counts). On no match the
// names, gathered in order during the search, go into the error, e.g. "--duplex wants one of on,
// off, not 'yes'".
template <class T>
T pick(std::string_view option, const std::string& text,
       std::initializer_list<std::pair<const char*, T>> choices) {
    std::string names;
    for (const auto& [name, value] : choices) {
        if (text == name) return value;
        names += names.empty() ? name : std::string(", ") + name;
    }
    throw usage_error{std::string(option) + " wants one of " + names + ", not '" + text + "'"};
}

// Walks argv once, left to right, so a repeated option keeps its last value. `help` is only ever
// set, and parsing goes on after it, so a bad argument later on the line still ends in a usage
// error. Options left unset stay unset in scan_options, and the source then keeps its own setting
// for them.
twain_scan::scan_options parse(int argc, char** argv, bool& help) {
    twain_scan::scan_options o;
    o.out_dir = "scans";
    int model = 5101;
    std::string source;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the next argument as this option's value and moves i past it; throws when the
        // option is the last argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw usage_error{arg + " wants a value"};
            return argv[++i];
        };
        if (arg == "-h" || arg == "--help") {
            help = true;
        } else if (arg == "--model") {
            model = parse_int(arg, value(), 5101, 5105);
        } else if (arg == "--source") {
            source = value();
        } else if (arg == "--out") {
            o.out_dir = value();
        } else if (arg == "--prefix") {
            o.prefix = value();
            // The prefix becomes part of a file name inside out_dir, so a slash would point into
            // another folder; an empty prefix is refused as well.
            if (o.prefix.empty() || o.prefix.find('/') != std::string::npos)
                throw usage_error{"--prefix wants a plain file name part"};
        } else if (arg == "--mech") {
            o.mechanism = pick<TW_UINT16>(
                arg, value(),
                {{"native", TWSX_NATIVE}, {"memory", TWSX_MEMORY}, {"file", TWSX_FILE}});
        } else if (arg == "--show-ui") {
            o.show_ui = true;
        } else if (arg == "--resolution") {
            // 32767 is the largest whole part a TW_FIX32 holds, and the session later sends the
            // resolution as a TW_FIX32 with a signed 16-bit whole part.
            o.resolution = parse_int(arg, value(), 1, 32767);
        } else if (arg == "--pixel-type") {
            o.pixel_type = pick<TW_UINT16>(
                arg, value(), {{"bw", TWPT_BW}, {"gray", TWPT_GRAY}, {"rgb", TWPT_RGB}});
        } else if (arg == "--paper") {
            o.paper = pick<TW_UINT16>(arg, value(),
                                      {{"a4", TWSS_A4},
                                       {"a5", TWSS_A5},
                                       {"a6", TWSS_A6},
                                       {"b5", TWSS_JISB5},
                                       {"letter", TWSS_USLETTER},
                                       {"legal", TWSS_USLEGAL}});
        } else if (arg == "--duplex") {
            o.duplex = pick<bool>(arg, value(), {{"on", true}, {"off", false}});
        } else if (arg == "--timeout") {
            o.event_timeout_seconds = parse_int(arg, value(), 1, 3600);
        } else {
            throw usage_error{"unknown argument '" + arg + "'"};
        }
    }
    // --source takes precedence, and --model only matters without it: "--model 5102 --source x.ds"
    // opens x.ds.
    o.source_path = !source.empty() ? source : model_source(model);
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    twain_scan::scan_options options;
    bool help = false;
    try {
        options = parse(argc, argv, help);
    } catch (const usage_error& e) {
        std::fprintf(stderr, "twain_scan: %s\n\n", e.message.c_str());
        usage(stderr);
        return kExitUsage;
    }
    // Help is acted on only after a successful parse, so "-h --bogus" still reports the bad
    // argument.
    if (help) {
        usage(stdout);
        return 0;
    }
    try {
        std::error_code ec;
        // The error code is kept rather than thrown, and the is_directory check decides. A folder
        // that already exists passes, while a plain file of that name fails with "not a folder".
        fs::create_directories(options.out_dir, ec);
        if (!fs::is_directory(options.out_dir))
            throw twain_scan::scan_error("cannot make the output folder " + options.out_dir + ": " +
                                         (ec ? ec.message() : "not a folder"));
        const char* mech = twain_scan::mechanism_name(options.mechanism);
        // Prints each page as run_scan reports it and flushes, so progress shows while the scan
        // goes on. The strips count is only increased by the memory transfer.
        const auto summary = twain_scan::run_scan(options, [&](const twain_scan::page_written& p) {
            std::printf("page %d: %d x %d, %d-bit, %.0f dpi, %s transfer", p.number, p.width,
                        p.height, p.bits_per_pixel, p.dpi, mech);
            if (p.strips) std::printf(" (%u strips)", p.strips);
            std::printf(" -> %s (%llu bytes)\n", p.path.c_str(),
                        static_cast<unsigned long long>(p.file_bytes));
            std::fflush(stdout);
        });
        std::printf("%zu page%s scanned with %s (%s transfer%s), %llu bytes written to %s\n",
                    summary.pages.size(), summary.pages.size() == 1 ? "" : "s",
                    summary.product_name.c_str(), mech, options.show_ui ? ", scanner window" : "",
                    static_cast<unsigned long long>(summary.total_bytes), options.out_dir.c_str());
        // A scan that ends with no page, e.g. the source asking to close before any transfer,
        // still prints the summary but exits with kExitScanFailed.
        if (summary.pages.empty()) {
            std::fprintf(stderr, "twain_scan: the scanner delivered no page\n");
            return kExitScanFailed;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "twain_scan: %s\n", e.what());
        return kExitScanFailed;
    }
}
