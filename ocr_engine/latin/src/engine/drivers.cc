// The Latin recogniser's entry points and drivers.
//
// Method: line finding gives one region per box with its lines and their
// provisional word boxes; each line is cut into a strip, the strip into word
// columns, and every word column is segmented into classified glyphs. The
// words of each line are then rebuilt from the gaps between their glyphs,
// post-processed and checked against the lexicon. Adapted templates are
// cleared at every call, so nothing learnt on one page carries into the next;
// a region read that its caller marks as going on with the same page starts
// from the page templates its earlier regions left.
#include "glyphcore_latin/engine/drivers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "box_union.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/resegment.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "glyphcore_latin/glyphs/slant.h"
#include "glyphcore_latin/lattice/rerecognize.h"
#include "glyphcore_latin/lines/line_finding.h"
#include "glyphcore_latin/lines/strip.h"
#include "glyphcore_latin/lines/word_gaps.h"
#include "glyphcore_latin/words/accents.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/postprocess.h"
#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"
#include "list_copy.h"

namespace glyphcore {

namespace {

bool Cancelled(const LatinState* s) { return s->call.cancel != nullptr && s->call.cancel() != 0; }

void ClearCallbacks(LatinState* s) {
    s->call.cancel = nullptr;
    s->call.progress = nullptr;
}

void ClearAdaptedTemplates(LatinState* s) {
    std::memset(s->call.templateCounts, 0, sizeof(s->call.templateCounts));
    std::memset(s->call.templates, 0, sizeof(s->call.templates));
    std::memset(s->call.templateProperties, 0, sizeof(s->call.templateProperties));
    std::memset(s->call.borrowed, 0, sizeof(s->call.borrowed));
}

void TakePageTemplates(LatinState* s) {
    if (s->call.carryTemplates == 0) return;
    const PageTemplates& p = s->engine.page;
    for (int i = 0; i < kTemplateSlots; ++i) {
        if (p.counts[i] < s->engine.templateSampleLimit) continue;
        s->call.templateCounts[i] = p.counts[i];
        s->call.borrowed[i] = 1;
        std::memcpy(s->call.templateProperties[i], p.properties[i], sizeof(p.properties[i]));
        std::memcpy(s->call.templates[i], p.templates[i], sizeof(p.templates[i]));
    }
}

void ResetReferenceLines(LatinState* s) {
    s->word.lineHypothesis.ascender = kUnknownLine;
    s->word.lineHypothesis.xLine = kUnknownLine;
    s->word.lineHypothesis.base = kUnknownLine;
    s->word.lineHypothesis.descender = kUnknownLine;
}

void BindImage(LatinState* s, const uint8_t* image, int width, int height) {
    s->call.image = image;
    s->call.width = static_cast<int16_t>(width);
    s->call.height = static_cast<int16_t>(height);
}

// The mark list also holds the stretch images that segmentation keeps for the
// second pass of the current word.
bool CreateMarkList(LatinState* s) {
    PtrVector* v = NewPtrVector();
    if (v == nullptr) return false;
    s->call.markList = v;
    s->word.binding.stretches = v;
    return true;
}

void ReleaseMarkList(LatinState* s) {
    ClearPtrVector(s->call.markList);
    s->call.markList = nullptr;
    s->word.binding.stretches = nullptr;
}

// Frees with std::free what the recogniser's C-style allocations hand out, so
// that an exception thrown while a line is read leaks none of its buffers.
struct FreeWith {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, FreeWith>;
struct RangesFree {
    void operator()(WordRange* r) const { FreeWordRanges(r); }
};

void SemicolonsToColons(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* l = r->lines; l != nullptr; l = l->next) LoneSemicolonsToColons(l);
}

void FinishLine(LatinLine* line) {
    int words = 0, marked = 0;
    FinishLineWords(line, &words, &marked);
}

// The word-level passes that close both drivers, once the words and the
// lexicon's readings stand; one list so the drivers cannot drift apart.
void SettleWordReadings(LatinRegion* regions, const uint8_t* image, int width, int height,
                        LatinState* state) {
    DropLoneSpecks(regions);
    TailedVsToYs(regions, image, width, height);
    HooklessFsBeforeIs(regions, image, width, height);
    DottedCommasToSemicolons(regions, image, width, height);
    DottedStemsToIs(regions, image, width, height, state->engine.lexicon);
    StandingJsToIs(regions, state->engine.lexicon);
    StemsAfterSmallLetters(regions, image, width, height);
    RereadLettersForWords(regions, image, width, height, state);
    JoinWordsSplitAtBreaks(regions, state->engine.lexicon);
    SettleLetterCase(regions);
    SettleWordClasses(regions, state->engine.lexicon);
    DropOpeningStops(regions);
    ReadAccentsOverVowels(regions, image, width, height);
}

// A copy of the box list (shorter when memory runs out); null for none.
LineBox* CopyBoxes(const LineBox* boxes) {
    LineBox* head = nullptr;
    LineBox** tail = &head;
    for (const LineBox* b = boxes; b != nullptr; b = b->next) {
        auto* c = static_cast<LineBox*>(std::malloc(sizeof(LineBox)));
        if (c == nullptr) break;
        *c = *b;
        c->next = nullptr;
        *tail = c;
        tail = &c->next;
    }
    return head;
}

void FreeBoxes(LineBox* boxes) { FreeNodeList(boxes); }
struct BoxesFree {
    void operator()(LineBox* b) const { FreeBoxes(b); }
};

// Keeps only the tallest line of every region (the first among equals).
void KeepTallestLines(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next) {
        if (r->lines == nullptr || r->lines->next == nullptr) continue;
        LatinLine* best = r->lines;
        for (LatinLine* l = r->lines->next; l != nullptr; l = l->next)
            if (l->bottom - l->top > best->bottom - best->top) best = l;
        LatinLine* l = r->lines;
        while (l != nullptr) {
            LatinLine* next = l->next;
            if (l != best) {
                l->next = nullptr;
                FreeLatinLines(l);
            }
            l = next;
        }
        best->next = nullptr;
        r->lines = best;
        r->lineCount = 1;
    }
}

// A range of a strip that comes back unread over more than this many strip
// heights, and over most of its width, was lost whole.
constexpr int kLostRangeHeights = 3;
constexpr int kLostShareNum = 3, kLostShareDen = 4;
// A range lost whole is cut at its blank column runs at least this share of
// its widest (a word space beside the gaps inside broken letters).
constexpr int kCutGapNum = 2, kCutGapDen = 3;
constexpr int kMinCutGap = 2;
// A range is cut at most this many times over, a part in its parts.
constexpr int kMaxLostCuts = 3;

bool LostWholeRange(const LatinWord* w, int stripHeight) {
    int lost = 0, left = -1, right = -1;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        if (left < 0 || g->left < left) left = g->left;
        right = std::max<int>(right, g->right);
        if (g->count > 0 && g->codes[0] == kUnreadableCode) lost += g->right - g->left + 1;
    }
    return lost > kLostRangeHeights * stripHeight &&
           kLostShareDen * lost > kLostShareNum * (right - left + 1);
}

