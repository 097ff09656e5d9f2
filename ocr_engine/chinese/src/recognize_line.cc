// Recognition of the glyphs of one line with the line's context.
//
// Method: each glyph is judged a character or a small mark from its size
// against the line's typical glyph, normalised and classified with the
// Chinese or the symbol classifier (or both, merging their lists), and
// checked on the normalised grid. Then low glyphs prefer flat marks, candidate
// pairs that form known bigrams gain a fixed bonus once each, and geometric
// rules re-class confusable punctuation, digits and letters.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/segmentation.h"
#include "glyphcore_chinese/segmentation_ops.h"

namespace glyphcore {
namespace {

constexpr int kMaxGlyphSide = 256;
constexpr int kBigramMaxGlyphs = 128;
constexpr int kBigramBonus = 9;
constexpr int kPoorMatch = 300;
// The distance (as the records hold it) a bracket the ink decided reads with.
constexpr uint16_t kTurnedBracketDistance = 40;
constexpr int kProbeRuleMaxLine = 80;
// A split character is read whole when two or three pieces span at most one
// character's width and an eighth, and it is kept when the whole reads as a
// Chinese class within this distance (the rejoining bound of the mixed-script
// pass).
constexpr int kRejoinMaxPieces = 3;
constexpr int kRejoinMaxDistance = 60;
constexpr int kPoorPiece = 69;  // beside a half-width piece, a poor Chinese reading may be a piece
constexpr uint16_t kNone = kEndOfCandidates;
constexpr uint8_t kVerticalFlag = 0x80;

// Class ids the rules name (their GB forms in comments).
enum : int {
    kYi = 3222,          // 一
    kEr = 657,           // 二
    kZhu = 3652,         // 竹
    kYue = 3410,         // 曰
    kRi = 2308,          // 日
    kZi = 3716,          // 子
    kShi = 2457,         // 十
    kUnderscore = 9640,  // _
    kR = 9659,
    kComma = 9589,
    kEquals = 9606,
    kLenticularL = 9754,
    kEmDash = 9827,
    kFullStop = 9720,
    kApos = 9584,
    kParenL = 9585,
    kParenR = 9586,
    kStar = 9587,
    kPlus = 9588,
    kMinus = 9590,
    kDot = 9591,
    kOne = 9594,
    kTwo = 9595,
    kSeven = 9600,
    kColon = 9603,
    kQuestion = 9608,
    kCapA = 9610,
    kCapH = 9617,
    kCapI = 9618,
    kCaret = 9639,
    kSmallL = 9653,
    kSmallO = 9656,
    kSmallT = 9661,
    kBar = 9669,
    kBraceR = 9670,
    kEllipsis = 9673,
    kLeftDq = 9674,
    kRightDq = 9675,
    kWhiteCornerL = 9678,
    kWhiteCornerR = 9679,
    kRightSq = 9722,
    kLeftSq = 9727,
    kLenticularR = 9733,
    kNotEqual = 9742,
    kBlackLenR = 9755,
    kCornerL = 9760,
    kCornerR = 9761,
    kWhiteCornerL2 = 9762,
    kMark9638 = 9638,
    kTitleL = 9690,  // 《
    kTitleR = 9691,  // 》
};

bool IsChineseId(int id) { return id < kFirstAsciiClass; }
bool IsDigitId(int id) { return id >= 9593 && id <= 9602; }
bool IsLevel2(int id) { return id >= 3755 && id <= 6720; }

int Category(int id) {
    static constexpr int kCat2[] = {9580, 9587, 9588, 9604, 9643, 9645, 9647, 9648,
                                    9649, 9650, 9652, 9653, 9657, 9658, 9661, 9666};
    static constexpr int kCat3[] = {9603, 9642, 9644, 9646, 9654, 9655, 9656, 9659, 9660,
                                    9662, 9663, 9664, 9665, 9667, 9723, 9739, 9740};
    static constexpr int kCat4[] = {3222, 9589, 9591, 9606, 9639, 9641, 9671,
                                    9673, 9674, 9675, 9720, 9721, 9722};
    auto in = [id](const auto& list) {
        return std::find(std::begin(list), std::end(list), id) != std::end(list);
    };
    if (in(kCat4)) return 4;
    if (in(kCat3)) return 3;
    if (in(kCat2)) return 2;
    return 1;
}

int ListLength(const uint16_t ids[kCandidateCount]) {
    int n = 0;
    while (n < kCandidateCount && ids[n] != kNone) ++n;
    return n;
}

// A full stop as tall as the line's characters is a dense character that the
// scan filled into a block: its first simplified-form candidate other than 一
// moves to the front, the others keep their order. Traditional forms are
// passed over: such a second guess must not tip its block into a traditional
// reading. False when there is none.
bool RaiseChineseCandidate(uint16_t ids[kCandidateCount], uint16_t d[kCandidateCount]) {
    auto simplified = [](int id) { return id < kTraditionalFoldFirst && id != kYi; };
    int k = 1;
    while (k < kCandidateCount && ids[k] != kNone && !simplified(ids[k])) ++k;
    if (k == kCandidateCount || ids[k] == kNone) return false;
    std::rotate(ids, ids + k, ids + k + 1);
    std::rotate(d, d + k, d + k + 1);
    return true;
}

// A quarter turn counter-clockwise of the 64 x 64 grid.
void TurnGridCcw(const uint8_t* grid, uint8_t* out) {
    for (int r = 0; r < kGridSide; ++r)
        for (int c = 0; c < kGridSide; ++c)
            out[r * kGridSide + c] = grid[c * kGridSide + (kGridSide - 1 - r)];
}

struct List {
    uint16_t v[2 * kCandidateCount];  // ten ids, then ten distances
    uint16_t* ids() { return v; }
    uint16_t* dist() { return v + kCandidateCount; }
};

void Symbol(const ChineseModel* model, const uint8_t* grid, int w, int h, List* out) {
    uint8_t vec[kVectorBytes];
    GlyphToVector(model, grid, vec);
    out->ids()[0] = static_cast<uint16_t>(std::min(w, 0xFFFF));
    out->ids()[1] = static_cast<uint16_t>(std::min(h, 0xFFFF));
    ClassifySymbolGlyph(model, vec, out->ids(), out->dist());
}

void SymbolTurned(const ChineseModel* model, const uint8_t* grid, int w, int h, List* out) {
    uint8_t turned[kGridBytes];
    TurnGridCcw(grid, turned);
    Symbol(model, turned, h, w, out);
}

// Small marks: punctuation, digits, letters.
int SmallCandidates(const ChineseModel* model, const uint8_t* grid, const GlyphRecord& g, int w,
                    int h, bool vertical, List* out) {
    const int L = g.lineHeight;
    if (g.candidates[0] != kNone && g.candidates[0] >= kFirstAsciiClass &&
        g.distances[0] <= kPoorMatch) {
        std::memcpy(out->ids(), g.candidates, sizeof(g.candidates));
        std::memcpy(out->dist(), g.distances, sizeof(g.distances));
    } else {
        Symbol(model, grid, w, h, out);
    }
    uint16_t* ids = out->ids();
    uint16_t* d = out->dist();
    if (ids[0] == kYi && 4 * (g.top - g.lineTop) > 3 * L) ids[0] = kUnderscore;
    if (ids[0] == kR && ids[1] == kComma && g.height < 7) std::swap(ids[0], ids[1]);
    int n = std::min(ListLength(ids), 4);
    if (vertical && ((ids[0] == kYi && d[0] > 69 && w < 4 * h) || ids[0] == kMark9638 ||
                     ids[0] == kCornerL || ids[0] == kCornerR || d[0] > kPoorMatch)) {
        List t;
        SymbolTurned(model, grid, w, h, &t);
        if (ids[0] == kYi) {
            t.ids()[2] = kYi;
            t.dist()[1] = t.dist()[0];
            t.dist()[2] = static_cast<uint16_t>(t.dist()[1] + 20);
        }
        const int t0 = t.ids()[0];
        if (t0 == kCornerL || t0 == kWhiteCornerL2 || t0 == kWhiteCornerL || t0 == kLenticularR ||
            t0 == 9732) {
            ids[1] = static_cast<uint16_t>(t0);
            d[1] = static_cast<uint16_t>(d[0] + 20);
        } else if (t0 == kYi && 5 * w < h && h >= (2 * L) / 3) {
            ids[0] = kEmDash;
            d[0] = t.dist()[0];
            ids[1] = kNone;
            n = 1;
        } else if (t.dist()[0] <= d[0]) {
            *out = t;
            n = std::min(ListLength(out->ids()), 4);
        }
    }
    return n;
}

int OtherCandidates(const ChineseModel* model, const uint8_t* grid, const GlyphRecord& g, int w,
                    int h, bool vertical, List* out) {
    uint16_t* ids = out->ids();
    uint16_t* d = out->dist();
    if (g.candidates[0] == kNone) {
        uint8_t vec[kVectorBytes];
        GlyphToVector(model, grid, vec);
        ClassifyChineseGlyph(model, vec, ids, d, nullptr);
    } else {
        std::memcpy(ids, g.candidates, sizeof(g.candidates));
        std::memcpy(d, g.distances, sizeof(g.distances));
    }
    if (vertical && (d[0] > kPoorMatch || ((ids[0] == kYi || ids[0] == kMark9638) && d[0] > 170) ||
                     ids[0] == kCornerL)) {
        List t;
        SymbolTurned(model, grid, w, h, &t);
        bool keepFirst;
        if (ids[0] == kEr && t.ids()[0] == kCapH) {
            keepFirst = h > (2 * w) / 3;
        } else {
            keepFirst = t.dist()[0] > d[0] && d[0] < 400;
        }
        if (!keepFirst) *out = t;
        return kCandidateCount;
    }
    if (d[0] > kPoorMatch || ids[0] > kFirstAsciiClass || ids[0] == kZhu) {
        List sym;
        Symbol(model, grid, w, h, &sym);
        List merged;
        int a = 0, b = 0;
        for (int i = 0; i < kCandidateCount; ++i) {
            const bool takeChinese =
                b >= kCandidateCount || (a < kCandidateCount && d[a] <= sym.dist()[b]);
            if (takeChinese) {
                merged.ids()[i] = ids[a];
                merged.dist()[i] = d[a++];
            } else {
                merged.ids()[i] = sym.ids()[b];
                merged.dist()[i] = sym.dist()[b++];
            }
        }
        *out = merged;
    }
    return kCandidateCount;
}

void Demote(GlyphRecord* g) {
    const int d1 = g->distances[1];
    g->distances[0] = static_cast<uint16_t>(d1);
    g->distances[1] = static_cast<uint16_t>(d1 + 20 < 60 ? 59 : d1 + 20);
}

uint16_t LowerBy(uint16_t d, int by) { return static_cast<uint16_t>(std::max(d - by, 0)); }

// Bigram key of a class: from its context code, 15 bits.
int BigramKey(const ChineseModel* model, int id) {
    if (id < 0 || id >= kClassCount) return 0;
    const int v = model->contextCodes[id];
    return ((v & 0x7F) << 8) | (v >> 8);
}

void BigramPair(const ChineseModel* model, GlyphRecord* glyphs, int a, int b, uint8_t* marks) {
    GlyphRecord& ga = glyphs[a];
    GlyphRecord& gb = glyphs[b];
    const int nb = ListLength(gb.candidates);
    int keysB[kCandidateCount];
    for (int j = 0; j < nb; ++j) keysB[j] = BigramKey(model, gb.candidates[j]);
    for (int k = 0; k < kCandidateCount && ga.candidates[k] != kNone; ++k) {
        const int key = BigramKey(model, ga.candidates[k]);
        if (key < 1 || key >= kBigramKeyCount) continue;
        const int start = model->bigramFirst[key];
        if (start < 0) continue;
        for (int p = start; p < kBigramKeyCount && model->bigramNext[p] != kNone; ++p) {
            const int succ = model->bigramNext[p];
            int j = 0;
            while (j < nb && keysB[j] != succ) ++j;
            if (j == nb) continue;
            if (!marks[a * kCandidateCount + k]) {
                ga.distances[k] = LowerBy(ga.distances[k], kBigramBonus);
                marks[a * kCandidateCount + k] = 1;
            }
            if (!marks[b * kCandidateCount + j]) {
                gb.distances[j] = LowerBy(gb.distances[j], kBigramBonus);
                marks[b * kCandidateCount + j] = 1;
            }
        }
    }
}

// ---- grid tests of ShapeChecks ----

int RowRuns(const uint8_t* row) {
    int runs = 0, prev = 0;
    for (int x = 0; x < kGridSide; ++x) {
        runs += row[x] && !prev;
        prev = row[x] != 0;
    }
    return runs;
}

int LowerColumnSpan(const uint8_t* grid) {
    int first = -1, last = -1;
    for (int x = 0; x < kGridSide; ++x) {
        bool ink = false;
        for (int y = kGridSide / 2; y < kGridSide && !ink; ++y) ink = grid[y * kGridSide + x] != 0;
        if (ink) {
            if (first < 0) first = x;
            last = x;
        }
    }
    return first < 0 ? 1 : last - first + 1;
}

int RowsWithRuns(const uint8_t* grid, bool (*test)(int)) {
    int n = 0;
    for (int y = 0; y < kGridSide; ++y) n += test(RowRuns(grid + y * kGridSide));
    return n;
}

int RowGroups(const uint8_t* grid) {
    int groups = 0;
    bool prev = false;
    for (int y = 0; y < kGridSide; ++y) {
        const uint8_t* row = grid + y * kGridSide;
        const bool ink = std::any_of(row, row + kGridSide, [](uint8_t v) { return v != 0; });
        groups += ink && !prev;
        prev = ink;
    }
    return groups;
}

int EmptyColumns(const uint8_t* grid) {
    int n = 0;
    for (int x = 0; x < kGridSide; ++x) {
        bool ink = false;
        for (int y = 0; y < kGridSide && !ink; ++y) ink = grid[y * kGridSide + x] != 0;
        n += !ink;
    }
    return n;
}

int WideRows(const uint8_t* grid) {
    int n = 0;
    for (int y = 0; y < kGridSide; ++y) {
        int ink = 0;
        for (int x = 0; x < kGridSide; ++x) ink += grid[y * kGridSide + x] != 0;
        n += ink >= 30;
    }
    return n;
}

// Copies a glyph rectangle of the pixel map into work (w x h bytes, 1 for
// ink); pixels outside the map read blank. A vertical line's glyph is turned
// a quarter turn clockwise, so that it stands upright (w and h then swap).
void CopyGlyph(const uint8_t* pixelMap, int pixelStride, int rows, int top, int left, int w, int h,
               bool vertical, uint8_t* work) {
    std::fill_n(work, static_cast<size_t>(w) * h, 0);
    const int k0 = std::max(0, -left), k1 = std::min(w, pixelStride - left);
    for (int r = 0; r < h; ++r) {
        const int y = top + r;
        if (y < 0 || y >= rows) continue;
        const uint8_t* src = pixelMap + static_cast<size_t>(y) * pixelStride;
        if (vertical) {
            for (int k = k0; k < k1; ++k)
                work[static_cast<size_t>(k) * h + (h - 1 - r)] = src[left + k] != 0;
        } else {
            uint8_t* dst = work + static_cast<size_t>(r) * w;
            for (int k = k0; k < k1; ++k) dst[k] = src[left + k] != 0;
        }
    }
}

// The crop read once more as one character, its candidates deduplicated into
// `whole`. Returns their count (0 when the crop does not normalise), or -1
// when memory runs out. `vertical` as CopyGlyph's.
int ReadAsOneCharacter(const ChineseModel* model, const uint8_t* pixelMap, int pixelStride,
                       int rows, int top, int left, int w, int h, bool vertical,
                       std::vector<uint8_t>* work, List* whole) {
    try {
        work->resize(static_cast<size_t>(w) * h);
    } catch (...) {
        return -1;
    }
    CopyGlyph(pixelMap, pixelStride, rows, top, left, w, h, vertical, work->data());
    uint8_t grid[kGridBytes];
    const int normal = vertical ? NormalizeGlyph(grid, work->data(), h, w)
                                : NormalizeGlyph(grid, work->data(), w, h);
    if (normal != 1) return 0;
    uint8_t vec[kVectorBytes];
    GlyphToVector(model, grid, vec);
    ClassifyChineseGlyph(model, vec, whole->ids(), whole->dist(), nullptr);
    int m = kCandidateCount;
    DedupeCandidates(&m, whole->v);
    return m;
}

// `g` takes the box and the `m` candidates of the whole read in its place.
void TakeWholeReading(GlyphRecord* g, int top, int w, int h, List& whole, int m) {
    g->top = static_cast<uint16_t>(top);
    g->height = static_cast<int16_t>(h);
    g->width = static_cast<int16_t>(w);
    for (int k = 0; k < kCandidateCount; ++k) {
        g->candidates[k] = k < m ? whole.ids()[k] : (k == m ? kNone : 0);
        g->distances[k] = k < m ? static_cast<uint16_t>(whole.dist()[k] / 4) : 0;
    }
}

// A Chinese character whose parts the scan set apart (亻 and 门 of 们) can
// reach this pass as two or three glyphs that read as half-width marks ('I'
// and 'n'), or one of them as a poor Chinese match. In a line of Chinese characters such pieces are
// read once more as one glyph when together they span no more than one character and one of them
// stands as tall as the line's characters, which Latin letters and digits do not; the whole
// replaces them when it reads as a Chinese class within kRejoinMaxDistance. Horizontal lines only.
// Returns the new count.
int RejoinSplitCharacters(GlyphRecord glyphs[], int count, const ChineseModel* model,
                          const uint8_t* pixelMap, int pixelStride, int rows, int W, int T) {
    auto halfWidth = [](const GlyphRecord& g) {
        return g.candidates[0] != kNone && !IsChineseId(g.candidates[0]);
    };
    auto piece = [&](const GlyphRecord& g) {
        return halfWidth(g) || (g.candidates[0] != kNone && g.distances[0] > kPoorPiece);
    };
    auto chinese = [&](int i) {
        return i >= 0 && i < count && glyphs[i].candidates[0] != kNone &&
               IsChineseId(glyphs[i].candidates[0]);
    };
    std::vector<uint8_t> work;
    for (int i = 0; i + 1 < count; ++i) {
        for (int n = kRejoinMaxPieces; n >= 2; --n) {
            if (i + n > count) continue;
            if (!std::all_of(glyphs + i, glyphs + i + n, piece) ||
                !std::any_of(glyphs + i, glyphs + i + n, halfWidth)) {
                continue;
            }
            if (!chinese(i - 1) && !chinese(i + n)) continue;
            int top = glyphs[i].top, bottom = 0, right = 0, tallest = 0;
            for (int k = i; k < i + n; ++k) {
                top = std::min<int>(top, glyphs[k].top);
                bottom = std::max(bottom, glyphs[k].top + glyphs[k].height - 1);
                right = std::max(right, glyphs[k].left + glyphs[k].width - 1);
                tallest = std::max<int>(tallest, glyphs[k].height);
            }
            const int left = glyphs[i].left;
            const int w = right - left + 1, h = bottom - top + 1;
            if (w > W + W / 8 || h < T || tallest < T || w > kMaxGlyphSide || h > kMaxGlyphSide)
                continue;
            List whole;
            const int m = ReadAsOneCharacter(model, pixelMap, pixelStride, rows, top, left, w, h,
                                             false, &work, &whole);
            if (m < 0) return count;
            if (m == 0 || !IsChineseId(whole.ids()[0]) ||
                whole.dist()[0] / 4 > kRejoinMaxDistance) {
                continue;
            }
            TakeWholeReading(&glyphs[i], top, w, h, whole, m);
            std::copy(glyphs + i + n, glyphs + count, glyphs + i + 1);
            count -= n - 1;
            break;
        }
    }
    return count;
}

}  // namespace

void LineMetrics(int count, const GlyphRecord glyphs[], int* typicalWidth, int* typicalHeight) {
    if (count <= 0) {
        *typicalWidth = *typicalHeight = 0;
        return;
    }
    const int l0 = glyphs[0].lineHeight;
    long sumH = 0, sumW = 0;
    int n = 0;
    for (int i = 0; i < count; ++i) {
        if (count < 3 || glyphs[i].height > l0 / 3) {
            sumH += glyphs[i].height;
            sumW += glyphs[i].width;
            ++n;
        }
    }
    n = std::max(n, 1);
    const int mh = static_cast<int>((sumH + n - 1) / n);
    const int mw = static_cast<int>((sumW + n - 1) / n);
    int maxH = 0, maxW = 0;
    long s = 0;
    int c = 0;
    for (int i = 0; i < count; ++i) {
        const int h = glyphs[i].height;
        maxH = std::max(maxH, h);
        maxW = std::max<int>(maxW, glyphs[i].width);
        if (h >= (2 * mh) / 3 && h <= l0) {
            s += h;
            ++c;
        }
    }
    const int t = (std::min(static_cast<int>((mh + s) / (c + 1)), maxH) * 11) / 12;
    const int w0 = std::max((2 * mw) / 3, maxW);
    const int m = (mh + 3) / 4;
    long s2 = 0;
    int c2 = 0;
    for (int i = 0; i < count; ++i) {
        const int h = glyphs[i].height, w = glyphs[i].width;
        if (std::abs(h - mh) <= m && w >= mh - m) {
            s2 += w;
            ++c2;
        }
    }
    int w = c2 >= 5 ? static_cast<int>((s2 - w0 + mw) / (c2 - 1)) : w0;
    if (w >= 200 || w <= 10) w = t;
    *typicalWidth = w;
    *typicalHeight = t;
}

void DedupeCandidates(int* count, uint16_t list[20]) {
    uint16_t* ids = list;
    uint16_t* d = list + kCandidateCount;
    const int n = std::min(*count, kCandidateCount);
    int kept = 0;
    for (int i = 0; i < n; ++i) {
        if (std::find(ids, ids + kept, ids[i]) != ids + kept) continue;
        ids[kept] = ids[i];
        d[kept] = d[i];
        ++kept;
    }
    *count = kept;
    if (kept < kCandidateCount) ids[kept] = kNone;
}

// In a column the blank rows between the parts of a character set one over
// the other (口 over 贝 in 员, 日 over 疋 in 是) can cut it in two. Two
// neighbouring glyphs that together run no longer than a character and an
// eighth (W, along the column) and fill most of the column across (T) are
// read once more as one; the whole replaces them when it reads as a Chinese
// class within kRejoinMaxDistance and better than both pieces did. A mark
// (under half a character both ways) or a turned bracket keeps its glyph.
// Returns the new count; `brackets` follows the glyphs.
int RejoinStackedParts(GlyphRecord glyphs[], int count, const ChineseModel* model,
                       const uint8_t* pixelMap, int pixelStride, int rows, int W, int T,
                       std::vector<int>* brackets) {
    auto mark = [&](int i) {
        const GlyphRecord& g = glyphs[i];
        return g.candidates[0] == kNone || (*brackets)[i] != kNone ||
               (2 * g.height < T && 2 * g.width < W);
    };
    std::vector<uint8_t> work;
    for (int i = 0; i + 1 < count; ++i) {
        const GlyphRecord& a = glyphs[i];
        const GlyphRecord& b = glyphs[i + 1];
        if (mark(i) || mark(i + 1)) continue;
        const int left = a.left, right = b.left + b.width - 1;
        const int top = std::min<int>(a.top, b.top);
        const int bottom = std::max(a.top + a.height - 1, b.top + b.height - 1);
        const int w = right - left + 1, h = bottom - top + 1;
        if (w > W + W / 8 || 4 * h < 3 * T || w > kMaxGlyphSide || h > kMaxGlyphSide) continue;
        List whole;
        const int m = ReadAsOneCharacter(model, pixelMap, pixelStride, rows, top, left, w, h, true,
                                         &work, &whole);
        if (m < 0) return count;
        const int d = m > 0 ? whole.dist()[0] / 4 : 0;
        if (m == 0 || !IsChineseId(whole.ids()[0]) || d > kRejoinMaxDistance ||
            d >= std::max(a.distances[0], b.distances[0]))
            continue;
        TakeWholeReading(&glyphs[i], top, w, h, whole, m);
        std::copy(glyphs + i + 2, glyphs + count, glyphs + i + 1);
        brackets->erase(brackets->begin() + i + 1);
        --count;
    }
    return count;
}

void FlatMarkPromotion(GlyphRecord glyphs[], int count) {
    if (count <= 0) return;
    std::vector<int> hist(kMaxGlyphSide / 2 + 2, 0);
    auto bucket = [&](int i) {
        return std::clamp<int>(glyphs[i].height / 2, 0, static_cast<int>(hist.size()) - 1);
    };
    for (int i = 0; i < count; ++i) ++hist[bucket(i)];
    long cum = 0, sum = 0, num = 0;
    for (int i = 0; i < count; ++i) {
        const int v = bucket(i);
        if (4 * cum > 3L * count) {
            if (num > 0) break;
            sum += static_cast<long>(v) * hist[v];
            num += hist[v];
        }
        cum += hist[v];
        if (8 * cum > count) {
            sum += static_cast<long>(v) * hist[v];
            num += hist[v];
        }
    }
    if (num == 0) return;
    const long t = sum / num;
    for (int i = 0; i < count; ++i) {
        GlyphRecord& g = glyphs[i];
        if (g.candidates[0] == kNone) continue;
        const int cat = Category(g.candidates[0]);
        if ((cat != 1 && cat != 2) || g.height >= t) continue;
        for (int k = 1; k < kCandidateCount && g.candidates[k] != kNone; ++k) {
            if (Category(g.candidates[k]) == 4) std::swap(g.candidates[0], g.candidates[k]);
        }
    }
}

void SortCandidatesByDistance(uint16_t ids[10], uint16_t distances[10]) {
    for (int p = 0; p < kCandidateCount && ids[p] != kNone; ++p) {
        for (int q = p + 1; q < kCandidateCount && ids[q] != kNone; ++q) {
            if (distances[q] < distances[p]) {
                std::swap(ids[p], ids[q]);
                std::swap(distances[p], distances[q]);
            }
        }
    }
}

void BigramContext(const ChineseModel* model, GlyphRecord glyphs[], int count) {
    if (!model || !model->bigramFirst || !model->bigramNext || !model->contextCodes) return;
    uint8_t marks[kBigramMaxGlyphs * kCandidateCount] = {};
    count = std::min(count, kBigramMaxGlyphs);
    for (int i = 1; i < count; ++i) BigramPair(model, glyphs, i - 1, i, marks);
    for (int i = 0; i < count; ++i)
        SortCandidatesByDistance(glyphs[i].candidates, glyphs[i].distances);
}

int CaseByHeight(int c, int typicalHeight, int w, int h) {
    static constexpr int kPairs[][2] = {{9612, 9644}, {9628, 9660}, {9630, 9662}, {9631, 9663},
                                        {9632, 9664}, {9633, 9665}, {9635, 9667}};
    const int h2 = (2 * typicalHeight) / 3;
    for (const auto& p : kPairs) {
        if (c == p[0] || c == p[1]) return h > h2 ? p[0] : p[1];
    }
    if (c == 9624 || c == kSmallO) return (h > h2 || w > h2) && w < h ? 9624 : kSmallO;
    return c;
}

namespace {

// One glyph's candidates among its neighbours' readings: the confusable
// rules of ConfusableRules, in their order.
struct ConfusableGlyph {
    ConfusableGlyph(GlyphRecord glyphs[], int count, int index, int typicalHeight)
        : ids(glyphs[index].candidates),
          d(glyphs[index].distances),
          w(glyphs[index].width),
          h(glyphs[index].height),
          L(glyphs[index].lineHeight),
          top(glyphs[index].top),
          lineTop(glyphs[index].lineTop),
          T(typicalHeight),
          i(index),
          prev(index > 0 ? &glyphs[index - 1] : nullptr),
          next(index + 1 < count ? &glyphs[index + 1] : nullptr),
          horizontal(!(glyphs[index].shapeFlags & kVerticalFlag)),
          lowPart(5 * (lineTop + L - top) < 3 * L),
          prevChinese(prev && IsChineseId(prev->candidates[0])),
          nextChinese(next && IsChineseId(next->candidates[0])) {}

