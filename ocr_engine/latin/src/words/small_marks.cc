// Clean-up of the small marks of a line: dots, commas, apostrophes, dashes and
// underscores that segmentation cut from letters or picked up as specks.
//
// Method: per word, the mean heights of its small and tall letters give a
// mark unit o; the bottoms of the word's non-mark glyphs are base-line
// samples. A dot away from the base line, a speck smaller than half a unit
// between close letters, or a mark lying under a letter goes; a dot floating
// in a wide gap becomes a dash; apostrophes beside a letter are joined to it.
// The marks kept are listed for the whole line (in the driver's zone work
// area), and commas much shorter than the line's other marks become full stops.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/word_rules.h"
#include "glyphcore_latin/words/zones.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kSampleReach = 5;  // base-line samples looked at on each side
constexpr int kMinMarkUnit = 2;  // rows: smallest distance from the base line
// A comma's tail reaches this far below the base line: a third of the mark
// unit, at least two rows (a stop's edge may fall one row low).
constexpr int kTailPerUnit = 3;
constexpr int kMinTailRows = 2;
constexpr int kNoBaseLine = -1 << 20;
constexpr int kMinWordBeforeComma = 2;  // letters: a lone one with a stop is an initial
constexpr int kMinLabelCapitals = 2;    // capitals of a label a colon may close
constexpr int kNearTieScore = 2;        // classifier scores this close choose nothing
constexpr int kListStep = 128;          // entries added when the mark list is full
constexpr uint8_t kExtentTallBit = 1;
constexpr uint8_t kExtentMarkBit = 4;
constexpr uint8_t kExtentXOnly = 2;  // a small letter between the x and base lines
// A raised mark is placed by the small letters of its line nearest to it
// along the line (it may slope): at least, and at most this many.
constexpr int kRaisedMinLetters = 3, kRaisedNearLetters = 9;
constexpr int kRaisedMinBand = 4;
// A broken-off terminal is under 2/5 of the x band tall (an apostrophe about
// half), and starts within an eighth of it of its letter's top row. The thin
// arm of a 'y', 'v' or 'w' broken where it meets the thick one comes away
// whole, down to the fork, up to 3/5 of the band; an apostrophe beside such
// a letter stands above its top, which the top row tells apart.
constexpr int kTerminalBandFifths = 2;
constexpr int kArmBandFifths = 3;
constexpr int kTerminalReachDivisor = 8;
constexpr int kTerminalMinXHeight = 8;
// Readings of a broken-off terminal: a hyphen too, which at the top of the x
// band is none.
constexpr char kTerminalReadings[] = "'`-";
// Readings of what a light scan leaves of a word's closing 's': its spine,
// whole or in two pieces. It is half the x band wide or more and two thirds
// of it tall, and starts within a quarter of it of the x line, where a stop
// sits low on the base line (a blurred one as wide).
constexpr char kSpineReadings[] = ".,'\"`>";
constexpr int kMaxSpinePieces = 2;
constexpr int kSpineTallNum = 2, kSpineTallDen = 3;
constexpr int kSpineTopDivisor = 4;
// Two letters and a mark are as often a short form ("No.") or the start of a
// word broken in two.
constexpr size_t kMinSpineWordLetters = 3;
// Readings of a raised mark whose like on the page reaches the base line.
constexpr char kRaisedReadings[] = ";,<(c";
constexpr uint8_t kHighMark = 2;  // SmallMarkKind of quotes, caret, grave
constexpr int kSpeckDivisor = 20;
// A word of one mark on a line is a speck of dirt when much smaller than
// a stop (a fifth of the x band at most: a stop is a quarter to a third), or
// when a point stands more than 3/10 of the x band off the base line; an
// apostrophe at most a third of the band tall (half of it or more).
constexpr int kLoneStopDivisor = 5;
constexpr int kLoneOffNum = 3, kLoneOffDen = 10;
constexpr int kLoneApostropheDivisor = 3;
// The letters on each side of a lone mark that give it its base line.
constexpr int kLoneBaseLetters = 4;
// The tip of a broken hook stands at most this many columns off its letter.
constexpr int kHookGap = 2;
// A round point is at least this share of its width tall.
constexpr int kRoundNum = 3, kRoundDen = 4;
// The point after a hanging figure reaches down at least this share of the
// figure's rows: the base line lies some two thirds of the way down.
constexpr int kBaseLineNum = 3, kBaseLineDen = 5;

enum class Mark { kNone, kLoose, kDot, kUnderscore, kSmall };

int GlyphSpan(const LatinGlyph* g) { return g->right - g->left + 1; }

// The marks listed for the line, kept in the caller's zone work area.
struct MarkList {
    MarkList(ZoneEntry** a, int* c) : area(a), capacity(c) {}
    ZoneEntry** area;
    int* capacity;
    int count = 0;
    int tallestDot = 0, tallestComma = 0, shortestComma = 0;
    bool commaListed = false, dotRecorded = false;
    // Commas whose tail reaches below the base line: no stop, however short.
    std::vector<const LatinGlyph*> tailed;

    bool Add(LatinGlyph* g) {
        if (count >= *capacity) {
            const int grown = *capacity + kListStep;
            auto* bigger = static_cast<ZoneEntry*>(std::calloc(grown, sizeof(ZoneEntry)));
            if (bigger == nullptr) return false;
            for (int i = 0; i < count; ++i) bigger[i] = (*area)[i];
            std::free(*area);
            *area = bigger;
            *capacity = grown;
        }
        (*area)[count++].glyph = g;
        const int c = Code(g), h = Height(g);
        if (c == '.') {
            tallestDot = std::max(tallestDot, h);
            dotRecorded = true;
        } else if (c == ',') {
            tallestComma = std::max(tallestComma, h);
            shortestComma = std::min(shortestComma, h);
            commaListed = true;
        }
        return true;
    }
    void Forget(const LatinGlyph* g) {
        for (int i = 0; i < count; ++i)
            if ((*area)[i].glyph == g) (*area)[i].glyph = nullptr;
        tailed.erase(std::remove(tailed.begin(), tailed.end(), g), tailed.end());
    }
    bool Tailed(const LatinGlyph* g) const {
        return std::find(tailed.begin(), tailed.end(), g) != tailed.end();
    }
};

