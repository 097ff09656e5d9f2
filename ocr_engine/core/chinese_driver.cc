// Chinese block driver: splits the blocks of a region into lines, cuts every
// line's strip out of the page, has the Chinese library segment and recognise
// it, and collects the glyphs per block in page coordinates.
//
// Method: horizontal strips keep only the line's segments plus the parts of
// their strokes that leave the line box by up to a tenth of the line height;
// vertical lines are copied turned a quarter turn counter-clockwise so that
// the segmentation always sees a horizontal strip.
#include "chinese_driver.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "glyphcore_chinese/segmentation.h"
#include "list_copy.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

constexpr int kMarginDivisor = 10;  // stroke ends may leave the line box by a tenth
constexpr int kProgressSteps = 5;   // progress reported per fifth of the lines
constexpr int kProgressBase = 40;
constexpr int kProgressStep = 10;
constexpr int kDescenderDivisor = 4;  // the mixed pass looks a quarter line lower
// A band thinner than two thirds of the line above is a sliver of it.
constexpr int kSliverRatioNum = 2;
constexpr int kSliverRatioDen = 3;
constexpr int kDescenderSpanDivisor = 2;  // descenders end within half a line

inline bool Ink(const uint8_t* image, int rowBytes, int x, int y) {
    return (image[static_cast<size_t>(y) * rowBytes + x / 8] >> (7 - x % 8)) & 1;
}

inline void SetInk(uint8_t* image, int rowBytes, int x, int y) {
    image[static_cast<size_t>(y) * rowBytes + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
}

inline void ClearInk(uint8_t* image, int rowBytes, int x, int y) {
    image[static_cast<size_t>(y) * rowBytes + x / 8] &= static_cast<uint8_t>(~(0x80 >> (x % 8)));
}

// Progress after one more line that yielded glyphs. A call without counted
// lines (the orientation tests) reports nothing rather than dividing by 0.
void ReportLineProgress(OcrEngine* engine, LineRecogState* state) {
    state->linesDone += 1;
    if (engine == nullptr || engine->progress == nullptr || state->totalLines <= 0) return;
    const int a = kProgressSteps * state->linesDone / state->totalLines;
    const int b = kProgressSteps * (state->linesDone - 1) / state->totalLines;
    if (a != b) engine->progress(kProgressBase + kProgressStep * a);
}

const ChineseModel* ModelOf(const OcrEngine* engine) {
    return engine != nullptr && engine->chineseModel != nullptr ? engine->chineseModel
                                                                : &BuiltinChineseModel();
}

// Appends the line's glyphs to the block list; false when memory runs out.
bool AppendLineGlyphs(LineRecogState* state, int n, GlyphNode** head, GlyphNode** tail) {
    GlyphNode* first = nullptr;
    GlyphNode* last = nullptr;
    for (int k = 0; k < n; ++k) {
        GlyphNode* node = static_cast<GlyphNode*>(std::malloc(sizeof(GlyphNode)));
        if (node == nullptr) {
            FreeGlyphNodes(first);
            return false;
        }
        node->glyph = state->glyphs[k];
        node->glyph.lineGlyphCount = static_cast<uint16_t>(n);
        node->next = nullptr;
        AppendNode(&first, &last, node);
    }
    if (first != nullptr) AppendChain(head, tail, first, last);
    return true;
}

// The glyph list of a block as its lines are read, in reading order. A
// failed append or a cancel drops the whole list, so the caller sees no
// partial block.
struct LineGlyphList {
    GlyphNode* head = nullptr;
    GlyphNode* tail = nullptr;
    int lineIndex = 0;  // index of the next line that yields glyphs

    LineGlyphList() = default;
    LineGlyphList(const LineGlyphList&) = delete;
    LineGlyphList& operator=(const LineGlyphList&) = delete;
    ~LineGlyphList() { FreeGlyphNodes(head); }

    // Adds the line's n placed glyphs; false when memory ran out or the caller
    // cancelled, the list then being freed.
    bool Commit(OcrEngine* engine, LineRecogState* state, int n) {
        if (!AppendLineGlyphs(state, n, &head, &tail)) return false;
        ++lineIndex;
        return !CancelRequested(engine);
    }

    GlyphNode* Release() {
        GlyphNode* list = head;
        head = tail = nullptr;
        return list;
    }
};

// An upright digit on the page lies on its side in the turned strip; such a
// column is read as Chinese only.
bool HasUprightDigit(const LineRecogState* state, int n) {
    for (int k = 0; k < n; ++k) {
        const GlyphRecord& g = state->glyphs[k];
        if (g.candidates[0] >= kFirstDigitClass && g.candidates[0] <= kLastDigitClass &&
            g.width > g.height)
            return true;
    }
    return false;
}

// Last row the mixed pass reads below a horizontal line, for its descenders.
int DescenderReach(const TextLine& line, int height) {
    const int lineH = line.bottom - line.top + 1;
    return std::min(line.bottom + lineH / kDescenderDivisor, height - 1);
}

// A thin band that starts inside the descender reach of the line above and
// ends within half a line below it holds that line's descenders (the tail of
// a 'y' whose window the splitter cut apart); the mixed pass has read them
// with the line, and read alone they would come out a second time as a line
// of one stray mark.
bool IsDescenderSliver(const TextLine& line, const TextLine* above, int height) {
    if (above == nullptr) return false;
    const int thickness = line.bottom - line.top + 1;
    const int aboveThickness = above->bottom - above->top + 1;
    return line.top > above->top && line.top <= DescenderReach(*above, height) &&
           line.bottom <= above->bottom + aboveThickness / kDescenderSpanDivisor &&
           kSliverRatioDen * thickness < kSliverRatioNum * aboveThickness;
}

// The mixed-script pass sees the line again in a strip reaching a quarter of
// the line height further down, so that descenders of Latin letters are seen.
void RunMixedPass(OcrEngine* engine, const uint8_t* image, int width, int height,
                  const TextLine& line, const int box[4], int* n, LineRecogState* state) {
    const int y1 = DescenderReach(line, height);
    const int rows = y1 - box[1] + 1;
    const int stripW = box[2] - box[0] + 1;
    const int bytes = (line.right + 8) / 8 - box[0] / 8;
    if (rows <= 0 || bytes <= 0) return;
    uint8_t* second = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rows) * bytes, 1));
    if (second == nullptr) return;
    CopyBitRect(image, width, box[0], box[1], line.right, y1, second);
    RecognizeMixedLine(n, engine, second, stripW, rows, state->glyphs, state, 0, 0, stripW - 1,
                       box[3] - box[1]);
    std::free(second);
}

