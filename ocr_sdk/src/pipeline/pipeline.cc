// The per-page recognition pipeline and the release of its context.
//
// pageseg's regions are moved into one list per type (clamped to the page),
// light print on dark bands is rewritten as dark print (reversed_bands.h),
// every table region is copied out and analysed by Tabulo (a region Tabulo
// cannot read is read as text instead, so the page keeps its text), then
// glyphcore reads every text region and the inset rectangle of every table
// cell that starts in its row, less any rule ink left along its sides. The
// page model is built from what came back.
#include "pipeline/pipeline.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore.h"
#include "image/binarize.h"
#include "image/deskew.h"
#include "image/form_rules.h"
#include "image/image_types.h"
#include "image/text_scale.h"
#include "pipeline/broken_strokes.h"
#include "pipeline/drop_capitals.h"
#include "pipeline/latin_page.h"
#include "pipeline/lone_marks.h"
#include "pipeline/page_bits.h"
#include "pipeline/page_turns.h"
#include "pipeline/reversed_bands.h"
#include "pipeline/small_capitals.h"

namespace {

// glyphcore's image kind of the SDK front's 1-bit pages.
constexpr int kEngineKindBit1 = 0;
// Divisor of a cell's width that bounds its horizontal inset.
constexpr int32_t kCellInsetDivisor = 5;
// Pixels a cell is read inside its edges at the least (but for cells under
// kCellInsetDivisor pixels wide).
constexpr int32_t kMinInset = 1;
// Slopes under this (about a tenth of a degree, two pixels over an A4 line at
// 300 dpi) are read as they are.
constexpr double kMinLevelledSlope = 0.0017;
// The skew of one or two lines (a line cut out of a page) is their letters'
// slant and their ascenders as much as the lines' slope, and so short a line
// is read level enough as it is: pages under kMinLevelledLines line pitches
// (about kLinePitchPerGlyph median glyph heights each) are read as given, and
// so are pages too short for their glyphs to be measured at all (a line's
// letters are taller than the quarter of its height the measure admits).
constexpr int kMinLevelledLines = 3;
constexpr int kLinePitchPerGlyph = 2;
// Median glyph height (pixels) from which a lone ink pixel of a 1-bit page is
// speckle: from about 9 pt print at 180 dpi on, whose stops are several
// pixels.
constexpr int kMinGlyphOverSpeckle = 10;
// Page sizes travel in 16 bits.
constexpr int kMaxPageSide = 32767;
// A cell's rectangle gives up rows (columns) of a rule's ink next to its
// sides: those within this many pixels of a side, and at most a quarter of
// the cell, holding an ink run over half the cell's width (height).
constexpr int32_t kCellRuleReach = 4;

// The longest ink run of row `at` between `from` and `to` (horizontal), or
// of column `at`.
int32_t LongestRun(const uint8_t* bits, int32_t width, bool horizontal, int32_t at, int32_t from,
                   int32_t to) {
    int32_t best = 0, run = 0;
    for (int32_t i = from; i <= to; ++i) {
        const bool ink = horizontal ? InkAt(bits, width, i, at) : InkAt(bits, width, at, i);
        run = ink ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// Moves the sides of a cell's rectangle past the ink of the rules round it
// that the rectangle still holds (a rule thicker than measured, or slanting
// across the side), which the recogniser would read as letters.
void TrimCellRules(const uint8_t* bits, int32_t width, int32_t* left, int32_t* top, int32_t* right,
                   int32_t* bottom) {
    const int32_t w = *right - *left + 1, h = *bottom - *top + 1;
    const int32_t rows = std::min(kCellRuleReach, h / 4);
    const int32_t cols = std::min(kCellRuleReach, w / 4);
    auto rowRule = [&](int32_t y) {
        return 2 * LongestRun(bits, width, true, y, *left, *right) > w;
    };
    auto colRule = [&](int32_t x) {
        return 2 * LongestRun(bits, width, false, x, *top, *bottom) > h;
    };
    int32_t t = *top, b = *bottom, l = *left, r = *right;
    for (int32_t k = 0; k < rows; ++k) {
        if (rowRule(*top + k)) t = *top + k + 1;
        if (rowRule(*bottom - k)) b = *bottom - k - 1;
    }
    for (int32_t k = 0; k < cols; ++k) {
        if (colRule(*left + k)) l = *left + k + 1;
        if (colRule(*right - k)) r = *right - k - 1;
    }
    if (t <= b && l <= r) *top = t, *bottom = b, *left = l, *right = r;
}

// A rule standing along a text region's side (a page's ruled frame, its
// pieces taken in with the letters beside them) runs past many lines, and
// the recogniser's line finder takes it for one tall line and drops the
// line ends beside it. The side gives up the ink components that lie
// within kSideRuleReach glyph heights of it and stand at least
// kSideRuleGlyphs glyph heights high and kSideRuleAspect times as high as
// wide (taller than any letter, as thin as a rule), when together they run
// along two thirds of the side or more and every piece of a letter's size
// lies clear of them on the inner side: a form's rule with text outside it,
// or the edge of a drawing beside a few of the lines, stays.
constexpr int32_t kSideRuleClearance = 2;
// Regions of a few lines (a form's fields, a table's column of figures) are
// read as they are: their rules are a table's, and the lines few.
constexpr int32_t kSideRuleRegionGlyphs = 12;
constexpr int32_t kSideRuleReach = 2;
constexpr int32_t kSideRuleGlyphs = 8;
constexpr int32_t kSideRuleAspect = 4;

void TrimSideRules(const uint8_t* bits, int32_t width, int32_t glyph, int32_t* left, int32_t top,
                   int32_t* right, int32_t bottom) {
    const int32_t h = bottom - top + 1;
    if (glyph <= 0 || h < kSideRuleRegionGlyphs * glyph) return;
    const int32_t reach = std::min(kSideRuleReach * glyph, (*right - *left + 1) / 4);
    if (reach <= 0) return;
    std::vector<uint8_t> strip(RowBytesOf(reach) * static_cast<size_t>(h));
    // The columns [*from, *to] of the rules in the strip from x0, when the
    // strip has rules and nothing else on their outer side.
    auto ruleColumns = [&](int32_t x0, bool leftSide, int32_t* from, int32_t* to) {
        std::fill(strip.begin(), strip.end(), uint8_t{0});
        CropBitImage(bits, width, bottom + 1, x0, top, x0 + reach - 1, bottom, strip.data(), reach,
                     0, 0, reach - 1, h - 1);
        const std::vector<InkBox> boxes = InkComponentBoxes(strip.data(), reach, h);
        auto isRule = [&](const InkBox& b) {
            const int32_t bh = b.bottom - b.top + 1, bw = b.right - b.left + 1;
            return bh >= kSideRuleGlyphs * glyph && bh >= kSideRuleAspect * bw;
        };
        bool found = false;
        int32_t length = 0;
        for (const InkBox& b : boxes) {
            if (!isRule(b)) continue;
            *from = found ? std::min(*from, b.left) : b.left;
            *to = found ? std::max(*to, b.right) : b.right;
            length += b.bottom - b.top + 1;
            found = true;
        }
        if (!found || 3 * length < 2 * h) return false;
        // Nothing of a letter's size beyond them, and the text clear of them
        // by 1 / kSideRuleClearance of a glyph height (a letter touching the
        // edge of a receipt's shadow is no frame's line); thin pieces are
        // the rule's own where the scan broke it.
        const int32_t clear = glyph / kSideRuleClearance;
        for (const InkBox& b : boxes) {
            const int32_t bh = b.bottom - b.top + 1, bw = b.right - b.left + 1;
            if (2 * bh < glyph || bh >= kSideRuleAspect * bw) continue;  // specks, rule pieces
            if (leftSide ? b.left <= *to + clear : b.right >= *from - clear) return false;
        }
        *from += x0, *to += x0;
        return true;
    };
    int32_t from = 0, to = 0;
    int32_t l = *left, r = *right;
    if (ruleColumns(*left, true, &from, &to)) l = to + 1;
    if (ruleColumns(*right - reach + 1, false, &from, &to)) r = from - 1;
    if (l < r) *left = l, *right = r;
}

int32_t CountList(const SegRegion* r) {
    int32_t n = 0;
    for (; r != nullptr; r = r->next) ++n;
    return n;
}

// The first turn a region reports becomes the page's direction code.
void ApplyDirection(RecogContext* c, int orientation) {
    if (c->mode != kModeOrientation || c->direction != kDirectionUpright) return;
    switch (orientation) {
        case 1:
            c->direction = kDirectionHalfTurn;
            break;
        case 2:
            c->direction = kDirectionQuarterCounterClockwise;
            break;
        case 3:
            c->direction = kDirectionQuarterClockwise;
            break;
        default:
            break;
    }
}

// A block read on the enlarged page, in the page's own coordinates.
void BlockFromScaled(OcrBlock* block, int32_t k) {
    auto down = [k](int32_t* l, int32_t* t, int32_t* r, int32_t* b) {
        *l /= k, *t /= k, *r /= k, *b /= k;
    };
    down(&block->left, &block->top, &block->right, &block->bottom);
    if (block->lines == nullptr) return;
    for (int32_t l = 0; l < block->lineCount; ++l) {
        OcrLine& line = block->lines[l];
        down(&line.left, &line.top, &line.right, &line.bottom);
        if (line.boxes == nullptr) continue;
        for (int32_t j = 0; j < line.boxCount; ++j) {
            OcrCharBox& b = line.boxes[j];
            down(&b.left, &b.top, &b.right, &b.bottom);
        }
    }
}

// One glyphcore call; the block when it succeeded, else null.
// A failed call leaves the slot empty; *result receives glyphcore's code.
// `page`, when given, is read in place of the page (same size, not enlarged).
OcrBlock* Recognize(RecogContext* c, int32_t left, int32_t top, int32_t right, int32_t bottom,
                    int32_t vertical, int* result, const uint8_t* page = nullptr) {
    const bool scaled = page == nullptr && c->scaledBits != nullptr && c->scale > 1;
    const int32_t k = scaled ? c->scale : 1;
    // The enlarged rectangle covers every enlarged pixel of the region's.
    OcrRegion region{left * k, top * k, right * k + k - 1, bottom * k + k - 1,
                     vertical, 0,       kRegionBackground};
    OcrBlock* block = nullptr;
    int orientation = 0;
    *result = OcrRecognizeRegion(c->engine,
                                 page != nullptr ? page
                                 : scaled        ? c->scaledBits
                                                 : c->bits,
                                 c->width * k, c->height * k, kEngineKindBit1, region, c->mode,
                                 &block, &orientation, nullptr);
    ApplyDirection(c, orientation);
    if (*result != 0 && block != nullptr) {
        OcrFreeBlocks(block, 1);
        block = nullptr;
    }
    if (block != nullptr && scaled) {
        BlockFromScaled(block, k);
        DropLoneMarks(block);
    }
    if (block != nullptr) {
        // A rule's piece and turned print are told by how they read across;
        // specks reach a letter's size only on an enlarged page.
        if (vertical == 0) {
            DropRuleScraps(block, scaled ? c->glyphHeight : 0);
            DropTurnedPrint(block);
        }
        DropMarkOnlyLines(block);
    }
    return block;
}

// The stop that ends a line, or the quotation mark that opens one, may stand
// past the letters that bound a region: marks within half a glyph height of
// a side, none taller than that, with paper beyond them, join the region.
// Taller ink, or ink that runs on, is a letter of the next column or field,
// and the side stays.
int32_t LongestColumnRun(const uint8_t* bits, int32_t width, int32_t x, int32_t top,
                         int32_t bottom) {
    int32_t longest = 0, run = 0;
    for (int32_t y = top; y <= bottom; ++y) {
        run = InkAt(bits, width, x, y) ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

void TakeInSideMarks(const uint8_t* bits, int32_t width, int32_t glyph, int32_t* left, int32_t top,
                     int32_t* right, int32_t bottom) {
    // A page too short for its glyphs to be measured is a line or two: a
    // third of the region's height stands for half a glyph.
    const int32_t reach = glyph > 0 ? glyph / 2 : (bottom - top + 1) / 3;
    auto grow = [&](int32_t side, int32_t step) {
        int32_t last = -1;
        for (int32_t k = 1; k <= reach; ++k) {
            const int32_t x = side + k * step;
            if (x < 0 || x >= width) break;
            const int32_t run = LongestColumnRun(bits, width, x, top, bottom);
            if (run > reach) return side;
            if (run > 0) last = x;
        }
        if (last < 0) return side;
        const int32_t beyond = last + step;
        if (beyond >= 0 && beyond < width && LongestColumnRun(bits, width, beyond, top, bottom) > 0)
            return side;
        return last;
    };
    *right = grow(*right, 1);
    *left = grow(*left, -1);
}

// Scores are distances (0 is a sure reading): a region whose characters
// average this much or more was read unsurely.
constexpr int64_t kUnsureMeanScore = 50;
// On a 1-bit scan whose print is worn thin (its strokes broken at the
// scan's threshold) a region read unsurely is read again with its ink closed
// across gaps of up to twice kBrokenStrokeReach columns, and the better
// reading kept (ClosedReadingBetter).
constexpr int32_t kBrokenStrokeReach = 1;

// Adds the scores of a block's characters to *sum and their number to *n.
void AddScores(const OcrBlock* block, int64_t* sum, int64_t* n) {
    for (int32_t l = 0; l < block->lineCount; ++l) {
        const OcrLine& line = block->lines[l];
        if (line.text == nullptr || line.scores == nullptr) continue;
        for (int32_t k = 0; line.text[k] != 0; ++k) {
            if (line.text[k] == ' ') continue;
            *sum += line.scores[k];
            ++*n;
        }
    }
}

// The mean score of a block's characters; 0 for a block without any.
int64_t MeanScore(const OcrBlock* block) {
    int64_t sum = 0, n = 0;
    AddScores(block, &sum, &n);
    return n > 0 ? sum / n : 0;
}

// Breaks across a stroke (a hairline arch or bowl come apart) leave a
// column or two of paper; those along it (a bar's gap) are left alone, as
// closing them would join lines. An enlarged page was binarised from grey
// pixels and is not a scan's own threshold. Clean pages' regions read
// unsurely just as often, and are not read twice.
template <typename Bounds>
void RereadBrokenStrokes(RecogContext* c, const SegRegion* list, int32_t count, OcrBlock** results,
                         const Bounds& bounds) {
    if (!c->wornThin || c->scaledBits != nullptr) return;
    uint8_t* closed = nullptr;
    int32_t i = 0;
    for (const SegRegion* r = list; r != nullptr && i < count; r = r->next, ++i) {
        OcrBlock*& kept = results[i];
        if (kept == nullptr || MeanScore(kept) < kUnsureMeanScore) continue;
        if (closed == nullptr) {
            closed = CloseInk(c->bits, c->width, c->height, kBrokenStrokeReach, 0);
            if (closed == nullptr) return;
        }
        int32_t left = 0, right = 0;
        bounds(r, &left, &right);
        int again = 0;
        OcrBlock* block = Recognize(c, left, r->top, right, r->bottom, 0, &again, closed);
        if (block == nullptr) continue;
        if (ClosedReadingBetter(WordShapeShare(kept), MeanScore(kept), WordShapeShare(block),
                                MeanScore(block)))
            std::swap(block, kept);
        OcrFreeBlocks(block, 1);
    }
    std::free(closed);
}

int RecognizeList(RecogContext* c, const SegRegion* list, int32_t count, OcrBlock*** results,
                  int32_t vertical) {
    if (!HasPage(c)) return kPipelineMissing;
    if (count <= 0 || list == nullptr) return 0;
    *results = static_cast<OcrBlock**>(std::calloc(count, sizeof(OcrBlock*)));
    if (*results == nullptr) return kPipelineNoMemory;
    auto bounds = [&](const SegRegion* r, int32_t* left, int32_t* right) {
        *left = r->left, *right = r->right;
        if (vertical != 0) return;
        TrimSideRules(c->bits, c->width, c->glyphHeight, left, r->top, right, r->bottom);
        TakeInSideMarks(c->bits, c->width, c->glyphHeight, left, r->top, right, r->bottom);
    };
    const uint8_t* page = vertical == 0 ? c->closedBits : nullptr;
    int last = 0;
    int32_t i = 0;
    for (const SegRegion* r = list; r != nullptr && i < count; r = r->next, ++i) {
        int32_t left = 0, right = 0;
        bounds(r, &left, &right);
        (*results)[i] = Recognize(c, left, r->top, right, r->bottom, vertical, &last, page);
    }
    if (vertical != 0) return last;
    // glyphcore carries the letters it has learnt on the page from region to
    // region, so the regions read early (a form's fields above its body)
    // knew least: a region of a few lines read unsurely is read once more
    // with all the page taught, and the surer reading kept. Taller regions
    // (a magazine's columns) taught themselves; read again, they read worse.
    i = 0;
    for (const SegRegion* r = list; r != nullptr && i < count; r = r->next, ++i) {
        OcrBlock*& kept = (*results)[i];
        if (kept == nullptr || MeanScore(kept) < kUnsureMeanScore) continue;
        if (c->glyphHeight <= 0 || r->bottom - r->top + 1 > kSideRuleRegionGlyphs * c->glyphHeight)
            continue;
        int32_t left = 0, right = 0;
        bounds(r, &left, &right);
        int again = 0;
        OcrBlock* block = Recognize(c, left, r->top, right, r->bottom, vertical, &again, page);
        if (block == nullptr) continue;
        if (MeanScore(block) < MeanScore(kept)) std::swap(block, kept);
        OcrFreeBlocks(block, 1);
    }
    RereadBrokenStrokes(c, list, count, *results, bounds);
    return last;
}

// The page as it was given while the pipeline reads its levelled copy.
struct Levelling {
    bool turned = false;
    bool asBits = false;  // turned as bits (TurnPage), not from the pixels
    PageTurn turn;
    uint8_t* sourceBits = nullptr;
};

// The paper of the page's pixels for levelling, -1 to have it found there.
int PaperOf(const RecogContext* c) { return c->pixelPaperKnown ? c->pixelPaper : -1; }

// The levelled page binarised from the turned grey image, as the page was
// binarised from its pixels; null without them or when that fails.
uint8_t* LevelFromPixels(const RecogContext* c, const PageTurn& turn) {
    if (c->pixels == nullptr) return nullptr;
    uint8_t* grey = TurnGreyPage(c->pixels, c->pixelKind, turn, PaperOf(c));
    if (grey == nullptr) return nullptr;
    uint8_t* level = nullptr;
    if (BinarizePage(grey, turn.width, turn.height, kKindGrey8, &level) != kImageOk) {
        level = nullptr;
    }
    std::free(grey);
    ClearSpreadDots(level, c->bits, turn);
    return level;
}

// The page's bits as grey bytes: ink black, paper white.
std::vector<uint8_t> GreyOfBits(const uint8_t* bits, int width, int height) {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * height, 255);
    const size_t stride = (static_cast<size_t>(width) + 7) / 8;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        uint8_t* out = grey.data() + static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x)
            if ((row[x >> 3] >> (7 - (x & 7))) & 1) out[x] = 0;
    }
    return grey;
}

// Small text (a 100-dpi scan, whatever its tag says) is read from the page
// enlarged from its pixels, so that glyphs reach the size the recognisers
// know, binarised as the page was (faint print keeps its thin strokes);
// Tabulo keeps the page as it is. A page levelled from its pixels is enlarged
// straight from them; one levelled as bits (a 1-bit scan) from its levelled
// bits, as interpolating the scan's stepped edges at the turn thins its
// strokes, where the levelled bits keep the weight they are read with. Pages
// that came without pixels are read as they are. `glyph` is the median glyph
// height of the page as given, and the factor is judged on that page: a 1-bit
// scan's turn thickens its strokes by a fraction of a pixel that varies over
// the page, joining some of its pieces and letters and not others, and the
// median over its letters, split between their x-height and their ascenders,
// swings by a few pixels with a few hundredths of a degree of turn.
// A 1-bit scan's worn print whose pieces make it look small (`wornSmall`)
// is read as it is: enlarging its pixels enlarges its breaks. So is small
// print worn thin at the scan's threshold (`wornThin`, judged as the glyph
// height is, on the page as given): its bowls and arches came off its stems,
// and enlarged, the pieces stand k times further apart and read worse than
// at their own size.
void ScalePage(RecogContext* c, const Levelling& l, int glyph, bool wornSmall, bool wornThin) {
    if (c->pixels == nullptr) return;
    const int32_t k =
        l.turned ? PageTextScale(l.sourceBits, l.turn.sourceWidth, l.turn.sourceHeight, glyph)
                 : PageTextScale(c->bits, c->width, c->height, glyph);
    if (k <= 1 || wornSmall || wornThin) return;
    if (static_cast<int64_t>(c->width) * k > kMaxPageSide ||
        static_cast<int64_t>(c->height) * k > kMaxPageSide)
        return;
    uint8_t* large = nullptr;
    if (l.asBits) {
        const std::vector<uint8_t> grey = GreyOfBits(c->bits, c->width, c->height);
        large = EnlargeGreyPage(grey.data(), kKindGrey8, c->width, c->height, k);
    } else {
        large = l.turned ? EnlargeTurnedGreyPage(c->pixels, c->pixelKind, l.turn, k, PaperOf(c))
                         : EnlargeGreyPage(c->pixels, c->pixelKind, c->width, c->height, k);
    }
    if (large == nullptr) return;
    uint8_t* bits = nullptr;
    if (BinarizePage(large, c->width * k, c->height * k, kKindGrey8, &bits) != kImageOk) {
        bits = nullptr;
    }
    std::free(large);
    if (bits == nullptr) return;
    c->scaledBits = bits;
    c->scale = k;
}

// pageseg finds small print in pieces or not at all: an enlarged page is
// segmented enlarged, and its regions brought back onto the page.
SegRegion* SegmentScaledPage(RecogContext* c, int* count) {
    if (c->scaledBits == nullptr || c->scale <= 1) {
        return SegmentPage(c->bits, c->width, c->height, kSegmentDpi, 0, c->directory, count);
    }
    const int32_t k = c->scale;
    SegRegion* head = SegmentPage(c->scaledBits, c->width * k, c->height * k, kSegmentDpi, 0,
                                  c->directory, count);
    for (SegRegion* r = head; r != nullptr; r = r->next) {
        r->left /= k, r->top /= k, r->right /= k, r->bottom /= k;
    }
    return head;
}

// Small print read enlarged has its form rules blurred into its letters, and
// the recogniser reads them as '-', '_', 'i' and 'l' and misreads the letters
// standing on an underline: the enlarged page loses its rules once pageseg
// and Tabulo, which need them, are done with it. Print of a readable size
// keeps them (the recogniser cuts its underlines away itself, better than
// erasing them does).
void EraseScaledRules(RecogContext* c) {
    if (c->scaledBits == nullptr || c->scale <= 1 || c->glyphHeight <= 0) return;
    EraseFormRules(c->scaledBits, c->width * c->scale, c->height * c->scale,
                   c->glyphHeight * c->scale);
}

void DropScaledPage(RecogContext* c) {
    std::free(c->scaledBits);
    c->scaledBits = nullptr;
    c->scale = 0;
}

// The skew of the page's ink. Print so broken at its hairlines that its
// pieces pass for small print (`wornSmall`) stands in its lines as scattered
// pieces, and the skew read from them is off by a pixel or more over a
// column: such print whose letters closing mends, as `boxes` (its
// InkComponentBoxes) tell, has it read from its ink closed across. Other
// print keeps the skew of its ink as it stands.
double PageSkew(const RecogContext* c, bool wornSmall, const std::vector<InkBox>& boxes) {
    if (wornSmall) {
        uint8_t* closed = CloseInk(c->bits, c->width, c->height, kBrokenStrokeReach, 0);
        const bool mends = ClosingMendsLetters(boxes, closed, c->width, c->height);
        const double slope = mends ? EstimatePageSkew(closed, c->width, c->height) : 0;
        std::free(closed);
        if (mends) return slope;
    }
    return EstimatePageSkew(c->bits, c->width, c->height);
}

// Replaces a skewed page by its levelled copy, so that regions and lines run
// level for the recogniser, which reads a region's rows as they are. `glyph`
// is the page's median glyph height; a page given in two grey levels (a 1-bit
// scan) is turned as bits. `boxes` are the page's InkComponentBoxes, and
// `wornSmall` whether its print is worn print that passes for small print.
Levelling LevelPage(RecogContext* c, int glyph, bool twoLevel, bool wornSmall,
                    const std::vector<InkBox>& boxes) {
    Levelling l;
    if (glyph == 0 || c->height < kMinLevelledLines * kLinePitchPerGlyph * glyph) return l;
    const double slope = PageSkew(c, wornSmall, boxes);
    if (std::fabs(slope) < kMinLevelledSlope) return l;
    l.turn = TurnForSlope(slope, c->width, c->height);
    if (l.turn.width > kMaxPageSide || l.turn.height > kMaxPageSide) return l;
    uint8_t* level = twoLevel ? nullptr : LevelFromPixels(c, l.turn);
    if (level == nullptr) {
        level = TurnPage(c->bits, l.turn);
        l.asBits = true;
    }
    if (level == nullptr) return Levelling{};  // read as it is
    l.turned = true;
    l.sourceBits = c->bits;
    c->bits = level;
    c->width = l.turn.width;
    c->height = l.turn.height;
    return l;
}

void RegionsToSource(SegRegion* r, const PageTurn& turn) {
    for (; r != nullptr; r = r->next) turn.ToSource(&r->left, &r->top, &r->right, &r->bottom);
}

// A block's rectangles on the source page. Line rectangles are first moved by
// (dx, dy) onto the levelled page (cell lines are kept relative to their
// table region) and back by (sdx, sdy) afterwards. Character boxes keep their
// size and move with their centre.
void BlockToSource(OcrBlock* block, const PageTurn& turn, int32_t dx, int32_t dy, int32_t sdx,
                   int32_t sdy) {
    if (block == nullptr) return;
    turn.ToSource(&block->left, &block->top, &block->right, &block->bottom);
    if (block->lines == nullptr) return;
    for (int32_t l = 0; l < block->lineCount; ++l) {
        OcrLine& line = block->lines[l];
        line.left += dx, line.right += dx, line.top += dy, line.bottom += dy;
        turn.ToSource(&line.left, &line.top, &line.right, &line.bottom);
        line.left -= sdx, line.right -= sdx, line.top -= sdy, line.bottom -= sdy;
        if (line.boxes == nullptr) continue;
        for (int32_t k = 0; k < line.boxCount; ++k) {
            OcrCharBox& b = line.boxes[k];
            double sx = 0, sy = 0;
            turn.PointToSource((b.left + b.right) / 2.0, (b.top + b.bottom) / 2.0, &sx, &sy);
            const int32_t mx = static_cast<int32_t>(std::lround(sx - (b.left + b.right) / 2.0));
            const int32_t my = static_cast<int32_t>(std::lround(sy - (b.top + b.bottom) / 2.0));
            b.left += mx, b.right += mx, b.top += my, b.bottom += my;
        }
    }
}

void ResultsToSource(OcrBlock** results, int32_t count, const PageTurn& turn) {
    if (results == nullptr) return;
    for (int32_t i = 0; i < count; ++i) BlockToSource(results[i], turn, 0, 0, 0, 0);
}

// Gives the context its own page back, with every region and result moved
// from the levelled page onto it.
void RestorePage(RecogContext* c, const Levelling& l) {
    if (!l.turned) return;
    const PageTurn& turn = l.turn;
    ResultsToSource(c->textResults, c->textRegionCount, turn);
    ResultsToSource(c->verticalResults, c->verticalRegionCount, turn);
    if (c->cellResults != nullptr && c->cellCounts != nullptr) {
        int32_t slot = 0;
        SegRegion* region = c->tableRegions;
        for (int32_t t = 0; t < c->tableCount && region != nullptr; ++t, region = region->next) {
            SegRegion source = *region;
            turn.ToSource(&source.left, &source.top, &source.right, &source.bottom);
            for (int32_t k = 0; k < c->cellCounts[t] && slot < c->cellResultCount; ++k, ++slot) {
                BlockToSource(c->cellResults[slot], turn, region->left, region->top, source.left,
                              source.top);
            }
        }
    }
    for (SegRegion* list : {c->otherRegions, c->tableRegions, c->textRegions, c->verticalRegions}) {
        RegionsToSource(list, turn);
    }
    std::free(c->bits);
    c->bits = l.sourceBits;
    c->width = turn.sourceWidth;
    c->height = turn.sourceHeight;
}

// The page's three lists of recognised blocks: text, vertical text, cells.
struct ResultList {
    OcrBlock** results;
    int32_t count;
};

std::array<ResultList, 3> ResultLists(const RecogContext* context) {
    return {{{context->textResults, context->textRegionCount},
             {context->verticalResults, context->verticalRegionCount},
             {context->cellResults, context->cellResultCount}}};
}

}  // namespace

void CropBitImage(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, int32_t srcLeft,
                  int32_t srcTop, int32_t srcRight, int32_t srcBottom, uint8_t* dst,
                  int32_t dstWidth, int32_t dstLeft, int32_t dstTop, int32_t dstRight,
                  int32_t dstBottom) {
    if (src == nullptr || dst == nullptr) return;
    srcLeft = std::max(srcLeft, 0);
    srcTop = std::max(srcTop, 0);
    srcRight = std::min(srcRight, srcWidth - 1);
    srcBottom = std::min(srcBottom, srcHeight - 1);
    dstLeft = std::max(dstLeft, 0);
    dstTop = std::max(dstTop, 0);
    dstRight = std::min(dstRight, dstWidth - 1);
    const int32_t cols = std::min(srcRight - srcLeft, dstRight - dstLeft) + 1;
    const int32_t rows = std::min(srcBottom - srcTop, dstBottom - dstTop) + 1;
    if (cols <= 0 || rows <= 0) return;
    const size_t srcStride = RowBytesOf(srcWidth);
    const size_t dstStride = RowBytesOf(dstWidth);
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* s = src + static_cast<size_t>(srcTop + y) * srcStride;
        uint8_t* d = dst + static_cast<size_t>(dstTop + y) * dstStride;
        for (int32_t x = 0; x < cols; ++x) {
            const int32_t sx = srcLeft + x;
            const int32_t dx = dstLeft + x;
            const uint8_t mask = static_cast<uint8_t>(0x80u >> (dx & 7));
            if ((s[sx >> 3] >> (7 - (sx & 7))) & 1) {
                d[dx >> 3] |= mask;
            } else {
                d[dx >> 3] &= static_cast<uint8_t>(~mask);
            }
        }
    }
}

