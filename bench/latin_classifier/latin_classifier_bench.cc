// latin_classifier_bench: renders every code of a Latin language database
// from the given fonts at the given sizes and degradations, classifies the
// isolated glyphs with ClassifyGlyphBitmap, and prints top-1 accuracy (strict
// and with look-alike shapes merged), top-10, the cluster pre-selection
// recall, the narrow-list coverage, the distances of right and wrong first
// candidates, the merged top-1 of a whole-database search (what the cluster
// walk costs), what the recogniser's tail test (ReadTailedRoundAsQ) makes of
// the glyphs read O, 0 or o, and the thread CPU time per glyph.
//
//   latin_classifier_bench --font PATH[:FACE][=NAME]... [--language CODE]
//       [--sizes 25,28,31,33,38,42,46,50] [--degrade clean,scan] [--dump FILE]
//       [--errors FILE]
// Sizes are em sizes in pixels (9-12 pt at 200 and 300 dpi by default).
// --errors writes a line per glyph read wrong (look-alikes merged): what it was
// read as, where its true code ranks among the candidates, whether the cluster
// walk listed the true code, and the true code's nearest prototype over the
// whole database (its distance and rank among all the classes), which tells a
// pre-selection loss from a glyph no prototype of its code is near; then the
// glyph as handed to the classifier ('#' ink).
// --dump writes every glyph's candidates (codes, distances, flags), projected
// vector, normalised and contour maps and raw features, so that a change meant to keep results (a
// faster feature or search loop) can be checked with cmp against the dump made before it.
#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support/measure.h"
#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "samples.h"

using namespace glyphcore;
using latin_model::Degradation;