struct WordMarks {
    explicit WordMarks(LatinWord* w) : word(w) {}
    LatinWord* word;
    std::vector<LatinGlyph*> gs;
    std::vector<Mark> kinds;
    std::vector<bool> gone;
    std::vector<int> samples;  // glyph index of each base-line sample, in order
    // A removed glyph's last bottom row: it stays a base-line sample.
    std::vector<int> removedBottom;
    double gapMean = 0;
    int smallMean = 0, tallMean = 0;
    int o = 0, S = 0;

    LatinGlyph* Prev(int i) const {
        for (int k = i - 1; k >= 0; --k)
            if (!gone[k]) return gs[k];
        return nullptr;
    }
    LatinGlyph* Next(int i) const {
        for (size_t k = i + 1; k < gs.size(); ++k)
            if (!gone[k]) return gs[k];
        return nullptr;
    }
    int Bottom(int i) const { return gone[i] ? removedBottom[i] : gs[i]->bottom; }
    bool Point(int i) const {
        std::vector<LatinGlyph*> live(gs);
        for (size_t k = 0; k < live.size(); ++k)
            if (gone[k]) live[k] = nullptr;
        return PointOfPrice(live, gs[i]);
    }
    void Remove(int i, MarkList* list) {
        LatinGlyph* g = gs[i];
        LatinGlyph** at = &word->glyphs;
        while (*at != nullptr && *at != g) at = &(*at)->next;
        if (*at == nullptr) return;
        *at = g->next;
        list->Forget(g);
        removedBottom[i] = g->bottom;
        std::free(g);
        gone[i] = true;
        --word->glyphCount;
    }
};

int Mean(int sum, int n) { return n > 1 ? sum / n : sum; }

void MeasureMarks(WordMarks* m, const CharTables& t) {
    int nSmall = 0, sumSmall = 0, nTall = 0, sumTall = 0, nGap = 0, sumGap = 0;
    const LatinGlyph* prevAlnum = nullptr;
    for (const LatinGlyph* g : m->gs) {
        const int c = Code(g);
        const uint8_t extent = t.extentClass[c];
        if (c >= 'a' && c <= 'z' && extent == 2) {
            ++nSmall;
            sumSmall += Height(g);
        }
        if (!IsLatinAlnum(c)) continue;
        if (extent == 3 || extent == 6) {
            ++nTall;
            sumTall += Height(g);
        }
        if (prevAlnum != nullptr) {
            const int gap = g->left - prevAlnum->right + 1;
            if (gap > 0) {
                ++nGap;
                sumGap += gap;
            }
        }
        prevAlnum = g;
    }
    m->smallMean = Mean(sumSmall, nSmall);
    m->tallMean = Mean(sumTall, nTall);
    m->gapMean = nGap > 1 ? static_cast<double>(sumGap) / nGap : sumGap;
    m->o = std::max((m->smallMean + 2) / 4, (m->tallMean + 3) / 6);
    m->S = m->o / 2;
    if (nSmall + nTall == 0) m->o = -1;  // no measured letter
}

// Whether a '-' or apostrophe sits in the gap between its neighbours.
bool FitsGap(const WordMarks& m, int i) {
    if (i == 0 || i + 1 >= static_cast<int>(m.gs.size())) return false;
    const LatinGlyph* p = m.gs[i - 1];
    const LatinGlyph* n = m.gs[i + 1];
    const LatinGlyph* g = m.gs[i];
    return GlyphSpan(g) <= n->left - p->right && g->bottom >= std::min(p->top, n->top);
}

void ClassifyMarks(WordMarks* m, const CharTables& t) {
    for (int i = 0; i < static_cast<int>(m->gs.size()); ++i) {
        const LatinGlyph* g = m->gs[i];
        const int c = Code(g);
        if (g->count > 0 && t.shapeGroup[c] != '.' && !(t.extentClass[c] & kExtentMarkBit))
            m->samples.push_back(i);
        Mark k = Mark::kNone;
        const bool fits = FitsGap(*m, i);
        if ((c == '-' || c == kApostrophe) && !fits)
            k = Mark::kLoose;
        else if (c == '.' || c == ',' || c == kApostrophe)
            k = Mark::kDot;
        else if (c == '_')
            k = Mark::kUnderscore;
        else if (t.smallMarkKind[c] != 0 || t.isPunctuation[c] != 0)
            k = Mark::kSmall;
        m->kinds.push_back(k);
    }
}

// Base-line sample rows near glyph i: up to five on each side.
std::vector<int> NearSamples(const WordMarks& m, int i, bool left, bool right) {
    std::vector<int> rows;
    std::vector<int> before, after;
    for (int s : m.samples) (s < i ? before : after).push_back(s);
    if (left)
        for (int k = static_cast<int>(before.size()) - 1, n = 0; k >= 0 && n < kSampleReach;
             --k, ++n)
            rows.push_back(m.Bottom(before[k]));
    if (right)
        for (int k = 0; k < static_cast<int>(after.size()) && k < kSampleReach; ++k)
            rows.push_back(m.Bottom(after[k]));
    return rows;
}

bool OnBaseLine(const WordMarks& m, int i) {
    const LatinGlyph* g = m.gs[i];
    const int reach = std::max(m.o, kMinMarkUnit);
    for (int row : NearSamples(m, i, true, true))
        if (row >= g->top - reach && row <= g->bottom + reach) return true;
    return false;
}

// Old-style figures hang 3, 4, 5, 7 and 9 below the base line; the point
// that closes a number ("3. Daniel") sits on the line, some two thirds of
// the way down the figure, centred in its lower half (a bold point may
// reach up to its middle), with no other sample in a lone number to show
// where the line runs. A point is round; a hyphen inside a number
// ("03-8941") is not a point.
bool PointAfterHangingFigure(const WordMarks& m, int i) {
    const LatinGlyph* p = m.Prev(i);
    if (p == nullptr || m.Next(i) != nullptr || std::strchr("34579", Code(p)) == nullptr)
        return false;
    const LatinGlyph* g = m.gs[i];
    return g->left > p->right - GlyphSpan(g) / 2 && g->top + g->bottom > p->top + p->bottom &&
           kBaseLineDen * (g->bottom - p->top) >= kBaseLineNum * (p->bottom - p->top) &&
           g->bottom < p->bottom && kRoundDen * Height(g) >= kRoundNum * GlyphSpan(g);
}

bool AboveSample(const WordMarks& m, int i, bool left, bool right) {
    const int reach = std::max(m.o, kMinMarkUnit);
    for (int row : NearSamples(m, i, left, right))
        if (row - m.gs[i]->bottom > reach) return true;
    return false;
}