int SortRegions(SegRegion* head, RecogContext* context) {
    if (head == nullptr || context == nullptr) return kPipelineMissing;
    SegRegion** other = TailOf(&context->otherRegions);
    SegRegion** table = TailOf(&context->tableRegions);
    SegRegion** text = TailOf(&context->textRegions);
    SegRegion** vertical = TailOf(&context->verticalRegions);
    while (head != nullptr) {
        SegRegion* r = head;
        head = head->next;
        r->next = nullptr;
        // pageseg's rectangles are trusted no further than the page: a
        // rectangle that leaves nothing on the page is set aside.
        r->left = std::max(r->left, 0);
        r->top = std::max(r->top, 0);
        r->right = std::min(r->right, context->width - 1);
        r->bottom = std::min(r->bottom, context->height - 1);
        const bool empty = r->left > r->right || r->top > r->bottom;
        SegRegion*** tail = &other;
        if (!empty) {
            switch (r->type) {
                case kSegHorizontal:
                case kSegHorizontalAlt:
                    tail = &text;
                    ++context->textRegionCount;
                    break;
                case kSegVertical:
                    tail = &vertical;
                    ++context->verticalRegionCount;
                    break;
                case kSegTable:
                    tail = &table;
                    ++context->tableCount;
                    break;
                default:  // set aside, or a type pageseg does not define
                    break;
            }
        }
        **tail = r;
        *tail = &r->next;
    }
    return kPipelineOk;
}

