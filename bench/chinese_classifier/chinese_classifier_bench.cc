// chinese_classifier_bench: renders every Chinese class from the given fonts
// at the given sizes and degradations, classifies the isolated glyphs with
// NormalizeGlyph + GlyphToVector + ClassifyChineseGlyph, and prints top-1 and
// top-10 accuracy by font, size and degradation, the distance distributions of
// right and wrong first candidates on the record scale (classifier distance / 4),
// and the time per glyph of normalisation, features and classification.
//
//   chinese_classifier_bench --font PATH[:FACE][=NAME]... [--model FILE]
//       [--sizes 38,42,46,50,54,58] [--degrade clean,scan,harsh] [--classes gb|all]
//       [--stride N]
// Sizes are em sizes in pixels (300 dpi: 9 pt = 38 px ... 14 pt = 58 px).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support/measure.h"
#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"
#include "render.h"

using namespace glyphcore;
using chinese_model::Degradation;

namespace {

// Evaluation degradations use their own seeds, apart from training.
//  clean: the plain outline, threshold 128.
//  scan:  a 300-dpi scan: blur, edge noise, threshold jitter, ink spread from
//         slight thinning to dot gain, rotation within 1 degree, any phase.
//  harsh: as scan but with stronger thinning and higher thresholds, which
//         break the thin horizontals of light Song faces at small sizes.
Degradation EvalDegradation(const std::string& kind, int size, int cls, int font) {
    Degradation d;
    d.pixelSize = size;
    if (kind == "clean") return d;
    const bool harsh = kind == "harsh";
    uint64_t rng = 0xE7A1ull * 1000003 + static_cast<uint64_t>(cls) * 7919 + font * 104729 + size;
    chinese_model::NextRandom(&rng);
    d.emboldenQ6 = chinese_model::RandomRange(&rng, harsh ? -12 : -4, 32) * size / 48;
    d.rotationMilliDeg = chinese_model::RandomRange(&rng, -1000, 1000);
    d.phaseX = chinese_model::RandomRange(&rng, 0, 63);
    d.phaseY = chinese_model::RandomRange(&rng, 0, 63);
    d.blur = 1;
    d.noise = chinese_model::RandomRange(&rng, 20, harsh ? 60 : 50);
    d.threshold = chinese_model::RandomRange(&rng, 100, harsh ? 160 : 150);
    d.seed = chinese_model::NextRandom(&rng);
    return d;
}

struct Tally {
    long n = 0, top1 = 0, top10 = 0, folded1 = 0;
};

struct Options {
    std::vector<chinese_model::FontChoice> fonts;
    std::vector<int> sizes = {38, 42, 46, 50, 54, 58};
    std::vector<std::string> kinds = {"clean", "scan"};
    std::string modelPath, classes = "gb";
    int stride = 1;
};

// 0 when the options are good; otherwise the exit code, the complaint
// printed.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--font")
            o->fonts.push_back(chinese_model::ParseFontChoice(v));
        else if (a == "--model")
            o->modelPath = v;
        else if (a == "--sizes") {
            o->sizes.clear();
            for (auto& s : bench::SplitList(v)) o->sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--degrade")
            o->kinds = bench::SplitList(v);
        else if (a == "--classes")
            o->classes = v;
        else if (a == "--stride")
            o->stride = std::max(1, std::atoi(v.c_str()));
        else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (o->fonts.empty()) {
        std::fputs(
            "usage: chinese_classifier_bench --font PATH[:FACE][=NAME]... [--model FILE] [--sizes "
            "...]"
            " [--degrade clean,scan,harsh] [--classes gb|all] [--stride N]\n",
            stderr);
        return 2;
    }
    return 0;
}

// What the run gathers over every batch of glyphs.
struct Totals {
    std::map<std::string, Tally> table;
    std::map<std::string, Tally> byKind;
    std::map<std::string, std::vector<int>> rightDist, wrongDist;  // by degradation
    std::map<std::string, long> confusions;
    double classifySeconds = 0, featureSeconds = 0;
    long classified = 0;
};

// One batch: every class (by the stride) of one font, degradation and size.
// It is rendered first, then each step is timed over the whole batch, so
// that the clock's own cost stays out of the figures.
void MeasureBatch(const ChineseModel& model, chinese_model::Renderer& renderer, int f,
                  const std::string& kind, int size, int lastClass, int stride, Tally& t,
                  Totals* s) {
    auto foldOf = [&](int id) {
        return (id >= kTraditionalFoldFirst && id <= kLastChineseClass)
                   ? model.traditionalFold[id - kTraditionalFoldFirst]
                   : id;
    };
    chinese_model::GlyphImage img;
    uint8_t grid[kGridBytes];
    std::vector<chinese_model::GlyphImage> images;
    std::vector<int> truth;
    for (int cls = 0; cls <= lastClass; cls += stride) {
        const uint32_t cp = model.unicode[cls];
        if (!renderer.HasGlyph(f, cp)) continue;
        if (!renderer.Render(f, cp, EvalDegradation(kind, size, cls, f), &img)) continue;
        images.push_back(img);
        truth.push_back(cls);
    }
    const size_t n = images.size();
    std::vector<uint8_t> vectors(n * kVectorBytes), usable(n);
    const double t0 = bench::ThreadSeconds();
    for (size_t i = 0; i < n; ++i) {
        usable[i] =
            NormalizeGlyph(grid, images[i].pixels.data(), images[i].width, images[i].height);
        if (usable[i]) GlyphToVector(&model, grid, &vectors[i * kVectorBytes]);
    }
    const double t1 = bench::ThreadSeconds();
    std::vector<uint16_t> allIds(n * 10), allDist(n * 10), allFolded(n * 10);
    for (size_t i = 0; i < n; ++i) {
        if (usable[i]) {
            ClassifyChineseGlyph(&model, &vectors[i * kVectorBytes], &allIds[i * 10],
                                 &allDist[i * 10], &allFolded[i * 10]);
        }
    }
    s->featureSeconds += t1 - t0;
    s->classifySeconds += bench::ThreadSeconds() - t1;
    s->classified += static_cast<long>(n);
    for (size_t i = 0; i < n; ++i) {
        const int cls = truth[i];
        const uint16_t* ids = &allIds[i * 10];
        ++t.n;
        if (!usable[i]) continue;
        const bool right = ids[0] == cls;
        t.top1 += right;
        t.folded1 += foldOf(ids[0]) == foldOf(cls);
        t.top10 += std::find(ids, ids + 10, cls) != ids + 10;
        (right ? s->rightDist : s->wrongDist)[kind].push_back(allDist[i * 10] / 4);
        if (!right && ids[0] < kCodeTableCount) {
            ++s->confusions[bench::Utf8(model.unicode[cls]) + "->" +
                            bench::Utf8(model.unicode[ids[0]])];
        }
    }
}

void PrintReport(const std::vector<std::string>& kinds, Totals& s) {
    std::printf("font\tdegradation\tsize_px\tglyphs\ttop1%%\ttop1_folded%%\ttop10%%\n");
    for (auto& [key, t] : s.table) {
        if (!t.n) continue;
        std::printf("%s\t%ld\t%.2f\t%.2f\t%.2f\n", key.c_str(), t.n, 100.0 * t.top1 / t.n,
                    100.0 * t.folded1 / t.n, 100.0 * t.top10 / t.n);
    }
    for (auto& [kind, t] : s.byKind) {
        if (!t.n) continue;
        std::printf("ALL\t%s\t-\t%ld\t%.2f\t%.2f\t%.2f\n", kind.c_str(), t.n, 100.0 * t.top1 / t.n,
                    100.0 * t.folded1 / t.n, 100.0 * t.top10 / t.n);
    }
    std::vector<std::pair<long, std::string>> worst;
    for (auto& [pair, n] : s.confusions) worst.emplace_back(-n, pair);
    std::sort(worst.begin(), worst.end());
    std::printf("most frequent confusions:");
    for (size_t i = 0; i < std::min<size_t>(20, worst.size()); ++i)
        std::printf(" %s(%ld)", worst[i].second.c_str(), -worst[i].first);
    std::printf("\n");
    for (const std::string& kind : kinds) {
        std::vector<int>& r = s.rightDist[kind];
        std::vector<int>& w = s.wrongDist[kind];
        std::printf(
            "%s: record-scale distance of the first candidate (p10/p50/p90/p99): right %d/%d/%d/%d "
            "(n=%zu),"
            " wrong %d/%d/%d/%d (n=%zu)\n",
            kind.c_str(), bench::Percentile(r, 10), bench::Percentile(r, 50),
            bench::Percentile(r, 90), bench::Percentile(r, 99), r.size(), bench::Percentile(w, 10),
            bench::Percentile(w, 50), bench::Percentile(w, 90), bench::Percentile(w, 99), w.size());
    }
    const double per = 1e6 / std::max(1L, s.classified);
    std::printf(
        "per glyph (thread CPU time, %ld glyphs): normalise + features %.2f us, classify %.2f us,"
        " total %.2f us\n",
        s.classified, s.featureSeconds * per, s.classifySeconds * per,
        (s.featureSeconds + s.classifySeconds) * per);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int rc = ParseOptions(argc, argv, &o); rc != 0) return rc;
    ChineseModel model = BuiltinChineseModel();
    std::vector<uint8_t> modelData;
    if (!o.modelPath.empty()) {
        std::ifstream f(o.modelPath, std::ios::binary);
        modelData.assign(std::istreambuf_iterator<char>(f), {});
        if (BindChineseModel(modelData.data(), modelData.size(), &model) != 0) {
            std::fprintf(stderr, "cannot use model %s\n", o.modelPath.c_str());
            return 1;
        }
    }
    chinese_model::Renderer renderer;
    if (auto e = renderer.Open(o.fonts); !e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    const int lastClass = o.classes == "all" ? kLastChineseClass : kLastGb2312Class;
    Totals s;
    for (int f = 0; f < static_cast<int>(o.fonts.size()); ++f) {
        for (const std::string& kind : o.kinds) {
            for (int size : o.sizes) {
                Tally& t = s.table[o.fonts[f].name + "\t" + kind + "\t" + std::to_string(size)];
                MeasureBatch(model, renderer, f, kind, size, lastClass, o.stride, t, &s);
                Tally& k = s.byKind[kind];
                k.n += t.n;
                k.top1 += t.top1;
                k.top10 += t.top10;
                k.folded1 += t.folded1;
            }
        }
    }
    PrintReport(o.kinds, s);
    return 0;
}
