// Block script statistics and Latin run detection for the mixed-script pass:
// how Chinese a block is, where its Latin runs lie, and how far each run box
// reaches over ascenders and descenders.
//
// Method: well-formed Chinese glyphs (square-ish, good distance, not tiny)
// give the typical glyph size and the line's core band; the share of
// half-width and punctuation glyphs gives the script class. Runs are maximal
// stretches of Latin-labelled glyphs with bounded gaps, kept by a size test.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "box_union.h"
#include "mixed_records.h"

namespace glyphcore {

namespace {

// FindLatinRuns skips any line whose extent is 300 or more, so such a line yields no runs and
// leaves *allLatin as the previous line set it.
constexpr int kMaxLineExtent = 300;  // taller "lines" are not text lines
// The gap limit is min(2 * extent, 50): a 20-pixel line lets Latin glyphs up to 40 pixels apart
// stay in one run, while an 80-pixel line is held to 50.
constexpr int kGapLimitCap = 50;
constexpr int kPoorDistance = 61;
// MeasureBlockScript counts a glyph as well formed only when its best distance is below this
// value; the minimum side test uses min(20, average line height / 2).
constexpr int kWellFormedDistance = 74;
constexpr int kWellFormedMinSide = 20;
// GrowLimitFor returns a glyph size of up to 60 as it stands and 40 for anything larger;
// GrowRunBox then grows by at most limit / 6 rows on each side.
constexpr int kGrowLimitCap = 60;
constexpr int kGrowLimitDefault = 40;

// The image is 1 bit per pixel, most significant bit first, with each row padded to rowBytes
// bytes, and a set bit counts as ink: x = 10 reads byte 1 of the row, shifted right by 5.
inline bool IsInk(const uint8_t* image, int rowBytes, int x, int y) {
    return (image[static_cast<size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

// Both column bounds are inclusive and are not clamped here, so the caller must keep them inside
// the row.
bool RowHasInk(const uint8_t* image, int rowBytes, int y, int left, int right) {
    for (int x = left; x <= right; ++x)
        if (IsInk(image, rowBytes, x, y)) return true;
    return false;
}

}  // namespace

// The next pointer is read before the node is deleted; the nodes are the ones FindLatinRuns
// allocates with new.
void FreeRunList(TextLine* runs) {
    while (runs != nullptr) {
        TextLine* next = runs->next;
        delete runs;
        runs = next;
    }
}

// The incoming *glyphSize, *glyphHeight and *glyphWidth seed the sums, so they count as one more
// line or glyph in the averages. cores needs one entry per line of the block, and each entry
// receives that line's core band.
void MeasureBlockScript(const MixedBlock* block, int* glyphSize, int* glyphHeight, int* glyphWidth,
                        int* scriptClass, LineCore* cores) {
    int avg = *glyphSize;
    for (const MixedLine* l = block->lines; l != nullptr; l = l->next) avg += l->bottom - l->top;
    // With no lines, avg stays at the incoming *glyphSize.
    if (block->lineCount != 0) avg /= block->lineCount;
    int heightSum = *glyphHeight;
    int widthSum = *glyphWidth;
    int wellFormed = 0, halfWidth = 0, letters = 0, punct = 0, total = 0;
    // For an average line height of 30, glyph sides must exceed 15; from 40 upward the bound stays
    // at 20.
    const int minSide = std::min(kWellFormedMinSide, avg / 2);
    int li = 0;
    for (const MixedLine* l = block->lines; l != nullptr; l = l->next, ++li) {
        LineCore& core = cores[li];
        // The core starts inverted (top at the line bottom, bottom at the line top) so that the
        // min and max below shrink it onto the well-formed glyphs.
        core.coreTop = l->bottom;
        core.coreBottom = l->top;
        for (const MixedGlyph* g = l->glyphs; g != nullptr; g = g->next) {
            ++total;
            const int id = IdOf(g->ids[0]);
            const int d = g->distances[0];
            const int w = g->right - g->left;
            const int h = g->bottom - g->top;
            // Height must be strictly between 0.7 and 1.4 times the width: w = 30, h = 25 gives
            // 250 > 210 and 250 < 420, so it passes.
            if (10 * h > 7 * w && 10 * h < 14 * w && id <= kLastChineseClass &&
                d < kWellFormedDistance && h > minSide && w > minSide) {
                ++wellFormed;
                heightSum += h;
                widthSum += w;
                core.coreTop = std::min(core.coreTop, g->top);
                core.coreBottom = std::max(core.coreBottom, g->bottom);
            } else if (IsHalfWidthId(id)) {
                ++halfWidth;
                if (IsLetterClass(id)) ++letters;
            }
            // Punctuation is counted outside the else chain, so a glyph can count both as
            // punctuation and as well formed or half width.
            if (IsCjkPunctuation(id)) ++punct;
        }
        // wellFormed counts the whole block so far, so this fallback to the full line box takes
        // effect only while no well-formed glyph has been seen in this or any earlier line.
        if (wellFormed == 0) {
            core.coreTop = l->top;
            core.coreBottom = l->bottom;
        }
    }
    const int E = total, I = wellFormed, S = punct + halfWidth, P = punct, L = letters;
    int cls;
    if (E >= 100) {
        // For E = 200, class 0 needs S > 180 - 6 = 174 with I < 10, or I <= 5 with S > 160;
        // otherwise S >= 150 gives class 1.
        if ((S > 9 * E / 10 - E / 30 && I < std::min(E / 20, 40)) || (I <= 5 && S > 4 * E / 5))
            cls = 0;
        else if (S >= 3 * E / 4)
            cls = 1;
        else
            cls = 2;
    } else {
        // Blocks under 100 glyphs use looser tests; class 3 is left only for blocks of at most 15
        // glyphs where letters are under a third.
        if (E > 10 && S >= 9 * E / 10 && I <= std::min(E / 10, 5))
            cls = 0;
        else if (E > 30 && I <= E / 20 && S >= 4 * E / 5)
            cls = 0;
        else if (P + L >= 3 * E / 4 && I < (E + 5) / 6)
            cls = 1;
        else if (E > 15 || L >= (E + 2) / 3)
            cls = 2;
        else
            cls = 3;
    }
    *scriptClass = cls;
    // Sizes come from well-formed glyphs only when the block is not class 0 and more than min(E /
    // 5, 10) of them exist: twelve glyphs with heightSum 360 give 30. Otherwise all three sizes
    // fall back to the average line height.
    if (cls != 0 && I > std::min(E / 5, 10)) {
        *glyphSize = *glyphHeight = heightSum / I;
        *glyphWidth = widthSum / I;
    } else {
        *glyphSize = *glyphHeight = *glyphWidth = avg;
    }
}

// The range is inclusive and first must be a valid index; the result is the union box of the
// entries.
RunBox SpanBox(const RunEntry* entries, int first, int last) {
    RunBox b{entries[first].left, entries[first].top, entries[first].right, entries[first].bottom};
    for (int k = first + 1; k <= last; ++k) {
        b.left = std::min(b.left, entries[k].left);
        b.top = std::min(b.top, entries[k].top);
        b.right = std::max(b.right, entries[k].right);
        b.bottom = std::max(b.bottom, entries[k].bottom);
    }
    return b;
}

// Returns 1 when every entry in the inclusive range is a digit class.
int IsDigitRun(const RunEntry* entries, int first, int last) {
    for (int k = first; k <= last; ++k)
        if (!IsDigitClass(entries[k].id)) return 0;
    return 1;
}

// For S = 30, a run needs both sides above 12 and at least one side of 15 or more. It is then
// accepted if it is at most 60 high and at most two thirds of the line long; otherwise it needs
// more than min(n / 5, 5) Latin-labelled glyphs.
int AcceptLatinRun(int glyphHeight, int glyphWidth, const RunBox& run, const RunBox& line,
                   int /*vertical*/, int first, int last, const uint8_t* labels) {
    const int S = std::max(glyphHeight, glyphWidth);
    const int h = run.bottom - run.top + 1;
    const int w = run.right - run.left + 1;
    const int n = last - first + 1;
    const int lineLength = line.right - line.left + 1;
    if (h <= S / 3 + 2 || w <= S / 3 + 2) return 0;
    if (h < S / 2 && w < S / 2) return 0;
    if (h <= 2 * S && w <= (2 * lineLength) / 3) return 1;
    int latin = 0;
    for (int k = first; k <= last; ++k)
        if (labels[k] == kLabelLatin) ++latin;
    return latin > std::min(n / 5, 5) ? 1 : 0;
}

// Only horizontal spans are compared. Of two equal spans the earlier box is kept. A dropped box is
// marked by setting top and bottom to 0, which FindLatinRuns skips through its top == bottom test.
void DropContainedRuns(RunBox* boxes, int count) {
    std::vector<bool> dropped(static_cast<size_t>(count), false);
    for (int a = 0; a < count; ++a) {
        if (dropped[a]) continue;
        for (int b = a + 1; b < count; ++b) {
            if (boxes[a].left <= boxes[b].left && boxes[b].right <= boxes[a].right) {
                dropped[b] = true;
            } else if (boxes[b].left <= boxes[a].left && boxes[a].right <= boxes[b].right) {
                dropped[a] = true;
                break;
            }
        }
    }
    for (int a = 0; a < count; ++a)
        if (dropped[a]) boxes[a].top = boxes[a].bottom = 0;
}

// Returns 1 on success and 0 when a run node cannot be allocated, in which case the whole list is
// freed and *runs is null. *allLatin is rewritten for each line that is scanned, so it ends up
// reflecting the last one.
int FindLatinRuns(MixedBlock* block, TextLine** runs, int* allLatin, const LineCore* cores,
                  const BlockScript* script) {
    *runs = nullptr;
    *allLatin = 0;
    TextLine** tail = runs;
    int lineIndex = 0;
    for (MixedLine* l = block->lines; l != nullptr; l = l->next, ++lineIndex) {
        const int extent = l->bottom - l->top + 1;
        if (extent >= kMaxLineExtent) continue;
        // Glyphs beyond kMaxLineEntries are neither labelled nor placed in any run.
        const int n = std::min(CountGlyphs(l->glyphs), kMaxLineEntries);
        if (n == 0) continue;
        std::vector<RunEntry> entries(static_cast<size_t>(n));
        std::vector<uint8_t> labels(static_cast<size_t>(n));
        std::vector<MixedGlyph*> glyphs(static_cast<size_t>(n));
        int k = 0;
        for (MixedGlyph* g = l->glyphs; g != nullptr && k < n; g = g->next, ++k) {
            RunEntry& e = entries[k];
            e = RunEntry{g->left,   g->top,          g->right,
                         g->bottom, g->distances[0], static_cast<uint16_t>(g->ids[0]),
                         0,         g->symbolFlag};
            // The gap is the number of blank columns between this glyph and the previous one; it
            // is negative when the boxes overlap.
            e.gap = k == 0 ? 0 : g->left - entries[k - 1].right - 1;
            glyphs[k] = g;
            const int id = e.id;
            if (id >= kFirstAsciiClass && id <= kLastAsciiClass)
                labels[k] = kLabelLatin;
            else if (e.distance >= kPoorDistance)
                labels[k] = kLabelPoor;
            else
                labels[k] = kLabelChinese;
        }
        RefineLatinLabels(l, &cores[lineIndex], labels.data(), entries.data(), lineIndex, script,
                          (block->vertical & 1) != 0);
        // RefineLatinLabels may change the entries' symbol flags, and those changes are copied
        // back to the glyphs here.
        for (k = 0; k < n; ++k) glyphs[k]->symbolFlag = entries[k].symbolFlag;
        const int gapLimit = std::min(2 * extent, kGapLimitCap);
        *allLatin = 1;
        for (k = 0; k < n; ++k)
            if (labels[k] != kLabelLatin) {
                *allLatin = 0;
                break;
            }
        const RunBox lineBox{l->left, l->top, l->right, l->bottom};
        std::vector<RunBox> kept;
        auto endRun = [&](int first, int last) {
            if (first == last && IsDigitClass(entries[first].id)) return;
            if (IsDigitRun(entries.data(), first, last)) return;
            const RunBox box = SpanBox(entries.data(), first, last);
            if (!AcceptLatinRun(script->glyphHeight, script->glyphWidth, box, lineBox, 0, first,
                                last, labels.data()))
                return;
            // Boxes beyond the cap would have no place; the run is left Chinese.
            if (static_cast<int>(kept.size()) < kMaxRunBoxes) kept.push_back(box);
        };
        // A run grows while glyphs are Latin and within the gap limit. A non-Latin glyph, or a
        // Latin one too far away, ends it, and in the latter case the same glyph starts the next
        // run.
        int first = -1;
        for (k = 0; k < n; ++k) {
            const bool latin = labels[k] == kLabelLatin;
            if (first >= 0) {
                if (latin && entries[k].gap <= gapLimit) continue;
                endRun(first, k - 1);
                first = -1;
            }
            if (latin) first = k;
        }
        if (first >= 0) endRun(first, n - 1);
        DropContainedRuns(kept.data(), static_cast<int>(kept.size()));
        for (const RunBox& b : kept) {
            if (b.top == b.bottom) continue;
            // On allocation failure the runs of earlier lines are freed too, so the caller never
            // receives a partial list.
            TextLine* t = new (std::nothrow) TextLine;
            if (t == nullptr) {
                FreeRunList(*runs);
                *runs = nullptr;
                return 0;
            }
            CopyBox(t, b);
            *tail = t;
            tail = &t->next;
        }
    }
    return 1;
}

// The top and bottom edges move out one row at a time while the next row holds ink between the
// clamped columns, by at most limit / 6 rows each (six rows for a limit of 40). It always returns
// 1.
int GrowRunBox(TextLine* run, const uint8_t* image, int limit, int imageWidth, int imageRows) {
    const int k = limit / 6;
    if (k < 1) return 1;
    const int rowBytes = (imageWidth + 7) / 8;
    const int left = std::max(0, run->left);
    const int right = std::min(run->right, imageWidth - 1);
    for (int added = 0; added < k && run->top > 0; ++added) {
        if (!RowHasInk(image, rowBytes, run->top - 1, left, right)) break;
        --run->top;
    }
    for (int added = 0; added < k && run->bottom < imageRows - 1; ++added) {
        if (!RowHasInk(image, rowBytes, run->bottom + 1, left, right)) break;
        ++run->bottom;
    }
    return 1;
}

int GrowLimitFor(int glyphSize) {
    return glyphSize <= kGrowLimitCap ? glyphSize : kGrowLimitDefault;
}

}  // namespace glyphcore
