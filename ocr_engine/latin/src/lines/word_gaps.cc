// Word splitting by gap statistics. Every gap between neighbouring glyphs is
// corrected for narrow glyphs, punctuation, digits and overhanging letters
// (f, r, brackets), capped, and rescaled when glyph heights vary; a gap is a
// break when it stands out from its neighbours by more than a threshold from
// the mean glyph height. Weak breaks are then dropped while the breaks of a
// line disagree, so one loose letter gap does not split a word. Last, a
// break beside a number's point, a quotation mark or before a closing stop is
// taken back where it is narrower than the line's own word spaces (a short
// line's, those of the running text split with it), and an em dash runs into
// the words on either side.
#include "glyphcore_latin/lines/word_gaps.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/lines/strip.h"
#include "latin_shared.h"
#include "list_copy.h"

namespace glyphcore {
namespace {

constexpr double kMinAspect = 1.3;
constexpr double kHeightSpread = 0.1;  // relative height variance that rescales gaps
constexpr int kMinRescaleGlyphs = 5;   // lines of more glyphs than this get rescaled
// Gaps beside glyphs between half and twice the mean height are rescaled.
constexpr double kMinRescale = 0.5, kMaxRescale = 2.0;
// Very wide gaps on a line count as ordinary when a tenth of its gaps are.
constexpr int kManyWideDiv = 10;
constexpr int kFewGlyphs = 30;  // lines shorter than this get the last sweep
constexpr int kSweptSlack = 1;  // how much narrower a break just dropped may be
// A gap of this many times the line's ordinary letter gap is a word gap
// whatever stands beside it; the ordinary gap counts as at least kMinLetterGap,
// and is known only on lines of kLetterGapGlyphs glyphs or more.
constexpr int kClearWordGapRatio = 4;
constexpr int kMinLetterGap = 2;
// A comma between words stands off the next word by its side bearing only:
// twice the ordinary letter gap is a word space after it.
constexpr int kCommaWordGapRatio = 2;
constexpr int kLetterGapGlyphs = 12;
// Glyphs other than rule pieces a line needs before its glyph size is theirs.
constexpr int kMinSizedGlyphs = 3;
// Rule pieces that make a rule or leader of a line: fewer are its own marks.
constexpr int kMinRulePieces = 3;
constexpr int kThinGapSamples = 3;  // gaps of each kind a line needs to measure its allowance
// A gap beside a number's point or before a closing stop is a break only
// when as wide as this share of the line's narrowest other word gap.
constexpr int kMarkGapNum = 4, kMarkGapDen = 5;
// Word gaps of a line of running text, whose middle one measures the thin
// space of a stop or quotation mark; a shorter line takes the middle word
// space of the running text it stands among, or, alone (a label, a receipt's
// item), holds a stop to its narrowest word gap, and a quotation mark, as
// likely a speck there, keeps its break.
constexpr int kRunningTextSpaces = 5;
constexpr int kMinRunningLines = 2;  // lines of running text that measure a short line's spaces
// A fixed pitch is trusted on lines of kPitchPairs neighbouring letters and
// figures or more, at least kMinPitch pixels, when kGridShareNum/
// kGridShareDen of those pairs up to kGridCells cells apart stand a whole
// number of cells apart, give or take 1/kPitchSlackDen cell.
constexpr int kPitchPairs = 8;
constexpr int kGridCells = 3;
constexpr int kMinPitch = 4;
constexpr int kGridShareNum = 17, kGridShareDen = 20;
constexpr int kPitchSlackDen = 7;
// A gap holding this share of an empty cell is a word space; one of at most
// the second share is not.
constexpr int kSpaceCellNum = 3, kSpaceCellDen = 5;
constexpr int kLetterCellNum = 1, kLetterCellDen = 4;
// An em dash is some two x-heights long (in fifths of one), a blank's rule
// twice that; the spaces either side of an em dash are at most this share of
// the line's middle word space.
constexpr int kEmDashMinNum = 8, kEmDashMaxNum = 16, kEmDashDen = 5;
constexpr int kDashSpaceNum = 5, kDashSpaceDen = 4;
constexpr int kMinXSamples = 4;  // letters a line needs to measure its x-height by
// An apostrophe is at least a quarter as tall as the letter beside it.
constexpr int kQuoteHeightRatio = 4;
// A narrow or overhanging glyph takes a third of its side bearing (rounded
// up) off the gap beside it; the allowances hold on lines where fewer than a
// third of the glyphs are flagged.
constexpr int kBearingShareDiv = 3, kFlaggedShareDiv = 3;

// Unlike Code(), an empty glyph reads 0 and the whole 16-bit reading counts.
int CodeOrZero(const LatinGlyph* g) {
    return g->count > 0 ? static_cast<uint16_t>(g->codes[0]) : 0;
}
bool Flag(const LatinGlyph* g, uint32_t bit) { return (g->flags & bit) != 0; }
bool IsThin(int c) {
    return c == '\'' || c == ',' || c == '.' || c == '1' || c == ':' || c == 'I' || c == 'i' ||
           c == 'l';
}
// Thin letters whose side bearings a face may or may not have. Only between
// letters: a figure one, read as I or l until the word rules, keeps its
// allowance beside figures and marks, tabular figures giving it a wide margin
// in any face.
bool IsThinLetter(int c) { return c == 'I' || c == 'i' || c == 'l'; }
bool ThinLetterPair(int left, int right) {
    return (IsThinLetter(left) && IsLetter(right)) || (IsLetter(left) && IsThinLetter(right));
}
bool IsLetterOrDigit(int c) {
    return IsDigit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= kFirstAccented;
}

int BearingShare(int b) { return (b + kBearingShareDiv - 1) / kBearingShareDiv; }

// The flat and small marks rules and leaders are drawn with.
bool IsRulePiece(int c) { return c == '-' || c == '_' || c == '=' || c == '~' || c == '.'; }

int SizedGlyphCount(const std::vector<LatinGlyph*>& gl) {
    int sized = 0;
    for (const LatinGlyph* g : gl) sized += !IsRulePiece(CodeOrZero(g));
    return sized;
}

LatinWord* NewWord(LatinGlyph* first) {
    auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (w == nullptr) return nullptr;
    w->glyphs = first;
    w->glyphCount = 1;
    CopyBox(w, first);
    return w;
}

void FreeGlyphChain(LatinGlyph* g) { FreeNodeList(g); }

}  // namespace

int AdjustPairGap(int e, int b, int c, const LatinGlyph* L, const LatinGlyph* R, int n, int k,
                  int thinCap) {
    const int lc = CodeOrZero(L), rc = CodeOrZero(R);
    const bool capped = ThinLetterPair(lc, rc);
    auto thin = [thinCap, capped](int allowance) {
        return capped ? std::min(allowance, thinCap) : allowance;
    };
    if (kFlaggedShareDiv * e < n) {
        if (IsThin(lc)) {
            const int d = R->left - L->right;
            if (1 < d && d < b) b = d;
            c -= thin((Flag(L, kGlyphFour) && (lc == 'l' || lc == 'I')) ? (b + 1) / 2
                                                                        : BearingShare(b));
        } else if (lc == '*' || lc == '+' || lc == '/') {
            b = std::min(b, Width(L));
            c -= BearingShare(b);
        }
        // A full stop before 'I' ends a sentence: taking the thin allowance on
        // both sides would halve a word gap; one side's allowance is what the
        // pair gets when most glyphs are flagged.
        if (IsThin(rc) && !(lc == '.' && rc == 'I')) {
            const int d = R->left - L->right;
            if (1 < d && d < b) b = d;
            c -= thin((Flag(R, kGlyphFour) && (rc == 'l' || rc == 'I')) ? (b + 1) / 2
                                                                        : BearingShare(b));
        } else if (rc == ')' || rc == '*' || rc == '+' || rc == '/' || rc == ';') {
            b = std::min(b, Width(R));
            c -= b / kBearingShareDiv;
        }
    }
    if (n < 2 * k) {
        if (rc == '1') {
            b = std::min(b, Width(R));
            c -= BearingShare(b);
        }
        if (lc == '1') {
            b = std::min(b, Width(L));
            c -= (b + 1) / 2;
        }
    }
    if (Flag(L, kGlyphBar) && (lc == 'f' || lc == '(')) {
        b = std::min(b, Width(L));
        c += (b + 1) / 2;
    }
    if (Flag(L, kGlyphBar) && lc == 'r') {
        b = std::min(b, Width(L));
        c += BearingShare(b);
    }
    if (Flag(R, kGlyphBar) && rc == 'f') {
        b = std::min(b, Width(R));
        if (L->bottom + b / 2 < R->bottom) c += BearingShare(b);
    }
    if (kFlaggedShareDiv * e < n) return c;
    if (lc >= 'a' && lc <= 'z' && rc >= 'A' && rc <= 'Z') {
        b = std::min(b, Width(R));
        c += BearingShare(b);
    }
    auto small = [](int ch) { return ch == '\'' || ch == ',' || ch == '.' || ch == '1'; };
    if (small(lc)) {
        const int d = R->left - L->right;
        if (1 < d && d < b) return c - BearingShare(d);
        return c - BearingShare(b);
    }
    if (small(rc)) {
        b = std::min(b, Width(R));
        return c - BearingShare(b);
    }
    return c;
}

namespace {

// The least value and the sum over the gaps still marked 1 (gap 0 is none).
struct MarkedGaps {
    int count = 0;
    int32_t least = 0;
    int64_t sum = 0;
};

MarkedGaps SumMarked(const int32_t* v, const int32_t* mark, int n) {
    MarkedGaps m;
    for (int i = 1; i < n; ++i)
        if (mark[i] == 1) {
            if (m.count == 0 || v[i] < m.least) m.least = v[i];
            m.sum += v[i];
            ++m.count;
        }
    return m;
}

// How much wider this line sets the gaps beside its thin letters than its
// other letter gaps: the thin-letter allowance stands for their side
// bearings, which a condensed sans face hardly has ("TAX INVOICE" loses its
// word gap to the allowance of the I), while a serif face's l and i stand
// off. Mean against mean over the gaps up to twice the line's median, so
// word gaps weigh in neither; a line with too few of either kind keeps the
// full allowance.
int ThinAllowanceCap(const std::vector<LatinGlyph*>& gl) {
    std::vector<int> raw;
    for (size_t i = 1; i < gl.size(); ++i)
        raw.push_back(std::max(0, gl[i]->left - gl[i - 1]->right));
    if (raw.empty()) return INT32_MAX;
    std::vector<int> sorted = raw;
    const int cut = std::max(2 * LowerMedian(sorted), kMinLetterGap);
    int64_t thinSum = 0, otherSum = 0, thinCount = 0, otherCount = 0;
    for (size_t i = 1; i < gl.size(); ++i) {
        const int g = raw[i - 1];
        if (g > cut) continue;
        const int lc = CodeOrZero(gl[i - 1]), rc = CodeOrZero(gl[i]);
        if (ThinLetterPair(lc, rc)) {
            thinSum += g;
            ++thinCount;
        } else if (!IsThinLetter(lc) && !IsThinLetter(rc)) {
            otherSum += g;
            ++otherCount;
        }
    }
    if (thinCount < kThinGapSamples || otherCount < kThinGapSamples) return INT32_MAX;
    return static_cast<int>(std::max<int64_t>(
        0, (thinSum * otherCount - otherSum * thinCount) / (thinCount * otherCount)));
}

// How much a thin letter beside gap i stands off on its other side beyond
// the line's ordinary letter gap: its side bearing, which the allowance
// stands for. A thin letter set as tight as any letter there ("al" in "Total
// Amount") has none to allow for, and a word space after it keeps its width.
// No cap where the ordinary gap is unknown or a thin letter ends the line.
int ThinBearingCap(const std::vector<LatinGlyph*>& gl, int i, int letterGap) {
    const int n = static_cast<int>(gl.size());
    if (letterGap <= 0) return INT32_MAX;
    auto raw = [&](int k) {
        return gl[static_cast<size_t>(k)]->left - gl[static_cast<size_t>(k - 1)]->right;
    };
    int cap = 0;
    if (IsThinLetter(CodeOrZero(gl[static_cast<size_t>(i - 1)]))) {
        if (i < 2) return INT32_MAX;
        cap = std::max(cap, raw(i - 1) - letterGap);
    }
    if (IsThinLetter(CodeOrZero(gl[static_cast<size_t>(i)]))) {
        if (i + 1 >= n) return INT32_MAX;
        cap = std::max(cap, raw(i + 1) - letterGap);
    }
    return cap;
}

// The index of the point glyph i stands beside when that point sits between
// two digits ("12.50"), else -1. A comma between figures is left alone: dates
// and lists set a full space after it ("March 1, 1990").
int NumberPointBeside(const std::vector<LatinGlyph*>& gl, int i) {
    const int n = static_cast<int>(gl.size());
    auto pointAt = [&](int j) {
        if (j < 1 || j + 1 >= n) return false;
        const int c = CodeOrZero(gl[static_cast<size_t>(j)]);
        return c == '.' && IsDigit(CodeOrZero(gl[static_cast<size_t>(j - 1)])) &&
               IsDigit(CodeOrZero(gl[static_cast<size_t>(j + 1)]));
    };
    if (pointAt(i)) return i;
    if (pointAt(i - 1)) return i - 1;
    return -1;
}

// A comma after a word or number and before a letter ("Hidalgo, born",
// "No. 53, Jalan").
bool CommaBetweenWords(const std::vector<LatinGlyph*>& gl, int i) {
    return i >= 2 && CodeOrZero(gl[static_cast<size_t>(i - 1)]) == ',' &&
           IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i - 2)])) &&
           IsLetter(CodeOrZero(gl[static_cast<size_t>(i)]));
}

