// Word re-recognition pass: picks the doubtful words of a region list, widens
// their doubtful glyphs into spans of badly scored neighbours, has the spans
// re-segmented by the glyph lattice and takes a changed reading into the word.
// Lines with changed words are post-processed again; a run of bad words ends
// the pass early so that pages of noise cost little.
#include "glyphcore_latin/lattice/rerecognize.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/words/lexicon.h"
#include "latin_shared.h"

namespace glyphcore {

namespace {

constexpr int kDoubtfulMean = 50;
// Pages of noise are caught after a few dozen words; fewer let a block whose
// first words are a garbled heading or a faint first line stop before its
// real text, which then keeps its first reading.
constexpr int kBadWordsBeforeStop = 40;
constexpr const char* kCapitalsLikeSmall = "COSUVWXZ";
// An x-height letter this many tenths of the word's x height tall stands as
// tall as an ascender (ascenders reach about 1.4 x height; blur and round
// overshoot stay well below 1.25).
constexpr int kTallSmallTenths = 13;
constexpr int kAsTallTenths = 9;  // of the word's capitals and ascender letters
// A word of more glyphs than this, three quarters of them unsplit or with
// unexplained ink, all of those reading badly, is not cut again.
constexpr int kFewGlyphs = 4;
constexpr int kUnsplitQuarters = 3;
constexpr int kRowToleranceShare = 8;  // rows of a glyph's height two lines may differ by
// Lines guessed from the others: the x line a third of the way from the
// ascender to the base, the base two thirds from the x line to the descender.
constexpr int kLineThirds = 3;
constexpr int kBadThirds = 2;  // of the words read, once enough read badly
// The small letters with a top mark that descend.
constexpr int kYAcute = 253, kYDiaeresis = 255;

// How far two rows of a glyph may lie apart and still meet the same line.
int RowTolerance(int top, int bottom) { return MaxInt(2, (bottom - top) / kRowToleranceShare); }

int Score(const LatinGlyph* g) { return g->scores[0]; }
bool Marked(const LatinGlyph* g) { return (g->flags & kGlyphDoubtful) != 0; }
// A word read sheared upright: its glyph boxes stand where its letters do,
// but the page's ink inside them is still italic, which the lattice would cut
// and read (and the templates learn) as junk.
bool ReadSheared(const LatinWord* w) {
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
        if (g->flags & kGlyphSheared) return true;
    return false;
}
bool SameBox(const LatinGlyph* a, const LatinGlyph* b) {
    return a->left == b->left && a->right == b->right && a->top == b->top && a->bottom == b->bottom;
}
bool InSet(int c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// The shape groups the pass reads in its own way while it runs.
void SetRerunGroups(LatinState* s, bool on) {
    uint8_t* g = s->engine.tables.shapeGroup;
    auto at = [g](char c) -> uint8_t& { return g[static_cast<uint8_t>(c)]; };
    if (on) {
        at('2') = 'z';
        at('^') = at('A') = 'A';
        at('7') = at('T') = 'T';
        at('D') = 'o';
        at('r') = at('t') = at('f') = 't';
    } else {
        for (char c : {'2', '^', 'A', '7', 'T', 'D', 'r', 't', 'f'})
            at(c) = static_cast<uint8_t>(c);
    }
}

// A word judged as it stands: bad when unreadable or poorly scored.
bool BadAsItStands(const LatinWord* w) {
    int sum = 0, count = 0;
    bool unreadable = false;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        const int c = Code(g);
        if (IsLetter(c) || IsDigit(c)) {
            sum += Score(g);
            ++count;
        } else if (Score(g) == kUnreadScore) {
            sum += kUnreadScore;
            ++count;
            unreadable = true;
        }
    }
    if (w->glyphs == nullptr) return false;
    const int mean = count > 0 ? sum / count : 0;
    return unreadable || mean >= kGoodScore ||
           (mean >= kDoubtfulMean && !(w->flags & kWordMostBar));
}

LatinGlyph* CopyGlyph(const LatinGlyph* g) {
    auto* c = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
    if (c == nullptr) return nullptr;
    *c = *g;
    c->next = nullptr;
    return c;
}

// A capital unlike its small form standing no taller than the small x-height
// letters of its word is a misread touching pair: mark it doubtful, so that
// the lattice re-reads it; its own score is no sign (a touching "rv" reads a
// perfect 'N'). The case repair made capitals of the word's small letters
// that look alike in both cases because of it: they go back to small ones
// before the word's lines are estimated, or the lines would take the x line
// for the ascender line and the capital would fit them.
void MarkLowCapitals(LatinWord* w, const CharTables& t) {
    int xHeight = 0;
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
        if (InSet(Code(g), kXHeightLetters)) xHeight = std::max(xHeight, Height(g));
    if (xHeight == 0) return;
    const auto low = [xHeight](const LatinGlyph* g) {
        return 10 * Height(g) <= kLowCapitalTenths * xHeight;
    };
    bool found = false;
    k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
        if (IsLowCapital(Code(g), Height(g), xHeight)) {
            g->flags |= kGlyphNarrower;
            found = true;
        }
    if (!found) return;
    k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
        if (InSet(Code(g), kCapitalsLikeSmall) && low(g)) SetCode(g, t.smallForm[Code(g)]);
}

// A digit that a split path cut off a letter ("concer1": the 't' of a touching
// "rt" cut into 'r' and '1') is a piece of a letter word read out of place: mark
// it doubtful, so that the lattice reads the touching pair again. Its own score
// is no sign; the classifier offered it nothing but digits and signs.
void MarkDigitsCutFromLetters(LatinWord* w) {
    const LatinGlyph* before = nullptr;
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; before = g, g = g->next, ++k)
        if (IsDigit(Code(g)) && (g->flags & kGlyphTouchLeft) && before != nullptr &&
            IsLetter(Code(before)) && (before->flags & kGlyphTouchRight))
            g->flags |= kGlyphNarrower;
}

// A small letter of x height standing as tall as an ascender is a misread
// pair of tall letters ("ll" whose serifs touch reads a perfect 'n': "sman"
// for "small", "An" for "All"). Measured against the median height of the
// word's other x-height letters, or without any, of its capitals and
// ascender letters.
bool IsTallSmallLetter(const LatinWord* w, const LatinGlyph* g) {
    if (!InSet(Code(g), kXHeightLetters)) return false;
    int small[kMaxWordGlyphs], tall[kMaxWordGlyphs];
    int ns = 0, nt = 0, j = 0;
    for (const LatinGlyph* o = w->glyphs; o != nullptr && j < w->glyphCount; o = o->next, ++j) {
        if (o == g || j >= kMaxWordGlyphs) continue;
        const int c = Code(o);
        if (InSet(c, kXHeightLetters)) small[ns++] = Height(o);
        if ((c >= 'A' && c <= 'Z') || InSet(c, kAscenderLetters)) tall[nt++] = Height(o);
    }
    if (ns > 0) {
        return 10 * Height(g) >= kTallSmallTenths * LowerMedian({small, static_cast<size_t>(ns)});
    }
    if (nt == 0) return false;
    return 10 * Height(g) >= kAsTallTenths * LowerMedian({tall, static_cast<size_t>(nt)});
}

void MarkTallSmallLetters(LatinWord* w) {
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
        if (IsTallSmallLetter(w, g)) g->flags |= kGlyphNarrower;
}

// The lattice's reading of the spans is accepted when the word it makes is
// a lexicon word. Refused, the lattice offers its other readings of the same
// ink: a blurred "rt" reads 'n' a little better than 'r' and 't' ("stan"
// against "start"), and only the lexicon tells them apart.
struct LexiconReadingCheck {
    LatinWord* word;
    LatinState* s;
};

bool ReadsLexiconWord(const LatinGlyph* glyphs, int count, void* context) {
    const auto* c = static_cast<const LexiconReadingCheck*>(context);
    auto* merged = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (merged == nullptr) return false;
    merged->flags = c->word->flags;
    CopyBox(merged, c->word);
    const bool known =
        MergeRerunGlyphs(c->word, merged, const_cast<LatinGlyph*>(glyphs), count) != 0 &&
        CheckWordInLexicon(merged, c->s) != 0;
    FreeLatinWords(merged);
    return known;
}

// A confirmed word may still hide a longer one: a blurred "rt" reads as an
// 'n' well enough for "son" to pass the lexicon where "sort" stood. Such a word
// holds a letter that the path search saw as possibly two glyphs (a narrower
// reading was plausible) and that reads only fairly, or a small letter as tall
// as an ascender ("tan" for "tall"). The halves of a word divided at a line
// end were confirmed together and are not read alone.
bool MayHideLongerWord(const LatinWord* w, bool restOfDivided) {
    if (restOfDivided) return false;
    bool doubtful = false;
    int k = 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k) {
        if (Code(g) == '-' && k == w->glyphCount - 1) return false;
        doubtful = doubtful ||
                   ((g->flags & kGlyphNarrower) && IsLetter(Code(g)) && Score(g) >= kDoubtfulMean &&
                    Score(g) <= kGoodScore) ||
                   IsTallSmallLetter(w, g);
    }
    return doubtful;
}

