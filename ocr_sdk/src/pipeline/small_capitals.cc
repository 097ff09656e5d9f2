// glyphcore reads a region at a time, and a word of small capitals after a
// taller capital comes back in small letters ("Semenov"), as running text
// sets it. A page with no running text at all (a heading, a caption or a line
// of names cut out alone) gives no reason to take its small capitals for
// small letters: set in capitals, it reads in capitals. Running text shows
// itself by its ascenders, descenders and dots: small letters of more than
// one height on a line. Small capitals show themselves by letters read as
// b, d, h, t, p ... standing no taller than the rest: a short line of small
// letters such as "Mr. Carson" has none and stays.
#include "pipeline/small_capitals.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// A small letter stands at most max(2, x / kSlackDen) above the line's
// median small letter x, else it rises or hangs past the x band.
constexpr int32_t kSlackDen = 6;
constexpr int32_t kMinSlack = 2;
// A capital over small capitals stands at least this share taller than them.
constexpr int32_t kTallerNum = 20, kTallerDen = 17;
// Fewer small letters than this on a page say too little about it.
constexpr size_t kMinSmallLetters = 4;
constexpr uint16_t kCaseStep = 'a' - 'A';

bool IsSmall(uint16_t c) { return c >= 'a' && c <= 'z'; }
// Small letters that, in running text, rise past the x band or hang below it.
bool LeavesXBand(uint16_t c) { return IsSmall(c) && std::strchr("bdfghijklpqty", c) != nullptr; }
bool IsCapital(uint16_t c) { return c >= 'A' && c <= 'Z'; }

int32_t Height(const OcrCharBox& b) { return b.bottom - b.top + 1; }

// The line's characters: one per box, as far as the text holds codes.
int32_t LineLength(const OcrLine& line) {
    if (line.text == nullptr || line.boxes == nullptr || line.boxCount <= 0) return 0;
    int32_t n = 0;
    while (n < line.boxCount && line.text[n] != 0) ++n;
    return n;
}

// What one line says of the page.
enum class LineKind {
    kNoSmallLetters,  // capitals, figures and marks only: says nothing
    kOneHeight,       // small letters of one height, no capital over them
    kSmallCapitals,   // small letters of one height under a taller capital
    kRunningText,     // small letters of several heights
};

LineKind KindOf(const OcrLine& line, size_t* smallLetters, bool* outOfBand) {
    const int32_t n = LineLength(line);
    std::vector<int32_t> small;
    int32_t tallestCapital = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (IsSmall(line.text[i])) small.push_back(Height(line.boxes[i]));
        if (LeavesXBand(line.text[i])) *outOfBand = true;
        if (IsCapital(line.text[i]))
            tallestCapital = std::max(tallestCapital, Height(line.boxes[i]));
    }
    if (small.empty()) return LineKind::kNoSmallLetters;
    *smallLetters += small.size();
    std::nth_element(small.begin(), small.begin() + small.size() / 2, small.end());
    const int32_t x = small[small.size() / 2];
    const int32_t top = x + std::max(kMinSlack, x / kSlackDen);
    if (std::any_of(small.begin(), small.end(), [top](int32_t h) { return h > top; }))
        return LineKind::kRunningText;
    return kTallerDen * tallestCapital >= kTallerNum * x ? LineKind::kSmallCapitals
                                                         : LineKind::kOneHeight;
}

}  // namespace

void RaiseSmallCapitalPage(OcrBlock* const* blocks, size_t count) {
    size_t smallLetters = 0;
    bool capitals = false, outOfBand = false;
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b] == nullptr || blocks[b]->lines == nullptr) continue;
        for (int32_t l = 0; l < blocks[b]->lineCount; ++l) {
            const LineKind kind = KindOf(blocks[b]->lines[l], &smallLetters, &outOfBand);
            if (kind == LineKind::kRunningText) return;
            capitals = capitals || kind == LineKind::kSmallCapitals;
        }
    }
    if (!capitals || !outOfBand || smallLetters < kMinSmallLetters) return;
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b] == nullptr || blocks[b]->lines == nullptr) continue;
        for (int32_t l = 0; l < blocks[b]->lineCount; ++l) {
            OcrLine& line = blocks[b]->lines[l];
            const int32_t n = LineLength(line);
            for (int32_t i = 0; i < n; ++i)
                if (IsSmall(line.text[i]))
                    line.text[i] = static_cast<uint16_t>(line.text[i] - kCaseStep);
        }
    }
}