// Words read again keep their reading when letters are half their glyphs or
// more (a worn line's broken letters read as marks too).
constexpr int kLettersNum = 1, kLettersDen = 2;

bool MostlyLetters(const LatinWord* words) {
    int letters = 0, glyphs = 0;
    for (const LatinWord* w = words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            ++glyphs;
            letters += g->count > 0 && IsLetter(g->codes[0]) ? 1 : 0;
        }
    return glyphs > 0 && kLettersDen * letters >= kLettersNum * glyphs;
}

bool BlankStripColumn(const uint8_t* strip, int stripWidth, int stripHeight, int x) {
    const int stride = PackedStride(stripWidth);
    const uint8_t bit = static_cast<uint8_t>(0x80u >> (x & 7));
    for (int y = 0; y < stripHeight; ++y)
        if (strip[static_cast<size_t>(y) * stride + x / 8] & bit) return false;
    return true;
}

// The columns first..last cut at the blank runs between their ink that are
// at least two thirds as wide as the widest; nothing when there is none.
std::vector<std::pair<int16_t, int16_t>> CutAtWidestGaps(const uint8_t* strip, int stripWidth,
                                                         int stripHeight, int first, int last) {
    std::vector<std::pair<int, int>> gaps;  // blank runs between ink
    int inkFirst = -1, inkLast = -1, run = -1;
    for (int x = first; x <= last && x < stripWidth; ++x) {
        if (BlankStripColumn(strip, stripWidth, stripHeight, x)) {
            if (run < 0) run = x;
            continue;
        }
        if (inkFirst < 0) inkFirst = x;
        if (run >= 0 && inkLast >= 0) gaps.push_back({run, x - 1});
        run = -1;
        inkLast = x;
    }
    std::vector<std::pair<int16_t, int16_t>> parts;
    if (inkFirst < 0 || gaps.empty()) return parts;
    int widest = 0;
    for (const auto& [a, b] : gaps) widest = std::max(widest, b - a + 1);
    const int least = std::max(kMinCutGap, kCutGapNum * widest / kCutGapDen);
    int from = first;
    for (const auto& [a, b] : gaps) {
        if (b - a + 1 < least) continue;
        parts.push_back({static_cast<int16_t>(from), static_cast<int16_t>(a)});
        from = b;
    }
    parts.push_back({static_cast<int16_t>(from), static_cast<int16_t>(last)});
    return parts;
}

