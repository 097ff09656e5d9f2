// Latin word segmentation. Each main component of the word is classified as a
// glyph; marks (dots, accents) are attached where the reading or the loaded
// languages call for them; small pieces read as '.' or ',' or join an f, a or
// t before them; a component that reads poorly is cut at its profile cuts and
// the pieces that read well replace it. Components left unread are gathered
// into unresolved glyphs whose images the second pass receives.
#include "glyphcore_latin/glyphs/segmentation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "box_union.h"
#include "glyphcore_latin/glyphs/bitmap_tests.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/glyphs/hairline_pieces.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/lines/strip.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// A component is large, and goes through ReadLargeComponent, as soon as either side exceeds this;
// a 5 x 6 component is large, a 5 x 5 one is read by its lean.
constexpr int kSmallSide = 5;  // components up to 5 x 5 read as dots
// A reading is confident only when its score is under this and its first distance is under
// kConfidentDistance; TryJoin and the piece acceptance in SplitCandidateAtProfileCuts use the same
// pair of bars.
constexpr int kConfidentScore = 60;
// A score at or under this lets a wide reading take marks only by language, keeps a rejected
// component whole in SplitRejected, and (strictly under it) makes stems and marks unsplittable.
constexpr int kGoodSegmentScore = 50;
// A first distance at or above this stores the reading in curUncertain, which passes to
// prevUncertain for the next component; the 'J' test in Accepts looks at it.
constexpr int kUncertainDistance = 41;
// A 'u' may be two stems joined at the foot ("ii", "ll"); those read other
// letters as well and lie far off. One that reads nothing but 'u' is taken on
// the bar of the other arch letters: a blurrier model scores a clean 'u' just
// past the bar of 20, and the unread letters beside it would swallow it into
// their stretch.
constexpr int kOnlyUScore = 40;
// The code FinalPass gives every glyph built from an unresolved stretch; SuspiciousPiece also
// lists it, so a piece reading it is never accepted on confidence alone.
constexpr int kUnresolvedCode = 126;
// Used by FinalPass as both the distance and the score of an unresolved glyph.
constexpr int kUnresolvedDistance = 200;
// A candidate this wide or narrower is marked unsplittable whatever it reads.
constexpr int kNarrowComponent = 6;
// Distance given to the '.', ',' and apostrophe glyphs FinalPass builds from unused marks; their
// score is 1.
constexpr uint16_t kMarkGlyphDistance = 200;
// A suspicious reading is taken at a first distance (or score) under the
// sure bar, some letters under the fair one.
constexpr int kSureDistance = 20, kFairDistance = 40;
constexpr int kSureScore = 20, kFairScore = 40;
// A dot or comma by its lean: its distance and score.
constexpr int kDotDistance = 100, kDotScore = 40;
// A 'P' that also reads 'e' is doubtful; a piece under an 'f' scoring this
// badly is no letter of its own; an 'h' that took in marks is poor.
constexpr int kDoubtfulPScore = 100, kPoorPieceScore = 101, kMarkedHScore = 200;
// An 'f' takes in a piece whose foot lies in its top quarter, an 'a' one
// nearer than a sixth of its height (glyph height divisors).
constexpr int kFTopDiv = 4, kANearDiv = 6;
// A diaeresis narrower than a third of its glyph is none; a piece under a
// third as tall as the glyph before it may join that glyph.
constexpr int kNarrowMarkDiv = 3, kSmallPieceDiv = 3;
// A component's kind: unread, read as a glyph or a piece of one, superseded
// (the glyph gave up its reading), joined to the glyph before it.
constexpr uint8_t kKindUnread = 0, kKindRead = 1, kKindSuperseded = 2, kKindJoined = 3;

// Components are stored as untyped pointers; the index is not checked, so callers keep i below
// components.count.
WordComponent* Comp(const ComponentSet* set, int i) {
    return static_cast<WordComponent*>(set->components.items[i]);
}
// Boxes are inclusive on both ends: left 3 and right 7 give a width of 5.
int CompWidth(const WordComponent* c) { return c->right - c->left + 1; }
int CompHeight(const WordComponent* c) { return c->bottom - c->top + 1; }
int CandWidth(const GlyphCandidate* c) { return c->right - c->left + 1; }
int CandHeight(const GlyphCandidate* c) { return c->bottom - c->top + 1; }

// Marks may be attached to a wide, confident reading when a loaded language
// writes accents on its group.
bool LanguageAllows(const LatinState* s, int group, int reading) {
    struct Entry {
        int code;
        const char* groups;
    };
    // Each entry pairs an index into loadedLanguages with the shape groups whose wide readings may
    // take marks when that language is loaded.
    static const Entry kEntries[] = {{102, "oA"},      {103, "AEeou"},  {104, "Aou"},
                                     {105, "AENenou"}, {106, "AEeiou"}, {107, "Aeo"},
                                     {108, "Ao"},      {109, "AEeo"},   {110, "AEeiou"},
                                     {111, "AEeiou"},  {112, "aeou"}};
    // The first loaded entry that matches returns true. The group != 0 check is needed because
    // strchr with a zero character finds the string's terminator and would match every entry.
    for (const Entry& e : kEntries) {
        if (!s->engine.loadedLanguages[e.code]) continue;
        if (group != 0 && std::strchr(e.groups, group) != nullptr) return true;
        // This one entry also allows reading 30 whatever its group.
        if (e.code == 112 && reading == 30) return true;
    }
    return false;
}

// Readings easily confused with others; Accepts gives each of them its own stricter test instead
// of taking them on confidence. Codes are masked to index the 256-entry tables.
bool Suspicious(const LatinState* s, int r) {
    const int g = s->engine.tables.shapeGroup[r & 0xFF];
    if (s->engine.tables.isPunctuation[r & 0xFF] || g == 'l' || (g == 'e' && r != 'e') ||
        g == 'v' || g == 'w' || g == kCodeUUmlaut || IsLigatureCode(r) || r == kCodeOE)
        return true;
    // The r != 0 check keeps strchr from matching the terminator.
    return r != 0 && std::strchr("LunJrtmMNkT7dbh6", r) != nullptr;
}

// A wider list than Suspicious, used for pieces cut from a component: it adds the 'o' group except
// 'a', the 'z' group, the unresolved code and more letters, since a cut piece reads these too
// easily.
bool SuspiciousPiece(const LatinState* s, int r) {
    const int g = s->engine.tables.shapeGroup[r & 0xFF];
    if (s->engine.tables.isPunctuation[r & 0xFF] || g == 'l' || (g == 'e' && r != 'e') ||
        g == 'v' || (g == 'o' && r != 'a') || g == 'z' || g == kCodeUUmlaut || IsLigatureCode(r) ||
        r == kCodeOE || r == kUnresolvedCode)
        return true;
    return r != 0 && std::strchr("JLNnrtu47?DFTbdfhim", r) != nullptr;
}

