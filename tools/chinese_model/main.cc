// chinese_model_gen: writes the Chinese model file (see README.md).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generator.h"
#include "options.h"

namespace {

// Prints the synopsis to stderr; main shows it before exiting with status 2 whenever the command
// line cannot be read or lacks a required value.
void Usage() {
    std::fputs(
        "usage: chinese_model_gen --out FILE --ts TSCharacters.txt --st STCharacters.txt --jieba "
        "dict.txt\n"
        "         --cjk-font PATH[:FACE][=NAME]... --latin-font PATH[:FACE][=NAME]...\n"
        "         --template-font PATH --template-font2 PATH\n"
        "         [--variants N] [--scan-variants N --scan-font NAME...] [--threads N]\n"
        "         [--class-limit N] [--scale-target RAW] [--ridge R] [--cluster-rounds N] "
        "[--report FILE]\n"
        "         [--refine-epochs N] [--refine-rate R] [--refine-window W] [--refine-folds 0|1] "
        "[--allocate-by-contest 0|1] [--warp PERMILLE]\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace chinese_model;
    GeneratorConfig cfg;
    // Makes an option whose value, parsed as PATH[:FACE][=NAME], replaces a single FontChoice, so
    // a repeated name keeps only its last value.
    auto font = [](const char* name, FontChoice* to) {
        return Option{name, [to](const std::string& v) {
                          *to = ParseFontChoice(v);
                          return true;
                      }};
    };
    // Like font, but appends, so each repetition of the name adds one more font in command-line
    // order.
    auto fonts = [](const char* name, std::vector<FontChoice>* to) {
        return Option{name, [to](const std::string& v) {
                          to->push_back(ParseFontChoice(v));
                          return true;
                      }};
    };
    // Each entry writes straight into cfg through a captured pointer; options not given keep
    // GeneratorConfig's defaults.
    const std::vector<Option> options = {
        TextOption("--out", &cfg.output),
        TextOption("--ts", &cfg.tsCharacters),
        TextOption("--st", &cfg.stCharacters),
        TextOption("--jieba", &cfg.jiebaDict),
        fonts("--cjk-font", &cfg.cjkFonts),
        fonts("--latin-font", &cfg.latinFonts),
        font("--template-font", &cfg.templateFont),
        font("--template-font2", &cfg.templateFont2),
        IntOption("--variants", &cfg.variants),
        IntOption("--scan-variants", &cfg.scanVariants),
        {"--scan-font",
         [&cfg](const std::string& v) {
             // Scan fonts are kept as plain names, unparsed, one per repetition.
             cfg.scanFonts.push_back(v);
             return true;
         }},
        IntOption("--threads", &cfg.threads),
        IntOption("--class-limit", &cfg.classLimit),
        RealOption("--scale-target", &cfg.scaleTarget),
        TextOption("--report", &cfg.reportPath),
        RealOption("--ridge", &cfg.ridge),
        IntOption("--cluster-rounds", &cfg.clusterRounds),
        IntOption("--refine-epochs", &cfg.refineEpochs),
        RealOption("--refine-rate", &cfg.refineRate),
        RealOption("--refine-window", &cfg.refineWindow),
        SwitchOption("--refine-folds", &cfg.refineFolds),
        IntOption("--warp", &cfg.warpPermille),
        SwitchOption("--allocate-by-contest", &cfg.allocateByContest),
    };
    // Status 2 marks command-line errors, apart from status 1 for a failed generation.
    if (!ReadOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // Only these values are checked here: an output path, at least one CJK font, a --jieba file,
    // at least one thread and one variant; --scan-variants may be 0.
    if (cfg.output.empty() || cfg.cjkFonts.empty() || cfg.jiebaDict.empty() || cfg.threads < 1 ||
        cfg.variants < 1 || cfg.scanVariants < 0) {
        Usage();
        return 2;
    }
    // An empty string means success; any other text is the reason for failure, printed with exit
    // status 1.
    const std::string error = GenerateModel(cfg);
    if (!error.empty()) {
        std::fprintf(stderr, "chinese_model_gen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
