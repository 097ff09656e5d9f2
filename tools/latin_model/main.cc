// latin_model_gen: writes the Latin model file (see README.md).
#include <cstdlib>
#include <iostream>
#include <string>

#include "generator.h"
#include "options.h"

namespace {

void Usage() {
    std::cerr << "usage: latin_model_gen --out FILE --font PATH[:INDEX][=NAME]... "
                 "--words CODE=FILE... [--threads N] [--variants-per-size N] "
                 "[--scale-target D] [--letter-share N] [--refine-epochs N] [--refine-rate R]\n"
                 "    [--cluster-slack R] [--spread-share S] [--error-share S]\n"
                 "    [--mono-scan-blur PX] [--scan-blur PX]\n"
                 "    [--extra-scans N] [--extra-scan-size PX] [--extra-scans-mono 0|1]\n"
                 "    [--extra-scans-refine 0|1] [--extra-scan-guard F]\n"
                 "    [--print-damage PERMILLE] [--print-erode-most PERMILLE]\n"
                 "    [--print-spread-most PERMILLE]\n"
                 "    [--real-glyphs FILE] [--real-sources MASK] [--real-refine 0|1]\n"
                 "    [--real-guard R] [--real-reach F] [--report FILE]\n"
                 "Regenerate the committed model with tools/latin_model/regen.sh.\n";
}

}  // namespace

// Collects the options into one generator config, checks that an output and at least one font were
// given, then runs the generator; it exits with 2 on a usage error, 1 when the generator reports
// an error, and 0 otherwise.
int main(int argc, char** argv) {
    using namespace chinese_model;
    latin_model::GeneratorConfig cfg;
    const std::vector<Option> options = {
        TextOption("--out", &cfg.output),
        {"--font",
         [&cfg](const std::string& v) {
             // --font may be given many times; each one appends a font choice, so the fonts keep
             // their command-line order.
             cfg.fonts.push_back(ParseFontChoice(v));
             return true;
         }},
        {"--words",  // CODE=FILE
         [&cfg](const std::string& v) {
             // The value splits at its first '=': "65=words.txt" maps code 65 to "words.txt", and
             // "12=a=b" maps code 12 to "a=b".
             const size_t eq = v.find('=');
             // Without an '=' the option is refused, so ReadOptions fails and the usage text is
             // shown.
             if (eq == std::string::npos) return false;
             // atoi turns a code that is not a number into 0. Giving the same code again replaces
             // its earlier file.
             cfg.wordLists[std::atoi(v.substr(0, eq).c_str())] = v.substr(eq + 1);
             return true;
         }},
        IntOption("--threads", &cfg.threads),
        IntOption("--variants-per-size", &cfg.variantsPerSize),
        RealOption("--scale-target", &cfg.scaleTarget),
        IntOption("--letter-share", &cfg.letterShare),
        IntOption("--refine-epochs", &cfg.refineEpochs),
        RealOption("--refine-rate", &cfg.refineRate),
        RealOption("--cluster-slack", &cfg.clusterSlack),
        RealOption("--spread-share", &cfg.spreadShare),
        RealOption("--error-share", &cfg.errorShare),
        IntOption("--mono-scan-blur", &cfg.monoScanBlur),
        IntOption("--scan-blur", &cfg.scanBlur),
        IntOption("--extra-scans", &cfg.extraScans),
        IntOption("--extra-scan-size", &cfg.extraScanSize),
        SwitchOption("--extra-scans-mono", &cfg.extraScansMonoOnly),
        SwitchOption("--extra-scans-refine", &cfg.extraScansRefine),
        RealOption("--extra-scan-guard", &cfg.extraScanGuard),
        IntOption("--print-damage", &cfg.printDamage),
        IntOption("--print-erode-most", &cfg.printErodeMost),
        IntOption("--print-spread-most", &cfg.printSpreadMost),
        TextOption("--real-glyphs", &cfg.realGlyphs),
        IntOption("--real-sources", &cfg.realSources),
        SwitchOption("--real-refine", &cfg.realRefine),
        RealOption("--real-guard", &cfg.realGuard),
        RealOption("--real-reach", &cfg.realReach),
        TextOption("--report", &cfg.reportPath),
    };
    if (!ReadOptions(argc, argv, options)) {
        Usage();
        return 2;
    }
    // Only --out and the fonts are checked here. Word lists and the numeric settings are passed on
    // to the generator unchecked.
    if (cfg.output.empty() || cfg.fonts.empty()) {
        Usage();
        return 2;
    }
    // The generator returns an empty string on success and an error message otherwise, which is
    // printed with the tool's name.
    const std::string error = latin_model::GenerateLatinModel(cfg);
    if (!error.empty()) {
        std::cerr << "latin_model_gen: " << error << "\n";
        return 1;
    }
    return 0;
}