// Per-word state for the left-to-right pass of Run and the gathering pass of FinalPass. kind and
// noSplit are indexed by component position and so bound how many components a word may hold after
// splitting; new Segmenter{} zeroes them, so components Run never reaches stay unread.
struct Segmenter {
    LatinState* s;
    ComponentSet* set;
    PtrVector* groups;
    // One of the kKind values per component; FinalPass walks groups in step with it.
    uint8_t kind[kMaxSplitComponents];
    // Non-zero when the component must not be cut; the flags are copied into the stretch images
    // handed to the second pass.
    uint8_t noSplit[kMaxSplitComponents];
    // Memory passed to CopyRunsToCandidate and AllocBlankBitmap for candidate bitmaps;
    // SegmentLatinWord sizes it to width times (bottom ink row + 1).
    uint8_t* buffer;
    // Rows from the top to the bottom ink row of the word; the '6' and 'T' tests compare glyph
    // height against half of it.
    int extentHeight;

    // Last accepted glyph that a following piece may join; it stays owned by its group, so it is
    // replaced in the group, not freed, when a join succeeds.
    GlyphCandidate* prev = nullptr;
    // Component index of prev; when that component was joined, prev's group sits at the component
    // before it.
    int prevComp = -1;
    // prevUncertain is the uncertain reading of the component before the current one; curUncertain
    // that of the current one, copied over when the pass advances.
    int prevUncertain = 0;
    int curUncertain = 0;

    int Reading(const GlyphCandidate* c) const { return c->codes[0]; }
    int Group(int code) const { return s->engine.tables.shapeGroup[code & 0xFF]; }
    bool Confident(const GlyphCandidate* c) const {
        return c->score < kConfidentScore && c->distances[0] < kConfidentDistance;
    }
    int Classify(GlyphCandidate* c, int usePosition) {
        return ClassifyLatinGlyph(c, s, usePosition, 1);
    }
    // Sets absorbed when at least one mark was taken in. TryJoin passes skipUsed 0 so the joined
    // glyph may take in marks the earlier glyph already used.
    int Attach(GlyphCandidate* c, int skipUsed = 1) {
        const int k = AbsorbOverlappingComponents(s, c, skipUsed);
        if (k > 0) c->absorbed = 1;
        return k;
    }
    // A restored result describes the component's box; the bitmap follows it.
    void Restore(GlyphCandidate* c, CandidateResult* r, const WordComponent* comp) {
        // The box is restored first so that the runs are copied into a bitmap of the restored
        // size; the copy uses no shared buffer.
        RestoreCandidateResult(r, c);
        c->absorbed = 0;
        CopyRunsToCandidate(c, comp, s, nullptr);
    }
    // The bitmap is only rebuilt when the better result changed the box.
    void RestoreBetter(GlyphCandidate* c, CandidateResult* r, const WordComponent* comp) {
        const int16_t box[4] = {c->left, c->top, c->right, c->bottom};
        RestoreBetterResult(c, *r);
        r->markIndexes = nullptr;  // moved or freed by the call
        if (box[0] != c->left || box[1] != c->top || box[2] != c->right || box[3] != c->bottom)
            CopyRunsToCandidate(c, comp, s, nullptr);
    }

    // A one-element group holding c. On failure nothing is pushed and c is left to the caller.
    PtrVector* NewGroup(GlyphCandidate* c) {
        auto* g = static_cast<PtrVector*>(std::malloc(sizeof(PtrVector)));
        if (g == nullptr) return nullptr;
        if (!InitPtrVector(g)) {
            std::free(g);
            return nullptr;
        }
        PtrVectorPush(g, c);
        return g;
    }
    // Put c in a group of its own, at index at or at the end. On failure c
    // and the group are freed and false returned.
    bool InsertGroup(GlyphCandidate* c, int at) {
        PtrVector* g = NewGroup(c);
        // PtrVectorInsert reports success as non-zero, while PtrVectorPush reports failure as a
        // negative value.
        if (g != nullptr && PtrVectorInsert(at, groups, g) != 0) return true;
        DropGroup(c, g);
        return false;
    }
    bool PushGroup(GlyphCandidate* c) {
        PtrVector* g = NewGroup(c);
        if (g != nullptr && PtrVectorPush(groups, g) >= 0) return true;
        DropGroup(c, g);
        return false;
    }
    // Frees the group's storage when present, and c in every case.
    static void DropGroup(GlyphCandidate* c, PtrVector* g) {
        if (g != nullptr) {
            std::free(g->items);
            std::free(g);
        }
        FreeGlyphCandidate(c);
    }
    // Searches from the newest group, where prev was most recently pushed; null when c is in no
    // group.
    PtrVector* GroupOf(const GlyphCandidate* c) {
        for (int i = groups->count - 1; i >= 0; --i) {
            auto* g = static_cast<PtrVector*>(groups->items[i]);
            for (int j = 0; g != nullptr && j < g->count; ++j)
                if (g->items[j] == c) return g;
        }
        return nullptr;
    }
    // The glyph keeps its box and first code but is left with two readings, the second of them
    // empty; the kind entry records the supersession for FinalPass.
    void Supersede(GlyphCandidate* w) {
        w->count = 2;
        w->codes[1] = 0;
    }

    // Joins piece m (component n) with the previous accepted glyph when it
    // belongs to its f, a or t; true when it did.
    bool TryJoin(GlyphCandidate* m, int n) {
        GlyphCandidate* w = prev;
        // The first component has no component before it to join.
        if (w == nullptr || n == 0) return false;
        const int h = w->bottom - w->top + 1;
        const int r = Reading(w);
        // Each letter accepts only a piece in its own spot. For an 'f' 20 rows tall starting at
        // row 10, h / 4 is 5, so the piece must end above row 15 and start at most one column past
        // the f. For an 'a' 18 rows tall the gap must be under 3 and the piece must end above the
        // a's bottom. For a 't' the piece must end at or above the t's top.
        const bool joins =
            (r == 'f' && m->left - w->right <= 1 && m->bottom < w->top + h / kFTopDiv) ||
            (r == 'a' && m->left - w->right < h / kANearDiv && m->bottom < w->bottom) ||
            (r == 't' && m->left - w->right <= 1 && w->top >= m->bottom);
        if (!joins) return false;
        // The saved result lets a failed join return m to its own reading.
        CandidateResult saved{};
        SaveCandidateResult(m, &saved);
        // The union covers this component and the one before it, which holds prev's ink when the
        // preceding component was read.
        const WordComponent* before = Comp(set, n - 1);
        const WordComponent* self = Comp(set, n);
        m->left = static_cast<int16_t>(std::min(m->left, before->left));
        m->top = static_cast<int16_t>(std::min(m->top, before->top));
        m->right = static_cast<int16_t>(std::max(m->right, before->right));
        m->bottom = static_cast<int16_t>(std::max(m->bottom, before->bottom));
        // A blank bitmap of the union box is taken from the buffer; on failure m gets back its own
        // box and runs.
        if (!AllocBlankBitmap(m, buffer)) {
            Restore(m, &saved, self);
            return false;
        }
        // The last argument is the component's position within the candidate, as in the stretch
        // copy of FinalPass.
        CopyComponentToCandidate(s, m, before, 0);
        CopyComponentToCandidate(s, m, self, 1);
        // The old ink rows described m alone; they are reset now that the box has grown.
        m->firstInkRow = m->lastInkRow = -1;
        if (w->absorbed) Attach(m, 0);
        Classify(m, 0);
        // The join holds only when the union reads as the same letter as prev, confidently.
        if (Reading(m) == Reading(w) && m->score < kConfidentScore &&
            m->distances[0] < kConfidentDistance) {
            // m takes w's place inside w's group, so the group order FinalPass relies on is
            // unchanged.
            PtrVector* g = GroupOf(w);
            if (g != nullptr)
                for (int j = 0; j < g->count; ++j)
                    if (g->items[j] == w) g->items[j] = m;
            FreeGlyphCandidate(w);
            FreeCandidateResult(&saved);
            // prev moves to the grown glyph so later pieces can join it too; a joined kind tells
            // FinalPass to skip this component, whose ink lives in the previous component's group.
            prev = m;
            kind[n] = kKindJoined;
            return true;
        }
        // A failed join gives m back its own box, reading and bitmap.
        Restore(m, &saved, self);
        return false;
    }

