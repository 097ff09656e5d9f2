// Half-width glyph check: tells Latin letters, digits and punctuation among
// the narrow column runs of a Chinese line.
//
// Method: the run is sampled onto a 32 x 32 grid and described by the blank
// margins of its rows and columns; these are matched against the built-in
// margin templates, and each of the ten best templates must then pass a shape
// rule of its own on the row and column ink profiles.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kSide = 32;
constexpr int kMaxMarginCode = 14;
constexpr int kAnyNibble = 15;
constexpr int kMaxSampledSide = 128;
constexpr int kSkippedA = 41, kSkippedB = 42;  // '&' and '*' are never matched
constexpr int kSkippedDistance = 200;
constexpr int kKept = 10;
constexpr int kPlausible = 60;
constexpr int kRejected = 100;
constexpr int kRaised = 50;
constexpr int kRaisedGrave = 59;
constexpr int kSecondOne = 62;  // the second '1' template
constexpr int kGraveCode = 0x60, kApostropheCode = 0x27;
constexpr int kBraceMaxBlankRows = 2;  // sample rows a scan may break out of a brace
constexpr int kGraveMaxShare = 3;      // a grave accent is at most a third of the line high
constexpr int kBraceMinTwoRunColumns = 8;
constexpr int kBarMaxSplitLines = 4;
constexpr int kDotMinAspect = 3;  // a colon's dot is at least a third as high as wide
constexpr int kSevenMaxThreeRunColumns = 4;
constexpr int kNineMaxAspect = 2;                      // height over width
constexpr int kTailMinReach = 3, kTailMinReachOf = 2;  // a semicolon reaches below 2/3 of the line
// Latin letters stand on a baseline near the foot of the Chinese ink band:
// they reach below three quarters of it.
constexpr int kLetterBaseReach = 3, kLetterBaseReachOf = 4;

constexpr char kLabels[kHalfWidthTemplateCount + 1] =
    "0123456789abcdefghijklmnopqrstuvwxyzIJ!#%&*()[]:;<>,?/"
    "`'`[]4,715,{}";

// Ink that ends in the upper two thirds of the line's ink band.
bool EndsHigh(int bottom, int inkTop, int inkHeight) {
    return kTailMinReach * (bottom - inkTop + 1) <= kTailMinReachOf * inkHeight;
}

int NibbleDistance(int a, int b) {
    if (a == kAnyNibble || b == kAnyNibble) return 0;
    const int d = std::abs(a - b);
    return d <= 2 ? 0 : d <= 5 ? 1 : 2;
}

// Margin distance of a template code and a sample code (both nibbles).
const std::array<std::array<uint8_t, 256>, 256>& CodeDistances() {
    static const auto table = [] {
        std::array<std::array<uint8_t, 256>, 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b)
                t[a][b] = static_cast<uint8_t>(NibbleDistance(a >> 4, b >> 4) +
                                               NibbleDistance(a & 15, b & 15));
        return t;
    }();
    return table;
}

}  // namespace

int HalfWidthLabel(int t) {
    if (t < 0 || t >= kHalfWidthTemplateCount) return 0;
    return static_cast<unsigned char>(kLabels[t]);
}

namespace {

// The blank pixels before the first ink of one line of the sample (`step`
// apart, from `start`) and after its last, counted into their histograms,
// and the pair packed into one code. A blank line has the whole side before
// and one pixel less after.
void ProfileLineEdges(const uint8_t* sample, int start, int step, int32_t* lead, int32_t* trail,
                      int32_t* leadHist, int32_t* trailHist, uint8_t* code) {
    int l = 0;
    while (l < kSide && !sample[start + l * step]) ++l;
    int r = 0;
    while (r < kSide - 1 && !sample[start + (kSide - 1 - r) * step]) ++r;
    *lead = l;
    *trail = r;
    ++leadHist[l];
    ++trailHist[r];
    *code = static_cast<uint8_t>(std::min(l, kMaxMarginCode) * 16 + std::min(r, kMaxMarginCode));
}

}  // namespace