// The mark runs into its neighbours (a dot inside an e, C or s).
bool MarkOverlaps(const WordMarks& m, int i) {
    const LatinGlyph* g = m.gs[i];
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    const int mid2 = g->left + g->right;  // twice the middle column
    if (p != nullptr && (Code(p) == 'e' || (Code(p) == 'C' && !(p->flags & kGlyphBar)))) {
        const bool clear = 2 * p->right < mid2 && (p->right <= g->left || p->bottom <= g->bottom) &&
                           (n == nullptr || 2 * n->left >= mid2);
        return !clear;
    }
    if (n == nullptr) return false;
    if (2 * n->left < mid2) return true;
    return Code(n) == 's' && n->left <= g->right;
}

// The size test; `full` false skips "a mark larger than S stays".
bool PassesSize(const WordMarks& m, int i, bool full) {
    const LatinGlyph* g = m.gs[i];
    if (full && (GlyphSpan(g) > m.S || Height(g) > m.S)) return true;
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    if (p == nullptr) return false;
    if (n == nullptr) return !(g->left - p->right < m.gapMean / 2);
    return !(n->left - p->right < 2 * m.gapMean);
}

bool NextIsFlaggedF(const WordMarks& m, int i) {
    const LatinGlyph* g = m.gs[i];
    const LatinGlyph* n = m.Next(i);
    return n != nullptr && Code(n) == 'f' && (n->flags & kGlyphBar) &&
           std::abs(n->left - g->right) <= std::max(1, m.S) && n->bottom >= g->top - 1 &&
           n->bottom <= g->bottom + 1;
}

void JoinIntoNext(WordMarks* m, int i, bool unionRows, MarkList* list) {
    LatinGlyph* g = m->gs[i];
    LatinGlyph* n = m->Next(i);
    n->left = g->left;
    if (unionRows) n->top = std::min(n->top, g->top);
    n->bottom = std::max(n->bottom, g->bottom);
    m->Remove(i, list);
}

// The glyph lies under another glyph of the word that is no mark.
bool UnderAnotherGlyph(const WordMarks& m, int i, const CharTables& t) {
    const LatinGlyph* g = m.gs[i];
    const int slack = GlyphSpan(g) / 2;
    for (size_t k = 0; k < m.gs.size(); ++k) {
        const LatinGlyph* o = m.gs[k];
        if (static_cast<int>(k) == i || m.gone[k] || (o->flags & kGlyphBar) ||
            t.smallMarkKind[Code(o)] != 0 || o->bottom >= g->top)
            continue;
        const int uncovered = std::max(0, o->left - g->left) + std::max(0, g->right - o->right);
        if (uncovered <= slack) return true;
    }
    return false;
}

// Blur rounds a comma's tail into its head and noise gives a full stop a
// speck below: the shape rules then take a comma as wide as tall for a stop,
// or a stop for a comma. Where the mark ends against the base line settles
// it: a stop sits on the line, a comma's tail reaches below it. Rows below
// the base line, or kNoBaseLine without samples; a stop is round and
// overshoots the line as o and e do, so the lower middle sample is the line.
int RowsBelowBaseLine(const WordMarks& m, int i) {
    std::vector<int> rows = NearSamples(m, i, true, true);
    if (rows.empty()) return kNoBaseLine;
    return m.gs[i]->bottom - Median(rows);
}

bool HasCommaTail(const WordMarks& m, int i) {
    const int below = RowsBelowBaseLine(m, i);
    if (below == kNoBaseLine || below <= 0) return false;
    const LatinGlyph* g = m.gs[i];
    // Worn type and an uneven base line set a stop a few rows low; a comma
    // that deep is more than a row taller than wide.
    const bool round = Code(g) == '.' && Height(g) <= GlyphSpan(g) + 1;
    if (!round && below >= std::max(kMinTailRows, m.o / kTailPerUnit)) return true;
    // The classifier torn between a stop and a comma: ending below the line
    // is tail enough.
    if (g->count < 2) return false;
    const int first = Code(g), second = g->codes[1] & 0xff;
    return ((first == '.' && second == ',') || (first == ',' && second == '.')) &&
           std::abs(g->scores[1] - g->scores[0]) <= kNearTieScore;
}

bool IsAsciiLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A stop ending a row low is often a comma whose tail the binarisation took;
// a small letter opening the next word on the line tells the two apart, as
// the depth alone cannot (at 200 dpi a stop may end a row low too). Not after
// a lone letter or in a word with another stop: initials and "e.g." keep
// theirs. 'l' is left out: it may still be a capital I.
bool CommaBeforeSmallWord(const WordMarks& m, int i) {
    const int c = Code(m.gs[i]);
    if ((c != '.' && c != ',') || m.Next(i) != nullptr || m.word->next == nullptr) return false;
    const int below = RowsBelowBaseLine(m, i);
    if (below == kNoBaseLine || below <= 0) return false;
    const LatinGlyph* next = m.word->next->glyphs;
    if (next == nullptr) return false;
    const int opening = Code(next);
    if (opening < 'a' || opening > 'z' || opening == 'l') return false;
    int letters = 0;
    for (int k = 0; k < i; ++k) {
        if (m.gone[k]) continue;
        const int p = Code(m.gs[k]);
        if (p == '.') return false;
        if (IsAsciiLetter(p)) ++letters;
    }
    const LatinGlyph* p = m.Prev(i);
    return letters >= kMinWordBeforeComma && p != nullptr && IsAsciiLetter(Code(p));
}

// The glyph after mark i, in its word or opening the next, is a figure.
bool NextIsFigure(const WordMarks& m, int i) {
    const LatinGlyph* n = m.Next(i);
    if (n == nullptr && m.word->next != nullptr) n = m.word->next->glyphs;
    return n != nullptr && Code(n) >= '0' && Code(n) <= '9';
}

// A semicolon's comma hangs below the line; with no base line to tell, the
// reading stands.
bool ReachesBelowLine(const WordMarks& m, int i) {
    const int below = RowsBelowBaseLine(m, i);
    return below == kNoBaseLine || below > 0;
}

// Where a colon stands far more often than a semicolon: after a label in
// capitals ("TOTAL;") or before a figure ("Date; 12/03/2018"). In running
// text a real semicolon on a base line set low by the words around it
// stays one.
bool ColonPlace(const WordMarks& m, int i) {
    int capitals = 0;
    for (int k = 0; k < i; ++k) {
        if (m.gone[k]) continue;
        const int p = Code(m.gs[k]);
        if (p >= 'a' && p <= 'z') return NextIsFigure(m, i);
        capitals += p >= 'A' && p <= 'Z';
    }
    return capitals >= kMinLabelCapitals || NextIsFigure(m, i);
}

