// latin_model_gen: writes the Latin model file (see README.md).
#include <cstdlib>
#include <iostream>
#include <string>

#include "generator.h"

namespace {

void Usage() {
    std::cerr << "usage: latin_model_gen --out FILE --font PATH[:INDEX][=NAME]... "
                 "--words CODE=FILE... [--threads N] [--variants-per-size N] "
                 "[--scale-target D] [--letter-share N] [--refine-epochs N] [--refine-rate R]\n"
                 "    [--report FILE]\n"
                 "Regenerate the committed model with tools/latin_model/regen.sh.\n";
}

}  // namespace

int main(int argc, char** argv) {
    latin_model::GeneratorConfig cfg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--out") {
            cfg.output = v;
        } else if (a == "--font") {
            cfg.fonts.push_back(chinese_model::ParseFontChoice(v));
        } else if (a == "--words") {
            const size_t eq = v.find('=');
            if (eq == std::string::npos) {
                Usage();
                return 2;
            }
            cfg.wordLists[std::atoi(v.substr(0, eq).c_str())] = v.substr(eq + 1);
        } else if (a == "--threads") {
            cfg.threads = std::atoi(v.c_str());
        } else if (a == "--variants-per-size") {
            cfg.variantsPerSize = std::atoi(v.c_str());
        } else if (a == "--scale-target") {
            cfg.scaleTarget = std::atof(v.c_str());
        } else if (a == "--letter-share") {
            cfg.letterShare = std::atoi(v.c_str());
        } else if (a == "--refine-epochs") {
            cfg.refineEpochs = std::atoi(v.c_str());
        } else if (a == "--refine-rate") {
            cfg.refineRate = std::atof(v.c_str());
        } else if (a == "--report") {
            cfg.reportPath = v;
        } else {
            Usage();
            return 2;
        }
    }
    if (cfg.output.empty() || cfg.fonts.empty()) {
        Usage();
        return 2;
    }
    const std::string error = latin_model::GenerateLatinModel(cfg);
    if (!error.empty()) {
        std::cerr << "latin_model_gen: " << error << "\n";
        return 1;
    }
    return 0;
}
