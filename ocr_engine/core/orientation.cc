// Orientation detection of regions and pages, and quarter turns of 1-bit
// images.
//
// Method: one sample line is chosen from the sampled block (a line of typical
// thickness among its first ten) and recognised upright; a mean best
// distance below 55 reads well. Otherwise the sample's strip is turned and
// recognised in a fixed trial order (1, 3, 2 for horizontal text, 2, 3, 1 for
// vertical text); the first turn that reads well is the orientation.
#include "orientation.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "chinese_driver.h"
#include "glyphcore_chinese/records.h"
#include "malloc_owned.h"

namespace glyphcore {

namespace {

// At most this many leading lines feed the thickness statistics.
constexpr int kThicknessSampleLines = 10;
// Pages narrower or shorter than this are rejected with OCR_ERR_IMAGE.
constexpr int kMinOrientSide = 8;
constexpr int kNoGlyph = -1;

// Mean best distance over a glyph list, kNoGlyph for none.
int MatchMeasure(const GlyphNode* nodes) {
    // The sum is kept in a long, and the integer division truncates the mean.
    long sum = 0;
    int n = 0;
    for (const GlyphNode* p = nodes; p != nullptr; p = p->next) {
        sum += p->glyph.distances[0];
        ++n;
    }
    return n == 0 ? kNoGlyph : static_cast<int>(sum / n);
}

// Recognises the lines and returns their match measure; *failed on no memory.
int RecogniseMeasure(OcrEngine* engine, const TextLine* lines, bool vertical, const uint8_t* image,
                     int width, int height, LineRecogState* state) {
    // The glyph list is freed once its measure has been taken, so nothing returned by the
    // recogniser outlives this call.
    GlyphNode* nodes = vertical
                           ? RecognizeVerticalLines(lines, engine, image, width, state)
                           : RecognizeHorizontalLines(lines, engine, image, width, height, state);
    const int m = MatchMeasure(nodes);
    FreeGlyphNodes(nodes);
    return m;
}

// Trial turns on the sample's strip: *found gets the first turn that reads
// well, or 0. Returns 0 or a failure code.
int TryTurns(OcrEngine* engine, LineRecogState* state, const uint8_t* image, int width, int height,
             const TextLine& sample, bool vertical, int* found) {
    *found = kUpright;
    uint8_t* raw = nullptr;
    int box[4];
    // raw receives a freshly allocated strip of the sample, and box its bounds as left, top, right
    // and bottom.
    ExtractLineStrip(sample.segments, sample.segmentCount, image, width, height, sample.left,
                     sample.top, sample.right, sample.bottom, &raw, box);
    if (raw == nullptr) return OCR_ERR_MEMORY;
    MallocOwned<uint8_t> strip(raw);
    const int sw = box[2] - box[0] + 1, sh = box[3] - box[1] + 1;
    static constexpr int kHorizontalOrder[3] = {kHalfTurn, kQuarterCw, kQuarterCcw};
    static constexpr int kVerticalOrder[3] = {kQuarterCcw, kQuarterCw, kHalfTurn};
    // Each turned strip is freed by its MallocOwned at the end of its iteration, and the source
    // strip when the function returns.
    const int* order = vertical ? kVerticalOrder : kHorizontalOrder;
    for (int i = 0; i < 3; ++i) {
        const int turn = order[i];
        uint8_t* t = nullptr;
        int tw = 0, th = 0;
        const int r = RotateQuarterTurns(turn, strip.get(), sw, sh, &t, &tw, &th);
        if (r != 0) return r;
        MallocOwned<uint8_t> turned(t);
        // The whole turned strip is recognised as a single line with a single segment covering all
        // of it.
        TextLine line;
        line.left = 0;
        line.top = 0;
        line.right = tw - 1;
        line.bottom = th - 1;
        line.segments[0] = SegmentBox{0, 0, tw - 1, th - 1};
        line.segmentCount = 1;
        // For horizontal text only a half turn keeps the lines horizontal; for vertical text the
        // quarter turns make them horizontal. The recogniser is then chosen by the direction the
        // turned strip runs in.
        const bool runsHorizontally = vertical ? turn != kHalfTurn : turn == kHalfTurn;
        const int m =
            RecogniseMeasure(engine, &line, !runsHorizontally, turned.get(), tw, th, state);
        // A strip with no glyphs never counts as reading well. If no turn reads well, *found stays
        // kUpright and 0 is returned.
        if (m != kNoGlyph && m < kReadsWell) {
            *found = turn;
            return 0;
        }
    }
    return 0;
}

// Width and height are stored as big-endian 16-bit values in the first four bytes; the bitmap bits
// follow from byte 4.
void Unpack(const PackedBitmap* page, int* w, int* h) {
    *w = (page[0] << 8) | page[1];
    *h = (page[2] << 8) | page[3];
}

// The line state of the sample reads: no line context or mixed pass, no
// counted lines, no progress. Null when memory runs out.
MallocOwned<LineRecogState> NewSampleState() {
    // The state is allocated with malloc, so MallocOwned releases it on every return path of the
    // callers.
    MallocOwned<LineRecogState> state(
        static_cast<LineRecogState*>(std::malloc(sizeof(LineRecogState))));
    if (state != nullptr) InitLineRecogState(state.get(), 0);
    return state;
}

}  // namespace

// Quarter turns swap the dimensions. The output is calloc'd with rows padded to whole bytes plus
// one extra byte, and the caller frees it with free. A turn outside kHalfTurn..kQuarterCw returns
// 0 with *out left null.
int RotateQuarterTurns(int turn, const uint8_t* image, int width, int height, uint8_t** out,
                       int* outWidth, int* outHeight) {
    if (image == nullptr || out == nullptr || outWidth == nullptr || outHeight == nullptr)
        return OCR_ERR_ARGUMENT;
    *out = nullptr;
    if (turn < kHalfTurn || turn > kQuarterCw) return 0;
    const int ow = turn == kHalfTurn ? width : height;
    const int oh = turn == kHalfTurn ? height : width;
    const int inBytes = (width + 7) / 8, outBytes = (ow + 7) / 8;
    uint8_t* o = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(outBytes) * oh + 1, 1));
    if (o == nullptr) return OCR_ERR_MEMORY;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = image + static_cast<size_t>(y) * inBytes;
        for (int x = 0; x < width; ++x) {
            // Only ink bits are copied, because the output starts out zeroed.
            if (!((row[x / 8] >> (7 - x % 8)) & 1)) continue;
            int nx = 0, ny = 0;
            if (turn == kHalfTurn) {
                nx = width - 1 - x;
                ny = height - 1 - y;
            } else if (turn == kQuarterCcw) {
                nx = y;
                ny = width - 1 - x;
            } else {
                nx = height - 1 - y;
                ny = x;
            }
            // The target bit is set most significant bit first, matching the way the input is
            // read.
            o[static_cast<size_t>(ny) * outBytes + nx / 8] |=
                static_cast<uint8_t>(0x80 >> (nx % 8));
        }
    }
    *out = o;
    *outWidth = ow;
    *outHeight = oh;
    return 0;
}

