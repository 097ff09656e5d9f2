// Second segmentation pass of a Latin word. The word's reference lines are
// estimated from the glyphs the first pass read well (line hypotheses voted
// by small, tall and descending glyphs); then each unresolved stretch is read
// again on its own: as a dash or a dot when it is small, as one glyph when it
// classifies confidently, or by the glyph path search over the split paths of
// its components, with the gaps between components as natural cuts.
#include "glyphcore_latin/glyphs/resegment.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "box_union.h"
#include "glyphcore_latin/glyphs/broken_pieces.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/glyphs/hairline_pieces.h"
#include "glyphcore_latin/glyphs/segmentation.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/lines/components.h"
#include "glyphcore_latin/lines/strip.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

constexpr int kMaxStretchRows = 250;
constexpr int kMaxStretchComponents = 30;
constexpr int kCrowdedComponents = 20;
constexpr int kMinColumnsPerComponent = 5;
constexpr int kMaxResegmentComponents = 200;
constexpr int kDotScore = 1;
constexpr int kSmallDotDistance = 2;
constexpr int kMinDotSide = 8;
constexpr int kMaxPathsKept = 50;
constexpr int kNearLine = 2;
constexpr int kUnknown = kLineUnknown;
constexpr int kCapitalInitialFlag = 0x10;
constexpr int kLowMarkKind = 1;
// A tall glyph's ascender or descender takes this part of its height: its x
// line lies a third of it below its top.
constexpr int kOuterZoneDiv = 3;

// Shape groups the pass folds together while it runs.
constexpr struct {
    uint8_t code, group;
} kTemporaryGroups[] = {{'^', 'A'}, {'A', 'A'}, {'7', 'T'}, {'T', 'T'}, {'2', 'z'},
                        {'D', 'o'}, {'r', 't'}, {'t', 't'}, {'f', 't'}};

bool Known(int line) { return line != kUnknown; }

struct Hypothesis {
    int asc = kUnknown, x = kUnknown, base = kUnknown, desc = kUnknown;
    int flags = 0;
    int members = 0;
};

void Shift(int& line, int by) {
    if (Known(line)) line += by;
}

// One glyph as the line estimate sees it.
struct LineGlyph {
    const LatinGlyph* g;
    int code;
    int top, bottom, height;
    uint8_t zones;
};

// Moves h onto a glyph that sits on its baseline with its top on the line
// `topLine`: the base and that line take the glyph's, the free upper line and
// the descender line shift with the base.
void Refit(Hypothesis& h, const LineGlyph& e, int Hypothesis::*topLine, int Hypothesis::*freeLine) {
    const int by = e.bottom - h.base;
    Shift(h.*freeLine, by);
    Shift(h.desc, by);
    h.*topLine = e.top;
    h.base = e.bottom;
    ++h.members;
}

bool HasKeptCandidate(const LatinGlyph* g, int code) {
    for (int i = 0; i < g->count && i < kGlyphReadings; ++i)
        if ((g->codes[i] & 0xFF) == code) return true;
    return false;
}

int RoundedUpAverage(long sum, int n) { return n > 0 ? static_cast<int>((sum + n - 1) / n) : 0; }

bool WithinZones(uint8_t z, uint8_t allowed) { return z != 0 && (z & ~allowed) == 0; }

// The glyphs the lines are estimated from: read ones, each measured from
// below its top mark (an accented letter whose mark was not measured is
// left out). Returns whether any small letter was read.
bool CollectLineGlyphs(const ZoneEntry* zones, int zoneCount, LatinState* s,
                       std::vector<LineGlyph>* glyphs) {
    const CharTables& t = s->engine.tables;
    bool anySmallWithCapital = false;
    for (int i = 0; i < zoneCount; ++i) {
        const LatinGlyph* g = zones[i].glyph;
        if (g->count < 1) continue;
        const int code = g->codes[0] & 0xFF;
        if (t.letterCase[code] == kSmallCase) anySmallWithCapital = true;
        const int markHeight = static_cast<int16_t>(g->flags >> 16);
        if (t.hasTopMark[code] && markHeight == 0) continue;
        const int top = g->top + markHeight;
        glyphs->push_back(LineGlyph{g, code, top, g->bottom, g->bottom - top + 1, zones[i].zones});
        if (g->flags & kGlyphBar) s->word.secondPassFlag = 1;
    }
    return anySmallWithCapital;
}

// A taller first letter on the same base line (a capital initial).
bool SkipsCapitalInitial(const std::vector<LineGlyph>& glyphs, bool anySmallWithCapital) {
    if (anySmallWithCapital || glyphs.size() < 2) return false;
    const LineGlyph& a = glyphs[0];
    const LineGlyph& b = glyphs[1];
    constexpr int kBaseTolDiv = 8;  // of the second glyph's height
    const int tol = std::max(2, (b.bottom - b.top) / kBaseTolDiv);
    return std::abs(a.bottom - b.bottom) <= tol && b.top - a.top > tol;
}

