// The Latin model generator: renders the codes of every language database,
// learns the 64 x 260 projection and the prototype, cluster and narrow-list
// tables, and writes the model file the engine embeds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "samples.h"

namespace latin_model {

struct GeneratorConfig {
    std::string output;
    std::vector<FontChoice> fonts;
    std::map<int, std::string> wordLists;  // database code -> word list file
    int threads = 3;
    int variantsPerSize = 4;  // renderings per pixel size, code and font (first one clean)
    // The one scale knob: the reported distance (squared distance / 4) that the
    // 95th percentile of a training rendering's distance to its nearest
    // prototype of its own code maps to (75: most true matches are "good", at
    // most 100, with room for faces and scans unlike the training ones, and
    // most wrong first candidates beyond it).
    double scaleTarget = 75;
    // A word-list letter joins its language when at least one word in this
    // many contains it.
    int letterShare = 20000;
    int kmeansRounds = 10;
    int refineEpochs = 6;  // LVQ2.1 refinement of each database's prototypes; 0 none
    double refineRate = 0.04;
    double refineWindow = 0.75;
    // Cluster size cap as a multiple of the mean cluster size; 0 leaves the
    // k-means clusters as they fall.
    double clusterSlack = 0;
    // Share of each database's class count given out in proportion to the
    // codes' spread rather than evenly; 0 shares all evenly.
    double spreadShare = 0;
    // Share of each database's class count given out in proportion to the
    // codes' error rates under a first, evenly shared set of prototypes
    // (renderings whose nearest prototype is of another shape); 0 none.
    double errorShare = 0;
    // Degraded renderings of fixed-pitch faces at up to this many pixels per
    // em always blurred and noised; 0 none.
    int monoScanBlur = 0;
    // The same for the degraded renderings of every face; 0 none.
    int scanBlur = 0;
    // Further degraded renderings per pixel size up to `extraScanSize` pixels
    // per em, always blurred and noised, appended to the ordinary ones: they
    // join the per-code k-means of the prototypes (and, with
    // `extraScansRefine`, the refinement) but not the projection, the class
    // budgets or the scale, which stay those of the ordinary renderings.
    int extraScans = 0;
    int extraScanSize = 0;
    bool extraScansMonoOnly = false;  // fixed-pitch faces only
    bool extraScansRefine = false;
    // Extra scans whose nearest prototype of the ordinary renderings is of
    // another shape, within this many times the ordinary renderings' 95th
    // percentile squared distance to their own code, are left out; 0 keeps all.
    double extraScanGuard = 0;
    // Real glyphs with known labels (latin_harvest's file), appended after
    // the renderings like the extra scans: they join the per-code k-means
    // (and, with `realRefine`, the refinement), never the projection, the
    // class budgets or the scale. Only those of the sets in `realSources`
    // (bit per set number) are read.
    std::string realGlyphs;
    int realSources = 0xFF;
    bool realRefine = false;
    // A real glyph whose nearest prototype of the ordinary renderings of its
    // own shape lies more than this many times (squared distance) as far as
    // the nearest of another shape is left out; 0 keeps all.
    double realGuard = 0;
    // A real glyph whose own shape's nearest prototype lies further than this
    // many times the ordinary renderings' 95th percentile squared distance to
    // their own code is left out too; 0 keeps all.
    double realReach = 0;
    // Permille of the degraded renderings worn after binarisation as print
    // and bilevel scans wear type (edges eaten or spread, unevenly, and
    // pinholes; see PrintDamage); 0 none.
    int printDamage = 0;
    int printErodeMost = 400;   // highest chance of an edge pixel eaten, permille
    int printSpreadMost = 400;  // highest chance of ink spreading to a paper pixel, permille
    std::string reportPath;
};

using CodeWeights = std::vector<std::pair<double, int>>;  // (weight, code), heaviest first

// Class counts of a database's codes: all but `share` of the classes evenly
// (at least one each), that share in proportion to the codes' weights
// (largest remainders first); with no share, the classes left over from the
// even split go one each to the most spread codes.
std::map<int, int> ShareBudget(const std::vector<int>& letters, int classes, double share,
                               const CodeWeights& weights, const CodeWeights& spread);

// Property byte of a prototype from the faces of its renderings: 0x01
// (italic-style) when most of those faces are italic, 0x04 (fixed-pitch) when
// most are fixed-pitch. Each face votes once however many renderings it gave,
// so one face's many renderings do not decide for a class built from several.
uint8_t PrototypeProperties(const std::vector<int>& renderingFaces,
                            const std::vector<FaceTraits>& traits);

// The extra letters of a language from its word list (Windows-1252 codes).
std::vector<int> LettersOfWordList(const std::string& path, int letterShare);

std::string GenerateLatinModel(const GeneratorConfig& config);

}  // namespace latin_model