// A word the re-recognition pass leaves keeps the comma the first pass gave it.
bool HasCommaEvidence(const WordMarks& m, int i) {
    return HasCommaTail(m, i) || CommaBeforeSmallWord(m, i);
}

// True when the mark has a comma's tail.
bool ChooseCommaOrDot(const WordMarks& m, int i) {
    LatinGlyph* g = m.gs[i];
    const int c = Code(g);
    if (c != '.' && c != ',') return false;
    if (HasCommaEvidence(m, i)) {
        SetCode(g, ',');
        return true;
    }
    const int below = RowsBelowBaseLine(m, i);
    // No tail: a mark hardly taller than wide and at most a row low is a worn stop.
    if (c == ',' && below != kNoBaseLine && below <= 1 && Height(g) <= GlyphSpan(g) + 2)
        SetCode(g, '.');
    // Between digits the line is the figures' own, so no depth below it is no
    // tail whatever the mark's shape: a blurred thermal dot is taller than wide.
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    if (c == ',' && below != kNoBaseLine && below <= 1 && p != nullptr && n != nullptr &&
        IsDigit(Code(p)) && IsDigit(Code(n)))
        SetCode(g, '.');
    return false;
}

// A kept mark: last checks, then the comma/dot choice and the line's list.
// False when the list could not grow.
// A stop stands clear of the letter before it, but for the overhang of an
// 'f', 'r', 'v', 'w' or 'y'. One between small letters of a word that lies
// half under the letter before it is a piece broken off that letter (the
// tail of an 's', the foot of an 'e'). So is a mark inside a word or at its
// end that reaches the letter's columns and ends on its bottom with no
// tail below, or that stands close to it, raised off its foot, and far
// narrower than a stop: the hook a worn 't' loses where it turns up from the
// foot, whole or only its tip, and a round mark at a word's end that reaches
// into the letter's columns (the worn tail of an 'a'). A stop or comma keeps
// a side bearing and sits on the base line.
bool PieceOfLetterBefore(const WordMarks& m, int i) {
    const LatinGlyph* g = m.gs[i];
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    const int c = Code(g);
    if ((c != '.' && c != ',') || p == nullptr) return false;
    const int pc = Code(p);
    if (pc < 'a' || pc > 'z' || std::strchr("frvwy", pc) != nullptr) return false;
    // A descender's bottom is no base line to measure a mark's foot by.
    const bool footed = std::strchr("gjpq", pc) == nullptr;
    // Between small letters no stop belongs; at a word's end a tight face
    // sets a real stop against the letter too, but round, where the hook is
    // taller than wide.
    const bool inside = n != nullptr && Code(n) >= 'a' && Code(n) <= 'z';
    const bool footPiece =
        g->left <= p->right + 1 && g->bottom <= p->bottom + 1 &&
        (inside || Height(g) >= GlyphSpan(g) + kMinTailRows || g->left < p->right);
    const bool hookEnd = g->left - p->right <= kHookGap && 2 * GlyphSpan(g) <= m.o &&
                         Height(g) < m.o && g->bottom + kMinTailRows <= p->bottom;
    if (footed && (footPiece || hookEnd) && (n == nullptr || inside)) return true;
    if (c != '.' || n == nullptr || Code(n) < 'a' || Code(n) > 'z') return false;
    return 2 * (p->right - g->left) >= GlyphSpan(g);
}

// The foot of a worn 'E' or 'L' breaks off on the base line and reads as a
// stop or comma after an 'F' or 'I', inside a word ("F.ngland", "I.una").
// An 'E' foot lies half under the 'F' arm, where a stop after an initial
// stands clear of it; an 'L' foot sits close beside the stem, where a stop
// between spaced capitals ("D.I.Y.") stands two mark units off. The
// capital the foot completes, or 0.
int FootOfCapital(const WordMarks& m, int i) {
    const LatinGlyph* g = m.gs[i];
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    if ((Code(g) != '.' && Code(g) != ',') || p == nullptr || n == nullptr || !IsLetter(Code(n)) ||
        std::abs(g->bottom - p->bottom) > kMinTailRows)
        return 0;
    if (Code(p) == 'F' && 2 * (p->right - g->left) >= GlyphSpan(g)) return 'E';
    if (Code(p) == 'I' && g->left - p->right < 2 * m.o) return 'L';
    return 0;
}

bool KeepMark(WordMarks* m, int i, const CharTables& t, MarkList* list) {
    LatinGlyph* g = m->gs[i];
    const int wordHeight = m->word->bottom - m->word->top + 1;
    if (UnderAnotherGlyph(*m, i, t) || PieceOfLetterBefore(*m, i)) {
        m->Remove(i, list);
        return true;
    }
    if (const int capital = FootOfCapital(*m, i); capital != 0) {
        LatinGlyph* p = m->Prev(i);
        SetCode(p, capital);
        p->count = 1;
        p->right = std::max(p->right, g->right);
        m->Remove(i, list);
        return true;
    }
    if (Code(g) == '_') SetCode(g, '.');
    if (kSpeckDivisor * std::max(GlyphSpan(g), Height(g)) <= wordHeight && !m->Point(i)) {
        m->Remove(i, list);
        return true;
    }
    if (NextIsFlaggedF(*m, i)) {
        JoinIntoNext(m, i, false, list);
        return true;
    }
    if ((g->flags & kGlyphTouchLeft) && (g->flags & kGlyphTouchRight) && m->Next(i) != nullptr) {
        JoinIntoNext(m, i, true, list);
        return true;
    }
    const bool tail = ChooseCommaOrDot(*m, i);
    if (Code(g) == ',' && 3 * Height(g) < 2 * m->o) SetCode(g, '.');
    LatinGlyph* p = m->Prev(i);
    if (p != nullptr && (Code(p) == '.' || Code(p) == ',') && 3 * Height(p) < 2 * Height(g)) {
        SetCode(p, '.');
        SetCode(g, ',');
    }
    const int c = Code(g);
    if (c == ',' && tail) list->tailed.push_back(g);
    if (c == '.' || c == ',') return list->Add(g);
    return true;
}

