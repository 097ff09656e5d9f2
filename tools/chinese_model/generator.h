// The model generator: renders every class, learns the projection and the
// prototype tables, and writes the model file.
#pragma once

#include <string>
#include <vector>

#include "render.h"

namespace chinese_model {

struct GeneratorConfig {
    std::string output;
    std::vector<FontChoice> cjkFonts;    // Chinese classes and CJK punctuation
    std::vector<FontChoice> latinFonts;  // ASCII and symbol classes in addition
    FontChoice templateFont;             // half-width templates
    FontChoice templateFont2;            // their second forms
    std::string tsCharacters, stCharacters, jiebaDict;
    int threads = 3;
    int variants = 6;      // renderings per class and font
    int scanVariants = 0;  // further ones with a 300-dpi scan's optics (ScanDegradation),
    std::vector<std::string> scanFonts;  // in these faces (FontChoice names)
    int warpPermille = 0;  // largest smooth warp of the training renderings (render.h)
    int classLimit = 0;    // >0: only the first N Chinese classes are rendered (tiny models)
    // The one scale knob: the raw distance that the 95th percentile of a
    // rendering's distance to its own class mean maps to.
    double scaleTarget = 4800;
    double ridge = 0.02;     // added to the within-class scatter, in mean variances
    int clusterRounds = 12;  // k-means rounds of the cluster tables
    int refineEpochs = 0;    // prototype refinement (refine.h); 0 none
    double refineRate = 0.03;
    double refineWindow = 0.75;
    bool refineFolds = false;  // also push a form and its fold apart
    // Prototypes beyond two per class go to the classes with the most contested
    // renderings, and the further GBK characters keep one each; otherwise the
    // few spare prototypes go to the most spread classes.
    bool allocateByContest = false;
    std::string reportPath;  // optional text report
};

// The degradation of training rendering `variant` of a class in a font.
Degradation TrainingDegradation(int cls, int font, int variant, int warpPermille = 0);
// The degradation of a further rendering with a scan's optics: the text sizes
// of a 300-dpi page (10 to 12 pt), strokes rather thinned than emboldened,
// the page's blur, its grey noise and a threshold near the middle, as a
// page's binarisation sets it.
Degradation ScanDegradation(int cls, int font, int variant, int warpPermille = 0);

// Returns an empty string on success, else a message.
std::string GenerateModel(const GeneratorConfig& config);

}  // namespace chinese_model
