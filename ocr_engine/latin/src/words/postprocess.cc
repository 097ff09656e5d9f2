// The Latin post-processing driver and its line- and region-level pieces (see
// postprocess.h). Glyph and word boxes are inclusive; removing a glyph unlinks
// and frees it and lowers its word's glyph count.
//
// The driver estimates each word's text lines from its glyphs' zones and then
// runs the word rules; a lone glyph close to its neighbour word is estimated
// together with it (one glyph says little about the lines), the two chains
// linked for the estimate only and split again before the rules run.
#include "glyphcore_latin/words/postprocess.h"

#include <algorithm>
#include <cstdlib>

#include "box_union.h"
#include "glyphcore_latin/words/broken_capitals.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/word_rules.h"
#include "glyphcore_latin/words/zone_choice.h"
#include "latin_shared.h"
#include "list_copy.h"

namespace glyphcore {
namespace {

constexpr int kPercent = '%';
constexpr int kDegree = 176;
constexpr int kTallRingShare = 10;      // a ring a tenth lower than a stem stands as tall
constexpr int kJudgedHeight = 20;       // glyphs this tall tell a weak score
constexpr int kJudgedSmallHeight = 14;  // the same for x-height letters
constexpr uint32_t kKeptWordFlags = kWordMostBar | kWordMostProperty2;
constexpr uint32_t kKeptGlyphFlags = kGlyphBar | kGlyphProperty2 | kGlyphFour;
constexpr int kMinIndent = 4;     // pixels right of the line's left
constexpr int kMinCharWidth = 4;  // a smaller estimate gives no indent
constexpr int kMaxIndent = 100;   // in character widths
constexpr uint8_t kPreviousCaseAtLineStart = kCaseOrdinary;
constexpr int kCombineGapHeights = 2;  // a neighbour this many word heights away joins
constexpr int kRepairSlackDivisor = 8;
constexpr int kRepairMinSlack = 2;

template <typename Box>
bool Intersect(const Box& a, const Box& b) {
    const int wide = std::max(std::abs(a.right - b.left), std::abs(a.left - b.right)) + 1;
    const int high = std::max(std::abs(a.bottom - b.top), std::abs(a.top - b.bottom)) + 1;
    return wide < (a.right - a.left + 1) + (b.right - b.left + 1) &&
           high < (a.bottom - a.top + 1) + (b.bottom - b.top + 1);
}

bool Inside(const LatinGlyph* a, const LatinGlyph* b) {
    return a->left >= b->left && a->right <= b->right && a->top >= b->top && a->bottom <= b->bottom;
}

// Removes the glyphs that one of the two words holds inside a glyph of the other.
void RemoveShared(LatinWord* first, LatinWord* second) {
    for (LatinGlyph* g1 = first->glyphs; g1 != nullptr;) {
        LatinGlyph* nextG1 = g1->next;
        bool removed = false;
        for (LatinGlyph* g2 = second->glyphs; g2 != nullptr && !removed;) {
            LatinGlyph* nextG2 = g2->next;
            if (Inside(g1, g2)) {
                RemoveLatinGlyph(first, g1);
                removed = true;
            } else if (Inside(g2, g1)) {
                RemoveLatinGlyph(second, g2);
            }
            g2 = nextG2;
        }
        g1 = nextG1;
    }
}

}  // namespace

void MergePercentSign(LatinWord* word, LatinState* state) {
    const uint8_t* shape = state->engine.tables.shapeGroup;
    LatinGlyph* p = word->glyphs;
    while (p != nullptr && p->next != nullptr && p->next->next != nullptr) {
        LatinGlyph* s = p->next;
        LatinGlyph* q = s->next;
        const bool ringBefore = shape[Code(p)] == 'o' || Code(p) == kDegree;
        if (Code(s) == '/' && ringBefore && shape[Code(q)] == 'o' && p->right > s->left &&
            s->right > q->left && p->top + p->bottom < 2 * q->top) {
            p->codes[0] = kPercent;
            p->count = 1;
            p->flags &= ~kGlyphDoubtful;
            if (q->flags & kGlyphTouchRight) p->flags |= kGlyphTouchRight;
            p->right = q->right;
            p->bottom = q->bottom;
            p->next = q->next;
            std::free(s);
            std::free(q);
            word->glyphCount = static_cast<int16_t>(word->glyphCount - 2);
        }
        p = p->next;
    }
}

void AccumulateGlyphStats(LatinLine* line, LatinRegionStats* stats, LatinState* state) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            const int c = Code(g);
            if (g->flags & kGlyphUnexplainedInk) ++stats->flagged[c];
            if (g->flags & kGlyphTouchSides) ++stats->marked[c];
            ++stats->all[c];
            const int h = g->bottom - g->top + 1;
            const int judged =
                state->engine.tables.smallOnly[c] ? kJudgedSmallHeight : kJudgedHeight;
            if (g->scores[0] > kWeakScore && h >= judged) ++stats->doubtful[c];
        }
}

