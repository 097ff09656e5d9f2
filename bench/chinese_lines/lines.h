// Shared parts of the line benches: the evaluation lines, the degradations,
// font arguments, and reading a segmented line back as text.
#pragma once

#include <string>
#include <vector>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"
#include "line_render.h"
#include "render.h"

namespace chinese_lines {

inline constexpr int kLineLength = 38;  // characters per evaluation line

// The evaluation text cut into lines of kLineLength characters (UTF-8): the
// 18 lines of the test sentences, then manual-page prose.
std::vector<std::string> EvaluationLines();

// Line style for a font, size and degradation ("clean", "scan" for a 1-bit
// scanner's fixed threshold, "grey" for a grey scan binarised by Otsu's
// threshold); the scan degradations draw their values from seed.
glyphcore::testing::LineStyle StyleFor(const chinese_model::FontChoice& font, double pointSize,
                                       const std::string& degradation, unsigned seed);

// The first candidates of the glyphs as code points (full-width forms folded
// to ASCII, unknown ids to U+FFFD).
std::u32string ReadText(const glyphcore::ChineseModel& model, const glyphcore::GlyphRecord* glyphs,
                        int count);
std::u32string FoldWidth(const std::u32string& s);

// Levenshtein distance.
int EditDistance(const std::u32string& a, const std::u32string& b);

}  // namespace chinese_lines
