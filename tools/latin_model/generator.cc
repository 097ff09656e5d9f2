// Latin model generation.
//
// Every code of every database is rendered from every training font at the
// pixel sizes of 8-14 pt at 200 and 300 dpi, once clean and with drawn scan
// degradations. The engine's own feature code gives the 260 raw features. A
// linear discriminant analysis over the codes gives 64 directions orthogonal
// to the mean feature vector (so projections centre on 127); per database and
// code, k-means in that space gives the prototypes (narrow renderings apart,
// for the narrow list), and k-means of the prototypes gives the clusters. One
// scale puts the 95th percentile of nearest-own-prototype distances at the
// target distance. All work runs in fixed chunks and fixed summation order, so
// the output bytes do not depend on the thread count.
#include "generator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

#include "glyphcore_latin/engine/model_file.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "harvest.h"
#include "kmeans.h"
#include "linalg.h"
#include "refine.h"

namespace latin_model {
namespace {

using chinese_model::ParallelFor;

constexpr int kRaw = glyphcore::kLatinRawFeatures;
constexpr int kDim = glyphcore::kLatinVectorBytes;
constexpr int kChunks = 64;
constexpr int kScatterSamples = 120000;
constexpr double kRidge = 0.02;
constexpr double kProjectionUnit = 131072.0;          // the engine shifts sums right by 17
constexpr double kRowSumLimit = 134217728.0 / 255.0;  // |row| x 255 < 2^27
constexpr uint8_t kItalicBit = 0x01;
constexpr uint8_t kFixedPitchBit = 0x04;
constexpr int kNarrowAspect = 4;
// Ink pixels of the 62 x 64 sampled map: a degraded rendering may be fuller
// than the code's 90th-percentile clean one by this much (a sixth of the map)
// and is always kept below the floor (three quarters of the map).
constexpr int kFillMargin = 62 * 64 / 6;
constexpr int kFillFloor = 62 * 64 * 3 / 4;
constexpr int kRefineGroups = 320;  // prototype groups of the refinement's rival shortlist
constexpr int kRefineShortlist = 6;
constexpr uint8_t kCentreOfSpace = 127;
constexpr int kMonoNoiseMin = 20;  // grey noise of the always-blurred fixed-pitch scans
constexpr int kMonoNoiseSpan = 31;
constexpr int kErrorStride = 3;  // renderings sampled for a code's error rate

struct DbSpec {
    int code;
    int classes, clusters, narrow;
    std::vector<int> letters;
};

// Sizes of the compiled-in databases (classes, clusters, narrow list).
const DbSpec kDbSizes[] = {
    {101, 3770, 128, 182, {}}, {102, 237, 10, 0, {}},  {103, 971, 31, 9, {}},
    {104, 248, 30, 0, {}},     {105, 279, 30, 28, {}}, {106, 400, 30, 41, {}},
    {107, 250, 30, 0, {}},     {108, 140, 30, 0, {}},  {109, 559, 30, 0, {}},
    {110, 200, 30, 4, {}},     {111, 699, 30, 16, {}}, {112, 249, 25, 16, {}},
    {113, 2, 2, 0, {}},
};

std::vector<int> EnglishCodes() {
    std::vector<int> c = {20, 21, 22, 23, 24};
    for (int k = 33; k <= 126; ++k)
        if (k != '|') c.push_back(k);
    for (int k : {128, 129, 137, 141, 163, 167, 169, 174, 247}) c.push_back(k);
    return c;
}

// Case partner of a Windows-1252 letter, or -1.
int CasePartner(int c) {
    if (c >= 224 && c <= 254 && c != 247) return c - 32;
    if (c >= 192 && c <= 222 && c != 215) return c + 32;
    switch (c) {
        case 255:
            return 159;
        case 159:
            return 255;
        case 156:
            return 140;
        case 140:
            return 156;
        case 154:
            return 138;
        case 138:
            return 154;
        case 158:
            return 142;
        case 142:
            return 158;
        default:
            return -1;
    }
}

bool DecodeUtf8(const std::string& s, size_t* i, uint32_t* cp) {
    const unsigned char c = static_cast<unsigned char>(s[*i]);
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || *i + len > s.size()) return false;
    uint32_t v = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        const unsigned char t = static_cast<unsigned char>(s[*i + k]);
        if ((t & 0xC0) != 0x80) return false;
        v = (v << 6) | (t & 0x3F);
    }
    *i += len;
    *cp = v;
    return true;
}

struct Sample {
    int code;
    int font;
    int16_t inkW, inkH;
    std::array<uint8_t, kRaw> raw;
};

// The first `count` of a code's renderings are its ordinary ones (the extra
// blurred scans follow them).
size_t OrdinaryCount(const std::vector<int>& members, size_t ordinaryEnd) {
    return static_cast<size_t>(
        std::lower_bound(members.begin(), members.end(), static_cast<int>(ordinaryEnd)) -
        members.begin());
}

float Dist2(const float* a, const float* b) { return chinese_model::SquaredDistance<kDim>(a, b); }

// k-means with a farthest-point start from the point nearest the mean, sums
// in double. Returns the assignment of every point to one of min(k, n) groups.
std::vector<int> KMeans(const std::vector<const float*>& pts, int k, int rounds) {
    const int n = static_cast<int>(pts.size());
    std::vector<int> assign(n, 0);
    if (n == 0 || k <= 1) return assign;
    k = std::min(k, n);
    const auto centres = chinese_model::KMeansCentres<kDim, double>(pts, k, rounds, &assign);
    chinese_model::AssignNearest<kDim>(pts, centres, &assign);
    // Groups that lost every point are dropped by renumbering.
    std::vector<int> remap(k, -1);
    int used = 0;
    for (int i = 0; i < n; ++i)
        if (remap[assign[i]] < 0) remap[assign[i]] = used++;
    for (int& a : assign) a = remap[a];
    return assign;
}

struct Prototype {
    int code;
    bool narrow;
    std::vector<int> members;  // sample indexes
    std::array<uint8_t, kDim> vec{};
    uint8_t props = 0;
    double aspect = 0;  // median ink height / width of the members
};

// Codes the refinement never pushes apart: the look-alike shapes, except the
// digit one, whose flag (and foot serif) the map shows, so that l, I and 1
// are not all left to the recogniser's stem rules.
int RefinementShape(int code) { return code == '1' ? code : LookAlikeShape(code); }

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void Pad(std::vector<uint8_t>& out, size_t align) {
    while (out.size() % align) out.push_back(0);
}

// Caps the groups of an assignment at `cap` points: rounds of a greedy
// assignment of the (point, centre) pairs nearest first, each point to the
// nearest centre with room, then centres move to their points' means. The
// cluster walk lists classes up to a fixed count, so one group of a few
// hundred prototypes would fill the list alone, and a glyph near it would be
// matched against a coarse part of the space; groups of near-equal size keep
// the listed classes the nearest ones.
void CapGroups(const std::vector<const float*>& pts, int k, int cap, int rounds,
               std::vector<int>* assign) {
    const int n = static_cast<int>(pts.size());
    if (n == 0 || k <= 1 || static_cast<int64_t>(cap) * k < n) return;
    std::vector<chinese_model::Centre<kDim>> centres(k, chinese_model::Centre<kDim>{});
    for (int r = 0; r < rounds; ++r) {
        chinese_model::UpdateCentres<kDim, double>(pts, *assign, &centres);
        struct Pair {
            float d;
            int point, centre;
        };
        std::vector<Pair> pairs;
        pairs.reserve(static_cast<size_t>(n) * k);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < k; ++c) pairs.push_back({Dist2(centres[c].data(), pts[i]), i, c});
        std::sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
            if (a.d != b.d) return a.d < b.d;
            return a.point != b.point ? a.point < b.point : a.centre < b.centre;
        });
        std::vector<int> room(k, cap);
        std::vector<uint8_t> done(n, 0);
        for (const Pair& p : pairs) {
            if (done[p.point] || room[p.centre] == 0) continue;
            (*assign)[p.point] = p.centre;
            done[p.point] = 1;
            --room[p.centre];
        }
    }
}