// Mean heights of the word's tall, small and 't' glyphs (0 when none);
// letters spanning two zones stand in for missing tall or small ones when
// their heights are close enough to be one kind.
struct ZoneHeights {
    int tallAvg = 0, smallAvg = 0, tAvg = 0;
};

ZoneHeights MeasureZoneHeights(const std::vector<LineGlyph>& glyphs, size_t from) {
    long tallSum = 0, smallSum = 0, tSum = 0;
    int tallN = 0, smallN = 0, tN = 0, largest = -1, smallest = -1;
    for (size_t i = from; i < glyphs.size(); ++i) {
        const LineGlyph& e = glyphs[i];
        if (WithinZones(e.zones, kZoneTall | kZoneDescending)) {
            tallSum += e.height;
            ++tallN;
        } else if (e.zones == kZoneSmall && e.code != 'a') {
            smallSum += e.height;
            ++smallN;
        } else if (e.code == 't') {
            tSum += e.height;
            ++tN;
        }
        if (e.zones == (kZoneTall | kZoneSmall) || e.zones == (kZoneSmall | kZoneDescending) ||
            e.code == 'a') {
            largest = std::max(largest, e.height);
            smallest = smallest < 0 ? e.height : std::min(smallest, e.height);
        }
    }
    ZoneHeights z;
    z.tallAvg = RoundedUpAverage(tallSum, tallN);
    z.smallAvg = RoundedUpAverage(smallSum, smallN);
    z.tAvg = RoundedUpAverage(tSum, tN);
    // Two kinds when the largest is at least five quarters of the smallest.
    constexpr int kTwoKindsNum = 5, kTwoKindsDen = 4;
    if (largest > 0 && kTwoKindsDen * largest >= kTwoKindsNum * smallest) {
        if (z.tallAvg == 0) z.tallAvg = largest;
        if (z.smallAvg == 0) z.smallAvg = smallest;
    }
    return z;
}

bool LineHeightAgrees(const Hypothesis& h, int height) {
    // A descending glyph is x height and a half tall, within a quarter of the
    // x height.
    constexpr int kXShareNum = 2, kXShareDen = 3, kXTolDiv = 4;
    const int xh = h.base - h.x + 1;
    return std::abs(kXShareNum * height / kXShareDen - xh) <= xh / kXTolDiv;
}

constexpr int kSmallHeightSlack = 3;  // pixels of x height a small glyph may miss by

bool FitsSmallHypothesis(const Hypothesis& h, const LineGlyph& e) {
    return Known(h.base) && Known(h.x) && std::abs(e.bottom - h.base) <= kNearLine &&
           std::abs((e.bottom - e.top) - (h.base - h.x)) < kSmallHeightSlack;
}

bool FitsTallHypothesis(const Hypothesis& h, const LineGlyph& e) {
    return Known(h.base) && Known(h.x) && std::abs(e.bottom - h.base) <= kNearLine &&
           LineHeightAgrees(h, e.height);
}

// The competing line hypotheses of one word, at most kMaxHypotheses.
struct HypothesisSet {
    Hypothesis hyp[kHypothesisSlots];
    int count = 0;

    void AddSmall(const LineGlyph& e, bool flagOnMatch) {
        for (int k = 0; k < count; ++k) {
            Hypothesis& h = hyp[k];
            if (!FitsSmallHypothesis(h, e)) continue;
            Refit(h, e, &Hypothesis::x, &Hypothesis::asc);
            if (flagOnMatch) h.flags |= kPairXBase;
            return;
        }
        if (count < kMaxHypotheses) {
            Hypothesis& h = hyp[count++];
            h = Hypothesis{};
            h.x = e.top;
            h.base = e.bottom;
            h.flags = kPairXBase;
            h.members = 1;
        }
    }
    void NewTall(const LineGlyph& e, int x) {
        if (count >= kMaxHypotheses) return;
        Hypothesis& h = hyp[count++];
        h = Hypothesis{};
        h.asc = e.top;
        h.base = e.bottom;
        h.x = x;
        h.flags = kPairAscBase;
        h.members = 1;
    }
};