// A word of copies of the first n work glyphs (fewer when memory runs out).
LatinWord* MakeWord(const LatinGlyph* records, int n) {
    auto* word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (word == nullptr) return nullptr;
    LatinGlyph** tail = &word->glyphs;
    for (int i = 0; i < n; ++i) {
        auto* g = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
        if (g == nullptr) break;
        *g = records[i];
        g->next = nullptr;
        *tail = g;
        tail = &g->next;
        ++word->glyphCount;
    }
    word->spacesBefore = 1;
    return word;
}

// A word image cut from a line strip: its packed bits and width, the strip
// column of its first column, and the shear that stood it upright (slant 0
// for none).
struct ColumnImage {
    const uint8_t* bits;
    int width;
    int start;
    double slant;
    int shift;
};

// Segments a word image into *glyphs glyph records, and links the word they
// make at *tail with its second pass done; null when the image holds no
// glyphs or memory runs out (*glyphs may still count glyphs then). Glyph boxes
// of a sheared image go back to the page at their middle row.
LatinWord* ReadWordImage(const ColumnImage& image, int stripHeight, const StripBox& box,
                         const WordRange& range, LatinGlyph* records, LatinState* state,
                         LatinLine* line, LatinWord** tail, int* glyphs) {
    state->word.origin[0] = static_cast<int16_t>(image.start + box.left);
    state->word.origin[1] = box.top;
    ResetReferenceLines(state);
    ResetPtrVector(state->call.markList);
    ClearClassResultCache(state);
    ResetCharMap(state);
    WordExtent extent{};
    const int n = SegmentLatinWord(records, state, image.bits, image.width, stripHeight, &extent);
    *glyphs = n;
    if (n == 0) return nullptr;
    for (int i = 0; i < n; ++i) {
        LatinGlyph& g = records[i];
        const int back = image.slant == 0 ? 0
                                          : UnshearOffset((g.top + g.bottom) / 2, stripHeight,
                                                          image.slant, image.shift);
        g.top = static_cast<int16_t>(g.top + box.top);
        g.bottom = static_cast<int16_t>(g.bottom + box.top);
        g.left = static_cast<int16_t>(g.left + back + image.start + box.left);
        g.right = static_cast<int16_t>(g.right + back + image.start + box.left);
    }
    LatinWord* word = MakeWord(records, n);
    if (word == nullptr) return nullptr;
    word->top = static_cast<int16_t>(extent.top + box.top);
    word->bottom = static_cast<int16_t>(extent.bottom + box.top);
    // Strip columns, as the second pass takes them; the gap split rebuilds the
    // words from the glyph boxes.
    word->left = range.first;
    word->right = range.last;
    *tail = word;
    *glyphs += ResegmentLatinWord(line, word, records, state);
    if (image.slant != 0)
        for (LatinGlyph* g = word->glyphs; g != nullptr; g = g->next) g->flags |= kGlyphSheared;
    return word;
}