// A read line's glyphs labelled with their line (index, place, height) and
// moved from strip to page coordinates by toPage; the two line directions
// differ only in what they call the line's place and in that move.
template <class ToPage>
void LabelLineGlyphs(LineRecogState* state, int n, int lineIndex, int lineTop, int lineLeft,
                     int lineHeight, ToPage toPage) {
    for (int k = 0; k < n; ++k) {
        GlyphRecord& g = state->glyphs[k];
        g.lineIndex = static_cast<uint8_t>(lineIndex);
        g.lineTop = static_cast<uint16_t>(lineTop);
        g.lineLeft = static_cast<uint16_t>(lineLeft);
        g.lineHeight = static_cast<uint16_t>(lineHeight);
        g.indexInLine = static_cast<uint8_t>(k);
        toPage(g);
    }
}

}  // namespace

void FreeGlyphNodes(GlyphNode* nodes) { FreeNodeList(nodes); }

void ExtractLineStrip(const SegmentBox* segments, int segmentCount, const uint8_t* image, int width,
                      int height, int left, int top, int right, int bottom, uint8_t** strip,
                      int stripBox[4]) {
    *strip = nullptr;
    const int m = (bottom - top + 1) / kMarginDivisor;
    const int above = std::min(top, m);
    const int below = std::max(0, std::min(height - 1 - bottom, m));
    const int left0 = (left / 8) * 8;
    const int top0 = top - above;
    const int bottom0 = bottom + below;
    stripBox[0] = left0;
    stripBox[1] = top0;
    stripBox[2] = right;
    stripBox[3] = bottom0;
    const int rows = bottom0 - top0 + 1;
    const int stripBytes = (right + 8) / 8 - left / 8;
    if (rows <= 0 || stripBytes <= 0) return;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rows) * stripBytes, 1));
    if (out == nullptr) return;
    const int rowBytes = (width + 7) / 8;
    // Segments are clipped to the strip (and so to the page) before copying.
    const int clipRight = std::min(right, width - 1);
    for (int s = 0; s < segmentCount; ++s) {
        const int sl = std::max(segments[s].left, left0);
        const int sr = std::min(segments[s].right, clipRight);
        const int st = std::max(segments[s].top, top0);
        const int sb = std::min(segments[s].bottom, bottom0);
        if (sl > sr || st > sb) continue;
        for (int y = st; y <= sb; ++y)
            for (int x = sl; x <= sr; ++x)
                if (Ink(image, rowBytes, x, y)) SetInk(out, stripBytes, x - left0, y - top0);
        for (int x = sl; x <= sr; ++x) {
            if (Ink(image, rowBytes, x, st)) {
                for (int y = st - 1; y >= std::max(top0, st - above) && Ink(image, rowBytes, x, y);
                     --y)
                    SetInk(out, stripBytes, x - left0, y - top0);
            }
            if (Ink(image, rowBytes, x, sb)) {
                for (int y = sb + 1;
                     y <= std::min(bottom0, sb + below) && Ink(image, rowBytes, x, y); ++y)
                    SetInk(out, stripBytes, x - left0, y - top0);
            }
        }
    }
    *strip = out;
}

