// The ocr command: recognises image files, PDF and OFD documents through the
// SDK front and writes text, JSON, OFD or a searchable PDF.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace ocr_cli {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUnreadable = 1;  // an input could not be read
inline constexpr int kExitUsage = 2;       // bad arguments
inline constexpr int kExitFailed = 3;      // no engine, or the output could not be written

struct Options {
    std::vector<std::string> files;
    int format = 100;  // SDK format code
    std::string formatName = "text";
    std::string out;    // empty: standard output (text and JSON only)
    bool help = false;  // --help: print the usage and do nothing else
};

// Parses the arguments after the program name. Returns kExitOk, or
// kExitUsage with the message in *error.
int ParseArguments(const std::vector<std::string>& args, Options* options, std::string* error);

// Runs the command; messages go to `err`, recognised text and JSON to `out`
// when no output path is given, as UTF-8 with line-feed line ends (an output
// file of either gets the same bytes). `progress` prints a line per input.
int Run(const Options& options, std::FILE* out, std::FILE* err, bool progress);

extern const char kUsage[];

}  // namespace ocr_cli