int ExtractTables(RecogContext* context) {
    if (context == nullptr || !HasPage(context)) return kPipelineMissing;
    if (context->tableRegions == nullptr) return kPipelineOk;
    const int32_t n = CountList(context->tableRegions);
    context->tables = static_cast<FormTable**>(std::calloc(n, sizeof(FormTable*)));
    if (context->tables == nullptr) return kPipelineNoMemory;
    int32_t kept = 0;
    context->tableCount = 0;
    SegRegion** link = &context->tableRegions;
    while (*link != nullptr) {
        SegRegion* r = *link;
        const int32_t w = r->right - r->left + 1;
        const int32_t h = r->bottom - r->top + 1;
        auto* copy = static_cast<uint8_t*>(std::calloc(RowBytesOf(w) * h, 1));
        if (copy == nullptr) return kPipelineNoMemory;
        CropBitImage(context->bits, context->width, context->height, r->left, r->top, r->right,
                     r->bottom, copy, w, 0, 0, w - 1, h - 1);
        FormTable* table = nullptr;
        const int32_t ok = FormAnalyze(copy, w, h, kTablePixelsPerMetre, &table);
        std::free(copy);
        if (ok != 0 && table != nullptr) {
            context->tables[kept++] = table;
            context->tableCount = kept;
            link = &r->next;
            continue;
        }
        if (table != nullptr) FormFreeTable(&table);
        // Not a table Tabulo can read: its text is read as a text region
        // rather than losing the whole page.
        *link = r->next;
        r->next = nullptr;
        *TailOf(&context->textRegions) = r;
        ++context->textRegionCount;
    }
    return kPipelineOk;
}

