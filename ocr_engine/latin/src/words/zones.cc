// Glyph zones and line hypotheses of a Latin word.
//
// Each glyph gets the set of zone classes its reading allows. Neighbouring good
// glyphs narrow each other's sets by comparing tops and bottoms against
// tolerances that scale with the glyph height. Glyphs left with one class then
// vote for hypotheses of the four lines (ascender, x, base, descender): a glyph
// matches a hypothesis that already knows its two lines, or completes one that
// shares one of them, or opens a new one. The shape of the first two glyphs
// and the uniformity of the rest decide the word's case class.
#include "glyphcore_latin/words/zones.h"

#include <algorithm>
#include <cstdlib>
#include <new>

#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kLineSlack = 2;   // lines within this many rows are the same line
constexpr int kTallGlyph = 16;  // from this height on the tolerances widen
// Shares of the first glyph's height (rounded) that a pair's tolerances take:
// rows two lines may differ by and still be one (a tenth; an eighth for two
// x-height glyphs), the least step between two lines (a sixth), and the
// steps of a fifth and a quarter.
constexpr int kSameLineShare = 10, kSmallSameLineShare = 8;
constexpr int kStepShare = 6;
constexpr int kFifthStep = 5, kQuarterStep = 4;
constexpr int kTallerThirds = 5;       // a glyph under five thirds of the other's height
constexpr int kDigitLShare = 5;        // an 'l' or 'I' a quarter taller than a digit is a letter
constexpr int kRowToleranceShare = 8;  // rows of a glyph's height two lines may differ by
// Zone classes as one key: the class of one glyph in the high bits, of the
// next in the low ones.
constexpr int kClassKey = 64;

constexpr int PairKey(int a, int b) { return a * kClassKey + b; }
// Half up: the nearest whole share of a height.
int RoundedShare(int height, int share) { return (height + share / 2) / share; }
int RowTolerance(int top, int bottom) { return std::max(2, (bottom - top) / kRowToleranceShare); }

// Unlike Code(), an empty glyph reads -1.
int CodeOrNone(const LatinGlyph* g) { return g->count > 0 ? g->codes[0] & 0xFF : -1; }
bool Good(const LatinGlyph* g) { return g->count > 0 && g->scores[0] <= kGoodScore; }
bool Single(uint8_t set) { return set != 0 && (set & (set - 1)) == 0; }
int EntryHeight(const ZoneEntry& e) { return e.bottom - e.top + 1; }

bool UmlautLanguage(const LatinState* s) {
    return s->engine.loadedLanguages[kGerman] || s->engine.loadedLanguages[kFrench] ||
           s->engine.loadedLanguages[kPortuguese];
}

// Tolerances of one pair, from the heights of its two glyphs.
struct PairTolerance {
    int hA, hB, m, r, D, s, J, T5, T4;
    PairTolerance(int a, int b) : hA(a), hB(b) {
        m = std::max(a, b) >= kTallGlyph ? 2 : 1;
        r = std::max(m, RoundedShare(a, kSameLineShare));
        D = m + 1;
        s = std::max(D, RoundedShare(a, kStepShare));
        J = std::max(m, RoundedShare(a, kSmallSameLineShare));
        T5 = std::max(D, RoundedShare(a, kFifthStep));
        T4 = std::max(D, RoundedShare(a, kQuarterStep));
    }
};