// First vote: small glyphs fix x-line and base, tall ones ascender and base.
// An 'a' that may be an 'o', an '8' or a tall letter does not vote.
void VoteSmallAndTall(HypothesisSet& hs, const std::vector<LineGlyph>& glyphs, size_t from,
                      const CharTables& t, const ZoneHeights& z) {
    constexpr int kTallANum = 9, kTallADen = 10;  // of the tall height: an 'a' that tall
    for (size_t i = from; i < glyphs.size(); ++i) {
        const LineGlyph& e = glyphs[i];
        if (e.code == 'a' && (HasKeptCandidate(e.g, 'o') || HasKeptCandidate(e.g, '8') ||
                              (z.tallAvg > 0 && kTallADen * e.height > kTallANum * z.tallAvg)))
            continue;
        const bool small = t.smallOnly[e.code] || e.zones == kZoneSmall;
        const bool tall =
            ((t.tallOnly[e.code] || (e.code == 'f' && (e.g->flags & kGlyphBar) == 0)) &&
             e.code != 'i') ||
            e.zones == kZoneTall;
        if (small) {
            hs.AddSmall(e, true);
        } else if (tall) {
            bool matched = false;
            for (int k = 0; k < hs.count && !matched; ++k) {
                Hypothesis& h = hs.hyp[k];
                if (!FitsTallHypothesis(h, e)) continue;
                Refit(h, e, &Hypothesis::asc, &Hypothesis::x);
                h.flags |= kPairAscBase;
                matched = true;
            }
            if (!matched)
                hs.NewTall(e, z.smallAvg == 0 ? e.top + e.height / kOuterZoneDiv
                                              : e.bottom - z.smallAvg + 1);
        }
    }
}

// Second vote: descending glyphs fix x-line and descender.
void VoteDescending(HypothesisSet& hs, const std::vector<LineGlyph>& glyphs, size_t from,
                    const CharTables& t, int smallAvg) {
    for (size_t i = from; i < glyphs.size(); ++i) {
        const LineGlyph& e = glyphs[i];
        if (!t.descenderOnly[e.code]) continue;
        bool matched = false;
        for (int k = 0; k < hs.count && !matched; ++k) {
            Hypothesis& h = hs.hyp[k];
            if (!Known(h.x) || !Known(h.base) || std::abs(e.top - h.x) > kNearLine ||
                !LineHeightAgrees(h, e.height))
                continue;
            const int by = e.top - h.x;
            Shift(h.asc, by);
            Shift(h.base, by);
            h.x = e.top;
            h.desc = e.bottom;
            ++h.members;
            matched = true;
        }
        if (!matched && hs.count < kMaxHypotheses) {
            Hypothesis& h = hs.hyp[hs.count++];
            h = Hypothesis{};
            h.x = e.top;
            h.desc = e.bottom;
            h.base = smallAvg == 0 ? e.bottom - e.height / kOuterZoneDiv : e.top + smallAvg - 1;
            h.flags = kPairXDesc;
            h.members = 1;
        }
    }
}

// Without any hypothesis: glyphs judged by their height against the tall
// (or t) height.
void VoteByHeight(HypothesisSet& hs, const std::vector<LineGlyph>& glyphs, size_t from,
                  const ZoneHeights& z) {
    constexpr double kTallOverT = 1.2;  // the tall letters stand this much taller than a 't'
    // Of the tall height: a small glyph under four fifths of it, a tall one
    // over five sixths.
    constexpr int kSmallNum = 4, kSmallDen = 5, kTallNum = 5, kTallDen = 6;
    const int L = std::max(z.tallAvg, static_cast<int>(z.tAvg * kTallOverT));
    for (size_t i = from; i < glyphs.size(); ++i) {
        const LineGlyph& e = glyphs[i];
        if ((e.zones & kZoneSmall) && L < 2 * e.height && kSmallDen * e.height < kSmallNum * L) {
            hs.AddSmall(e, false);
        } else if (e.zones == (kZoneTall | kZoneSmall) && kTallNum * L < kTallDen * e.height) {
            bool matched = false;
            for (int k = 0; k < hs.count && !matched; ++k) {
                Hypothesis& h = hs.hyp[k];
                if (!FitsTallHypothesis(h, e)) continue;
                h.asc = e.top;
                Shift(h.x, e.bottom - h.base);
                h.base = e.bottom;
                ++h.members;
                matched = true;
            }
            if (!matched)
                hs.NewTall(e, z.smallAvg == 0 ? e.top + (e.height - 1) / kOuterZoneDiv
                                              : e.bottom - z.smallAvg);
        }
    }
}

// The best-voted hypothesis; near ties go to the larger x-height, or the
// later one when both hold capitals only.
int ChooseLineHypothesis(const HypothesisSet& hs, bool anySmallWithCapital) {
    int chosen = 0;
    for (int k = 1; k < hs.count; ++k) {
        const Hypothesis& a = hs.hyp[chosen];
        const Hypothesis& b = hs.hyp[k];
        if (b.members > a.members + 2 ||
            (b.members > a.members - 2 &&
             (b.base - b.x > a.base - a.x ||
              (!anySmallWithCapital && (a.flags & kPairAscBase) && (b.flags & kPairAscBase)))))
            chosen = k;
    }
    return chosen;
}

