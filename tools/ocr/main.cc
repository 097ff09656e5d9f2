// ocr FILE... [--format text|json|ofd|pdf] [--out PATH]
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ocr_cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    ocr_cli::Options options;
    std::string error;
    // Any result other than kExitOk ends here: the parser's message, when it set one, then the
    // usage go to stderr, and the exit status is kExitUsage.
    if (ocr_cli::ParseArguments(args, &options, &error) != ocr_cli::kExitOk) {
        if (!error.empty()) std::fprintf(stderr, "ocr: %s\n", error.c_str());
        std::fputs(ocr_cli::kUsage, stderr);
        return ocr_cli::kExitUsage;
    }
    if (options.help) {
        std::fputs(ocr_cli::kUsage, stdout);
        return ocr_cli::kExitOk;
    }
    // Run is told whether stderr is a terminal.
    return ocr_cli::Run(options, stdout, stderr, isatty(STDERR_FILENO) != 0);
}