    // Decides, after marks were merged into m, whether to keep the merged reading; r0 is the
    // reading before any mark.
    void MarkRules(GlyphCandidate* m, CandidateResult* r0, int merged, const WordComponent* comp) {
        const int r = Reading(m);
        const int r0r = r0->codes[0];
        // A single mark that turns a reading without a top mark into a diaeresis is undone when
        // the mark is under a third of the glyph's width: a glyph 12 wide with a mark 3 wide gives
        // 9 < 12 and is restored; a mark 5 wide gives 15 and is kept.
        if (merged == 1 && IsDiaeresis(r) && !s->engine.tables.hasTopMark[r0r & 0xFF] &&
            m->markIndexes && m->markIndexes[0] >= 0 && s->word.marks != nullptr) {
            const auto* mark =
                static_cast<const WordComponent*>(s->word.marks->items[m->markIndexes[0]]);
            if (kNarrowMarkDiv * CompWidth(mark) < CandWidth(m)) {
                Restore(m, r0, comp);
                return;
            }
        }
        // A u-umlaut that read the same before its one mark gains nothing from it.
        if (merged == 1 && r == kCodeUUmlaut && r0r == kCodeUUmlaut) {
            Restore(m, r0, comp);
            return;
        }
        // Otherwise the better of the merged and the saved result is kept.
        RestoreBetter(m, r0, comp);
    }

    // Confidence is always required; readings that are not suspicious pass on it alone, and each
    // suspicious reading has its own test below, the rest being rejected.
    bool Accepts(const GlyphCandidate* m, int n, int r, const CandidateResult& r0) const {
        if (!Confident(m)) return false;
        if (!Suspicious(s, r)) return true;
        const int d0 = m->distances[0];
        const int g = Group(r);
        // A '6' must span more than half the word: with extentHeight 30 and ink rows 5 to 20, 2 *
        // 15 + 2 = 32 > 30 accepts.
        if (r == '6') return 2 * (m->lastInkRow - m->firstInkRow) + 2 > extentHeight;
        if (g == 'e' && r != 'e' && r != '(') return d0 < kSureDistance;
        if (r == 'L') return d0 < kFairDistance;
        if (r == 'u')
            return m->score < kSureScore || (m->score < kOnlyUScore && OnlyReadingsOfGroup(m, g));
        if (r == 'd' || r == 'b' || r == 'r' || r == 't') return m->score < kSureScore;
        if (r == 'h' || r == 'm' || r == '7') return d0 < kSureDistance;
        // A 'J' is taken at the first component, or when the component before is not an uncertain
        // 'L', the score is sure and that component ends left of the J's middle.
        if (r == 'J')
            return n == 0 || (prevUncertain != 'L' && m->score < kSureScore &&
                              Comp(set, n - 1)->right < (m->left + m->right) / 2);
        if (g == 'w' || r == 'M' || r == 'N' || r == 'k') return m->score < kFairScore;
        if (r == 'T') return d0 < kSureDistance || 2 * (m->bottom - m->top) + 2 > extentHeight;
        // A u-umlaut group reading is taken only when marks were absorbed and the reading before
        // them was in the 'u' group.
        if (g == kCodeUUmlaut) return m->absorbed == 1 && Group(r0.codes[0]) == 'u';
        return false;
    }

    // True also when m has no readings.
    bool OnlyReadingsOfGroup(const GlyphCandidate* m, int g) const {
        for (int i = 0; i < m->count; ++i)
            if (Group(m->codes[i]) != g) return false;
        return true;
    }

    // With aoFlag set, an 'o'-group glyph keeps both 'a' and 'o', ordered by whether its right
    // edge is straight.
    void PairAo(GlyphCandidate* m) {
        if (HasStraightRightEdge(m)) {
            m->codes[0] = 'a';
            m->codes[1] = 'o';
        } else {
            m->codes[0] = 'o';
            m->codes[1] = 'a';
        }
        m->count = 2;
    }

    int Run();
    bool ReadLargeComponent(GlyphCandidate* m, const WordComponent* comp, CandidateResult* r0);
    bool ReadDot(GlyphCandidate* m, int n);
    void SupersedePrevF();
    bool IsSmallMark(const GlyphCandidate* m) const {
        return s->engine.tables.smallMarkKind[Reading(m) & 0xFF] != 0;
    }
    void MarkUnsplittable(const GlyphCandidate* m, int n, int t);
    bool KeepAccepted(GlyphCandidate* m, int n, int t);
    GlyphCandidate* SplitRejected(GlyphCandidate* m, const WordComponent* comp, int& n, int t);
    void AdvancePrev(GlyphCandidate* m, int n);
    void FinalPass();
};

// Frees every candidate of every group, skipping null groups, and leaves the outer vector empty
// and reusable.
void FreeGroups(PtrVector* groups) {
    for (int i = 0; i < groups->count; ++i) {
        auto* g = static_cast<PtrVector*>(groups->items[i]);
        if (g == nullptr) continue;
        for (int j = 0; j < g->count; ++j)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(g->items[j]));
        std::free(g->items);
        std::free(g);
    }
    std::free(groups->items);
    groups->items = nullptr;
    groups->count = groups->capacity = 0;
}