// Fills the lines the chosen hypothesis lacks, from tall or descending
// glyphs that agree with it, else from its other lines.
void CompleteLineHypothesis(Hypothesis& h, const std::vector<LineGlyph>& glyphs, size_t from,
                            int smallAvg) {
    if (!Known(h.asc) && !Known(h.desc) && Known(h.x) && Known(h.base)) {
        for (size_t i = from; i < glyphs.size(); ++i) {
            const LineGlyph& e = glyphs[i];
            if (!WithinZones(e.zones, kZoneTall | kZoneDescending)) continue;
            if (std::abs(e.top - h.x) <= kNearLine && LineHeightAgrees(h, e.height)) {
                Shift(h.base, e.top - h.x);
                h.x = e.top;
                h.desc = e.bottom;
            } else if (std::abs(e.bottom - h.base) <= kNearLine && LineHeightAgrees(h, e.height)) {
                h.asc = e.top;
                Shift(h.x, e.bottom - h.base);
                h.base = e.bottom;
            }
        }
    }
    if (!Known(h.desc) && Known(h.base) && Known(h.x) && Known(h.asc))
        h.desc = h.base + h.x - h.asc;
    if (!Known(h.asc) && Known(h.desc) && Known(h.base) && Known(h.x))
        h.asc = std::max(0, h.base + h.x - h.desc);
    if (!Known(h.x) && Known(h.base)) {
        if (smallAvg == 0 && Known(h.asc))
            h.x = h.asc + (h.base - h.asc + 1) / kOuterZoneDiv;
        else if (smallAvg != 0)
            h.x = h.base - smallAvg + 1;
    }
}

}  // namespace

void EstimateResegmentLines(LatinState* s, LatinWord* word, LineHypothesis* lines) {
    const CharTables& t = s->engine.tables;
    if (word->glyphCount <= 0) return;
    std::vector<ZoneEntry> zones(static_cast<size_t>(word->glyphCount));
    const int zoneCount = BuildZoneEntries(zones.data(), word, s);
    ResolveGlyphZones(zones.data(), zoneCount, s);

    std::vector<LineGlyph> glyphs;
    const bool anySmallWithCapital = CollectLineGlyphs(zones.data(), zoneCount, s, &glyphs);
    const bool skipFirst = SkipsCapitalInitial(glyphs, anySmallWithCapital);
    const size_t from = skipFirst ? 1 : 0;
    const ZoneHeights z = MeasureZoneHeights(glyphs, from);

    HypothesisSet hs;
    VoteSmallAndTall(hs, glyphs, from, t, z);
    VoteDescending(hs, glyphs, from, t, z.smallAvg);
    if (hs.count == 0 && (z.tallAvg > 0 || z.tAvg > 0)) VoteByHeight(hs, glyphs, from, z);

    if (hs.count > 0) {
        Hypothesis h = hs.hyp[ChooseLineHypothesis(hs, anySmallWithCapital)];
        CompleteLineHypothesis(h, glyphs, from, z.smallAvg);
        *lines = LineHypothesis{h.asc, h.x, h.base, h.desc, h.flags};
        return;
    }
    if (skipFirst) {
        const LineGlyph& e = glyphs[0];
        if (t.tallOnly[e.code] && e.code >= 'A' && e.code <= 'Z') {
            const int x = z.smallAvg == 0 ? e.top + (e.bottom - e.top + 1) / kOuterZoneDiv
                                          : e.bottom - z.smallAvg + 1;
            *lines = LineHypothesis{e.top, x, e.bottom, kUnknown, kCapitalInitialFlag};
        }
    }
}

namespace {

// Everything one stretch binds; released in one place.
struct StretchWork {
    LatinState* s;
    ComponentSet set{};
    bool setReady = false;
    uint8_t* image8 = nullptr;
    uint8_t* scratch = nullptr;
    GlyphCandidate* stretch = nullptr;
    PtrVector group{};
    PtrVector groups{};

    ~StretchWork() {
        s->word.binding.scratch = nullptr;
        s->word.binding.scratchSize = 0;
        s->word.binding.image8 = nullptr;
        s->word.marks = nullptr;
        std::free(image8);
        std::free(scratch);
        FreeGlyphCandidate(stretch);
        for (int i = 0; i < group.count; ++i)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(group.items[i]));
        std::free(group.items);
        std::free(groups.items);
        if (setReady) FreeComponentSet(&set);
    }
};

void ReadAsDot(GlyphCandidate* c, int code) {
    c->codes[0] = static_cast<uint16_t>(code);
    c->score = kDotScore;
    c->distances[0] = kSmallDotDistance;
    c->count = 1;
}

bool ConfidentWhole(const GlyphCandidate* c) {
    // A sure score, and first distances: fair for most readings, tighter for
    // an 'L' or a 'd', tightest for the letters a stretch of stems reads.
    constexpr int kSureScore = 30, kFairDistance = 80, kStemDistance = 40, kSureDistance = 30;
    // The codes of classes and ligatures lie below this.
    constexpr int kLowCodes = 30;
    const int r = c->codes[0];
    const int d0 = c->distances[0];
    if (c->score < kSureScore && d0 < kFairDistance && !IsLigatureCode(r) &&
        std::strchr("LuhJd\"mnHrwW", r) == nullptr)
        return true;
    if ((r == 'L' || r == 'd') && d0 < kStemDistance) return true;
    if ((r == 'J' || r == 'u' || r == 'n' || r == 'm' || r == 'H' || r < kLowCodes) &&
        d0 < kSureDistance)
        return true;
    return r == 'h' && c->score < kSureScore;
}