// width and height are those of the unturned image. Tracing the example above, a turned rectangle
// at (1, 7) under kQuarterCcw with width 10 maps back to left = right = 2 and top = bottom = 1.
void UnturnRect(int turn, int width, int height, int32_t* left, int32_t* top, int32_t* right,
                int32_t* bottom) {
    const int32_t l = *left, t = *top, r = *right, b = *bottom;
    switch (turn) {
        case kHalfTurn:  // (x, y) -> (w-1-x, h-1-y), its own inverse
            *left = width - 1 - r;
            *right = width - 1 - l;
            *top = height - 1 - b;
            *bottom = height - 1 - t;
            break;
        case kQuarterCcw:  // (x, y) -> (y, w-1-x): x = w-1-y', y = x'
            *left = width - 1 - b;
            *right = width - 1 - t;
            *top = l;
            *bottom = r;
            break;
        case kQuarterCw:  // (x, y) -> (h-1-y, x): x = y', y = h-1-x'
            *left = t;
            *right = b;
            *top = height - 1 - r;
            *bottom = height - 1 - l;
            break;
        // Any other turn leaves the rectangle as it is.
        default:
            break;
    }
}

// Across up to ten lines, the thickness (width for vertical lists) gives a mean m and a variance
// v. The result is the first line from the second on whose squared deviation is below v, with the
// first line as fallback. For thicknesses 20, 40, 22, 21: m = 25, squared deviations 25, 225, 9,
// 16 and v = 68, so the third line is chosen. k is at least 2 here, so the divisions are defined.
const TextLine* ChooseSampleLine(const LineList* list) {
    if (list == nullptr || list->lines == nullptr) return nullptr;
    const TextLine* first = list->lines;
    if (first->next == nullptr) return first;
    int thickness[kThicknessSampleLines];
    const TextLine* taken[kThicknessSampleLines];
    int k = 0;
    long sum = 0;
    for (const TextLine* l = first; l != nullptr && k < kThicknessSampleLines; l = l->next, ++k) {
        thickness[k] = list->vertical ? l->right - l->left + 1 : l->bottom - l->top + 1;
        taken[k] = l;
        sum += thickness[k];
    }
    const long m = sum / k;
    long v = 0;
    for (int i = 0; i < k; ++i) v += (thickness[i] - m) * (thickness[i] - m);
    v /= k;
    for (int i = 1; i < k; ++i)
        if ((thickness[i] - m) * (thickness[i] - m) < v) return taken[i];
    return first;
}