// A '.', ',' or narrow '_'. False when the list could not grow.
bool DotMark(WordMarks* m, int i, bool lastWord, const CharTables& t, MarkList* list) {
    LatinGlyph* g = m->gs[i];
    bool full = true;
    if (m->samples.empty()) {
        full = false;
    } else if ((!OnBaseLine(*m, i) && !PointAfterHangingFigure(*m, i)) || MarkOverlaps(*m, i)) {
        const LatinGlyph* p = m->Prev(i);
        const LatinGlyph* n = m->Next(i);
        const bool endDash = p != nullptr && n == nullptr && lastWord && GlyphSpan(g) > Height(g) &&
                             AboveSample(*m, i, true, false);
        const int wideGap = std::max(static_cast<int>(1.5 * m->o), static_cast<int>(m->gapMean));
        const bool gapDash = p != nullptr && n != nullptr && n->left - p->right > wideGap &&
                             AboveSample(*m, i, true, true);
        if (!endDash && !gapDash) {
            m->Remove(i, list);
            return true;
        }
        SetCode(g, '-');
    }
    if (!PassesSize(*m, i, full) && !m->Point(i)) {
        m->Remove(i, list);
        return true;
    }
    return KeepMark(m, i, t, list);
}

// An apostrophe is a raised comma, about two mark units tall. A speck of
// dust after a letter reads as one too, but stands at most one and a half
// units tall. Some faces set a short apostrophe, so inside a word only the
// lexicon tells: the word without the mark is one, with it not ("f'rom").
bool SpeckAfterLetter(const WordMarks& m, int i, const LatinLexicon* lex) {
    const LatinGlyph* g = m.gs[i];
    const LatinGlyph* p = m.Prev(i);
    const LatinGlyph* n = m.Next(i);
    if (Code(g) != kApostrophe || p == nullptr || !IsLetter(Code(p)) || 2 * Height(g) >= 3 * m.o)
        return false;
    if (n == nullptr) return true;
    if (!IsLetter(Code(n)) || lex == nullptr) return false;
    std::string with, without;
    for (size_t k = 0; k < m.gs.size(); ++k) {
        if (m.gone[k]) continue;
        const int c = Code(m.gs[k]);
        if (!IsLetter(c) && c != kApostrophe) return false;
        const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
        with += lower;
        if (static_cast<int>(k) != i) without += lower;
    }
    if (with.size() > kMaxLookupGlyphs) return false;
    return LexiconLookupWithStem(static_cast<int>(without.size()), lex, without.c_str()) == 1 &&
           LexiconLookupWithStem(static_cast<int>(with.size()), lex, with.c_str()) != 1;
}

// An apostrophe beside a letter joins it; true when it did.
bool ApostropheDot(WordMarks* m, int i, const CharTables& t, MarkList* list) {
    LatinGlyph* g = m->gs[i];
    LatinGlyph* p = m->Prev(i);
    LatinGlyph* n = m->Next(i);
    if (p != nullptr && !(t.extentClass[Code(p)] & kExtentTallBit) && p->top - g->top < m->S &&
        p->right >= g->left) {
        p->right = g->right;
        p->bottom = std::max(p->bottom, g->bottom);
        m->Remove(i, list);
        return true;
    }
    if (n != nullptr && (n->flags & kGlyphBar) &&
        ((!(t.extentClass[Code(n)] & kExtentTallBit) && n->top - g->top < m->S) ||
         (t.hasTopMark[Code(n)] && g->top - n->top > m->o && g->right >= n->left))) {
        JoinIntoNext(m, i, false, list);
        return true;
    }
    return false;
}

// A wide '_': gone when it duplicates another glyph's span, else joined to an f.
void WideUnderscore(WordMarks* m, int i, MarkList* list) {
    const LatinGlyph* g = m->gs[i];
    bool drop = GlyphSpan(g) < m->o;
    for (size_t k = 0; k < m->gs.size() && !drop; ++k) {
        const LatinGlyph* o = m->gs[k];
        if (static_cast<int>(k) == i || m->gone[k]) continue;
        const int outside = std::max(0, o->left - g->left) + std::max(0, g->right - o->right);
        const bool within = !(o->flags & kGlyphBar) && outside <= GlyphSpan(g) / 2;
        const bool covers = g->left <= o->left && g->right >= o->right;
        drop = within || covers;
    }
    if (drop)
        m->Remove(i, list);
    else if (NextIsFlaggedF(*m, i))
        JoinIntoNext(m, i, false, list);
}

// A '-' or apostrophe that does not fit between its neighbours.
bool LooseMark(WordMarks* m, int i, const CharTables& t) {
    const LatinGlyph* g = m->gs[i];
    const int markH = Height(g);
    for (size_t k = 0; k < m->gs.size(); ++k) {
        const LatinGlyph* o = m->gs[k];
        if (static_cast<int>(k) == i || m->gone[k] || t.smallMarkKind[Code(o)] != 0 ||
            o->top <= g->bottom)
            continue;
        const int joint = std::max(o->right, g->right) - std::min(o->left, g->left) + 1;
        if (joint >= GlyphSpan(o) + GlyphSpan(g) + m->o) continue;
        if (Code(g) == '-') return true;
        int limit = o->top;
        const bool tall = t.extentClass[Code(o)] & kExtentTallBit;
        if (Code(o) == 't')
            limit += m->tallMean == 0 ? -m->o : 1 + (markH - 1) - m->tallMean;
        else if (!tall)
            limit +=
                (m->smallMean == 0 || m->tallMean == 0) ? -2 * m->o : m->smallMean - m->tallMean;
        if (g->bottom < limit) return true;
    }
    return false;
}