// Whether a line's last glyph is a hyphen (false without a line).
bool EndsInHyphen(LatinLine* line) {
    if (line == nullptr || line->words == nullptr) return false;
    LatinWord* last = line->words;
    while (last->next != nullptr) last = last->next;
    const LatinGlyph* g = LastGlyph(last->glyphs);
    return g != nullptr && Code(g) == '-';
}

}  // namespace

int WordNeedsRerun(LatinWord* w, LatinWord* continuation, LatinState* s) {
    if (w->glyphs == nullptr || w->glyphCount == 0) return 0;
    const CharTables& t = s->engine.tables;
    int i = 0, a = 0, b = 0, badA = 0, badB = 0;
    bool letter = false, hyphen = false;
    LatinGlyph* beforeHyphen = nullptr;
    for (LatinGlyph* g = w->glyphs; g != nullptr; beforeHyphen = g, g = g->next) {
        ++i;
        const int c = Code(g);
        if (t.hasTopMark[c] == 0 && (g->flags & kGlyphUnexplainedInk)) {
            ++a;
            if (Score(g) >= kGoodScore) ++badA;
        }
        if (!(g->flags & kGlyphTouchSides)) {
            ++b;
            if (Score(g) >= kGoodScore) ++badB;
        }
        if (IsLetter(c)) letter = true;
        if (continuation != nullptr && g->next == nullptr && c == '-' && w->glyphCount > 1) {
            hyphen = true;
            break;
        }
    }
    if (!letter) return 0;
    LatinGlyph* hyphenGlyph = nullptr;
    const int16_t count = w->glyphCount;
    if (hyphen) {
        hyphenGlyph = beforeHyphen->next;
        beforeHyphen->next = continuation->glyphs;
        w->glyphCount = static_cast<int16_t>(count - 1 + continuation->glyphCount);
    }
    const bool confirmed = CheckWordInLexicon(w, s) != 0;
    int answer = 1;
    if (confirmed) {
        w->flags |= kWordRereadConfirmed;
        answer = 0;
    }
    if (hyphen) {
        beforeHyphen->next = hyphenGlyph;
        w->glyphCount = count;
        if (confirmed) continuation->flags |= kWordRereadConfirmed;
    }
    // Mostly unsplit glyphs read badly throughout: cutting again will not help.
    // Each of them must read badly (a glyph may count in both sets): a worn
    // word's letters in pieces read badly beside sound ones, and cut again
    // they may read whole.
    if (i > kFewGlyphs && a + b > kUnsplitQuarters * i / 4 && badA == a && badB == b) return 0;
    return answer;
}