void FinishLineWords(LatinLine* line, int* words, int* marked) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        int counts[3] = {0, 0, 0};
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
            for (int i = 0; i < g->count; ++i)
                if (IsLigatureCode(g->codes[i])) g->codes[i] = g->codes[0];
            const int kept = DropRepeatedReadings(g, 0);
            for (int i = kept; i < kGlyphReadings; ++i) g->codes[i] = g->scores[i] = 0;
            static constexpr uint32_t kCounted[3] = {kGlyphBar, kGlyphProperty2, kGlyphFour};
            for (int k = 0; k < 3; ++k)
                if (g->flags & kCounted[k]) ++counts[k];
        }
        w->marked = 0;
        if (2 * counts[0] > w->glyphCount) w->flags |= kWordMostBar;
        if (2 * counts[1] > w->glyphCount) w->flags |= kWordMostProperty2;
        if (2 * counts[2] > w->glyphCount) {
            w->marked = 1;
            ++*marked;
        }
        ++*words;
    }
}

void RemoveOverlapDuplicates(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* a = r->lines; a != nullptr && a->next != nullptr; a = a->next) {
            LatinLine* b = a->next;
            if (!Intersect(*a, *b)) continue;
            for (LatinWord* w1 = a->words; w1 != nullptr; w1 = w1->next)
                for (LatinWord* w2 = b->words; w2 != nullptr; w2 = w2->next)
                    if (Intersect(*w1, *w2)) RemoveShared(w1, w2);
        }

    for (LatinRegion* r = regions; r != nullptr; r = r->next) {
        for (LatinLine** lineAt = &r->lines; *lineAt != nullptr;) {
            LatinLine* line = *lineAt;
            bool any = false;
            for (LatinWord** wordAt = &line->words; *wordAt != nullptr;) {
                LatinWord* w = *wordAt;
                if (w->glyphs == nullptr) {
                    *wordAt = w->next;
                    w->next = nullptr;
                    FreeLatinWords(w);
                    --line->wordCount;
                    continue;
                }
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    TakeOrGrowBox(w, *g, g == w->glyphs);
                TakeOrGrowBox(line, *w, !any);
                any = true;
                wordAt = &w->next;
            }
            if (line->words == nullptr) {
                *lineAt = line->next;
                line->next = nullptr;
                FreeLatinLines(line);
                --r->lineCount;
                continue;
            }
            lineAt = &line->next;
        }
    }
}

void SetLineGeometry(LatinRegion* regions, LatinState* state) {
    const CharTables& t = state->engine.tables;
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            line->left = r->left;
            LatinWord* first = line->words;
            if (first == nullptr) continue;
            line->top = first->top;
            line->bottom = first->bottom;
            for (const LatinWord* w = first->next; w != nullptr; w = w->next) {
                line->top = std::min(line->top, w->top);
                line->bottom = std::max(line->bottom, w->bottom);
            }
            first->spacesBefore = 0;
            if (first->left < line->left + kMinIndent || first->glyphs == nullptr) continue;
            const int wordHeight = first->bottom - first->top + 1;
            int sum = 0, count = 0;
            for (const LatinGlyph* g = first->glyphs; g != nullptr; g = g->next, ++count) {
                const int c = Code(g);
                const int h = g->bottom - g->top + 1;
                if (t.smallOnly[c] && !t.hasTopMark[c])
                    sum += h;
                else if ((t.tallOnly[c] || t.descenderOnly[c]) && !t.hasTopMark[c])
                    sum += h - h / 2;
                else
                    sum += wordHeight - wordHeight / 2;
            }
            const int width = sum / count;
            if (width > kMinCharWidth)
                first->spacesBefore =
                    static_cast<int16_t>(std::min(kMaxIndent, (first->left - line->left) / width));
        }
}

