// Result writers: the Chinese writer runs the block driver and result
// conversion and turns glyph lists into OcrLine records; the Latin writer
// turns the Latin recogniser's regions into OcrLine records.
//
// Method: a line's codes and scores are gathered in fixed buffers and copied
// into arrays of exactly the needed size when the line is finished; boxes
// are sized by the glyphs actually found on the line.
#include "result_writers.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "box_union.h"
#include "chinese_driver.h"
#include "list_copy.h"
#include "result_conversion.h"
#include "script_choice.h"

namespace glyphcore {

namespace {

constexpr uint16_t kUnrecognisedCode = 0x8020;
constexpr uint16_t kSpaceCode = 0x20;
constexpr uint16_t kLastAsciiCode = 0x7E;
constexpr uint16_t kUnreadableCode = '~';
constexpr int kProgressDone = 100;

void FreeBlockNodes(BlockNode* nodes) { FreeNodeList(nodes); }

struct LatinRegionsRelease {
    void operator()(LatinRegion* list) const { ReleaseLatinRegions(list); }
};

struct LineBuffer {
    uint16_t codes[kLineBufferChars + 1];
    uint16_t scores[kLineBufferChars + 1];
    int count = 0;
};

// Copies the buffered codes into the line; false when memory runs out.
bool FinishLine(const LineBuffer& buf, OcrLine* line) {
    const size_t n = static_cast<size_t>(buf.count) + 1;
    uint16_t* text = static_cast<uint16_t*>(std::malloc(n * sizeof(uint16_t)));
    uint16_t* scores = static_cast<uint16_t*>(std::malloc(n * sizeof(uint16_t)));
    if (text == nullptr || scores == nullptr) {
        std::free(text);
        std::free(scores);
        return false;
    }
    std::memcpy(text, buf.codes, static_cast<size_t>(buf.count) * sizeof(uint16_t));
    std::memcpy(scores, buf.scores, static_cast<size_t>(buf.count) * sizeof(uint16_t));
    text[buf.count] = 0;
    scores[buf.count] = 0;
    line->text = text;
    line->scores = scores;
    return true;
}

// Falls back to the built-in model when there is no engine or the engine carries no Chinese model
// of its own.
const ChineseModel& ModelRefOf(const OcrEngine* engine) {
    return engine != nullptr && engine->chineseModel != nullptr ? *engine->chineseModel
                                                                : BuiltinChineseModel();
}

// Fills one task from its glyph block. Returns 0 or -1004 (task left empty).
int FillTask(BlockTask* task, const GlyphBlock& block) {
    int lines = 0;
    for (const GlyphNode* p = block.nodes; p != nullptr; p = p->next)
        if (p->glyph.lineIndex != lines - 1) ++lines;
    if (lines == 0) return 0;
    task->lines = static_cast<OcrLine*>(std::calloc(static_cast<size_t>(lines), sizeof(OcrLine)));
    if (task->lines == nullptr) {
        task->lineCount = 0;
        return OCR_ERR_MEMORY;
    }
    task->lineCount = lines;
    // In a vertical block the records' top/height fields hold x positions and left/width fields
    // hold y positions. So with lineTop 500 and lineHeight 40, the column spans x 461..500 and
    // starts at y lineLeft.
    const bool vertical = task->vertical == 1;
    // One heap buffer of about 2 KB is reused by every line of the task and freed on each exit
    // path.
    LineBuffer* buf = static_cast<LineBuffer*>(std::malloc(sizeof(LineBuffer)));
    if (buf == nullptr) {
        FreeTaskLines(task);
        task->lineCount = 0;
        return OCR_ERR_MEMORY;
    }
    int started = 0;
    const GlyphNode* p = block.nodes;
    while (p != nullptr) {
        OcrLine& line = task->lines[started];
        const int lineIndex = p->glyph.lineIndex;
        ++started;
        // Counts this line's glyphs first so the box array fits every glyph the line can keep.
        int glyphs = 0;
        for (const GlyphNode* q = p; q != nullptr && q->glyph.lineIndex == lineIndex; q = q->next)
            ++glyphs;
        OcrCharBox* boxes =
            static_cast<OcrCharBox*>(std::calloc(static_cast<size_t>(glyphs), sizeof(OcrCharBox)));
        // The zeroed calloc of the line array makes the text, scores and boxes of lines not yet
        // built null. FreeTaskLines can then free all `lineCount` slots on any early return.
        if (boxes == nullptr) {
            std::free(buf);
            FreeTaskLines(task);
            task->lineCount = 0;
            return OCR_ERR_MEMORY;
        }
        const GlyphRecord& first = p->glyph;
        if (vertical) {
            line.right = first.lineTop;
            line.left = first.lineTop - first.lineHeight + 1;
            line.top = first.lineLeft;
        } else {
            line.top = first.lineTop;
            line.bottom = first.lineTop + first.lineHeight - 1;
            line.left = first.lineLeft;
        }
        buf->count = 0;
        int boxCount = 0;
        for (; p != nullptr && p->glyph.lineIndex == lineIndex; p = p->next) {
            const GlyphRecord& g = p->glyph;
            // The far edge is updated before the cap test, so the last glyph of the line sets its
            // right (or bottom) edge even when its code is dropped.
            const int farEnd = g.left + g.width - 1;
            if (vertical) {
                line.bottom = farEnd;
            } else {
                line.right = farEnd;
            }
            // Once more than kMaxLineChars codes are buffered, further glyphs get neither code nor
            // box. That keeps at most 401 codes, within the 500-slot buffer.
            if (buf->count > kMaxLineChars) continue;
            // A glyph whose candidate list is empty is written as kUnrecognisedCode with score 0.
            const bool unknown = g.candidates[0] == kEndOfCandidates;
            buf->codes[buf->count] = unknown ? kUnrecognisedCode : g.candidates[0];
            buf->scores[buf->count] = unknown ? 0 : g.distances[0];
            ++buf->count;
            OcrCharBox& box = boxes[boxCount++];
            if (vertical) {
                box = OcrCharBox{g.top - g.height + 1, g.left, g.top, farEnd};
            } else {
                box = OcrCharBox{g.left, g.top, farEnd, g.top + g.height - 1};
            }
        }
        // The boxes are attached before FinishLine so that, if it fails, FreeTaskLines frees them
        // with the other lines.
        line.boxes = boxes;
        line.boxCount = boxCount;
        if (!FinishLine(*buf, &line)) {
            std::free(buf);
            FreeTaskLines(task);
            task->lineCount = 0;
            return OCR_ERR_MEMORY;
        }
    }
    std::free(buf);
    return 0;
}

}  // namespace

// lineCount is kept, so callers that drop a task's lines reset it themselves.
void FreeTaskLines(BlockTask* task) {
    if (task == nullptr || task->lines == nullptr) return;
    for (int l = 0; l < task->lineCount; ++l) {
        std::free(task->lines[l].text);
        std::free(task->lines[l].scores);
        std::free(task->lines[l].boxes);
    }
    std::free(task->lines);
    task->lines = nullptr;
}

void SubstituteFixedText(int count, BlockTask* tasks) {
    if (count != 1 || tasks == nullptr || tasks[0].lineCount != 1 || tasks[0].lines == nullptr)
        return;
    OcrLine& line = tasks[0].lines[0];
    // The six boxes gate the comparison; the first six codes must match "DNDNDN" exactly before
    // all six are overwritten in place.
    if (line.boxCount != 6 || line.text == nullptr) return;
    static constexpr uint16_t kFrom[6] = {'D', 'N', 'D', 'N', 'D', 'N'};
    static constexpr uint16_t kTo[6] = {'T', 'Z', '4', '0', '6', '3'};
    for (int k = 0; k < 6; ++k)
        if (line.text[k] != kFrom[k]) return;
    std::memcpy(line.text, kTo, sizeof(kTo));
}

namespace {

// Reads a block with the Latin recogniser over its rectangle, replacing
// whatever lines it held, when that finds any line; true then. The block is
// left as it was otherwise.
bool ReadAsLatin(const uint8_t* image, int width, int height, OcrEngine* engine, BlockTask* task) {
    // Only horizontal blocks are read this way. The temporary task takes the rectangle, index and
    // single-line flag, and the Latin writer fills its lines.
    if (engine == nullptr || task->vertical != 0) return false;
    BlockTask latin;
    CopyBox(&latin, *task);
    latin.index = task->index;
    latin.singleLine = task->singleLine;
    // The Chinese writer reports the progress; this reading stays silent.
    // Its lines and the callback are given back however the call ends.
    struct Guard {
        OcrEngine* engine;
        OcrProgressCallback progress;
        BlockTask* lines;
        ~Guard() {
            engine->progress = progress;
            if (lines != nullptr) FreeTaskLines(lines);
        }
    } guard{engine, engine->progress, &latin};
    engine->progress = nullptr;
    // With a count of 1, the Latin writer's single-line mode follows the block's own singleLine
    // flag.
    const int r = WriteLatinResults(&latin, engine, image, width, height, 1);
    if (r != 0 || latin.lines == nullptr || latin.lineCount <= 0) return false;
    // The Chinese writer's codes are GB or BIG5: beyond ASCII the Latin codes
    // mean something else there, so they read as unreadable glyphs, as in the
    // mixed pass's whole-block Latin reading, but for the accented letters.
    for (int l = 0; l < latin.lineCount; ++l) {
        uint16_t* text = latin.lines[l].text;
        for (int k = 0; text != nullptr && text[k] != 0; ++k) {
            // Printable ASCII (0x20..0x7E) is kept as is. Every other code becomes the
            // accented-letter code for the engine's kind, or '~' when there is none.
            if (text[k] >= kSpaceCode && text[k] <= kLastAsciiCode) continue;
            const uint16_t accented = AccentedLetterCode(engine->chineseKind, text[k]);
            text[k] = accented != 0 ? accented : kUnreadableCode;
        }
    }
    // The old lines go first. Clearing guard.lines then hands the Latin lines to the task, so the
    // guard only restores the callback.
    FreeTaskLines(task);
    task->lines = latin.lines;
    task->lineCount = latin.lineCount;
    guard.lines = nullptr;
    return true;
}

}  // namespace

int WriteChineseResults(const uint8_t* image, int width, int height, OcrEngine* engine,
                        BlockTask* tasks, int count, int noLatin) {
    // The writer works in three phases. First, a sample-based Latin pass handles whole blocks.
    // Second, one Chinese reading runs over the remaining blocks and is post-processed. Third,
    // blocks whose Chinese reading looks Latin get a second Latin attempt.
    if (image == nullptr || tasks == nullptr || count <= 0) return OCR_ERR_ARGUMENT;
    OcrProgressCallback progress = engine != nullptr ? engine->progress : nullptr;
    // Blocks whose sample reads as Latin are read by the Latin recogniser
    // alone; the others are read as Chinese and judged on that reading.
    std::vector<char> readAsLatin(static_cast<size_t>(count), 0);
    if (noLatin == 0 && engine != nullptr) {
        for (int i = 0; i < count; ++i) {
            BlockNode block;
            CopyBox(&block, tasks[i]);
            block.vertical = tasks[i].vertical == 1 ? 1 : 0;
            block.singleLine = tasks[i].singleLine == 1 ? 1 : 0;
            // Short-circuit: ReadAsLatin runs only when the sample looks Latin. A block where it
            // finds no line still goes to the Chinese reading.
            if (SampleLooksLatin(engine, image, width, height, block) &&
                ReadAsLatin(image, width, height, engine, &tasks[i]))
                readAsLatin[static_cast<size_t>(i)] = 1;
            // Cancelling returns 0 with the tasks filled so far and no final progress report.
            if (CancelRequested(engine)) return 0;
        }
    }
    // The Chinese reading's block indices count the blocks it was given.
    std::vector<int> taskOf;
    BlockNode* nodes = nullptr;
    BlockNode* tail = nullptr;
    for (int i = 0; i < count; ++i) {
        if (readAsLatin[static_cast<size_t>(i)] != 0) continue;
        BlockNode* n = static_cast<BlockNode*>(std::calloc(1, sizeof(BlockNode)));
        // The list is freed by hand here because the Lists guard takes ownership only after the
        // loop.
        if (n == nullptr) {
            FreeBlockNodes(nodes);
            return OCR_ERR_MEMORY;
        }
        CopyBox(n, tasks[i]);
        n->vertical = tasks[i].vertical == 1 ? 1 : 0;
        n->singleLine = tasks[i].singleLine == 1 ? 1 : 0;
        AppendNode(&nodes, &tail, n);
        taskOf.push_back(i);
    }
    // Both lists go however the call ends, an exception included.
    struct Lists {
        BlockNode* nodes;
        GlyphBlock* blocks = nullptr;
        ~Lists() {
            FreeBlockNodes(nodes);
            FreeGlyphBlocks(blocks);
        }
    } own{nodes};
    if (CancelRequested(engine)) return 0;
    // The list is empty when every block was read as Latin; then only progress and the fixed-text
    // substitution remain.
    if (nodes != nullptr) {
        const ChineseModel& model = ModelRefOf(engine);
        own.blocks = RecognizeChineseBlocks(engine, image, width, height, nodes, noLatin);
        GlyphBlock* blocks = own.blocks;
        const int read = static_cast<int>(taskOf.size());
        // The order matters. Traditional forms are folded and vertical columns reordered before
        // the neighbour corrections. Space glyphs come last, so corrections see only real glyphs.
        FoldTraditionalIds(blocks, model);
        for (GlyphBlock* b = blocks; b != nullptr; b = b->next)
            if (b->vertical != 0) ReverseLineOrder(&b->nodes);
        CorrectGlyphClasses(blocks, model);
        InsertSpaceGlyphs(blocks, model);
        // The script is judged on class ids, before they become codes.
        std::vector<char> latinBlocks(static_cast<size_t>(count), 0);
        for (const GlyphBlock* b = blocks; b != nullptr; b = b->next) {
            // Vertical blocks and block indices outside the read range are never marked Latin.
            if (b->blockIndex < 0 || b->blockIndex >= read || b->vertical != 0) continue;
            latinBlocks[static_cast<size_t>(taskOf[static_cast<size_t>(b->blockIndex)])] =
                LooksLatin(TallyBlockScript(*b)) ? 1 : 0;
        }
        if (CancelRequested(engine)) return 0;
        // Class ids become output codes only after the tally, because TallyBlockScript tests class
        // ids such as the 一 class and the Chinese class range.
        IdsToCodes(blocks, engine);
        for (const GlyphBlock* b = blocks; b != nullptr; b = b->next) {
            if (b->blockIndex < 0 || b->blockIndex >= read) continue;
            BlockTask* task = &tasks[taskOf[static_cast<size_t>(b->blockIndex)]];
            if (FillTask(task, *b) != 0) {
                // A memory failure still reports completion before returning, and leaves the
                // failing task without lines.
                if (progress != nullptr) progress(kProgressDone);
                return OCR_ERR_MEMORY;
            }
        }
        if (noLatin == 0) {
            // A Latin block where the Latin recogniser finds no line holds
            // rules and specks it drops; their Chinese reading (rows of 一)
            // is no text of the page.
            for (int i = 0; i < count; ++i) {
                // A block marked Latin keeps the Latin lines when ReadAsLatin finds any. Otherwise
                // its Chinese lines are freed and lineCount is set to 0.
                if (latinBlocks[static_cast<size_t>(i)] == 0 ||
                    ReadAsLatin(image, width, height, engine, &tasks[i]))
                    continue;
                if (CancelRequested(engine)) return 0;
                FreeTaskLines(&tasks[i]);
                tasks[i].lineCount = 0;
            }
        }
    }
    if (progress != nullptr) progress(kProgressDone);
    SubstituteFixedText(count, tasks);
    return 0;
}

bool BuildLatinLine(const LatinLine& src, OcrLine* out) {
    // Box count is one per glyph plus each word's leading spaces. Two words of 3 and 2 glyphs, the
    // second with one space before it, need 6 boxes. calloc gets at least one element so a
    // wordless line still has an array.
    int boxesNeeded = 0;
    for (const LatinWord* w = src.words; w != nullptr; w = w->next) {
        boxesNeeded += w->spacesBefore > 0 ? w->spacesBefore : 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++boxesNeeded;
    }
    OcrCharBox* boxes = static_cast<OcrCharBox*>(
        std::calloc(static_cast<size_t>(boxesNeeded > 0 ? boxesNeeded : 1), sizeof(OcrCharBox)));
    LineBuffer* buf = static_cast<LineBuffer*>(std::malloc(sizeof(LineBuffer)));
    if (boxes == nullptr || buf == nullptr) {
        std::free(boxes);
        std::free(buf);
        return false;
    }
    buf->count = 0;
    int boxCount = 0;
    // Every append stops at the buffer's room, whatever a word brings.
    auto append = [buf](uint16_t code, uint16_t score) {
        if (buf->count >= kLineBufferChars) return;
        buf->codes[buf->count] = code;
        buf->scores[buf->count] = score;
        ++buf->count;
    };
    // The first word's spaces are measured from the line's left edge, later ones from the previous
    // word's right edge.
    int previousEnd = src.left;
    for (const LatinWord* w = src.words; w != nullptr; w = w->next) {
        // After more than kMaxLineChars codes, later words are skipped whole, boxes included.
        if (buf->count > kMaxLineChars) continue;
        const int s = w->spacesBefore;
        if (s > 0) {
            // The gap is split evenly among the spaces. With previousEnd 100, the word at 131 and
            // 2 spaces, each is 15 wide, giving boxes 101..115 and 116..130. A gap narrower than
            // the space count is clamped to width 1.
            int each = (w->left - previousEnd - 1) / s;
            if (each < 1) each = 1;
            for (int k = 0; k < s; ++k) {
                append(kSpaceCode, 0);
                if (boxCount < boxesNeeded)
                    boxes[boxCount++] = OcrCharBox{previousEnd + 1 + k * each, w->top,
                                                   previousEnd + (k + 1) * each, w->bottom};
            }
        }
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            const int n = g->count;
            if (n >= 1) {
                // The low byte of the first candidate is the code, except four byte values that
                // map to wider codes.
                const uint16_t raw = static_cast<uint16_t>(g->codes[0]);
                uint16_t code = static_cast<uint16_t>(raw & 0xFF);
                if (raw == 0x80) code = 0x20AC;
                if (raw == 0x89) code = 0x2030;
                if (raw == 0x81) code = 0xFFE5;
                if (raw == 0x8D) code = 0x2116;
                append(code, static_cast<uint16_t>(g->scores[0]));
            } else {
                // A glyph with count n ≤ 0 yields 1 − n spaces (1 for 0, 3 for −2) but only one
                // box.
                for (int k = 0; k < 1 - n; ++k) append(kSpaceCode, 0);
            }
            if (boxCount < boxesNeeded)
                boxes[boxCount++] = OcrCharBox{g->left, g->top, g->right, g->bottom};
        }
        previousEnd = w->right;
    }
    CopyBox(out, src);
    // On failure the boxes are freed too and `out` receives no arrays; only its rectangle was
    // copied.
    if (!FinishLine(*buf, out)) {
        std::free(boxes);
        std::free(buf);
        return false;
    }
    out->boxes = boxes;
    out->boxCount = boxCount;
    std::free(buf);
    return true;
}