int RecognizeRegionList(RecogContext* context) {
    if (context == nullptr) return kPipelineMissing;
    return RecognizeList(context, context->textRegions, context->textRegionCount,
                         &context->textResults, 0);
}

int RecognizeVerticalRegionList(RecogContext* context) {
    if (context == nullptr) return kPipelineMissing;
    return RecognizeList(context, context->verticalRegions, context->verticalRegionCount,
                         &context->verticalResults, 1);
}

int RecognizeTableCells(RecogContext* context) {
    if (context == nullptr || context->tables == nullptr || context->tableCount <= 0) return 0;
    context->cellCounts = static_cast<int32_t*>(std::calloc(context->tableCount, sizeof(int32_t)));
    if (context->cellCounts == nullptr) return 0;
    int32_t total = 0;
    for (int32_t t = 0; t < context->tableCount; ++t) {
        context->cellCounts[t] = TableCellCount(context->tables[t]);
        total += context->cellCounts[t];
    }
    if (total <= 0) return 0;
    context->cellResults = static_cast<OcrBlock**>(std::calloc(total, sizeof(OcrBlock*)));
    if (context->cellResults == nullptr) return 0;
    context->cellResultCount = total;

    int32_t slot = 0;
    const SegRegion* region = context->tableRegions;
    for (int32_t t = 0; t < context->tableCount && region != nullptr; ++t, region = region->next) {
        const FormTable* table = context->tables[t];
        if (table == nullptr) continue;
        const int32_t rl = region->left;
        const int32_t rt = region->top;
        for (int32_t r = 0; r < table->rows; ++r) {
            for (int32_t j = 0; j < table->cellsPerRow[r]; ++j, ++slot) {
                const FormCell& c = table->rowCells[r][j];
                if (c.startsHere == 0) continue;
                // A cell continued in the rows below reaches the bottom of
                // its last continuation.
                int32_t bottomEdge = c.bottom;
                for (int32_t below = r + 1; below < table->rows; ++below) {
                    const FormCell* cont = nullptr;
                    for (int32_t k = 0; k < table->cellsPerRow[below]; ++k) {
                        const FormCell& e = table->rowCells[below][k];
                        if (e.startsHere == 0 && e.colStart == c.colStart && e.colEnd == c.colEnd) {
                            cont = &e;
                            break;
                        }
                    }
                    if (cont == nullptr) break;
                    bottomEdge = cont->bottom;
                }
                // The insets come from the difference of the two lines'
                // thicknesses: a thicker left or top line would make them
                // negative and stretch the rectangle over the cell's border
                // lines, whose pieces then read as '[' or 'i'. A rectangle
                // stays at least a pixel inside its cell's edges.
                const int32_t hInset = std::min((c.right - c.left + 1) / kCellInsetDivisor,
                                                std::max(c.rightLine - c.leftLine + 1, kMinInset));
                const int32_t vInset = std::max(c.bottomLine - c.topLine + 1, kMinInset);
                int32_t left = std::max(rl + c.left + hInset, 0);
                int32_t right = std::min(rl + c.right - hInset, context->width - 1);
                int32_t top = std::max(rt + c.top + vInset, 0);
                int32_t bottom = std::min(rt + bottomEdge - vInset, context->height - 1);
                if (left <= right && top <= bottom) {
                    TrimCellRules(context->bits, context->width, &left, &top, &right, &bottom);
                }
                int result = 0;
                OcrBlock* block = Recognize(context, left, top, right, bottom, 0, &result);
                if (block != nullptr && block->lines != nullptr) {
                    // Cell lines are kept in the table region's coordinates.
                    for (int32_t l = 0; l < block->lineCount; ++l) {
                        OcrLine& line = block->lines[l];
                        line.left -= rl;
                        line.right -= rl;
                        line.top -= rt;
                        line.bottom -= rt;
                    }
                }
                context->cellResults[slot] = block;
            }
        }
    }
    return 0;
}