// Classes are stored cluster by cluster: the stored order of the
// prototypes, the cluster centres (means of their prototypes) and the
// cumulative ends.
void StoreClusters(const std::vector<Prototype>& protos, const std::vector<int>& assign,
                   int clusters, std::vector<int>* orderP,
                   std::vector<std::array<uint8_t, kDim>>* centres, std::vector<int32_t>* ends) {
    orderP->resize(protos.size());
    std::iota(orderP->begin(), orderP->end(), 0);
    std::stable_sort(orderP->begin(), orderP->end(),
                     [&](int a, int b) { return assign[a] < assign[b]; });
    centres->assign(clusters, {});
    ends->assign(clusters, 0);
    std::vector<std::array<int64_t, kDim>> sums(clusters, std::array<int64_t, kDim>{});
    std::vector<int> counts(clusters, 0);
    for (size_t p = 0; p < protos.size(); ++p) {
        for (int o = 0; o < kDim; ++o) sums[assign[p]][o] += protos[p].vec[o];
        ++counts[assign[p]];
    }
    int running = 0;
    for (int g = 0; g < clusters; ++g) {
        for (int o = 0; o < kDim; ++o)
            (*centres)[g][o] = counts[g]
                                   ? static_cast<uint8_t>((sums[g][o] + counts[g] / 2) / counts[g])
                                   : kCentreOfSpace;
        running += counts[g];
        (*ends)[g] = running;
    }
}

// Per code k-means of a database's renderings into its class counts; narrow
// renderings get prototypes of their own (the narrow list's share by their
// number), and classes a code could not fill go to splits of the widest groups.
std::string BuildPrototypes(const DbSpec& db, std::map<int, int> budget,
                            std::map<int, std::vector<int>>& byCode,
                            const std::vector<Sample>& samples, const std::vector<float>& z,
                            int kmeansRounds, std::vector<Prototype>* protos) {
    std::map<int, int> narrowCount, narrowBudget;
    int narrowTotal = 0;
    for (int code : db.letters)
        for (int i : byCode[code])
            if (samples[i].inkH > kNarrowAspect * samples[i].inkW) {
                ++narrowCount[code];
                ++narrowTotal;
            }
    int assigned = 0;
    if (db.narrow > 0 && narrowTotal > 0) {
        for (auto [code, cnt] : narrowCount) {
            const int wide = static_cast<int>(byCode[code].size()) - cnt;
            const int cap = budget[code] - (wide > 0 ? 1 : 0);
            int k = std::max(1, static_cast<int>(std::lround(static_cast<double>(db.narrow) * cnt /
                                                             narrowTotal)));
            narrowBudget[code] = std::min(k, cap);
            assigned += narrowBudget[code];
        }
        // Trim the largest shares while over the list size.
        while (assigned > db.narrow) {
            auto it = std::max_element(narrowBudget.begin(), narrowBudget.end(),
                                       [](auto& a, auto& b) { return a.second < b.second; });
            if (it->second <= 1) break;
            --it->second;
            --assigned;
        }
    }
    for (int code : db.letters) {
        std::vector<int> narrowMembers, wideMembers;
        for (int i : byCode[code]) {
            const bool nar =
                narrowBudget.count(code) && samples[i].inkH > kNarrowAspect * samples[i].inkW;
            (nar ? narrowMembers : wideMembers).push_back(i);
        }
        const int kn = narrowBudget.count(code) ? narrowBudget[code] : 0;
        const int kw = budget[code] - kn;
        for (int part = 0; part < 2; ++part) {
            const auto& members = part == 0 ? narrowMembers : wideMembers;
            const int k = part == 0 ? kn : kw;
            if (members.empty() || k <= 0) continue;
            std::vector<const float*> pts;
            for (int i : members) pts.push_back(&z[static_cast<size_t>(i) * kDim]);
            const std::vector<int> assign = KMeans(pts, k, kmeansRounds);
            const int groups = *std::max_element(assign.begin(), assign.end()) + 1;
            const size_t first = protos->size();
            for (int g = 0; g < groups; ++g)
                protos->push_back(Prototype{code, part == 0, {}, {}, 0, 0});
            for (size_t i = 0; i < members.size(); ++i)
                (*protos)[first + assign[i]].members.push_back(members[i]);
        }
    }
    while (static_cast<int>(protos->size()) < db.classes) {
        size_t widest = 0;
        for (size_t p = 1; p < protos->size(); ++p)
            if ((*protos)[p].members.size() > (*protos)[widest].members.size()) widest = p;
        Prototype& w = (*protos)[widest];
        if (w.members.size() < 2)
            return "too few renderings for database " + std::to_string(db.code);
        Prototype half{w.code, w.narrow, {}, {}, 0, 0};
        half.members.assign(w.members.begin() + w.members.size() / 2, w.members.end());
        w.members.resize(w.members.size() / 2);
        protos->push_back(half);
    }
    return {};
}

// Means of the prototypes' groups, kDim floats each.
std::vector<float> GroupMeans(const std::vector<Prototype>& protos, const std::vector<float>& z) {
    std::vector<float> centres(protos.size() * kDim, 0.0f);
    for (size_t p = 0; p < protos.size(); ++p) {
        std::array<double, kDim> sum{};
        for (int i : protos[p].members)
            for (int o = 0; o < kDim; ++o) sum[o] += z[static_cast<size_t>(i) * kDim + o];
        for (int o = 0; o < kDim; ++o)
            centres[p * kDim + o] =
                static_cast<float>(sum[o] / static_cast<double>(protos[p].members.size()));
    }
    return centres;
}

// Index of the centre (of `count`, kDim floats each) nearest z, the first on
// a tie; its squared distance goes to *dist.
size_t NearestCentre(const float* z, const std::vector<float>& centres, size_t count, float* dist) {
    float best = 1e30f;
    size_t nearest = 0;
    for (size_t p = 0; p < count; ++p) {
        const float d = Dist2(z, &centres[p * kDim]);
        if (d < best) {
            best = d;
            nearest = p;
        }
    }
    *dist = best;
    return nearest;
}

// Leaves the samples flagged in `drop` out of every code's list; returns how
// many were left out.
template <typename Sample>
size_t DropSamples(const DbSpec& db, const std::vector<Sample>& samples,
                   const std::vector<uint8_t>& drop, std::map<int, std::vector<int>>* byCode) {
    std::set<int> dropped;
    for (size_t k = 0; k < samples.size(); ++k)
        if (drop[k]) dropped.insert(samples[k].index);
    for (int code : db.letters) {
        auto& m = (*byCode)[code];
        m.erase(std::remove_if(m.begin(), m.end(), [&](int i) { return dropped.count(i) > 0; }),
                m.end());
    }
    return dropped.size();
}