bool IsQuote(int c) { return c == '"' || c == '\''; }

// A stop that closes a clause (; ! ?) after a word, or after the bracket or
// quotation mark that closes one, which older print sets off by a thin space
// ("1640 ;", "insist) ;"). Not a colon: forms and receipts space the colon
// after a label ("Date :") by less than their word gaps, and their text keeps
// that space.
bool StopAfterWord(const std::vector<LatinGlyph*>& gl, int i) {
    const int c = CodeOrZero(gl[static_cast<size_t>(i)]);
    const int p = CodeOrZero(gl[static_cast<size_t>(i - 1)]);
    return (c == ';' || c == '!' || c == '?') && (IsLetterOrDigit(p) || p == ')' || IsQuote(p));
}

// A colon after a small letter: in running text the thin space older print
// sets before it ("follows :") is no word space, where a label's colon on a
// form, on a line too short to measure its word spaces by or before a figure
// ("Date : 20/12"), keeps its own.
bool ColonAfterSmallLetter(const std::vector<LatinGlyph*>& gl, int i) {
    const int n = static_cast<int>(gl.size());
    const int p = CodeOrZero(gl[static_cast<size_t>(i - 1)]);
    return CodeOrZero(gl[static_cast<size_t>(i)]) == ':' && p >= 'a' && p <= 'z' &&
           (i + 1 == n || !IsDigit(CodeOrZero(gl[static_cast<size_t>(i + 1)])));
}