void ProfileGlyphEdges(const uint8_t* sample, HalfWidthArea* a) {
    std::fill_n(a->histLeft, 33, 0);
    std::fill_n(a->histRight, 33, 0);
    std::fill_n(a->histTop, 33, 0);
    std::fill_n(a->histBottom, 33, 0);
    for (int y = 0; y < kSide; ++y)
        ProfileLineEdges(sample, y * kSide, 1, &a->marginLeft[y], &a->marginRight[y], a->histLeft,
                         a->histRight, &a->rowCodes[y]);
    for (int x = 0; x < kSide; ++x)
        ProfileLineEdges(sample, x, kSide, &a->marginTop[x], &a->marginBottom[x], a->histTop,
                         a->histBottom, &a->columnCodes[x]);
    for (int v = 0; v <= kSide; ++v) {
        int n = 0;
        for (int x = 0; x < kSide; ++x) n += a->marginTop[x] >= v;
        a->revTop[v] = n;
    }
    a->maxHistLeft = *std::max_element(a->histLeft, a->histLeft + 33);
}

namespace {

// Ink pixels and ink runs along one line of the sample: `step` apart, from `start`.
struct LineRuns {
    int pix = 0, runs = 0;
};

LineRuns CountLineRuns(const uint8_t* sample, int start, int step) {
    LineRuns r;
    int prev = 0;
    for (int i = 0; i < kSide; ++i) {
        const int v = sample[start + i * step] != 0;
        r.pix += v;
        r.runs += v && !prev;
        prev = v;
    }
    return r;
}

}  // namespace

void ProfileGlyphRuns(const uint8_t* sample, HalfWidthArea* a) {
    std::fill_n(a->histRowRuns, 16, 0);
    std::fill_n(a->histColRuns, 16, 0);
    std::fill_n(a->histColPix, 33, 0);
    for (int y = 0; y < kSide; ++y) {
        const LineRuns r = CountLineRuns(sample, y * kSide, 1);
        a->rowPix[y] = r.pix;
        a->rowRuns[y] = r.runs;
        if (r.runs < 16) ++a->histRowRuns[r.runs];
    }
    for (int x = 0; x < kSide; ++x) {
        const LineRuns r = CountLineRuns(sample, x, kSide);
        a->colPix[x] = r.pix;
        a->colRuns[x] = r.runs;
        if (r.runs < 16) ++a->histColRuns[r.runs];
        ++a->histColPix[r.pix];
    }
}

int SortCandidateList(int ids[], int distances[]) {
    for (int p = 0; p < kKept && ids[p] != -1; ++p) {
        for (int q = p + 1; ids[q] != -1; ++q) {
            if (ids[q] == ids[p]) {
                distances[p] = std::min(distances[p], distances[q]);
                distances[q] = 9999;
            } else if (distances[q] < distances[p]) {
                std::swap(ids[p], ids[q]);
                std::swap(distances[p], distances[q]);
            }
        }
    }
    int n = 0;
    while (n < kKept && ids[n] != -1) ++n;
    ids[n] = -1;
    return n;
}

namespace {

// The candidate rules, applied to the ten best templates in turn.
struct Checker {
    const HalfWidthArea& a;
    int w, h, top, inkHeight;
    bool vertical;

    bool AnyRowPix(int from, int to, int above) const {
        for (int y = from; y <= to; ++y)
            if (a.rowPix[y] > above) return true;
        return false;
    }
    bool AnyColPix(int from, int to, int above) const {
        for (int x = from; x <= to; ++x)
            if (a.colPix[x] > above) return true;
        return false;
    }
    int RowsPixAbove(int above) const {
        int n = 0;
        for (int y = 0; y < kSide; ++y) n += a.rowPix[y] > above;
        return n;
    }
    static bool AnyOf(const int32_t* v, int from, int to, bool (*test)(int)) {
        for (int i = from; i <= to; ++i)
            if (test(v[i])) return true;
        return false;
    }
    int ColumnsCrossedThrice() const {
        int n = 0;
        for (int i = 3; i < 16; ++i) n += a.histColRuns[i];
        return n;
    }
    int RR(int i) const { return a.histRowRuns[i]; }
    int CR(int i) const { return a.histColRuns[i]; }