// Leaves out of `byCode` the extra scans (renderings from `ordinaryEnd` on)
// that lie inside another shape's ground: their nearest prototype of the
// ordinary renderings (`first`) is of another shape, at a squared distance
// within `guard` times the 95th percentile of the ordinary renderings'
// distances to their own code's nearest prototype. Such a scan (a blurred
// 'f' whose hook filled in) would draw a prototype of its code onto clean
// glyphs of the other shape; scans far from every prototype (hairlines broken
// into dots) stay. Returns how many were left out.
size_t GuardExtraScans(const DbSpec& db, const std::vector<Prototype>& first,
                       const std::vector<float>& z, size_t ordinaryEnd, size_t extraEnd,
                       double guard, int threads, std::map<int, std::vector<int>>* byCode) {
    const std::vector<float> centres = GroupMeans(first, z);
    std::map<int, std::vector<size_t>> ownCentres;
    for (size_t p = 0; p < first.size(); ++p) ownCentres[first[p].code].push_back(p);
    std::vector<float> own;
    for (int code : db.letters) {
        const auto& m = (*byCode)[code];
        for (size_t k = 0; k < OrdinaryCount(m, ordinaryEnd); k += kErrorStride) {
            float best = 1e30f;
            for (size_t p : ownCentres[code])
                best =
                    std::min(best, Dist2(&z[static_cast<size_t>(m[k]) * kDim], &centres[p * kDim]));
            own.push_back(best);
        }
    }
    if (own.empty()) return 0;
    std::sort(own.begin(), own.end());
    const double limit = guard * own[own.size() * 95 / 100];
    struct Extra {
        int index, code;
    };
    std::vector<Extra> extras;
    for (int code : db.letters) {
        const auto& m = (*byCode)[code];
        for (size_t k = OrdinaryCount(m, ordinaryEnd); k < OrdinaryCount(m, extraEnd); ++k)
            extras.push_back({m[k], code});
    }
    std::vector<uint8_t> drop(extras.size(), 0);
    ParallelFor(threads, kChunks, [&](int chunk) {
        const size_t b = extras.size() * chunk / kChunks, e = extras.size() * (chunk + 1) / kChunks;
        for (size_t k = b; k < e; ++k) {
            float best = 0;
            const size_t nearest = NearestCentre(&z[static_cast<size_t>(extras[k].index) * kDim],
                                                 centres, first.size(), &best);
            drop[k] = best <= limit &&
                      LookAlikeShape(first[nearest].code) != LookAlikeShape(extras[k].code);
        }
    });
    return DropSamples(db, extras, drop, byCode);
}

// Leaves out of `byCode` the real glyphs (samples from `realStart` on) whose
// label the renderings deny: the nearest prototype of the ordinary renderings
// (`first`) of another shape lies nearer than the nearest of the glyph's own
// shape by more than `ratio` in squared distance (a typing error in the text,
// or a box that holds a neighbour's ink); with `reach` above 0 also those
// whose own shape's nearest prototype lies further than `reach` times the
// 95th percentile of the ordinary renderings' squared distance to their own
// code (a broken 'd' that is two marks, "cl"). Returns how many were left out.
size_t GuardRealGlyphs(const DbSpec& db, const std::vector<Prototype>& first,
                       const std::vector<float>& z, size_t ordinaryEnd, size_t realStart,
                       double ratio, double reach, int threads,
                       std::map<int, std::vector<int>>* byCode) {
    const std::vector<float> centres = GroupMeans(first, z);
    double limit = 1e30;
    if (reach > 0) {
        std::map<int, std::vector<size_t>> ownCentres;
        for (size_t p = 0; p < first.size(); ++p) ownCentres[first[p].code].push_back(p);
        std::vector<float> own;
        for (int code : db.letters) {
            const auto& m = (*byCode)[code];
            for (size_t k = 0; k < OrdinaryCount(m, ordinaryEnd); k += kErrorStride) {
                float best = 1e30f;
                for (size_t p : ownCentres[code])
                    best = std::min(
                        best, Dist2(&z[static_cast<size_t>(m[k]) * kDim], &centres[p * kDim]));
                own.push_back(best);
            }
        }
        if (!own.empty()) {
            std::sort(own.begin(), own.end());
            limit = reach * own[own.size() * 95 / 100];
        }
    }
    struct Real {
        int index, code;
    };
    std::vector<Real> reals;
    for (int code : db.letters) {
        const auto& m = (*byCode)[code];
        for (size_t k = OrdinaryCount(m, realStart); k < m.size(); ++k)
            reals.push_back({m[k], code});
    }
    std::vector<uint8_t> drop(reals.size(), 0);
    ParallelFor(threads, kChunks, [&](int chunk) {
        const size_t b = reals.size() * chunk / kChunks, e = reals.size() * (chunk + 1) / kChunks;
        for (size_t k = b; k < e; ++k) {
            const float* zi = &z[static_cast<size_t>(reals[k].index) * kDim];
            const int shape = LookAlikeShape(reals[k].code);
            float own = 1e30f, other = 1e30f;
            for (size_t p = 0; p < first.size(); ++p) {
                const float d = Dist2(zi, &centres[p * kDim]);
                float& best = LookAlikeShape(first[p].code) == shape ? own : other;
                best = std::min(best, d);
            }
            drop[k] = (ratio > 0 && own > ratio * other) || own > limit;
        }
    });
    return DropSamples(db, reals, drop, byCode);
}

// Share of each code's renderings (every kErrorStride-th) whose nearest
// prototype, the mean of its group, is of another shape; heaviest first.
CodeWeights ErrorRates(const DbSpec& db, const std::vector<Prototype>& protos,
                       std::map<int, std::vector<int>>& byCode, const std::vector<float>& z,
                       size_t renderingEnd, int threads) {
    const std::vector<float> centres = GroupMeans(protos, z);
    struct Probe {
        int index, code;
    };
    std::vector<Probe> probes;
    for (int code : db.letters)
        for (size_t k = 0; k < OrdinaryCount(byCode[code], renderingEnd); k += kErrorStride)
            probes.push_back({byCode[code][k], code});
    std::vector<uint8_t> wrong(probes.size(), 0);
    ParallelFor(threads, kChunks, [&](int chunk) {
        const size_t b = probes.size() * chunk / kChunks, e = probes.size() * (chunk + 1) / kChunks;
        for (size_t k = b; k < e; ++k) {
            float best = 0;
            const size_t nearest = NearestCentre(&z[static_cast<size_t>(probes[k].index) * kDim],
                                                 centres, protos.size(), &best);
            wrong[k] = LookAlikeShape(protos[nearest].code) != LookAlikeShape(probes[k].code);
        }
    });
    std::map<int, std::pair<int, int>> tally;  // code -> (wrong, probes)
    for (size_t k = 0; k < probes.size(); ++k) {
        tally[probes[k].code].first += wrong[k];
        ++tally[probes[k].code].second;
    }
    CodeWeights rates;
    for (int code : db.letters) {
        const auto [w, n] = tally[code];
        rates.push_back({n ? static_cast<double>(w) / n : 0.0, code});
    }
    std::stable_sort(rates.begin(), rates.end(),
                     [](auto& a, auto& b) { return a.first > b.first; });
    return rates;
}

}  // namespace