// How sure a reading of a word image is: the letters of its words that the
// lexicon knows (words part where glyph boxes stand a word space apart), and
// the mean first score of its glyphs.
struct Sureness {
    int known;
    int meanScore;
};

Sureness ReadingSureness(const LatinWord* w, const LatinState* state) {
    constexpr int kWordSpaceColumns = 6;
    constexpr int kMaxWordLetters = 32;
    Sureness r{0, kUnreadScore};
    long sum = 0;
    int n = 0, len = 0;
    char text[kMaxWordLetters];
    auto close = [&]() {
        if (len >= 2 && len <= kMaxWordLetters &&
            LexiconLookup(text, state->engine.lexicon, len) > 0)
            r.known += len;
        len = 0;
    };
    const LatinGlyph* before = nullptr;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        sum += std::min<int>(g->scores[0], kUnreadScore);
        ++n;
        if (before != nullptr && g->left - before->right > kWordSpaceColumns) close();
        before = g;
        const int c = Code(g);
        if (!IsLetter(c)) {
            close();
            continue;
        }
        if (len < kMaxWordLetters) text[len] = static_cast<char>(LowerLetter(c));
        ++len;
    }
    close();
    if (n > 0) r.meanScore = static_cast<int>(sum / n);
    return r;
}

// Whether a mark a worn letter's piece reads as stands inside the word with
// a letter beside it.
bool HoldsMarkBetweenLetters(const LatinWord* w) {
    const LatinGlyph* before = nullptr;
    bool letterBefore = false;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        const int c = Code(g);
        const LatinGlyph* after = g->next;
        if (letterBefore && after != nullptr && CodeIn(c, kWornPieceMarks) &&
            (IsLetter(Code(before)) || IsLetter(Code(after))))
            for (const LatinGlyph* h = after; h != nullptr; h = h->next)
                if (IsLetter(Code(h))) return true;
        letterBefore = letterBefore || IsLetter(c);
        before = g;
    }
    return false;
}

// Whether the sheared reading a is surer than the upright reading b of the
// same ink: no fewer letters in known words and a better mean score, clearly
// better when it knows no more. An italic face the model knows reads better
// as it stands; upright type that only seemed to lean, about as well.
bool SurerReading(const LatinWord* a, const LatinWord* b, const LatinState* state) {
    constexpr int kClearlyBetter = 25;
    const Sureness x = ReadingSureness(a, state), y = ReadingSureness(b, state);
    if (x.known < y.known) return false;
    if (x.known > y.known) return x.meanScore <= y.meanScore;
    return x.meanScore + kClearlyBetter < y.meanScore;
}

// Whether sheared reading a, at a lesser shear, is surer than sheared
// reading b: more letters in known words, or as many and a clearly better
// mean score, since an oblique face leans by just what the measure sees.
bool SurerSheared(const LatinWord* a, const LatinWord* b, const LatinState* state) {
    constexpr int kClearlyBetter = 20;
    const Sureness x = ReadingSureness(a, state), y = ReadingSureness(b, state);
    if (x.known != y.known) return x.known > y.known;
    return x.meanScore + kClearlyBetter < y.meanScore;
}

// What reading a word leaves for the words after it (the templates the call
// and the page adapt, the word's line hypothesis, case class and pass flags),
// kept aside while the word is read a second way, so that the words after it
// go on from the kept reading alone.
struct ReadingTraces {
    uint8_t counts[kTemplateSlots];
    uint8_t properties[kTemplateSlots][4];
    uint8_t templates[kTemplateSlots][kLatinVectorBytes];
    uint8_t borrowed[kTemplateSlots];
    PageTemplates page;
    LineHypothesis lineHypothesis;
    int32_t passFlags, splitPathCount;
    uint8_t secondPassFlag, caseClass, oldStyleDigits;
    int16_t inkBounds[4];