namespace {

// The lines of one block and the sample line chosen among them: null when
// none qualifies or the split failed (`code`, the split's code).
struct SampleChoice {
    // line points into these lists, so the lists must outlive every use of line.
    OwnedLineLists lists;
    const TextLine* line = nullptr;
    int code = 0;
};

SampleChoice ChooseSampleOf(int left, int top, int right, int bottom, bool vertical,
                            bool singleLine, const uint8_t* image, int width, int height) {
    BlockNode node;
    node.left = left;
    node.top = top;
    node.right = right;
    node.bottom = bottom;
    node.vertical = vertical ? 1 : 0;
    node.singleLine = singleLine ? 1 : 0;
    SampleChoice choice;
    LineList* raw = nullptr;
    // A non-zero code means the split failed; line then stays null and the code goes back to the
    // caller.
    choice.code = SplitBlocksIntoLines(&node, image, width, height, &raw);
    choice.lists.reset(raw);
    if (choice.code == 0) choice.line = ChooseSampleLine(choice.lists.get());
    return choice;
}

}  // namespace

// Outputs are reset before any early return. *turned stays null and the result is 0 whenever the
// page is judged upright, including when the model is absent or cancellation is requested. Once a
// turn is found, the whole image is rotated, and the caller owns *turned and must free it.
int DetectRegionOrientation(OcrEngine* engine, uint8_t** turned, int* orientation,
                            const uint8_t* image, int width, int height, const OcrRegion& region,
                            OcrProgressCallback progress, int* newWidth, int* newHeight) {
    if (engine == nullptr) return OCR_ERR_ENGINE;
    if (image == nullptr || turned == nullptr || newWidth == nullptr || newHeight == nullptr)
        return OCR_ERR_ARGUMENT;
    *turned = nullptr;
    if (orientation != nullptr) *orientation = kUpright;
    *newWidth = 0;
    *newHeight = 0;
    engine->progress = progress;
    MallocOwned<LineRecogState> state = NewSampleState();
    if (state == nullptr) return OCR_ERR_MEMORY;
    if (engine->chineseKind == 0 && engine->latinCode == 0) return OCR_ERR_NO_RECOGNISER;
    // Without a bound Chinese model there is nothing to read the sample with.
    if (engine->chineseModel == nullptr) return 0;
    if (CancelRequested(engine)) return 0;
    // The whole image is split as one block, with the direction and single-line setting taken from
    // the region.
    const SampleChoice choice = ChooseSampleOf(0, 0, width - 1, height - 1, region.vertical == 1,
                                               region.singleLine == 1, image, width, height);
    if (choice.line == nullptr) return choice.code;
    const TextLine* sample = choice.line;
    const bool vertical = choice.lists->vertical != 0;
    const int upright =
        RecogniseMeasure(engine, sample, vertical, image, width, height, state.get());
    // A sample that reads well upright, or yields no glyphs at all, ends the search with no turn.
    if (upright == kNoGlyph || upright < kReadsWell) return 0;
    int c = kUpright;
    const int r = TryTurns(engine, state.get(), image, width, height, *sample, vertical, &c);
    if (r != 0) return r;
    if (c == kUpright) return 0;
    uint8_t* out = nullptr;
    int ow = 0, oh = 0;
    const int rr = RotateQuarterTurns(c, image, width, height, &out, &ow, &oh);
    if (rr != 0) return rr;
    *turned = out;
    *newWidth = ow;
    *newHeight = oh;
    if (orientation != nullptr) *orientation = c;
    return 0;
}

// Direction 1 is vertical. The tallest vertical box is chosen when vertical boxes outnumber
// horizontal ones; otherwise the widest horizontal box is chosen, and with a tie in counts at
// least one horizontal box exists.
int ChooseSampleBox(const OcrLayoutBox* boxes, int count) {
    if (count <= 1) return 0;
    int horizontal = 0, verticalCount = 0, widest = -1, highest = -1;
    for (int i = 0; i < count; ++i) {
        const OcrLayoutBox& b = boxes[i];
        if (b.direction == 1) {
            ++verticalCount;
            if (highest < 0 || b.bottom - b.top > boxes[highest].bottom - boxes[highest].top)
                highest = i;
        } else {
            ++horizontal;
            if (widest < 0 || b.right - b.left > boxes[widest].right - boxes[widest].left)
                widest = i;
        }
    }
    return horizontal < verticalCount ? highest : widest;
}

