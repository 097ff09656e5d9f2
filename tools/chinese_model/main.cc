// chinese_model_gen: writes the Chinese model file (see README.md).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "generator.h"

namespace {

void Usage() {
    std::fputs(
        "usage: chinese_model_gen --out FILE --ts TSCharacters.txt --st STCharacters.txt --jieba "
        "dict.txt\n"
        "         --cjk-font PATH[:FACE][=NAME]... --latin-font PATH[:FACE][=NAME]...\n"
        "         --template-font PATH --template-font2 PATH\n"
        "         [--variants N] [--threads N] [--class-limit N] [--scale-target RAW] [--ridge R] "
        "[--cluster-rounds N] [--report FILE]\n"
        "         [--refine-epochs N] [--refine-rate R] [--refine-window W] [--refine-folds 0|1] "
        "[--allocate-by-contest 0|1] [--warp PERMILLE]\n",
        stderr);
}

}  // namespace

int main(int argc, char** argv) {
    chinese_model::GeneratorConfig cfg;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--out")
            cfg.output = v;
        else if (a == "--ts")
            cfg.tsCharacters = v;
        else if (a == "--st")
            cfg.stCharacters = v;
        else if (a == "--jieba")
            cfg.jiebaDict = v;
        else if (a == "--cjk-font")
            cfg.cjkFonts.push_back(chinese_model::ParseFontChoice(v));
        else if (a == "--latin-font")
            cfg.latinFonts.push_back(chinese_model::ParseFontChoice(v));
        else if (a == "--template-font")
            cfg.templateFont = chinese_model::ParseFontChoice(v);
        else if (a == "--template-font2")
            cfg.templateFont2 = chinese_model::ParseFontChoice(v);
        else if (a == "--variants")
            cfg.variants = std::atoi(v.c_str());
        else if (a == "--threads")
            cfg.threads = std::atoi(v.c_str());
        else if (a == "--class-limit")
            cfg.classLimit = std::atoi(v.c_str());
        else if (a == "--scale-target")
            cfg.scaleTarget = std::atof(v.c_str());
        else if (a == "--report")
            cfg.reportPath = v;
        else if (a == "--ridge")
            cfg.ridge = std::atof(v.c_str());
        else if (a == "--cluster-rounds")
            cfg.clusterRounds = std::atoi(v.c_str());
        else if (a == "--refine-epochs")
            cfg.refineEpochs = std::atoi(v.c_str());
        else if (a == "--refine-rate")
            cfg.refineRate = std::atof(v.c_str());
        else if (a == "--refine-window")
            cfg.refineWindow = std::atof(v.c_str());
        else if (a == "--refine-folds")
            cfg.refineFolds = std::atoi(v.c_str()) != 0;
        else if (a == "--warp")
            cfg.warpPermille = std::atoi(v.c_str());
        else if (a == "--allocate-by-contest")
            cfg.allocateByContest = std::atoi(v.c_str()) != 0;
        else {
            Usage();
            return 2;
        }
    }
    if (cfg.output.empty() || cfg.cjkFonts.empty() || cfg.jiebaDict.empty() || cfg.threads < 1 ||
        cfg.variants < 1) {
        Usage();
        return 2;
    }
    const std::string error = chinese_model::GenerateModel(cfg);
    if (!error.empty()) {
        std::fprintf(stderr, "chinese_model_gen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