    void Take(const LatinState& s) {
        std::memcpy(counts, s.call.templateCounts, sizeof(counts));
        std::memcpy(properties, s.call.templateProperties, sizeof(properties));
        std::memcpy(templates, s.call.templates, sizeof(templates));
        std::memcpy(borrowed, s.call.borrowed, sizeof(borrowed));
        page = s.engine.page;
        lineHypothesis = s.word.lineHypothesis;
        passFlags = s.line.passFlags;
        splitPathCount = s.word.splitPathCount;
        secondPassFlag = s.word.secondPassFlag;
        caseClass = s.word.caseClass;
        oldStyleDigits = s.word.oldStyleDigits;
        std::memcpy(inkBounds, s.word.inkBounds, sizeof(inkBounds));
    }
    void GiveTemplates(LatinState* s) const {
        std::memcpy(s->call.templateCounts, counts, sizeof(counts));
        std::memcpy(s->call.templateProperties, properties, sizeof(properties));
        std::memcpy(s->call.templates, templates, sizeof(templates));
        std::memcpy(s->call.borrowed, borrowed, sizeof(borrowed));
        s->engine.page = page;
    }
    void Give(LatinState* s) const {
        GiveTemplates(s);
        s->word.lineHypothesis = lineHypothesis;
        s->line.passFlags = passFlags;
        s->word.splitPathCount = splitPathCount;
        s->word.secondPassFlag = secondPassFlag;
        s->word.caseClass = caseClass;
        s->word.oldStyleDigits = oldStyleDigits;
        std::memcpy(s->word.inkBounds, inkBounds, sizeof(inkBounds));
    }
};

// The shears a leaning word is read at, as shares of its measured lean: the
// stems of old italic lean less than its joins and swashes, which the
// measure also sees, by as much as half in a word of few stems.
constexpr double kLeanShares[] = {1.0, 0.8, 0.65, 0.5};

// Reads strip columns piece.first..piece.last as a word linked at *tail, and
// moves *tail past it; returns its glyph count. A leaning piece is read
// upright and sheared upright by its lean and by shares of it, and keeps
// the surest reading.
int ReadWordColumns(const SlantPiece& piece, const uint8_t* strip, int stripWidth, int stripHeight,
                    const StripBox& box, LatinGlyph* records, LatinState* state, LatinLine* line,
                    LatinWord*** tail) {
    int16_t start = piece.first, end = piece.last;
    Owned<uint8_t> wordImage(CutWordImage(stripHeight, &end, &start, strip, stripWidth));
    if (wordImage == nullptr) return 0;
    const WordRange range{0, static_cast<int16_t>(stripHeight - 1), piece.first, piece.last,
                          nullptr};
    const int wordWidth = end - start + 1;
    // Kept for every word: a worn one is read again from the same start.
    const auto before = std::make_unique<ReadingTraces>();
    before->Take(*state);
    int n = 0;
    LatinWord* word = ReadWordImage({wordImage.get(), wordWidth, start, 0, 0}, stripHeight, box,
                                    range, records, state, line, *tail, &n);
    bool sheared = false;
    if (piece.slant != 0 && word != nullptr) {
        auto kept = std::make_unique<ReadingTraces>();
        kept->Take(*state);
        for (const double share : kLeanShares) {
            const double slant = piece.slant * share;
            int shearedWidth = 0, shift = 0;
            Owned<uint8_t> image(ShearWordImage(wordImage.get(), wordWidth, stripHeight, slant,
                                                &shearedWidth, &shift));
            if (image == nullptr) break;
            before->Give(state);
            **tail = nullptr;
            int m = 0;
            LatinWord* other =
                ReadWordImage({image.get(), shearedWidth, start, slant, shift}, stripHeight, box,
                              range, records, state, line, *tail, &m);
            const bool surer = other != nullptr && (sheared ? SurerSheared(other, word, state)
                                                            : SurerReading(other, word, state));
            if (surer) {
                FreeLatinWords(word);
                word = other;
                n = m;
                sheared = true;
                kept->Take(*state);
            } else {
                FreeLatinWords(other);
            }
        }
        kept->Give(state);
        // Sheared italic is no sample of the page's upright letters.
        if (sheared) before->GiveTemplates(state);
        **tail = word;
    }
    // Marks between letters are what a worn letter's pieces read as: the
    // word is searched again with the wider joining gap of worn print, and
    // that reading stands only where it is surer.
    if (!sheared && word != nullptr && HoldsMarkBetweenLetters(word)) {
        const auto kept = std::make_unique<ReadingTraces>();
        kept->Take(*state);
        before->Give(state);
        **tail = nullptr;
        state->word.wornGapFlag = 1;
        int m = 0;
        LatinWord* other = ReadWordImage({wordImage.get(), wordWidth, start, 0, 0}, stripHeight,
                                         box, range, records, state, line, *tail, &m);
        state->word.wornGapFlag = 0;
        if (other != nullptr && SurerReading(other, word, state)) {
            FreeLatinWords(word);
            word = other;
            n = m;
            // Letters joined over a wide gap are no samples of the page's
            // letters.
            kept->GiveTemplates(state);
        } else {
            FreeLatinWords(other);
            kept->Give(state);
        }
        **tail = word;
    }
    if (word != nullptr) *tail = &word->next;
    return n;
}

}  // namespace

