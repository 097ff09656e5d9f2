// Model generator.
//
// Method: every class is rendered from several fonts at several sizes and
// degradations; each rendering goes through the engine's own normalisation
// and feature code. A linear discriminant analysis (within-class whitening,
// then the leading between-class directions, all orthogonal to the mean
// feature vector so that projections centre on 128) gives the 64 x 768
// projection, scaled by one knob so that the 95th percentile of a rendering's
// squared distance to its class mean is `scaleTarget` raw units. Prototypes
// are per-class k-means centres of the projected renderings (more of them for
// contested classes when asked), refined by LVQ (refine.h) and grouped by a
// k-means over all prototypes into 320 clusters. Everything is deterministic:
// fixed seeds, fixed work partitions, sums in a fixed order.
#include "generator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <numeric>
#include <sstream>
#include <thread>

#include "class_space.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "kmeans.h"
#include "linalg.h"
#include "refine.h"

namespace chinese_model {
namespace {

using glyphcore::kFeatureBytes;
using glyphcore::kVectorBytes;

// Ids below this get main prototypes and enter the between-class scatter; ids from here up to
// kSymbolClassEnd are rendered but feed only the symbol and extra sets and the within-class
// scatter.
constexpr int kMainClassEnd = 9729;    // main prototypes cover ids 0..9728
constexpr int kSymbolClassEnd = 9764;  // renderings cover ids 0..9763
// Ids below this are rendered only in the CJK fonts and can be cut by cfg.classLimit; ids from
// here up to kSymbolClassEnd are rendered in every font, Latin ones included.
constexpr int kChineseEnd = 9578;
// In CountsByContest these classes give back one of their first two prototypes and are kept out of
// the contest-driven allotment.
constexpr int kFurtherGbkFirst = 8836;  // further GBK characters, 8836..9577
// Caps only the contest allotment in CountsByContest; CountsBySpread and the final round-robin
// there do not check it.
constexpr int kMaxPrototypesPerClass = 6;
// Every ParallelFor here splits its work into a fixed number of chunks, this many or a multiple of
// it, so each chunk covers the same index range whatever cfg.threads is.
constexpr int kWorkChunks = 24;         // fixed partition of summed work
constexpr int kScatterSamples = 40000;  // renderings used for the within-class scatter
constexpr int kClassKMeansRounds = 8;
// Indexed by variant % 6, so variants 0..5 each take one base size and variant 6 starts over; for
// example, variant 8 gives 42 plus a jitter of -2..2.
constexpr int kSizes[] = {30, 36, 42, 48, 54, 62};
constexpr int kScanEmMin = 42, kScanEmMax = 52;  // 10 to 12 pt at 300 dpi, in pixels

// The 75 half-width symbol classes and the CJK punctuation of the extra set.
std::vector<int> SymbolClasses() {
    // 13 listed ids plus the three ranges below (10 + 26 + 26) make 75 distinct ids.
    std::vector<int> v = {9578, 9584, 9585, 9586, 9587, 9588, 9589,
                          9590, 9591, 9592, 9603, 9604, 9608};
    for (int id = 9593; id <= 9602; ++id) v.push_back(id);
    for (int id = 9610; id <= 9635; ++id) v.push_back(id);
    for (int id = 9642; id <= 9667; ++id) v.push_back(id);
    // The order matters: SymbolPrototypes gives four prototypes to the last five entries of this
    // sorted list, which are the five highest ids.
    std::sort(v.begin(), v.end());
    return v;
}
// Holds 21 nonzero ids and four zero slots. ExtraPrototypes drops the zeros and fills the freed
// slots with bracket classes, so a zero here means an empty slot, not class 0.
const int kExtraClasses[] = {9720, 9727, 9641, 9723, 9604, 9608, 9578, 9674, 9675,
                             9721, 9722, 9760, 9761, 9678, 9679, 9732, 9733, 9585,
                             9586, 9673, 9591, 0,    0,    0,    0};

// Parallel arrays with one entry per kept rendering: entry i is feature block i together with its
// class, font index and ink box size.
struct Samples {
    std::vector<uint8_t> features;  // n x 768
    std::vector<uint16_t> cls;
    // Index into the combined list in RenderSamples, with the CJK fonts first and the Latin fonts
    // after them.
    std::vector<uint8_t> font;
    std::vector<int16_t> boxW, boxH;
    size_t size() const { return cls.size(); }
    const uint8_t* Feature(size_t i) const { return &features[i * kFeatureBytes]; }
};

// The seed depends only on (class, font, variant), so a rendering's degradation does not depend on
// job order or on which thread made it.
uint64_t Seed(int cls, int font, int variant) {
    uint64_t s = 0x5EED0000ull ^ (static_cast<uint64_t>(cls) << 32) ^
                 (static_cast<uint64_t>(font) << 16) ^ static_cast<uint64_t>(variant);
    // One generator step mixes the packed fields before any value is drawn.
    NextRandom(&s);
    return s;
}

// A page warp drawn after the other values, so a warp of 0 leaves their draws as they were.
void DrawWarp(uint64_t* rng, int warpPermille, Degradation* d) {
    // With no warp, nothing is drawn and the stream is left untouched.
    if (warpPermille <= 0) return;
    d->warpX = RandomRange(rng, -warpPermille, warpPermille);
    d->warpY = RandomRange(rng, -warpPermille, warpPermille);
    d->warpPhaseX = RandomRange(rng, 0, 359);
    d->warpPhaseY = RandomRange(rng, 0, 359);
}

}  // namespace

// Degradation of one training rendering: size by variant, the rest drawn.
Degradation TrainingDegradation(int cls, int font, int variant, int warpPermille) {
    uint64_t rng = Seed(cls, font, variant);
    Degradation d;
    d.pixelSize = kSizes[variant % 6] + RandomRange(&rng, -2, 2);
    // Emboldening scales with the size relative to 48 px. At 48 px the draw is used as it is; at
    // 24 px it is halved, and the integer division truncates.
    d.emboldenQ6 = RandomRange(&rng, -16, 40) * d.pixelSize / 48;
    d.rotationMilliDeg = RandomRange(&rng, -1500, 1500);
    d.phaseX = RandomRange(&rng, 0, 63);
    d.phaseY = RandomRange(&rng, 0, 63);
    d.blur = RandomRange(&rng, 0, 2) == 0;
    // A coin draw decides whether noise is used, and only a nonzero coin draws an amount. The
    // number of draws therefore varies, and the order of the draws after this point must stay as
    // it is.
    d.noise = RandomRange(&rng, 0, 1) ? RandomRange(&rng, 10, 70) : 0;
    d.threshold = RandomRange(&rng, 90, 170);
    // Taken after all the fixed draws and before DrawWarp, so that a warp only ever adds draws at
    // the end.
    d.seed = NextRandom(&rng);
    DrawWarp(&rng, warpPermille, &d);
    return d;
}

// Uses the same seed as TrainingDegradation for the same triple, but draws sizes from the scan
// range, fixes the blur at level 2, always adds some noise, narrows the threshold range and biases
// emboldening towards thinner strokes.
Degradation ScanDegradation(int cls, int font, int variant, int warpPermille) {
    uint64_t rng = Seed(cls, font, variant);
    Degradation d;
    d.pixelSize = RandomRange(&rng, kScanEmMin, kScanEmMax);
    d.emboldenQ6 = RandomRange(&rng, -24, 16) * d.pixelSize / 48;
    d.rotationMilliDeg = RandomRange(&rng, -1500, 1500);
    d.phaseX = RandomRange(&rng, 0, 63);
    d.phaseY = RandomRange(&rng, 0, 63);
    d.blur = 2;
    d.noise = RandomRange(&rng, 8, 24);
    d.threshold = RandomRange(&rng, 105, 150);
    d.seed = NextRandom(&rng);
    DrawWarp(&rng, warpPermille, &d);
    return d;
}

namespace {

// One rendering to make. Its index in jobs is also its slot in the feat, ok, bw and bh buffers.
struct Job {
    int cls, font, variant;
};

std::string RenderSamples(const GeneratorConfig& cfg, const ClassSpace& space, Samples* out,
                          std::ostream& report) {
    std::vector<FontChoice> fonts = cfg.cjkFonts;
    fonts.insert(fonts.end(), cfg.latinFonts.begin(), cfg.latinFonts.end());
    const int cjkCount = static_cast<int>(cfg.cjkFonts.size());
    std::vector<Job> jobs;
    for (int cls = 0; cls < kSymbolClassEnd; ++cls) {
        // A positive classLimit drops Chinese classes at or above it; the classes from kChineseEnd
        // on are always kept.
        if (cls < kChineseEnd && cfg.classLimit > 0 && cls >= cfg.classLimit) continue;
        const int fontEnd = cls < kChineseEnd ? cjkCount : static_cast<int>(fonts.size());
        for (int f = 0; f < fontEnd; ++f) {
            // Scan renderings for the Chinese classes only (the marks keep the
            // symbol prototypes they are read against), in the named faces.
            const bool scan =
                cls < kChineseEnd && std::find(cfg.scanFonts.begin(), cfg.scanFonts.end(),
                                               fonts[f].name) != cfg.scanFonts.end();
            // Scan variants are numbered after the training variants, so below, a variant index of
            // cfg.variants or more selects ScanDegradation.
            const int variants = cfg.variants + (scan ? cfg.scanVariants : 0);
            for (int v = 0; v < variants; ++v) jobs.push_back({cls, f, v});
        }
    }
    // Each job's slot is written by exactly one chunk, so the buffers need no locking. ok marks
    // the jobs that rendered and normalised.
    std::vector<uint8_t> feat(jobs.size() * kFeatureBytes, 0);
    std::vector<uint8_t> ok(jobs.size(), 0);
    std::vector<int16_t> bw(jobs.size()), bh(jobs.size());
    std::string failure;
    // The jobs are split into 192 chunks, a finer partition than the other stages use.
    const int chunks = kWorkChunks * 8;
    ParallelFor(cfg.threads, chunks, [&](int chunk) {
        // Each worker thread opens the fonts once and reuses its renderer for later chunks. A
        // failed Open returns from that chunk and leaves its jobs unmarked.
        thread_local std::unique_ptr<Renderer> renderer;
        if (!renderer) {
            renderer = std::make_unique<Renderer>();
            if (!renderer->Open(fonts).empty()) return;
        }
        GlyphImage img;
        uint8_t grid[glyphcore::kGridBytes];
        // Chunk c covers [size*c/chunks, size*(c+1)/chunks), so consecutive chunks tile the jobs
        // with no gap. For example, with 1000 jobs chunk 0 covers 0..4.
        const size_t begin = jobs.size() * chunk / chunks, end = jobs.size() * (chunk + 1) / chunks;
        for (size_t j = begin; j < end; ++j) {
            const Job& job = jobs[j];
            const uint32_t cp = space.codepoint[job.cls];
            const Degradation d =
                job.variant < cfg.variants
                    ? TrainingDegradation(job.cls, job.font, job.variant, cfg.warpPermille)
                    : ScanDegradation(job.cls, job.font, job.variant, cfg.warpPermille);
            // A failed render or normalisation leaves ok[j] at 0, and that rendering is dropped
            // below.
            if (!renderer->Render(job.font, cp, d, &img)) continue;
            if (!glyphcore::NormalizeGlyph(grid, img.pixels.data(), img.width, img.height))
                continue;
            glyphcore::InkBox box;
            // The ink box is measured on the raw image, not on the normalised grid. Its width and
            // height later give the aspect ratios.
            glyphcore::FindInkBox(img.pixels.data(), img.width, img.height, &box);
            uint8_t* f = &feat[j * kFeatureBytes];
            // Contour features fill bytes 0..511 and block densities fill bytes 512 on.
            // LearnProjection's worst-case bound weights these two parts differently.
            glyphcore::ContourFeatures(f, grid);
            glyphcore::BlockDensity(grid, f + 512);
            bw[j] = box.width;
            bh[j] = box.height;
            ok[j] = 1;
        }
    });
    {
        // A fresh renderer opens the fonts again after the parallel stage. This is how a font
        // error reaches the caller, since worker chunks cannot return one.
        Renderer probe;
        if (auto e = probe.Open(fonts); !e.empty()) return e;
    }
    // Kept renderings are copied in job order, so the sample order is the same whatever thread ran
    // each chunk.
    for (size_t j = 0; j < jobs.size(); ++j) {
        if (!ok[j]) continue;
        out->features.insert(out->features.end(), feat.begin() + j * kFeatureBytes,
                             feat.begin() + (j + 1) * kFeatureBytes);
        out->cls.push_back(static_cast<uint16_t>(jobs[j].cls));
        out->font.push_back(static_cast<uint8_t>(jobs[j].font));
        out->boxW.push_back(bw[j]);
        out->boxH.push_back(bh[j]);
    }
    report << "renderings: " << jobs.size() << " tried, " << out->size() << " kept\n";
    return failure;
}

// Row o of matrix holds the 768 coefficients of output byte o, stored at o*768+a. alpha is the
// scale actually applied and q95 is the unscaled percentile.
struct Projection {
    std::vector<int16_t> matrix;  // 64 x 768
    double alpha = 0, q95 = 0;
};

std::string LearnProjection(const GeneratorConfig& cfg, const Samples& s, Projection* proj,
                            std::ostream& report) {
    const int n = kFeatureBytes;
    // Class means and the overall mean, over the main classes.
    std::vector<double> classSum(static_cast<size_t>(kSymbolClassEnd) * n, 0.0);
    std::vector<int> classCount(kSymbolClassEnd, 0);
    std::vector<double> mean(n, 0.0);
    size_t total = 0;
    // A single pass adds each rendering to its class sum and to the overall sum, so the overall
    // mean weights each class by its number of renderings.
    for (size_t i = 0; i < s.size(); ++i) {
        double* cs = &classSum[static_cast<size_t>(s.cls[i]) * n];
        const uint8_t* f = s.Feature(i);
        for (int j = 0; j < n; ++j) cs[j] += f[j];
        ++classCount[s.cls[i]];
        for (int j = 0; j < n; ++j) mean[j] += f[j];
        ++total;
    }
    // The mean and the percentile below both need at least one rendering.
    if (total == 0) return "no renderings";
    for (double& m : mean) m /= static_cast<double>(total);
    // Classes without renderings keep an all-zero row. The between-class loop skips them through
    // classCount.
    for (int c = 0; c < kSymbolClassEnd; ++c)
        if (classCount[c])
            for (int j = 0; j < n; ++j) classSum[static_cast<size_t>(c) * n + j] /= classCount[c];
    const std::vector<double>& classMean = classSum;

    // Within-class scatter from an evenly spaced subset, in fixed chunks.
    const std::vector<size_t> subset = EvenSubset(s.size(), kScatterSamples);
    double meanVar = 0;
    // The callback writes rendering i's deviation from its class mean. cfg.ridge is passed
    // through, and meanVar comes back for DiscriminantDirections.
    std::vector<double> Sw = WithinClassScatter(
        subset, n, kWorkChunks, cfg.threads, cfg.ridge,
        [&](size_t i, double* d) {
            const uint8_t* f = s.Feature(i);
            const double* cm = &classMean[static_cast<size_t>(s.cls[i]) * n];
            for (int j = 0; j < n; ++j) d[j] = f[j] - cm[j];
        },
        &meanVar);

    // Between-class scatter of the class means.
    std::vector<double> Sb(static_cast<size_t>(n) * n, 0.0);
    int classesSeen = 0;
    // Only main classes enter Sb, each with equal weight whatever its rendering count. Classes
    // from kMainClassEnd on affect only Sw.
    for (int c = 0; c < kMainClassEnd; ++c) {
        if (!classCount[c]) continue;
        ++classesSeen;
        std::vector<double> d(n);
        for (int j = 0; j < n; ++j) d[j] = classMean[static_cast<size_t>(c) * n + j] - mean[j];
        for (int a = 0; a < n; ++a) {
            // A zero d[a] makes that whole row of the outer product zero, so the row is skipped.
            if (d[a] == 0) continue;
            for (int b = 0; b < n; ++b) Sb[static_cast<size_t>(a) * n + b] += d[a] * d[b];
        }
    }
    // Averages over the classes that have renderings. The max(1, ...) keeps the division defined
    // when none do.
    for (double& v : Sb) v /= std::max(1, classesSeen);

    // Columns of W are output dimensions.
    const std::vector<double> directions = DiscriminantDirections(
        std::move(Sw), std::move(Sb), mean, meanVar, n, kVectorBytes, cfg.threads, report);
    std::vector<double> W(static_cast<size_t>(n) * kVectorBytes);
    for (int o = 0; o < kVectorBytes; ++o)
        for (int a = 0; a < n; ++a)
            W[static_cast<size_t>(a) * kVectorBytes + o] =
                directions[static_cast<size_t>(o) * n + a];

    // Scale: 95th percentile of squared distances to the class mean.
    std::vector<double> d2;
    // For each subset rendering, the squared length of its class-mean deviation projected by the
    // unscaled W, before alpha and the 32768 factor.
    for (size_t i : subset) {
        const uint8_t* f = s.Feature(i);
        const double* cm = &classMean[static_cast<size_t>(s.cls[i]) * n];
        double sum = 0;
        for (int o = 0; o < kVectorBytes; ++o) {
            double z = 0;
            for (int a = 0; a < n; ++a)
                z += W[static_cast<size_t>(a) * kVectorBytes + o] * (f[a] - cm[a]);
            sum += z * z;
        }
        d2.push_back(sum);
    }
    std::sort(d2.begin(), d2.end());
    // Takes the element at index size*95/100; for 40000 distances that is sorted index 38000.
    proj->q95 = d2[d2.size() * 95 / 100];
    // Scaling W by alpha scales squared distances by alpha squared, so this alpha maps q95 onto
    // scaleTarget. For example, q95 = 4 and scaleTarget = 100 give alpha = 5.
    double alpha = std::sqrt(cfg.scaleTarget / proj->q95);
    // Keep coefficients within int16 and every row's worst-case sum within int32.
    for (int o = 0; o < kVectorBytes; ++o) {
        // For each output row at alpha 1 in int16 units: maxAbs is the largest coefficient, and
        // worst sums each |coefficient| times 120 for the first 512 inputs and times 16 for the
        // rest.
        double maxAbs = 0, worst = 0;
        for (int a = 0; a < n; ++a) {
            const double w = std::fabs(W[static_cast<size_t>(a) * kVectorBytes + o]) * 32768.0;
            maxAbs = std::max(maxAbs, w);
            worst += w * (a < 512 ? 120 : 16);
        }
        // alpha can only shrink here. It is limited so the largest coefficient stays within 32767
        // and the weighted sum within 2e9, below the int32 limit. A row of zeros gives an infinite
        // cap and leaves alpha unchanged.
        alpha = std::min(alpha, 32767.0 / maxAbs);
        alpha = std::min(alpha, 2.0e9 / worst);
    }
    proj->alpha = alpha;
    proj->matrix.assign(static_cast<size_t>(kVectorBytes) * n, 0);
    for (int o = 0; o < kVectorBytes; ++o)
        for (int a = 0; a < n; ++a)
            proj->matrix[static_cast<size_t>(o) * n + a] = static_cast<int16_t>(
                std::lround(alpha * W[static_cast<size_t>(a) * kVectorBytes + o] * 32768.0));
    // The alpha used is printed beside the alpha q95 alone would give, so a cap shows up as a
    // difference between them.
    report << "scale: q95 of whitened distance " << proj->q95 << ", alpha " << alpha << " (wanted "
           << std::sqrt(cfg.scaleTarget / proj->q95) << ")\n";
    return {};
}

using Vec = std::array<float, kVectorBytes>;

// k-means over byte vectors, sums in float; centres rounded to bytes.
std::vector<std::array<uint8_t, kVectorBytes>> KMeans(const std::vector<const uint8_t*>& pts, int k,
                                                      int rounds) {
    std::vector<std::array<uint8_t, kVectorBytes>> out;
    // No points or a non-positive k gives no centres.
    if (pts.empty() || k <= 0) return out;
    std::vector<int> assign(pts.size(), 0);
    // assign is required by the call but is not read here. Each float centre coordinate is rounded
    // and clamped to 0..255.
    for (const auto& c : KMeansCentres<kVectorBytes, float>(pts, k, rounds, &assign)) {
        std::array<uint8_t, kVectorBytes> b;
        for (int i = 0; i < kVectorBytes; ++i)
            b[i] = static_cast<uint8_t>(std::clamp(std::lround(c[i]), 0L, 255L));
        out.push_back(b);
    }
    return out;
}

// vectors[i] belongs to class classes[i]. Both arrays always grow and reorder together.
struct PrototypeSet {
    std::vector<std::array<uint8_t, kVectorBytes>> vectors;
    std::vector<uint16_t> classes;
};

// Clusters prototypes into `clusters` groups; reorders them cluster by cluster.
void ClusterPrototypes(int threads, PrototypeSet* set, int clusters, int rounds,
                       std::vector<std::array<uint8_t, kVectorBytes>>* centresOut,
                       std::vector<int>* endsOut) {
    const size_t n = set->vectors.size();
    std::vector<Vec> centres(clusters);
    for (int c = 0; c < clusters; ++c) {
        // Starting centres are prototypes spaced evenly by index. With n = 5000 and 320 clusters,
        // centre c starts at prototype 5000*c/320, so centre 1 starts at prototype 15.
        const auto& v = set->vectors[n * c / clusters];
        for (int i = 0; i < kVectorBytes; ++i) centres[c][i] = v[i];
    }
    std::vector<int> assign(n, 0);
    // There are rounds + 1 assignment passes and rounds updates. The last pass assigns against the
    // final centres before the break, so assign matches the centres written out.
    for (int r = 0; r <= rounds; ++r) {
        ParallelFor(threads, kWorkChunks, [&](int chunk) {
            for (size_t i = n * chunk / kWorkChunks; i < n * (chunk + 1) / kWorkChunks; ++i) {
                float best = 1e30f;
                for (int c = 0; c < clusters; ++c) {
                    const float d = Dist2(centres[c].data(), set->vectors[i].data());
                    // The strict comparison keeps the lowest cluster index on ties.
                    if (d < best) {
                        best = d;
                        assign[i] = c;
                    }
                }
            }
        });
        if (r == rounds) break;
        std::vector<Vec> sum(clusters, Vec{});
        std::vector<int> cnt(clusters, 0);
        // Sums are taken sequentially in prototype order, so the centres do not depend on the
        // thread count.
        for (size_t i = 0; i < n; ++i) {
            for (int j = 0; j < kVectorBytes; ++j) sum[assign[i]][j] += set->vectors[i][j];
            ++cnt[assign[i]];
        }
        // A cluster with no members keeps its previous centre.
        for (int c = 0; c < clusters; ++c)
            if (cnt[c])
                for (int j = 0; j < kVectorBytes; ++j) centres[c][j] = sum[c][j] / cnt[c];
    }
    PrototypeSet sorted;
    endsOut->assign(clusters, 0);
    centresOut->assign(clusters, {});
    // Prototypes are regrouped in cluster order, keeping their relative order within each cluster.
    // ends[c] is one past the last prototype of cluster c, so cluster c spans ends[c-1]..ends[c],
    // or 0..ends[0] for c = 0; an empty cluster repeats the previous end.
    for (int c = 0; c < clusters; ++c) {
        for (size_t i = 0; i < n; ++i) {
            if (assign[i] != c) continue;
            sorted.vectors.push_back(set->vectors[i]);
            sorted.classes.push_back(set->classes[i]);
        }
        (*endsOut)[c] = static_cast<int>(sorted.vectors.size());
        for (int i = 0; i < kVectorBytes; ++i)
            (*centresOut)[c][i] =
                static_cast<uint8_t>(std::clamp(std::lround(centres[c][i]), 0L, 255L));
    }
    *set = std::move(sorted);
}

// Row and column margin codes of a glyph sampled onto 32 x 32.
std::array<uint8_t, 64> HalfWidthTemplate(const GlyphImage& img) {
    // The ink box is sampled nearest-neighbour onto 32 x 32 from its top-left corner, stepping
    // box.height/32 rows and box.width/32 columns; x is limited to box.right.
    glyphcore::InkBox box{};
    glyphcore::FindInkBox(img.pixels.data(), img.width, img.height, &box);
    uint8_t sample[32][32];
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) {
            const int y = box.top + r * box.height / 32;
            const int x = std::min(box.left + c * box.width / 32, static_cast<int>(box.right));
            sample[r][c] = img.pixels[static_cast<size_t>(y) * img.width + x];
        }
    std::array<uint8_t, 64> t{};
    for (int r = 0; r < 32; ++r) {
        // L and R count blank cells from the left and right. Each is capped at 14 and packed as
        // L*16+R, so L=3, R=20 gives 62, and a blank row gives 14*16+14 = 238, the same as the
        // fill value in HalfWidthTemplates.
        int L = 0, R = 0;
        while (L < 32 && !sample[r][L]) ++L;
        while (R < 31 && !sample[r][31 - R]) ++R;
        t[r] = static_cast<uint8_t>(std::min(L, 14) * 16 + std::min(R, 14));
    }
    // Columns are coded the same way, with the top margin in the high nibble and the bottom margin
    // in the low nibble, and stored in bytes 32..63.
    for (int c = 0; c < 32; ++c) {
        int T = 0, B = 0;
        while (T < 32 && !sample[T][c]) ++T;
        while (B < 31 && !sample[31 - B][c]) ++B;
        t[32 + c] = static_cast<uint8_t>(std::min(T, 14) * 16 + std::min(B, 14));
    }
    return t;
}

// Splits the text on whitespace and turns each hex token into one byte; std::stoi throws on a
// token that is not hex.
std::vector<uint8_t> ParseHex(const char* text) {
    std::vector<uint8_t> out;
    std::istringstream in(text);
    std::string tok;
    while (in >> tok) out.push_back(static_cast<uint8_t>(std::stoi(tok, nullptr, 16)));
    return out;
}

// The two templates whose bytes are given.
const char* kTemplateColon =
    "7a 43 03 00 00 00 00 43 7a ee ee ee ee ee ee ee ee ee ee ee ee ee ee ee be 43 00 00 00 00 43 "
    "77 "
    "22 22 22 22 11 11 11 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 10 10 10 11 11 11 11 32 32 "
    "32";
// HalfWidthTemplates copies these bytes as template 53, and kTemplateColon as template 47, instead
// of rendering them. Each string holds 64 tokens, the size HalfWidthTemplate produces.
const char* kTemplateSlash =
    "e0 e0 e0 e0 e1 e2 e2 e4 e4 e5 e6 e6 e8 e9 e9 eb dc dc bd ad ae 8e 7e 7e 6e 4e 4e 3e 3e 1e 0e "
    "0e "
    "e0 e0 e0 e0 e0 e0 e0 e1 e1 e2 e4 e4 e5 e7 e8 c8 cb bc 9c 7e 7e 6e 4e 4e 3e 2e 0e 0e 0e 0e 0e "
    "0e";

// Labels of the 67 half-width templates, in template order.
const char kTemplateLabels[] =
    "0123456789abcdefghijklmnopqrstuvwxyzIJ!#%&*()[]:;<>,?/`'`[]4,715,{}";
// 67 labels plus the terminating null. In this order the label at index 47 is ':' and the one at
// index 53 is '/'.
static_assert(sizeof(kTemplateLabels) == 68);

template <typename T>
void PutTable(std::vector<uint8_t>& file, size_t offset, const std::vector<T>& v) {
    // Copies v's raw bytes in host byte order. The layout must leave v.size()*sizeof(T) bytes free
    // at offset.
    std::memcpy(file.data() + offset, v.data(), v.size() * sizeof(T));
}

using ByteVec = std::array<uint8_t, kVectorBytes>;

// Every rendering projected with the engine's own integer projection.
std::vector<uint8_t> ProjectRenderings(const GeneratorConfig& cfg, const Samples& samples,
                                       const Projection& proj, std::ostream& report) {
    // Each rendering's 64 bytes are written in place from the integer matrix. Chunks cover
    // disjoint index ranges.
    std::vector<uint8_t> projected(samples.size() * kVectorBytes);
    ParallelFor(cfg.threads, kWorkChunks, [&](int chunk) {
        for (size_t i = samples.size() * chunk / kWorkChunks;
             i < samples.size() * (chunk + 1) / kWorkChunks; ++i)
            glyphcore::ProjectFeatures(proj.matrix.data(), samples.Feature(i),
                                       &projected[i * kVectorBytes]);
    });
    // The report gives the mean projected byte and the share of bytes at 0 or 255, so off-centre
    // or saturated projections show up there.
    double centre = 0;
    for (uint8_t v : projected) centre += v;
    report << "mean projected byte: " << centre / std::max<size_t>(1, projected.size()) << "\n";
    size_t clipped = 0;
    for (uint8_t v : projected) clipped += (v == 0 || v == 255);
    report << "clipped projected bytes: " << 100.0 * clipped / std::max<size_t>(1, projected.size())
           << "%\n";
    return projected;
}

// The projected renderings of each class, and their width / height.
struct ClassRenderings {
    // Holds pointers into projected, which must outlive this object; GenerateModel keeps both
    // alive to the end.
    std::vector<std::vector<const uint8_t*>> byClass;
    std::vector<std::vector<double>> aspect;