// The stretch's last main component is a dot of at most `dotSide` square in
// the lower half of the ink, with a blank column between it and the ink
// before it: a full stop after a letter, which the whole-stretch reading
// would take into the letter ("l." read as 'L').
bool EndsInDotApart(const ComponentSet& set, int dotSide) {
    const PtrVector& mains = set.components;
    if (mains.count < 2) return false;
    const auto* dot = static_cast<const WordComponent*>(mains.items[mains.count - 1]);
    if (dot->right - dot->left + 1 > dotSide || dot->bottom - dot->top + 1 > dotSide) return false;
    const int inkTop = set.bounds[1], inkBottom = set.bounds[3];
    if (2 * (dot->top - inkTop) < inkBottom - inkTop) return false;
    int before = -1;
    for (int i = 0; i + 1 < mains.count; ++i)
        before = std::max<int>(before, static_cast<const WordComponent*>(mains.items[i])->right);
    return dot->left > before + 1;
}

// Finds the stretch's components and points the word state at its bitmap,
// scratch and marks; false when it cannot be read.
bool PrepareStretchWord(StretchWork& work, const uint8_t* image, int W, int H, int wordHeight,
                        size_t packed, int gLeft, int gTop) {
    constexpr int kMinComponentDiv = 4;  // main components reach a quarter of the word height
    LatinState* s = work.s;
    if (!InitComponentSet(&work.set)) return false;
    work.setReady = true;
    ComponentSet& set = work.set;
    if (!FindWordComponents(static_cast<int16_t>(W), &set, static_cast<int16_t>(H), image,
                            wordHeight / kMinComponentDiv + 1, s, 0) ||
        set.components.count == 0 || set.components.count > kMaxResegmentComponents)
        return false;
    const int scratchSize = static_cast<int>(std::min<size_t>(packed, kScratchLimit));
    work.image8 = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(W) * H));
    work.scratch = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(scratchSize)));
    if (work.image8 == nullptr || work.scratch == nullptr) return false;
    ConvertBitmap(kUnpackBits, H, work.image8, image, W, nullptr);
    s->word.binding.image8 = work.image8;
    s->word.binding.stride = static_cast<int16_t>(W);
    s->word.binding.height = static_cast<int16_t>(H);
    s->word.binding.bandTop = set.bounds[1];
    s->word.binding.bandBottom = set.bounds[3];
    s->word.binding.scratch = work.scratch;
    s->word.binding.scratchSize = scratchSize;
    s->word.binding.mainCount = set.components.count;
    for (int i = 0; i < set.marks.count; ++i)
        static_cast<WordComponent*>(set.marks.items[i])->pixelCount = 0;
    s->word.marks = &set.marks;
    s->word.origin[0] = static_cast<int16_t>(gLeft);
    s->word.origin[1] = static_cast<int16_t>(gTop);
    s->word.splitPathCount = 0;
    return true;
}

// One candidate spanning the whole stretch, carrying every component's
// split paths (none searched in a component the first pass kept whole,
// while the stored flags still match the components). Null on failure.
GlyphCandidate* BuildStretchCandidate(StretchWork& work, int n, const uint8_t* noSplit, int H,
                                      int* pathCount) {
    LatinState* s = work.s;
    const ComponentSet& set = work.set;
    GlyphCandidate* S = work.stretch = NewGlyphCandidate();
    if (S == nullptr) return nullptr;
    S->left = set.bounds[0];
    S->right = set.bounds[2];
    S->top = 0;
    S->bottom = static_cast<int16_t>(H - 1);
    const int mains = set.components.count;
    const bool splitFlagsHold = mains == n;
    for (int i = 0; i < mains; ++i) {
        const auto* comp = static_cast<const WordComponent*>(set.components.items[i]);
        GlyphCandidate* c = NewGlyphCandidate();
        if (c == nullptr) return nullptr;
        CopyBox(c, *comp);
        const int search = splitFlagsHold && noSplit[i] ? 0 : 1;
        bool ok = AllocBlankBitmap(c, nullptr) != 0;
        if (ok) {
            PaintComponentRuns(c, comp);
            ok = FindGlyphSplitPaths(c, search, s) != 0;
        }
        if (ok) MergeCandidateSplitPaths(s, S, c);
        FreeGlyphCandidate(c);
        if (!ok) return nullptr;
    }
    if (!AllocBlankBitmap(S, nullptr)) return nullptr;
    for (int i = 0; i < mains; ++i)
        CopyComponentRuns(S, static_cast<const WordComponent*>(set.components.items[i]), s);
    *pathCount = S->splitPaths != nullptr ? S->splitPaths->count : 0;
    if (*pathCount > 0) {
        S->firstInkRow = 0;
        S->lastInkRow = static_cast<int16_t>(H - 1);
    } else {
        FindInkRows(S);
    }
    return S;
}