LatinRegion* ClearLatinWorkFlags(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                w->flags &= kKeptWordFlags;
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    g->flags &= kKeptGlyphFlags;
            }
    return regions;
}

namespace {

struct WordLines {
    LineHypothesis hyps[kHypothesisSlots];
    int found;
    int tHeight;
};

void ResetLines(WordLines* lines) {
    for (LineHypothesis& h : lines->hyps)
        h = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
    lines->found = 0;
    lines->tHeight = -1;
}

// Zone entries, zone narrowing and the line estimate over the word's glyphs.
void EstimateLines(LatinState* state, LatinWord* w, ZoneEntry* work, WordLines* lines) {
    const int n = BuildZoneEntries(work, w, state);
    ResolveGlyphZones(work, n, state);
    EstimateWordLines(w, work, n, lines->hyps, &lines->found, &lines->tHeight, state);
}

bool AmongReadings(const LatinGlyph* g, int code) {
    for (int k = 0; k < g->count && k < kGlyphReadings; ++k)
        if ((g->codes[k] & 0xff) == code) return true;
    return false;
}

// A stem among figures is a one: old-style figures set the one as a small
// capital, read 'I' with no '1' among its readings, and where the zones
// cannot place it (a two-figure number gives no lines) the zone choice makes
// it 'i' or 'l' word by word. A number whose other letters and digits are all
// figures takes every such stem as '1' alike. Without a figure, stems and
// rings that may all read as figures and stand as tall as one another are a
// number too ("10" read "lo"): a small 'o' stands lower than a stem.
void OnesAmongFigures(LatinWord* w) {
    int digits = 0, stems = 0, rings = 0, n = 0;
    bool allMayBeFigures = true;
    int stemHeight = 0, ringHeight = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n) {
        const int c = Code(g);
        if (IsDigit(c)) {
            ++digits;
        } else if (c == 'I' || c == 'l' || c == 'i') {
            ++stems;
            // A dotted 'i' reaches as high as a capital ring ("Oil").
            allMayBeFigures &= c != 'i' && AmongReadings(g, '1');
            stemHeight = std::max(stemHeight, Height(g));
        } else if (c == 'o' || c == 'O') {
            ++rings;
            allMayBeFigures &= AmongReadings(g, '0');
            ringHeight = ringHeight == 0 ? Height(g) : std::min(ringHeight, Height(g));
        } else if (IsLetter(c) || c < 32 || c >= 192) {  // class codes read as letters too
            return;
        }
    }
    if (stems == 0) return;
    const bool ringsAsTall = rings > 0 && digits == 0 && allMayBeFigures &&
                             kTallRingShare * ringHeight >= (kTallRingShare - 1) * stemHeight;
    if ((digits == 0 || rings > 0) && !ringsAsTall) return;
    n = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n) {
        const int c = Code(g);
        // An unrecognised glyph keeps its stand-in code for the later rules,
        // and a slash read as a stem its slash (the mixed-case rules swap it
        // back in dates).
        int figure = 0;
        if ((c == 'I' || c == 'l' || c == 'i') && g->scores[0] < kUnreadScore &&
            !AmongReadings(g, '/'))
            figure = '1';
        else if (ringsAsTall && (c == 'o' || c == 'O'))
            figure = '0';
        if (figure == 0) continue;
        SetCode(g, figure);
        g->count = 1;
    }
}