// Whether class a of one glyph and class b of the next can stand together,
// given the differences of their tops (dt) and bottoms (db).
bool Compatible(int a, int b, int dt, int db, const PairTolerance& k) {
    const int adt = std::abs(dt), adb = std::abs(db), dh = std::abs(k.hA - k.hB);
    switch (PairKey(a, b)) {
        case PairKey(kZoneTall, kZoneTall):
            return adb <= k.r && adt <= k.r;
        case PairKey(kZoneTall, kZoneSmall):
            return adb <= k.r && dt >= k.s;
        case PairKey(kZoneTall, kZoneFull):
            return adt <= k.r && db >= k.s;
        case PairKey(kZoneTall, kZoneDescending):
            return dt >= k.s && db >= k.s && dh <= k.r;
        case PairKey(kZoneTall, kZoneT):
            return adb <= k.r && dt >= k.s;
        case PairKey(kZoneSmall, kZoneSmall):
            return adb <= k.J && adt <= k.J;
        case PairKey(kZoneSmall, kZoneTall):
            return adb <= k.J && -dt >= std::max(k.D, (k.hA + 3) / 5);
        case PairKey(kZoneSmall, kZoneDescending):
            return 3 * k.hB < kTallerThirds * k.hA && adt <= k.J && db >= k.T4;
        case PairKey(kZoneSmall, kZoneFull):
            return -dt >= k.T4 && db >= k.T4;
        case PairKey(kZoneSmall, kZoneT):
            return adb <= k.J && -dt >= k.T5;
        case PairKey(kZoneDescending, kZoneDescending):
            return adb <= k.r && adt <= k.r;
        case PairKey(kZoneDescending, kZoneFull):
            return adb <= k.r && -dt >= k.T5;
        case PairKey(kZoneDescending, kZoneSmall):
            return 3 * k.hA < kTallerThirds * k.hB && adt <= k.r && -db >= k.s;
        case PairKey(kZoneDescending, kZoneTall):
            return dh <= k.r && -dt >= k.s && -db >= k.s;
        case PairKey(kZoneDescending, kZoneT):
            return dh <= k.r && -dt >= k.s && -db >= k.s;
        case PairKey(kZoneFull, kZoneFull):
            return adb <= k.r && adt <= k.r;
        case PairKey(kZoneFull, kZoneDescending):
            return adb <= k.r && dt >= std::max(3, RoundedShare(k.hA, kStepShare));
        case PairKey(kZoneFull, kZoneTall):
            return adt <= k.r && -db >= k.s;
        case PairKey(kZoneFull, kZoneSmall):
            return -db >= k.s && dt >= k.s;
        case PairKey(kZoneFull, kZoneT):
            return -db >= k.s && dt >= k.s;
        case PairKey(kZoneT, kZoneT):
            return adb <= k.r && adt <= k.r;
        case PairKey(kZoneT, kZoneTall):
            return adb <= k.J && (-dt >= k.T5 || k.hB - k.hA >= k.m);
        case PairKey(kZoneT, kZoneSmall):
            return adb <= k.r && dt >= k.s;
        case PairKey(kZoneT, kZoneDescending):
            return dh <= k.r && dt >= k.s && db >= k.s;
        case PairKey(kZoneT, kZoneFull):
            return -dt >= k.T5 && db >= k.T4;
        default:
            return false;
    }
}

// Pairs that stand together but leave a line undecided.
bool FixesNoTwoLines(int a, int b) {
    const int key = PairKey(a, b);
    return key == PairKey(kZoneTall, kZoneDescending) || key == PairKey(kZoneSmall, kZoneFull) ||
           key == PairKey(kZoneDescending, kZoneTall) || key == PairKey(kZoneFull, kZoneSmall) ||
           key == PairKey(kZoneFull, kZoneFull) || key == PairKey(kZoneT, kZoneT);
}

constexpr uint8_t kClasses[] = {kZoneTall, kZoneSmall, kZoneDescending, kZoneFull, kZoneT};

void ShiftKnown(int32_t* line, int by) {
    if (*line != kLineUnknown) *line += by;
}

LineHypothesis* AddHypothesis(LineHypothesis* h, int* count) {
    if (*count >= kMaxHypotheses) return nullptr;
    LineHypothesis* n = &h[(*count)++];
    n->ascender = n->xLine = n->base = n->descender = kLineUnknown;
    n->knownPairs = 0;
    return n;
}

// Two lines of a hypothesis and the bit that says both are known.
struct LinePair {
    int32_t LineHypothesis::*upper;
    int32_t LineHypothesis::*lower;
    int32_t bit;
};
constexpr LinePair kAscBase{&LineHypothesis::ascender, &LineHypothesis::base, kPairAscBase};
constexpr LinePair kXBase{&LineHypothesis::xLine, &LineHypothesis::base, kPairXBase};
constexpr LinePair kXDesc{&LineHypothesis::xLine, &LineHypothesis::descender, kPairXDesc};
constexpr LinePair kAscDesc{&LineHypothesis::ascender, &LineHypothesis::descender, kPairAscDesc};

// A known pair a glyph can complete: it shares the glyph's top line or its
// bottom line, and spans more (wider) or less than the glyph.
struct SharedPair {
    LinePair pair;
    bool sharesTop;
    bool wider;
};

// A third line that the class of a word's second glyph adds to the first
// glyph's pair: the second's top with the bottoms aligned, or its bottom with
// the tops aligned; `pairs` is what is then known.
struct SeedLine {
    int zone;
    int32_t LineHypothesis::*line;
    bool alignBottoms;
    int32_t pairs;
};

