// Latin label refinement: corrects the per-glyph labels of one line (Chinese,
// Latin, poorly matched, noise) from their context before Latin runs are cut.
//
// Method: each Latin stretch is extended up to three glyphs backwards and
// forwards over neighbours that do not look like Chinese characters of the
// line's size and band; isolated poor matches are judged alone; tiny specks
// become noise; two final sweeps bridge short gaps between Latin glyphs.
#include <algorithm>
#include <cstdlib>

#include "mixed_records.h"

namespace glyphcore {

namespace {

constexpr int kDateDay = 2308;    // 日
constexpr int kDateMonth = 3417;  // 月
constexpr int kDashLike = 3222;   // 一
constexpr int kPairLikeA = 1824;  // 们
constexpr int kPairLikeB = 1356;  // 旧
constexpr int kTimesSign = 9681;  // ×
constexpr int kFirstOddSymbol = 9729;
constexpr int kLastOddSymbol = 9749;
// Each pass looks at no more than this many glyphs beyond a Latin stretch, so a stretch grows by
// at most three glyphs on either side.
constexpr int kExtendSpan = 3;
// A lower distance is a closer match: below kGoodDistance a glyph counts as read well, and above
// kBadDistance a poor glyph is marked Latin outright.
constexpr int kGoodDistance = 59;
constexpr int kBadDistance = 85;
constexpr int kSingleBadDistance = 82;
constexpr int kEstimateDistance = 85;
// Used as min(kEstimateMinSide, size / 2), so for small block glyphs the bar drops to half their
// size.
constexpr int kEstimateMinSide = 16;
constexpr int kUnreliableHeight = 80;
constexpr int kUnreliableSlack = 40;
constexpr int kLoneGap = 30;
constexpr int kCornerL = 9760;        // 「
constexpr int kCornerR = 9761;        // 」
constexpr int kWhiteCornerL2 = 9762;  // 『
constexpr int kWhiteCornerL = 9678;   // 『
constexpr int kWhiteCornerR = 9679;   // 』

// Holds one line's glyph entries, labels and reference sizes. e and entries point to the same
// array: e is used for reading and entries for writing symbolFlag. GH and GW are the reference
// glyph height and width.
struct LineCtx {
    const RunEntry* e;
    uint8_t* labels;
    RunEntry* entries;
    int n;
    int H;
    int lineTop, lineBottom;
    int GH, GW;
    const LineCore* core;
    bool unreliable = false;
    bool ownSized = false;
    int estHeight = 0;
    bool vertical = false;