void BuildRerunZoneEntries(LatinWord* w, ZoneEntry* work, LatinState* s) {
    const CharTables& t = s->engine.tables;
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k) {
        ZoneEntry& e = work[k];
        e.glyph = g;
        e.top = g->top;
        e.bottom = g->bottom;
        e.marker = 0;
        const int c = Code(g);
        uint8_t set = (IsDigit(c) || (c >= 'A' && c <= 'Z')) ? kZoneTall : 0;
        if (InSet(c, "012acemnorsuvwxz")) set |= kZoneSmall;
        if (InSet(c, "34579gpqy")) set |= kZoneDescending;
        if (InSet(c, "bdfhikl")) set |= kZoneTall;
        if (c == 'j') set |= kZoneFull;
        if (c == 'f' || c == 'J') set |= kZoneFull;
        if (c == 't') set = t.zoneClasses[static_cast<uint8_t>('t')];
        if (t.hasTopMark[c]) {
            if (c >= kFirstAccented && c <= kLastAccentedCapital && c != kTimesSign) {
                set |= kZoneTall;
            } else if ((c >= kFirstAccentedSmall && c <= kLastCode && c != kDivisionSign) ||
                       c == kSharpS || IsClassCode(c)) {
                set |= (c == kYAcute || c == kYDiaeresis) ? kZoneDescending : kZoneSmall;
            }
        }
        if (set != 0 && t.hasTopMark[c]) {
            const int markHeight = static_cast<int16_t>(g->flags >> 16);
            if (markHeight == 0) {
                e.marker = 1;
                if (c == 'i')
                    set |= kZoneSmall;
                else if (c == 'j')
                    set |= kZoneDescending;
                else
                    set = 0;
            } else {
                e.top = static_cast<int16_t>(e.top + markHeight);
                if (c == 'i') set = kZoneSmall;
                if (c == 'j') set = kZoneDescending;
            }
        }
        e.zones = set;
    }
}