namespace {

// Evaluation degradations use their own seeds, apart from training.
//  clean: the plain outline, threshold 128, any sub-pixel phase.
//  scan:  the Chinese bench's scan: blur, grey noise, threshold jitter, ink
//         spread from slight thinning to dot gain, rotation within 1 degree.
// A face's seed comes from its name, not its place on the command line, so a
// figure does not move when the fonts are listed in another order.
uint64_t FaceSeed(const latin_model::FontChoice& font) {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (unsigned char c : font.name.empty() ? font.path : font.name)
        h = (h ^ c) * 1099511628211ull;
    return h;
}

Degradation EvalDegradation(const std::string& kind, int size, int code, uint64_t face, int draw) {
    Degradation d;
    d.pixelSize = size;
    uint64_t rng = 0xE7A1'1A7Bull * 1000003 + static_cast<uint64_t>(code) * 7919 + face * 104729 +
                   size + static_cast<uint64_t>(draw) * 0x9E37'79B9'7F4A'7C15ull;
    chinese_model::NextRandom(&rng);
    d.phaseX = chinese_model::RandomRange(&rng, 0, 63);
    d.phaseY = chinese_model::RandomRange(&rng, 0, 63);
    if (kind == "clean") return d;
    d.emboldenQ6 = chinese_model::RandomRange(&rng, -4, 32) * size / 48;
    d.rotationMilliDeg = chinese_model::RandomRange(&rng, -1000, 1000);
    d.blur = 1;
    d.noise = chinese_model::RandomRange(&rng, 20, 50);
    d.threshold = chinese_model::RandomRange(&rng, 100, 150);
    d.seed = chinese_model::NextRandom(&rng);
    return d;
}

int MergedShape(int code) { return latin_model::LookAlikeShape(code); }

struct Tally {
    long glyphs = 0, top1 = 0, merged = 0, top10 = 0;
    void Add(const Tally& t) {
        glyphs += t.glyphs;
        top1 += t.top1;
        merged += t.merged;
        top10 += t.top10;
    }
};

double Pct(long a, long b) { return b ? 100.0 * a / b : 0.0; }

bool IsRound(int code) { return code == 'O' || code == '0' || code == 'o'; }

// The recogniser's last shape test on a glyph the classifier read round: Q's
// put right and round glyphs turned Q, by degradation.
struct TailTally {
    long qRound = 0, qRight = 0, round = 0, roundToQ = 0;
};

void TallyTailTest(const latin_model::PackedGlyph& packed, int code, int n, const uint16_t* codes,
                   const uint16_t* dist, TailTally* t) {
    if (n <= 0 || !IsRound(codes[0]) || (code != 'Q' && !IsRound(code))) return;
    std::vector<uint8_t> pixels(static_cast<size_t>(packed.width) * packed.height);
    const int rowBytes = (packed.width + 7) / 8;
    for (int y = 0; y < packed.height; ++y)
        for (int x = 0; x < packed.width; ++x)
            pixels[static_cast<size_t>(y) * packed.width + x] =
                packed.bits[y * rowBytes + x / 8] & (0x80 >> (x % 8)) ? 255 : 0;
    GlyphCandidate g{};
    InitGlyphCandidate(&g);
    g.right = static_cast<int16_t>(packed.width - 1);
    g.bottom = static_cast<int16_t>(packed.height - 1);
    g.stride = static_cast<int16_t>(packed.width);
    g.bitmap = pixels.data();
    g.ownsBitmap = 0;
    g.count = static_cast<int16_t>(std::min(n, kGlyphReadings));
    for (int i = 0; i < g.count; ++i) {
        g.codes[i] = codes[i];
        g.distances[i] = dist[i];
    }
    const bool turned = ReadTailedRoundAsQ(&g, false);
    if (code == 'Q') {
        ++t->qRound;
        t->qRight += turned;
    } else {
        ++t->round;
        t->roundToQ += turned;
    }
}

struct Options {
    std::vector<latin_model::FontChoice> fonts;
    int language = kEnglish;
    std::vector<int> sizes = {25, 28, 31, 33, 38, 42, 46, 50};
    std::vector<std::string> degrades = {"clean", "scan"};
    std::string dumpPath, errorsPath;
    int scanDraws = 1;
};

// 0 when the options are good; otherwise the exit code, the complaint
// printed.
int ParseOptions(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--font") {
            o->fonts.push_back(chinese_model::ParseFontChoice(v));
        } else if (a == "--language") {
            o->language = std::atoi(v.c_str());
        } else if (a == "--sizes") {
            o->sizes.clear();
            for (const std::string& s : bench::SplitList(v))
                o->sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--degrade") {
            o->degrades = bench::SplitList(v);
        } else if (a == "--dump") {
            o->dumpPath = v;
        } else if (a == "--errors") {
            o->errorsPath = v;
        } else if (a == "--scan-draws") {
            o->scanDraws = std::max(1, std::atoi(v.c_str()));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (o->fonts.empty()) {
        std::fprintf(stderr,
                     "usage: latin_classifier_bench --font PATH[:FACE][=NAME]... [--language CODE]"
                     " [--sizes 25,28,...] [--degrade clean,scan] [--scan-draws N] [--dump FILE]"
                     " [--errors FILE]\n");
        return 2;
    }
    return 0;
}

// What the run gathers over every glyph.
struct Totals {
    std::map<std::string, Tally> table;  // "font degrade size"
    std::map<std::pair<int, int>, int> confusions, lookAlikes;
    std::vector<int> rightD, wrongD;
    long preselected = 0, preselectedHit = 0, narrowGlyphs = 0, narrowHit = 0;
    // Whole-database nearest prototype (no cluster walk), merged right, by degradation.
    std::map<std::string, std::pair<long, long>> exhaustive;
    std::map<std::string, TailTally> tail;
    std::vector<latin_model::PackedGlyph> timedGlyphs;
};

// One glyph's classification, as ClassifyGlyphBitmap returned it.
struct Reading {
    int n = 0;
    uint16_t codes[kGlyphReadings], dist[kGlyphReadings], flags[kGlyphReadings];
    uint8_t projected[kLatinVectorBytes];
};

// The nearest prototype of the true shape over the whole database (no
// cluster walk), and how many classes lie nearer.
struct Nearest {
    int32_t best = INT32_MAX;
    long nearer = 0;
};

Nearest WholeDatabaseNearest(const LatinState* state, const uint8_t* projected, int code) {
    Nearest out;
    std::vector<int32_t> all;
    for (int d = 0; d < state->engine.dbCount; ++d) {
        const LatinDbRecord& r = state->engine.dbSlots[d];
        for (int c = 0; c < r.classCount; ++c) {
            const int32_t dd = FeatureDistance(
                projected, r.prototypes + static_cast<size_t>(c) * kLatinVectorBytes);
            all.push_back(dd);
            if (MergedShape(r.classCodes[c]) == MergedShape(code))
                out.best = std::min(out.best, dd);
        }
    }
    for (int32_t v : all) out.nearer += v < out.best;
    return out;
}

// Classifies every glyph of every font, degradation and size.
class Run {
public:
    Run(const Options& o, LatinState* state, latin_model::Renderer& renderer, FILE* dump,
        FILE* errors)
        : o_(o),
          state_(state),
          renderer_(renderer),
          dump_(dump),
          errors_(errors),
          listed_(kMaxListedClasses),
          listedDb_(kMaxListedClasses) {
        const LatinDbRecord& db = state->engine.dbSlots[state->engine.dbCount - 1];
        codeSet_.insert(db.classCodes, db.classCodes + db.classCount);
        for (int d = 0; d < state->engine.dbCount; ++d)
            for (int j = 0; j < state->engine.dbSlots[d].narrowCount; ++j)
                narrowCodes_.insert(MergedShape(
                    state->engine.dbSlots[d].classCodes[state->engine.dbSlots[d].narrowList[j]]));
    }