// How a glyph of one zone class votes: its own two lines, the two pairs it
// may complete (in order), the other two lines that move with it, whether
// the newest hypotheses are tried first, and the lines a second glyph adds
// when the two open a word.
struct Placement {
    LinePair own;
    SharedPair first, second;
    int32_t LineHypothesis::*moved[2];
    bool newestFirst;
    SeedLine seeds[2];
};

constexpr Placement kPlaceSmall{
    kXBase,
    {kAscBase, false, true},
    {kXDesc, true, true},
    {&LineHypothesis::ascender, &LineHypothesis::descender},
    true,
    {{kZoneTall, &LineHypothesis::ascender, true, kPairAscBase | kPairXBase},
     {kZoneDescending, &LineHypothesis::descender, false, kPairXBase | kPairXDesc}}};
constexpr Placement kPlaceTall{
    kAscBase,
    {kAscDesc, true, true},
    {kXBase, false, false},
    {&LineHypothesis::xLine, &LineHypothesis::descender},
    false,
    {{kZoneSmall, &LineHypothesis::xLine, true, kPairAscBase | kPairXBase},
     {kZoneFull, &LineHypothesis::descender, false, kPairAscBase | kPairXDesc}}};
constexpr Placement kPlaceDescending{
    kXDesc,
    {kAscDesc, false, true},
    {kXBase, true, false},
    {&LineHypothesis::ascender, &LineHypothesis::base},
    false,
    {{kZoneFull, &LineHypothesis::ascender, true, kPairXDesc | kPairAscDesc},
     {kZoneSmall, &LineHypothesis::base, false, kPairXBase | kPairXDesc}}};
constexpr Placement kPlaceFull{
    kAscDesc,
    {kAscBase, true, false},
    {kXDesc, false, false},
    {&LineHypothesis::xLine, &LineHypothesis::base},
    false,
    {{kZoneDescending, &LineHypothesis::xLine, true, kPairXDesc | kPairAscDesc},
     {kZoneTall, &LineHypothesis::base, false, kPairAscBase | kPairAscDesc}}};

const Placement* PlacementOf(int zone) {
    switch (zone) {
        case kZoneSmall:
            return &kPlaceSmall;
        case kZoneTall:
            return &kPlaceTall;
        case kZoneDescending:
            return &kPlaceDescending;
        case kZoneFull:
            return &kPlaceFull;
        default:
            return nullptr;
    }
}

// Whether the glyph completes `shared` of h; sets how far h moves to meet it.
bool Completes(const ZoneEntry& e, const LineHypothesis& h, const LinePair& own,
               const SharedPair& shared, int* by) {
    if (!(h.knownPairs & shared.pair.bit)) return false;
    const int span = e.bottom - e.top;
    const int edge = shared.sharesTop ? e.top : e.bottom;
    const int line = h.*(shared.sharesTop ? own.upper : own.lower);
    if (std::abs(edge - line) >= kLineSlack) return false;
    const int pairSpan = h.*shared.pair.lower - h.*shared.pair.upper;
    if (shared.wider ? pairSpan <= span + kLineSlack : pairSpan >= span - kLineSlack) return false;
    *by = edge - line;
    return true;
}

// A glyph of exactly one zone class votes: it matches a hypothesis that holds
// its two lines, completes one that shares one of them, or opens a new one.
void Place(const ZoneEntry& e, const Placement& p, LineHypothesis* hyp, int* count) {
    const int span = e.bottom - e.top;
    for (int i = 0; i < *count; ++i) {
        LineHypothesis& h = hyp[p.newestFirst ? *count - 1 - i : i];
        if (h.knownPairs & p.own.bit) {
            if (std::abs(e.top - h.*p.own.upper) < kLineSlack &&
                std::abs((h.*p.own.lower - h.*p.own.upper) - span) < kLineSlack)
                return;
            continue;
        }
        int by = 0;
        if (!Completes(e, h, p.own, p.first, &by) && !Completes(e, h, p.own, p.second, &by))
            continue;
        ShiftKnown(&(h.*p.moved[0]), by);
        ShiftKnown(&(h.*p.moved[1]), by);
        h.*p.own.upper = e.top;
        h.*p.own.lower = e.bottom;
        h.knownPairs |= p.own.bit;
        return;
    }
    if (LineHypothesis* n = AddHypothesis(hyp, count)) {
        n->*p.own.upper = e.top;
        n->*p.own.lower = e.bottom;
        n->knownPairs = p.own.bit;
    }
}