// An opening bracket before a word or number: the text never spaces it off,
// but a face of one cell width centres the bracket in its cell.
bool AfterOpeningBracket(const std::vector<LatinGlyph*>& gl, int i) {
    const int c = CodeOrZero(gl[static_cast<size_t>(i - 1)]);
    return (c == '(' || c == '[') && IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i)]));
}

// A quotation mark, double or single, against the word it opens or closes:
// gap i lies between the mark and a word, and the mark's other side is the
// line's end or a wider break.
bool QuoteAgainstWord(const std::vector<LatinGlyph*>& gl, const int32_t* mark, int i) {
    const int n = static_cast<int>(gl.size());
    auto code = [&](int k) { return CodeOrZero(gl[static_cast<size_t>(k)]); };
    auto raw = [&](int k) {
        return gl[static_cast<size_t>(k)]->left - gl[static_cast<size_t>(k - 1)]->right;
    };
    // A speck reads as an apostrophe too, far shorter than one beside a letter.
    auto quote = [&](int k, int letter) {
        const int c = code(k);
        return c == '"' || (c == '\'' && kQuoteHeightRatio * Height(gl[static_cast<size_t>(k)]) >=
                                             Height(gl[static_cast<size_t>(letter)]));
    };
    // A quotation opened inside another ("\" 'Now") opens its word as well.
    const bool opens =
        IsLetterOrDigit(code(i)) ||
        (i + 1 < n && mark[i + 1] == 0 && IsLetterOrDigit(code(i + 1)) && quote(i, i + 1));
    if (opens && (code(i - 1) == '"' || (IsLetterOrDigit(code(i)) && quote(i - 1, i))))
        return i - 1 == 0 || (mark[i - 1] != 0 && raw(i - 1) > raw(i));
    const int before = code(i - 1);
    if ((IsLetterOrDigit(before) || std::strchr(".,;:!?", before) != nullptr) && quote(i, i - 1))
        return i + 1 == n || (mark[i + 1] != 0 && raw(i + 1) > raw(i));
    return false;
}

// A stop closes its word: a glyph set close after it makes it a letter
// misread ("in ;i row" for "in a row"), unless a closing quotation mark,
// bracket or dash ("now?\"", "as follows:-").
bool ClosingStop(const std::vector<LatinGlyph*>& gl, const int32_t* mark, int i) {
    const int n = static_cast<int>(gl.size());
    if (!StopAfterWord(gl, i) && !ColonAfterSmallLetter(gl, i)) return false;
    if (i + 1 == n || mark[i + 1] != 0) return true;
    const int next = CodeOrZero(gl[static_cast<size_t>(i + 1)]);
    return next == '"' || next == '\'' || next == ')' || next == '-';
}

bool SetOff(const std::vector<LatinGlyph*>& gl, const int32_t* mark, int i) {
    return ClosingStop(gl, mark, i) || QuoteAgainstWord(gl, mark, i);
}