// A component of the columns left..right of comp's runs, clipped, from the
// set's run pool; null when the pool or memory runs out.
WordComponent* ClippedComponent(ComponentSet* set, const WordComponent* comp, int left, int right) {
    // Zeroed allocation, so pixelCount starts at 0.
    auto* c = static_cast<WordComponent*>(std::calloc(1, sizeof(WordComponent)));
    if (c == nullptr) return nullptr;
    if (!InitPtrVector(&c->runs)) {
        std::free(c);
        return nullptr;
    }
    // The box starts inverted, right bound as left and top as the component's bottom, so the first
    // run's min and max set it.
    c->left = static_cast<int16_t>(right);
    c->right = static_cast<int16_t>(left);
    c->top = comp->bottom;
    c->bottom = comp->top;
    // Each run is clipped to left..right: with left 10, right 20, a run over columns 5..14 becomes
    // 10..14 and one over 22..30 is dropped.
    for (int i = 0; i < comp->runs.count; ++i) {
        const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
        const int a = std::max<int>(std::min(r->x0, r->x1), left);
        const int b = std::min<int>(std::max(r->x0, r->x1), right);
        if (a > b) continue;
        // Clipped runs come from the set's shared run table, not from new allocations; when it is
        // full the component is discarded.
        if (set->runFill >= set->runCapacity) {
            FreeWordComponent(c);
            return nullptr;
        }
        InkRun* run = &set->runTable[set->runFill++];
        *run = InkRun{static_cast<int16_t>(a), static_cast<int16_t>(b), r->row, c};
        if (PtrVectorPush(&c->runs, run) < 0) {
            FreeWordComponent(c);
            return nullptr;
        }
        c->left = static_cast<int16_t>(std::min<int>(c->left, a));
        c->right = static_cast<int16_t>(std::max<int>(c->right, b));
        c->top = std::min(c->top, r->row);
        c->bottom = std::max(c->bottom, r->row);
        c->pixelCount = static_cast<int16_t>(c->pixelCount + b - a + 1);
    }
    // A column span holding no ink yields null, as a full pool does; RebuildWordComponents tells
    // the two apart by whether the pool still has room.
    if (c->runs.count == 0) {
        FreeWordComponent(c);
        return nullptr;
    }
    ComputeExtremePoints(c);
    return c;
}

// Classifies a component large enough to be a letter and lets it take in
// the marks it overlaps; r0 keeps its reading before that. Returns false
// when the component only continues the 'f' before it: m is then freed and
// that 'f' superseded.
bool Segmenter::ReadLargeComponent(GlyphCandidate* m, const WordComponent* comp,
                                   CandidateResult* r0) {
    // r0 keeps the plain reading so MarkRules and the 'p' check can compare against it.
    Classify(m, 0);
    SaveCandidateResult(m, r0);  // copies; the candidate keeps its reading
    const int r = Reading(m);
    const int g = Group(r);
    int merged = -1;
    // A wide reading outside the stem, bracket and 'p'-like groups, not 'i' or 'j' and already
    // good, takes marks only for '-', '_' or a language allowing it. Wide means width above half
    // the height: 10 wide and 16 tall gives 8 < 10.
    const bool caseA = std::strchr("l!Jz][p", g) == nullptr && g != 0 && r != 'i' && r != 'j' &&
                       CompHeight(comp) / 2 < CompWidth(comp) && m->score <= kGoodSegmentScore;
    if (caseA) {
        if (r == '-' || r == '_' || LanguageAllows(s, g, r)) {
            merged = Attach(m);
            if (merged > 0) Classify(m, 0);
        }
    } else {
        // Every other reading tries to take in the marks it overlaps.
        merged = Attach(m);
        if (merged > 0) {
            Classify(m, 0);
            // A 'p'-group reading that was already good and is still 'p'-group after the marks
            // goes back to its plain result; merged 0 then skips MarkRules.
            if (Group(r0->codes[0]) == 'p' && Group(Reading(m)) == 'p' &&
                r0->score <= kGoodSegmentScore) {
                Restore(m, r0, comp);
                merged = 0;
            }
        } else if (prev != nullptr && Reading(prev) == 'f' && !prev->absorbed &&
                   prev->right > m->left &&
                   (std::strchr("l!Jz][", g) != nullptr || m->score >= kPoorPieceScore)) {
            FreeGlyphCandidate(m);
            FreeCandidateResult(r0);
            SupersedePrevF();
            prev = nullptr;
            prevUncertain = curUncertain = 0;
            return false;
        }
    }
    if (merged > 0) MarkRules(m, r0, merged, comp);
    FreeCandidateResult(r0);
    // An uncertain reading is remembered for the 'J' test of the next component.
    curUncertain = m->distances[0] >= kUncertainDistance ? Reading(m) : 0;
    return true;
}

// A small component is a dot or comma by its lean; true when it joined the
// glyph before it.
bool Segmenter::ReadDot(GlyphCandidate* m, int n) {
    // Small components get a fixed dot or comma reading instead of a classification.
    m->codes[0] = GlyphLeansRight(m) ? ',' : '.';
    m->count = 1;
    m->distances[0] = kDotDistance;
    m->score = kDotScore;
    FindInkRows(m);
    // A dot only tries to join when the component before was read, not superseded or joined.
    return n > 0 && kind[n - 1] == kKindRead && TryJoin(m, n);
}

// The previous 'f' overhangs a piece it does not own: it gives up its
// reading and its component is marked for another look.
void Segmenter::SupersedePrevF() {
    Supersede(prev);
    // When prev's component was itself joined, prev's group belongs to the component before it, so
    // that one is marked: prevComp 4 joined marks 3.
    const int wc = (prevComp > 0 && kind[prevComp] == kKindJoined) ? prevComp - 1 : prevComp;
    if (wc >= 0) kind[wc] = kKindSuperseded;
}

// Narrow glyphs and confident stems, marks and dots are never cut apart.
void Segmenter::MarkUnsplittable(const GlyphCandidate* m, int n, int t) {
    const int r = Reading(m);
    const int g = Group(r);
    const bool smallMark = IsSmallMark(m);
    // Height of the components' band from the set bounds.
    const int bandH = set->bounds[3] - set->bounds[1] + 1;
    // Good punctuation, 'e'-group, stem and 'i' readings stay whole, small marks only when shorter
    // than half the band (band 21 gives under 11); good 'r' and sure 'n' only when they overlap no
    // other component; any glyph 6 or fewer columns wide stays whole.
    if ((m->score < kGoodSegmentScore &&
         (s->engine.tables.isPunctuation[r & 0xFF] || g == 'e' || (g == 'l' && r != 'L') ||
          r == 'i') &&
         (!smallMark || CandHeight(m) < (bandH + 1) / 2)) ||
        (m->score < kGoodSegmentScore && r == 'r' && t == 0) ||
        (m->distances[0] < kSureDistance && r == 'n' && t == 0) || CandWidth(m) <= kNarrowComponent)
        noSplit[n] = 1;
}

// Settles an accepted glyph and gives it a group; false when out of memory.
bool Segmenter::KeepAccepted(GlyphCandidate* m, int n, int t) {
    // An unmarked 'a' overlapping another component is kept but superseded, so FinalPass starts an
    // unresolved stretch at it; any other accepted glyph gets distance 0.
    m->settled = 1;
    if (Reading(m) == 'a' && !m->absorbed && t) {
        Supersede(m);
        kind[n] = kKindSuperseded;
    } else {
        m->distances[0] = 0;
    }
    // The components a marked glyph used are marked as used; when its reading carries no top mark
    // the taken ink is flagged as unexplained.
    if (m->absorbed) {
        MarkCandidateComponents(m, s);
        if (!s->engine.tables.hasTopMark[Reading(m) & 0xFF])
            m->resultFlags[0] = static_cast<int16_t>(m->resultFlags[0] | kGlyphUnexplainedInk);
    }
    if (s->engine.aoFlag && Group(Reading(m)) == 'o' && !(m->resultFlags[0] & kGlyphBar)) PairAo(m);
    // On failure m is freed by PushGroup and Run stops.
    if (!PushGroup(m)) return false;
    // A superseded kind set above is left as it is.
    if (kind[n] == kKindUnread) kind[n] = kKindRead;
    return true;
}