    void All() {
        for (int f = 0; f < static_cast<int>(o_.fonts.size()); ++f)
            for (const std::string& deg : o_.degrades)
                for (int size : o_.sizes) {
                    Tally t;
                    // Several scan draws of each glyph steady the scan figure.
                    for (int code : codeSet_)
                        for (int draw = 0; draw < (deg == "clean" ? 1 : o_.scanDraws); ++draw)
                            Glyph(f, deg, size, code, draw, &t);
                    totals.table[o_.fonts[f].name + " " + deg + " " + std::to_string(size)] = t;
                }
    }

    Totals totals;

private:
    void Glyph(int f, const std::string& deg, int size, int code, int draw, Tally* t) {
        const uint32_t cp = latin_model::CodeToUnicode(code);
        if (cp == 0 || !renderer_.HasGlyph(f, cp)) return;
        latin_model::GlyphImage img;
        latin_model::PackedGlyph packed;
        const Degradation d = EvalDegradation(deg, size, code, FaceSeed(o_.fonts[f]), draw);
        if (!renderer_.Render(f, cp, d, &img)) return;
        if (!latin_model::PackInkBox(img, &packed)) return;
        std::vector<uint8_t> bits = packed.bits;
        Reading r;
        r.n = ClassifyGlyphBitmap(state_, bits.data(), packed.width, packed.height, r.codes, r.dist,
                                  r.flags, r.projected);
        totals.timedGlyphs.push_back(packed);
        TallyTailTest(packed, code, r.n, r.codes, r.dist, &totals.tail[deg]);
        ++t->glyphs;
        if (r.n == 0) return;
        const bool right = r.codes[0] == code;
        t->top1 += right;
        const bool mergedRight = MergedShape(r.codes[0]) == MergedShape(code);
        t->merged += mergedRight;
        for (int i = 0; i < r.n; ++i)
            if (MergedShape(r.codes[i]) == MergedShape(code)) {
                ++t->top10;
                break;
            }
        (mergedRight ? totals.rightD : totals.wrongD).push_back(r.dist[0]);
        if (!mergedRight) ++totals.confusions[{code, r.codes[0]}];
        if (mergedRight && !right) ++totals.lookAlikes[{code, r.codes[0]}];
        // Pre-selection or narrow list, as the search chose.
        std::vector<uint8_t> again = packed.bits;
        uint8_t map[kLatinMapBytes], contour[kLatinMapBytes], raw[kLatinRawFeatures];
        int iw = 0, ih = 0;
        RawLatinFeatures(again.data(), packed.width, packed.height, map, contour, raw, &iw, &ih);
        if (dump_) {
            std::fwrite(&r.n, sizeof r.n, 1, dump_);
            std::fwrite(r.codes, sizeof r.codes[0], r.n, dump_);
            std::fwrite(r.dist, sizeof r.dist[0], r.n, dump_);
            std::fwrite(r.flags, sizeof r.flags[0], r.n, dump_);
            std::fwrite(r.projected, 1, sizeof r.projected, dump_);
            std::fwrite(map, 1, sizeof map, dump_);
            std::fwrite(contour, 1, sizeof contour, dump_);
            std::fwrite(raw, 1, sizeof raw, dump_);
        }
        const bool narrow = ih > 4 * iw;
        const bool listedTrue = !narrow && ListedByPreselection(r.projected, code);
        if (narrow) {
            ++totals.narrowGlyphs;
            totals.narrowHit += narrowCodes_.count(MergedShape(code)) > 0;
        }
        const Nearest nearest = WholeDatabaseNearest(state_, r.projected, code);
        ++totals.exhaustive[deg].first;
        totals.exhaustive[deg].second += nearest.nearer == 0;
        if (errors_ && !mergedRight)
            WriteError(f, deg, size, code, r,
                       narrow ? "narrow" : (listedTrue ? "listed" : "dropped"), nearest, packed);
    }