    ClassRenderings(const Samples& samples, const std::vector<uint8_t>& projected)
        : byClass(kSymbolClassEnd), aspect(kSymbolClassEnd) {
        for (size_t i = 0; i < samples.size(); ++i) {
            byClass[samples.cls[i]].push_back(&projected[i * kVectorBytes]);
            // Aspect is ink width over height, with a zero height counted as 1.
            aspect[samples.cls[i]].push_back(static_cast<double>(samples.boxW[i]) /
                                             std::max<int>(1, samples.boxH[i]));
        }
    }
    // Sorts a copy. For an even count it takes the upper middle value, for example index 2 of 4. A
    // class without renderings counts as 1.0.
    double MedianAspect(int c) const {
        auto a = aspect[c];
        if (a.empty()) return 1.0;
        std::sort(a.begin(), a.end());
        return a[a.size() / 2];
    }
};

// Main prototypes per class: two per class, the spare ones for the most
// spread classes.
std::vector<int> CountsBySpread(const ClassRenderings& r, std::ostream& report) {
    std::vector<int> count(kMainClassEnd, 0);
    std::vector<std::pair<double, int>> spread;
    int allotted = 0, missing = 0;
    for (int c = 0; c < kMainClassEnd; ++c) {
        const auto& pts = r.byClass[c];
        if (pts.empty()) {
            ++missing;
            continue;
        }
        // Starts each class at two prototypes, or one when the class has only one rendering.
        count[c] = std::min<int>(2, static_cast<int>(pts.size()));
        allotted += count[c];
        Vec mean{};
        for (auto* p : pts)
            for (int i = 0; i < kVectorBytes; ++i) mean[i] += p[i];
        for (float& m : mean) m /= static_cast<float>(pts.size());
        double s = 0;
        for (auto* p : pts) s += Dist2(mean.data(), p);
        // The spread is the mean squared distance to the class mean, stored negated so the
        // ascending sort puts the most spread class first; pair ordering breaks ties by the lower
        // id.
        spread.emplace_back(-s / pts.size(), c);
    }
    std::sort(spread.begin(), spread.end());
    // Hands out one more prototype per class per pass, in spread order, until kPrototypeCount is
    // reached. For the first 8 passes a class never gets more prototypes than it has renderings;
    // from pass 8 on that limit is dropped, so every later pass allots to each class.
    for (size_t round = 0; allotted < glyphcore::kPrototypeCount && !spread.empty(); ++round) {
        for (auto& [negSpread, c] : spread) {
            if (allotted >= glyphcore::kPrototypeCount) break;
            if (round < 8 && count[c] >= static_cast<int>(r.byClass[c].size())) continue;
            ++count[c];
            ++allotted;
        }
    }
    report << "main classes without renderings: " << missing << "\n";
    return count;
}

// Per class k-means of its renderings into `count` prototypes.
PrototypeSet MakeMainPrototypes(int threads, const ClassRenderings& r,
                                const std::vector<int>& count) {
    // Results are stored by class and joined in class order, so the outcome does not depend on
    // scheduling. A class with a count of 0 adds nothing.
    std::vector<std::vector<ByteVec>> perClass(kMainClassEnd);
    ParallelFor(threads, kMainClassEnd,
                [&](int c) { perClass[c] = KMeans(r.byClass[c], count[c], kClassKMeansRounds); });
    PrototypeSet set;
    for (int c = 0; c < kMainClassEnd; ++c)
        for (auto& v : perClass[c]) {
            set.vectors.push_back(v);
            set.classes.push_back(static_cast<uint16_t>(c));
        }
    return set;
}

// Prototype counts by contest: two per class first, to find the contested
// classes; then the spare prototypes one at a time to the class with the
// most contested renderings per prototype (ties: lower id).
std::vector<int> CountsByContest(const GeneratorConfig& cfg, const RefineConfig& rc,
                                 const ClassRenderings& r, const std::vector<uint8_t>& projected,
                                 const Samples& samples,
                                 const std::function<bool(int, int)>& sameClass,
                                 std::ostream& report) {
    std::vector<int> count(kMainClassEnd, 0);
    int spare = glyphcore::kPrototypeCount;
    for (int c = 0; c < kMainClassEnd; ++c) {
        // Starting counts are two per class, fewer with fewer renderings. spare is what remains of
        // kPrototypeCount.
        count[c] = std::min<int>(2, static_cast<int>(r.byClass[c].size()));
        spare -= count[c];
    }
    // This first set serves only to measure contest. ContestedRenderings returns a count indexed
    // by class.
    const PrototypeSet first = MakeMainPrototypes(cfg.threads, r, count);
    const std::vector<int> contested =
        ContestedRenderings(rc, projected, samples.cls, sameClass, first.vectors, first.classes);
    // Each further GBK class drops from two prototypes to one, and the freed prototype joins the
    // spare pool. These classes are kept out of the heap below.
    for (int c = kFurtherGbkFirst; c < kChineseEnd; ++c) {
        if (count[c] > 1) {
            --count[c];
            ++spare;
        }
    }
    // The heap is keyed by contested renderings per prototype. Storing the id negated makes equal
    // keys pop the lower id first: (10, -5) pops before (10, -7).
    std::vector<std::pair<double, int>> heap;
    for (int c = 0; c < kMainClassEnd; ++c)
        if (c < kFurtherGbkFirst || c >= kChineseEnd)
            if (count[c] > 0 && contested[c] > 0)
                heap.emplace_back(static_cast<double>(contested[c]) / count[c], -c);
    std::make_heap(heap.begin(), heap.end());
    int given = 0;
    // Each pop grants one prototype, unless the class is at kMaxPrototypesPerClass or already has
    // as many prototypes as renderings, in which case it leaves the heap for good. After a grant
    // the key is recomputed: 12 contested renderings with 2 prototypes give 6, and after the third
    // prototype they give 4.
    while (spare > 0 && !heap.empty()) {
        std::pop_heap(heap.begin(), heap.end());
        const int c = -heap.back().second;
        heap.pop_back();
        if (count[c] >= kMaxPrototypesPerClass || count[c] >= static_cast<int>(r.byClass[c].size()))
            continue;
        ++count[c];
        --spare;
        ++given;
        heap.emplace_back(static_cast<double>(contested[c]) / count[c], -c);
        std::push_heap(heap.begin(), heap.end());
    }
    // Left over (tiny models): round the classes that have renderings.
    for (bool any = true; spare > 0 && any;) {
        any = false;
        for (int c = 0; c < kMainClassEnd && spare > 0; ++c)
            if (count[c] > 0) ++count[c], --spare, any = true;
    }
    report << "prototypes given to contested classes: " << given << "\n";
    return count;
}

// `want` prototypes of class c by k-means, the first repeated (or zero
// vectors) where the class has too few renderings.
void AddPaddedPrototypes(const ClassRenderings& r, int c, size_t want, PrototypeSet* set) {
    // A class without renderings asks KMeans for no centres. Padding then gives exactly want
    // prototypes for every class: for example, 3 centres with want 5 gives those 3 plus two copies
    // of the first.
    auto v =
        KMeans(r.byClass[c], r.byClass[c].empty() ? 0 : static_cast<int>(want), kClassKMeansRounds);
    while (v.size() < want) v.push_back(v.empty() ? ByteVec{} : v[0]);
    for (auto& p : v) {
        set->vectors.push_back(p);
        set->classes.push_back(static_cast<uint16_t>(c));
    }
}

// Secondary model: one class mean for each of its classes.
PrototypeSet SecondaryPrototypes(const ClassRenderings& r) {
    PrototypeSet secondary;
    // Classes 0..kSecondaryPrototypeCount-1 get one centre each, from KMeans with k 1 and one
    // round. An empty class gets a zero vector.
    for (int c = 0; c < glyphcore::kSecondaryPrototypeCount; ++c) {
        auto means = KMeans(r.byClass[c], r.byClass[c].empty() ? 0 : 1, 1);
        secondary.vectors.push_back(means.empty() ? ByteVec{} : means[0]);
        secondary.classes.push_back(static_cast<uint16_t>(c));
    }
    return secondary;
}

// Symbol prototypes: 75 classes, five each (four for the last five).
PrototypeSet SymbolPrototypes(const ClassRenderings& r) {
    const std::vector<int> symbolClasses = SymbolClasses();
    PrototypeSet symbols;
    // The last five entries get 4 prototypes and the other 70 get 5, which makes 370.
    // GenerateModel checks this total against kSymbolPrototypeCount.
    for (size_t k = 0; k < symbolClasses.size(); ++k)
        AddPaddedPrototypes(r, symbolClasses[k], k + 5 < symbolClasses.size() ? 5 : 4, &symbols);
    return symbols;
}

// The extra set: three prototypes for each of its classes, filled up with
// the angle and corner brackets, and two for class 3222.
PrototypeSet ExtraPrototypes(const ClassSpace& space, const ClassRenderings& r) {
    std::vector<int> extraClasses;
    for (int c : kExtraClasses)
        if (c) extraClasses.push_back(c);
    // Searches ids 9672..9763 for classes whose codepoint is one of the Unicode brackets U+300A,
    // U+300B, U+3008 or U+3009. Each is added once, until there are 25 classes; any remaining
    // slots repeat class 9720.
    for (int id = 9672; id < 9764 && extraClasses.size() < 25; ++id) {
        const uint32_t cp = space.codepoint[id];
        if ((cp == 0x300A || cp == 0x300B || cp == 0x3008 || cp == 0x3009) &&
            std::find(extraClasses.begin(), extraClasses.end(), id) == extraClasses.end())
            extraClasses.push_back(id);
    }
    while (extraClasses.size() < 25) extraClasses.push_back(9720);
    PrototypeSet extras;
    for (int c : extraClasses) AddPaddedPrototypes(r, c, 3, &extras);
    // Class 3222 comes last, so the set holds 25*3 + 2 = 77 prototypes, which GenerateModel checks
    // against kExtraSymbolPrototypeCount.
    AddPaddedPrototypes(r, 3222, 2, &extras);
    return extras;
}

// Wide and tall lists: prototypes of the flattest and the slimmest classes.
void AspectLists(const ClassRenderings& r, const PrototypeSet& symbols, const PrototypeSet& extras,
                 std::vector<uint16_t>* wide, std::vector<uint16_t>* tall) {
    // Each prototype is keyed by its class's median aspect. Extras are indexed after the symbols,
    // offset by kSymbolPrototypeCount, so both sets share one index space.
    std::vector<std::pair<double, int>> byAspect;  // (key, prototype index)
    for (size_t i = 0; i < symbols.classes.size(); ++i)
        byAspect.emplace_back(r.MedianAspect(symbols.classes[i]), static_cast<int>(i));
    for (size_t i = 0; i < extras.classes.size(); ++i)
        byAspect.emplace_back(r.MedianAspect(extras.classes[i]),
                              static_cast<int>(glyphcore::kSymbolPrototypeCount + i));
    // List slots that are not filled stay 0xFFFF.
    wide->assign(glyphcore::kWideListSlots, 0xFFFF);
    tall->assign(glyphcore::kTallListSlots, 0xFFFF);
    auto w = byAspect;
    // A stable sort in descending order puts the five widest first. The second stable sort, in
    // ascending order, puts the 64 tallest first. Ties keep symbols before extras and index order
    // in both sorts.
    std::stable_sort(w.begin(), w.end(), [](auto& a, auto& b) { return a.first > b.first; });
    for (int i = 0; i < 5; ++i) (*wide)[i] = static_cast<uint16_t>(w[i].second);
    std::stable_sort(w.begin(), w.end(), [](auto& a, auto& b) { return a.first < b.first; });
    for (int i = 0; i < 64; ++i) (*tall)[i] = static_cast<uint16_t>(w[i].second);
}

// Half-width templates: two given as bytes, the others drawn from the
// template fonts.
std::string HalfWidthTemplates(const GeneratorConfig& cfg, std::vector<uint8_t>* templates) {
    // Every slot is prefilled with 0xEE before being overwritten below.
    templates->assign(glyphcore::kHalfWidthTemplateCount * glyphcore::kHalfWidthTemplateBytes,
                      0xEE);
    Renderer r;
    // Font index 0 is templateFont and font index 1 is templateFont2.
    if (auto e = r.Open({cfg.templateFont, cfg.templateFont2}); !e.empty()) return e;
    for (int t = 0; t < glyphcore::kHalfWidthTemplateCount; ++t) {
        std::vector<uint8_t> bytes;
        // Templates 47 and 53 take the given bytes. Every other template is rendered at 64 px from
        // its label character's byte value, with no other degradation set.
        if (t == 47) bytes = ParseHex(kTemplateColon);
        if (t == 53) bytes = ParseHex(kTemplateSlash);
        if (bytes.empty()) {
            Degradation d;
            d.pixelSize = 64;
            GlyphImage img;
            // Templates 56..64 come from the second font.
            const int font = (t >= 56 && t <= 64) ? 1 : 0;  // second forms
            if (!r.Render(font, static_cast<unsigned char>(kTemplateLabels[t]), d, &img))
                return "template glyph missing";
            auto tt = HalfWidthTemplate(img);
            bytes.assign(tt.begin(), tt.end());
        }
        std::copy(bytes.begin(), bytes.end(),
                  templates->begin() + t * glyphcore::kHalfWidthTemplateBytes);
    }
    return {};
}

// Concatenates the vectors in order.
std::vector<uint8_t> Flatten(const std::vector<ByteVec>& v) {
    std::vector<uint8_t> flat;
    for (auto& a : v) flat.insert(flat.end(), a.begin(), a.end());
    return flat;
}

// A prototype set clustered: its centres and the end of each cluster.
struct Clustered {
    std::vector<ByteVec> centres;
    std::vector<int> ends;
};

// Everything the model file holds, as the generator made it.
struct ModelParts {
    // Both pointers are borrowed and must stay valid while AssembleModelFile runs.
    const Projection* proj = nullptr;
    const ClassSpace* space = nullptr;
    PrototypeSet main, secondary, symbols, extras;
    Clustered mainClusters, secondaryClusters;
    std::vector<uint16_t> wide, tall;
    std::vector<uint8_t> templates;
};

std::vector<uint8_t> AssembleModelFile(const ModelParts& m) {
    const glyphcore::ModelLayout& L = glyphcore::ChineseModelLayout();
    const ClassSpace& space = *m.space;
    // The file is zero-filled to the layout size and starts with the magic bytes. Each table goes
    // to its layout offset; main cluster ends are stored as 16-bit values and secondary ends as
    // 32-bit values.
    std::vector<uint8_t> file(L.total, 0);
    std::memcpy(file.data(), glyphcore::kModelMagic, sizeof(glyphcore::kModelMagic));
    PutTable(file, L.projection, m.proj->matrix);
    // The class map follows the clustered order, because ClusterPrototypes moves classes together
    // with vectors.
    PutTable(file, L.classMap, m.main.classes);
    PutTable(file, L.prototypes, Flatten(m.main.vectors));
    PutTable(file, L.centres, Flatten(m.mainClusters.centres));
    const std::vector<uint16_t> ends16(m.mainClusters.ends.begin(), m.mainClusters.ends.end());
    PutTable(file, L.clusterEnds, ends16);
    std::memcpy(file.data() + L.secondaryName, glyphcore::kSecondaryModelName,
                sizeof(glyphcore::kSecondaryModelName));
    PutTable(file, L.secondaryPrototypes, Flatten(m.secondary.vectors));
    PutTable(file, L.secondaryIds, m.secondary.classes);
    PutTable(file, L.secondaryCentres, Flatten(m.secondaryClusters.centres));
    const std::vector<int32_t> secEnds32(m.secondaryClusters.ends.begin(),
                                         m.secondaryClusters.ends.end());
    PutTable(file, L.secondaryEnds, secEnds32);
    PutTable(file, L.symbolPrototypes, Flatten(m.symbols.vectors));
    PutTable(file, L.symbolIds, m.symbols.classes);
    PutTable(file, L.extraPrototypes, Flatten(m.extras.vectors));
    PutTable(file, L.extraIds, m.extras.classes);
    PutTable(file, L.wideList, m.wide);
    PutTable(file, L.tallList, m.tall);
    PutTable(file, L.foldMap, space.foldMap);
    PutTable(file, L.traditionalFold, space.traditionalFold);
    PutTable(file, L.contextCodes, space.context);
    PutTable(file, L.gbCodes, space.gb);
    PutTable(file, L.big5Codes, space.big5);
    PutTable(file, L.unicode, space.unicode);
    PutTable(file, L.bigramFirst, space.bigramFirst);
    PutTable(file, L.bigramNext, space.bigramNext);
    PutTable(file, L.halfWidthTemplates, m.templates);
    return file;
}

}  // namespace