// Step 4: commas much shorter than the line's other marks are full stops.
void CommasToDots(LatinLine* line, MarkList* list, int lastO, const CharTables& t) {
    if (!list->commaListed) return;
    list->tallestDot = std::min(list->tallestDot, lastO);
    int sum = 0, n = 0;
    for (int i = 0; i < list->count; ++i) {
        const LatinGlyph* g = (*list->area)[i].glyph;
        if (g == nullptr) continue;
        const int h = Height(g), c = Code(g);
        if (h > 3 * lastO) continue;
        const bool aboveDots = list->tallestDot > 0 && 2 * h > 3 * list->tallestDot;
        const bool tallComma = c == ',' && 2 * h > 3 * list->shortestComma;
        const bool high = t.smallMarkKind[c] == kHighMark;
        if (aboveDots || tallComma || high) {
            sum += h;
            ++n;
        }
    }
    // A round stop dipping a row or two under the line reads as a tailed
    // comma; the line's real commas, half again as tall, tell it apart at a
    // word's end. Not before a small word, where a short comma is likelier.
    int tallestTailed = 0;
    for (const LatinGlyph* g : list->tailed)
        if (Code(g) == ',' && Height(g) <= 3 * lastO)
            tallestTailed = std::max(tallestTailed, Height(g));
    auto roundStop = [&](const LatinGlyph* g, const LatinWord* w) {
        if (g->next != nullptr) return false;
        const LatinGlyph* next = w->next != nullptr ? w->next->glyphs : nullptr;
        const bool beforeSmall = next != nullptr && Code(next) >= 'a' && Code(next) <= 'z';
        return !beforeSmall && Height(g) <= GlyphSpan(g) + 2 && 2 * tallestTailed >= 3 * Height(g);
    };
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (Code(g) == ',' && list->Tailed(g) && roundStop(g, w)) SetCode(g, '.');
    if (n == 0 && !list->dotRecorded) return;
    const int markHeight = n > 0 ? sum / n : 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (Code(g) == ',' && !list->Tailed(g) &&
                (3 * Height(g) < 2 * markHeight ||
                 2 * (g->bottom - g->top) + 2 < 3 * list->tallestDot))
                SetCode(g, '.');
}

}  // namespace

void CleanSmallMarks(LatinLine* line, ZoneEntry** work, int* capacity, LatinState* state) {
    const CharTables& t = state->engine.tables;
    MarkList list(work, capacity);
    list.shortestComma = line->bottom - line->top + 1;
    int lastO = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (w->glyphCount < 2) continue;
        const bool reread = state->call.rereadFlag && !(w->flags & kWordReadingChanged);
        const bool lastWord = w->next == nullptr;
        WordMarks m(w);
        for (LatinGlyph* g = w->glyphs;
             g != nullptr && static_cast<int>(m.gs.size()) < w->glyphCount; g = g->next)
            m.gs.push_back(g);
        m.gone.assign(m.gs.size(), false);
        m.removedBottom.assign(m.gs.size(), 0);
        MeasureMarks(&m, t);
        ClassifyMarks(&m, t);
        const bool anyMark =
            std::any_of(m.kinds.begin(), m.kinds.end(), [](Mark k) { return k != Mark::kNone; });
        if (!anyMark || m.o < 0) continue;
        lastO = m.o;
        for (int i = 0; i < static_cast<int>(m.gs.size()); ++i) {
            if (m.gone[i]) continue;
            LatinGlyph* g = m.gs[i];
            const int c = Code(g);
            bool listed = true;
            switch (m.kinds[i]) {
                case Mark::kNone:
                    break;
                case Mark::kDot:
                    if (c == kApostrophe) {
                        if (!ApostropheDot(&m, i, t, &list) && !reread) {
                            m.kinds[i] = Mark::kSmall;
                            --i;  // again as a small mark
                        }
                    } else if (reread) {
                        if (c == ',' && HasCommaEvidence(m, i)) list.tailed.push_back(g);
                        listed = list.Add(g);
                    } else {
                        listed = DotMark(&m, i, lastWord, t, &list);
                    }
                    break;
                case Mark::kUnderscore: {
                    const bool narrow = GlyphSpan(g) < std::max(2 * (g->bottom - g->top) + 2, m.o);
                    if (narrow && reread)
                        listed = list.Add(g);
                    else if (narrow)
                        listed = DotMark(&m, i, lastWord, t, &list);
                    else if (!reread)
                        WideUnderscore(&m, i, &list);
                    break;
                }
                case Mark::kLoose:
                    if (reread) {
                        if (c == kApostrophe) listed = list.Add(g);
                    } else if (LooseMark(&m, i, t)) {
                        m.Remove(i, &list);
                    } else {
                        m.kinds[i] = Mark::kSmall;
                        --i;  // again as a small mark
                    }
                    break;
                case Mark::kSmall:
                    if (reread) break;
                    if (5 * (GlyphSpan(g) + Height(g)) < w->bottom - w->top + 1 ||
                        SpeckAfterLetter(m, i, state->engine.lexicon))
                        m.Remove(i, &list);
                    else if (c == ';' && !ReachesBelowLine(m, i) && ColonPlace(m, i))
                        SetCode(g, ':');  // the lower dot of a colon read as a comma
                    else if (t.smallMarkKind[c] == kHighMark)
                        listed = list.Add(g);
                    break;
            }
            if (!listed) return;  // the list could not grow: keep what was done
        }
    }
    CommasToDots(line, &list, lastO, t);
}

// An opening quote set apart from its word is two raised marks whose
// blurred tails read ';', ',', '<' or even 'c'. With no letters of its own
// the word gives no x line to place them by, and the word rules took them as
// they read; the line's small letters nearby do give one. Every such reading
// but the apostrophe reaches the base line, so a mark no taller than the x
// band that ends above its middle is an apostrophe (two in a row are then
// joined into a quote).
void RaisedMarksToApostrophes(LatinLine* line, LatinState* state) {
    const CharTables& t = state->engine.tables;
    struct Letter {
        int middle, top, bottom;
    };
    std::vector<Letter> letters;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        int n = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n)
            if (g->count > 0 && IsAsciiLetter(Code(g)) && t.extentClass[Code(g)] == kExtentXOnly)
                letters.push_back({(g->left + g->right) / 2, g->top, g->bottom});
    }
    if (static_cast<int>(letters.size()) < kRaisedMinLetters) return;
    const size_t k = std::min<size_t>(letters.size(), kRaisedNearLetters);
    std::vector<int> tops(k), bottoms(k);
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (state->call.rereadFlag && !(w->flags & kWordReadingChanged)) continue;
        int n = 0;
        for (LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n) {
            if (g->count == 0 || std::strchr(kRaisedReadings, Code(g)) == nullptr) continue;
            const int middle = (g->left + g->right) / 2;
            std::nth_element(letters.begin(), letters.begin() + (k - 1), letters.end(),
                             [&](const Letter& a, const Letter& b) {
                                 return std::abs(a.middle - middle) < std::abs(b.middle - middle);
                             });
            for (size_t j = 0; j < k; ++j) {
                tops[j] = letters[j].top;
                bottoms[j] = letters[j].bottom;
            }
            const int xLine = Median(tops), base = Median(bottoms);
            // A quote is no taller than the band; a bracket is.
            if (base - xLine < kRaisedMinBand || 2 * (g->bottom - xLine) >= base - xLine ||
                g->bottom - g->top > base - xLine)
                continue;
            SetCode(g, kApostrophe);
            g->count = 1;
        }
    }
}