int ExtractVerticalStrip(const TextLine* line, const uint8_t* image, int width, uint8_t** strip,
                         int* stripWidth, int* stripHeight) {
    *strip = nullptr;
    if (image == nullptr || line == nullptr) return 1;
    const int l = line->left, t = line->top, r = line->right, b = line->bottom;
    const int rows = r - l + 1;
    const int bytes = (b - t + 8) / 8;
    uint8_t* out = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(rows) * bytes, 1));
    if (out == nullptr) return 1;
    CopyBitRectCcw(image, width, l, t, r, b, out);
    // Strip row k is page column r - k, strip column j page row t + j.
    auto clearRows = [&](int y0, int y1) {
        y0 = std::max(y0, t);
        y1 = std::min(y1, b);
        for (int y = y0; y <= y1; ++y)
            for (int k = 0; k < rows; ++k) ClearInk(out, bytes, y - t, k);
    };
    auto clearColumns = [&](int y0, int y1, int x0, int x1) {
        y0 = std::max(y0, t);
        y1 = std::min(y1, b);
        x0 = std::max(x0, l);
        x1 = std::min(x1, r);
        for (int x = x0; x <= x1; ++x)
            for (int y = y0; y <= y1; ++y) ClearInk(out, bytes, y - t, r - x);
    };
    const int n = std::min(line->segmentCount, kMaxLineSegments);
    for (int s = 0; s < n; ++s) {
        const SegmentBox& seg = line->segments[s];
        if (s == 0) {
            clearRows(t, seg.top - 1);
        } else if (seg.top > line->segments[s - 1].bottom + 1) {
            clearRows(line->segments[s - 1].bottom + 1, seg.top - 1);
        }
        clearColumns(seg.top, seg.bottom, seg.right + 1, r);
        clearColumns(seg.top, seg.bottom, l, seg.left - 1);
        if (s == n - 1) clearRows(seg.bottom + 1, b);
    }
    *strip = out;
    *stripWidth = b - t + 1;
    *stripHeight = rows;
    return 0;
}

GlyphNode* RecognizeHorizontalLines(const TextLine* lines, OcrEngine* engine, const uint8_t* image,
                                    int width, int height, LineRecogState* state) {
    LineGlyphList out;
    const ChineseModel* model = ModelOf(engine);
    const TextLine* above = nullptr;  // the last line the mixed pass read with its descenders
    for (const TextLine* line = lines; line != nullptr; line = line->next) {
        if (state->latinConfigured == 1 && IsDescenderSliver(*line, above, height)) continue;
        state->probeCount = 0;
        uint8_t* strip = nullptr;
        int box[4];
        ExtractLineStrip(line->segments, std::min(line->segmentCount, kMaxLineSegments), image,
                         width, height, line->left, line->top, line->right, line->bottom, &strip,
                         box);
        // A strip that cannot be made costs that line only.
        if (strip == nullptr) continue;
        const int stripW = box[2] - box[0] + 1;
        const int stripH = box[3] - box[1] + 1;
        int n = SegmentChineseLine(strip, stripH, model, stripW, kHorizontalLine, state);
        std::free(strip);
        if (n <= 0) continue;
        if (state->latinConfigured == 1) {
            RunMixedPass(engine, image, width, height, *line, box, &n, state);
            above = line;
        }
        ReportLineProgress(engine, state);
        if (n <= 0) continue;  // emptied by the mixed pass: counted, but no line index
        LabelLineGlyphs(state, n, out.lineIndex, line->top, line->left,
                        line->bottom - line->top + 1, [&](GlyphRecord& g) {
                            g.left = static_cast<uint16_t>(g.left + box[0]);
                            g.top = static_cast<uint16_t>(g.top + box[1]);
                        });
        if (!out.Commit(engine, state, n)) return nullptr;
    }
    return out.Release();
}

