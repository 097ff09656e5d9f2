// Evaluation lines, degradations and text read-back for the line benches.
#include "lines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "bench_support/measure.h"
#include "image/binarize.h"
#include "line_texts.h"
#include "prose_texts.h"

namespace chinese_lines {

namespace {

// splitmix64: every value of a line's degradation drawn independently.
uint64_t Mix(uint64_t* state) {
    uint64_t z = (*state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

constexpr int kSizeKeyScale = 10;  // point sizes to tenths in the draw key

}  // namespace

std::vector<std::string> EvaluationLines() {
    // The test sentences first, so that the first lines stay the lines of
    // earlier figures, then the manual-page prose.
    std::u32string all;
    for (const char* t : glyphcore::testdata::kLineTexts) all += glyphcore::testing::DecodeUtf8(t);
    for (const char* t : kProseTexts) all += glyphcore::testing::DecodeUtf8(t);
    std::vector<std::string> lines;
    for (size_t start = 0; start + kLineLength <= all.size(); start += kLineLength) {
        lines.push_back(bench::Utf8(all.substr(start, kLineLength)));
    }
    return lines;
}

glyphcore::testing::LineStyle StyleFor(const chinese_model::FontChoice& font, double pointSize,
                                       const std::string& degradation, unsigned seed) {
    glyphcore::testing::LineStyle st;
    st.fontPath = font.path;
    st.faceIndex = font.faceIndex;
    st.pointSize = pointSize;
    if (degradation == "scan" || degradation == "grey") {
        // A 300-dpi office scan: blur, edge noise, ink spread from slight
        // thinning to dot gain (as the classifier bench). "scan" stands for a
        // 1-bit scanner, whose fixed threshold varies with its brightness
        // setting; "grey" for a grey scan that the SDK binarises with one
        // Otsu threshold for the page, as it reads grey pages.
        // Keyed by line and size, so that one line is degraded differently
        // at each size and no value follows another.
        uint64_t r = (static_cast<uint64_t>(seed) << 32) ^
                     static_cast<uint64_t>(std::lround(pointSize * kSizeKeyScale));
        auto next = [&r](int lo, int hi) {
            return lo + static_cast<int>(Mix(&r) % static_cast<uint64_t>(hi - lo + 1));
        };
        const int em = static_cast<int>(pointSize * 300 / 72);
        st.blur = true;
        st.emboldenQ6 = next(-4, 32) * em / 48;
        st.noise = next(20, 50);
        st.threshold = next(100, 150);
        st.seed = static_cast<uint32_t>(next(1, 1 << 30));
        if (degradation == "grey") {
            st.thresholdOfHistogram = [](const uint32_t* histogram) {
                return OtsuThreshold(histogram);
            };
        }
    }
    return st;
}

std::u32string FoldWidth(const std::u32string& s) {
    std::u32string out = s;
    for (char32_t& c : out) {
        if (c >= 0xFF01 && c <= 0xFF5E) c -= 0xFEE0;
    }
    return out;
}

std::u32string ReadText(const glyphcore::ChineseModel& model, const glyphcore::GlyphRecord* glyphs,
                        int count) {
    std::u32string out;
    for (int i = 0; i < count; ++i) {
        const int id = glyphs[i].candidates[0];
        out.push_back(id < glyphcore::kClassCount && model.unicode[id] ? model.unicode[id]
                                                                       : 0xFFFD);
    }
    return FoldWidth(out);
}

int EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        int diag = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int up = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

}  // namespace chinese_lines