namespace {

// The median height of the line's read x-high letters, or 0 where too few
// stand on the line or they are too small for a broken terminal to show.
int TerminalXHeight(const LatinLine* line, const CharTables& t) {
    std::vector<int> heights;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        int n = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n)
            if (g->count > 0 && IsAsciiLetter(Code(g)) && t.extentClass[Code(g)] == kExtentXOnly)
                heights.push_back(Height(g));
    }
    if (static_cast<int>(heights.size()) < kRaisedMinLetters) return 0;
    const int xHeight = Median(heights);
    return xHeight < kTerminalMinXHeight ? 0 : xHeight;
}

}  // namespace

// A light 1-bit scan breaks the hairline that holds a letter's upper
// terminal: the ball of an 'f', the serif of a 'y', 'v' or 'w' arm, the flag
// of an 'r'. The terminal then reads as an apostrophe (or a hyphen) inside
// the word ("f'or", "key'word", "woi'k", "i-ecords"), or after the arm of
// its last letter ("many'"). A true apostrophe stands as high as the
// ascenders, above an x-high letter's top, and is nearly half the x band
// tall; a hyphen stands in the middle of the band; the terminal is small and
// starts on its letter's top row, right beside it.
// Joined to an 'f', 'y', 'v' or 'w' it leaves the letter as it read; the stem
// it flagged, read as a dotless 'i', is an 'r'. The bar of a 'T' breaks
// beside the stem the same way, and the stem reads 'I' ("I'he"): a piece of a
// bar is flat, where an apostrophe is taller than wide. A colon inside a word
// beside a 'c' or '(' and as tall is the two terminals of a 'c' or 'C'
// ("acc:ept", "(:ourt"): a true colon stands apart from an x-high letter and
// never as tall as a capital, so the terminals of a 'C' may lie as far from
// the bowl as it is wide. The foot of an 'L' breaks off its stem too.
void JoinBrokenTerminals(LatinLine* line, LatinState* state) {
    const CharTables& t = state->engine.tables;
    const int xHeight = TerminalXHeight(line, t);
    if (xHeight == 0) return;
    const int reach = std::max(1, xHeight / kTerminalReachDivisor);
    // A small mark that starts on the top row of `letter`, right beside it.
    auto beside = [&](const LatinGlyph* letter, const LatinGlyph* mark, bool right,
                      int fifths = kTerminalBandFifths) {
        const int gap = right ? mark->left - letter->right : letter->left - mark->right;
        const bool outside = right ? mark->right > letter->right : mark->left < letter->left;
        return CodeIn(Code(mark), kTerminalReadings) &&
               std::abs(mark->top - letter->top) <= reach && 5 * Height(mark) <= fifths * xHeight &&
               gap <= 2 * reach && outside;
    };
    // A piece of a capital's bar is flat; an apostrophe is taller than wide.
    auto flat = [](const LatinGlyph* mark) { return GlyphSpan(mark) >= Height(mark); };
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (state->call.rereadFlag && !(w->flags & kWordReadingChanged)) continue;
        LatinGlyph* before = nullptr;
        LatinGlyph* prev = w->glyphs;
        for (int n = 1; prev != nullptr && prev->next != nullptr && n < w->glyphCount;) {
            LatinGlyph* mark = prev->next;
            const LatinGlyph* after = n + 1 < w->glyphCount ? mark->next : nullptr;
            // Its thin arm lost altogether, a 'y' after a letter on the base
            // line reads '>' from the x line down below that line.
            if (Code(mark) == '>' && IsAsciiLetter(Code(prev)) && !CodeIn(Code(prev), "gjpqy") &&
                (after == nullptr || IsAsciiLetter(Code(after))) &&
                std::abs(mark->top - (prev->bottom - xHeight + 1)) <= reach &&
                mark->bottom > prev->bottom + reach)
                SetOnly(mark, 'y');
            const int c = Code(prev);
            // A 'y' that lost its thin arm is its thick arm and tail: a '>'
            // that hangs below the base line, which the sign never does.
            const bool armless = c == '>' && Height(prev) > xHeight + reach &&
                                 beside(prev, mark, true, kArmBandFifths) &&
                                 (after == nullptr || IsAsciiLetter(Code(after)));
            const bool arm = CodeIn(c, "yvw");
            const bool near =
                beside(prev, mark, true, arm ? kArmBandFifths : kTerminalBandFifths) || armless;
            // At a word's end only the arm of a 'y', 'v' or 'w': a closing
            // quote stands as high as an 'f' and its stem reads 'i' beside it.
            const bool terminal =
                near && (armless || (IsSmallLetter(c) && std::strchr("fyvwi", c) &&
                                     (after != nullptr ? IsAsciiLetter(Code(after))
                                                       : std::strchr("yvw", c) != nullptr) &&
                                     (c != 'i' || Height(prev) <= xHeight + reach)));
            const bool bar = near && c == 'I' && flat(mark);
            // Both terminals of a 'c' or 'C' broken off its bowl read as a
            // colon pressed against it, as tall as the letter.
            const bool ends = Code(mark) == ':' && std::strchr("(cC", c) && after != nullptr &&
                              IsAsciiLetter(Code(after)) &&
                              mark->left - prev->right <=
                                  (Height(mark) > xHeight + reach ? GlyphSpan(prev) : reach) &&
                              mark->right > prev->right &&
                              std::abs(mark->top - prev->top) <= reach &&
                              std::abs(mark->bottom - prev->bottom) <= reach;
            // The foot of an 'L' broken off its stem reads as a stop on the
            // base line beside it; none stands there opening a word before a
            // small letter ("l.ibrary").
            const bool foot =
                n == 1 && (c == 'l' || c == 'I') && CodeIn(Code(mark), ".,_") && after != nullptr &&
                IsSmallLetter(Code(after)) && Height(prev) > xHeight + reach &&
                std::abs(mark->bottom - prev->bottom) <= reach && 2 * Height(mark) <= xHeight &&
                2 * (mark->left - prev->right) <= xHeight && mark->right > prev->right;
            if (!terminal && !bar && !ends && !foot) {
                before = prev;
                prev = mark;
                ++n;
                continue;
            }
            if (c == 'i') SetOnly(prev, 'r');
            if (armless) SetOnly(prev, 'y');
            if (bar) SetOnly(prev, 'T');
            if (ends && c == '(') SetOnly(prev, Height(prev) > xHeight + reach ? 'C' : 'c');
            if (foot) SetOnly(prev, 'L');
            MergeInto(w, prev, mark, true);
            // The bar broke on both sides of the stem: the left piece too.
            if (bar && before != nullptr && beside(prev, before, false) && flat(before)) {
                LatinGlyph* next = prev->next;
                const int16_t left = before->left;
                *before = *prev;
                before->left = left;
                before->next = next;
                std::free(prev);
                --w->glyphCount;
                --n;
                prev = before;
            }
        }
    }
}