int RecognizeLatinLine(const uint8_t* image, int width, int height, LatinLine* line,
                       const LatinLine* previousLine, LatinState* state, int32_t boxRows,
                       int32_t boxColumns) {
    Owned<LatinGlyph> owned(
        static_cast<LatinGlyph*>(std::calloc(kMaxWordGlyphs, sizeof(LatinGlyph))));
    LatinGlyph* records = owned.get();
    Owned<uint8_t> strip;
    StripBox box{};
    {
        Owned<int16_t> upper(
            static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(width, 1))));
        Owned<int16_t> lower(
            static_cast<int16_t*>(std::malloc(sizeof(int16_t) * std::max(width, 1))));
        if (records == nullptr || upper == nullptr || lower == nullptr) return 0;
        LineStripLimits(previousLine, upper.get(), lower.get(), line, height, width);
        uint8_t* bits = nullptr;
        CollectLatinLineStrip(image, width, height, line->words, &bits, &box, upper.get(),
                              lower.get(), PackPair(line->top, line->bottom),
                              PackPair(line->left, line->right), boxRows, boxColumns);
        strip.reset(bits);
    }
    if (strip == nullptr) return 0;
    FreeLatinWords(line->words);
    line->words = nullptr;
    state->line.currentLine = line;

    const int stripWidth = box.right - box.left + 1;
    const int stripHeight = box.bottom - box.top + 1;
    const std::unique_ptr<WordRange, RangesFree> ranges(
        FindWordColumns(strip.get(), stripWidth, stripHeight));
    int result = 0, words = 0;
    LatinWord** tail = &line->words;
    // Reads the strip columns first..last, piece by lean, as words; the link
    // that holds the first, null when none was read.
    auto read = [&](int16_t first, int16_t last) -> LatinWord** {
        LatinWord** at = nullptr;
        for (const SlantPiece& piece :
             SlantPieces(strip.get(), stripWidth, stripHeight, first, last)) {
            LatinWord** link = tail;
            const int n = ReadWordColumns(piece, strip.get(), stripWidth, stripHeight, box, records,
                                          state, line, &tail);
            if (n == 0) continue;
            ++words;
            result += n;
            if (at == nullptr && *link != nullptr) at = link;
        }
        return at;
    };
    // A line set tight (a paragraph's last, unjustified) is one column range
    // whose pieces, in worn print, are too many to segment at once: it comes
    // back unread, and is read again cut at its word spaces. A speck beyond
    // the line's end leaves the widest gap there, so a part that comes back
    // unread whole is cut again at its own widest gaps.
    auto readCut = [&](auto& self, int16_t first, int16_t last, int depth) -> void {
        LatinWord** at = read(first, last);
        if (at == nullptr || (*at)->next != nullptr || !LostWholeRange(*at, stripHeight)) return;
        const std::vector<std::pair<int16_t, int16_t>> parts =
            CutAtWidestGaps(strip.get(), stripWidth, stripHeight, first, last);
        if (parts.size() <= 1) return;
        LatinWord* lost = *at;
        const int wordsBefore = words;
        *at = nullptr;
        tail = at;
        --words;
        for (const auto& [from, to] : parts) {
            if (depth + 1 < kMaxLostCuts) {
                self(self, from, to, depth + 1);
            } else {
                read(from, to);
            }
        }
        // What a drawing or a photograph leaves reads as marks and stays
        // unread.
        if (*at == nullptr || !MostlyLetters(*at)) {
            FreeLatinWords(*at);
            *at = lost;
            tail = &lost->next;
            words = wordsBefore;
        } else {
            lost->next = nullptr;
            FreeLatinWords(lost);
        }
    };
    for (WordRange* range = ranges.get(); range != nullptr; range = range->next) {
        readCut(readCut, range->first, range->last, 0);
        if (Cancelled(state)) break;
    }
    line->wordCount = static_cast<int16_t>(words);
    line->top = std::max<int16_t>(box.top, 0);
    line->bottom = box.bottom >= height ? static_cast<int16_t>(height - 1) : box.bottom;
    line->left = box.left;
    line->right = box.right;
    return result;
}