std::map<int, int> ShareBudget(const std::vector<int>& letters, int classes, double share,
                               const CodeWeights& weights, const CodeWeights& spread) {
    const int L = static_cast<int>(letters.size());
    std::map<int, int> budget;
    const int even = std::max(L, static_cast<int>(std::lround(classes * (1.0 - share))));
    for (int code : letters) budget[code] = even / L;
    int left = classes - (even / L) * L;
    if (share > 0) {
        double total = 0;
        for (const auto& wc : weights) total += wc.first;
        const int shared = left;
        CodeWeights remainders;
        for (const auto& [w, code] : weights) {
            const double exact = total > 0 ? shared * w / total : 0;
            const int whole = static_cast<int>(exact);
            budget[code] += whole;
            left -= whole;
            remainders.push_back({exact - whole, code});
        }
        std::stable_sort(remainders.begin(), remainders.end(),
                         [](auto& a, auto& b) { return a.first > b.first; });
        for (int r = 0; r < left; ++r) budget[remainders[r % L].second]++;
    } else {
        for (int r = 0; r < left; ++r) budget[spread[r % L].second]++;
    }
    return budget;
}

uint8_t PrototypeProperties(const std::vector<int>& renderingFaces,
                            const std::vector<FaceTraits>& traits) {
    std::vector<int> faces(renderingFaces);
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    int italic = 0, fixed = 0;
    for (int f : faces) {
        italic += traits[f].italic;
        fixed += traits[f].fixedPitch;
    }
    const int n = static_cast<int>(faces.size());
    return static_cast<uint8_t>((2 * italic > n ? kItalicBit : 0) |
                                (2 * fixed > n ? kFixedPitchBit : 0));
}

std::vector<int> LettersOfWordList(const std::string& path, int letterShare) {
    std::ifstream in(path);
    std::map<int, int> words;
    std::string line;
    int total = 0;
    while (std::getline(in, line)) {
        ++total;
        // Some lists are UTF-8, some ISO-8859-1: a line that is not valid
        // UTF-8 is read as ISO-8859-1.
        std::vector<uint32_t> cps;
        bool utf8 = true;
        for (size_t i = 0; i < line.size() && utf8;) {
            uint32_t cp = 0;
            utf8 = DecodeUtf8(line, &i, &cp);
            cps.push_back(cp);
        }
        if (!utf8) {
            cps.clear();
            for (char ch : line) cps.push_back(static_cast<unsigned char>(ch));
        }
        std::set<int> seen;
        for (uint32_t cp : cps) {
            if (cp < 128) continue;
            const int c = UnicodeToCp1252(cp);
            if (c >= 128 && CasePartner(c) >= 0) seen.insert(c);
            if (cp == 0xDF) seen.insert(0xDF);
        }
        for (int c : seen) ++words[c];
    }
    std::set<int> letters;
    for (auto [c, n] : words) {
        if (static_cast<long>(n) * letterShare < total) continue;
        letters.insert(c);
        if (CasePartner(c) >= 0) letters.insert(CasePartner(c));
    }
    return {letters.begin(), letters.end()};
}