// The neighbour test of an 'o', 'z' or '9' among digits: false when a
// neighbour shows the word is not a number.
bool NeighboursAllowDigit(const ZoneEntry* entries, int count, int i) {
    for (int j : {i - 1, i + 1}) {
        if (j < 0 || j >= count) continue;
        const int c = CodeOrNone(entries[j].glyph);
        if (!IsLetter(c)) continue;
        if (c == 'l' || c == 'I') {
            if (4 * EntryHeight(entries[j]) >= kDigitLShare * EntryHeight(entries[i])) return false;
            continue;
        }
        if (c != 'o' && c != 'z' && c != 'i' && c != 'g') return false;
    }
    return true;
}

}  // namespace

int BuildZoneEntries(ZoneEntry* work, const LatinWord* word, const LatinState* s) {
    const CharTables& t = s->engine.tables;
    int n = 0;
    const LatinGlyph* p = nullptr;
    for (LatinGlyph* g = word->glyphs; g && n < word->glyphCount; p = g, g = g->next) {
        ZoneEntry& e = work[n++];
        e.glyph = g;
        e.top = g->top;
        e.bottom = g->bottom;
        e.marker = 0;
        e.zones = 0;
        if (g->count <= 0) continue;
        const int c = CodeOrNone(g);
        uint8_t set = t.zoneClasses[c];
        bool markStep = true;
        if (c == 'f' && (g->flags & kGlyphBar)) set |= kZoneFull;
        if (c == '8' && (HasCandidate(g, 's') || HasCandidate(g, 'a'))) set |= kZoneSmall;
        if (c == 'a') {
            for (int i = 0; i < g->count; ++i) {
                const int k = g->codes[i] & 0xFF;
                if (k != 'a' && (t.shapeGroup[k] == 'o' || k == '8')) set |= kZoneTall;
            }
        }
        if (c == 'l' && (g->flags & kGlyphBar) && HasCandidate(g, '7'))
            set = t.zoneClasses[static_cast<int>('7')];
        if ((c == 'i' || c == 'l') && p && g->top == p->top && g->bottom == p->bottom &&
            g->left == p->left && g->right == p->right)
            set = 0;
        if (t.shapeGroup[c] == 'u' && UmlautLanguage(s)) {
            set = 0;
            markStep = false;
        }
        if (markStep && set && t.hasTopMark[c]) {
            const int markHeight = static_cast<int16_t>(g->flags >> 16);
            if (markHeight != 0) {
                e.top = static_cast<int16_t>(e.top + markHeight);
            } else {
                e.marker = 1;
                set = (c == 'i' || c == 'j') ? (kZoneTall | kZoneFull) : 0;
            }
        }
        e.zones = set;
    }
    return n;
}

int NarrowZonePair(const LatinState* s, ZoneEntry* a, ZoneEntry* b) {
    const int minCandidates = s->call.rereadFlag ? 1 : 2;
    if (!a->zones || !b->zones || !Good(a->glyph) || !Good(b->glyph) ||
        a->glyph->count < minCandidates || b->glyph->count < minCandidates)
        return 0;
    const PairTolerance k(EntryHeight(*a), EntryHeight(*b));
    const int dt = b->top - a->top, db = b->bottom - a->bottom;
    uint8_t newA = 0, newB = 0;
    int passed = 0, lastA = 0, lastB = 0;
    for (uint8_t ca : kClasses) {
        if (!(a->zones & ca)) continue;
        for (uint8_t cb : kClasses) {
            if (!(b->zones & cb) || !Compatible(ca, cb, dt, db, k)) continue;
            newA |= ca;
            newB |= cb;
            ++passed;
            lastA = ca;
            lastB = cb;
        }
    }
    if (passed == 0) return 0;
    a->zones = newA;
    b->zones = newB;
    return passed == 1 && !FixesNoTwoLines(lastA, lastB) ? 1 : 0;
}