    uint16_t* ids;
    uint16_t* d;
    const int w, h, L, top, lineTop, T, i;
    const GlyphRecord* prev;
    const GlyphRecord* next;
    const bool horizontal, lowPart, prevChinese, nextChinese;
    bool changed = false;  // a distance moved: the candidates are sorted again

    // As wide as a Chinese character: of the line, or of a Chinese neighbour.
    bool Wide() const {
        return 4 * w > 3 * L || (prevChinese && 4 * w > 3 * prev->width) ||
               (nextChinese && 4 * w > 3 * next->width);
    }
    void Penalise(int k, int by) {
        d[k] += by;
        changed = true;
    }

    // Every candidate: the case of a letter by its height, and distance
    // added to readings the glyph's size or place makes unlikely.
    void WeighCandidates() {
        for (int k = 0; k < kCandidateCount && ids[k] != kNone; ++k) {
            if (ids[k] == kNotEqual) ids[k] = kZi;
            if (horizontal && ids[0] == kYi && 2 * w < L) ids[0] = kSmallL;
            ids[k] = static_cast<uint16_t>(CaseByHeight(ids[k], T, w, h));
            const int c = ids[k];
            if (c == kFullStop && h >= (3 * T) / 4) {
                Penalise(k, 20);
            } else if (IsLevel2(c)) {
                Penalise(k, 5);
            }
            if (c == kApos && !(prev && top <= prev->top + 4) && (!next || next->top + 4 < top))
                Penalise(k, 50);
            const bool round = c == 9593 || c == kSmallO || c == 9642 || c == 9644;
            if (round && prevChinese && nextChinese && 2 * h < T) Penalise(k, 20);
            if (round && !next && i > 0 && prevChinese && 3 * h < T) Penalise(k, 20);
            if ((c == kLenticularR || c == kWhiteCornerR) && h <= (11 * w) / 10) Penalise(k, 20);
            if (c == kBraceR && h <= 3 * w) Penalise(k, 14);
        }
    }