    // Whether the cluster walk lists the true code.
    bool ListedByPreselection(const uint8_t* projected, int code) {
        const int k = PreselectClasses(state_, projected, listed_.data(), listedDb_.data());
        ++totals.preselected;
        bool listedTrue = false;
        for (int j = 0; j < k; ++j)
            if (state_->engine.dbSlots[listedDb_[j]].classCodes[listed_[j]] == code) {
                listedTrue = true;
                break;
            }
        totals.preselectedHit += listedTrue;
        return listedTrue;
    }

    void WriteError(int f, const std::string& deg, int size, int code, const Reading& r,
                    const char* walk, const Nearest& nearest,
                    const latin_model::PackedGlyph& packed) {
        int rank = -1;
        for (int i = 0; i < r.n && rank < 0; ++i)
            if (MergedShape(r.codes[i]) == MergedShape(code)) rank = i;
        std::fprintf(errors_, "%s %s %d %d |", o_.fonts[f].name.c_str(), deg.c_str(), size, code);
        for (int i = 0; i < r.n && i < 5; ++i)
            std::fprintf(errors_, " %d:%d", r.codes[i], r.dist[i]);
        std::fprintf(errors_, " | %d | %s | %d %ld\n", rank, walk, nearest.best / 4,
                     nearest.nearer);
        for (int y = 0; y < packed.height; ++y) {
            for (int x = 0; x < packed.width; ++x)
                std::fputc(packed.bits[y * ((packed.width + 7) / 8) + x / 8] & (0x80 >> (x % 8))
                               ? '#'
                               : '.',
                           errors_);
            std::fputc('\n', errors_);
        }
    }