// The breaks of a line that no mark stands beside: its word spaces.
std::vector<int> PlainBreaks(const std::vector<LatinGlyph*>& gl, const int32_t* mark) {
    std::vector<int> out;
    for (int i = 1; i < static_cast<int>(gl.size()); ++i)
        if (mark[i] != 0 && NumberPointBeside(gl, i) < 0 && !SetOff(gl, mark, i) &&
            !AfterOpeningBracket(gl, i))
            out.push_back(gl[static_cast<size_t>(i)]->left - gl[static_cast<size_t>(i - 1)]->right);
    return out;
}

// Breaks the gap statistics make of gaps that belong to a mark rather than
// to a word space, taken back where the gap is narrower than the line's own
// word spaces (the narrowest break elsewhere on the line):
// - A face with figures of one width gives the point of a number a whole
//   figure cell, so the point stands off the next digit by about as much as
//   a word gap of proportional type ("2. 83"); a real space after a stop
//   ("in 1990. 25 men") is as wide as the line's other word gaps. A line
//   with no other break measures the gap against a figure's advance.
// - Older print sets a thin space before a semicolon, exclamation or
//   question mark and between a quotation mark and its word ("1640 ;",
//   "\" We"), which the text does not carry. A justified line stretches that
//   space with its word spaces, so a line of running text measures it
//   against its middle word space rather than its narrowest; a full space
//   stays. A colon after a small letter is taken back only so, on running
//   text. A line too short for a middle word space of its own (a
//   paragraph's last, "Children :") takes `textSpace`, the middle word space
//   of the running text around it, or none (-1).
// - An opening bracket, likewise, when a one-width face leaves it half a cell
//   short of its word ("( RM)").
void TakeBackMarkBreaks(const std::vector<LatinGlyph*>& gl, int32_t* mark, int textSpace) {
    const int n = static_cast<int>(gl.size());
    auto raw = [&](int i) {
        return gl[static_cast<size_t>(i)]->left - gl[static_cast<size_t>(i - 1)]->right;
    };
    bool any = false;
    for (int i = 1; i < n && !any; ++i)
        any = mark[i] != 0 &&
              (NumberPointBeside(gl, i) >= 0 || SetOff(gl, mark, i) || AfterOpeningBracket(gl, i));
    if (!any) return;
    std::vector<int> others = PlainBreaks(gl, mark);
    const int narrowest = others.empty() ? -1 : *std::min_element(others.begin(), others.end());
    const int reference = narrowest >= 0 ? narrowest * kMarkGapNum / kMarkGapDen : -1;
    int middle = textSpace;
    if (static_cast<int>(others.size()) >= kRunningTextSpaces) {
        middle = LowerMedian(others);
    }
    // Decided on the marks as the line had them: taking one gap back must
    // not turn its neighbour into a quote's wider side.
    std::vector<char> setOffGap(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i)
        setOffGap[static_cast<size_t>(i)] = mark[i] == 1 && SetOff(gl, mark, i);
    const int stopLimit = middle >= 0 ? middle : reference;
    for (int i = 1; i < n; ++i) {
        if (mark[i] != 1) continue;
        int limit = reference;
        const int p = NumberPointBeside(gl, i);
        if (p >= 0 && reference < 0) {
            // Alone, the gap is measured against a figure's advance: the
            // wider digit beside the point and the point's narrower side gap.
            limit = std::max(Width(gl[static_cast<size_t>(p - 1)]),
                             Width(gl[static_cast<size_t>(p + 1)])) +
                    1 + std::min(raw(p), raw(p + 1));
        } else if (p < 0 && setOffGap[static_cast<size_t>(i)]) {
            limit = ClosingStop(gl, mark, i) && !ColonAfterSmallLetter(gl, i) ? stopLimit : middle;
        } else if (p < 0 && !AfterOpeningBracket(gl, i)) {
            continue;
        }
        if (raw(i) < limit) mark[i] = 0;
    }
}

// The median height of the glyphs read as letters that fill the x band
// alone, or 0 when there are too few of them.
int XHeightOf(const std::vector<LatinGlyph*>& gl) {
    std::vector<int> heights;
    for (const LatinGlyph* g : gl)
        if (CodeIn(CodeOrZero(g), kXHeightLettersButO)) heights.push_back(Height(g));
    if (static_cast<int>(heights.size()) < kMinXSamples) return 0;
    return Median(heights);
}

// An em dash runs into the words on either side ("gardens—the"), though
// some print sets it off by a space a little narrower than the word spaces
// of a loose line. A shorter dash (a hyphen or en dash between words or
// figures, "12 - 14") and a longer rule, standing for a name left blank
// ("married —— Wright"), keep their spaces.
void JoinEmDashes(const std::vector<LatinGlyph*>& gl, int32_t* mark, int textSpace) {
    const int n = static_cast<int>(gl.size());
    auto code = [&](int k) { return CodeOrZero(gl[static_cast<size_t>(k)]); };
    auto raw = [&](int k) {
        return gl[static_cast<size_t>(k)]->left - gl[static_cast<size_t>(k - 1)]->right;
    };
    auto dashAt = [&](int k) {
        return code(k) == '-' && mark[k] == 1 && mark[k + 1] == 1 && IsLetterOrDigit(code(k - 1)) &&
               IsLetter(code(k + 1));
    };
    bool any = false;
    for (int i = 1; i + 1 < n && !any; ++i) any = dashAt(i);
    if (!any) return;
    const int xHeight = XHeightOf(gl);
    if (xHeight <= 0) return;
    std::vector<int> spaces;
    for (int i = 1; i < n; ++i)
        if (mark[i] != 0 && code(i) != '-' && code(i - 1) != '-') spaces.push_back(raw(i));
    int space = textSpace;
    if (static_cast<int>(spaces.size()) >= kRunningTextSpaces) {
        space = LowerMedian(spaces);
    }
    if (space < 0) return;
    for (int i = 1; i + 1 < n; ++i) {
        const int w = Width(gl[static_cast<size_t>(i)]);
        if (!dashAt(i) || kEmDashDen * w < kEmDashMinNum * xHeight ||
            kEmDashDen * w > kEmDashMaxNum * xHeight)
            continue;
        if (kDashSpaceDen * std::max(raw(i), raw(i + 1)) > kDashSpaceNum * space) continue;
        mark[i] = 0;
        mark[i + 1] = 0;
    }
}