// Frees a rejected reading and, unless the component is to stay whole,
// cuts it at its profile minima and puts the pieces in its place, moving n
// to the last piece. Returns that piece's candidate when it was kept.
GlyphCandidate* Segmenter::SplitRejected(GlyphCandidate* m, const WordComponent* comp, int& n,
                                         int t) {
    // A rejected reading stays whole when flagged unsplittable, or when it is good and either took
    // marks or overlaps nothing.
    const bool keep = noSplit[n] || (m->score <= kGoodSegmentScore && (m->absorbed || t == 0));
    FreeGlyphCandidate(m);
    m = nullptr;
    if (keep) return m;
    GlyphCandidate* P = NewGlyphCandidate();
    PtrVector pieces{};
    // P is a copy of the whole component to cut; pieces receives the accepted parts in
    // left-to-right order.
    if (P != nullptr && InitPtrVector(&pieces) && CopyRunsToCandidate(P, comp, s, nullptr)) {
        const int q = SplitCandidateAtProfileCuts(P, &pieces, comp, s);
        const int room = set->runCapacity - set->runFill;
        // The kind and noSplit entries bound the components a word may hold.
        const bool fits = set->components.count - 1 + 2 * q + 1 <= kMaxSplitComponents;
        // The clipped components take their runs from the shared pool, so the cut is skipped
        // unless the pool has clear room for them.
        if (q > 0 && fits && 2 * (CandHeight(P) * q + comp->runs.count) < room) {
            const int before = groups->count;
            const int inserted = RebuildWordComponents(groups, set, kind, n, P, &pieces);
            if (inserted > 0) {
                // n moves to the last inserted component, so the loop continues after the pieces.
                n += inserted - 1;
                // A read last piece pushed its group last; its candidate becomes m so that
                // AdvancePrev makes it prev. A trailing gap leaves m null.
                if (kind[n] != kKindUnread && groups->count > before) {
                    auto* last = static_cast<PtrVector*>(groups->items[groups->count - 1]);
                    m = static_cast<GlyphCandidate*>(last->items[0]);
                }
            }
        }
    }
    // Pieces that RebuildWordComponents did not move into groups are freed here.
    for (int i = 0; i < pieces.count; ++i)
        FreeGlyphCandidate(static_cast<GlyphCandidate*>(pieces.items[i]));
    std::free(pieces.items);
    FreeGlyphCandidate(P);
    return m;
}

// A kept glyph becomes the one later pieces may join; otherwise an 'f'
// overhanging the dropped component loses its reading.
void Segmenter::AdvancePrev(GlyphCandidate* m, int n) {
    // The uncertainty of the current component becomes that of the previous one for the next
    // round.
    prevUncertain = curUncertain;
    if (kind[n] != kKindUnread && m != nullptr) {
        prev = m;
        prevComp = n;
    } else {
        // A dropped component under a mark-free 'f' overhang makes that 'f' give up its reading,
        // and the uncertainty it carried is cleared.
        if (prev != nullptr && Reading(prev) == 'f' && !prev->absorbed &&
            prev->right > Comp(set, n)->left) {
            SupersedePrevF();
            prevUncertain = 0;
        }
        prev = nullptr;
    }
}

// Reads each component in order, growing groups in component order, and returns how many
// components it handled; it stops at kMaxSplitComponents or on allocation failure, leaving the
// rest unread for FinalPass to gather.
int Segmenter::Run() {
    int n = 0;
    for (; n < set->components.count; ++n) {
        if (n >= kMaxSplitComponents) break;
        WordComponent* comp = Comp(set, n);
        GlyphCandidate* m = NewGlyphCandidate();
        if (m == nullptr) break;
        if (!CopyRunsToCandidate(m, comp, s, buffer)) {
            FreeGlyphCandidate(m);
            break;
        }
        const bool large = CompWidth(comp) > kSmallSide || CompHeight(comp) > kSmallSide;
        CandidateResult r0{};
        bool joined = false;
        if (large) {
            // The component was the overhang of an 'f'; it stays unread and falls into the stretch
            // FinalPass starts at the superseded 'f'.
            if (!ReadLargeComponent(m, comp, &r0)) continue;
        } else {
            joined = ReadDot(m, n);
        }
        // A joined dot already became prev inside TryJoin.
        if (joined) {
            prevUncertain = curUncertain;
            prevComp = n;
            continue;
        }
        // t, the overlap with another component, is only looked up for glyphs that took in no
        // marks.
        const int t = m->absorbed ? 0 : CandidateOverlapsComponent(s, m);
        const int r = Reading(m);
        const bool smallMark = IsSmallMark(m);
        MarkUnsplittable(m, n, t);
        // A large component that reads as a small mark, or is unsplittable and under a third as
        // tall as prev, first tries to join prev.
        if (prev != nullptr && large &&
            (smallMark || (noSplit[n] && kSmallPieceDiv * CandHeight(m) < CandHeight(prev))) &&
            TryJoin(m, n)) {
            prevUncertain = curUncertain;
            prevComp = n;
            continue;
        }
        // A 'P' that also reads 'e' gets score 100, which fails Confident.
        if (r == 'P')
            for (int i = 1; i < m->count; ++i)
                if (m->codes[i] == 'e') m->score = kDoubtfulPScore;
        // r0 holds the reading before any mark was taken in (none for a dot).
        if (Accepts(m, n, Reading(m), r0)) {
            if (!KeepAccepted(m, n, t)) break;
        } else {
            // m may come back null, when the component stayed whole or its last part is a gap.
            m = SplitRejected(m, comp, n, t);
        }
        AdvancePrev(m, n);
    }
    return n;
}