    const Options& o_;
    LatinState* state_;
    latin_model::Renderer& renderer_;
    FILE* dump_;
    FILE* errors_;
    std::set<int> codeSet_, narrowCodes_;
    std::vector<uint16_t> listed_;
    std::vector<uint8_t> listedDb_;
};

void PrintTally(const char* format, const std::string& key, const Tally& t) {
    std::printf(format, key.c_str(), t.glyphs, Pct(t.top1, t.glyphs), Pct(t.merged, t.glyphs),
                Pct(t.top10, t.glyphs));
}

void PrintMostFrequent(const char* title, const std::map<std::pair<int, int>, int>& counts) {
    constexpr size_t kListed = 40;
    std::vector<std::pair<int, std::pair<int, int>>> top;
    for (const auto& [k, v] : counts) top.push_back({v, k});
    std::sort(top.rbegin(), top.rend());
    std::printf("%s (true -> read: count):", title);
    for (size_t i = 0; i < top.size() && i < kListed; ++i)
        std::printf(" %d->%d:%d", top[i].second.first, top[i].second.second, top[i].first);
    std::printf("\n");
}

// The accuracy tables by font, degradation and size; then by font and
// degradation; then by degradation, which is returned.
std::map<std::string, Tally> PrintTables(const Totals& s) {
    std::printf("%-44s %8s %8s %8s %8s\n", "font degradation size", "glyphs", "top-1", "merged",
                "top-10");
    constexpr const char* kRow = "%-44s %8ld %8.2f %8.2f %8.2f\n";
    std::map<std::string, Tally> byFontDeg;
    for (const auto& [key, t] : s.table) {
        PrintTally(kRow, key, t);
        byFontDeg[key.substr(0, key.rfind(' '))].Add(t);
    }
    std::printf("\n");
    std::map<std::string, Tally> byDeg;
    for (const auto& [key, t] : byFontDeg) {
        PrintTally(kRow, key, t);
        byDeg[key.substr(key.rfind(' ') + 1)].Add(t);
    }
    std::printf("\n");
    for (const auto& [key, t] : byDeg)
        PrintTally("all fonts %-34s %8ld %8.2f %8.2f %8.2f\n", key, t);
    return byDeg;
}

void PrintSearchFigures(Totals& s, std::map<std::string, Tally>& byDeg) {
    std::printf("\ncluster pre-selection recall: %.3f%% of %ld glyphs\n",
                Pct(s.preselectedHit, s.preselected), s.preselected);
    for (const auto& [deg, counts] : s.exhaustive)
        std::printf("whole-database nearest prototype (no cluster walk), %s, merged: %.2f%%\n",
                    deg.c_str(), Pct(counts.second, counts.first));
    // A round glyph read round was right (merged) and turns wrong; a Q read
    // round was wrong and turns right.
    for (const auto& [deg, t] : s.tail)
        std::printf(
            "tail test, %s: Q read round put right %ld of %ld, O 0 o read round turned Q "
            "%ld of %ld; merged top-1 with it %.2f%%\n",
            deg.c_str(), t.qRight, t.qRound, t.roundToQ, t.round,
            Pct(byDeg[deg].merged + t.qRight - t.roundToQ, byDeg[deg].glyphs));
    std::printf("narrow-list coverage: %.3f%% of %ld narrow glyphs\n",
                Pct(s.narrowHit, s.narrowGlyphs), s.narrowGlyphs);
    std::printf("first distance (record scale) right p10/p50/p90/p99: %d/%d/%d/%d\n",
                bench::Percentile(s.rightD, 10), bench::Percentile(s.rightD, 50),
                bench::Percentile(s.rightD, 90), bench::Percentile(s.rightD, 99));
    std::printf("first distance (record scale) wrong p10/p50/p90/p99: %d/%d/%d/%d\n",
                bench::Percentile(s.wrongD, 10), bench::Percentile(s.wrongD, 50),
                bench::Percentile(s.wrongD, 90), bench::Percentile(s.wrongD, 99));
    PrintMostFrequent("most frequent confusions", s.confusions);
    PrintMostFrequent("look-alike readings (right when merged)", s.lookAlikes);
}

// Time per glyph: every rendered glyph classified again in one timed run
// (the classifier trims the bitmap in place, so each call gets a copy).
void PrintTimePerGlyph(LatinState* state, const std::vector<latin_model::PackedGlyph>& glyphs) {
    std::vector<uint8_t> work;
    uint16_t codes[kGlyphReadings], dist[kGlyphReadings], flags[kGlyphReadings];
    uint8_t projected[kLatinVectorBytes];
    constexpr int kTimedRounds = 5;
    double copySeconds = 0, totalSeconds = 0;
    for (int round = 0; round < kTimedRounds; ++round) {
        double t0 = bench::ThreadSeconds();
        for (const auto& g : glyphs) work.assign(g.bits.begin(), g.bits.end());
        copySeconds += bench::ThreadSeconds() - t0;
        t0 = bench::ThreadSeconds();
        for (const auto& g : glyphs) {
            work.assign(g.bits.begin(), g.bits.end());
            ClassifyGlyphBitmap(state, work.data(), g.width, g.height, codes, dist, flags,
                                projected);
        }
        totalSeconds += bench::ThreadSeconds() - t0;
    }
    const double count = static_cast<double>(glyphs.size()) * kTimedRounds;
    std::printf(
        "\nthread CPU time per glyph (features + search): %.2f us over %zu glyphs x %d rounds\n",
        count > 0 ? 1e6 * (totalSeconds - copySeconds) / count : 0.0, glyphs.size(), kTimedRounds);
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (const int rc = ParseOptions(argc, argv, &o); rc != 0) return rc;
    LatinState* state = nullptr;
    const int rc = CreateLatinState(&state, o.language, 0, 0, o.language == kEnglish ? 0 : 1);
    if (rc != 0) {
        std::fprintf(stderr, "CreateLatinState: %d\n", rc);
        return 1;
    }
    latin_model::Renderer renderer;
    if (auto e = renderer.Open(o.fonts); !e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    FILE* dump = nullptr;
    if (!o.dumpPath.empty() && (dump = std::fopen(o.dumpPath.c_str(), "wb")) == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", o.dumpPath.c_str());
        return 1;
    }
    FILE* errors = nullptr;
    if (!o.errorsPath.empty() && (errors = std::fopen(o.errorsPath.c_str(), "w")) == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", o.errorsPath.c_str());
        return 1;
    }
    if (errors)
        std::fprintf(errors,
                     "# font degradation size true-code | read code:distance... | true rank among "
                     "candidates | true code listed by the cluster walk | nearest true prototype "
                     "distance (record scale), its rank among all classes\n");
    Run run(o, state, renderer, dump, errors);
    run.All();
    std::map<std::string, Tally> byDeg = PrintTables(run.totals);
    if (dump) std::fclose(dump);
    if (errors) std::fclose(errors);
    PrintSearchFigures(run.totals, byDeg);
    PrintTimePerGlyph(state, run.totals.timedGlyphs);
    DestroyLatinState(state);
    return 0;
}