// Gaps a fixed pitch may take back: beside a thin letter or figure one
// between letters and figures, whose wide side bearings split words
// ("Wor Id", "SIMPLIF IED"), and on either side of a colon, slash, hyphen or
// point between two figures ("18:31 :45", "03- 4105"); after a word, the
// colon of a label keeps its space however close it sits ("THU: 1000").
bool JoinablePair(const std::vector<LatinGlyph*>& gl, int i) {
    const int n = static_cast<int>(gl.size());
    auto code = [&](int k) { return k >= 0 && k < n ? CodeOrZero(gl[static_cast<size_t>(k)]) : 0; };
    auto joiner = [](int c) { return c == ':' || c == '/' || c == '-' || c == '.'; };
    const int l = code(i - 1), r = code(i);
    if (IsLetterOrDigit(l) && IsLetterOrDigit(r))
        return IsThinLetter(l) || IsThinLetter(r) || l == '1' || r == '1';
    if (joiner(r)) return IsDigit(l) && IsDigit(code(i + 1));
    if (joiner(l)) return IsDigit(r) && IsDigit(code(i - 2));
    return false;
}

// A point between two figures with no empty cell beside it is a number's,
// however far off its cell's middle the face sets it ("66. 04").
bool PointOfNumber(const std::vector<LatinGlyph*>& gl, int i) {
    const int n = static_cast<int>(gl.size());
    auto code = [&](int k) { return k >= 0 && k < n ? CodeOrZero(gl[static_cast<size_t>(k)]) : 0; };
    if (code(i) == '.') return IsDigit(code(i - 1)) && IsDigit(code(i + 1));
    return code(i - 1) == '.' && IsDigit(code(i - 2)) && IsDigit(code(i));
}

// Fixed-pitch type (till and receipt printers, typewriters) puts every
// glyph, a colon or a point as much as a letter, in the middle of a cell of
// one width, and a word space is an empty cell. Where a line's glyph centres
// keep to such a grid, the grid decides what the gap statistics cannot see:
// the gaps beside narrow glyphs are wide in such type ("No. : 0006"), and a
// wide letter leaves a narrow gap ("TOTAL AMOUNT"). A gap whose centres stand
// most of a cell further apart than their glyphs' cells need is a break; one
// within a small share of a cell is not.
void SnapBreaksToPitch(const std::vector<LatinGlyph*>& gl, int32_t* mark) {
    const int n = static_cast<int>(gl.size());
    // Doubled centres keep the arithmetic in integers.
    auto centre2 = [&](int i) {
        return gl[static_cast<size_t>(i)]->left + gl[static_cast<size_t>(i)]->right;
    };
    std::vector<int> d;
    for (int i = 1; i < n; ++i) d.push_back(centre2(i) - centre2(i - 1));
    // The grid is measured between letters and figures: a face may set its
    // marks off the middle of their cells.
    std::vector<int> measured;
    for (int i = 1; i < n; ++i)
        if (IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i - 1)])) &&
            IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i)])))
            measured.push_back(d[static_cast<size_t>(i - 1)]);
    const int m = static_cast<int>(measured.size());
    if (m < kPitchPairs) return;
    std::vector<int> sorted = measured;
    const int median = LowerMedian(sorted);
    if (median < 2 * kMinPitch) return;
    // Cells of pitch p (doubled) between two centres d apart, or 0 off the grid.
    auto cellsApart = [](int dist, int p) {
        const int k = (dist + p / 2) / p;
        return k >= 1 && kPitchSlackDen * std::abs(dist - k * p) <= p ? k : 0;
    };
    long adjacentSum = 0;
    int adjacent = 0, onGrid = 0, counted = 0;
    for (int v : measured) {
        // Wide gaps (columns) add a scan's drift to the pitch's error.
        if (v > kGridCells * median) continue;
        ++counted;
        const int k = cellsApart(v, median);
        onGrid += k > 0;
        if (k == 1) {
            adjacentSum += v;
            ++adjacent;
        }
    }
    if (kGridShareDen * onGrid < kGridShareNum * counted || 2 * adjacent < counted) return;
    const int pitch = static_cast<int>(adjacentSum / adjacent);
    auto cellsOf = [&](int i) {
        return std::max(1, (2 * Width(gl[static_cast<size_t>(i)]) + pitch / 2) / pitch);
    };
    // Four times the room between two glyphs' cells: a glyph of c cells
    // reaches c/2 cells out from its centre.
    std::vector<int> excess(static_cast<size_t>(n), 0);
    for (int i = 1; i < n; ++i)
        excess[static_cast<size_t>(i)] =
            2 * d[static_cast<size_t>(i - 1)] - (cellsOf(i - 1) + cellsOf(i)) * pitch;
    auto isSpace = [&](int i) {
        return kSpaceCellDen * excess[static_cast<size_t>(i)] >= 2 * kSpaceCellNum * pitch;
    };
    auto isLetterGap = [&](int i) {
        return kLetterCellDen * excess[static_cast<size_t>(i)] <= 2 * kLetterCellNum * pitch;
    };
    // Proportional capitals of like widths can keep to a grid too, but their
    // word spaces are a fraction of a cell: a gap between the two shares
    // leaves the letter gaps to the statistics. Only gaps between letters and
    // figures tell: a mark or bracket may sit off its cell's middle.
    bool between = false;
    for (int i = 1; i < n; ++i)
        between |= IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i - 1)])) &&
                   IsLetterOrDigit(CodeOrZero(gl[static_cast<size_t>(i)])) && !isSpace(i) &&
                   !isLetterGap(i);
    for (int i = 1; i < n; ++i) {
        if (mark[i] == 2) continue;
        if (isSpace(i))
            mark[i] = 1;
        else if ((!between && isLetterGap(i) && JoinablePair(gl, i)) || PointOfNumber(gl, i))
            mark[i] = 0;
    }
}

}  // namespace