void EstimateRerunLines(ZoneEntry* work, LatinWord* w, LineHypothesis hypotheses[10], int* found,
                        LatinState* s) {
    const CharTables& t = s->engine.tables;
    const int count = w->glyphCount;
    BuildRerunZoneEntries(w, work, s);
    ResolveGlyphZones(work, count, s);
    s->word.lineHypothesis = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
    *found = 0;
    for (int k = 0; k < kHypothesisSlots; ++k)
        hypotheses[k] = {kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
    // The first pass takes only well read glyphs: the others are set apart
    // while the word's lines are estimated.
    uint8_t* setAside = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(count) + 1, 1));
    if (setAside == nullptr) return;
    int n = 0, tall = 0, capitals = 0, small = 0;
    const bool umlaut = s->engine.loadedLanguages[kGerman] || s->engine.loadedLanguages[kFrench] ||
                        s->engine.loadedLanguages[kPortuguese];
    for (int i = 0; i < count; ++i) {
        ZoneEntry& e = work[i];
        const int c = Code(e.glyph);
        if (t.letterCase[c] == kSmallCase) ++small;
        if ((e.zones == kZoneSmall || e.zones == kZoneTall) && e.glyph->count > 0 &&
            Score(e.glyph) > kGoodScore) {
            setAside[i] = e.zones;
            e.zones = 0;
            continue;
        }
        if (e.zones == kZoneSmall && e.glyph->count > 0) {
            ++n;
            if (t.letterCase[c] != kSmallCase) ++tall;
        } else if (e.zones == kZoneTall && e.glyph->count > 0 &&
                   !((t.shapeGroup[c] == 'u' && umlaut) || c == 't' || c == 'i')) {
            ++n;
            if (t.letterCase[c] != kSmallCase) ++tall;
            if (t.letterCase[c] == kCapitalCase) ++capitals;
        } else if (e.zones == kZoneDescending || e.zones == kZoneFull) {
            ++n;
        }
    }
    const uint32_t flags = w->flags;
    const uint8_t caseBefore = s->word.caseClass;
    int tHeight = 0;
    EstimateWordLines(w, work, count, hypotheses, found, &tHeight, s);
    w->flags = flags | (*found > 0 ? uint32_t{kWordHasLines} : 0u);
    s->word.caseClass = caseBefore;
    for (int i = 0; i < count; ++i)
        if (setAside[i] != 0) work[i].zones = setAside[i];
    std::free(setAside);

    // The hypothesis most entries agree with (its base line within an eighth
    // of their height), the first on equal support.
    int chosen = 0, best = -1;
    for (int k = 0; k < *found; ++k) {
        int support = 0;
        for (int i = 0; i < count; ++i) {
            const int tol = RowTolerance(work[i].top, work[i].bottom);
            if ((work[i].zones == kZoneSmall || work[i].zones == kZoneTall) &&
                std::abs(work[i].bottom - hypotheses[k].base) <= tol)
                ++support;
        }
        if (support > best) {
            best = support;
            chosen = k;
        }
    }
    LineHypothesis& h = s->word.lineHypothesis;
    h = hypotheses[chosen];
    if (h.ascender == kLineUnknown) {
        if (h.base != kLineUnknown && h.descender != kLineUnknown && h.xLine != kLineUnknown)
            h.ascender = MaxInt(0, h.xLine + h.base - h.descender);
        else if (h.xLine != kLineUnknown && h.base != kLineUnknown)
            h.ascender = MaxInt(0, h.xLine - (h.base - h.xLine) / 2);
    }
    if (h.xLine == kLineUnknown && h.ascender != kLineUnknown && h.base != kLineUnknown)
        h.xLine = h.ascender + (h.base - h.ascender) / kLineThirds;
    if (h.base == kLineUnknown && h.xLine != kLineUnknown && h.descender != kLineUnknown)
        h.base = h.xLine + 2 * (h.descender - h.xLine) / kLineThirds;

    // Capitals only: every letter between the same two lines.
    s->word.caseClass = kCaseOrdinary;
    bool capitalsOnly = *found > 0 && small == 0 && tall > 0 && tall == n && capitals >= 2;
    for (int k = 0; k < *found && capitalsOnly; ++k) {
        if (hypotheses[k].knownPairs & kPairXDesc) capitalsOnly = false;
        if (!(hypotheses[k].knownPairs & kPairXBase)) continue;
        bool matched = false;
        for (int j = 0; j < *found && !matched; ++j)
            matched = (hypotheses[j].knownPairs & kPairAscBase) &&
                      std::abs(hypotheses[j].base - hypotheses[k].base) <= 2 &&
                      std::abs(hypotheses[j].ascender - hypotheses[k].xLine) <= 2;
        capitalsOnly = capitalsOnly && matched;
    }
    const LatinGlyph* g0 = w->glyphs;
    const LatinGlyph* g1 = g0 != nullptr ? g0->next : nullptr;
    if (!capitalsOnly || g1 == nullptr) return;
    const int H = RowTolerance(g1->top, g1->bottom);
    if (std::abs(g0->bottom - g1->bottom) > H || g1->top - g0->top <= H) return;
    s->word.caseClass = kCaseCapitals;
    if (t.letterCase[Code(g1)] == kCapitalCase) return;
    const LatinGlyph* prev = g1;
    for (const LatinGlyph* g = g1->next; g != nullptr; g = g->next) {
        if (!IsLetter(Code(g))) continue;
        const int K = RowTolerance(g->top, g->bottom);
        if (std::abs(g->bottom - prev->bottom) > K || std::abs(g->top - prev->top) > K) {
            s->word.caseClass = kCaseOrdinary;
            return;
        }
        prev = g;
    }
}