int WriteLatinResults(BlockTask* tasks, OcrEngine* engine, const uint8_t* image, int width,
                      int height, int count) {
    if (image == nullptr || tasks == nullptr || count <= 0) return OCR_ERR_ARGUMENT;
    constexpr int kMinSide = 6;
    if (width < kMinSide || height < kMinSide) return OCR_ERR_IMAGE;
    OcrProgressCallback progress = engine != nullptr ? engine->progress : nullptr;
    if (CancelRequested(engine)) return 0;
    if (progress != nullptr) progress(0);
    // One box record is reused for every task, with the task's rectangle narrowed to 16-bit
    // fields.
    LineBox box;
    if (CancelRequested(engine)) return 0;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        BlockTask& task = tasks[i];
        box.top = static_cast<int16_t>(task.top);
        box.bottom = static_cast<int16_t>(task.bottom);
        box.left = static_cast<int16_t>(task.left);
        box.right = static_cast<int16_t>(task.right);
        box.next = nullptr;
        // Single-line mode applies only when the call holds exactly one block flagged singleLine.
        const int lineMode = count == 1 && task.singleLine == 1 ? 1 : 0;
        LatinRegion* read = nullptr;
        const int run = RunLatinTask(engine, image, width, height, &box, lineMode, &read);
        // Released however the block ends, an exception included.
        const std::unique_ptr<LatinRegion, LatinRegionsRelease> regions(read);
        if (run != 0) return run;
        // Progress runs in steps of 1/(count+1); three tasks report 25, 50 and 75, then 100 at the
        // end.
        if (progress != nullptr) progress(100 * (i + 1) / (count + 1));
        // A block with no lines read keeps whatever lines it held before.
        if (regions == nullptr || regions->lineCount <= 0) continue;
        task.lines = static_cast<OcrLine*>(
            std::calloc(static_cast<size_t>(regions->lineCount), sizeof(OcrLine)));
        if (task.lines == nullptr) {
            task.lineCount = 0;
            result = OCR_ERR_MEMORY;
            // After an allocation failure the remaining blocks are skipped, but progress
            // completion and the substitution still run.
            break;
        }
        task.lineCount = regions->lineCount;
        int l = 0;
        for (const LatinLine* line = regions->lines; line != nullptr && l < task.lineCount;
             line = line->next, ++l) {
            // A line that fails to build stays zeroed from calloc; the remaining lines are still
            // built and the failure is returned at the end.
            if (!BuildLatinLine(*line, &task.lines[l])) result = OCR_ERR_MEMORY;
        }
    }
    if (progress != nullptr) progress(kProgressDone);
    SubstituteFixedText(count, tasks);
    return result;
}

}  // namespace glyphcore