// The page is packed as four size bytes followed by 1-bit rows. New boxes and the page are laid
// out again on the turned image and handed out only through the pointers the caller passed.
// Everything starts reset, and the orientation is written only after that layout succeeds.
int DetectPageOrientation(OcrEngine* engine, OcrLayoutBox** newBoxes, PackedBitmap** newPage,
                          int* newCount, int* orientation, const PackedBitmap* page,
                          const OcrLayoutBox* boxes, int count, OcrProgressCallback progress) {
    if (engine == nullptr) return OCR_ERR_ENGINE;
    if (page == nullptr || boxes == nullptr || count < 1) return OCR_ERR_ARGUMENT;
    if (newBoxes != nullptr) *newBoxes = nullptr;
    if (newPage != nullptr) *newPage = nullptr;
    if (newCount != nullptr) *newCount = 0;
    if (orientation != nullptr) *orientation = kUpright;
    engine->progress = progress;
    MallocOwned<LineRecogState> state = NewSampleState();
    if (state == nullptr) return OCR_ERR_MEMORY;
    if (engine->chineseKind == 0 && engine->latinCode == 0) return OCR_ERR_NO_RECOGNISER;
    int W = 0, H = 0;
    Unpack(page, &W, &H);
    if (W < kMinOrientSide || H < kMinOrientSide) return OCR_ERR_IMAGE;
    if (CancelRequested(engine)) return 0;
    if (engine->chineseModel == nullptr) return 0;
    const uint8_t* bits = page + 4;
    const OcrLayoutBox& sb = boxes[ChooseSampleBox(boxes, count)];
    const SampleChoice choice =
        ChooseSampleOf(sb.left, sb.top, sb.right, sb.bottom, sb.direction == 1, false, bits, W, H);
    if (choice.line == nullptr) return choice.code;
    const TextLine* chosen = choice.line;
    const bool vertical = choice.lists->vertical != 0;
    // The copy with next cleared hands the recogniser a list holding only the sample line.
    TextLine copy = *chosen;
    copy.next = nullptr;
    const int upright = RecogniseMeasure(engine, &copy, vertical, bits, W, H, state.get());
    if (upright == kNoGlyph || upright < kReadsWell) return 0;
    int c = kUpright;
    const int r = TryTurns(engine, state.get(), bits, W, H, copy, vertical, &c);
    if (r != 0) return r;
    if (c == kUpright) return 0;
    uint8_t* t = nullptr;
    int tw = 0, th = 0;
    // Any rotation failure, or a null result, is reported as an argument error.
    if (RotateQuarterTurns(c, bits, W, H, &t, &tw, &th) != 0 || t == nullptr)
        return OCR_ERR_ARGUMENT;
    MallocOwned<uint8_t> turnedPage(t);
    // The layout reads a kind 0 image (0 = ink): hand it the page that way.
    const size_t bytes = static_cast<size_t>((tw + 7) / 8) * th;
    // Only the padded rows are inverted; the extra byte from calloc is left untouched.
    for (size_t i = 0; i < bytes; ++i) t[i] = static_cast<uint8_t>(~t[i]);
    PackedBitmap* laidPage = nullptr;
    OcrLayoutBox* laidBoxes = nullptr;
    int laidCount = 0;
    const int laid = LayoutPageImage(engine, t, tw, th, 0, 1, &laidPage, &laidBoxes, &laidCount);
    if (laid != 0) return laid;
    if (orientation != nullptr) *orientation = c;
    // When layout returns 0 but no page, the orientation has still been written, yet nothing is
    // handed out.
    if (laidPage == nullptr) return 0;  // cancelled: the turn is known, nothing handed out
    // Results the caller did not ask for are freed here, and the turned page itself is released
    // when turnedPage goes out of scope.
    if (newPage != nullptr) {
        *newPage = laidPage;
    } else {
        std::free(laidPage);
    }
    if (newBoxes != nullptr) {
        *newBoxes = laidBoxes;
    } else {
        std::free(laidBoxes);
    }
    if (newCount != nullptr) *newCount = laidCount;
    return 0;
}

}  // namespace glyphcore