    // Rules 1 to 3, each tried: 月 or 日, a bar as 一 among characters or
    // digits, a ring as a full stop.
    void ReadByNeighbours() {
        if (ids[0] == kYue &&
            (h >= (11 * w) / 10 + 1 || (prev && IsDigitId(prev->candidates[0]) && w <= h))) {
            ids[0] = kRi;
        }
        if ((ids[0] == kSmallL || ids[0] == kCapI) &&
            ((prevChinese && nextChinese) || (prev && IsDigitId(prev->candidates[0])) ||
             (next && IsDigitId(next->candidates[0])))) {
            ids[0] = kOne;
        }
        if ((ids[0] == 9593 || ids[0] == kSmallO || ids[0] == 9642 || ids[0] == 9644) &&
            horizontal && i > 0)
            RingAsFullStop();
    }
    void RingAsFullStop() {
        auto promote = [&] {
            if (ids[1] == kFullStop) {
                std::swap(ids[0], ids[1]);
            } else if (ids[2] == kFullStop) {
                ids[2] = ids[0];
            }
            ids[0] = kFullStop;
            changed = false;
        };
        const bool withinPrev = top + h - 1 >= prev->top + (3 * prev->height) / 4 &&
                                top <= prev->top + (2 * prev->height) / 3;
        if (h < 22 && !withinPrev) {
            promote();
        } else if (!((h > 19 && 3 * h >= T) || !prevChinese || (next && !nextChinese))) {
            promote();
        } else if (!next && prevChinese && 3 * h < T) {
            ids[0] = kFullStop;
            changed = false;
        }
    }

