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

void ProfileGlyphEdges(const uint8_t* sample, HalfWidthArea* a) {
    std::fill_n(a->histLeft, 33, 0);
    std::fill_n(a->histRight, 33, 0);
    std::fill_n(a->histTop, 33, 0);
    std::fill_n(a->histBottom, 33, 0);
    for (int y = 0; y < kSide; ++y) {
        const uint8_t* row = sample + y * kSide;
        int l = 0;
        while (l < kSide && !row[l]) ++l;
        int r = 0;
        while (r < kSide - 1 && !row[kSide - 1 - r]) ++r;
        a->marginLeft[y] = l;
        a->marginRight[y] = r;
        ++a->histLeft[l];
        ++a->histRight[r];
        a->rowCodes[y] =
            static_cast<uint8_t>(std::min(l, kMaxMarginCode) * 16 + std::min(r, kMaxMarginCode));
    }
    for (int x = 0; x < kSide; ++x) {
        int t = 0;
        while (t < kSide && !sample[t * kSide + x]) ++t;
        int b = 0;
        while (b < kSide - 1 && !sample[(kSide - 1 - b) * kSide + x]) ++b;
        a->marginTop[x] = t;
        a->marginBottom[x] = b;
        ++a->histTop[t];
        ++a->histBottom[b];
        a->columnCodes[x] =
            static_cast<uint8_t>(std::min(t, kMaxMarginCode) * 16 + std::min(b, kMaxMarginCode));
    }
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

    void Check(int t, int& d) const {
        const int c = HalfWidthLabel(t);
        auto plausible = [&] { return d <= kPlausible; };
        auto reject = [&] { d = kRejected; };
        const int32_t* L = a.marginLeft;
        const int32_t* R = a.marginRight;
        const int32_t* T = a.marginTop;
        const int32_t* B = a.marginBottom;
        auto isZero = [](int v) { return v == 0; };
        // 1, 2
        if (c == ']' && plausible() &&
            (h <= (3 * w) / 2 || !AnyRowPix(29, 31, 28) || RowsPixAbove(29) > 28 ||
             a.histLeft[0] > 17)) {
            reject();
        }
        if ((c == ']' || c == '[') &&
            (7 * w <= h || !AnyRowPix(28, 31, 29) || RR(3) + RR(4) > 6 || RowsPixAbove(29) > 28 ||
             a.histTop[0] < 15 || a.histRight[0] + a.histRight[1] > 16)) {
            reject();
        }
        // 3
        if (c == '2' && plausible() && !(a.histLeft[0] + a.histLeft[1] < 20)) reject();
        // 4
        if (c == '6' || c == 'e') {
            if (CR(3) < 3 || CR(4) + CR(5) > 9) reject();
            if (c == 'e' && h > (3 * w) / 2) reject();
            if (!AnyOf(B, 15, 18, isZero) && a.histBottom[0] + a.histBottom[1] > 1) reject();
        }
        // 5
        if (c == kGraveCode) {
            if (!plausible() && RR(0) + RR(1) >= 31 && d <= 89) d = kRaisedGrave;
            if (plausible() && top < inkHeight / 3) reject();
        }
        // 6
        if (c == '/') {
            if (!plausible() && RR(0) + RR(1) >= 31 && a.maxHistLeft <= 17 && d <= 90) d = kRaised;
            return;
        }
        // 7
        if ((c == '9' || c == '?' || c == 'g') && d < kPlausible) {
            if (!AnyOf(T, 13, 18, isZero) || CR(4) > 3) reject();
            if (c == '9' && CR(3) + CR(4) < 4) reject();
        }
        if (c == '9' && h < (5 * w) / 4) reject();
        // 8, 9, 10
        if (c == 'r' && !vertical) reject();
        if (c == '3' && plausible() && !(CR(3) > 4)) reject();
        if ((c == '6' || c == 'd') && plausible() && (CR(4) + CR(5) > 3 || CR(3) < 8)) reject();
        // 11
        if (c == 'g' && (!AnyOf(B, 14, 18, isZero) || RR(3) + RR(4) < 5 || CR(3) + CR(4) < 4)) {
            reject();
        }
        // 12
        if (c == 'z' && plausible()) {
            int tall = 0;
            for (int x = 0; x < kSide; ++x) tall += a.colPix[x] >= 30;
            if (AnyRowPix(10, 21, 20) || a.histLeft[0] + a.histLeft[1] > 17 || tall >= 2) reject();
        }
        // 13, 14
        if ((c == 'o' || c == '0' || c == 'a') && plausible()) {
            if (CR(4) + CR(5) > 0 || RR(2) + RR(3) < 5 || CR(2) + CR(3) < 7) reject();
            if (c == 'a' && h >= (3 * w) / 2) reject();
        }
        if ((c == '0' || c == 'o') && plausible()) {
            if (RR(1) > 17 || a.revTop[20] > 1) reject();
            if (c == 'o' && h > (3 * w) / 2) reject();
        }
        // 15
        if (c == 'I' && plausible() && (AnyRowPix(10, 21, 26) || h >= 5 * w)) reject();
        // 16, 17
        if ((c == ':' || c == ';') && !plausible() && CR(4) + CR(5) + CR(6) < 2 && RR(0) > 7 &&
            CR(3) < 2) {
            d = kRaised;
        }
        if (c == ':' && plausible() && !(RR(2) + RR(3) < 10 && RR(0) > 2 && CR(4) + CR(5) < 5)) {
            reject();
        }
        // 18
        if (c == 'i' && plausible()) {
            bool foot = false;
            for (int y = 27; y <= 31; ++y) foot = foot || a.rowPix[y] > 27 || R[y] == 0;
            if (!foot) reject();
        }
        // 19
        if (c == 'p' && plausible()) {
            int z = 0;
            for (int y = 0; y <= 20; ++y)
                if (R[y] == 0) z = y;
            if (z < 7 || z > 15 || w > (4 * h) / 5 || RR(2) <= 2) reject();
        }
        // 20
        if ((c == kApostropheCode || c == 'k') && plausible()) reject();
        // 21
        if ((c == '8' || c == 'g') && plausible()) {
            if (CR(5) + CR(6) > 0 || RR(3) > 2) reject();
            if (AnyColPix(0, 9, 29) || AnyColPix(26, 31, 29)) reject();
            if (c == '8') {
                bool allNonzero = true;
                for (int x = 15; x <= 18; ++x) allNonzero = allNonzero && B[x] != 0;
                if (AnyRowPix(10, 21, 29) || AnyOf(B, 0, 2, isZero) || AnyOf(L, 29, 31, isZero) ||
                    !AnyOf(T, 13, 18, isZero) ||
                    (allNonzero && a.histBottom[0] + a.histBottom[1] >= 2)) {
                    reject();
                }
            }
        }
        // 22
        if (c == 'm' && plausible() &&
            (RR(3) < 10 || CR(3) + CR(4) + CR(5) > 4 || a.histRight[0] + a.histRight[1] < 17 ||
             h >= (3 * w) / 2)) {
            reject();
        }
        // Braces: their hooks cross many columns twice, which a stroke pair
        // such as the left part of a character does not.
        if ((c == '{' || c == '}') && plausible() && CR(2) < kBraceMinTwoRunColumns) reject();
        // 'l' and 'I' are solid bars; a narrow closed box (the left part of a
        // character) shows the same margins but crosses rows or columns twice.
        if ((c == 'l' || c == 'I') && plausible()) {
            int split = 0;
            for (int i = 2; i < 16; ++i) split += CR(i) + RR(i);
            if (split > kBarMaxSplitLines) reject();
        }
        // 23 to 34: only candidates still plausible.
        auto anyAbove = [&](const int32_t* v, int from, int to, int limit) {
            for (int i = from; i <= to; ++i)
                if (v[i] > limit) return true;
            return false;
        };
        if (c == '5' && plausible() && (CR(4) + CR(5) > 2 || CR(2) + CR(3) < 10 || CR(3) < 6)) {
            reject();
        }
        if ((c == '5' || c == '6' || c == 'b') && plausible() && anyAbove(R, 21, 27, 14)) reject();
        if (c == 'b' && plausible() && RR(2) + RR(3) < 3) reject();
        if (c == 'd' && plausible()) {
            int wide = 0;
            for (int y = 5; y <= 28; ++y) wide += R[y] > 14;
            if (wide > 2 || !AnyColPix(24, 31, 29)) reject();
        }
        if (plausible()) {
            if (c == 'c' && (3 * w <= h || CR(3) + CR(4) > 10 || CR(2) < 7)) reject();
            if (c == 'f') reject();
            if (c == 'm' && !anyAbove(B, 6, 25, 9)) reject();
            if (c == 'x' && a.histTop[0] >= 20) reject();
            if (c == 'y' && a.histTop[0] + a.histTop[1] + a.histTop[2] + a.histTop[3] >= 28) {
                reject();
            }
        }
        if (c == '?' && plausible()) {
            bool gap = false;
            for (int y = 0; y <= 14; ++y) gap = gap || a.rowRuns[y] == 0;
            if (gap || RR(3) + RR(4) > 4) reject();
        }
        if (plausible()) {
            if (c == 'j' && RR(0) == 0) reject();
            if (c == '!' && RR(2) + RR(3) >= 2) reject();
            if (c == 'J') reject();
            if (c == 'c' && RR(3) > 0) reject();
            if ((c == '0' || c == 'o') && (CR(3) > 7 || RR(3) + RR(4) > 5)) reject();
            if (c == 'q' && (anyAbove(L, 5, 17, 13) || anyAbove(T, 14, 18, 13) ||
                             RR(3) + RR(4) > 4 || a.histLeft[0] > 17)) {
                reject();
            }
        }
        if (plausible()) {
            if (c == 'n' && (!anyAbove(B, 5, 27, 13) || RR(2) < 8)) reject();
            if (c == 'd' && RR(2) + RR(3) < 8) reject();
            if (c == '5' && (RR(0) > 2 || CR(2) + CR(3) < 10)) reject();
            if (c == '7' && (!AnyRowPix(0, 10, 27) || AnyColPix(17, 20, 27) || RR(0) > 2)) reject();
            // A '7' is a bar and one stroke below it; columns crossed three
            // times belong to a character (歹, the left part of 列).
            if (c == '7' && ColumnsCrossedThrice() > kSevenMaxThreeRunColumns) reject();
        }
        if (c == '4' && plausible()) {
            if (!AnyRowPix(14, 27, 29) || RR(2) + RR(3) < 5) {
                reject();
            } else {
                int split = 0;
                for (int y = 8; y < kSide && a.rowPix[y] <= 29; ++y) split += a.rowRuns[y] > 1;
                if (split < 3) reject();
            }
        }
        if ((c == 's' || c == '3') && plausible()) {
            bool low = false;
            for (int x = 14; x <= 18; ++x) low = low || B[x] < 2;
            if (CR(2) + CR(3) < 10 || CR(3) < 6 || RR(3) > 4 || RR(4) > 2 || CR(4) > 2 ||
                AnyColPix(0, 7, 29) || anyAbove(R, 18, 26, 17) || !low) {
                reject();
            }
            if (c == 's' && a.histRight[0] > 29) reject();
        }
        if (c == '1' && plausible()) {
            if (RR(0) >= 8) reject();
            if (plausible() && d > kRaised && t == kSecondOne) reject();
            if (RR(2) + RR(3) > 7 || h < 3 * w) reject();
            for (int y = 2; y <= 10 && plausible(); ++y) {
                if (y > 7 && L[y] < 2) break;
                if (L[y] > 18) reject();
            }
        }
        if (plausible()) {
            if ((c == '(' || c == '<') && vertical && (RR(0) > 1 || CR(3) > 5)) reject();
            if ((c == '(' || c == ')') && (CR(3) > 5 || RR(0) > 0)) reject();
            if (c == '<' && vertical && AnyColPix(16, 31, 17)) reject();
        }
        if (c == 'u' && plausible()) {
            bool nearTop = false, deep = false;
            for (int x = 0; x <= 13; ++x) nearTop = nearTop || T[x] < 4;
            for (int x = 13; x <= 18; ++x) deep = deep || T[x] > 10;
            if (AnyRowPix(13, 18, 20) || !nearTop || !deep || anyAbove(L, 10, 30, 11)) reject();
        }
        if (plausible()) {
            if (c == 'h' && !(a.histBottom[0] + a.histBottom[1] + a.histBottom[2] < 20)) reject();
            if (c == 'n' || c == '[' || c == ']') {
                bool nearLeft = false;
                for (int y = 0; y <= 9; ++y) nearLeft = nearLeft || L[y] < 3;
                if (CR(3) + CR(4) + CR(5) > 4 || RR(3) + RR(4) + RR(5) > 4 || !nearLeft ||
                    RowsPixAbove(29) > 28) {
                    reject();
                }
            }
            if (c == ']' && plausible() && a.histTop[0] <= 14) reject();
        }
    }
};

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