void ResolveGlyphZones(ZoneEntry* work, int count, LatinState* s) {
    if (count <= 1) return;
    int* from = new (std::nothrow) int[count];
    ZoneEntry* copy = new (std::nothrow) ZoneEntry[count];
    if (!from || !copy) {
        delete[] from;
        delete[] copy;
        return;
    }
    int m = 0;
    for (int i = 0; i < count; ++i) {
        if (!work[i].zones || !Good(work[i].glyph)) continue;
        from[m] = i;
        copy[m++] = work[i];
    }
    if (m > 1) {
        for (int i = m - 1; i >= 1; --i) {
            ZoneEntry& A = copy[i];
            ZoneEntry& B = copy[i - 1];
            const uint8_t before = A.zones;
            if (A.zones && B.zones && !(Single(A.zones) && Single(B.zones)))
                NarrowZonePair(s, &A, &B);
            if (i == m - 1 || A.zones == before || Single(copy[i + 1].zones) || !copy[i + 1].zones)
                continue;
            for (int J = i + 1;; ++J) {
                const uint8_t was = copy[J].zones;
                NarrowZonePair(s, &copy[J - 1], &copy[J]);
                if (J + 1 > m - 1 || copy[J].zones == was || Single(copy[J + 1].zones) ||
                    !copy[J + 1].zones)
                    break;
            }
        }
        s->word.oldStyleDigits = static_cast<uint8_t>(CheckOldStyleDigits(copy, m));
        for (int i = 0; i < m; ++i) work[from[i]] = copy[i];
    }
    delete[] from;
    delete[] copy;
}

int CheckOldStyleDigits(ZoneEntry* entries, int count) {
    int real = 0, counted = 0, old = 0;
    bool refused = false;
    for (int i = 0; i < count && !refused; ++i) {
        const ZoneEntry& e = entries[i];
        const int c = CodeOrNone(e.glyph);
        const bool smallNotTall = (e.zones & kZoneSmall) && !(e.zones & kZoneTall);
        const bool descNotTall = (e.zones & kZoneDescending) && !(e.zones & kZoneTall);
        switch (c) {
            case '1': {
                ++counted;
                if (smallNotTall) ++old;
                bool allOnes = true;
                for (int k = 0; k < e.glyph->count; ++k)
                    if ((e.glyph->codes[k] & 0xFF) != '1') allOnes = false;
                if (allOnes) ++real;
                break;
            }
            case '2':
                ++counted;
                ++real;
                if (smallNotTall) ++old;
                break;
            case '3':
            case '4':
            case '5':
            case '7':
                ++counted;
                ++real;
                if (descNotTall) ++old;
                break;
            case '6':
            case '8':
                ++real;
                break;
            case '9':
                if (!NeighboursAllowDigit(entries, count, i)) {
                    refused = true;
                    break;
                }
                ++counted;
                if (descNotTall) ++old;
                break;
            case 'o':
            case 'z':
                if (!NeighboursAllowDigit(entries, count, i)) {
                    refused = true;
                    break;
                }
                if (smallNotTall) {
                    ++counted;
                    ++old;
                }
                break;
            default:
                break;
        }
    }
    if (!refused && real > 0 && counted > 0 && counted == old) return 1;
    for (int i = 0; i < count; ++i) {
        const int c = CodeOrNone(entries[i].glyph);
        if (c == '2') entries[i].zones &= static_cast<uint8_t>(~kZoneSmall);
        if (c == '3' || c == '4' || c == '5' || c == '7')
            entries[i].zones &= static_cast<uint8_t>(~kZoneDescending);
    }
    return 0;
}

void PairLineHypothesis(ZoneEntry* entries, LineHypothesis* hypotheses, int count, int* found,
                        const LatinState* s) {
    for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
            ZoneEntry& A = entries[i];
            ZoneEntry& B = entries[j];
            if (NarrowZonePair(s, &A, &B) != 1) continue;
            LineHypothesis h{kLineUnknown, kLineUnknown, kLineUnknown, kLineUnknown, 0};
            hypotheses[0] = h;
            const int a = A.zones, b = B.zones;
            if (a == kZoneT) {
                // A 't' says nothing; the glyph after it gives its own two lines.
                if (b == kZoneTall || b == kZoneSmall || b == kZoneDescending) {
                    const LinePair& own = PlacementOf(b)->own;
                    h.*own.upper = B.top;
                    h.*own.lower = B.bottom;
                    h.knownPairs = own.bit;
                }
            } else if (const Placement* p = PlacementOf(a)) {
                h.*p->own.upper = A.top;
                h.*p->own.lower = A.bottom;
                h.knownPairs = p->own.bit;
                for (const SeedLine& seed : p->seeds) {
                    if (b != seed.zone) continue;
                    h.*seed.line =
                        seed.alignBottoms ? B.top + A.bottom - B.bottom : B.bottom + A.top - B.top;
                    h.knownPairs = seed.pairs;
                    break;
                }
            }
            if (h.knownPairs == 0) continue;
            hypotheses[0] = h;
            *found = 1;
            return;
        }
    }
}

