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
    int variants = 6;        // renderings per class and font
    int classLimit = 0;      // >0: only the first N Chinese classes are rendered (tiny models)
    // The one scale knob: the raw distance that the 95th percentile of a
    // rendering's distance to its own class mean maps to.
    double scaleTarget = 4800;
    double ridge = 0.02;     // added to the within-class scatter, in mean variances
    int clusterRounds = 12;  // k-means rounds of the cluster tables
    std::string reportPath;  // optional text report
};

// The degradation of training rendering `variant` of a class in a font.
Degradation TrainingDegradation(int cls, int font, int variant);

// Returns an empty string on success, else a message.
std::string GenerateModel(const GeneratorConfig& config);

}  // namespace chinese_model