int RecognizeTextAndCells(RecogContext* context) {
    if (context == nullptr || !HasPage(context)) return kPipelineMissing;
    RecognizeRegionList(context);
    RecognizeVerticalRegionList(context);
    RecognizeTableCells(context);
    ReadDropCapitals(context);
    std::vector<OcrBlock*> blocks;
    const std::array<ResultList, 3> arrays = ResultLists(context);
    for (const auto& a : arrays)
        if (a.results != nullptr) blocks.insert(blocks.end(), a.results, a.results + a.count);
    RaiseSmallCapitalPage(blocks.data(), blocks.size());
    ClearChineseFromLatinLines(blocks.data(), blocks.size());
    return kPipelineOk;
}

namespace {

// A 1-bit scan whose letters closing mends (thin print come apart at its
// hairlines, the pieces still a letter high) has its text regions read from
// its closed ink alone, once: reading each unsure region twice to keep the
// surer reading would cost clean pages as much. `boxes` are the page's
// InkComponentBoxes; an enlarged page was binarised from grey.
void CloseMendablePage(RecogContext* c, const std::vector<InkBox>& boxes) {
    if (c->scaledBits != nullptr) return;
    uint8_t* closed = CloseInk(c->bits, c->width, c->height, kBrokenStrokeReach, 0);
    if (ClosingMendsLetters(boxes, closed, c->width, c->height)) {
        c->closedBits = closed;
        return;
    }
    std::free(closed);
}

// Reads the context's page into its region lists and results; false when
// that failed.
bool ReadRegions(RecogContext* context) {
    const bool twoLevel =
        TwoLevelPixels(context->pixels, context->pixelKind, context->width, context->height);
    std::vector<InkBox> boxes = InkComponentBoxes(context->bits, context->width, context->height);
    const int glyph = MedianGlyphHeightOf(boxes, context->height);
    // A 1-bit scan's speckle goes before anything reads the page (a grey
    // page's binarisation leaves none); in small print a stop may be a
    // lone pixel itself.
    if (twoLevel && glyph >= kMinGlyphOverSpeckle)
        ClearLonePixels(context->bits, context->width, context->height);
    // A 1-bit scan whose print fell into pieces that pull its median glyph
    // height below its letters' (it asks for enlarging, yet reads at its size
    // once closed), judged once on the page as given.
    const bool wornSmall =
        twoLevel && TextScaleFor(glyph) > 1 &&
        ReadableOnceClosed(boxes, context->bits, context->width, context->height);
    const Levelling levelling = LevelPage(context, glyph, twoLevel, wornSmall, boxes);
    // The glyph height and the enlargement stay the page's as given (see
    // ScalePage); the print's wear is judged on the levelled page, whose
    // strokes the turn thickened.
    std::vector<InkBox> levelled;
    if (levelling.turned)
        levelled = InkComponentBoxes(context->bits, context->width, context->height);
    const std::vector<InkBox>& read = levelling.turned ? levelled : boxes;
    context->glyphHeight = glyph;
    context->wornThin = twoLevel && WornThinPrint(read, context->height);
    const bool wornAsGiven =
        levelling.turned ? twoLevel && WornThinPrint(boxes, context->height) : context->wornThin;
    ScalePage(context, levelling, glyph, wornSmall, wornAsGiven);
    if (twoLevel && !context->wornThin) CloseMendablePage(context, read);
    int count = 0;  // not read: the list speaks for itself
    SegRegion* head = SegmentScaledPage(context, &count);
    bool recognised = true;
    if (SortRegions(head, context) == kPipelineOk) {
        BandGrey grey;
        if (!twoLevel && context->pixels != nullptr) {
            grey.pixels = context->pixels, grey.kind = context->pixelKind;
            grey.width = levelling.turned ? levelling.turn.sourceWidth : context->width;
            grey.height = levelling.turned ? levelling.turn.sourceHeight : context->height;
            grey.turn = levelling.turned ? &levelling.turn : nullptr;
        }
        ReadReversedBands(context, grey);
        ReadBandsInText(context, grey);
        recognised = ExtractTables(context) == kPipelineOk;
        if (recognised) EraseScaledRules(context);
        recognised = recognised && RecognizeTextAndCells(context) == kPipelineOk;
    }
    DropScaledPage(context);
    std::free(context->closedBits);
    context->closedBits = nullptr;
    RestorePage(context, levelling);
    return recognised;
}

// The mean score of the characters of every block read on the page; false
// when it has none.
bool PageMeanScore(const RecogContext* c, int64_t* mean) {
    int64_t sum = 0, n = 0;
    for (const ResultList& a : ResultLists(c)) {
        for (int32_t i = 0; a.results != nullptr && i < a.count; ++i)
            if (a.results[i] != nullptr) AddScores(a.results[i], &sum, &n);
    }
    *mean = n > 0 ? sum / n : 0;
    return n > 0;
}

// A line cut out of a page (a strip kStripAspect times as long as it is high
// or more) may come turned: fed the wrong way round, or a line printed along
// the page's edge. Read as it stands it reads unsurely, as noise or as
// ideographs. Such a strip is read again in the turn its ink points to: half
// a turn when it lies with more ink below its letters' band than above, a
// quarter turn bringing the side with more ink off the band up when it
// stands. A turned reading whose mean score is under kUnsureMeanScore and
// under kSurerTurnPercent of the reading as given replaces it. A page with a
// table is read as it is.
constexpr int32_t kStripAspect = 4;
constexpr int64_t kSurerTurnPercent = 70;

// The page of `c` turned and read in a context of its own (the caller frees
// it); null when memory runs out or reading fails.
RecogContext* ReadTurnedPage(const RecogContext* c, QuarterTurn turn) {
    auto* t = static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
    if (t == nullptr) return nullptr;
    t->bits = TurnBitPage(c->bits, c->width, c->height, turn);
    const bool quarter = turn != QuarterTurn::kHalf;
    t->width = quarter ? c->height : c->width;
    t->height = quarter ? c->width : c->height;
    t->bitsPerPixel = c->bitsPerPixel;
    t->dpi = c->dpi;
    t->engine = c->engine;
    t->directory = c->directory;
    t->mode = c->mode;
    // Grey pixels are turned with the bits, so that the turned page is
    // levelled and enlarged as the page would be; other pages are read as
    // bits.
    uint8_t* grey = nullptr;
    if (c->pixels != nullptr && c->pixelKind == kKindGrey8) {
        grey = TurnGreyPlane(c->pixels, c->width, c->height, turn);
        t->pixels = grey;
        t->pixelKind = kKindGrey8;
        t->pixelPaperKnown = c->pixelPaperKnown;
        t->pixelPaper = c->pixelPaper;
    }
    const bool read = HasPage(t) && ReadRegions(t);
    t->pixels = nullptr;
    std::free(grey);
    if (read) return t;
    FreeRecogContext(t);
    return nullptr;
}

// Every rectangle read on the turned page of `t`, on the page of `c`.
void TurnedResultsBack(RecogContext* t, QuarterTurn turn, const RecogContext* c) {
    auto back = [&](int32_t* l, int32_t* tp, int32_t* r, int32_t* b) {
        RectBeforeTurn(turn, c->width, c->height, l, tp, r, b);
    };
    for (const ResultList& a : ResultLists(t)) {
        if (a.results == nullptr) continue;
        for (int32_t i = 0; i < a.count; ++i) {
            OcrBlock* block = a.results[i];
            if (block == nullptr) continue;
            back(&block->left, &block->top, &block->right, &block->bottom);
            for (int32_t l = 0; l < block->lineCount; ++l) {
                OcrLine& line = block->lines[l];
                back(&line.left, &line.top, &line.right, &line.bottom);
                for (int32_t k = 0; k < line.boxCount; ++k) {
                    OcrCharBox& box = line.boxes[k];
                    back(&box.left, &box.top, &box.right, &box.bottom);
                }
            }
        }
    }
    for (SegRegion* list : {t->otherRegions, t->textRegions, t->verticalRegions}) {
        for (SegRegion* r = list; r != nullptr; r = r->next) {
            back(&r->left, &r->top, &r->right, &r->bottom);
        }
    }
}

void ReadTurnedStrip(RecogContext* c) {
    if (c->mode == kModeOrientation || c->tableRegions != nullptr) return;
    const int32_t longSide = std::max(c->width, c->height);
    const int32_t shortSide = std::min(c->width, c->height);
    if (longSide < static_cast<int64_t>(kStripAspect) * shortSide) return;
    int64_t given = 0;
    if (PageMeanScore(c, &given) && given < kUnsureMeanScore) return;
    if (given == 0) given = kUnsureMeanScore;  // nothing read: any sure reading is better
    const bool standing = c->height > c->width;
    int64_t before = 0, after = 0;
    InkOffTheBand(c->bits, c->width, c->height, !standing, &before, &after);
    if (!standing && after <= before) return;
    if (standing && after == before) return;
    const QuarterTurn turn = !standing        ? QuarterTurn::kHalf
                             : before > after ? QuarterTurn::kClockwise
                                              : QuarterTurn::kCounterClockwise;
    RecogContext* turned = ReadTurnedPage(c, turn);
    if (turned == nullptr) return;
    int64_t mean = 0;
    if (turned->tableRegions != nullptr || !PageMeanScore(turned, &mean) ||
        mean >= kUnsureMeanScore || 100 * mean >= kSurerTurnPercent * given) {
        FreeRecogContext(turned);
        return;
    }
    TurnedResultsBack(turned, turn, c);
    std::swap(c->otherRegions, turned->otherRegions);
    std::swap(c->textRegions, turned->textRegions);
    std::swap(c->verticalRegions, turned->verticalRegions);
    std::swap(c->textResults, turned->textResults);
    std::swap(c->textRegionCount, turned->textRegionCount);
    std::swap(c->verticalResults, turned->verticalResults);
    std::swap(c->verticalRegionCount, turned->verticalRegionCount);
    FreeRecogContext(turned);
}

}  // namespace

void RunPipeline(RecogContext* context) {
    if (context == nullptr) return;
    if (HasPage(context)) {
        if (!ReadRegions(context)) return;
        ReadTurnedStrip(context);
    }
    BuildPage(context);
}

void FreeRecogContext(RecogContext* context) {
    if (context == nullptr) return;
    std::free(context->bits);
    std::free(context->scaledBits);
    std::free(context->imagePath);
    FreeSegRegions(context->otherRegions);
    FreeSegRegions(context->tableRegions);
    FreeSegRegions(context->textRegions);
    FreeSegRegions(context->verticalRegions);
    if (context->tables != nullptr) {
        for (int32_t t = 0; t < context->tableCount; ++t) {
            if (context->tables[t] != nullptr) FormFreeTable(&context->tables[t]);
        }
        std::free(context->tables);
    }
    const std::array<ResultList, 3> arrays = ResultLists(context);
    for (const auto& a : arrays) {
        if (a.results == nullptr) continue;
        for (int32_t i = 0; i < a.count; ++i) {
            if (a.results[i] != nullptr) OcrFreeBlocks(a.results[i], 1);
        }
        std::free(a.results);
    }
    std::free(context->cellCounts);
    DeletePage(context->page);
    std::free(context);
}
