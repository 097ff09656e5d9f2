// The mixed-script pass over one recognised line: the line's glyph records
// become a one-line mixed tree, the block is measured, and either its Latin
// runs or (when Latin as a whole) its whole image go to the Latin recogniser;
// context rules follow, the tree is written back, and split Chinese glyphs
// are rejoined.
//
// Method: the pass works on a copy of each block and its image cut out of
// the strip (at least kMinBlockRows rows, so that short strips are seen with
// blank rows below), and always on a horizontal strip.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "mixed_pass.h"

namespace glyphcore {

namespace {

// The buffer always gets at least 40 rows, so a cut from rows 10 to 22 (13 rows) gets 27 more
// rows, left zero by calloc.
constexpr int kMinBlockRows = 40;
// Added to the block's bottom before it is clamped to the strip's last row, so the cut takes up to
// three rows below the recorded block.
constexpr int kBlockBottomSlack = 3;
// Returned by RecognizeMixedLine when BuildMixedTree reports failure, before any record is touched
// past the flag reset.
constexpr int kErrTree = -1004;

}  // namespace

// Overwrites symbolFlag on every record: 1 when either of the first two candidates is
// kClosingCornerClass or the first is CJK punctuation, else 0; each record needs at least two
// candidates.
void MarkSymbolGlyphs(int count, GlyphRecord* records) {
    for (int k = 0; k < count; ++k) {
        GlyphRecord& r = records[k];
        r.symbolFlag = (r.candidates[0] == kClosingCornerClass ||
                        r.candidates[1] == kClosingCornerClass || IsCjkPunctuation(r.candidates[0]))
                           ? 1
                           : 0;
    }
}

// Sets *scriptClass to 2 for a block without lines or with no Latin runs found, to the remeasured
// nonzero class after Latin runs are merged, and to 0 when the whole block is read as Latin; it
// returns *block, which that Latin reading may replace.
MixedBlock* RecognizeMixedBlock(const LatinReader& reader, const uint8_t* blockImage,
                                int imageWidth, int imageRows, MixedBlock** block, int* glyphHeight,
                                int* glyphWidth, int* scriptClass) {
    MixedBlock* b = *block;
    if (b->lines == nullptr) {
        *scriptClass = 2;
        return b;
    }
    // At least one LineCore, so cores.data() stays valid when lineCount is zero or negative.
    std::vector<LineCore> cores(static_cast<size_t>(std::max<int>(b->lineCount, 1)), LineCore{});
    BlockScript script{0, 0, 0, 0};
    // Only this first measurement reaches *glyphHeight and *glyphWidth; the remeasure after
    // merging updates script alone.
    MeasureBlockScript(b, &script.glyphSize, &script.glyphHeight, &script.glyphWidth,
                       &script.scriptClass, cores.data());
    *glyphHeight = script.glyphHeight;
    *glyphWidth = script.glyphWidth;
    // Released however the block ends, an exception included.
    struct Owned {
        LatinRegion* raw = nullptr;
        TextLine* runs = nullptr;
        // Frees both lists on every return, the early ones included; a pointer handed on elsewhere
        // is cleared first so it is not freed twice.
        ~Owned() {
            FreeLatinRegions(raw);
            FreeRunList(runs);
        }
    } own;
    // References into the guard, so whatever FindLatinRuns and RecognizeLatinRuns store is owned
    // by it.
    LatinRegion*& raw = own.raw;
    TextLine*& runs = own.runs;
    int allLatin = 0;
    if (script.scriptClass != 0) {
        if (FindLatinRuns(b, &runs, &allLatin, cores.data(), &script) == 0) {
            *scriptClass = 2;
            return b;
        }
        // The cut starts at the byte holding the block's left edge, so runs shift by left rounded
        // down to 8: left 13 gives dx 8, and a run at x 20 lands at 12; left and top are clamped
        // at 0, right and bottom are not.
        const int dx = (b->left / 8) * 8;
        const int limit = GrowLimitFor(script.glyphSize);
        for (TextLine* r = runs; r != nullptr; r = r->next) {
            r->left = std::max(0, r->left - dx);
            r->right -= dx;
            r->top = std::max(0, r->top - b->top);
            r->bottom -= b->top;
            GrowRunBox(r, blockImage, limit, imageWidth, imageRows);
        }
        if (runs != nullptr) {
            MixedGlyph* nodes =
                RecognizeLatinRuns(b, reader, &raw, blockImage, imageWidth, imageRows, runs,
                                   script.glyphHeight, script.glyphWidth);
            if (nodes != nullptr) MergeLatinGlyphs(b, &nodes, script.glyphSize, script.glyphHeight);
        }
        // Merged glyphs change the block, so it is measured again to decide between keeping the
        // mixed result and a whole-block Latin reading.
        RestoreTildeCandidates(b);
        MeasureBlockScript(b, &script.glyphSize, &script.glyphHeight, &script.glyphWidth,
                           &script.scriptClass, cores.data());
        // The raw Latin regions are kept only when FindLatinRuns called the whole block Latin;
        // otherwise they are freed and cleared so the guard skips them.
        if (allLatin != 1) {
            FreeLatinRegions(raw);
            raw = nullptr;
        }
        if (script.scriptClass != 0) {
            *scriptClass = script.scriptClass;
            return b;
        }
    }
    // kept is null unless the run search ran and found the block all Latin.
    LatinRegion* kept = raw;  // the Latin reading of the block takes it over
    raw = nullptr;
    RecognizeBlockAsLatin(reader, blockImage, imageWidth, imageRows, block, kept, &script);
    *scriptClass = 0;
    return *block;
}

// Builds a new list of copies and leaves tree unchanged; *scriptClass ends as the class of the
// last block with lines, or 2 when no block has lines.
MixedBlock* RecognizeMixedBlocks(MixedBlock* tree, const LatinReader& reader, const uint8_t* strip,
                                 int width, int height, int* scriptClass) {
    *scriptClass = 2;
    MixedBlock* head = nullptr;
    MixedBlock** tail = &head;
    int glyphHeight = 0, glyphWidth = 0;
    for (const MixedBlock* src = tree; src != nullptr; src = src->next) {
        MixedBlock* copy = CopyMixedBlock(src);
        if (copy == nullptr) return head;
        if (copy->lines == nullptr) {
            *tail = copy;
            tail = &copy->next;
            continue;
        }
        // Bounds are clamped to the strip; left 13 and right 30 give (38/8) - (13/8) = 3 bytes,
        // pixels 8 to 31, image width 24.
        const int bottom = std::min(copy->bottom + kBlockBottomSlack, height - 1);
        const int left = std::max(0, copy->left);
        const int right = std::min(copy->right, width - 1);
        const int top = std::max(0, copy->top);
        const int bytes = (right + 8) / 8 - left / 8;
        const int rows = std::max(kMinBlockRows, bottom - top + 1);
        uint8_t* image =
            bytes > 0 ? static_cast<uint8_t*>(std::calloc(static_cast<size_t>(bytes) * rows, 1))
                      : nullptr;
        // A zero-width cut is treated like a failed allocation: every copy is freed and null
        // returned.
        if (image == nullptr) {
            FreeMixedBlocks(copy);
            FreeMixedBlocks(head);
            return nullptr;
        }
        // When bottom lies above top nothing is copied and the image stays blank.
        if (bottom >= top) CopyBitRect(strip, width, left, top, right, bottom, image);
        int cls = 2;
        // glyphHeight and glyphWidth are overwritten by each block with lines, so the fix-ups
        // below use the last one's values.
        MixedBlock* done = RecognizeMixedBlock(reader, image, bytes * 8, rows, &copy, &glyphHeight,
                                               &glyphWidth, &cls);
        std::free(image);
        *scriptClass = cls;
        if (done == nullptr) {
            FreeMixedBlocks(copy);
            FreeMixedBlocks(head);
            return nullptr;
        }
        *tail = done;
        tail = &done->next;
    }
    if (head != nullptr) FixMixedConfusables(head, glyphHeight, glyphWidth, *scriptClass);
    return head;
}

// Returns 0 or kErrTree; the tree's root spans the whole strip while its first line takes the box
// x0,y0 to x1,y1, so BuildMixedTree must give a root with at least one line.
int RecognizeMixedLine(int* glyphCount, OcrEngine* engine, const LatinReader& reader,
                       const uint8_t* strip, int width, int height, GlyphRecord* records,
                       LineRecogState* state, int x0, int y0, int x1, int y1) {
    MarkSymbolGlyphs(*glyphCount, records);
    for (int k = 0; k < *glyphCount; ++k) records[k].mixFlags = 0;
    MixedBlock* tree = nullptr;
    if (BuildMixedTree(records, *glyphCount, &tree) != 0) return kErrTree;
    tree->left = 0;
    tree->top = 0;
    tree->right = width - 1;
    tree->bottom = height - 1;
    tree->lines->left = x0;
    tree->lines->top = y0;
    tree->lines->right = x1;
    tree->lines->bottom = y1;
    // Every direction other than 'H' counts as vertical; the recognised copy gets the same flag
    // before write-back.
    tree->vertical = state->direction != 'H' ? 1 : 0;
    int scriptClass = 2;
    MixedBlock* fresh = RecognizeMixedBlocks(tree, reader, strip, width, height, &scriptClass);
    if (fresh != nullptr) {
        fresh->vertical = state->direction != 'H' ? 1 : 0;
        // Write-back can change *glyphCount, which the steps below then read.
        WriteBackMixedTree(fresh, records, glyphCount);
    }
    // Skipped when the block was read as Latin as a whole; after a failed pass scriptClass is 2,
    // so these still run on the unchanged records.
    if (scriptClass != 0) {
        SplitLeadingMarks(records, state, engine, strip, width, height, *glyphCount);
        RejoinSplitGlyphs(records, state, engine, strip, width, height, glyphCount);
    }
    FreeMixedBlocks(fresh);
    FreeMixedBlocks(tree);
    return 0;
}

// Same pass with the Latin reader taken from the engine.
int RecognizeMixedLine(int* glyphCount, OcrEngine* engine, const uint8_t* strip, int width,
                       int height, GlyphRecord* records, LineRecogState* state, int x0, int y0,
                       int x1, int y1) {
    return RecognizeMixedLine(glyphCount, engine, EngineLatinReader(engine), strip, width, height,
                              records, state, x0, y0, x1, y1);
}

}  // namespace glyphcore