int MarkRerunSpans(LatinWord* w, ZoneEntry* work) {
    const int n = w->glyphCount;
    int result = 1;
    int i = 0;
    for (;;) {
        while (i < n && !Marked(work[i].glyph)) ++i;
        if (i >= n) return result;
        result = 0;
        int end = -1;
        for (int c = i; c >= 0; --c) {
            LatinGlyph* g = work[c].glyph;
            if (g->flags & kGlyphWider) continue;
            if ((g->flags & kGlyphNarrower) && c > 0 && Score(work[c - 1].glyph) >= 1 &&
                Score(work[c - 1].glyph) <= kGoodScore) {
                end = c;
                break;
            }
            g->flags |= kGlyphWider;
            if (Score(g) < kGoodScore) {
                end = c;
                break;
            }
        }
        if (end >= 0)
            for (int c = end - 1; c >= 0 && SameBox(work[c].glyph, work[end].glyph); --c)
                work[c].glyph->flags |= kGlyphWider;
        int c = i + 1;
        for (; c < n; ++c) {
            LatinGlyph* g = work[c].glyph;
            if (Marked(g)) continue;
            g->flags |= kGlyphWider;
            if (Score(g) < kGoodScore) break;
        }
        if (c >= n) return result;
        int k = c + 1;
        for (; k < n && SameBox(work[k].glyph, work[c].glyph); ++k)
            work[k].glyph->flags |= kGlyphWider;
        i = c + 1;
    }
}

int MergeRerunGlyphs(LatinWord* w, LatinWord* candidate, LatinGlyph* r, int count) {
    LatinGlyph** tail = &candidate->glyphs;
    while (*tail != nullptr) tail = &(*tail)->next;
    const LatinGlyph* last = nullptr;
    bool lastNew = false;
    int j = 0;
    auto append = [&](const LatinGlyph* source, bool isNew) {
        LatinGlyph* copy = CopyGlyph(source);
        if (copy == nullptr) return false;
        *tail = copy;
        tail = &copy->next;
        ++candidate->glyphCount;
        last = copy;
        lastNew = isNew;
        return true;
    };
    for (const LatinGlyph* g = w->glyphs; g != nullptr;) {
        if ((lastNew && last->right >= g->right) || (Marked(g) && j == count)) {
            g = g->next;
            continue;
        }
        if (!Marked(g) && (j == count || g->left < r[j].left)) {
            if (!append(g, false)) return 0;
            g = g->next;
        } else {
            if (!append(&r[j], true)) return 0;
            ++j;
        }
    }
    for (; j < count; ++j)
        if (!append(&r[j], true)) return 0;
    return 1;
}