    // One template's distance as the rules leave it: a rule rejects the
    // template, or raises a reading it would refuse. Rows, columns and ink
    // counts are of the 32 x 32 sample.
    struct Verdict {
        int t, c;
        int& d;
        bool done = false;  // no later rule looks at the template
        bool Plausible() const { return d <= kPlausible; }
        void Reject() { d = kRejected; }
    };
    using Rule = void (Checker::*)(Verdict&) const;
    static const Rule kRules[];

    static bool IsZero(int v) { return v == 0; }
    static bool AnyAbove(const int32_t* v, int from, int to, int limit) {
        for (int i = from; i <= to; ++i)
            if (v[i] > limit) return true;
        return false;
    }

    void Check(int t, int& d) const;

    // 1, 2: a bracket is taller than wide with a full foot and a bare side.
    void BracketHasFootAndBareSide(Verdict& v) const {
        const int c = v.c;
        if (c == ']' && v.Plausible() &&
            (h <= (3 * w) / 2 || !AnyRowPix(29, 31, 28) || RowsPixAbove(29) > 28 ||
             a.histLeft[0] > 17)) {
            v.Reject();
        }
        if ((c == ']' || c == '[') &&
            (7 * w <= h || !AnyRowPix(28, 31, 29) || RR(3) + RR(4) > 6 || RowsPixAbove(29) > 28 ||
             a.histTop[0] < 15 || a.histRight[0] + a.histRight[1] > 16)) {
            v.Reject();
        }
    }
    // 3
    void TwoHasOpenLeft(Verdict& v) const {
        if (v.c == '2' && v.Plausible() && !(a.histLeft[0] + a.histLeft[1] < 20)) v.Reject();
    }
    // 4: a '6' or 'e' crosses columns three times, and a loop closes its foot.
    void SixOrEHasOneLoop(Verdict& v) const {
        if (v.c != '6' && v.c != 'e') return;
        if (CR(3) < 3 || CR(4) + CR(5) > 9) v.Reject();
        if (v.c == 'e' && h > (3 * w) / 2) v.Reject();
        if (!AnyOf(a.marginBottom, 15, 18, IsZero) && a.histBottom[0] + a.histBottom[1] > 1)
            v.Reject();
    }
    // 5: a grave accent stands high; a refused one filling its top rows is
    // raised.
    void GraveStandsHigh(Verdict& v) const {
        if (v.c != kGraveCode) return;
        if (!v.Plausible() && RR(0) + RR(1) >= 31 && v.d <= 89) v.d = kRaisedGrave;
        if (v.Plausible() && top < inkHeight / 3) v.Reject();
    }
    // 6: a refused '/' filling its rows with a narrow left margin is raised;
    // no other rule looks at a '/'.
    void SlashMayBeRaised(Verdict& v) const {
        if (v.c != '/') return;
        if (!v.Plausible() && RR(0) + RR(1) >= 31 && a.maxHistLeft <= 17 && v.d <= 90)
            v.d = kRaised;
        v.done = true;
    }
    // 7: a '9', '?' or 'g' is open at the top middle, a '9' crossed thrice
    // and taller than wide.
    void NineOrQuestionOpensAtTop(Verdict& v) const {
        const int c = v.c;
        if ((c == '9' || c == '?' || c == 'g') && v.d < kPlausible) {
            if (!AnyOf(a.marginTop, 13, 18, IsZero) || CR(4) > 3) v.Reject();
            if (c == '9' && CR(3) + CR(4) < 4) v.Reject();
        }
        if (c == '9' && h < (5 * w) / 4) v.Reject();
    }
    // 8, 9, 10: 'r' only in a column; '3' crossed thrice; '6' and 'd' twice
    // at most.
    void CrossingsOfRThreeSixD(Verdict& v) const {
        const int c = v.c;
        if (c == 'r' && !vertical) v.Reject();
        if (c == '3' && v.Plausible() && !(CR(3) > 4)) v.Reject();
        if ((c == '6' || c == 'd') && v.Plausible() && (CR(4) + CR(5) > 3 || CR(3) < 8)) v.Reject();
    }
    // 11
    void GHasOpenFootAndLoops(Verdict& v) const {
        if (v.c == 'g' &&
            (!AnyOf(a.marginBottom, 14, 18, IsZero) || RR(3) + RR(4) < 5 || CR(3) + CR(4) < 4)) {
            v.Reject();
        }
    }
    // 12: a 'z' has no full middle rows, no left edge and no upright.
    void ZHasNoUpright(Verdict& v) const {
        if (v.c != 'z' || !v.Plausible()) return;
        int tall = 0;
        for (int x = 0; x < kSide; ++x) tall += a.colPix[x] >= 30;
        if (AnyRowPix(10, 21, 20) || a.histLeft[0] + a.histLeft[1] > 17 || tall >= 2) v.Reject();
    }
    // 13, 14: round letters cross lines twice and no more, and are no
    // taller than half again their width.
    void RoundLetterIsARing(Verdict& v) const {
        const int c = v.c;
        if ((c == 'o' || c == '0' || c == 'a') && v.Plausible()) {
            if (CR(4) + CR(5) > 0 || RR(2) + RR(3) < 5 || CR(2) + CR(3) < 7) v.Reject();
            if (c == 'a' && h >= (3 * w) / 2) v.Reject();
        }
        if ((c == '0' || c == 'o') && v.Plausible()) {
            if (RR(1) > 17 || a.revTop[20] > 1) v.Reject();
            if (c == 'o' && h > (3 * w) / 2) v.Reject();
        }
    }
    // 15
    void CapitalIHasNoFullRows(Verdict& v) const {
        if (v.c == 'I' && v.Plausible() && (AnyRowPix(10, 21, 26) || h >= 5 * w)) v.Reject();
    }
    // 16, 17: a refused ':' or ';' of two dots is raised; a colon is two
    // dots, each crossed once.
    void ColonIsTwoDots(Verdict& v) const {
        const int c = v.c;
        if ((c == ':' || c == ';') && !v.Plausible() && CR(4) + CR(5) + CR(6) < 2 && RR(0) > 7 &&
            CR(3) < 2) {
            v.d = kRaised;
        }
        if (c == ':' && v.Plausible() && !(RR(2) + RR(3) < 10 && RR(0) > 2 && CR(4) + CR(5) < 5))
            v.Reject();
    }
    // 18
    void IHasAFoot(Verdict& v) const {
        if (v.c != 'i' || !v.Plausible()) return;
        bool foot = false;
        for (int y = 27; y <= 31; ++y) foot = foot || a.rowPix[y] > 27 || a.marginRight[y] == 0;
        if (!foot) v.Reject();
    }
    // 19: the bowl of a 'p' reaches the right edge in its middle rows.
    void PHasBowlAtRight(Verdict& v) const {
        if (v.c != 'p' || !v.Plausible()) return;
        int z = 0;
        for (int y = 0; y <= 20; ++y)
            if (a.marginRight[y] == 0) z = y;
        if (z < 7 || z > 15 || w > (4 * h) / 5 || RR(2) <= 2) v.Reject();
    }
    // 20
    void ApostropheAndKNeverStand(Verdict& v) const {
        if ((v.c == kApostropheCode || v.c == 'k') && v.Plausible()) v.Reject();
    }
    // 21: an '8' or 'g' crosses rows thrice at most and has no full side
    // columns; an '8' is pinched at the middle and open at the top middle.
    void EightIsTwoLoops(Verdict& v) const {
        const int c = v.c;
        if ((c != '8' && c != 'g') || !v.Plausible()) return;
        if (CR(5) + CR(6) > 0 || RR(3) > 2) v.Reject();
        if (AnyColPix(0, 9, 29) || AnyColPix(26, 31, 29)) v.Reject();
        if (c != '8') return;
        const int32_t* B = a.marginBottom;
        bool allNonzero = true;
        for (int x = 15; x <= 18; ++x) allNonzero = allNonzero && B[x] != 0;
        if (AnyRowPix(10, 21, 29) || AnyOf(B, 0, 2, IsZero) ||
            AnyOf(a.marginLeft, 29, 31, IsZero) || !AnyOf(a.marginTop, 13, 18, IsZero) ||
            (allNonzero && a.histBottom[0] + a.histBottom[1] >= 2)) {
            v.Reject();
        }
    }
    // 22
    void MHasThreeLegs(Verdict& v) const {
        if (v.c == 'm' && v.Plausible() &&
            (RR(3) < 10 || CR(3) + CR(4) + CR(5) > 4 || a.histRight[0] + a.histRight[1] < 17 ||
             h >= (3 * w) / 2)) {
            v.Reject();
        }
    }
    // Braces: their hooks cross many columns twice, which a stroke pair such
    // as the left part of a character does not.
    void BraceHasHooks(Verdict& v) const {
        if ((v.c == '{' || v.c == '}') && v.Plausible() && CR(2) < kBraceMinTwoRunColumns)
            v.Reject();
    }
    // 'l' and 'I' are solid bars; a narrow closed box (the left part of a
    // character) shows the same margins but crosses rows or columns twice.
    void BarIsSolid(Verdict& v) const {
        if ((v.c != 'l' && v.c != 'I') || !v.Plausible()) return;
        int split = 0;
        for (int i = 2; i < 16; ++i) split += CR(i) + RR(i);
        if (split > kBarMaxSplitLines) v.Reject();
    }
    // From here to the end (23 to 34), only templates still plausible.
    void FiveSixBHaveTheirBows(Verdict& v) const {
        const int c = v.c;
        if (c == '5' && v.Plausible() && (CR(4) + CR(5) > 2 || CR(2) + CR(3) < 10 || CR(3) < 6))
            v.Reject();
        if ((c == '5' || c == '6' || c == 'b') && v.Plausible() &&
            AnyAbove(a.marginRight, 21, 27, 14)) {
            v.Reject();
        }
        if (c == 'b' && v.Plausible() && RR(2) + RR(3) < 3) v.Reject();
    }
    void DHasUprightAtRight(Verdict& v) const {
        if (v.c != 'd' || !v.Plausible()) return;
        int wide = 0;
        for (int y = 5; y <= 28; ++y) wide += a.marginRight[y] > 14;
        if (wide > 2 || !AnyColPix(24, 31, 29)) v.Reject();
    }
    void CFMXYShapes(Verdict& v) const {
        if (!v.Plausible()) return;
        const int c = v.c;
        if (c == 'c' && (3 * w <= h || CR(3) + CR(4) > 10 || CR(2) < 7)) v.Reject();
        if (c == 'f') v.Reject();
        if (c == 'm' && !AnyAbove(a.marginBottom, 6, 25, 9)) v.Reject();
        if (c == 'x' && a.histTop[0] >= 20) v.Reject();
        if (c == 'y' && a.histTop[0] + a.histTop[1] + a.histTop[2] + a.histTop[3] >= 28) {
            v.Reject();
        }
    }
    void QuestionHasNoGapAbove(Verdict& v) const {
        if (v.c != '?' || !v.Plausible()) return;
        bool gap = false;
        for (int y = 0; y <= 14; ++y) gap = gap || a.rowRuns[y] == 0;
        if (gap || RR(3) + RR(4) > 4) v.Reject();
    }
    void JBangCOQShapes(Verdict& v) const {
        if (!v.Plausible()) return;
        const int c = v.c;
        if (c == 'j' && RR(0) == 0) v.Reject();
        if (c == '!' && RR(2) + RR(3) >= 2) v.Reject();
        if (c == 'J') v.Reject();
        if (c == 'c' && RR(3) > 0) v.Reject();
        if ((c == '0' || c == 'o') && (CR(3) > 7 || RR(3) + RR(4) > 5)) v.Reject();
        if (c == 'q' && (AnyAbove(a.marginLeft, 5, 17, 13) || AnyAbove(a.marginTop, 14, 18, 13) ||
                         RR(3) + RR(4) > 4 || a.histLeft[0] > 17)) {
            v.Reject();
        }
    }
    void NDFiveSevenShapes(Verdict& v) const {
        if (!v.Plausible()) return;
        const int c = v.c;
        if (c == 'n' && (!AnyAbove(a.marginBottom, 5, 27, 13) || RR(2) < 8)) v.Reject();
        if (c == 'd' && RR(2) + RR(3) < 8) v.Reject();
        if (c == '5' && (RR(0) > 2 || CR(2) + CR(3) < 10)) v.Reject();
        if (c == '7' && (!AnyRowPix(0, 10, 27) || AnyColPix(17, 20, 27) || RR(0) > 2)) v.Reject();
        // A '7' is a bar and one stroke below it; columns crossed three
        // times belong to a character (歹, the left part of 列).
        if (c == '7' && ColumnsCrossedThrice() > kSevenMaxThreeRunColumns) v.Reject();
    }
    void FourHasCrossbarAndSplitRows(Verdict& v) const {
        if (v.c != '4' || !v.Plausible()) return;
        if (!AnyRowPix(14, 27, 29) || RR(2) + RR(3) < 5) {
            v.Reject();
            return;
        }
        int split = 0;
        for (int y = 8; y < kSide && a.rowPix[y] <= 29; ++y) split += a.rowRuns[y] > 1;
        if (split < 3) v.Reject();
    }
    void SOrThreeIsAnOpenCurve(Verdict& v) const {
        const int c = v.c;
        if ((c != 's' && c != '3') || !v.Plausible()) return;
        bool low = false;
        for (int x = 14; x <= 18; ++x) low = low || a.marginBottom[x] < 2;
        if (CR(2) + CR(3) < 10 || CR(3) < 6 || RR(3) > 4 || RR(4) > 2 || CR(4) > 2 ||
            AnyColPix(0, 7, 29) || AnyAbove(a.marginRight, 18, 26, 17) || !low) {
            v.Reject();
        }
        if (c == 's' && a.histRight[0] > 29) v.Reject();
    }
    // A '1' is a tall bar whose flag leaves the left margin wide.
    void OneIsATallBar(Verdict& v) const {
        if (v.c != '1' || !v.Plausible()) return;
        if (RR(0) >= 8) v.Reject();
        if (v.Plausible() && v.d > kRaised && v.t == kSecondOne) v.Reject();
        if (RR(2) + RR(3) > 7 || h < 3 * w) v.Reject();
        for (int y = 2; y <= 10 && v.Plausible(); ++y) {
            if (y > 7 && a.marginLeft[y] < 2) break;
            if (a.marginLeft[y] > 18) v.Reject();
        }
    }
    void ParenthesisIsOneArc(Verdict& v) const {
        if (!v.Plausible()) return;
        const int c = v.c;
        if ((c == '(' || c == '<') && vertical && (RR(0) > 1 || CR(3) > 5)) v.Reject();
        if ((c == '(' || c == ')') && (CR(3) > 5 || RR(0) > 0)) v.Reject();
        if (c == '<' && vertical && AnyColPix(16, 31, 17)) v.Reject();
    }
    void UIsOpenAtTheTop(Verdict& v) const {
        if (v.c != 'u' || !v.Plausible()) return;
        const int32_t* T = a.marginTop;
        bool nearTop = false, deep = false;
        for (int x = 0; x <= 13; ++x) nearTop = nearTop || T[x] < 4;
        for (int x = 13; x <= 18; ++x) deep = deep || T[x] > 10;
        if (AnyRowPix(13, 18, 20) || !nearTop || !deep || AnyAbove(a.marginLeft, 10, 30, 11))
            v.Reject();
    }
    void HNAndBracketsOpenBelow(Verdict& v) const {
        if (!v.Plausible()) return;
        const int c = v.c;
        if (c == 'h' && !(a.histBottom[0] + a.histBottom[1] + a.histBottom[2] < 20)) v.Reject();
        if (c == 'n' || c == '[' || c == ']') {
            bool nearLeft = false;
            for (int y = 0; y <= 9; ++y) nearLeft = nearLeft || a.marginLeft[y] < 3;
            if (CR(3) + CR(4) + CR(5) > 4 || RR(3) + RR(4) + RR(5) > 4 || !nearLeft ||
                RowsPixAbove(29) > 28) {
                v.Reject();
            }
        }
        if (c == ']' && v.Plausible() && a.histTop[0] <= 14) v.Reject();
    }
};

// The rules run in this order on each template.
const Checker::Rule Checker::kRules[] = {
    &Checker::BracketHasFootAndBareSide,
    &Checker::TwoHasOpenLeft,
    &Checker::SixOrEHasOneLoop,
    &Checker::GraveStandsHigh,
    &Checker::SlashMayBeRaised,
    &Checker::NineOrQuestionOpensAtTop,
    &Checker::CrossingsOfRThreeSixD,
    &Checker::GHasOpenFootAndLoops,
    &Checker::ZHasNoUpright,
    &Checker::RoundLetterIsARing,
    &Checker::CapitalIHasNoFullRows,
    &Checker::ColonIsTwoDots,
    &Checker::IHasAFoot,
    &Checker::PHasBowlAtRight,
    &Checker::ApostropheAndKNeverStand,
    &Checker::EightIsTwoLoops,
    &Checker::MHasThreeLegs,
    &Checker::BraceHasHooks,
    &Checker::BarIsSolid,
    &Checker::FiveSixBHaveTheirBows,
    &Checker::DHasUprightAtRight,
    &Checker::CFMXYShapes,
    &Checker::QuestionHasNoGapAbove,
    &Checker::JBangCOQShapes,
    &Checker::NDFiveSevenShapes,
    &Checker::FourHasCrossbarAndSplitRows,
    &Checker::SOrThreeIsAnOpenCurve,
    &Checker::OneIsATallBar,
    &Checker::ParenthesisIsOneArc,
    &Checker::UIsOpenAtTheTop,
    &Checker::HNAndBracketsOpenBelow,
};

void Checker::Check(int t, int& d) const {
    Verdict v{t, HalfWidthLabel(t), d};
    for (const Rule rule : kRules) {
        (this->*rule)(v);
        if (v.done) return;
    }
}

// Two marks whose ink rows, shared between them, leave each less than a third
// of the run's width high. The sample's ink rows stand for h/32 pixel rows.
bool IsFlatDotPair(const HalfWidthArea& a, int w, int h) {
    const int inkRows = kSide - a.histRowRuns[0];
    return kDotMinAspect * inkRows * h < 2 * kSide * w;
}

}  // namespace