    // Rules 4 to 17, one chain: short strokes and dots read by their shape
    // (一, '-', '.', 'l', ':'). True when a rule took the glyph.
    bool ReadShortMark() {
        const int id0 = ids[0];
        if (id0 >= kParenL && id0 <= kPlus && horizontal && 4 * h <= L &&
            4 * (lineTop + L - top) > L) {
            if (Wide()) {
                ids[0] = kYi;
            } else if (2 * h < w) {
                ids[0] = kMinus;
            }
        } else if (id0 == kSmallT && lowPart) {
            ids[0] = kColon;
        } else if (id0 == kBar) {
            if (Wide())
                ids[0] = kYi;
            else if (2 * h < w)
                ids[0] = kMinus;
            else if (h < 8)
                ids[0] = kDot;
            else if (lowPart)
                ids[0] = kColon;
        } else if (id0 == kDot && 4 * h >= 3 * T && RaiseChineseCandidate(ids, d)) {
            // No full stop is that tall: the Chinese candidate stands.
        } else if (id0 == kDot) {
            if (Wide())
                ids[0] = kYi;
            else if (2 * h < w)
                ids[0] = kMinus;
            else if (2 * w < h && L < 2 * h)
                ids[0] = kSmallL;
            else if (3 * w < 2 * h && lowPart)
                ids[0] = kColon;
        } else if ((id0 == kEr || id0 == kEquals) &&
                   ((w < h && w < 10 && horizontal) || (h < w && h <= 9 && !horizontal))) {
            ids[0] = kColon;
        } else if (id0 == kColon && w > 9 && h > 9) {
            ids[0] = kEr;
        } else {
            return false;
        }
        return true;
    }