// Walks components and groups in step, with at as the group index: read glyphs may gain '.', ','
// or apostrophe glyphs from marks still unused, and each stretch of unread components, or one
// starting at a superseded glyph, becomes one unresolved glyph inserted at its place.
void Segmenter::FinalPass() {
    int at = 0;
    // Components past the kind array's bound were never classified and are skipped.
    const int count = std::min(set->components.count, kMaxSplitComponents);
    const int marks = s->word.marks != nullptr ? s->word.marks->count : 0;
    for (int n = 0; n < count;) {
        if (kind[n] == kKindRead || kind[n] == kKindJoined) {
            // A joined component's ink is in the previous group, so at does not advance; at past
            // the last group means no group is left to pair.
            if (kind[n] == kKindJoined || at >= groups->count) {
                ++n;
                continue;
            }
            auto* grp = static_cast<PtrVector*>(groups->items[at]);
            auto* u = static_cast<GlyphCandidate*>(grp->items[0]);
            ++at;
            for (int k = 0; k < marks; ++k) {
                auto* M = static_cast<WordComponent*>(s->word.marks->items[k]);
                // pixelCount 0 marks a mark no glyph has used yet.
                if (M->pixelCount != 0) continue;
                // The ink tests need u's own bitmap; when it cannot be made the mark is skipped.
                if (!u->ownsBitmap && !CopyRunsToCandidate(u, Comp(set, n), s, nullptr)) continue;
                // Below: the mark starts within u's columns, begins above u's bottom and ends
                // below u's middle row.
                const bool below = M->left >= u->left && M->left <= u->right &&
                                   M->top < u->bottom && (u->top + u->bottom) / 2 < M->bottom;
                const bool apostrophe = (u->resultFlags[0] & kGlyphBar) && M->left <= u->left &&
                                        u->left <= M->right && M->right <= u->right &&
                                        M->bottom < (u->top + u->bottom) / 2;
                // Row and column bounds are relative to u's box and clipped to its bitmap; a byte
                // of 255 counts as ink.
                auto inkIn = [&](int r0, int r1, int c0, int c1) {
                    for (int y = std::max(r0, 0); y <= std::min(r1, CandHeight(u) - 1); ++y)
                        for (int x = std::max(c0, 0); x <= std::min(c1, CandWidth(u) - 1); ++x)
                            if (u->bitmap[y * u->stride + x] == 255) return true;
                    return false;
                };
                // A candidate over the mark's box alone.
                auto markCandidate = [M]() {
                    GlyphCandidate* c = NewGlyphCandidate();
                    if (c != nullptr) {
                        CopyBox(c, *M);
                    }
                    return c;
                };
                GlyphCandidate* g = nullptr;
                int insertAt = -1;
                if (below) {
                    // Ink of u right of the mark, from two rows above the mark down to the lower
                    // of the two bottoms, shows the mark sits inside the letter, so no dot is
                    // made.
                    if (inkIn(M->top - u->top - 2, std::min(M->bottom, u->bottom) - u->top,
                              M->right - u->left + 1, u->right - u->left - 1))
                        continue;
                    g = markCandidate();
                    if (g == nullptr) continue;
                    if (!PaintRunsToCandidate(g, M, nullptr)) {
                        FreeGlyphCandidate(g);
                        continue;
                    }
                    g->codes[0] = GlyphLeansRight(g) ? ',' : '.';
                    // at already points past u's group, so the new glyph goes right after u.
                    insertAt = at;
                } else if (apostrophe) {
                    // An apostrophe needs u to be first, or a gap to the component before wider
                    // than half the mark: a mark 4 wide needs a gap of 3 or more.
                    const int gapBefore = n > 0 ? Comp(set, n)->left - Comp(set, n - 1)->right : 0;
                    if (!(n == 0 || CompWidth(M) / 2 < gapBefore)) continue;
                    // Ink of u left of the mark near its rows means the mark belongs to u.
                    if (inkIn(M->top - u->top - 2, M->bottom - u->top, 1, M->left - u->left - 1))
                        continue;
                    g = markCandidate();
                    if (g == nullptr) continue;
                    g->codes[0] = '\'';
                    // at - 1 is u's own index, so the apostrophe is placed before u.
                    insertAt = at - 1;
                } else {
                    continue;
                }
                g->count = 1;
                g->firstInkRow = 0;
                g->lastInkRow = static_cast<int16_t>(M->bottom - M->top);
                g->distances[0] = kMarkGlyphDistance;
                g->score = 1;
                // On failure g is freed and the mark stays unused.
                if (!InsertGroup(g, insertAt)) continue;
                // The mark is now used, and at steps past the inserted group.
                M->pixelCount = 1;
                ++at;
            }
            ++n;
            continue;
        }
        // A stretch of unresolved components; a kind-2 component starts one.
        int end = n + 1;
        while (end < count && kind[end] == kKindUnread) ++end;
        // A superseded glyph's group stays in groups, so the unresolved glyph is inserted after
        // it.
        if (kind[n] == kKindSuperseded) ++at;  // past the superseded glyph's group
        GlyphCandidate* c = NewGlyphCandidate();
        if (c == nullptr) break;
        const WordComponent* first = Comp(set, n);
        // The unresolved glyph covers the union of the stretch's boxes.
        int16_t box[4] = {first->left, first->top, first->right, first->bottom};
        for (int i = n + 1; i < end; ++i) {
            const WordComponent* o = Comp(set, i);
            const int16_t ob[4] = {o->left, o->top, o->right, o->bottom};
            UnionBox(box, ob);
        }
        c->left = box[0];
        c->top = box[1];
        c->right = box[2];
        c->bottom = box[3];
        // The bitmap comes from the shared buffer; failure ends the pass.
        if (!AllocBlankBitmap(c, buffer)) {
            FreeGlyphCandidate(c);
            break;
        }
        c->resultFlags[0] = 0;
        // Each component is copied with its position within the stretch.
        for (int i = n; i < end; ++i) CopyComponentToCandidate(s, c, Comp(set, i), i - n);
        if (Attach(c) > 0) MarkCandidateComponents(c, s);
        // Count 0 leaves the glyph unsettled, for the second pass.
        c->count = 0;
        c->codes[0] = kUnresolvedCode;
        c->distances[0] = kUnresolvedDistance;
        c->score = kUnresolvedDistance;
        // When stretches are collected, the glyph's bitmap is packed into a stretch image together
        // with each component's noSplit flag.
        if (s->word.binding.stretches != nullptr) {
            const int w = CandWidth(c), h = CandHeight(c);
            uint8_t* image = NewStretchImage(w, h, end - n);
            if (image != nullptr) {
                ConvertBitmap(kPackBytes, h, StretchBits(image), c->bitmap, w, nullptr);
                uint8_t* flags = StretchNoSplitFlags(image);
                for (int i = n; i < end; ++i) flags[i - n] = noSplit[i];
                if (PtrVectorPush(s->word.binding.stretches, image) < 0) {
                    std::free(image);
                    image = nullptr;
                }
            }
            // The second pass pairs unresolved glyphs with the kept images in
            // order: a glyph without one is settled here, read as '~'.
            if (image == nullptr) c->count = 1;
        }
        // On failure c is freed and the pass ends.
        if (!InsertGroup(c, at)) break;
        ++at;
        n = end;
    }
}

}  // namespace

// The header is followed by the packed rows and one flag byte per component; calloc zeroes the
// bits and flags.
uint8_t* NewStretchImage(int width, int height, int components) {
    const size_t bytes = sizeof(StretchImageHeader) +
                         static_cast<size_t>(PackedStride(width)) * height +
                         static_cast<size_t>(components);
    auto* image = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (image == nullptr) return nullptr;
    const StretchImageHeader header{width, height, components};
    std::memcpy(image, &header, sizeof header);
    return image;
}