namespace {

// The samples the model learns from: the ordinary renderings, then the
// extra scans (from ordinaryEnd), then the real glyphs (from realStart).
struct TrainingSet {
    std::vector<FaceTraits> traits;  // of the configured fonts
    std::vector<Sample> samples;
    size_t ordinaryEnd = 0, realStart = 0;
    std::map<int, std::vector<int>> byCode;  // sample indices by code, ascending
};

// The prototypes of one database, and its samples by code.
struct DbWork {
    std::vector<Prototype> protos;
    std::map<int, std::vector<int>> byCode;
};

// Each database's codes, listed in the report.
std::string ChooseCodes(const GeneratorConfig& cfg, std::vector<DbSpec>* dbs,
                        std::ostream& report) {
    for (DbSpec& db : *dbs) {
        if (db.code == 101) {
            db.letters = EnglishCodes();
        } else if (db.code == 102) {
            db.letters = {196, 197, 214, 228, 229, 246};
        } else if (db.code == 112) {
            for (int c = 0; c <= 19; ++c) db.letters.push_back(c);
            for (int c = 26; c <= 30; ++c) db.letters.push_back(c);
        } else if (db.code == 113) {
            db.letters = {31, 32};
        } else {
            auto it = cfg.wordLists.find(db.code);
            if (it == cfg.wordLists.end())
                return "no word list for database " + std::to_string(db.code);
            db.letters = LettersOfWordList(it->second, cfg.letterShare);
            if (db.letters.empty()) return "no letters from " + it->second;
        }
        report << "database " << db.code << " (" << glyphcore::LatinDbName(db.code)
               << "): " << db.letters.size() << " codes:";
        for (int c : db.letters) report << ' ' << c;
        report << "\n";
        if (static_cast<int>(db.letters.size()) > db.classes) return "more codes than classes";
    }
    return {};
}

struct RenderJob {
    int code, font, variant;
};

// Every code from every font in every variant; the extra scans come after
// every ordinary rendering and take variant numbers of their own, so the
// ordinary ones keep their seeds.
std::vector<RenderJob> RenderJobs(const GeneratorConfig& cfg, const std::set<int>& allCodes,
                                  const std::vector<FaceTraits>& traits, int sizeCount) {
    std::vector<RenderJob> jobs;
    const int fonts = static_cast<int>(cfg.fonts.size());
    const int ordinaryVariants = sizeCount * cfg.variantsPerSize;
    for (int code : allCodes)
        for (int f = 0; f < fonts; ++f)
            for (int v = 0; v < ordinaryVariants; ++v) jobs.push_back({code, f, v});
    const std::vector<int> sizes = TrainingPixelSizes();
    for (int code : allCodes)
        for (int f = 0; f < fonts; ++f) {
            if (cfg.extraScansMonoOnly && !traits[f].fixedPitch) continue;
            for (int v = ordinaryVariants; v < ordinaryVariants + sizeCount * cfg.extraScans; ++v)
                if (sizes[v % sizes.size()] <= cfg.extraScanSize) jobs.push_back({code, f, v});
        }
    return jobs;
}

// A rendering's working buffers, kept from job to job.
struct RenderScratch {
    GlyphImage img;
    PackedGlyph packed;
    uint8_t map[glyphcore::kLatinMapBytes], contour[glyphcore::kLatinMapBytes];
};

// Renders one job and describes it by the engine's raw features; false when
// the font lacks the code or the rendering is blank. `worn` tells whether it
// took print damage.
bool RenderSample(const GeneratorConfig& cfg, const std::vector<FaceTraits>& traits,
                  const std::vector<int>& sizes, const RenderJob& job, Renderer& renderer,
                  RenderScratch& scratch, Sample* s, bool* worn) {
    const int ordinaryVariants = static_cast<int>(sizes.size()) * cfg.variantsPerSize;
    GlyphImage& img = scratch.img;
    PackedGlyph& packed = scratch.packed;
    const uint32_t cp = CodeToUnicode(job.code);
    if (cp == 0 || !renderer.HasGlyph(job.font, cp)) return false;
    const int size = sizes[job.variant % sizes.size()];
    const bool clean = job.variant / static_cast<int>(sizes.size()) == 0;
    Degradation deg = SampleDegradation(job.code, job.font, job.variant, size, clean, 0);
    // A light fixed-pitch face breaks up under a scanner's blur at small
    // sizes: its scans are always blurred and noised.
    if (!clean && (job.variant >= ordinaryVariants || size <= cfg.scanBlur ||
                   (size <= cfg.monoScanBlur && traits[job.font].fixedPitch))) {
        deg.blur = 1;
        if (deg.noise == 0) deg.noise = kMonoNoiseMin + static_cast<int>(deg.seed % kMonoNoiseSpan);
    }
    if (!renderer.Render(job.font, cp, deg, &img)) return false;
    if (!clean && TakesPrintDamage(job.code, job.font, job.variant, cfg.printDamage)) {
        ApplyPrintDamage(SamplePrintDamage(job.code, job.font, job.variant, size,
                                           cfg.printErodeMost, cfg.printSpreadMost),
                         &img);
        *worn = true;
    }
    if (!PackInkBox(img, &packed)) return false;
    int iw = 0, ih = 0;
    glyphcore::RawLatinFeatures(packed.bits.data(), packed.width, packed.height, scratch.map,
                                scratch.contour, s->raw.data(), &iw, &ih);
    s->code = job.code;
    s->font = job.font;
    s->inkW = static_cast<int16_t>(iw);
    s->inkH = static_cast<int16_t>(ih);
    return true;
}

// Ink of a sample's sampled map.
int MapFill(const Sample& s) {
    int ink = 0;
    for (int i = 0; i < glyphcore::kBlockCountFeatures; ++i) ink += s.raw[i];
    return ink;
}

// The renderings of every code, in job order, into `set`. A degradation can
// fill a small glyph in (a (c) or a division sign becomes a blob), and such
// renderings would teach every blob to read as it: a degraded rendering
// whose map is fuller than the code's clean ones by more than the margin is
// left out.
std::string RenderTrainingSamples(const GeneratorConfig& cfg, const std::set<int>& allCodes,
                                  TrainingSet* set, std::ostream& report) {
    int italicFaces = 0, fixedFaces = 0;
    for (const FontChoice& f : cfg.fonts) {
        set->traits.push_back(ReadFaceTraits(f));
        italicFaces += set->traits.back().italic;
        fixedFaces += set->traits.back().fixedPitch;
    }
    report << "faces: " << cfg.fonts.size() << ", " << italicFaces << " italic, " << fixedFaces
           << " fixed-pitch\n";
    const std::vector<int> sizes = TrainingPixelSizes();
    const int ordinaryVariants = static_cast<int>(sizes.size()) * cfg.variantsPerSize;
    const std::vector<RenderJob> jobs =
        RenderJobs(cfg, allCodes, set->traits, static_cast<int>(sizes.size()));
    std::vector<Sample> rendered(jobs.size());
    std::vector<uint8_t> ok(jobs.size(), 0), worn(jobs.size(), 0);
    {
        Renderer probe;
        if (auto e = probe.Open(cfg.fonts); !e.empty()) return e;
    }
    ParallelFor(cfg.threads, kChunks, [&](int chunk) {
        Renderer renderer;
        if (!renderer.Open(cfg.fonts).empty()) return;
        const size_t b = jobs.size() * chunk / kChunks, e = jobs.size() * (chunk + 1) / kChunks;
        RenderScratch scratch;
        for (size_t j = b; j < e; ++j) {
            bool wornOne = false;
            ok[j] = RenderSample(cfg, set->traits, sizes, jobs[j], renderer, scratch, &rendered[j],
                                 &wornOne);
            worn[j] = wornOne;
        }
    });
    std::map<int, std::vector<int>> cleanFill;
    for (size_t j = 0; j < jobs.size(); ++j)
        if (ok[j] && jobs[j].variant < static_cast<int>(sizes.size()))
            cleanFill[jobs[j].code].push_back(MapFill(rendered[j]));
    std::map<int, int> fillLimit;
    for (auto& [code, fills] : cleanFill) {
        std::sort(fills.begin(), fills.end());
        fillLimit[code] = std::max(fills[fills.size() * 9 / 10] + kFillMargin, kFillFloor);
    }
    std::vector<Sample>& samples = set->samples;
    size_t filled = 0;
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (!ok[j]) continue;
        if (jobs[j].variant >= static_cast<int>(sizes.size()) &&
            MapFill(rendered[j]) > fillLimit[jobs[j].code]) {
            ++filled;
            continue;
        }
        samples.push_back(rendered[j]);
        // The jobs list the ordinary renderings first.
        if (jobs[j].variant < ordinaryVariants) set->ordinaryEnd = samples.size();
    }
    report << "degraded renderings filled in and left out: " << filled << "\n";
    report << "degraded renderings worn as print: "
           << std::count(worn.begin(), worn.end(), uint8_t{1}) << "\n";
    report << "renderings: " << jobs.size() << " tried, " << samples.size() << " kept ("
           << samples.size() - set->ordinaryEnd << " extra scans)\n";
    return {};
}

// Real glyphs with known labels follow every rendering; like the extra scans
// they join the prototypes' k-means but not the projection, the class
// budgets or the scale. They have no face, so no property vote.
std::string AddRealGlyphs(const GeneratorConfig& cfg, const std::set<int>& allCodes,
                          TrainingSet* set, std::ostream& report) {
    std::vector<Sample>& samples = set->samples;
    set->realStart = samples.size();
    if (cfg.realGlyphs.empty()) return {};
    std::vector<RealGlyph> reals;
    if (auto e = ReadRealGlyphs(cfg.realGlyphs, &reals); !e.empty()) return e;
    std::map<int, int> bySource;
    size_t outside = 0;
    uint8_t map[glyphcore::kLatinMapBytes], contour[glyphcore::kLatinMapBytes];
    for (RealGlyph& g : reals) {
        if (!allCodes.count(g.code) || g.source >= 8 || !(cfg.realSources & (1 << g.source))) {
            ++outside;
            continue;
        }
        Sample s;
        int iw = 0, ih = 0;
        glyphcore::RawLatinFeatures(g.glyph.bits.data(), g.glyph.width, g.glyph.height, map,
                                    contour, s.raw.data(), &iw, &ih);
        s.code = g.code;
        s.font = -1;
        s.inkW = static_cast<int16_t>(iw);
        s.inkH = static_cast<int16_t>(ih);
        samples.push_back(s);
        ++bySource[g.source];
    }
    report << "real glyphs: " << samples.size() - set->realStart << " of " << reals.size() << " ("
           << outside << " of another code or set);";
    for (auto [source, n] : bySource) report << " set " << source << ": " << n;
    report << "\n";
    return {};
}