int DecideWordBreaks(int32_t* g, int32_t* mark, int n, int a) {
    // A wide gap's neighbours are the nearest gaps that differ from it by a
    // fifth of it or more; what stands out of a gap is the part of it past half
    // of itself and a quarter of each neighbour (capped at the mean), rounded.
    constexpr int kLikeGapDiv = 5;
    constexpr double kSelfShare = 0.5, kNeighbourShare = 0.25, kStandOutRound = 0.4;
    // Two breaks whose lesser stands out under two thirds of the mean, or
    // more whose least does under half, drop it; so do the narrowest breaks
    // by the same measure of widths. With many equal narrowest breaks their
    // mean leaves half of them out; with few breaks it takes them all.
    constexpr int kWeakNum = 2, kWeakDen = 3, kManyLeast = 6, kFewBreaks = 4;
    if (n < 1) return 1;
    std::vector<int32_t> s, settled;
    try {
        s.assign(static_cast<size_t>(n) + 1, 0);
        settled.assign(static_cast<size_t>(n) + 1, 0);
    } catch (...) {
        return 0;
    }
    g[n] = g[n - 1];
    int64_t sum = 0;
    int cnt = 0;
    for (int i = 1; i < n; ++i)
        if (mark[i] != 2) {
            sum += g[i];
            ++cnt;
        }
    // An empty mean (one glyph, or every gap very wide) is 0, never a division by 0.
    const int b = cnt > 0 ? static_cast<int>(sum / cnt) : 0;
    for (int i = 1; i < n; ++i) {
        if (mark[i] == 2) continue;
        int d = i < 2 ? b : g[i - 1];
        int e = i < n - 1 ? g[i + 1] : b;
        if (g[i] > b) {
            for (int j = i - 1; j > 2; --j) {
                d = g[j];
                if (std::abs(g[i] - d) >= g[i] / kLikeGapDiv) break;
            }
            for (int j = i + 1; j <= n - 1; ++j) {
                e = g[j];
                if (std::abs(e - g[i]) >= g[i] / kLikeGapDiv) break;
            }
        }
        s[i] = g[i] - static_cast<int>(kSelfShare * g[i] + kNeighbourShare * std::min(b, d) +
                                       kNeighbourShare * std::min(b, e) + kStandOutRound);
        mark[i] = (s[i] > a && g[i] > b) ? 1 : 0;
    }
    int before = -1;
    for (;;) {
        const MarkedGaps spread = SumMarked(s.data(), mark, n);
        const int s0 = spread.least;
        const int marked = std::max(spread.count, 1);
        const int64_t mean = spread.sum / marked;
        if ((marked == 2 && kWeakDen * s0 + 1 < kWeakNum * mean) || (marked > 2 && 2 * s0 < mean))
            for (int i = 1; i < n; ++i)
                if (mark[i] == 1 && s[i] == s0) mark[i] = 0;
        const MarkedGaps widths = SumMarked(g, mark, n);
        const int64_t T = widths.sum;
        const int G = widths.least;
        const int found = widths.count;
        const int c = std::max(found, 1);
        int q = 0;
        for (int i = 1; i < n; ++i) q += mark[i] == 1 && g[i] == G;
        int64_t h;
        if (q >= kManyLeast)
            h = (T - (static_cast<int64_t>(q) * G) / 2) / (c - q / 2);
        else if (c < kFewBreaks)
            h = (T + c - 1) / c;
        else
            h = (T + c - G - 1) / (c - 1);
        if ((c == 2 && kWeakDen * G + 1 < kWeakNum * h) || (c > 2 && h + 1 >= 2 * G))
            for (int i = 1; i < n; ++i)
                if (mark[i] == 1 && g[i] == G) mark[i] = 0;
        if (found == before) break;
        before = found;
    }
    if (n < kFewGlyphs) {
        // A break this sweep has just dropped is no letter gap yet: counted as
        // one, it takes down the next wider break, and on a condensed face,
        // whose word gaps are barely twice its letter gaps, the sweep goes on
        // until no break is left. It still counts where nearly as wide as the
        // break weighed, as the two gaps beside a thin glyph are.
        std::copy(mark, mark + n, settled.begin());
        int lastG = -1;
        for (;;) {
            int G = -1;
            for (int i = 1; i < n; ++i)
                if (mark[i] == 1 && (G < 0 || g[i] < G)) G = g[i];
            if (G < 0 || G == lastG) break;
            lastG = G;
            int close = 0;
            for (int i = 1; i < n; ++i)
                close += mark[i] == 0 && g[i] >= G - (settled[i] == 0 ? 2 : kSweptSlack);
            if (close > 1)
                for (int i = 1; i < n; ++i)
                    if (mark[i] == 1 && g[i] == G) mark[i] = 0;
        }
    }
    return 1;
}