// The height a letter of this line may reach: the word's, or less when the
// line's zones are known.
int StretchLetterHeight(const LatinState* s, int wordHeight) {
    int R = wordHeight;
    if (s->word.lineHypothesis.knownPairs != 0) {
        const LineHypothesis& lh = s->word.lineHypothesis;
        const int tall = Known(lh.base) && Known(lh.ascender) ? lh.base - lh.ascender + 1 : 0;
        const int small = Known(lh.base) && Known(lh.xLine)
                              ? static_cast<int>(1.5 * (lh.base - lh.xLine + 1))
                              : 0;
        const int J = std::max(tall, small);
        if (J > 0 && J < R) R = J;
    }
    return R;
}

// Reads the stretch as one glyph: a lone flat or small component is a
// hyphen or a dot; a small unread or low-mark reading becomes one too.
void ReadWholeStretch(GlyphCandidate* S, LatinState* s, int mains, int n, int sw, int sh,
                      int smallSide, int dotSide, bool spreadPoint) {
    if (mains == 1 && sh <= smallSide && 1.8 * sh <= sw && !spreadPoint) {
        ReadAsDot(S, '-');
    } else if (mains == 1 && sw <= dotSide && sh <= dotSide) {
        ReadAsDot(S, GlyphLeansRight(S) ? ',' : '.');
    } else if (s->word.splitPathCount == 0 && n == 1) {
        ClassifyLatinGlyph(S, s, 1, 1);
        if (S->count <= 0) ClassifyLatinGlyph(S, s, 0, 1);
    } else {
        ClassifyLatinGlyph(S, s, 1, 1);
    }
    if ((S->count <= 0 || s->engine.tables.smallMarkKind[S->codes[0] & 0xFF] == kLowMarkKind) &&
        sw <= smallSide && reading::InkH(S) <= smallSide) {
        if (sw > reading::InkH(S) + 2 && !spreadPoint)
            ReadAsDot(S, '-');
        else
            ReadAsDot(S, GlyphLeansRight(S) ? ',' : '.');
    }
}

void MarkStretchUnreadable(GlyphCandidate* S) {
    S->count = 1;
    S->codes[0] = kUnreadableCode;
    S->distances[0] = kUnreadableScore;
}

// Fills work.group with the stretch's glyphs: the whole reading when it
// stands, else the path search's cuts; false when out of memory.
bool ReadStretchGlyphs(StretchWork& work, GlyphCandidate* S, int n, int sw, int dotSide,
                       int pathCount) {
    LatinState* s = work.s;
    const ComponentSet& set = work.set;
    if (!InitPtrVector(&work.group) || !InitPtrVector(&work.groups)) return false;
    const bool noMarks = set.marks.count == 0;
    const bool oneGlyph =
        noMarks &&
        ((s->word.splitPathCount == 0 && n == 1 && S->count > 0) ||
         (n > 1 && ConfidentWhole(S) && !EndsInDotApart(set, dotSide) && !HasLowPieceBetween(set)));
    if (oneGlyph) {
        if (S->count <= 0) MarkStretchUnreadable(S);
        if (n > 1)
            S->resultFlags[0] = static_cast<int16_t>(S->resultFlags[0] | kGlyphUnexplainedInk);
        UpdateLineZones(s, S);
        if (PtrVectorPush(&work.group, S) < 0) return false;
        work.stretch = nullptr;
        return true;
    }
    const int w = sw, h = std::max(1, reading::InkH(S));
    // More marks than two per glyph height of width, and more paths than four
    // (or than are kept): the stretch is unreadable.
    constexpr int kPathsPerSquare = 4;
    if (set.marks.count > 2 * w / h &&
        pathCount > std::max(kMaxPathsKept, kPathsPerSquare * w / h)) {
        MarkStretchUnreadable(S);
        if (PtrVectorPush(&work.group, S) < 0) return false;
        work.stretch = nullptr;
    } else if (SearchGlyphPath(s, S, &work.group) == 1) {
        // The search's glyphs stand for the stretch, but it only cuts:
        // the pieces of a worn letter are joined afterwards.
        JoinBrokenPieces(&work.group, &work.set, s);
    } else {
        // A glyph left without a reading would pass for an unresolved
        // one later on; it reads as unreadable instead.
        ClassifyLatinGlyph(S, s, 1, 0);
        if (S->count <= 0) MarkStretchUnreadable(S);
        if (PtrVectorPush(&work.group, S) < 0) return false;
        work.stretch = nullptr;
    }
    return true;
}