// True when a glyph of the new reading takes in two or more letters or digits
// of the old one that stand apart (a blank column between each two), reads
// poorly itself and worse than they did on average: a sure 'i' beside a worn
// 'l' is no poor 'h' unless the word says so. A whole that reads well may still join sure pieces
// (an 'H' broken into "II"), and pieces read poorly take any better whole ("rn" for a broken 'm').
// Pieces that touch are left to the lexicon: a "15" inside a word is often a 'b' whose reading the
// pieces' scores do not tell. Marks cut out of a letter (",," of a broken 'v') are no letters of
// their own.
bool JoinsSoundPieces(const LatinWord* old, const LatinWord* now) {
    for (const LatinGlyph* g = now->glyphs; g != nullptr; g = g->next) {
        int pieces = 0, sum = 0, lastRight = 0;
        bool letters = true, apart = true;
        for (const LatinGlyph* o = old->glyphs; o != nullptr; o = o->next) {
            if (o->left < g->left || o->right > g->right) continue;
            if (!IsLatinAlnum(Code(o))) letters = false;
            if (pieces > 0 && o->left <= lastRight) apart = false;
            sum += Score(o);
            lastRight = o->right;
            ++pieces;
        }
        if (pieces < 2 || !letters || !apart) continue;
        if (Score(g) > kGoodScore && Score(g) * pieces > sum) return true;
    }
    return false;
}

int AcceptRerunResult(LatinWord* w, LatinGlyph* results, int n, LatinState* s) {
    if (n == 0) return 0;
    LatinWord* words = nullptr;
    LatinWord** tail = &words;
    for (int start = 0; start < n;) {
        int end = start;
        while (end + 1 < n && results[end].next != nullptr) ++end;
        auto* c = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
        if (c == nullptr) {
            FreeLatinWords(words);
            return 1;
        }
        CopyBox(c, w);
        *tail = c;
        tail = &c->next;
        if (MergeRerunGlyphs(w, c, &results[start], end - start + 1) == 0) {
            FreeLatinWords(words);
            return 1;
        }
        start = end + 1;
    }
    int sum = 0, counted = 0, flagged = 0;
    for (const LatinGlyph* g = words->glyphs; g != nullptr; g = g->next) {
        if (s->engine.tables.smallMarkKind[Code(g)] != 0) continue;
        sum += Score(g);
        ++counted;
        if (g->flags & kGlyphBar) ++flagged;
    }
    const int mean = counted > 0 ? sum / counted : 0;
    const int verdict =
        (mean >= kGoodScore || (mean >= kDoubtfulMean && 2 * flagged < counted)) ? 0 : 1;
    for (LatinWord* c = words; c != nullptr; c = c->next) {
        c->flags |= kWordResegmented;
        bool differs = c->glyphCount != w->glyphCount;
        const LatinGlyph* a = c->glyphs;
        const LatinGlyph* b = w->glyphs;
        for (; !differs && a != nullptr && b != nullptr; a = a->next, b = b->next)
            differs = a->codes[0] != b->codes[0];
        if (differs) c->flags |= kWordReadingChanged;
    }
    // A new reading the pass itself judges bad, and that the lexicon does not
    // know either, is no better ground than the old one: blurred letters split
    // into quotes and commas ("start" as ":,',an") would replace a reading
    // that was right or nearly so. The verdict still counts the word as bad.
    // Its poorly read letters may take their nearest other letters to make a
    // word: a blurred 'v' ties with 'y' and an 'l' ranks 'J' first ("tweJye").
    // A good verdict does not vouch for a poor whole that took in letters which
    // read better apart: only the lexicon does.
    const bool taken =
        (words->flags & kWordReadingChanged) &&
        ((verdict == 1 && (!JoinsSoundPieces(w, words) || CheckWordInLexicon(words, s) != 0)) ||
         (verdict == 0 && (CheckWordInLexicon(words, s) != 0 ||
                           TakeLettersOfPoorGlyphs(words, s->engine.lexicon))));
    if (taken) {
        std::swap(w->glyphs, words->glyphs);
        std::swap(w->glyphCount, words->glyphCount);
        w->flags = words->flags | kWordResegmented;
    } else {
        w->flags |= kWordResegmented;
    }
    FreeLatinWords(words);
    return verdict;
}