std::string GenerateModel(const GeneratorConfig& cfg) {
    std::ostringstream report;
    const auto start = std::chrono::steady_clock::now();
    // Prints the seconds elapsed since the start to stderr, one line per stage.
    auto stage = [&](const char* what) {
        const double s =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::fprintf(stderr, "[%7.1f s] %s\n", s, what);
    };
    ClassSpace space;
    if (auto e = BuildClassSpace({cfg.tsCharacters, cfg.stCharacters, cfg.jiebaDict}, &space);
        !e.empty())
        return e;
    report << "bigram pairs: " << space.bigramPairs << "\n";
    report << "GB level-2 characters moved to 8795..: " << space.relocatedGbLevel2.size() << "\n";

    stage("class space built");
    Samples samples;
    if (auto e = RenderSamples(cfg, space, &samples, report); !e.empty()) return e;
    stage("rendered");
    Projection proj;
    if (auto e = LearnProjection(cfg, samples, &proj, report); !e.empty()) return e;
    stage("projection learnt");

    const std::vector<uint8_t> projected = ProjectRenderings(cfg, samples, proj, report);
    const ClassRenderings renderings(samples, projected);
    std::vector<int> count = CountsBySpread(renderings, report);
    RefineConfig rc;
    rc.threads = cfg.threads;
    rc.epochs = cfg.refineEpochs;
    rc.rate = cfg.refineRate;
    rc.window = cfg.refineWindow;
    // Ids from kTraditionalFoldFirst through kChineseEnd-1 map through traditionalFold; every
    // other id maps to itself.
    auto fold = [&](int id) {
        return id >= glyphcore::kTraditionalFoldFirst && id <= kChineseEnd - 1
                   ? space.traditionalFold[id - glyphcore::kTraditionalFoldFirst]
                   : id;
    };
    // With cfg.refineFolds set, only equal ids match; otherwise ids match when they are equal
    // after fold. CountsByContest and RefinePrototypes both use this test.
    const std::function<bool(int, int)> sameClass = [&](int a, int b) {
        return cfg.refineFolds ? a == b : fold(a) == fold(b);
    };
    // When set, the contest counts replace the spread counts.
    if (cfg.allocateByContest)
        count = CountsByContest(cfg, rc, renderings, projected, samples, sameClass, report);
    ModelParts m;
    m.proj = &proj;
    m.space = &space;
    m.main = MakeMainPrototypes(cfg.threads, renderings, count);
    // Both count methods aim at exactly kPrototypeCount. Any other total stops the run before
    // refinement.
    if (m.main.vectors.size() != glyphcore::kPrototypeCount) return "prototype count mismatch";
    // Refinement runs before clustering, so the clusters are built on the refined vectors.
    RefinePrototypes(rc, projected, samples.cls, sameClass, &m.main.vectors, m.main.classes,
                     report);
    stage("prototypes refined");
    ClusterPrototypes(cfg.threads, &m.main, glyphcore::kClusterCount, cfg.clusterRounds,
                      &m.mainClusters.centres, &m.mainClusters.ends);
    stage("main prototypes clustered");
    // Secondary prototypes are clustered but not refined.
    m.secondary = SecondaryPrototypes(renderings);
    ClusterPrototypes(cfg.threads, &m.secondary, glyphcore::kSecondaryClusterCount,
                      cfg.clusterRounds, &m.secondaryClusters.centres, &m.secondaryClusters.ends);
    m.symbols = SymbolPrototypes(renderings);
    m.extras = ExtraPrototypes(space, renderings);
    // Needs symbols and extras already built, in this order, for its shared index space.
    AspectLists(renderings, m.symbols, m.extras, &m.wide, &m.tall);
    if (auto e = HalfWidthTemplates(cfg, &m.templates); !e.empty()) return e;
    stage("symbols and templates made");
    // This check comes after every set is built and before anything is written, so a mismatch
    // leaves no output file.
    if (m.symbols.vectors.size() != glyphcore::kSymbolPrototypeCount ||
        m.extras.vectors.size() != glyphcore::kExtraSymbolPrototypeCount)
        return "symbol prototype count mismatch";
    const std::vector<uint8_t> file = AssembleModelFile(m);
    // A failed open or write leaves the stream failed and returns an error. The report file is
    // written only after a successful model write, and the report is always echoed to stderr.
    std::ofstream out(cfg.output, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()),
              static_cast<std::streamsize>(file.size()));
    if (!out) return "cannot write " + cfg.output;
    if (!cfg.reportPath.empty()) {
        std::ofstream rep(cfg.reportPath);
        rep << report.str();
    }
    std::fputs(report.str().c_str(), stderr);
    return {};
}

}  // namespace chinese_model