// Dots and quotes are told apart by size and height on the line: tall
// ones keep a quote, high ones are quotes, low ones dots or commas.
void SettleStretchPunctuation(PtrVector& group, int R, int gTop, int wTop, int wBottom) {
    constexpr int kQuoteTopDiv = 4;  // a quote's top lies in the word's top quarter
    for (int i = 0; i < group.count; ++i) {
        auto* c = static_cast<GlyphCandidate*>(group.items[i]);
        const int r = c->codes[0];
        if (c->count <= 0 || (r != '.' && r != '\'' && r != '`')) continue;
        const int h = reading::InkH(c);
        const int inkTop = gTop + c->top + c->firstInkRow;
        int code;
        if (2 * h >= R)
            code = r == '\'' ? '\'' : '.';
        else if (inkTop < wTop + (wBottom - wTop) / kQuoteTopDiv)
            code = '\'';
        else if (h <= kMinSmallSide)
            code = '.';
        else
            code = h > (c->right - c->left + 1) + 2 ? ',' : '.';
        c->codes[0] = static_cast<uint16_t>(code);
    }
}

}  // namespace

// A worn 'a' keeps its stem and the lower curve of its bowl, come loose. No
// letter read whole has such a piece (an 'h' is open below its arch, a worn
// 'm' or 'H' breaks above or at its middle), so a whole reading across it
// hides one ("la" read 'h').
bool HasLowPieceBetween(const ComponentSet& set) {
    const int n = set.components.count;
    const int inkTop = set.bounds[1], inkBottom = set.bounds[3];
    for (int i = 0; i < n; ++i) {
        const WordComponent* p = ComponentAt(&set, i);
        if (2 * (p->top - inkTop) <= inkBottom - inkTop) continue;
        bool before = false, after = false, clear = true;
        for (int j = 0; j < n && clear; ++j) {
            const WordComponent* o = ComponentAt(&set, j);
            if (o == p) continue;
            if (o->right >= p->left && o->left <= p->right) clear = false;
            const bool taller = 2 * (o->top - inkTop) < inkBottom - inkTop;
            if (taller && o->right < p->left) before = true;
            if (taller && o->left > p->right) after = true;
        }
        if (clear && before && after) return true;
    }
    return false;
}

int ResegmentStretch(int index, LatinGlyph* records, LatinState* s, int32_t glyphTopBottom,
                     int32_t glyphLeftRight, int32_t wordTopBottom, int32_t wordLeftRight) {
    const int gTop = PairFirst(glyphTopBottom), gBottom = PairLast(glyphTopBottom);
    const int gLeft = PairFirst(glyphLeftRight), gRight = PairLast(glyphLeftRight);
    const int wTop = PairFirst(wordTopBottom), wBottom = PairLast(wordTopBottom);
    const int wLeft = PairFirst(wordLeftRight), wRight = PairLast(wordLeftRight);
    const int W = gRight - gLeft + 1, H = gBottom - gTop + 1;
    s->word.inkBounds[0] = static_cast<int16_t>(wTop - gTop);
    s->word.inkBounds[1] = static_cast<int16_t>(wBottom - gTop);
    s->word.inkBounds[2] = static_cast<int16_t>(wLeft - gLeft);
    s->word.inkBounds[3] = static_cast<int16_t>(wRight - gLeft);
    if (W <= 0 || H <= 0 || s->word.binding.stretches == nullptr || index < 0 ||
        index >= s->word.binding.stretches->count)
        return 0;
    const auto* stored = static_cast<const uint8_t*>(s->word.binding.stretches->items[index]);
    if (stored == nullptr) return 0;
    StretchImageHeader header;
    std::memcpy(&header, stored, sizeof header);
    if (header.width != W || header.height != H) return 0;
    const uint8_t* image = StretchBits(stored);
    const size_t packed = static_cast<size_t>(PackedStride(W)) * H;
    const int n = header.components;
    const uint8_t* noSplit = StretchNoSplitFlags(stored);
    if (n > W + 2 || n > kMaxStretchComponents ||
        (n > kCrowdedComponents && W / n < kMinColumnsPerComponent))
        return 0;

    StretchWork work;
    work.s = s;
    const int wordHeight = wBottom - wTop + 1;
    if (!PrepareStretchWord(work, image, W, H, wordHeight, packed, gLeft, gTop)) return 0;
    int pathCount = 0;
    GlyphCandidate* S = BuildStretchCandidate(work, n, noSplit, H, &pathCount);
    if (S == nullptr) return 0;

    const int R = StretchLetterHeight(s, wordHeight);
    const int sw = S->right - S->left + 1, sh = S->bottom - S->top + 1;
    constexpr int kSmallSideDiv = 4;  // small pieces and dots: a quarter of the letter height
    const int smallSide = std::max(kMinSmallSide, R / kSmallSideDiv);
    const int dotSide = std::max(kMinDotSide, R / kSmallSideDiv);
    const bool spreadPoint = reading::SpreadPoint(S, s->word.inkBounds[0], s->word.inkBounds[1]);
    ReadWholeStretch(S, s, work.set.components.count, n, sw, sh, smallSide, dotSide, spreadPoint);
    if (!ReadStretchGlyphs(work, S, n, sw, dotSide, pathCount)) return 0;

    SettleStretchPunctuation(work.group, R, gTop, wTop, wBottom);
    if (PtrVectorPush(&work.groups, &work.group) < 0) return 0;
    JoinHairlinePieces(&work.groups, &work.set, s, 1);
    return EmitLineGlyphs(records, &work.groups, s);
}