void LookUpNewReading(LatinWord* w, LatinState* s) {
    if ((w->flags & kWordReadingChanged) && !(w->flags & kWordInLexicon) &&
        CheckWordInLexicon(w, s) == 0)
        DictionaryLookup(w, nullptr, 1, s);
}

namespace {

// The word's reference lines, else its neighbours' (the word before, then the
// word after); without its own, the zone entries are built afresh.
void EstimateRerunLinesNear(LatinWord* previous, ZoneEntry* work, LatinWord* w, LatinState* s) {
    LineHypothesis hypotheses[kHypothesisSlots];
    int found = 0;
    EstimateRerunLines(work, w, hypotheses, &found, s);
    if (found != 0) return;
    if (previous != nullptr) EstimateRerunLines(work, previous, hypotheses, &found, s);
    if (found == 0 && w->next != nullptr) EstimateRerunLines(work, w->next, hypotheses, &found, s);
    BuildRerunZoneEntries(w, work, s);
}

// The lexicon checks only the letters a-z and lets marks around them pass, so
// a new reading it confirms may still carry marks cut from the letters' own
// ink: a fixed-pitch 'd''s foot serif read as a full stop made "baked." of
// "baked". Every glyph of the new reading other than such a letter must be one
// the old reading had ("son," may become "sort,"); a longer reading then has
// more letters.
bool AddsNoMark(const LatinWord* old, const LatinWord* now) {
    int marks[kCharCodes] = {};
    int k = 0;
    for (const LatinGlyph* g = old->glyphs; g != nullptr && k < old->glyphCount; g = g->next, ++k)
        if (!IsLetter(Code(g))) ++marks[Code(g)];
    k = 0;
    for (const LatinGlyph* g = now->glyphs; g != nullptr && k < now->glyphCount; g = g->next, ++k)
        if (!IsLetter(Code(g)) && --marks[Code(g)] < 0) return false;
    return true;
}

}  // namespace

int RerunConfirmedWord(LatinWord* previous, ZoneEntry* work, LatinWord* w, const uint8_t* image,
                       int width, LatinState* s) {
    auto* results = static_cast<LatinGlyph*>(std::calloc(kMaxWordGlyphs, sizeof(LatinGlyph)));
    auto* flags = static_cast<uint32_t*>(
        std::calloc(static_cast<size_t>(w->glyphCount) + 1, sizeof(uint32_t)));
    if (results == nullptr || flags == nullptr) {
        std::free(results);
        std::free(flags);
        return 0;
    }
    int k = 0;
    for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
        flags[k] = g->flags;
    MarkTallSmallLetters(w);
    EstimateRerunLinesNear(previous, work, w, s);
    bool taken = false;
    if (MarkRerunSpans(w, work) == 0) {
        // The lattice's own best reading must make the longer word: its other
        // readings are not searched for one, or any word could be found.
        const int n = ResegmentMarkedSpans(s, results, w, work, image, width);
        int end = 0;
        while (end + 1 < n && results[end].next != nullptr) ++end;
        auto* c = n > 0 ? static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord))) : nullptr;
        if (c != nullptr) {
            c->flags = w->flags;
            CopyBox(c, w);
            taken = MergeRerunGlyphs(w, c, results, end + 1) != 0 &&
                    c->glyphCount > w->glyphCount && AddsNoMark(w, c) &&
                    CheckWordInLexicon(c, s) != 0;
            if (taken) {
                std::swap(w->glyphs, c->glyphs);
                std::swap(w->glyphCount, c->glyphCount);
                w->flags = kWordReadingChanged | kWordResegmented | kWordRereadConfirmed;
            }
            FreeLatinWords(c);
        }
    }
    if (!taken) {
        k = 0;
        for (LatinGlyph* g = w->glyphs; g != nullptr && k < w->glyphCount; g = g->next, ++k)
            g->flags = flags[k];
    }
    std::free(flags);
    std::free(results);
    return taken ? 1 : 0;
}

int RerunWord(LatinWord* previous, ZoneEntry* work, LatinWord* w, const uint8_t* image, int width,
              LatinState* s) {
    auto* results = static_cast<LatinGlyph*>(std::calloc(kMaxWordGlyphs, sizeof(LatinGlyph)));
    if (results == nullptr) return 1;
    MarkLowCapitals(w, s->engine.tables);
    MarkDigitsCutFromLetters(w);
    MarkTallSmallLetters(w);
    EstimateRerunLinesNear(previous, work, w, s);
    if (MarkRerunSpans(w, work) == 1) {
        std::free(results);
        return 1;
    }
    LexiconReadingCheck lexicon{w, s};
    const LatticeReadingCheck check{ReadsLexiconWord, &lexicon};
    const int n = ResegmentMarkedSpans(s, results, w, work, image, width, &check);
    const int verdict = AcceptRerunResult(w, results, n, s);
    std::free(results);
    return verdict;
}