int VerifyHalfWidthGlyph(LineRecogState* s, const ChineseModel* model, const uint8_t* sample, int w,
                         int h, int top, int bottom, int inkHeight, int direction) {
    if (!model || !model->halfWidthTemplates) return 0;
    HalfWidthArea& a = s->halfWidth;
    ProfileGlyphEdges(sample, &a);
    int ids[kHalfWidthTemplateCount + 1], dist[kHalfWidthTemplateCount + 1];
    for (int t = 0; t < kHalfWidthTemplateCount; ++t) {
        ids[t] = t;
        if (t == kSkippedA || t == kSkippedB) {
            dist[t] = kSkippedDistance;
            continue;
        }
        const uint8_t* tpl = model->halfWidthTemplates + t * kHalfWidthTemplateBytes;
        const auto& codeDistance = CodeDistances();
        int d = 0;
        for (int i = 0; i < kSide; ++i) {
            d += codeDistance[tpl[i]][a.rowCodes[i]] +
                 codeDistance[tpl[kSide + i]][a.columnCodes[i]];
        }
        dist[t] = d;
    }
    ids[kHalfWidthTemplateCount] = -1;
    int n = SortCandidateList(ids, dist);
    ProfileGlyphRuns(sample, &a);
    const bool vertical = direction == kVerticalLine;
    const int first = HalfWidthLabel(ids[0]);
    if (vertical && (first == ':' || first == ';' || first == '?')) return 0;
    if (!vertical && (first == '[' || first == ']') && w < 6) return 0;
    if (dist[0] >= kRejected) return 0;
    const Checker check{a, w, h, top, inkHeight, vertical};
    for (int i = 0; i < n; ++i) check.Check(ids[i], dist[i]);
    n = SortCandidateList(ids, dist);
    if (n == 0 || dist[0] > kPlausible) return 0;
    const int c = HalfWidthLabel(ids[0]);
    // Letters stand on the baseline: an 'l', 'I' or 'i' that ends in the
    // upper three quarters of a horizontal line is a stroke of a character
    // cut off by a gap (the left dot of 忄, the left side of 口 in 中 on a
    // light 9 pt scan).
    const bool bar = c == 'l' || c == 'I' || c == 'i';
    if (bar && !vertical &&
        kLetterBaseReachOf * (bottom - s->inkTop + 1) <= kLetterBaseReach * inkHeight) {
        return 0;
    }
    switch (c) {
        case 'i':
            return h <= (2 * inkHeight) / 3 ? c : 0;
        case ',':
            // A comma hangs in the lower half of the line's ink; a dot higher
            // up is the stroke of a character (the left dot of a heart
            // radical, of 心).
            return h <= (2 * inkHeight) / 3 && top - s->inkTop > inkHeight / 2 ? c : 0;
        case ')':
        case '0':
        case '[':
            return h >= inkHeight / 2 ? c : 0;
        case 'o':
            return w >= h / 3 ? c : 0;
        case 'd':
            return h > inkHeight / 2 ? c : 0;
        case 'n':
            return bottom > (3 * inkHeight) / 4 ? c : 0;
        case '3':
            return h < 4 * w && w >= 10 ? c : 0;
        case 'z':
            return h <= 4 * w ? c : 0;
        case 'J':
            return w >= inkHeight / 2 ? c : 0;
        case '9':
            // A tall '9' is at most twice as high as wide; a narrower loop
            // over a stem is the left part of a character (白 of 的).
            if (h < inkHeight / 2) return ',';
            return h <= kNineMaxAspect * w ? c : 0;
        case ':':
        case ';':
            // A colon or semicolon stands within the lower three quarters of
            // the line; the two dots of a character's left part are taller.
            // Its dots are about as high as wide: two thin dashes one above
            // the other (the stroke ends of a character cut off by a scan)
            // are no colon. A semicolon's tail hangs to the baseline: one
            // that ends in the upper two thirds of the line is a dot and a
            // stroke of a character (the right part of 不 at 9 pt).
            if (vertical || h > (3 * inkHeight) / 4) return 0;
            if (c == ';' && EndsHigh(bottom, s->inkTop, inkHeight)) return 0;
            return IsFlatDotPair(a, w, h) ? 0 : c;
        case kGraveCode:
            // The mark is short (、 or the dot of 主); a diagonal taller than
            // a third of the line is a stroke of a character that a scan cut
            // off (the left dot of 业 without its bottom stroke).
            return vertical || kGraveMaxShare * h > inkHeight ? 0 : c;
        case '/':
            // A slash leans across most of the line; a diagonal stroke end
            // of a character, cut off by a scan, is lower or wider.
            return 2 * h >= inkHeight && h > w ? c : 0;
        case '{':
        case '}':
            // A brace is one unbroken curve; blank rows across the sample
            // part two marks (the cut-off serif ends of 工 above and below).
            return a.histRowRuns[0] > kBraceMaxBlankRows ? 0 : c;
        case 'p':
        case 'j':
            return 0;
        default:
            return c;
    }
}