GlyphNode* RecognizeVerticalLines(const TextLine* lines, OcrEngine* engine, const uint8_t* image,
                                  int width, LineRecogState* state) {
    LineGlyphList out;
    const ChineseModel* model = ModelOf(engine);
    for (const TextLine* line = lines; line != nullptr; line = line->next) {
        state->probeCount = 0;
        uint8_t* strip = nullptr;
        int stripW = 0, stripH = 0;
        if (ExtractVerticalStrip(line, image, width, &strip, &stripW, &stripH) != 0) {
            if (image == nullptr) return nullptr;
            continue;  // no memory for this strip: skip the line only
        }
        int n = SegmentChineseLine(strip, stripH, model, stripW, kVerticalLine, state);
        if (n <= 0) {
            std::free(strip);
            continue;
        }
        if (state->latinConfigured == 1 && !HasUprightDigit(state, n))
            RecognizeMixedLine(&n, engine, strip, stripW, stripH, state->glyphs, state, 0, 0,
                               stripW - 1, stripH - 1);
        std::free(strip);
        ReportLineProgress(engine, state);
        if (n <= 0) continue;  // emptied by the mixed pass: counted, but no line index
        // Read top to bottom: the strip's x runs down the page from the
        // line's top, its y leftward from the line's right edge.
        LabelLineGlyphs(state, n, out.lineIndex, line->right, line->top,
                        line->right - line->left + 1, [&](GlyphRecord& g) {
                            g.left = static_cast<uint16_t>(g.left + line->top);
                            g.top = static_cast<uint16_t>(line->right - g.top);
                        });
        if (!out.Commit(engine, state, n)) return nullptr;
    }
    return out.Release();
}

GlyphBlock* RecognizeChineseBlocks(OcrEngine* engine, const uint8_t* image, int width, int height,
                                   const BlockNode* blocks, int noLatin) {
    OcrProgressCallback progress = engine != nullptr ? engine->progress : nullptr;
    LineRecogState* state = static_cast<LineRecogState*>(std::malloc(sizeof(LineRecogState)));
    if (state == nullptr) return nullptr;
    InitLineRecogState(state, noLatin == 0 ? 1 : 0);
    struct StateOwner {
        LineRecogState* s;
        ~StateOwner() { std::free(s); }
    } owner{state};
    if (width > kMaxChineseRegionWidth) return nullptr;
    if (progress != nullptr) progress(20);
    if (image == nullptr) return nullptr;
    LineList* split = nullptr;
    if (SplitBlocksIntoLines(blocks, image, width, height, &split) != 0) return nullptr;
    // The lines go however the call ends, a cancel poll that throws included.
    const OwnedLineLists lists(split);
    if (CancelRequested(engine)) return nullptr;
    if (progress != nullptr) progress(30);
    if (CancelRequested(engine) || lists == nullptr) return nullptr;
    int total = 0;
    for (const LineList* l = lists.get(); l != nullptr; l = l->next)
        for (const TextLine* t = l->lines; t != nullptr; t = t->next) ++total;
    state->totalLines = total;
    GlyphBlock* head = nullptr;
    GlyphBlock* tail = nullptr;
    try {
        for (const LineList* l = lists.get(); l != nullptr; l = l->next) {
            GlyphBlock* block = static_cast<GlyphBlock*>(std::malloc(sizeof(GlyphBlock)));
            if (block == nullptr) {
                FreeGlyphBlocks(head);
                return nullptr;
            }
            block->blockIndex = l->blockIndex;
            block->vertical = l->vertical != 0 ? 1 : 0;
            block->next = nullptr;
            block->nodes = nullptr;
            // Linked before its lines are read, so that it goes with the list.
            AppendNode(&head, &tail, block);
            block->nodes =
                l->vertical == 0
                    ? RecognizeHorizontalLines(l->lines, engine, image, width, height, state)
                    : RecognizeVerticalLines(l->lines, engine, image, width, state);
            if (CancelRequested(engine)) {
                FreeGlyphBlocks(head);
                return nullptr;
            }
        }
    } catch (...) {  // out of memory: nothing read so far stays behind
        FreeGlyphBlocks(head);
        throw;
    }
    return head;
}

}  // namespace glyphcore