int RecognizeLatinLineSet(LatinRegion* regions, const uint8_t* image, int width, int height,
                          const LineBox* boxes, LatinState* state) {
    ResetReferenceLines(state);
    ResetCharMap(state);
    int total = 0;
    for (const LatinRegion* r = regions; r != nullptr; r = r->next)
        for (const LatinLine* l = r->lines; l != nullptr; l = l->next) ++total;
    int sum = 0, done = 0;
    const LineBox* box = boxes;
    for (LatinRegion* r = regions; r != nullptr && box != nullptr; r = r->next, box = box->next) {
        const LatinLine* previous = nullptr;
        for (LatinLine* l = r->lines; l != nullptr; previous = l, l = l->next) {
            sum += RecognizeLatinLine(image, width, height, l, previous, state,
                                      PackPair(box->top, box->bottom),
                                      PackPair(box->left, box->right));
            GrowBoxOver(r, *l);
            if (l->words != nullptr) {
                int16_t top = l->words->top, bottom = l->words->bottom;
                for (const LatinWord* w = l->words; w != nullptr; w = w->next) {
                    top = std::min(top, w->top);
                    bottom = std::max(bottom, w->bottom);
                }
                l->top = top;
                l->bottom = bottom;
            }
            if (Cancelled(state)) return sum;
            ++done;
            const int step = kProgressSteps * done / total;
            if (state->call.progress != nullptr && step != kProgressSteps * (done - 1) / total)
                state->call.progress(kProgressLinesFound + kProgressStepSize * step);
            if (Cancelled(state)) return sum;
        }
    }
    return sum;
}