    // A small low mark read as a corner or an apostrophe is a comma; a tall
    // apostrophe is a parenthesis. True when the apostrophe rule took it.
    bool ReadLowMark() {
        if ((ids[0] == kR || ids[0] == kWhiteCornerL || ids[0] == kCornerL) && 3 * h < L && w < h &&
            3 * h < T) {
            ids[0] = kComma;
        }
        if (ids[0] != kApos) return false;
        if (3 * h < L && w < 2 * h && std::abs(top - lineTop + h - L) < std::abs(top - lineTop)) {
            ids[0] = kComma;
            return true;
        }
        if ((3 * L) / 5 < h) {
            ids[0] = kParenR;
            return true;
        }
        return false;
    }

    // Pairs of lookalikes told apart by place and size: 「 and 」, ^ as A,
    // a bar as 一, '-' or '.', + as 十, = as 二; else the candidates are
    // sorted again if a distance moved.
    void SwapLookalikes() {
        const int c0 = ids[0];
        if (c0 == kRightSq && i > 0 && prev->top + prev->height / 3 < top) {
            if (ids[1] == kLeftSq || ids[1] == kComma) {
                ids[1] = kRightSq;
            } else if (ids[2] == kLeftSq || ids[2] == kComma) {
                ids[2] = kRightSq;
            }
            ids[0] = kLeftSq;
        } else if (c0 == kCaret) {
            if (horizontal) {
                ids[0] = kCapA;
            } else {
                ids[1] = kCaret;
                ids[0] = kParenL;
            }
        } else if (horizontal && (c0 == kOne || c0 == kCapI || c0 == kSmallL)) {
            if (2 * h < w) {
                ids[0] = Wide() ? kYi : kMinus;
            } else if (h < w) {
                if (ids[1] == kDot) ids[1] = static_cast<uint16_t>(c0);
                ids[0] = kDot;
            } else if (w < h && lowPart) {
                ids[0] = kColon;
            }
        } else if (c0 == kPlus &&
                   (i == 0 ||
                    (prevChinese && (2 * prev->height) / 3 < h && (2 * prev->width) / 3 < w) ||
                    (prev && !prevChinese && prev->height < h && prev->width < w)) &&
                   (!next || next->candidates[0] <= kFirstAsciiClass)) {
            ids[0] = kShi;
        } else if ((c0 == kEquals || c0 == kLenticularL) && ids[1] == kEr && L / 2 + 5 < h) {
            ids[0] = kEr;
            ids[1] = kEquals;
        } else if (changed) {
            SortCandidatesByDistance(ids, d);
        }
    }
};

}  // namespace

void ConfusableRules(GlyphRecord glyphs[], int count, int T) {
    for (int i = 0; i < count; ++i) {
        ConfusableGlyph g(glyphs, count, i, T);
        g.WeighCandidates();
        g.ReadByNeighbours();
        if (g.ReadShortMark() || g.ReadLowMark()) continue;
        g.SwapLookalikes();
    }
}

void ShapeChecks(const uint8_t grid[4096], GlyphRecord* g) {
    uint16_t* ids = g->candidates;
    uint16_t* d = g->distances;
    if (ids[0] == kTwo && ids[1] == kQuestion && LowerColumnSpan(grid) < 42) {
        std::swap(ids[0], ids[1]);
        const int d0 = d[0];
        d[0] = LowerBy(static_cast<uint16_t>(d0), 20);
        d[1] = static_cast<uint16_t>(d0);
    }
    if (ids[0] == kSeven && RowGroups(grid) == 2) {
        // A lone candidate's list ends after the new second: past its end
        // lie id 0 and distance 0, which a sort by distance would put first.
        if (ids[1] == kNone) ids[2] = kNone;
        ids[1] = kSeven;
        ids[0] = kQuestion;
        d[1] = d[0];
        d[0] = LowerBy(d[0], 20);
    }
    for (int j = 1; j <= 3; ++j) {
        if (ids[j] == kLeftDq || ids[j] == kRightDq) {
            if (std::abs(g->top - g->lineTop) < 5 && 3 * g->height <= g->lineHeight + 3) {
                std::swap(ids[0], ids[j]);
            }
            break;
        }
    }
    if (ids[0] == kEllipsis && ids[1] == kYi && EmptyColumns(grid) < 8) {
        std::swap(ids[0], ids[1]);
        Demote(g);
    }
    if (ids[0] == kDot && RowsWithRuns(grid, [](int r) { return r == 2; }) >= 8) {
        if (ids[1] != kNone) ids[1] = kDot;
        ids[0] = kSmallO;
        Demote(g);
    }
    if ((ids[1] == kWhiteCornerL || ids[2] == kWhiteCornerL) && ids[0] != kWhiteCornerL &&
        RowsWithRuns(grid, [](int r) { return r > 1; }) >= 25) {
        ids[1] = ids[0];
        ids[0] = kWhiteCornerL;
        Demote(g);
    }
    if ((ids[0] == kBlackLenR || ids[0] == kLenticularR) && WideRows(grid) < 18) ids[0] = kOne;
}

// Vertical text sets its brackets turned a quarter clockwise, flat marks
// about half a cell long: a corner bracket as a bar with a hook at one end
// (﹁ bar on top, hook down at the right; ﹂ bar at the foot, hook up at the
// left), a parenthesis as an arc (︵ ends down, ︶ ends up) and a title mark
// as a pair of chevrons (︽ apex up, ︾ apex down). Their normalised shapes
// come near 一, a round letter or a parenthesis, so the ink decides: the
// class of the upright bracket, or kNone. `img` is the glyph upright as on
// the page (w x h, 1 for ink); T the line's typical character size. A face
// may draw the hook half as long as the bar, and a scan thickens both.
int TurnedBracket(const uint8_t* img, int w, int h, int T) {
    if (2 * w < 3 * h || 5 * h > 3 * T || 3 * w < T || h < 4) return kNone;
    std::vector<int> rowInk(h, 0), colTop(w, -1), colBottom(w, -1);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (!img[y * w + x]) continue;
            ++rowInk[y];
            if (colTop[x] < 0) colTop[x] = y;
            colBottom[x] = y;
        }
    int barTop = -1, barBottom = -1;
    for (int y = 0; y < h; ++y)
        if (10 * rowInk[y] >= 7 * w) {
            if (barTop < 0) barTop = y;
            barBottom = y;
        }
    const bool barOnTop = barTop >= 0 && 2 * (barBottom + 1) <= h;
    const bool barAtFoot = barTop >= 0 && 2 * barTop >= h;
    if (barOnTop != barAtFoot) {
        // The ink off the bar (a row's fringe either side of it left to
        // blur) lies in the hook's end third of the columns, but for specks.
        int inHook = 0, outside = 0, hookRows = 0;
        const int y0 = barOnTop ? barBottom + 2 : 0, y1 = barOnTop ? h : barTop - 1;
        for (int y = y0; y < y1; ++y) {
            bool any = false;
            for (int x = 0; x < w; ++x) {
                if (!img[y * w + x]) continue;
                const bool hook = barOnTop ? 3 * x >= 2 * w : 3 * (x + 1) <= w;
                ++(hook ? inHook : outside);
                any = any || hook;
            }
            hookRows += any;
        }
        if (3 * (y1 - y0) >= h && 2 * hookRows >= y1 - y0 && 10 * outside <= inHook)
            return barOnTop ? kCornerL : kCornerR;
    }
    // An arc: the middle column crosses one stroke touching one side, and
    // both ends' columns stop a third of the height short of that side.
    // Chevrons bend the same way, but the middle column crosses both their
    // strokes: two runs, or one over half the height where they blur into
    // one. Rows across the glyph then have wide rows on both sides; a roof
    // (宀, its dot over a bar) has none above its bar.
    if (6 * h < w) return kNone;
    const int end = std::max(1, w / 10), mid = w / 2;
    if (colTop[mid] < 0) return kNone;
    int midRuns = 0;
    for (int y = colTop[mid]; y <= colBottom[mid]; ++y)
        midRuns += img[y * w + mid] && (y == colTop[mid] || !img[(y - 1) * w + mid]);
    auto wideRow = [&](int y0, int y1) {
        for (int y = std::max(y0, 0); y < std::min(y1, h); ++y)
            if (2 * rowInk[y] >= w) return true;
        return false;
    };
    const bool chevrons =
        (midRuns == 2 || (midRuns == 1 && 2 * (colBottom[mid] - colTop[mid] + 1) > h)) &&
        (barTop < 0 || (wideRow(0, barTop) && wideRow(barBottom + 1, h)));
    if (!chevrons && (midRuns != 1 || 2 * (colBottom[mid] - colTop[mid] + 1) > h)) return kNone;
    auto ends = [&](const std::vector<int>& v, auto test) {
        for (int x = 0; x < end; ++x)
            if (v[x] < 0 || v[w - 1 - x] < 0 || !test(v[x]) || !test(v[w - 1 - x])) return false;
        return true;
    };
    if (4 * colTop[mid] < h && ends(colTop, [&](int y) { return 3 * (y - colTop[mid]) >= h; }))
        return chevrons ? kTitleL : kParenL;
    if (4 * colBottom[mid] >= 3 * h &&
        ends(colBottom, [&](int y) { return 3 * (colBottom[mid] - y) >= h; }))
        return chevrons ? kTitleR : kParenR;
    return kNone;
}