void RunWordPasses(LatinState* state, LatinWord* w, ZoneEntry* entries, const WordLines& lines) {
    if (w->flags & kWordInLexicon) return;
    ChooseByZones(w, entries, w->glyphCount, lines.hyps, lines.found, lines.tHeight, state);
    OnesAmongFigures(w);
    FixDigitWord(state, w);
    FixMixedCaseWord(w, state);
    PairBrackets(w);
    FixLetterContext(w, state);
    MergePunctuation(w, lines.hyps, lines.found, state);
    MergePercentSign(w, state);
}

void RunLinePasses(LatinState* state, LatinLine* line, ZoneEntry** work, int* capacity) {
    JoinBarlessCapitals(line, state->engine.lexicon);
    JoinHookedJ(line);
    FixLineCase(line, state);
    OldStyleFigures(line, state);
    CapitalIAfterSentenceEnd(line, state);
    DropOpeningColons(line, state);
    ReadWornClosingS(line, state);
    CleanSmallMarks(line, work, capacity, state);
    RaisedMarksToApostrophes(line, state);
    JoinBrokenTerminals(line, state);
    JoinApostrophes(line, state);
    DemoteThinGlyphScores(line, state);
}

int WordHeight(const LatinWord* w) { return w->bottom - w->top + 1; }

// A one-glyph word (or neighbour) says little about the lines alone.
bool CombineWithNext(const LatinWord* w, const LatinWord* n, const uint8_t* shape) {
    if (n == nullptr || n->glyphCount < 1 || n->glyphs == nullptr || w->glyphs == nullptr)
        return false;
    if (n->left - w->right >= kCombineGapHeights * std::max(WordHeight(w), WordHeight(n)))
        return false;
    const bool loneW = w->glyphCount == 1 && w->flags == 0 && shape[Code(w->glyphs)] != 'l';
    const bool loneN = n->glyphCount == 1 && shape[Code(n->glyphs)] != 'l';
    return loneW || loneN;
}

// A word read as taller-first whose first glyph stands on the previous word's
// capital lines is in capitals like the word before.
bool RepairToCapitals(const LatinWord* w, uint8_t caseClass, uint8_t previousCase,
                      int previousFound, const LineHypothesis& saved) {
    if (caseClass != kCaseTallFirst) return false;
    if (previousCase == kCaseCapitals) return true;
    if (previousFound == 0 || !(saved.knownPairs & kPairAscBase) || w->glyphs == nullptr)
        return false;
    const int d = std::max(kRepairMinSlack, (saved.base - saved.ascender) / kRepairSlackDivisor);
    const LatinGlyph* g = w->glyphs;
    return std::abs(g->bottom - saved.base) <= d && saved.ascender - g->top > d;
}

void ExtendLineToWords(LatinLine* line) {
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        line->top = std::min(line->top, w->top);
        line->bottom = std::max(line->bottom, w->bottom);
    }
}

// The words of one line; false when the work area could not be grown.
bool PostprocessLine(LatinState* state, LatinLine* line, ZoneEntry** work, int* capacity) {
    const uint8_t* shape = state->engine.tables.shapeGroup;
    state->line.currentLine = line;
    uint8_t previousCase = kPreviousCaseAtLineStart;
    WordLines lines;
    ResetLines(&lines);
    LineHypothesis saved{};
    for (LatinWord* w = line->words; w != nullptr;) {
        state->word.oldStyleDigits = 0;
        LatinWord* n = w->next;
        const bool combined = CombineWithNext(w, n, shape);
        MergePercentSign(w, state);
        if (combined) MergePercentSign(n, state);

        const int previousFound = w == line->words ? 0 : lines.found;
        saved = lines.hyps[0];
        ResetLines(&lines);
        // Grow before the two chains are linked, so that a failure leaves
        // every word with its own glyphs.
        const int ownCount = w->glyphCount;
        const int count = ownCount + (combined ? n->glyphCount : 0);
        if (count > *capacity && GrowZoneWorkArea(work, capacity, count) != 0) return false;

        LatinGlyph* lastOwn = nullptr;
        if (combined) {
            lastOwn = LastGlyph(w->glyphs);
            lastOwn->next = n->glyphs;
            w->glyphCount = static_cast<int16_t>(count);
        }
        EstimateLines(state, w, *work, &lines);

        if (RepairToCapitals(w, state->word.caseClass, previousCase, previousFound, saved)) {
            w->flags = (w->flags & ~static_cast<uint32_t>(kCaseTallFirst)) | kCaseCapitals;
            state->word.caseClass = kCaseCapitals;
        }
        if (lines.found == 0 && previousFound == 1) {
            lines.hyps[0] = saved;
            lines.found = 1;
            w->flags |= kWordHasLines;
        }
        if (combined) {
            n->flags |= w->flags;
            w->glyphCount = static_cast<int16_t>(ownCount);
            lastOwn->next = nullptr;
        }

        const int wordCount = w->glyphCount;
        RunWordPasses(state, w, *work, lines);
        if (combined) RunWordPasses(state, n, *work + wordCount, lines);
        previousCase = state->word.caseClass;
        w = combined ? n->next : w->next;
    }
    return true;
}

}  // namespace