void EstimateWordLines(LatinWord* word, ZoneEntry* entries, int count, LineHypothesis* hypotheses,
                       int* found, int* tHeight, LatinState* s) {
    const CharTables& t = s->engine.tables;
    int hyp = 0, n = 0, tall = 0, capitals = 0, small = 0;
    *found = 0;
    *tHeight = -1;
    for (int i = 0; i < count; ++i) {
        const int c = CodeOrNone(entries[i].glyph);
        if (c >= 0 && t.letterCase[c] == kSmallCase) ++small;
    }
    for (int i = 0; i < count; ++i) {
        const ZoneEntry& e = entries[i];
        if (!Single(e.zones) || e.glyph->count <= 0 || e.glyph->scores[0] == kUnreadScore) continue;
        const int c = CodeOrNone(e.glyph);
        if (c == 't' && e.zones != kZoneTall) *tHeight = EntryHeight(e);
        if (e.zones == kZoneSmall) {
            ++n;
            if (t.letterCase[c] != kSmallCase) ++tall;
            Place(e, kPlaceSmall, hypotheses, &hyp);
        } else if (e.zones == kZoneTall) {
            if ((t.shapeGroup[c] == 'u' && UmlautLanguage(s)) ||
                (c == 'L' && HasCandidate(e.glyph, 't')) || c == 't' || c == 'i')
                continue;
            ++n;
            if (t.letterCase[c] != kSmallCase) ++tall;
            if (t.letterCase[c] == kCapitalCase) ++capitals;
            Place(e, kPlaceTall, hypotheses, &hyp);
        }
    }
    for (int i = 0; i < count; ++i) {
        const ZoneEntry& e = entries[i];
        if (e.zones == kZoneDescending) {
            ++n;
            Place(e, kPlaceDescending, hypotheses, &hyp);
        } else if (e.zones == kZoneFull) {
            ++n;
            Place(e, kPlaceFull, hypotheses, &hyp);
        }
    }
    int kept = 0;
    for (int k = 0; k < hyp; ++k)
        if (hypotheses[k].knownPairs != kPairAscDesc) hypotheses[kept++] = hypotheses[k];
    *found = kept;
    if (kept == 0) PairLineHypothesis(entries, hypotheses, count, found, s);
    if (*found > 0) word->flags |= kWordHasLines;

    bool anyXDesc = false;
    for (int k = 0; k < *found; ++k)
        if (hypotheses[k].knownPairs & kPairXDesc) anyXDesc = true;
    uint8_t caseClass = kCaseOrdinary;
    const LatinGlyph* g0 = word->glyphs;
    const LatinGlyph* g1 = g0 ? g0->next : nullptr;
    if (*found > 0 && small == 0 && tall > 0 && tall == n && !anyXDesc && word->glyphCount >= 2 &&
        g1) {
        const int H = RowTolerance(g1->top, g1->bottom);
        if (std::abs(g0->bottom - g1->bottom) <= H && g1->top - g0->top > H)
            caseClass = kCaseCapitals;
        const int c1 = CodeOrNone(g1);
        if (caseClass == kCaseCapitals && !(c1 >= 0 && t.letterCase[c1] == kCapitalCase)) {
            const LatinGlyph* prev = g1;
            int left = word->glyphCount - 2;
            for (const LatinGlyph* g = g1->next; g && left > 0; g = g->next, --left) {
                if (!IsLetter(CodeOrNone(g))) continue;
                const int K = RowTolerance(g->top, g->bottom);
                if (std::abs(g->bottom - prev->bottom) > K || std::abs(g->top - prev->top) > K) {
                    caseClass = kCaseOrdinary;
                    break;
                }
                prev = g;
            }
            const int c0 = CodeOrNone(g0);
            if (caseClass == kCaseCapitals &&
                (capitals == 0 || (capitals == 1 && c0 >= 0 && t.letterCase[c0] == kCapitalCase)))
                caseClass = kCaseTallFirst;
        }
    }
    s->word.caseClass = caseClass;
    word->flags |= caseClass;
}

}  // namespace glyphcore