int ProbeRule(int count, int index, const GlyphRecord glyphs[], int probeCount) {
    int span = 0;
    if (count > 4 && index == 4 && probeCount <= std::max(count / 5, 4)) {
        span = 5;
    } else if (count > 9 && index == 9 && probeCount >= std::min(count / 5, 15)) {
        span = 10;
    } else {
        return 0;
    }
    int doubtful = 0, latin = 0;
    for (int i = 0; i < span; ++i) {
        const int id = glyphs[i].candidates[0], d = glyphs[i].distances[0];
        if ((IsLevel2(id) && d >= 55) || d >= 75) ++doubtful;
        if (IsDigitId(id) || (id >= 9610 && id <= 9635) || (id >= 9642 && id <= 9667)) ++latin;
    }
    const int limit = span == 5 ? 3 : 7;
    return doubtful > limit && latin == 0 ? 1 : 0;
}

int RecognizeChineseGlyphs(GlyphRecord glyphs[], const ChineseModel* model, const uint8_t* pixelMap,
                           int pixelStride, int rows, int count, int vertical, int probeLimitMode,
                           int probeCount, int* lineAbandoned) {
    if (lineAbandoned) *lineAbandoned = 0;
    if (count <= 0 || !glyphs || !model || !pixelMap) return -1;
    int maxW = 0, maxH = 0;
    for (int i = 0; i < count; ++i) {
        maxW = std::max<int>(maxW, glyphs[i].width);
        maxH = std::max<int>(maxH, glyphs[i].height);
    }
    if (maxW <= 0 || maxH <= 0) return -1;
    maxW = std::min(maxW, kMaxGlyphSide);
    maxH = std::min(maxH, kMaxGlyphSide);
    std::vector<uint8_t> work;
    try {
        work.resize(static_cast<size_t>(maxW) * maxH);
    } catch (...) {
        return -1;
    }
    uint8_t grid[kGridBytes];
    std::vector<int> brackets;
    if (vertical) brackets.assign(static_cast<size_t>(count), kNone);
    int W = 0, T = 0;
    LineMetrics(count, glyphs, &W, &T);
    const int c = vertical ? 1 : 2;
    for (int i = 0; i < count; ++i) {
        GlyphRecord& g = glyphs[i];
        g.width = static_cast<int16_t>(std::clamp<int>(g.width, 0, kMaxGlyphSide));
        g.height = static_cast<int16_t>(std::clamp<int>(g.height, 0, kMaxGlyphSide));
        int w = g.width, h = g.height;
        const bool small = (h >= (5 * w) / 2 && w <= 20) ||
                           (h >= 2 * w - 2 && w <= 20 && w < W / 2) || (w < 8 && h < 8) ||
                           (T / 2 + c > 1.15 * h && h < 14);
        CopyGlyph(pixelMap, pixelStride, rows, g.top, g.left, w, h, vertical != 0, work.data());
        if (vertical) std::swap(w, h);
        if (NormalizeGlyph(grid, work.data(), w, h) != 1) return 0;
        List list;
        std::fill(std::begin(list.v), std::end(list.v), 0);
        int n = small ? SmallCandidates(model, grid, g, w, h, vertical != 0, &list)
                      : OtherCandidates(model, grid, g, w, h, vertical != 0, &list);
        DedupeCandidates(&n, list.v);
        for (int k = 0; k < kCandidateCount; ++k) {
            g.candidates[k] = k < n ? list.ids()[k] : kNone;
            g.distances[k] = k < n ? static_cast<uint16_t>(list.dist()[k] / 4) : 0;
        }
        if (n < kCandidateCount) {
            // Unused places past the end hold id 0 with distance 0.
            for (int k = n + 1; k < kCandidateCount; ++k) g.candidates[k] = 0;
        }
        if ((g.candidates[0] == kEquals || g.candidates[0] == kLenticularL) &&
            g.candidates[1] == kEr && g.distances[1] - g.distances[0] > 20) {
            g.distances[1] = static_cast<uint16_t>(g.distances[0] + 20);
        }
        ShapeChecks(grid, &g);
        if (vertical) brackets[i] = TurnedBracket(work.data(), w, h, T);
        if (probeLimitMode == 1 && g.lineHeight < kProbeRuleMaxLine &&
            ProbeRule(count, i, glyphs, probeCount) == 1) {
            if (lineAbandoned) *lineAbandoned = 1;
            count = 0;
            break;
        }
    }
    if (count > 0 && !vertical) {
        count = RejoinSplitCharacters(glyphs, count, model, pixelMap, pixelStride, rows, W, T);
    }
    if (count > 0 && vertical) {
        count =
            RejoinStackedParts(glyphs, count, model, pixelMap, pixelStride, rows, W, T, &brackets);
    }
    FlatMarkPromotion(glyphs, count);
    if (count > 0) {
        if (count < kBigramMaxGlyphs) BigramContext(model, glyphs, count);
        ConfusableRules(glyphs, count, T);
    }
    // The ink's word on a turned bracket is final: the context rules know
    // only the upright marks.
    for (int i = 0; vertical && i < count; ++i) {
        GlyphRecord& g = glyphs[i];
        if (brackets[i] == kNone || g.candidates[0] == brackets[i]) continue;
        for (int k = kCandidateCount - 1; k > 0; --k) {
            g.candidates[k] = g.candidates[k - 1];
            g.distances[k] = g.distances[k - 1];
        }
        g.candidates[0] = static_cast<uint16_t>(brackets[i]);
        // As sure as a good match: the mixed-script pass must not take a
        // poorly matched mark beside a half-width colon for Latin.
        g.distances[0] = std::min<uint16_t>(g.distances[0], kTurnedBracketDistance);
    }
    return count;
}

}  // namespace glyphcore