namespace {

// A line's glyphs in order, their corrected gaps and the breaks between them
// (mark[i] for the gap before glyph i).
struct LineSplit {
    std::vector<LatinGlyph*> gl;
    std::vector<int32_t> gap, mark;
};

// The breaks the gap statistics make; false when memory ran out.
bool DecideLineBreaks(const LatinLine* line, LineSplit& s) {
    const std::vector<LatinGlyph*>& gl = s.gl;
    const int n = static_cast<int>(gl.size());
    int64_t H = 0, W = 0;
    int flagged = 0, bit2 = 0, digits = 0;
    for (const LatinGlyph* g : gl) {
        flagged += Flag(g, kGlyphBar);
        bit2 += Flag(g, kGlyphFour);
        digits += IsDigit(CodeOrZero(g));
    }
    // The glyph size the gaps are weighed against leaves out the dashes and
    // points of a rule or a dotted leader on the same line: counted, they
    // take it down to a fraction, and every letter, far taller than that,
    // has its gaps scaled down ("TAXINVOICE" under a broken rule).
    const int sized = SizedGlyphCount(gl);
    const bool ruled = sized >= kMinSizedGlyphs && n - sized >= kMinRulePieces;
    for (const LatinGlyph* g : gl) {
        if (ruled && IsRulePiece(CodeOrZero(g))) continue;
        H += Height(g);
        W += g->right - g->left + 1;
    }
    const int counted = ruled ? sized : n;
    const int f = static_cast<int>(counted > 1 ? H / (counted - 1) : H);
    double o = W > 0 ? static_cast<double>(H) / static_cast<double>(W) : 1.0;
    if (o <= 0) o = 1.0;
    const int t = std::max(static_cast<int>(f / o), (line->bottom - line->top + 1) / 2);
    const int v = static_cast<int>(f / (2 * o));
    o = std::max(o, kMinAspect);
    s.gap.assign(static_cast<size_t>(n) + 1, 0);
    s.mark.assign(static_cast<size_t>(n) + 1, 0);
    std::vector<int32_t>& gap = s.gap;
    std::vector<int32_t>& mark = s.mark;
    // Most gaps of a line are letter gaps, so their median is the ordinary one.
    // The allowances for thin glyphs and marks stand for their side bearings,
    // which never widen a letter gap to several times that: in tight type a
    // word gap after 'l' or ',' is barely half a glyph wide, and the allowance
    // would take it down to a letter gap.
    int letterGap = 0;
    if (n >= kLetterGapGlyphs) {
        std::vector<int> raw;
        for (int i = 1; i < n; ++i) raw.push_back(std::max(0, gl[i]->left - gl[i - 1]->right));
        letterGap = std::max(LowerMedian(raw), kMinLetterGap);
    }
    const int thinCap = ThinAllowanceCap(gl);
    double S = 0;
    for (int i = 1; i < n; ++i) {
        const LatinGlyph* L = gl[i - 1];
        const LatinGlyph* R = gl[i];
        const int raw = R->left - L->right;
        const int pairCap = std::min(thinCap, ThinBearingCap(gl, i, letterGap));
        gap[i] = std::max(0, AdjustPairGap(flagged, v, raw, L, R, n, digits, pairCap));
        if (letterGap > 0 && raw >= kClearWordGapRatio * letterGap) gap[i] = std::max(gap[i], raw);
        if (letterGap > 0 && raw >= kCommaWordGapRatio * letterGap && CommaBetweenWords(gl, i))
            gap[i] = std::max(gap[i], raw);
        if (gap[i] > t) {
            if (gap[i] > 2 * t) mark[i] = 2;
            gap[i] = t;
        }
        if (IsLetterOrDigit(CodeOrZero(R))) S += std::pow(Height(R) - f, 2);
    }
    int wide = 0;
    for (int i = 1; i < n; ++i) wide += mark[i] == 2;
    if (wide > 1 && wide >= n / kManyWideDiv)
        for (int i = 1; i < n; ++i)
            if (mark[i] == 2) mark[i] = 0;
    if (n > kMinRescaleGlyphs && f > 0 && S / (n - 1) / f / f > kHeightSpread)
        for (int i = 1; i < n; ++i) {
            const double B = static_cast<double>(f) / Height(gl[i]);
            if (kMinRescale < B && B < kMaxRescale) gap[i] = static_cast<int32_t>(B * gap[i]);
        }
    // The break threshold is a part of the mean glyph height: an eighth on
    // lines of many flagged glyphs, a seventh on lines of many bar glyphs
    // (both over the line's aspect), else a fifteenth, rounded.
    constexpr int kFlaggedThresholdDiv = 8, kBarThresholdDiv = 7;
    constexpr int kPlainThresholdDiv = 15, kPlainThresholdRound = 4;
    int threshold;
    if (kFlaggedShareDiv * flagged > n)
        threshold = static_cast<int>((f + 1) / (kFlaggedThresholdDiv * o));
    else if (kFlaggedShareDiv * bit2 > n)
        threshold = static_cast<int>((f + 1) / (kBarThresholdDiv * o));
    else
        threshold = (f + kPlainThresholdRound) / kPlainThresholdDiv;
    return DecideWordBreaks(gap.data(), mark.data(), n, threshold) != 0;
}

// Builds the line's words from its glyphs and breaks; false when memory ran
// out (the glyphs not placed are released).
bool BuildWords(LatinLine* line, const LineSplit& s) {
    const std::vector<LatinGlyph*>& gl = s.gl;
    const int n = static_cast<int>(gl.size());
    const int32_t* gap = s.gap.data();
    const int32_t* mark = s.mark.data();
    int64_t W = 0;
    for (const LatinGlyph* g : gl) W += g->right - g->left + 1;
    int m = static_cast<int>(std::min<int64_t>(W, INT32_MAX));
    for (int i = 1; i < n; ++i)
        if (mark[i] != 0) m = std::min(m, static_cast<int>(gap[i]));
    LatinWord** tail = &line->words;
    LatinWord* cur = nullptr;
    for (int i = 0; i < n; ++i) {
        LatinGlyph* g = gl[i];
        g->next = nullptr;
        if (cur == nullptr || mark[i] != 0) {
            LatinWord* w = NewWord(g);
            if (w == nullptr) {
                for (int j = i; j < n; ++j) std::free(gl[j]);
                return false;
            }
            if (cur != nullptr)
                w->spacesBefore = static_cast<int16_t>(
                    std::clamp((g->left - cur->right) / (m + 1), 1, kMaxSpacesBefore));
            *tail = w;
            tail = &w->next;
            cur = w;
            ++line->wordCount;
            continue;
        }
        LatinGlyph* last = cur->glyphs;
        while (last->next != nullptr) last = last->next;
        last->next = g;
        ++cur->glyphCount;
        cur->top = std::min(cur->top, g->top);
        cur->bottom = std::max(cur->bottom, g->bottom);
        cur->right = std::max(cur->right, g->right);
    }
    return true;
}

}  // namespace

bool SplitGlyphsIntoWords(LatinLine* line, LatinGlyph* glyphs, int textSpace) {
    LineSplit s;
    for (LatinGlyph* g = glyphs; g != nullptr; g = g->next) s.gl.push_back(g);
    line->words = nullptr;
    line->wordCount = 0;
    if (s.gl.empty()) return true;
    if (!DecideLineBreaks(line, s)) {
        FreeGlyphChain(glyphs);
        return false;
    }
    TakeBackMarkBreaks(s.gl, s.mark.data(), textSpace);
    JoinEmDashes(s.gl, s.mark.data(), textSpace);
    SnapBreaksToPitch(s.gl, s.mark.data());
    return BuildWords(line, s);
}