// Discriminant analysis over the codes, from the ordinary renderings: the
// kDim directions, row o output o's, with the mean direction projected out
// so that projections centre on 127.
std::vector<double> ProjectionDirections(const GeneratorConfig& cfg, const std::set<int>& allCodes,
                                         TrainingSet& set, std::ostream& report) {
    const int n = kRaw;
    const std::vector<Sample>& samples = set.samples;
    std::vector<int> codeList(allCodes.begin(), allCodes.end());
    std::map<int, int> codeIndex;
    for (size_t i = 0; i < codeList.size(); ++i) codeIndex[codeList[i]] = static_cast<int>(i);
    const int C = static_cast<int>(codeList.size());
    std::vector<double> classMean(static_cast<size_t>(C) * n, 0.0), mean(n, 0.0);
    for (int c = 0; c < C; ++c) {
        const auto& members = set.byCode[codeList[c]];
        const size_t count = OrdinaryCount(members, set.ordinaryEnd);
        for (size_t k = 0; k < count; ++k)
            for (int j = 0; j < n; ++j)
                classMean[static_cast<size_t>(c) * n + j] += samples[members[k]].raw[j];
        for (int j = 0; j < n; ++j)
            classMean[static_cast<size_t>(c) * n + j] /= static_cast<double>(count);
        for (int j = 0; j < n; ++j) mean[j] += classMean[static_cast<size_t>(c) * n + j] / C;
    }
    const std::vector<size_t> subset = chinese_model::EvenSubset(set.ordinaryEnd, kScatterSamples);
    double meanVar = 0;
    std::vector<double> Sw = chinese_model::WithinClassScatter(
        subset, n, kChunks, cfg.threads, kRidge,
        [&](size_t i, double* d) {
            const Sample& s = samples[i];
            const double* cm = &classMean[static_cast<size_t>(codeIndex[s.code]) * n];
            for (int j = 0; j < n; ++j) d[j] = s.raw[j] - cm[j];
        },
        &meanVar);
    std::vector<double> Sb(static_cast<size_t>(n) * n, 0.0);
    for (int c = 0; c < C; ++c) {
        std::vector<double> d(n);
        for (int j = 0; j < n; ++j) d[j] = classMean[static_cast<size_t>(c) * n + j] - mean[j];
        for (int a = 0; a < n; ++a)
            for (int b = 0; b < n; ++b) Sb[static_cast<size_t>(a) * n + b] += d[a] * d[b] / C;
    }
    return chinese_model::DiscriminantDirections(std::move(Sw), std::move(Sb), mean, meanVar, n,
                                                 kDim, cfg.threads, report);
}

// Float projections of every sample.
std::vector<float> ProjectSamples(const std::vector<Sample>& samples, const std::vector<double>& W,
                                  int threads) {
    const int n = kRaw;
    std::vector<float> z(samples.size() * kDim);
    ParallelFor(threads, kChunks, [&](int chunk) {
        const size_t b = samples.size() * chunk / kChunks,
                     e = samples.size() * (chunk + 1) / kChunks;
        for (size_t i = b; i < e; ++i)
            for (int o = 0; o < kDim; ++o) {
                double v = 0;
                for (int a = 0; a < n; ++a)
                    v += W[static_cast<size_t>(o) * n + a] * samples[i].raw[a];
                z[i * kDim + o] = static_cast<float>(v);
            }
    });
    return z;
}

// A code's ordinary renderings.
std::vector<int> OrdinaryOf(const std::vector<int>& members, size_t ordinaryEnd) {
    return std::vector<int>(
        members.begin(),
        members.begin() + static_cast<std::ptrdiff_t>(OrdinaryCount(members, ordinaryEnd)));
}

// Spread of each code's ordinary renderings about their mean, widest first.
std::vector<std::pair<double, int>> CodeSpreads(const DbSpec& db, TrainingSet& set,
                                                const std::vector<float>& z) {
    std::vector<std::pair<double, int>> spread;
    for (int code : db.letters) {
        const std::vector<int> m = OrdinaryOf(set.byCode[code], set.ordinaryEnd);
        std::vector<double> cm(kDim, 0.0);
        for (int i : m)
            for (int o = 0; o < kDim; ++o) cm[o] += z[static_cast<size_t>(i) * kDim + o];
        double s = 0;
        for (int o = 0; o < kDim; ++o) cm[o] /= static_cast<double>(m.size());
        for (int i : m)
            for (int o = 0; o < kDim; ++o) {
                const double t = z[static_cast<size_t>(i) * kDim + o] - cm[o];
                s += t * t;
            }
        spread.push_back({s / static_cast<double>(m.size()), code});
    }
    std::stable_sort(spread.begin(), spread.end(),
                     [](auto& a, auto& b) { return a.first > b.first; });
    return spread;
}

// One database's prototypes, per code, within its class budget: extra scans
// and real glyphs that prototypes of the ordinary renderings place in
// another shape's ground are left out first, and with an error share the
// budget follows the codes' error rates.
std::string BuildDbPrototypes(const GeneratorConfig& cfg, const DbSpec& db, TrainingSet& set,
                              const std::vector<float>& z, DbWork* work, std::ostream& report) {
    const size_t ordinaryEnd = set.ordinaryEnd, realStart = set.realStart;
    const std::vector<std::pair<double, int>> spread = CodeSpreads(db, set, z);
    std::map<int, int> budget =
        ShareBudget(db.letters, db.classes, cfg.spreadShare, spread, spread);
    std::map<int, std::vector<int>>& dbByCode = work->byCode;
    for (int code : db.letters) dbByCode[code] = set.byCode[code];
    const bool guardExtras = cfg.extraScanGuard > 0 && ordinaryEnd < realStart;
    const bool guardReals =
        (cfg.realGuard > 0 || cfg.realReach > 0) && realStart < set.samples.size();
    if (guardExtras || guardReals) {
        std::map<int, std::vector<int>> ordinary;
        for (int code : db.letters) ordinary[code] = OrdinaryOf(set.byCode[code], ordinaryEnd);
        std::vector<Prototype> first;
        if (auto e =
                BuildPrototypes(db, budget, ordinary, set.samples, z, cfg.kmeansRounds, &first);
            !e.empty())
            return e;
        if (guardExtras)
            report << "database " << db.code << ": extra scans in other shapes' ground left out: "
                   << GuardExtraScans(db, first, z, ordinaryEnd, realStart, cfg.extraScanGuard,
                                      cfg.threads, &dbByCode)
                   << "\n";
        if (guardReals)
            report << "database " << db.code << ": real glyphs nearer another shape left out: "
                   << GuardRealGlyphs(db, first, z, ordinaryEnd, realStart, cfg.realGuard,
                                      cfg.realReach, cfg.threads, &dbByCode)
                   << "\n";
    }
    if (auto e =
            BuildPrototypes(db, budget, dbByCode, set.samples, z, cfg.kmeansRounds, &work->protos);
        !e.empty())
        return e;
    if (cfg.errorShare <= 0 || db.letters.size() <= 1) return {};
    // Codes whose renderings the first prototypes read as another shape get
    // a share of the classes in proportion to that error rate, and their
    // prototypes are drawn again.
    const std::vector<std::pair<double, int>> errors =
        ErrorRates(db, work->protos, dbByCode, z, realStart, cfg.threads);
    budget = ShareBudget(db.letters, db.classes, cfg.errorShare, errors, spread);
    report << "database " << db.code << ": classes by error rate:";
    for (const auto& [rate, code] : errors)
        report << ' ' << code << ':' << budget[code] << '(' << std::lround(1000 * rate) << ')';
    report << "\n";
    work->protos.clear();
    return BuildPrototypes(db, budget, dbByCode, set.samples, z, cfg.kmeansRounds, &work->protos);
}