// Cuts P at its profile cuts, classifies each part, keeps those that read well enough, and returns
// how many are kept; 0 when there is no cut.
int SplitCandidateAtProfileCuts(GlyphCandidate* P, PtrVector* pieces, const WordComponent* comp,
                                LatinState* s) {
    int cuts[kMaxProfileCuts];
    const int g = FindProfileCuts(CandWidth(P), P->bitmap, CandHeight(P), cuts);
    if (g == 0) return 0;
    const uint8_t* groupTable = s->engine.tables.shapeGroup;
    // g cuts give g + 1 parts. With P from column 100 to 120 and cuts at 8 and 15, they are
    // 100..107, 108..114 and 115..120.
    for (int k = 0; k <= g; ++k) {
        const int left = P->left + (k == 0 ? 0 : cuts[k - 1]);
        const int right = k == g ? P->right : P->left + cuts[k] - 1;
        WordComponent piece{};
        if (!InitPtrVector(&piece.runs)) return 0;
        piece.left = static_cast<int16_t>(left);
        piece.right = static_cast<int16_t>(right);
        piece.top = P->top;
        piece.bottom = P->bottom;
        // The part's runs are clipped copies of the component's runs, owned by the part and freed
        // once the candidate is built.
        for (int i = 0; i < comp->runs.count; ++i) {
            const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
            const int a = std::max<int>(std::min(r->x0, r->x1), left);
            const int b = std::min<int>(std::max(r->x0, r->x1), right);
            if (a > b) continue;
            auto* copy = static_cast<InkRun*>(std::malloc(sizeof(InkRun)));
            if (copy == nullptr) break;
            *copy = InkRun{static_cast<int16_t>(a), static_cast<int16_t>(b), r->row, nullptr};
            if (PtrVectorPush(&piece.runs, copy) < 0) {
                std::free(copy);
                break;
            }
        }
        GlyphCandidate* o = NewGlyphCandidate();
        if (o != nullptr && piece.runs.count > 0 && CopyRunsToCandidate(o, &piece, s, nullptr)) {
            ClassifyLatinGlyph(o, s, 1, 1);
            CandidateResult r0{};
            SaveCandidateResult(o, &r0);
            {
                CandidateResult tmp = r0;
                tmp.markIndexes = nullptr;
                RestoreCandidateResult(&tmp, o);
            }
            const int r = o->codes[0];
            const int grp = groupTable[r & 0xFF];
            int merged = -1;
            // An 'h' that takes in marks gets score 200 and is rejected; it is not reclassified.
            if (r == 'h') {
                merged = AbsorbOverlappingComponents(s, o, 1);
                if (merged > 0) o->score = kMarkedHScore;
            } else if (std::strchr("J[]lz", grp) == nullptr && grp != 0 && r != 'i' && r != 'j' &&
                       o->score <= kGoodSegmentScore) {
                if (r != '-' && r != '_' && LanguageAllows(s, grp, r)) {
                    merged = AbsorbOverlappingComponents(s, o, 1);
                    if (merged > 0) {
                        o->absorbed = 1;
                        ClassifyLatinGlyph(o, s, 0, 1);
                    }
                }
            } else {
                merged = AbsorbOverlappingComponents(s, o, 1);
                if (merged > 0) {
                    o->absorbed = 1;
                    ClassifyLatinGlyph(o, s, 1, 1);
                }
            }
            // The same undoing rules as MarkRules, applied to the part.
            if (merged > 0 && r != 'h') {
                const int nr = o->codes[0];
                if ((merged == 1 && IsDiaeresis(nr) &&
                     !s->engine.tables.hasTopMark[r0.codes[0] & 0xFF]) ||
                    (merged == 1 && nr == kCodeUUmlaut && r0.codes[0] == kCodeUUmlaut)) {
                    RestoreCandidateResult(&r0, o);
                    o->absorbed = 0;
                    CopyRunsToCandidate(o, &piece, s, nullptr);
                } else {
                    const int16_t box[4] = {o->left, o->top, o->right, o->bottom};
                    RestoreBetterResult(o, r0);
                    r0.markIndexes = nullptr;
                    if (box[0] != o->left || box[2] != o->right || box[1] != o->top ||
                        box[3] != o->bottom)
                        CopyRunsToCandidate(o, &piece, s, nullptr);
                }
            }
            FreeCandidateResult(&r0);
            const int nr = o->codes[0];
            const int ng = groupTable[nr & 0xFF];
            const int d0 = o->distances[0];
            // A part is taken when confident and not suspicious, or by a letter's own test below.
            bool accept =
                o->score < kConfidentScore && d0 < kConfidentDistance && !SuspiciousPiece(s, nr);
            // An 'L' is taken only as the last part; an 'o'-group part must be narrow against its
            // ink rows: a width difference of 6 with rows 0 to 12 gives 8 < 12.
            if ((ng == 'e' && nr != 'e' && d0 < kSureDistance) ||
                (nr == 'L' && d0 < kFairDistance && k == g) ||
                ((nr == 'd' || nr == 'b' || nr == 'h' || nr == 'u') && o->score < kSureScore) ||
                (ng == 'o' && o->score < kSureScore &&
                 (o->right - o->left) + 2 < o->lastInkRow - o->firstInkRow) ||
                (std::strchr("fFiD47", nr) != nullptr && nr != 0 && d0 < kFairDistance) ||
                ((nr == 't' || nr == 'm' || nr == 'T') && d0 < kSureDistance) ||
                (ng == kCodeUUmlaut && o->absorbed == 1 && groupTable[r0.codes[0] & 0xFF] == 'u'))
                accept = true;
            if (accept && o->count > 0) {
                o->settled = 1;
                o->distances[0] = 0;
                if (o->absorbed) MarkCandidateComponents(o, s);
                // Parts touching a cut on their left or right are flagged so.
                if (k != 0)
                    o->resultFlags[0] = static_cast<int16_t>(o->resultFlags[0] | kGlyphTouchLeft);
                if (k != g)
                    o->resultFlags[0] = static_cast<int16_t>(o->resultFlags[0] | kGlyphTouchRight);
                if (s->engine.aoFlag && ng == 'o') {
                    const bool straight = HasStraightRightEdge(o);
                    o->codes[0] = straight ? 'a' : 'o';
                    o->codes[1] = straight ? 'o' : 'a';
                    o->count = 2;
                }
                // Ownership passes to pieces; o set to null skips the free below.
                if (PtrVectorPush(pieces, o) < 0) FreeGlyphCandidate(o);
                o = nullptr;
            }
        }
        FreeGlyphCandidate(o);
        for (int i = 0; i < piece.runs.count; ++i) std::free(piece.runs.items[i]);
        std::free(piece.runs.items);
    }
    // Filter pieces that are parts of a neighbour.
    for (int i = 0; i < pieces->count;) {
        auto* o = static_cast<GlyphCandidate*>(pieces->items[i]);
        const auto* before = i > 0 ? static_cast<GlyphCandidate*>(pieces->items[i - 1]) : nullptr;
        const auto* after =
            i + 1 < pieces->count ? static_cast<GlyphCandidate*>(pieces->items[i + 1]) : nullptr;
        const int r = o->codes[0];
        bool drop = false;
        if (r == 'a' && o->right + 1 < P->right &&
            !(after != nullptr && after->left <= o->right + 1))
            drop = true;
        if (r == 'y' && o->left > P->left && !(before != nullptr && before->right >= o->left - 1))
            drop = true;
        if ((r == 'e' || r == 'p') && o->left > P->left &&
            JoinsLeftAtTop(
                s,
                PackPair(o->left + s->word.origin[0], o->top + o->firstInkRow + s->word.origin[1]),
                PackPair(o->right + s->word.origin[0], o->bottom + s->word.origin[1])))
            drop = true;
        if (drop) {
            FreeGlyphCandidate(o);
            for (int j = i; j + 1 < pieces->count; ++j) pieces->items[j] = pieces->items[j + 1];
            --pieces->count;
            continue;
        }
        ++i;
    }
    return pieces->count;
}