int GrowZoneWorkArea(ZoneEntry** work, int* capacity, int count) {
    if (count <= *capacity) return 0;
    const int grown = *capacity + ((count - *capacity - 1) & ~(kWorkAreaStep - 1)) + kWorkAreaStep;
    auto* area = static_cast<ZoneEntry*>(std::calloc(grown, sizeof(ZoneEntry)));
    if (area == nullptr) return -1;
    std::free(*work);
    *work = area;
    *capacity = grown;
    return 0;
}

void FreeLatinRegionStats(LatinRegionStats* stats) { FreeNodeList(stats); }

LatinRegionStats* PostprocessLatinLines(LatinRegion* regions, LatinState* state) {
    int capacity = kWorkAreaStep;
    auto* work = static_cast<ZoneEntry*>(std::calloc(capacity, sizeof(ZoneEntry)));
    if (work == nullptr) return nullptr;
    LatinRegionStats* list = nullptr;
    LatinRegionStats** tail = &list;
    for (const LatinRegion* r = regions; r != nullptr; r = r->next) {
        *tail = static_cast<LatinRegionStats*>(std::calloc(1, sizeof(LatinRegionStats)));
        if (*tail == nullptr) {
            FreeLatinRegionStats(list);
            std::free(work);
            return nullptr;
        }
        tail = &(*tail)->next;
    }

    LatinRegionStats* stats = list;
    for (LatinRegion* r = regions; r != nullptr; r = r->next, stats = stats->next) {
        int words = 0, marked = 0;
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            if (!PostprocessLine(state, line, &work, &capacity)) {
                std::free(work);
                return list;
            }
            RunLinePasses(state, line, &work, &capacity);
            AccumulateGlyphStats(line, stats, state);
            FinishLineWords(line, &words, &marked);
        }
        if (marked * 4 > words) stats->flags |= kRegionManyMarked;
    }
    RemoveOverlapDuplicates(regions);
    SetLineGeometry(regions, state);
    std::free(work);
    return list;
}

void ReprocessWord(LatinState* state, LatinWord* word, ZoneEntry* work) {
    state->word.oldStyleDigits = 0;
    MergePercentSign(word, state);
    WordLines lines;
    ResetLines(&lines);
    EstimateLines(state, word, work, &lines);
    RunWordPasses(state, word, work, lines);
}

void FinishLatinLine(LatinState* state, LatinLine* line, ZoneEntry** work, int runPasses,
                     int* capacity) {
    state->line.currentLine = line;
    if (runPasses != 0) {
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            if (!(w->flags & kWordReadingChanged)) continue;
            // A word longer than the area is left as it is when the area cannot grow.
            if (w->glyphCount > *capacity && GrowZoneWorkArea(work, capacity, w->glyphCount) != 0)
                continue;
            ReprocessWord(state, w, *work);
        }
        RunLinePasses(state, line, work, capacity);
        int words = 0, marked = 0;
        FinishLineWords(line, &words, &marked);
    }
    ExtendLineToWords(line);
}

}  // namespace glyphcore