// The integer projection matrix. Scale: the 95th percentile of the squared
// distance from a rendering to its nearest own prototype (float space) maps
// to 4 x the target, as far as the engine's sums allow.
std::vector<int16_t> ScaledMatrix(const GeneratorConfig& cfg, const std::vector<DbWork>& work,
                                  TrainingSet& set, const std::vector<float>& z,
                                  const std::vector<double>& W, std::ostream& report) {
    const int n = kRaw;
    std::vector<double> d2;
    for (const DbWork& db : work) {
        std::map<int, std::vector<std::vector<float>>> centres;
        for (const Prototype& p : db.protos) {
            std::vector<float> c(kDim, 0);
            for (int i : p.members)
                for (int o = 0; o < kDim; ++o) c[o] += z[static_cast<size_t>(i) * kDim + o];
            for (float& v : c) v /= static_cast<float>(p.members.size());
            centres[p.code].push_back(c);
        }
        for (const auto& [code, list] : centres)
            for (size_t k = 0; k < OrdinaryCount(set.byCode[code], set.ordinaryEnd); k += 3) {
                const float* zi = &z[static_cast<size_t>(set.byCode[code][k]) * kDim];
                float best = 1e30f;
                for (const auto& c : list) best = std::min(best, Dist2(zi, c.data()));
                d2.push_back(best);
            }
    }
    std::sort(d2.begin(), d2.end());
    const double q95 = d2[d2.size() * 95 / 100];
    double alpha = std::sqrt(4.0 * cfg.scaleTarget / q95);
    const double wanted = alpha;
    for (int o = 0; o < kDim; ++o) {
        double maxAbs = 0, rowSum = 0;
        for (int a = 0; a < n; ++a) {
            const double w = std::fabs(W[static_cast<size_t>(o) * n + a]) * kProjectionUnit;
            maxAbs = std::max(maxAbs, w);
            rowSum += w;
        }
        alpha = std::min(alpha, 32767.0 / maxAbs);
        alpha = std::min(alpha, kRowSumLimit / rowSum);
    }
    std::vector<int16_t> matrix(static_cast<size_t>(kDim) * n);
    for (size_t k = 0; k < matrix.size(); ++k)
        matrix[k] = static_cast<int16_t>(std::lround(alpha * W[k] * kProjectionUnit));
    report << "scale: q95 squared distance " << q95 << ", alpha " << alpha << " (wanted " << wanted
           << ")\n";
    return matrix;
}

using ByteVector = std::array<uint8_t, kDim>;

// Integer projections with the engine's own projection.
std::vector<ByteVector> ProjectBytes(const std::vector<int16_t>& matrix,
                                     const std::vector<Sample>& samples, int threads,
                                     std::ostream& report) {
    std::vector<ByteVector> proj(samples.size());
    ParallelFor(threads, kChunks, [&](int chunk) {
        const size_t b = samples.size() * chunk / kChunks,
                     e = samples.size() * (chunk + 1) / kChunks;
        for (size_t i = b; i < e; ++i)
            glyphcore::ProjectWith(matrix.data(), proj[i].data(), samples[i].raw.data());
    });
    size_t clamped = 0;
    for (const auto& p : proj)
        for (uint8_t v : p) clamped += (v == 0 || v == 255);
    report << "projected bytes at 0 or 255: " << clamped << " of " << proj.size() * kDim << "\n";
    return proj;
}

// Each prototype's vector (its members' mean projection), properties and
// aspect; returns how many prototypes' properties a count of renderings
// would set otherwise.
int FinishPrototypes(const TrainingSet& set, const std::vector<ByteVector>& proj,
                     std::vector<Prototype>* protos) {
    int votedOver = 0;
    for (Prototype& p : *protos) {
        std::array<double, kDim> sum{};
        int italic = 0, fixed = 0;
        std::vector<double> aspects;
        std::vector<int> faces;
        for (int i : p.members) {
            const Sample& s = set.samples[i];
            for (int o = 0; o < kDim; ++o) sum[o] += proj[i][o];
            aspects.push_back(static_cast<double>(s.inkH) / std::max<int>(1, s.inkW));
            if (s.font < 0) continue;  // a real glyph: no face
            italic += set.traits[s.font].italic;
            fixed += set.traits[s.font].fixedPitch;
            faces.push_back(s.font);
        }
        const double m = static_cast<double>(p.members.size());
        for (int o = 0; o < kDim; ++o)
            p.vec[o] = static_cast<uint8_t>(std::clamp(std::lround(sum[o] / m), 0L, 255L));
        p.props = PrototypeProperties(faces, set.traits);
        const double voters = static_cast<double>(faces.size());
        const uint8_t byRendering = static_cast<uint8_t>((2 * italic > voters ? kItalicBit : 0) |
                                                         (2 * fixed > voters ? kFixedPitchBit : 0));
        if (p.props != byRendering) ++votedOver;
        std::nth_element(aspects.begin(), aspects.begin() + aspects.size() / 2, aspects.end());
        p.aspect = aspects[aspects.size() / 2];
    }
    return votedOver;
}

// Discriminative refinement: renderings pull their own prototype and push
// the nearest rival's (look-alike shapes are never rivals).
void RefineDbPrototypes(const GeneratorConfig& cfg, const DbSpec& db, const TrainingSet& set,
                        const std::vector<ByteVector>& proj, DbWork* work, std::ostream& report) {
    std::vector<Prototype>& protos = work->protos;
    std::vector<uint8_t> vectors;
    std::vector<uint16_t> classes;
    for (int code : db.letters)
        for (int i : work->byCode[code]) {
            const size_t at = static_cast<size_t>(i);
            if (at >= set.realStart ? !cfg.realRefine
                                    : at >= set.ordinaryEnd && !cfg.extraScansRefine)
                continue;
            vectors.insert(vectors.end(), proj[i].begin(), proj[i].end());
            classes.push_back(static_cast<uint16_t>(code));
        }
    std::vector<std::array<uint8_t, 64>> vecs;
    std::vector<uint16_t> protoCodes;
    for (const Prototype& p : protos) {
        vecs.push_back(p.vec);
        protoCodes.push_back(static_cast<uint16_t>(p.code));
    }
    chinese_model::RefineConfig rc;
    rc.threads = cfg.threads;
    rc.epochs = cfg.refineEpochs;
    rc.rate = cfg.refineRate;
    rc.window = cfg.refineWindow;
    rc.shortlist = db.classes >= kRefineGroups * 4 ? kRefineShortlist : kRefineGroups;
    chinese_model::RefinePrototypes(
        rc, vectors, classes, [](int a, int b) { return RefinementShape(a) == RefinementShape(b); },
        &vecs, protoCodes, report);
    for (size_t p = 0; p < protos.size(); ++p) protos[p].vec = vecs[p];
}

// A database's classes grouped in clusters: the order of the prototypes,
// cluster by cluster, with the clusters' centres and ends.
struct DbClusters {
    std::vector<int> order;
    std::vector<ByteVector> centres;
    std::vector<int32_t> ends;
};

DbClusters ClusterPrototypes(const GeneratorConfig& cfg, const DbSpec& db,
                             const std::vector<Prototype>& protos, std::ostream& report) {
    std::vector<std::vector<float>> pv(protos.size(), std::vector<float>(kDim));
    std::vector<const float*> pts;
    for (size_t p = 0; p < protos.size(); ++p) {
        for (int o = 0; o < kDim; ++o) pv[p][o] = protos[p].vec[o];
        pts.push_back(pv[p].data());
    }
    std::vector<int> assign = KMeans(pts, db.clusters, cfg.kmeansRounds * 2);
    if (cfg.clusterSlack > 0) {
        const int cap = static_cast<int>(
            std::ceil(cfg.clusterSlack * static_cast<double>(protos.size()) / db.clusters));
        CapGroups(pts, *std::max_element(assign.begin(), assign.end()) + 1, cap, cfg.kmeansRounds,
                  &assign);
    }
    const int groups = *std::max_element(assign.begin(), assign.end()) + 1;
    DbClusters out;
    StoreClusters(protos, assign, db.clusters, &out.order, &out.centres, &out.ends);
    if (groups < db.clusters)
        report << "database " << db.code << ": " << groups << " clusters filled\n";
    return out;
}