// Replaces component index with clipped components for the gaps (unread) and pieces (read) across
// P's columns, in order; each piece's candidate moves into a new group pushed at the end of
// groups. Returns how many components were inserted.
int RebuildWordComponents(PtrVector* groups, ComponentSet* set, uint8_t* kind, int index,
                          const GlyphCandidate* P, PtrVector* pieces) {
    WordComponent* old = Comp(set, index);
    for (int j = index; j + 1 < set->components.count; ++j)
        set->components.items[j] = set->components.items[j + 1];
    --set->components.count;
    int inserted = 0;
    int cursor = P->left;
    auto add = [&](int left, int right, bool isPiece) {
        // An empty span inserts nothing and is no failure.
        if (left > right) return true;
        WordComponent* c = ClippedComponent(set, old, left, right);
        // A null clip stops the rebuild only when the run pool is full; an inkless span is just
        // skipped.
        if (c == nullptr) return set->runFill < set->runCapacity;
        if (!PtrVectorInsert(index + inserted, &set->components, c)) {
            FreeWordComponent(c);
            return false;
        }
        // Kinds past the array bound are not written.
        if (index + inserted < kMaxSplitComponents)
            kind[index + inserted] = isPiece ? kKindRead : kKindUnread;
        ++inserted;
        return true;
    };
    int moved = 0;
    for (int i = 0; i < pieces->count; ++i) {
        auto* o = static_cast<GlyphCandidate*>(pieces->items[i]);
        if (!add(cursor, o->left - 1, false)) break;
        const int before = inserted;
        if (!add(o->left, o->right, true)) break;
        cursor = o->right + 1;
        // A piece whose columns hold no ink gets no component and no group; it stays in pieces for
        // the caller.
        if (inserted == before) continue;
        PtrVector* g = static_cast<PtrVector*>(std::malloc(sizeof(PtrVector)));
        // When the group cannot be made, the piece's component is set back to unread and the
        // rebuild stops.
        if (g == nullptr || !InitPtrVector(g) || PtrVectorPush(g, o) < 0 ||
            PtrVectorPush(groups, g) < 0) {
            if (g != nullptr) std::free(g->items);
            std::free(g);
            if (index + inserted - 1 < kMaxSplitComponents)
                kind[index + inserted - 1] = kKindUnread;
            break;
        }
        // The null entry shows the piece has moved into groups.
        pieces->items[i] = nullptr;
        ++moved;
    }
    // Columns after the last piece become one more unread component.
    if (cursor <= P->right) add(cursor, P->right, false);
    // Pieces not moved stay with the caller, which frees them.
    int k = 0;
    // Unmoved pieces are packed to the front for the caller to free.
    for (int i = 0; i < pieces->count; ++i)
        if (pieces->items[i] != nullptr) pieces->items[k++] = pieces->items[i];
    pieces->count = k;
    (void)moved;
    // The removed component is freed only after its runs were clipped into the new ones.
    FreeWordComponent(old);
    return inserted;
}

int SegmentLatinWord(LatinGlyph* records, LatinState* s, const uint8_t* bits, int width, int height,
                     WordExtent* extent) {
    const int stride = PackedStride(width);
    int top = -1, bottom = -1;
    // Finds the first and last rows with any set byte in the packed image.
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = bits + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b)
            if (row[b]) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    }
    *extent = WordExtent{0, static_cast<int16_t>(top), static_cast<int16_t>(width - 1),
                         static_cast<int16_t>(bottom)};
    s->word.inkBounds[0] = static_cast<int16_t>(top);
    s->word.inkBounds[1] = static_cast<int16_t>(bottom);
    s->word.inkBounds[2] = 0;
    s->word.inkBounds[3] = static_cast<int16_t>(width - 1);
    // A blank word or one taller than kMaxWordRows yields no glyphs; the extent and ink bounds are
    // still written.
    if (top < 0 || bottom - top > kMaxWordRows) return 0;

    ComponentSet set;
    if (!InitComponentSet(&set)) return 0;
    // Too many main components also gives up on the word.
    if (!FindWordComponents(static_cast<int16_t>(width), &set, static_cast<int16_t>(height), bits,
                            2, s, 0) ||
        set.components.count == 0 || set.components.count > kMaxMainComponents) {
        FreeComponentSet(&set);
        return 0;
    }
    PtrVector groups{};
    // One byte per pixel, filled by unpacking bits below.
    auto* image8 = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
    const int scratchSize = std::min(height * stride, kScratchLimit);
    auto* scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(scratchSize)));
    // top + (bottom - top + 1) is bottom + 1 rows of width bytes.
    auto* buffer =
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(bottom - top + 1 + top) * width));
    // Value-initialized, so the kind and noSplit arrays start at zero.
    auto* seg = new (std::nothrow) Segmenter{};
    if (image8 == nullptr || scratch == nullptr || buffer == nullptr || seg == nullptr ||
        !InitPtrVector(&groups)) {
        std::free(image8);
        std::free(scratch);
        std::free(buffer);
        delete seg;
        std::free(groups.items);
        FreeComponentSet(&set);
        return 0;
    }
    ConvertBitmap(kUnpackBits, height, image8, bits, width, nullptr);
    s->word.binding.image8 = image8;
    s->word.binding.stride = static_cast<int16_t>(width);
    s->word.binding.height = static_cast<int16_t>(height);
    s->word.binding.bandTop = set.bounds[1];
    s->word.binding.bandBottom = set.bounds[3];
    s->word.binding.scratch = scratch;
    s->word.binding.scratchSize = scratchSize;
    s->word.binding.mainCount = set.components.count;
    // The marks' pixel-count field serves as their used flag from here on.
    for (int i = 0; i < set.marks.count; ++i)
        static_cast<WordComponent*>(set.marks.items[i])->pixelCount = 0;
    // The marks are shared with the glyph routines through the state until the word is emitted.
    s->word.marks = &set.marks;
    s->word.secondPassFlag = 0;
    seg->s = s;
    seg->set = &set;
    seg->groups = &groups;
    seg->buffer = buffer;
    seg->extentHeight = bottom - top + 1;
    // FinalPass relies on the kinds and groups that Run built, so the order matters.
    seg->Run();
    seg->FinalPass();
    JoinHairlinePieces(&groups, &set, s, 0);
    const int written = EmitLineGlyphs(records, &groups, s);
    // The state's pointers are cleared before the memory they point at is freed.
    s->word.binding.scratch = nullptr;
    s->word.binding.scratchSize = 0;
    s->word.binding.image8 = nullptr;
    s->word.marks = nullptr;
    FreeGroups(&groups);
    delete seg;
    std::free(image8);
    std::free(scratch);
    std::free(buffer);
    FreeComponentSet(&set);
    return written;
}

}  // namespace glyphcore