int ClassifyHalfWidthRun(LineRecogState* s, const ChineseModel* model, int firstRun, int lastRun) {
    const ColumnRuns& r = s->columnRuns;
    int top = r.runTop[firstRun], bottom = r.runBottom[firstRun];
    for (int k = firstRun + 1; k <= lastRun; ++k) {
        top = std::min<int>(top, r.runTop[k]);
        bottom = std::max<int>(bottom, r.runBottom[k]);
    }
    const TrimmedRect t = TrimGlyphRows(s, r.runStart[firstRun], r.runEnd[lastRun], top, bottom);
    const int h = t.bottom - t.top + 1, w = t.end - t.start + 1;
    if (t.top < 0 || h <= 2 || w > kMaxSampledSide || h > kMaxSampledSide || w < 1) return 0;
    uint8_t* sample = s->halfWidth.halfWidthSample;
    for (int row = 0; row < kSide; ++row) {
        const int y = t.top + (row * h) / kSide;
        const uint8_t* src = s->pixelMap + static_cast<size_t>(y) * s->pixelStride;
        for (int col = 0; col < kSide; ++col) {
            const int x = std::min(t.start + (col * w) / kSide, t.end);
            sample[row * kSide + col] = x >= 0 && x < s->pixelStride && src[x] ? 1 : 0;
        }
    }
    return VerifyHalfWidthGlyph(s, model, sample, w, h, top, bottom, s->inkHeight, s->direction);
}

}  // namespace glyphcore