void SplitLinesIntoWords(LatinRegion* regions) {
    struct Pending {
        LatinLine* line;
        int16_t spaces;
        LineSplit split;
        bool decided;
    };
    std::vector<Pending> lines;
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* l = r->lines; l != nullptr; l = l->next) {
            if (l->words == nullptr || l->bottom - l->top > kMaxSplitLineRows) continue;
            Pending p{l, l->words->spacesBefore, {}, false};
            for (LatinWord* w = l->words; w != nullptr;) {
                LatinWord* next = w->next;
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) p.split.gl.push_back(g);
                std::free(w);
                w = next;
            }
            l->words = nullptr;
            l->wordCount = 0;
            lines.push_back(std::move(p));
        }
    // The word spaces of the running text among these lines, for the lines
    // too short to measure their own by: only where running text is most of
    // the lines (a paragraph and its last line, not a receipt's labels under
    // a line of small print).
    std::vector<int> spaces;
    int running = 0, shorter = 0;
    for (Pending& p : lines) {
        if (p.split.gl.empty()) continue;
        p.decided = DecideLineBreaks(p.line, p.split);
        if (!p.decided) continue;
        const std::vector<int> own = PlainBreaks(p.split.gl, p.split.mark.data());
        if (static_cast<int>(own.size()) < kRunningTextSpaces) {
            ++shorter;
            continue;
        }
        ++running;
        spaces.insert(spaces.end(), own.begin(), own.end());
    }
    if (running < kMinRunningLines || running < shorter) spaces.clear();
    int textSpace = -1;
    if (!spaces.empty()) {
        textSpace = LowerMedian(spaces);
    }
    for (Pending& p : lines) {
        if (p.split.gl.empty()) continue;
        if (!p.decided) {
            for (LatinGlyph* g : p.split.gl) std::free(g);
            continue;
        }
        TakeBackMarkBreaks(p.split.gl, p.split.mark.data(), textSpace);
        JoinEmDashes(p.split.gl, p.split.mark.data(), textSpace);
        SnapBreaksToPitch(p.split.gl, p.split.mark.data());
        BuildWords(p.line, p.split);
        if (p.line->words != nullptr) p.line->words->spacesBefore = p.spaces;
    }
}

LatinRegion* CopyLatinRegions(const LatinRegion* regions) {
    auto words = [](LatinWord* wc, const LatinWord* w) {
        wc->glyphs = nullptr;
        return CopyLinkedList(w->glyphs, &wc->glyphs, CopyWholeNode<LatinGlyph>,
                              NothingBelow<LatinGlyph>);
    };
    auto lines = [&](LatinLine* lc, const LatinLine* l) {
        lc->words = nullptr;
        return CopyLinkedList(l->words, &lc->words, CopyWholeNode<LatinWord>, words);
    };
    auto regionLines = [&](LatinRegion* rc, const LatinRegion* r) {
        rc->lines = nullptr;
        return CopyLinkedList(r->lines, &rc->lines, CopyWholeNode<LatinLine>, lines);
    };
    LatinRegion* head = nullptr;
    if (!CopyLinkedList(regions, &head, CopyWholeNode<LatinRegion>, regionLines)) {
        FreeLatinRegions(head);
        return nullptr;
    }
    return head;
}

void NarrowGlyphBoxes(const uint8_t* image, int width, LatinRegion* regions) {
    // An ascender or descender takes a quarter of the box height.
    constexpr int kOuterRowsDiv = 4;
    const int stride = PackedStride(width);
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* l = r->lines; l != nullptr; l = l->next)
            for (LatinWord* w = l->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    const int c = CodeOrZero(g);
                    if (!Flag(g, kGlyphBar) && c != 'f') continue;
                    const int d = (g->bottom - g->top - 1) / kOuterRowsDiv;
                    const bool tall = (c >= 'A' && c <= 'Z' && c != 'T') ||
                                      (c != 0 && std::strchr(kAscenderLetters, c));
                    const bool deep = c != 0 && std::strchr("Jfgjpqy", c);
                    const int from = g->top + (tall ? d : 0);
                    const int to = deep ? g->bottom - d : g->bottom;  // exclusive
                    if ((from == g->top && to == g->bottom + 1) || from >= to) continue;
                    const int left = std::max<int>(g->left, 0),
                              right = std::min<int>(g->right, width - 1);
                    int first = -1, last = -1;
                    for (int x = left; x <= right; ++x)
                        for (int y = std::max(from, 0); y < to; ++y)
                            if (PixelAt(image, stride, x, y)) {
                                if (first < 0) first = x;
                                last = x;
                                break;
                            }
                    if (first >= 0) {
                        g->left = static_cast<int16_t>(first);
                        g->right = static_cast<int16_t>(last);
                    }
                }
}

void RestoreGlyphBoxes(LatinRegion* regions, const LatinRegion* copy) {
    for (; regions != nullptr && copy != nullptr; regions = regions->next, copy = copy->next) {
        const LatinLine* cl = copy->lines;
        for (LatinLine* l = regions->lines; l != nullptr && cl != nullptr;
             l = l->next, cl = cl->next) {
            const LatinWord* cw = cl->words;
            const LatinGlyph* cg = cw != nullptr ? cw->glyphs : nullptr;
            for (LatinWord* w = l->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    while (cg == nullptr && cw != nullptr) {
                        cw = cw->next;
                        cg = cw != nullptr ? cw->glyphs : nullptr;
                    }
                    if (cg == nullptr) return;
                    CopyBox(g, cg);
                    w->top = std::min(w->top, cg->top);
                    w->bottom = std::max(w->bottom, cg->bottom);
                    w->left = std::min(w->left, cg->left);
                    w->right = std::max(w->right, cg->right);
                    cg = cg->next;
                }
        }
    }
}

void RefineLineWords(LatinRegion* regions, const uint8_t* image, int width,
                     void (*finishLine)(LatinLine*)) {
    LatinRegion* copy = CopyLatinRegions(regions);
    if (copy == nullptr) return;
    NarrowGlyphBoxes(image, width, regions);
    SplitLinesIntoWords(regions);
    RestoreGlyphBoxes(regions, copy);
    if (finishLine != nullptr)
        for (LatinRegion* r = regions; r != nullptr; r = r->next)
            for (LatinLine* l = r->lines; l != nullptr; l = l->next) finishLine(l);
    FreeLatinRegions(copy);
}

}  // namespace glyphcore