    // Sizes count pixels inclusively: top 10 and bottom 29 give 20.
    int gh(int k) const { return e[k].bottom - e[k].top + 1; }
    int gw(int k) const { return e[k].right - e[k].left + 1; }
    // Asking for k == n, one past the last glyph, gives 0, so the line's end counts as no gap.
    int gap(int k) const { return k < n ? e[k].gap : 0; }
    int d(int k) const { return e[k].distance; }
    int id(int k) const { return e[k].id; }
    bool isDate(int k) const { return id(k) == kDateDay || id(k) == kDateMonth; }
    bool isDigit(int k) const { return k >= 0 && k < n && IsDigitClass(id(k)); }
    // Tiny means both sides are under 4, or the two sides add up to under 10: 3x3 and 2x7 are
    // tiny, 5x5 is not.
    bool tiny(int k) const { return (gw(k) < 4 && gh(k) < 4) || gw(k) + gh(k) < 10; }
    // Height and width must lie within 0.75 to 1.2 of GH and GW. The last test keeps h/w within
    // 0.2 of GH/GW: with GH = GW = 20, h 20 and w 18 give 5 * 40 = 200 <= 360, so it passes.
    bool chineseSized(int k) const {
        const int h = gh(k), w = gw(k);
        return 0.75 * GH <= h && h <= (12 * GH) / 10 && 0.75 * GW <= w && w <= (12 * GW) / 10 &&
               std::abs(5 * (GW * h - GH * w)) <= GW * w;
    }
    // Both edges must lie within a quarter of GH of the core band, and the bottom may not fall
    // below the core bottom.
    bool inBand(int k) const {
        return std::abs(e[k].top - core->coreTop) <= GH / 4 &&
               std::abs(e[k].bottom - core->coreBottom) <= GH / 4 &&
               e[k].bottom <= core->coreBottom;
    }
    bool halfWidthNeighbour(int m) const {
        if (m < 0 || m >= n) return false;
        const int i = id(m);
        return e[m].symbolFlag == 1 || IsAsciiId(i) ||
               (i >= kFirstAsciiClass && i <= kLastAsciiClass);
    }
    // Unlike the plain relabelling in the passes, this also always sets symbolFlag.
    void mark(int k) {
        labels[k] = kLabelLatin;
        entries[k].symbolFlag = 1;
    }
    bool oddSymbol(int k) const { return id(k) >= kFirstOddSymbol && id(k) <= kLastOddSymbol; }
    // True when a glyph fails either the size test or the band test.
    bool lookOut(int k) const { return !chineseSized(k) || !inBand(k); }
    // A corner bracket read well in a column is CJK punctuation: vertical
    // text sets Latin letters turned or upright, never as a bracket's shape.
    bool columnBracket(int k) const {
        const int i = id(k);
        return vertical && d(k) < kGoodDistance &&
               (i == kCornerL || i == kCornerR || i == kWhiteCornerL || i == kWhiteCornerR ||
                i == kWhiteCornerL2);
    }
};

// Backward pass from a Latin glyph at i.
void ExtendBackward(LineCtx& c, int i) {
    // For i = 1 only j = 0 is looked at.
    for (int j = i - 1; j >= std::max(i - kExtendSpan, 0); --j) {
        if (c.labels[j] == kLabelLatin) continue;
        if (c.columnBracket(j)) return;
        // isDigit checks bounds, so j - 1 = -1 is harmless.
        if (c.isDate(j) && (c.isDigit(j - 1) || c.isDigit(j + 1))) return;
        // A well-read, nearly full-height glyph standing apart, with gaps over 2 on both sides,
        // ends the stretch.
        if (c.gap(j) > 2 && c.gap(j + 1) > 2 && c.d(j) < kGoodDistance && c.gw(j) > c.GW / 2 &&
            std::abs(c.gh(j) - c.GH) < c.GH / 6)
            return;
        if (c.labels[j] == kLabelChinese && c.gap(j + 1) > c.GH / 3 && c.gh(j) > c.GH / 2 &&
            c.gw(j) > c.GW / 2)
            return;
        // This catches a small mark sitting low or high in a reliable line. With H = 30 and GH =
        // 24, the height must lie in (5, 11] and the top must be more than 14 below the line top.
        // The mark becomes noise and the pass stops.
        if (!c.unreliable && c.gh(j) <= c.H / 3 + 1 && c.gh(j) > std::min(c.H / 6, 8) &&
            ((c.gw(j) <= c.H / 3 + 1 && c.e[j].top - c.lineTop > c.GH / 2 + 2) ||
             (c.gw(j) <= c.H / 2 && c.lineBottom - c.e[j].bottom > c.GH / 2 + 2))) {
            c.labels[j] = kLabelNoise;
            return;
        }
        if (c.tiny(j) && c.gap(j + 1) > 3) {
            c.labels[j] = kLabelNoise;
            return;
        }
        // A vertical stroke read as 一 is taken as Latin, such as l or I. It gets symbolFlag only
        // beside a half-width neighbour.
        if (c.id(j) == kDashLike && c.gw(j) < c.gh(j)) {
            c.labels[j] = kLabelLatin;
            if (c.halfWidthNeighbour(j + 1)) c.entries[j].symbolFlag = 1;
            continue;
        }
        // Here the neighbour j + 1 must already be Latin and within a gap of 9.
        if ((c.labels[j] == kLabelPoor || c.id(j) == kPairLikeA || c.id(j) == kPairLikeB ||
             c.id(j) == kTimesSign) &&
            c.labels[j + 1] == kLabelLatin && c.gap(j + 1) <= 9) {
            c.labels[j] = kLabelLatin;
            if (c.halfWidthNeighbour(j + 1)) c.entries[j].symbolFlag = 1;
            continue;
        }
        if (c.labels[j] == kLabelPoor && (c.oddSymbol(j) || c.d(j) > kBadDistance)) {
            c.mark(j);
            continue;
        }
        if (c.labels[j] == kLabelPoor && c.labels[j + 1] == kLabelLatin &&
            c.id(j) >= kFirstAsciiClass) {
            c.mark(j);
            continue;
        }
        // A gap over twice the line height stops the pass before any size test.
        if (c.gap(j + 1) > 2 * c.H) return;
        // A glyph that matches no rule is marked only on a reliable line where it does not look
        // Chinese. Otherwise it is passed over and the loop goes on.
        if (!c.unreliable && c.lookOut(j)) c.mark(j);
    }
}

// Forward pass from the first non-Latin glyph i after a Latin stretch.
void ExtendForward(LineCtx& c, int i) {
    // The pass starts at i itself and covers i, i + 1 and i + 2.
    for (int k = i; k < std::min(c.n, i + kExtendSpan); ++k) {
        if (c.labels[k] == kLabelLatin) continue;
        if (c.columnBracket(k)) return;
        if (c.isDate(k) && (c.isDigit(k - 1) || c.isDigit(k + 1))) return;
        // The limits are looser than in the backward pass: gaps over 6, and a width strictly
        // between GW/2 and GW.
        if (c.gap(k) > 6 && k + 1 < c.n && c.gap(k + 1) > 6 && c.d(k) < kGoodDistance &&
            c.GW / 2 < c.gw(k) && c.gw(k) < c.GW && std::abs(c.gh(k) - c.GH) < c.GH / 6)
            return;
        // This uses gap(k) in the place where the backward pass uses gap(j + 1).
        if (c.labels[k] == kLabelChinese && c.gap(k) > c.GH / 3 && c.GH / 2 < c.gh(k) &&
            c.gh(k) < c.GH && c.GW / 2 < c.gw(k) && c.gw(k) < c.GW)
            return;
        // The last glyph of the line is never turned into noise here.
        if (c.tiny(k) && k + 1 < c.n && c.gap(k + 1) > 3) {
            c.labels[k] = kLabelNoise;
            return;
        }
        if (c.labels[k] == kLabelPoor && (c.oddSymbol(k) || c.d(k) > kBadDistance)) {
            c.mark(k);
            continue;
        }
        if (c.labels[k] == kLabelPoor && k > 0 && c.labels[k - 1] == kLabelLatin &&
            c.id(k) >= kFirstAsciiClass) {
            c.mark(k);
            continue;
        }
        if (c.id(k) == kDashLike && c.gw(k) < c.gh(k)) {
            c.labels[k] = kLabelLatin;
            if (c.halfWidthNeighbour(k - 1)) c.entries[k].symbolFlag = 1;
            continue;
        }
        // This is broader than its backward twin: any id from kFirstOddSymbol up, and gaps up to
        // 12.
        if ((c.labels[k] == kLabelPoor || c.id(k) == kPairLikeA || c.id(k) >= kFirstOddSymbol ||
             c.id(k) == kTimesSign) &&
            k > 0 && c.labels[k - 1] == kLabelLatin && c.gap(k) <= 12) {
            c.labels[k] = kLabelLatin;
            if (c.halfWidthNeighbour(k - 1)) c.entries[k].symbolFlag = 1;
            continue;
        }
        if (c.gap(k) > 2 * c.H) return;
        if (!c.unreliable && c.lookOut(k)) c.mark(k);
    }
}

// Single-glyph rules for a poorly matched glyph; true when rule g marked it.
bool JudgePoorGlyph(LineCtx& c, int i) {
    // On an unreliable line poor glyphs keep their label.
    if (c.unreliable) return false;
    if (c.isDate(i) && (c.isDigit(i - 1) || c.isDigit(i + 1))) return false;
    if (c.gap(i) > 5 && i + 1 < c.n && c.gap(i + 1) > 5 && c.d(i) < kGoodDistance &&
        c.gw(i) > c.GW / 2 && std::abs(c.gh(i) - c.GH) < c.GH / 6)
        return false;
    // Noise, marks and the rules below all return false, so none of them makes the caller start a
    // backward pass.
    if (c.tiny(i)) {
        c.labels[i] = kLabelNoise;
        return false;
    }
    if (c.oddSymbol(i) || c.d(i) > kSingleBadDistance) {
        c.mark(i);
        return false;
    }
    if (i > 0 && c.labels[i - 1] == kLabelLatin && c.id(i) >= kFirstAsciiClass) {
        c.mark(i);
        return false;
    }
    if (i + 1 < c.n && c.labels[i + 1] == kLabelLatin && c.id(i) >= kFirstAsciiClass) {
        c.mark(i);
        return false;
    }
    // A lone glyph has a gap over 30 on its left, and after it the line's end, another gap over
    // 30, or a Latin-class neighbour. The i == n - 1 test comes first, so id(i + 1) is never read
    // past the end.
    if (c.lookOut(i) || (c.gap(i) > kLoneGap && (i == c.n - 1 || c.gap(i + 1) > kLoneGap ||
                                                 c.id(i + 1) >= kFirstAsciiClass))) {
        c.mark(i);
        return true;
    }
    return false;
}

// Badly matched CJK punctuation larger than 0.7 of estHeight in either direction is relabelled
// Latin, without symbolFlag. With estHeight 30, a height of 22 gives 220 > 210.
void JudgeOtherGlyph(LineCtx& c, int i) {
    if (c.unreliable) return;
    if (IsCjkPunctuation(c.id(i)) && c.d(i) > 60 &&
        (10 * c.gh(i) > 7 * c.estHeight || 10 * c.gw(i) > 7 * c.estHeight))
        c.labels[i] = kLabelLatin;
}

// Calls f(first, last) for each run of glyphs not labelled Latin that has a
// Latin glyph on both sides, left to right, and returns where a run still
// open at the end of the line starts (-1 for none).
template <class F>
int ForEachRunBetweenLatin(const uint8_t* labels, int n, F f) {
    // Trace with labels L X X L X: p = 0 opens at 1, p = 2 calls f(1, 2), p = 3 opens at 4, and
    // the function returns 4.
    int open = -1;
    // With fewer than two glyphs the loop does not run, and -1 is returned.
    for (int p = 0; p <= n - 2; ++p) {
        if (labels[p] == kLabelLatin && labels[p + 1] != kLabelLatin) {
            open = p + 1;
            continue;
        }
        if (open >= 0 && labels[p + 1] == kLabelLatin) {
            f(open, p);
            open = -1;  // the closing glyph may open the next run at p + 1
        }
    }
    return open;
}

// The bounds are in tenths of ref: Outside(h, 20, 8, 12) is true for h < 16 or h > 24.
bool Outside(int v, int ref, int lo, int hi) { return v < (lo * ref) / 10 || v > (hi * ref) / 10; }

}  // namespace

int RefineLatinLabels(const MixedLine* line, const LineCore* cores, uint8_t* labels,
                      RunEntry* entries, int /*lineIndex*/, const BlockScript* script,
                      bool vertical) {
    LineCtx c;
    c.vertical = vertical;
    c.e = entries;
    c.entries = entries;
    c.labels = labels;
    // Capping n keeps every pass within kMaxLineEntries entries.
    c.n = std::min(CountGlyphs(line->glyphs), kMaxLineEntries);
    // Unlike gh, H has no + 1.
    c.H = line->bottom - line->top;
    c.lineTop = line->top;
    c.lineBottom = line->bottom;
    c.core = cores;
    const int size = script->glyphSize;
    // Reference size from the glyphs that look like Chinese characters.
    long sumH = 0, sumW = 0;
    int counted = 0;
    const int minSide = std::min(kEstimateMinSide, size / 2);
    for (int k = 0; k < c.n; ++k) {
        const int h = c.gh(k), w = c.gw(k);
        // A glyph counts toward the estimate only if h/w lies strictly between 0.6 and 1.5, its
        // class is Chinese, it is read under kEstimateDistance, and both sides exceed minSide.
        if (10 * h > 6 * w && 10 * h < 15 * w && c.id(k) <= kLastChineseClass &&
            c.d(k) < kEstimateDistance && h > minSide && w > minSide) {
            sumH += h;
            sumW += w;
            ++counted;
        }
    }
    c.estHeight = counted >= 2 ? static_cast<int>(sumH / counted) : size;
    // The line's own sizes are used only when the estimate is well above the block's: with size
    // 20, an estimate of 32 exceeds 30. Such a line is never unreliable.
    if (counted >= 2 && c.estHeight > (3 * size) / 2) {
        c.GH = c.estHeight;
        c.GW = static_cast<int>(sumW / counted);
        c.ownSized = true;
    } else {
        c.GH = script->glyphHeight;
        c.GW = script->glyphWidth;
        // With size 20 and H 65, |45| > min(40, 40), so the line is unreliable.
        c.unreliable = std::abs(c.H - size) > std::min(2 * size, kUnreliableSlack) ||
                       c.H > kUnreliableHeight || size > kUnreliableHeight;
    }

    // This is true inside a Latin stretch. The backward pass runs at a stretch's first glyph and
    // the forward pass at the first glyph after it. Glyphs the forward pass turns Latin come back
    // here as Latin and start a new backward pass, which skips glyphs already Latin.
    bool extending = false;
    for (int i = 0; i < c.n; ++i) {
        if (labels[i] == kLabelLatin) {
            if (!extending) {
                ExtendBackward(c, i);
                extending = true;
            } else {
                // Later glyphs of a stretch get only the punctuation check.
                JudgeOtherGlyph(c, i);
            }
        } else if (extending) {
            ExtendForward(c, i);
            extending = false;
        } else if (labels[i] == kLabelPoor) {
            if (JudgePoorGlyph(c, i)) {
                // At i == 0 nothing lies before the glyph, so the stretch simply starts.
                if (i == 0) {
                    extending = true;
                } else {
                    --i;  // look at it again, now Latin: starts a backward pass
                }
            }
        } else {
            JudgeOtherGlyph(c, i);
        }
    }

    // The final sweeps use the block's sizes and are skipped when the line used its own.
    const int gh = script->glyphHeight, gw = script->glyphWidth;
    if (!c.ownSized && script->scriptClass != 3) {
        ForEachRunBetweenLatin(labels, c.n, [&](int g, int last) {
            if (g != last || labels[g] == kLabelNoise) return;
            // With gw 24 this gives 5; with gw 36 it gives 6.
            const int lim = std::max(gw / 6, 5);
            const bool touching = c.gap(g) < lim && c.gap(g + 1) < lim;
            const int h = c.gh(g), w = c.gw(g);
            // A single glyph between Latin ones is marked when its size is off. Touching it must
            // stay within 0.8 to 1.2 of gh and gw, and in any case within 0.6 to 1.4. With gh 20,
            // a touching glyph of height 15 is marked.
            if ((touching && (Outside(h, gh, 8, 12) || Outside(w, gw, 8, 12))) ||
                Outside(h, gh, 6, 14) || Outside(w, gw, 6, 14))
                c.mark(g);
        });
    }
    if (script->scriptClass == 1 && !c.ownSized) {
        // With gw 24 this gives 2, so only glyphs almost touching on both sides are marked.
        const int lim = std::min(gw / 10, 3);
        const int open = ForEachRunBetweenLatin(labels, c.n, [&](int first, int last) {
            // Only gaps of one or two glyphs are bridged.
            if (last + 1 - first > 2) return;
            for (int g = first; g <= last; ++g)
                if (c.gap(g) < lim && c.gap(g + 1) < lim) c.mark(g);
        });
        // A non-Latin run reaching the line's end, shorter than 3 glyphs, is marked when its size
        // falls outside 0.7 to 1.2.
        if (open >= 0 && c.n - open < 3)
            for (int g = open; g < c.n; ++g)
                if (Outside(c.gh(g), gh, 7, 12) || Outside(c.gw(g), gw, 7, 12)) c.mark(g);
    }
    // The result is always 1; the labels and symbolFlags carry the outcome.
    return 1;
}

}  // namespace glyphcore