// A light 1-bit scan wears a closing 's' down to its spine: a blot as wide
// and tall as most of the x band, read as a stop, apostrophe or quote, or
// as two of them ("column.", "pay'", "roller,."). A true stop is far
// smaller, a comma hangs below the base line, a quote stands above the x
// line and a colon is narrow; what fills the band after the word's last
// small letter is the 's' where the lexicon knows the word with it.
void ReadWornClosingS(LatinLine* line, LatinState* state) {
    const CharTables& t = state->engine.tables;
    const LatinLexicon* lexicon = state->engine.lexicon;
    if (lexicon == nullptr) return;
    const int xHeight = TerminalXHeight(line, t);
    if (xHeight == 0) return;
    const int reach = std::max(1, xHeight / kTerminalReachDivisor);
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (state->call.rereadFlag && !(w->flags & kWordReadingChanged)) continue;
        std::vector<LatinGlyph*> gs;
        for (LatinGlyph* g = w->glyphs; g != nullptr && static_cast<int>(gs.size()) < w->glyphCount;
             g = g->next)
            gs.push_back(g);
        // A word in small letters, but for a capital opening it.
        size_t letters = gs.empty() || !IsAsciiLetter(Code(gs[0])) ? 0 : 1;
        while (letters < gs.size() && IsSmallLetter(Code(gs[letters]))) ++letters;
        const size_t pieces = gs.size() - letters;
        if (letters < kMinSpineWordLetters || pieces == 0 || pieces > kMaxSpinePieces) continue;
        std::string text;
        std::vector<int> tops, bottoms;
        for (size_t i = 0; i < letters; ++i) {
            const int c = Code(gs[i]);
            text += static_cast<char>(LowerLetter(c));
            if (t.extentClass[c] == kExtentXOnly) {
                tops.push_back(gs[i]->top);
                bottoms.push_back(gs[i]->bottom);
            }
        }
        if (tops.empty()) continue;
        const int xLine = Median(tops), base = Median(bottoms);
        int left = gs[letters]->left, right = gs[letters]->right;
        int top = gs[letters]->top, bottom = gs[letters]->bottom;
        bool spine = true;
        for (size_t i = letters; i < gs.size(); ++i) {
            spine = spine && gs[i]->count > 0 && CodeIn(Code(gs[i]), kSpineReadings);
            left = std::min<int>(left, gs[i]->left);
            right = std::max<int>(right, gs[i]->right);
            top = std::min<int>(top, gs[i]->top);
            bottom = std::max<int>(bottom, gs[i]->bottom);
        }
        if (!spine || 2 * (right - left + 1) < xHeight ||
            kSpineTallDen * (bottom - top + 1) < kSpineTallNum * xHeight || top < xLine - reach ||
            kSpineTopDivisor * (top - xLine) > xHeight || bottom > base + reach ||
            left - gs[letters - 1]->right > xHeight)
            continue;
        text += 's';
        if (LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) != 1) continue;
        LatinGlyph* s = gs[letters];
        SetOnly(s, 's');
        if (pieces == 2) MergeInto(w, s, gs[letters + 1], true);
    }
}

// A colon closes what comes before it; one that opens a word, a letter
// right after it, is dirt or two specks on the paper (":But").
void DropOpeningColons(LatinLine* line, LatinState* state) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (state->call.rereadFlag && !(w->flags & kWordReadingChanged)) continue;
        LatinGlyph* g = w->glyphs;
        if (w->glyphCount < 2 || g == nullptr || g->next == nullptr) continue;
        if (Code(g) != ':' || !IsLetter(Code(g->next))) continue;
        w->left = g->next->left;
        RemoveLatinGlyph(w, g);
    }
}

namespace {

// The base line near column x: the middle bottom of the x-high letters of
// the line nearest to it on each side, or kNoBaseLine without them.
int BaseLineNear(const LatinLine* line, int x) {
    std::vector<const LatinGlyph*> before, after;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (CodeIn(Code(g), kXHeightLettersButO)) (g->right < x ? before : after).push_back(g);
    std::vector<int> rows;
    for (size_t k = 0; k < before.size() && k < kLoneBaseLetters; ++k)
        rows.push_back(before[before.size() - 1 - k]->bottom);
    for (size_t k = 0; k < after.size() && k < kLoneBaseLetters; ++k)
        rows.push_back(after[k]->bottom);
    if (rows.empty()) return kNoBaseLine;
    return Median(rows);
}

bool LoneSpeck(const LatinLine* line, const LatinWord* w, int xHeight) {
    if (w->glyphCount != 1 || w->glyphs == nullptr) return false;
    const LatinGlyph* g = w->glyphs;
    const int c = Code(g);
    if (c == kApostrophe) return kLoneApostropheDivisor * Height(g) < xHeight;
    if (c != '.') return false;
    if (kLoneStopDivisor * std::max(GlyphSpan(g), Height(g)) < xHeight) return true;
    const int base = BaseLineNear(line, (g->left + g->right) / 2);
    return base != kNoBaseLine && kLoneOffDen * std::abs(g->bottom - base) > kLoneOffNum * xHeight;
}

}  // namespace

void DropLoneSpecks(LatinRegion* regions) {
    ForEachLineOfXHeight(regions, 1, [](LatinLine* line, int xHeight) {
        for (LatinWord** at = &line->words; *at != nullptr;)
            if (LoneSpeck(line, *at, xHeight))
                DropLineWord(line, at);
            else
                at = &(*at)->next;
    });
}

// No stop opens a word before a letter: what reads so is a speck in front of
// it (".from", ",much") once the word passes have had the chance to read it
// as a piece of the letter (".vith" for "with").
void DropOpeningStops(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                LatinGlyph* first = w->glyphs;
                if (w->glyphCount < 2 || first == nullptr || first->next == nullptr) continue;
                if ((Code(first) != '.' && Code(first) != ',') || !IsLetter(Code(first->next)))
                    continue;
                w->left = first->next->left;
                RemoveLatinGlyph(w, first);
            }
}

}  // namespace glyphcore