// Narrow list: the prototypes of narrow renderings, then the most upright
// others, up to the list size; as positions in the stored order, ascending.
std::vector<int16_t> NarrowList(const DbSpec& db, const std::vector<Prototype>& protos,
                                const std::vector<int>& order) {
    std::vector<int> position(protos.size());
    for (size_t k = 0; k < order.size(); ++k) position[order[k]] = static_cast<int>(k);
    std::vector<int> narrowOrder(protos.size());
    std::iota(narrowOrder.begin(), narrowOrder.end(), 0);
    std::stable_sort(narrowOrder.begin(), narrowOrder.end(), [&](int a, int b) {
        if (protos[a].narrow != protos[b].narrow) return protos[a].narrow;
        return protos[a].aspect > protos[b].aspect;
    });
    std::vector<int16_t> narrow;
    for (int k = 0; k < db.narrow; ++k)
        narrow.push_back(static_cast<int16_t>(position[narrowOrder[k]]));
    std::sort(narrow.begin(), narrow.end());
    return narrow;
}

// The model file's header, directory space and projection matrix.
std::vector<uint8_t> ModelFileStart(const std::vector<int16_t>& matrix, size_t dbCount) {
    std::vector<uint8_t> file;
    const size_t dirBytes = glyphcore::kLatinModelHeaderBytes + 12 * dbCount;
    file.assign(glyphcore::kLatinModelHeaderBytes, 0);
    std::memcpy(file.data(), glyphcore::kLatinModelMagic, 8);
    file.resize(dirBytes, 0);
    Pad(file, 64);
    const size_t projOffset = file.size();
    for (int16_t w : matrix) {
        file.push_back(static_cast<uint8_t>(w & 0xFF));
        file.push_back(static_cast<uint8_t>((static_cast<uint16_t>(w) >> 8) & 0xFF));
    }
    const uint32_t po = static_cast<uint32_t>(projOffset), count = static_cast<uint32_t>(dbCount);
    std::memcpy(&file[8], &po, 4);
    std::memcpy(&file[12], &count, 4);
    return file;
}

// Appends database d's blob and fills in its directory entry.
void AppendDbBlob(const DbSpec& db, size_t d, const std::vector<Prototype>& protos,
                  const DbClusters& clusters, const std::vector<int16_t>& narrow,
                  std::vector<uint8_t>& file) {
    Pad(file, 64);
    const size_t blobStart = file.size();
    const char* name = glyphcore::LatinDbName(db.code);
    PutU32(file, static_cast<uint32_t>(std::strlen(name)));
    file.insert(file.end(), name, name + std::strlen(name));
    Pad(file, 4);
    PutU32(file, static_cast<uint32_t>(protos.size()));
    for (int p : clusters.order)
        file.insert(file.end(), protos[p].vec.begin(), protos[p].vec.end());
    for (int p : clusters.order) file.push_back(static_cast<uint8_t>(protos[p].code));
    Pad(file, 4);
    for (int p : clusters.order) {
        file.push_back(0);
        file.push_back(0);
        file.push_back(protos[p].props);
        file.push_back(0);
    }
    PutU32(file, static_cast<uint32_t>(db.clusters));
    for (const auto& c : clusters.centres) file.insert(file.end(), c.begin(), c.end());
    for (int32_t e : clusters.ends) PutU32(file, static_cast<uint32_t>(e));
    PutU32(file, static_cast<uint32_t>(narrow.size()));
    for (int16_t v : narrow) {
        file.push_back(static_cast<uint8_t>(v & 0xFF));
        file.push_back(static_cast<uint8_t>(v >> 8));
    }
    Pad(file, 4);
    const uint32_t entry[3] = {static_cast<uint32_t>(db.code), static_cast<uint32_t>(blobStart),
                               static_cast<uint32_t>(file.size() - blobStart)};
    std::memcpy(&file[glyphcore::kLatinModelHeaderBytes + 12 * d], entry, 12);
}

}  // namespace

std::string GenerateLatinModel(const GeneratorConfig& cfg) {
    std::ofstream reportFile;
    if (!cfg.reportPath.empty()) reportFile.open(cfg.reportPath);
    std::ostream& report = cfg.reportPath.empty() ? std::cout : reportFile;

    std::vector<DbSpec> dbs(std::begin(kDbSizes), std::end(kDbSizes));
    if (auto e = ChooseCodes(cfg, &dbs, report); !e.empty()) return e;
    std::set<int> allCodes;
    for (const DbSpec& db : dbs) allCodes.insert(db.letters.begin(), db.letters.end());

    TrainingSet set;
    if (auto e = RenderTrainingSamples(cfg, allCodes, &set, report); !e.empty()) return e;
    if (auto e = AddRealGlyphs(cfg, allCodes, &set, report); !e.empty()) return e;
    for (size_t i = 0; i < set.samples.size(); ++i)
        set.byCode[set.samples[i].code].push_back(static_cast<int>(i));
    for (int code : allCodes)
        if (set.byCode[code].empty()) return "no rendering of code " + std::to_string(code);

    const std::vector<double> W = ProjectionDirections(cfg, allCodes, set, report);
    const std::vector<float> z = ProjectSamples(set.samples, W, cfg.threads);
    std::vector<DbWork> work(dbs.size());
    for (size_t d = 0; d < dbs.size(); ++d)
        if (auto e = BuildDbPrototypes(cfg, dbs[d], set, z, &work[d], report); !e.empty()) return e;
    const std::vector<int16_t> matrix = ScaledMatrix(cfg, work, set, z, W, report);
    const std::vector<ByteVector> proj = ProjectBytes(matrix, set.samples, cfg.threads, report);

    std::vector<uint8_t> file = ModelFileStart(matrix, dbs.size());
    for (size_t d = 0; d < dbs.size(); ++d) {
        const DbSpec& db = dbs[d];
        std::vector<Prototype>& protos = work[d].protos;
        const int votedOver = FinishPrototypes(set, proj, &protos);
        if (cfg.refineEpochs > 0 && protos.size() > 1)
            RefineDbPrototypes(cfg, db, set, proj, &work[d], report);
        const DbClusters clusters = ClusterPrototypes(cfg, db, protos, report);
        const std::vector<int16_t> narrow = NarrowList(db, protos, clusters.order);
        AppendDbBlob(db, d, protos, clusters, narrow, file);
        int italicP = 0, fixedP = 0;
        for (const Prototype& p : protos) {
            italicP += (p.props & kItalicBit) != 0;
            fixedP += (p.props & kFixedPitchBit) != 0;
        }
        report << "database " << db.code << ": " << protos.size() << " classes, " << db.clusters
               << " clusters, " << narrow.size() << " narrow, " << italicP << " italic-style, "
               << fixedP << " fixed-pitch (" << votedOver
               << " set otherwise by a count of renderings)\n";
    }
    std::ofstream out(cfg.output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) return "cannot write " + cfg.output;
    report << "wrote " << cfg.output << ": " << file.size() << " bytes\n";
    return {};
}

}  // namespace latin_model
