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

}  // namespace

int main(int argc, char** argv) {
    std::vector<latin_model::FontChoice> fonts;
    int language = kEnglish;
    std::vector<int> sizes = {25, 28, 31, 33, 38, 42, 46, 50};
    std::vector<std::string> degrades = {"clean", "scan"};
    std::string dumpPath, errorsPath;
    int scanDraws = 1;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--font") {
            fonts.push_back(chinese_model::ParseFontChoice(v));
        } else if (a == "--language") {
            language = std::atoi(v.c_str());
        } else if (a == "--sizes") {
            sizes.clear();
            for (const std::string& s : bench::SplitList(v)) sizes.push_back(std::atoi(s.c_str()));
        } else if (a == "--degrade") {
            degrades = bench::SplitList(v);
        } else if (a == "--dump") {
            dumpPath = v;
        } else if (a == "--errors") {
            errorsPath = v;
        } else if (a == "--scan-draws") {
            scanDraws = std::max(1, std::atoi(v.c_str()));
        } else {
            std::fprintf(stderr, "unknown option %s\n", a.c_str());
            return 2;
        }
    }
    if (fonts.empty()) {
        std::fprintf(stderr,
                     "usage: latin_classifier_bench --font PATH[:FACE][=NAME]... [--language CODE]"
                     " [--sizes 25,28,...] [--degrade clean,scan] [--scan-draws N] [--dump FILE]"
                     " [--errors FILE]\n");
        return 2;
    }
    LatinState* state = nullptr;
    const int rc = CreateLatinState(&state, language, 0, 0, language == kEnglish ? 0 : 1);
    if (rc != 0) {
        std::fprintf(stderr, "CreateLatinState: %d\n", rc);
        return 1;
    }
    const LatinDbRecord& db = state->engine.dbSlots[state->engine.dbCount - 1];
    std::set<int> codeSet(db.classCodes, db.classCodes + db.classCount);
    std::set<int> narrowCodes;
    for (int d = 0; d < state->engine.dbCount; ++d)
        for (int j = 0; j < state->engine.dbSlots[d].narrowCount; ++j)
            narrowCodes.insert(MergedShape(
                state->engine.dbSlots[d].classCodes[state->engine.dbSlots[d].narrowList[j]]));

    latin_model::Renderer renderer;
    if (auto e = renderer.Open(fonts); !e.empty()) {
        std::fprintf(stderr, "%s\n", e.c_str());
        return 1;
    }
    FILE* dump = nullptr;
    if (!dumpPath.empty() && (dump = std::fopen(dumpPath.c_str(), "wb")) == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", dumpPath.c_str());
        return 1;
    }
    FILE* errors = nullptr;
    if (!errorsPath.empty() && (errors = std::fopen(errorsPath.c_str(), "w")) == nullptr) {
        std::fprintf(stderr, "cannot write %s\n", errorsPath.c_str());
        return 1;
    }
    if (errors)
        std::fprintf(errors,
                     "# font degradation size true-code | read code:distance... | true rank among "
                     "candidates | true code listed by the cluster walk | nearest true prototype "
                     "distance (record scale), its rank among all classes\n");
    std::map<std::string, Tally> table;  // "font degrade size"
    std::map<std::pair<int, int>, int> confusions, lookAlikes;
    std::vector<int> rightD, wrongD;
    long preselected = 0, preselectedHit = 0, narrowGlyphs = 0, narrowHit = 0;
    // Whole-database nearest prototype (no cluster walk), merged right, by degradation.
    std::map<std::string, std::pair<long, long>> exhaustive;
    std::map<std::string, TailTally> tail;
    std::vector<latin_model::PackedGlyph> timedGlyphs;
    std::vector<uint16_t> listed(kMaxListedClasses);
    std::vector<uint8_t> listedDb(kMaxListedClasses);
    for (int f = 0; f < static_cast<int>(fonts.size()); ++f) {
        for (const std::string& deg : degrades) {
            for (int size : sizes) {
                Tally t;
                // Several scan draws of each glyph steady the scan figure.
                std::vector<std::pair<int, int>> glyphs;  // code, draw
                for (int code : codeSet)
                    for (int draw = 0; draw < (deg == "clean" ? 1 : scanDraws); ++draw)
                        glyphs.emplace_back(code, draw);
                for (const auto& [code, draw] : glyphs) {
                    const uint32_t cp = latin_model::CodeToUnicode(code);
                    if (cp == 0 || !renderer.HasGlyph(f, cp)) continue;
                    latin_model::GlyphImage img;
                    latin_model::PackedGlyph packed;
                    const Degradation d =
                        EvalDegradation(deg, size, code, FaceSeed(fonts[f]), draw);
                    if (!renderer.Render(f, cp, d, &img)) continue;
                    if (!latin_model::PackInkBox(img, &packed)) continue;
                    std::vector<uint8_t> bits = packed.bits;
                    uint16_t codes[kGlyphReadings], dist[kGlyphReadings], flags[kGlyphReadings];
                    uint8_t projected[kLatinVectorBytes];
                    const int n = ClassifyGlyphBitmap(state, bits.data(), packed.width,
                                                      packed.height, codes, dist, flags, projected);
                    timedGlyphs.push_back(packed);
                    TallyTailTest(packed, code, n, codes, dist, &tail[deg]);
                    ++t.glyphs;
                    if (n == 0) continue;
                    const bool right = codes[0] == code;
                    t.top1 += right;
                    const bool mergedRight = MergedShape(codes[0]) == MergedShape(code);
                    t.merged += mergedRight;
                    for (int i = 0; i < n; ++i)
                        if (MergedShape(codes[i]) == MergedShape(code)) {
                            ++t.top10;
                            break;
                        }
                    (mergedRight ? rightD : wrongD).push_back(dist[0]);
                    if (!mergedRight) ++confusions[{code, codes[0]}];
                    if (mergedRight && !right) ++lookAlikes[{code, codes[0]}];
                    // Pre-selection or narrow list, as the search chose.
                    std::vector<uint8_t> again = packed.bits;
                    uint8_t map[kLatinMapBytes], contour[kLatinMapBytes], raw[kLatinRawFeatures];
                    int iw = 0, ih = 0;
                    RawLatinFeatures(again.data(), packed.width, packed.height, map, contour, raw,
                                     &iw, &ih);
                    if (dump) {
                        std::fwrite(&n, sizeof n, 1, dump);
                        std::fwrite(codes, sizeof codes[0], n, dump);
                        std::fwrite(dist, sizeof dist[0], n, dump);
                        std::fwrite(flags, sizeof flags[0], n, dump);
                        std::fwrite(projected, 1, sizeof projected, dump);
                        std::fwrite(map, 1, sizeof map, dump);
                        std::fwrite(contour, 1, sizeof contour, dump);
                        std::fwrite(raw, 1, sizeof raw, dump);
                    }
                    bool listedTrue = false;
                    if (ih > 4 * iw) {
                        ++narrowGlyphs;
                        narrowHit += narrowCodes.count(MergedShape(code)) > 0;
                    } else {
                        const int k =
                            PreselectClasses(state, projected, listed.data(), listedDb.data());
                        ++preselected;
                        for (int j = 0; j < k; ++j)
                            if (state->engine.dbSlots[listedDb[j]].classCodes[listed[j]] == code) {
                                listedTrue = true;
                                break;
                            }
                        preselectedHit += listedTrue;
                    }
                    // Whole-database search: the nearest prototype of the true
                    // shape and how many classes lie nearer.
                    int32_t best = INT32_MAX;
                    long nearer = 0;
                    std::vector<int32_t> all;
                    for (int d = 0; d < state->engine.dbCount; ++d) {
                        const LatinDbRecord& r = state->engine.dbSlots[d];
                        for (int c = 0; c < r.classCount; ++c) {
                            const int32_t dd =
                                FeatureDistance(projected, r.prototypes + static_cast<size_t>(c) *
                                                                              kLatinVectorBytes);
                            all.push_back(dd);
                            if (MergedShape(r.classCodes[c]) == MergedShape(code))
                                best = std::min(best, dd);
                        }
                    }
                    for (int32_t v : all) nearer += v < best;
                    ++exhaustive[deg].first;
                    exhaustive[deg].second += nearer == 0;
                    if (errors && !mergedRight) {
                        int rank = -1;
                        for (int i = 0; i < n && rank < 0; ++i)
                            if (MergedShape(codes[i]) == MergedShape(code)) rank = i;
                        std::fprintf(errors, "%s %s %d %d |", fonts[f].name.c_str(), deg.c_str(),
                                     size, code);
                        for (int i = 0; i < n && i < 5; ++i)
                            std::fprintf(errors, " %d:%d", codes[i], dist[i]);
                        std::fprintf(errors, " | %d | %s | %d %ld\n", rank,
                                     ih > 4 * iw ? "narrow" : (listedTrue ? "listed" : "dropped"),
                                     best / 4, nearer);
                        for (int y = 0; y < packed.height; ++y) {
                            for (int x = 0; x < packed.width; ++x)
                                std::fputc(packed.bits[y * ((packed.width + 7) / 8) + x / 8] &
                                                   (0x80 >> (x % 8))
                                               ? '#'
                                               : '.',
                                           errors);
                            std::fputc('\n', errors);
                        }
                    }
                }
                table[fonts[f].name + " " + deg + " " + std::to_string(size)] = t;
            }
        }
    }
    std::printf("%-44s %8s %8s %8s %8s\n", "font degradation size", "glyphs", "top-1", "merged",
                "top-10");
    std::map<std::string, Tally> byFontDeg;
    for (const auto& [key, t] : table) {
        std::printf("%-44s %8ld %8.2f %8.2f %8.2f\n", key.c_str(), t.glyphs, Pct(t.top1, t.glyphs),
                    Pct(t.merged, t.glyphs), Pct(t.top10, t.glyphs));
        const std::string fd = key.substr(0, key.rfind(' '));
        byFontDeg[fd].Add(t);
    }
    std::printf("\n");
    std::map<std::string, Tally> byDeg;
    for (const auto& [key, t] : byFontDeg) {
        std::printf("%-44s %8ld %8.2f %8.2f %8.2f\n", key.c_str(), t.glyphs, Pct(t.top1, t.glyphs),
                    Pct(t.merged, t.glyphs), Pct(t.top10, t.glyphs));
        byDeg[key.substr(key.rfind(' ') + 1)].Add(t);
    }
    std::printf("\n");
    for (const auto& [key, t] : byDeg)
        std::printf("all fonts %-34s %8ld %8.2f %8.2f %8.2f\n", key.c_str(), t.glyphs,
                    Pct(t.top1, t.glyphs), Pct(t.merged, t.glyphs), Pct(t.top10, t.glyphs));
    if (dump) std::fclose(dump);
    if (errors) std::fclose(errors);
    std::printf("\ncluster pre-selection recall: %.3f%% of %ld glyphs\n",
                Pct(preselectedHit, preselected), preselected);
    for (const auto& [deg, counts] : exhaustive)
        std::printf("whole-database nearest prototype (no cluster walk), %s, merged: %.2f%%\n",
                    deg.c_str(), Pct(counts.second, counts.first));
    // A round glyph read round was right (merged) and turns wrong; a Q read
    // round was wrong and turns right.
    for (const auto& [deg, t] : tail)
        std::printf(
            "tail test, %s: Q read round put right %ld of %ld, O 0 o read round turned Q "
            "%ld of %ld; merged top-1 with it %.2f%%\n",
            deg.c_str(), t.qRight, t.qRound, t.roundToQ, t.round,
            Pct(byDeg[deg].merged + t.qRight - t.roundToQ, byDeg[deg].glyphs));
    std::printf("narrow-list coverage: %.3f%% of %ld narrow glyphs\n", Pct(narrowHit, narrowGlyphs),
                narrowGlyphs);
    std::printf("first distance (record scale) right p10/p50/p90/p99: %d/%d/%d/%d\n",
                bench::Percentile(rightD, 10), bench::Percentile(rightD, 50),
                bench::Percentile(rightD, 90), bench::Percentile(rightD, 99));
    std::printf("first distance (record scale) wrong p10/p50/p90/p99: %d/%d/%d/%d\n",
                bench::Percentile(wrongD, 10), bench::Percentile(wrongD, 50),
                bench::Percentile(wrongD, 90), bench::Percentile(wrongD, 99));
    auto printMostFrequent = [](const char* title,
                                const std::map<std::pair<int, int>, int>& counts) {
        constexpr size_t kListed = 40;
        std::vector<std::pair<int, std::pair<int, int>>> top;
        for (const auto& [k, v] : counts) top.push_back({v, k});
        std::sort(top.rbegin(), top.rend());
        std::printf("%s (true -> read: count):", title);
        for (size_t i = 0; i < top.size() && i < kListed; ++i)
            std::printf(" %d->%d:%d", top[i].second.first, top[i].second.second, top[i].first);
        std::printf("\n");
    };
    printMostFrequent("most frequent confusions", confusions);
    printMostFrequent("look-alike readings (right when merged)", lookAlikes);
    // Time per glyph: every rendered glyph classified again in one timed run
    // (the classifier trims the bitmap in place, so each call gets a copy).
    std::vector<uint8_t> work;
    uint16_t codes[kGlyphReadings], dist[kGlyphReadings], flags[kGlyphReadings];
    uint8_t projected[kLatinVectorBytes];
    constexpr int kTimedRounds = 5;
    double copySeconds = 0, totalSeconds = 0;
    for (int round = 0; round < kTimedRounds; ++round) {
        double t0 = bench::ThreadSeconds();
        for (const auto& g : timedGlyphs) work.assign(g.bits.begin(), g.bits.end());
        copySeconds += bench::ThreadSeconds() - t0;
        t0 = bench::ThreadSeconds();
        for (const auto& g : timedGlyphs) {
            work.assign(g.bits.begin(), g.bits.end());
            ClassifyGlyphBitmap(state, work.data(), g.width, g.height, codes, dist, flags,
                                projected);
        }
        totalSeconds += bench::ThreadSeconds() - t0;
    }
    const double glyphs = static_cast<double>(timedGlyphs.size()) * kTimedRounds;
    std::printf(
        "\nthread CPU time per glyph (features + search): %.2f us over %zu glyphs x %d rounds\n",
        glyphs > 0 ? 1e6 * (totalSeconds - copySeconds) / glyphs : 0.0, timedGlyphs.size(),
        kTimedRounds);
    DestroyLatinState(state);
    return 0;
}