void RerecognizeLatinWords(LatinRegion* regions, LatinRegionStats* stats, const uint8_t* image,
                           int width, LatinState* s) {
    SetRerunGroups(s, true);
    s->word.secondPassFlag = 0;
    s->call.rereadFlag = 1;
    int capacity = kRerunWorkStep;
    auto* work = static_cast<ZoneEntry*>(std::calloc(kRerunWorkStep, sizeof(ZoneEntry)));
    int words = 0, bad = 0;
    LatinRegionStats* R = stats;
    for (LatinRegion* region = regions; region != nullptr && work != nullptr;
         region = region->next, R = R != nullptr ? R->next : nullptr) {
        s->line.passFlags = R != nullptr ? static_cast<int32_t>(R->flags) : kLineUnknown;
        if (R != nullptr) {
            std::memset(R->flagged, 0, sizeof R->flagged);
            std::memset(R->marked, 0, sizeof R->marked);
            std::memset(R->all, 0, sizeof R->all);
            std::memset(R->doubtful, 0, sizeof R->doubtful);
        }
        int lineChanged = 0;
        for (LatinLine *line = region->lines, *above = nullptr; line != nullptr;
             above = line, line = line->next) {
            LatinWord* previous = nullptr;
            for (LatinWord* W = line->words; W != nullptr; W = W->next) {
                // Each word is searched as its own glyphs ask, not as the
                // last word of bars before it did.
                s->word.secondPassFlag = (W->flags & kWordMostBar) != 0 ? 1 : 0;
                LatinWord* continuation =
                    W->next == nullptr && line->next != nullptr ? line->next->words : nullptr;
                const bool sheared = ReadSheared(W);
                if (!sheared && !(W->flags & (kWordRereadConfirmed | kWordInLexicon)) &&
                    WordNeedsRerun(W, continuation, s)) {
                    // The neighbours' entries may be written too when the word
                    // itself gives no line estimate.
                    int need = W->glyphCount;
                    if (W->next != nullptr) need = MaxInt(need, W->next->glyphCount);
                    if (previous != nullptr) need = MaxInt(need, previous->glyphCount);
                    if (GrowZoneWorkArea(&work, &capacity, need) != 0) goto done;
                    const int r = RerunWord(previous, work, W, image, width, s);
                    if (GrowZoneWorkArea(&work, &capacity, W->glyphCount) != 0) goto done;
                    if (r == 0) ++bad;
                    if (W->flags & kWordReadingChanged) lineChanged = 1;
                    LookUpNewReading(W, s);
                } else {
                    if (!sheared && (W->flags & (kWordRereadConfirmed | kWordInLexicon)) &&
                        MayHideLongerWord(W, W == line->words && EndsInHyphen(above))) {
                        int need = W->glyphCount;
                        if (W->next != nullptr) need = MaxInt(need, W->next->glyphCount);
                        if (previous != nullptr) need = MaxInt(need, previous->glyphCount);
                        if (GrowZoneWorkArea(&work, &capacity, need) != 0) goto done;
                        if (RerunConfirmedWord(previous, work, W, image, width, s) != 0)
                            lineChanged = 1;
                        if (GrowZoneWorkArea(&work, &capacity, W->glyphCount) != 0) goto done;
                    }
                    if (BadAsItStands(W)) ++bad;
                }
                ++words;
                if (bad > kBadWordsBeforeStop && 3 * bad > kBadThirds * words) {
                    FinishLatinLine(s, line, &work, lineChanged, &capacity);
                    if (R != nullptr)
                        for (LatinLine* l = line; l != nullptr; l = l->next)
                            AccumulateGlyphStats(l, R, s);
                    goto done;
                }
                previous = W;
            }
            FinishLatinLine(s, line, &work, lineChanged, &capacity);
            if (R != nullptr) AccumulateGlyphStats(line, R, s);
        }
    }
done:
    SetRerunGroups(s, false);
    s->call.rereadFlag = 0;
    s->line.passFlags = kLineUnknown;
    std::free(work);
}

}  // namespace glyphcore