LatinRegion* RecognizeLatinRegion(LatinState* state, int height, LatinRegionStats** statsOut,
                                  const uint8_t* image, int width, const LineBox* boxes) {
    *statsOut = nullptr;
    BindImage(state, image, width, height);
    state->call.lineMode = 0;
    ClearAdaptedTemplates(state);
    TakePageTemplates(state);
    if (!CreateMarkList(state)) return nullptr;
    LatinRegion* regions = nullptr;
    LatinRegionStats* stats = nullptr;
    auto abandon = [&]() -> LatinRegion* {
        ReleaseMarkList(state);
        FreeLatinRegions(regions);
        FreeLatinRegionStats(stats);
        ClearCallbacks(state);
        return nullptr;
    };
    try {
        regions = FindLatinLines(boxes, image, width, height, state);
        if (regions == nullptr) return abandon();
        if (state->call.progress != nullptr) state->call.progress(kProgressLinesFound);
        if (Cancelled(state)) return abandon();
        const int total = RecognizeLatinLineSet(regions, image, width, height, boxes, state);
        if (Cancelled(state)) return abandon();
        SplitLinesIntoWords(regions);
        if (Cancelled(state)) return abandon();
        stats = PostprocessLatinLines(regions, state);
        RefineLineWords(regions, image, width, &FinishLine);
        if (Cancelled(state)) return abandon();
        ReleaseMarkList(state);
        ClearCallbacks(state);
        if (total == 0) return abandon();
        ApplyLexicon(regions, state);
        RerecognizeLatinWords(regions, stats, image, width, state);
        TakeBrokenStrokeWords(regions, state->engine.lexicon);
        RereadLettersInNumbers(regions, image, width, height, state);
        SemicolonsToColons(regions);
        RefineLineWords(regions, image, width, &FinishLine);
        SettleWordReadings(regions, image, width, height, state);
    } catch (...) {
        // Out of memory (or a callback's own exception): nothing of the call
        // stays behind, and the state keeps no callbacks of a call that ended.
        abandon();
        throw;
    }
    *statsOut = stats;
    return regions;
}

LatinRegion* RecognizeLatinLines(const uint8_t* image, int width, int height, const LineBox* boxes,
                                 LatinState* state) {
    ClearAdaptedTemplates(state);
    if (!CreateMarkList(state)) return nullptr;
    LatinRegion* regions = nullptr;
    LatinRegionStats* stats = nullptr;
    try {
        {
            const std::unique_ptr<LineBox, BoxesFree> copy(CopyBoxes(boxes));
            regions = FindLatinLines(copy.get(), image, width, height, state);
        }
        if (regions == nullptr) {
            ReleaseMarkList(state);
            return nullptr;
        }
        KeepTallestLines(regions);
        const int total = RecognizeLatinLineSet(regions, image, width, height, boxes, state);
        SplitLinesIntoWords(regions);
        stats = PostprocessLatinLines(regions, state);
        RefineLineWords(regions, image, width, &FinishLine);
        ReleaseMarkList(state);
        if (total == 0) {
            FreeLatinRegions(regions);
            FreeLatinRegionStats(stats);
            return nullptr;
        }
        ApplyLexicon(regions, state);
        // A run of a few glyphs cut out of a Chinese line has no region worth
        // the re-recognition pass's statistics: re-read, fragments of
        // characters that the Chinese weighing would drop come back as
        // confident marks and stay.
        if (!state->call.runsOfChineseLine)
            RerecognizeLatinWords(regions, stats, image, width, state);
        TakeBrokenStrokeWords(regions, state->engine.lexicon);
        RereadLettersInNumbers(regions, image, width, height, state);
        SemicolonsToColons(regions);
        SettleWordReadings(regions, image, width, height, state);
    } catch (...) {
        ReleaseMarkList(state);
        FreeLatinRegions(regions);
        FreeLatinRegionStats(stats);
        throw;
    }
    FreeLatinRegionStats(stats);
    return ClearLatinWorkFlags(regions);
}

LatinRegion* RunLatinRegion(LatinState* state, LatinProgressCallback progress,
                            LatinCancelCallback cancel, const uint8_t* image, int width, int height,
                            const LineBox* boxes) {
    state->call.progress = progress;
    state->call.cancel = cancel;
    LatinRegionStats* stats = nullptr;
    LatinRegion* regions = RecognizeLatinRegion(state, height, &stats, image, width, boxes);
    if (regions != nullptr) ClearLatinWorkFlags(regions);
    FreeLatinRegionStats(stats);
    return regions;
}

LatinRegion* RunLatinLines(LatinState* state, int width, int height, const uint8_t* image,
                           const LineBox* boxes) {
    ClearCallbacks(state);
    BindImage(state, image, width, height);
    state->call.lineMode = 1;
    return RecognizeLatinLines(image, width, height, boxes, state);
}

}  // namespace glyphcore