// A dot or comma with no blank column between it and the letter before it is
// a piece of that letter come loose (a worn 't''s tail, an 's''s end), not
// punctuation, when it is a sliver twice as tall as wide or ends clear above
// the base line: a full stop is round and sits on the line, a comma hangs
// from it. The piece is folded into the letter's columns.
void FoldLetterFragments(LatinWord* word, const LatinState* s) {
    const int base = s->word.lineHypothesis.base;
    LatinGlyph* prev = nullptr;
    for (LatinGlyph** link = &word->glyphs; *link != nullptr;) {
        LatinGlyph* g = *link;
        const int code = g->count > 0 ? Code(g) : 0;
        if (prev != nullptr && (code == '.' || code == ',') && IsLatinAlnum(Code(prev)) &&
            g->left <= prev->right + 1) {
            const bool sliver = 2 * (g->right - g->left + 1) < Height(g);
            const bool raised = Known(base) && base - g->bottom >= kNearLine;
            if (raised || (code == '.' && sliver)) {
                prev->right = std::max(prev->right, g->right);
                *link = g->next;
                std::free(g);
                --word->glyphCount;
                continue;
            }
        }
        prev = g;
        link = &g->next;
    }
}

int ResegmentLatinWord(LatinLine* line, LatinWord* word, LatinGlyph* records, LatinState* s) {
    for (const auto& e : kTemporaryGroups) s->engine.tables.shapeGroup[e.code] = e.group;
    if (records == nullptr) return 0;
    s->line.currentLine = line;
    s->word.lineHypothesis = LineHypothesis{kUnknown, kUnknown, kUnknown, kUnknown, 0};
    s->word.secondPassFlag = 0;
    s->word.gapFlag = 0;
    EstimateResegmentLines(s, word, &s->word.lineHypothesis);

    const int32_t wordRows = PackPair(word->top, word->bottom);
    const int32_t wordCols = PackPair(word->left, word->right);
    LatinGlyph** link = &word->glyphs;
    LatinGlyph* before = nullptr;
    int stretch = 0;
    auto unreadable = [](LatinGlyph* g) {
        g->count = 1;
        g->codes[0] = kUnreadableCode;
        g->scores[0] = kUnreadableScore;
    };
    while (*link != nullptr) {
        LatinGlyph* g = *link;
        if (g->count == 2 && g->codes[1] == 0) {
            *link = g->next;
            std::free(g);
            --word->glyphCount;
            continue;
        }
        if (g->count != 0) {
            before = g;
            link = &g->next;
            continue;
        }
        int n = 0;
        if (g->bottom - g->top < kMaxStretchRows)
            n = ResegmentStretch(stretch, records, s, PackPair(g->top, g->bottom),
                                 PackPair(g->left, g->right), wordRows, wordCols);
        ++stretch;
        if (n <= 0) {
            unreadable(g);
            before = g;
            link = &g->next;
            continue;
        }
        if (before != nullptr && (before->flags & kGlyphTouchRight)) g->flags |= kGlyphTouchLeft;
        if (g->next != nullptr && (g->next->flags & kGlyphTouchLeft)) g->flags |= kGlyphTouchRight;
        for (int k = 0; k < n; ++k) {
            LatinGlyph& r = records[k];
            r.top = static_cast<int16_t>(r.top + g->top);
            r.bottom = static_cast<int16_t>(r.bottom + g->top);
            r.left = static_cast<int16_t>(r.left + g->left);
            r.right = static_cast<int16_t>(r.right + g->left);
        }
        records[0].flags |= g->flags & kGlyphTouchLeft;
        records[n - 1].flags |= g->flags & kGlyphTouchRight;
        LatinGlyph* head = nullptr;
        LatinGlyph* last = nullptr;
        int made = 0;
        for (; made < n; ++made) {
            auto* copy = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
            if (copy == nullptr) break;
            *copy = records[made];
            copy->next = nullptr;
            if (last != nullptr)
                last->next = copy;
            else
                head = copy;
            last = copy;
        }
        if (made == 0) {
            unreadable(g);
            return 0;
        }
        last->next = g->next;
        *link = head;
        std::free(g);
        word->glyphCount = static_cast<int16_t>(word->glyphCount + made - 1);
        before = last;
        link = &last->next;
    }
    FoldLetterFragments(word, s);
    return 0;
}

}  // namespace glyphcore
