// Word character rules: each pass looks at the codes and glyph sizes of one
// word and corrects what the neighbouring glyphs make unlikely. Passes that
// join two glyphs keep the first, free the second and lower the glyph count.
#include "glyphcore_latin/words/word_rules.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/resegment.h"
#include "glyphcore_latin/lines/strip.h"
#include "glyphcore_latin/words/common_words.h"
#include "glyphcore_latin/words/learnt_letters.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/worn_gaps.h"
#include "glyphcore_latin/words/worn_words.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kByteMax = 255;
constexpr int kLowDoubleQuote = 132;  // „
constexpr int kLeftGuillemet = 171;   // «
constexpr int kRightGuillemet = 187;  // »

bool IsSmall(int c) { return c >= 'a' && c <= 'z'; }
bool IsCapital(int c) { return c >= 'A' && c <= 'Z'; }
bool IsVowel(int c) { return c != 0 && std::strchr("aeiouy", c) != nullptr; }

// A size kept in a byte: larger values stay at the byte's top instead of
// wrapping to small ones.
uint8_t SaturatedByte(int v) { return static_cast<uint8_t>(std::clamp(v, 0, kByteMax)); }

// Two round or upright glyphs after a point or comma end a money amount
// ("lO.OO"): the word is a number even when no glyph was read as a digit.
bool AmountTail(const std::vector<LatinGlyph*>& gs) {
    const size_t n = gs.size();
    if (n < 4) return false;
    const int mark = Code(gs[n - 3]);
    if (mark != '.' && mark != ',') return false;
    auto digitLike = [](int c) { return c == 'I' || c == 'l' || c == 'O' || c == 'o'; };
    return digitLike(Code(gs[n - 4])) && digitLike(Code(gs[n - 2])) && digitLike(Code(gs[n - 1]));
}

}  // namespace

void MergeInto(LatinWord* w, LatinGlyph* first, LatinGlyph* second, bool unionBox) {
    first->flags &= ~kGlyphDoubtful;
    if (second->flags & kGlyphTouchRight) first->flags |= kGlyphTouchRight;
    if (unionBox) {
        first->top = std::min(first->top, second->top);
        first->bottom = std::max(first->bottom, second->bottom);
        first->left = std::min(first->left, second->left);
    }
    first->right = second->right;
    DropNextGlyph(w, first);
}

void FixDigitWord(LatinState* state, LatinWord* word) {
    const CharTables& t = state->engine.tables;
    std::vector<LatinGlyph*> gs = WordGlyphs(word);
    bool foreignCapital = false;
    int lastHeight = -1;
    for (LatinGlyph* g : gs) {
        const int c = Code(g);
        if (!IsLetter(c) && !IsDigit(c)) continue;
        if (IsSmall(c) && c != 'l' && c != 'o' && t.capitalForm[c] == 0) return;
        if (IsCapital(c) && c != 'I' && c != 'O') foreignCapital = true;
        const int h = SaturatedByte(Height(g));
        if (lastHeight >= 0 && std::abs(h - lastHeight) > 2) return;
        lastHeight = h;
    }
    if (foreignCapital) return;
    bool digit = false;
    for (size_t i = 0; i < gs.size(); ++i) {
        const LatinGlyph* g = gs[i];
        const int c = Code(g);
        if (IsDigit(c)) {
            digit = true;
        } else if (c == 'I' || c == 'l') {
            if (!HasCandidate(g, '1')) return;
        } else if (c == 'O' || c == 'o') {
        } else if (c == 's') {
            bool digitCandidate = false;
            for (int k = 0; k < g->count; ++k) digitCandidate |= IsDigit(g->codes[k] & 0xff);
            if (!digitCandidate && !(g->flags & kGlyphFour)) return;
        } else if (c == 'c') {
            if (i + 1 >= gs.size() || gs[i + 1]->left > g->right) return;
        } else if (IsLetter(c)) {
            return;
        }
    }
    if (!digit && !AmountTail(gs)) return;
    for (LatinGlyph* g : gs) {
        const int c = Code(g);
        if (c == 'I' || c == 'l') {
            g->codes[0] = '1';
        } else if (c == 'O' || c == 'o' || c == 'c') {
            g->codes[0] = '0';
        } else if (c == 's') {
            int found = 0;
            for (int k = 1; k < g->count && found == 0; ++k)
                if (IsDigit(g->codes[k] & 0xff)) found = g->codes[k];
            if (found == 0 && (g->flags & kGlyphFour)) found = '5';
            if (found != 0) g->codes[0] = static_cast<int16_t>(found);
        }
    }
}

namespace {

constexpr int kMinNumberDigits = 2;
// Letters that stand for a unit or a multiplier at a number's edge ("2x",
// "5kg" has two letters and never qualifies).
constexpr const char* kEdgeUnits = "xXgmMkKhLp";
// The letter must be as tall as the digits (4/5 of the tallest): old-style
// figures and small letters are left to the other passes.
constexpr int kTallNum = 4, kTallDen = 5;
// How much farther than the glyph's nearest prototype its nearest digit may
// lie: a third. On the receipts the words a nearer digit mends outnumber those
// it spoils by about eighty to one within a third, and only three to one
// past half.
constexpr int kMarginNum = 4, kMarginDen = 3;

bool IsNumberMark(int c) { return c == '.' || c == ',' || c == ':' || c == '/' || c == '-'; }
// A sign a number may carry at one end: a currency or number sign before it,
// a percent after it ("$1b.50", "#12O4", "1O5%").
bool IsLeadingSign(int c) { return c == '$' || c == '#'; }
bool IsTrailingSign(int c) { return c == '%'; }
// Figures a word needs before a quote mark among them is taken for dirt.
constexpr int kMinQuotedFigures = 3;
// Dates: dd/mm/yy and dd/mm/yyyy, and what a slash reads as when worn.
constexpr size_t kShortDateLength = 8, kLongDateLength = 10;
constexpr size_t kDaySeparator = 2, kMonthSeparator = 5;
constexpr int kMaxDay = 31, kMaxMonth = 12;
constexpr const char* kSlashLooks = "/1lIi|!";
constexpr size_t kAmountPlaces = 2;  // a money amount's decimals
// A run of this many figures or more, look-alikes of 0 and 1 counted, is an
// id, a phone or a bar-code number when kRunMinDigits of them are figures:
// its letters are worn figures when at least half as tall as its tallest
// figure (a worn top leaves a '0' an 'o', 'u' or 'q'), and other letters
// fewer than half its figures.
constexpr int kRunDigits = 5, kRunMinDigits = 3;
constexpr int kRunTallNum = 1, kRunTallDen = 2;
constexpr const char* kFigureLookAlikes = "oOQqDdUuIil";
constexpr const char* kSlashStems = "1lIi|!";  // what a slash reads as
// A slash's top third lies right of its bottom third by a tenth of its height
// and more (receipt print: 0.13 to 0.32); an upright '1', 'l' or 'I' leans
// 0.02 at most, a '1' with a flag the other way.
constexpr int kSlashLean = 10;

}  // namespace

int RereadLetterInNumber(LatinWord* word, const DigitRereader& read) {
    if (word->flags & kWordInLexicon) return 0;
    std::vector<LatinGlyph*> gs = WordGlyphs(word);
    int letter = -1, digits = 0, tallest = 0;
    for (size_t i = 0; i < gs.size(); ++i) {
        const int c = Code(gs[i]);
        if (IsDigit(c)) {
            ++digits;
            tallest = std::max(tallest, Height(gs[i]));
        } else if (IsLetter(c)) {
            if (letter >= 0) return 0;
            letter = static_cast<int>(i);
        } else if (!IsNumberMark(c) && !(i == 0 && IsLeadingSign(c)) &&
                   !(i + 1 == gs.size() && IsTrailingSign(c))) {
            return 0;
        }
    }
    if (letter < 0 || digits < kMinNumberDigits) return 0;
    LatinGlyph* g = gs[static_cast<size_t>(letter)];
    // The number's own ends lie inside its signs.
    const int first = IsLeadingSign(Code(gs.front())) ? 1 : 0;
    const int last = static_cast<int>(gs.size()) - (IsTrailingSign(Code(gs.back())) ? 2 : 1);
    const bool edge = letter == first || letter == last;
    if (edge && std::strchr(kEdgeUnits, Code(g)) != nullptr) return 0;
    if (kTallDen * Height(g) < kTallNum * tallest) return 0;
    const DigitReread r = read(g);
    if (r.digit == 0 || kMarginDen * r.digitDistance > kMarginNum * r.anyDistance) return 0;
    g->codes[0] = static_cast<int16_t>(r.digit);
    g->count = 1;
    return 1;
}

int RereadLettersInFigureRun(LatinWord* word, const DigitRereader& read) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const size_t n = gs.size();
    int digits = 0, lookAlikes = 0, others = 0, tallest = 0;
    size_t firstDigit = n, lastDigit = 0;
    for (size_t i = 0; i < n; ++i) {
        const int c = Code(gs[i]);
        if (IsDigit(c)) {
            ++digits;
            tallest = std::max(tallest, Height(gs[i]));
            firstDigit = std::min(firstDigit, i);
            lastDigit = i;
        } else if (CodeIn(c, kFigureLookAlikes)) {
            ++lookAlikes;
        } else if (IsLetter(c)) {
            ++others;
        } else if (!IsNumberMark(c) && !(i == 0 && IsLeadingSign(c)) &&
                   !(i + 1 == n && IsTrailingSign(c))) {
            return 0;
        }
    }
    if (digits < kRunMinDigits || digits + lookAlikes < kRunDigits || 2 * others > digits ||
        lookAlikes + others == 0)
        return 0;
    // Letters before the figures are a code's prefix ("CS0001", "R0004") and
    // letters after them a unit ("500ml"), but for the look-alikes of 0 and 1
    // next to the figures ("oq0800", "433qo").
    size_t from = firstDigit, to = lastDigit + 1;
    while (from > 0 && CodeIn(Code(gs[from - 1]), kFigureLookAlikes)) --from;
    bool tailLooksAlike = true;
    for (size_t i = to; i < n; ++i)
        tailLooksAlike &= !IsLetter(Code(gs[i])) || CodeIn(Code(gs[i]), kFigureLookAlikes);
    if (tailLooksAlike) to = n;
    // Figures of the letter's own part, between number marks: "Vo1.1473"
    // has an abbreviation before its number.
    std::vector<int> partDigits(n, 0);
    for (size_t i = 0, start = 0; i <= n; ++i) {
        if (i < n && !IsNumberMark(Code(gs[i]))) continue;
        int count = 0;
        for (size_t k = start; k < i; ++k) count += IsDigit(Code(gs[k]));
        for (size_t k = start; k < i; ++k) partDigits[k] = count;
        start = i + 1;
    }
    int changed = 0;
    for (size_t i = from; i < to; ++i) {
        LatinGlyph* g = gs[i];
        if (!IsLetter(Code(g)) || partDigits[i] < kRunMinDigits ||
            kRunTallDen * Height(g) < kRunTallNum * tallest)
            continue;
        const DigitReread r = read(g);
        if (r.digit == 0 || kMarginDen * r.digitDistance > kMarginNum * r.anyDistance) continue;
        SetOnly(g, r.digit);
        changed = 1;
    }
    return changed;
}

int RereadAmountDecimals(LatinWord* word, const DigitRereader& read) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    size_t first = 0, end = gs.size();
    if (end > 0 && IsLeadingSign(Code(gs[0]))) first = 1;
    if (end > first && Code(gs[end - 1]) == ')') --end;
    // Figures, a point or comma, and the two places.
    if (end < first + kAmountPlaces + 2) return 0;
    const size_t point = end - kAmountPlaces - 1;
    if (Code(gs[point]) != '.' && Code(gs[point]) != ',') return 0;
    for (size_t i = first; i < point; ++i)
        if (!IsDigit(Code(gs[i]))) return 0;
    std::vector<std::pair<LatinGlyph*, int>> mended;
    for (size_t i = point + 1; i < end; ++i) {
        LatinGlyph* g = gs[i];
        if (IsDigit(Code(g))) continue;
        if (!IsLetter(Code(g))) return 0;
        const DigitReread r = read(g);
        if (r.digit == 0 || kMarginDen * r.digitDistance > kMarginNum * r.anyDistance) return 0;
        mended.push_back({g, r.digit});
    }
    if (mended.empty()) return 0;
    for (const auto& [g, digit] : mended) SetOnly(g, digit);
    return 1;
}

int CommasBetweenFigureGroups(LatinWord* word) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    size_t from = 0, to = gs.size();
    while (from < to && CodeIn(Code(gs[from]), "($#-")) ++from;
    while (to > from && CodeIn(Code(gs[to - 1]), ")%")) --to;
    if (to - from < 2 || !IsDigit(Code(gs[from])) || !IsDigit(Code(gs[to - 1]))) return 0;
    std::vector<size_t> marks;
    int group = 0;
    for (size_t i = from; i < to; ++i) {
        const int c = Code(gs[i]);
        if (IsDigit(c)) {
            ++group;
            continue;
        }
        if (c != '.' && c != ',') return 0;
        const bool first = marks.empty();
        if (group == 0 || group > kThousandsGroup || (!first && group != kThousandsGroup)) return 0;
        marks.push_back(i);
        group = 0;
    }
    if (marks.size() < 2) return 0;
    const int last = Code(gs[marks.back()]);
    const bool cents = last == '.' && group <= kMaxDecimals;
    const bool thousands = last == ',' && group == kThousandsGroup;
    if (!cents && !thousands) return 0;
    int changed = 0;
    for (size_t k = 0; k + 1 < marks.size(); ++k) {
        if (Code(gs[marks[k]]) == ',') continue;
        SetOnly(gs[marks[k]], ',');
        changed = 1;
    }
    return changed;
}

int DropQuotesInNumber(LatinWord* word) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    if (gs.empty()) return 0;
    std::vector<int> codes;
    for (const LatinGlyph* g : gs) codes.push_back(Code(g));
    int digits = 0;
    for (size_t i = 0; i < gs.size(); ++i) {
        const int c = codes[i];
        if (IsDigit(c))
            ++digits;
        else if (!IsNumberMark(c) && c != kApostrophe && c != kDoubleQuote &&
                 !(i == 0 && IsLeadingSign(c)) && !(i + 1 == gs.size() && IsTrailingSign(c)))
            return 0;
    }
    // Feet and inches: 5'11".
    if (digits < kMinQuotedFigures || codes.back() == kDoubleQuote) return 0;
    int dropped = 0;
    for (size_t i = 1; i + 1 < gs.size(); ++i) {
        const int c = codes[i];
        if ((c == kApostrophe || c == kDoubleQuote) && IsDigit(codes[i - 1]) &&
            IsDigit(codes[i + 1])) {
            RemoveLatinGlyph(word, gs[i]);
            ++dropped;
        }
    }
    return dropped > 0 ? 1 : 0;
}

namespace {

// Whether box a lies within box b, grown by kInsideSlack on every side.
constexpr int kInsideSlack = 1;

bool BoxWithin(const LatinGlyph* a, const LatinGlyph* b) {
    return a->left >= b->left - kInsideSlack && a->right <= b->right + kInsideSlack &&
           a->top >= b->top - kInsideSlack && a->bottom <= b->bottom + kInsideSlack;
}

}  // namespace

int DropQuotesInsideFigures(LatinWord* word) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    int dropped = 0;
    for (size_t i = 0; i < gs.size(); ++i) {
        const int c = Code(gs[i]);
        if (c != kApostrophe && c != kDoubleQuote) continue;
        const bool inBefore = i > 0 && IsDigit(Code(gs[i - 1])) && BoxWithin(gs[i], gs[i - 1]);
        const bool inAfter =
            i + 1 < gs.size() && IsDigit(Code(gs[i + 1])) && BoxWithin(gs[i], gs[i + 1]);
        if (!inBefore && !inAfter) continue;
        RemoveLatinGlyph(word, gs[i]);
        ++dropped;
    }
    return dropped > 0 ? 1 : 0;
}

int ReadDateSlashes(LatinWord* word) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const size_t n = gs.size();
    if (n != kShortDateLength && n != kLongDateLength) return 0;
    std::string text;
    for (const LatinGlyph* g : gs) text += static_cast<char>(Code(g));
    for (size_t i = 0; i < n; ++i)
        if (i != kDaySeparator && i != kMonthSeparator && !IsDigit(text[i])) return 0;
    const int a = Code(gs[kDaySeparator]), b = Code(gs[kMonthSeparator]);
    if (!CodeIn(a, kSlashLooks) || !CodeIn(b, kSlashLooks)) return 0;
    const int day = std::stoi(text.substr(0, 2)), month = std::stoi(text.substr(3, 2));
    // Day first or, as some tills print it, month first.
    const bool dayFirst = day >= 1 && day <= kMaxDay && month >= 1 && month <= kMaxMonth;
    const bool monthFirst = day >= 1 && day <= kMaxMonth && month >= 1 && month <= kMaxDay;
    if (!dayFirst && !monthFirst) return 0;
    if (a == '1' && b == '1') {
        const std::string century = text.substr(6, 2);
        if (n != kLongDateLength || (century != "19" && century != "20")) return 0;
    }
    if (a == '/' && b == '/') return 0;
    SetOnly(gs[kDaySeparator], '/');
    SetOnly(gs[kMonthSeparator], '/');
    return 1;
}

int ReadSlashBetweenFigures(LatinWord* word, const LeanReader& lean) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    int changed = 0;
    int figuresLean = 0;
    bool figuresMeasured = false;
    for (size_t i = 1; i + 1 < gs.size(); ++i) {
        if (!CodeIn(Code(gs[i]), kSlashStems) || !IsDigit(Code(gs[i - 1])) ||
            !IsDigit(Code(gs[i + 1])))
            continue;
        const int stem = lean(gs[i]);
        if (stem < kSlashLean) continue;
        // Italic figures lean all alike; a slash leans further than its word's.
        if (!figuresMeasured) {
            std::vector<int> leans;
            for (const LatinGlyph* g : gs)
                if (IsDigit(Code(g))) leans.push_back(lean(g));
            figuresLean = std::max(0, Median(leans));
            figuresMeasured = true;
        }
        if (stem - figuresLean < kSlashLean) continue;
        SetOnly(gs[i], '/');
        changed = 1;
    }
    return changed;
}

int RereadLoneOne(LatinWord* word, const LatinWord* previous, const DigitRereader& read) {
    if ((word->flags & kWordInLexicon) || word->glyphCount != 1 || word->glyphs == nullptr)
        return 0;
    LatinGlyph* g = word->glyphs;
    if (Code(g) != 'l') return 0;
    if (previous != nullptr && previous->glyphs != nullptr) {
        const LatinGlyph* last = previous->glyphs;
        for (int i = 1; i < previous->glyphCount && last->next != nullptr; ++i) last = last->next;
        if (IsDigit(Code(last))) return 0;
    }
    const DigitReread r = read(g);
    if (r.digit != '1' || kMarginDen * r.digitDistance > kMarginNum * r.anyDistance) return 0;
    g->codes[0] = '1';
    g->count = 1;
    return 1;
}

namespace {

constexpr int kMinBaseGlyphs = 3;  // glyphs on the base line a line needs to place it
constexpr int kBaseSlackDiv = 10;  // a foot this share of the glyph height below still stands on it

bool StandsOnBaseLine(int c) {
    return IsDigit(c) || (IsCapital(c) && c != 'Q' && c != 'J') ||
           (c != 0 && std::strchr("abcdefhiklmnorstuvwxz", c) != nullptr);
}

}  // namespace

void LoneSemicolonsToColons(LatinLine* line) {
    std::vector<int> feet, heights;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
        int n = 0;
        for (const LatinGlyph* g = w->glyphs; g != nullptr && n < w->glyphCount; g = g->next, ++n)
            if (g->count > 0 && StandsOnBaseLine(Code(g))) {
                feet.push_back(g->bottom);
                heights.push_back(Height(g));
            }
    }
    if (static_cast<int>(feet.size()) < kMinBaseGlyphs) return;
    const int base = Median(feet);
    const int slack = std::max(1, Median(heights) / kBaseSlackDiv);
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        LatinGlyph* g = w->glyphs;
        for (int n = 1; g != nullptr && n < w->glyphCount; ++n) g = g->next;
        if (g == nullptr || g->count == 0 || Code(g) != ';') continue;
        // A prose semicolon's short comma may end within the slack.
        if (g->bottom > base + (w->glyphCount == 1 ? slack : 0)) continue;
        g->codes[0] = ':';
        g->count = 1;
    }
}

namespace {

// A currency sign's stroke reaches past the digits: a glyph read as '5' or
// '8' before an amount is a sign only when it stands at least an eighth
// taller than its digits.
constexpr int kSignTallNum = 9, kSignTallDen = 8;
constexpr const char* kDollarLookalikes = "sS58";
constexpr size_t kRateDigits = 3;

bool WithinMargin(const PrototypeReread& r) {
    return r.distance != kNoPrototypeDistance &&
           kMarginDen * r.distance <= kMarginNum * r.anyDistance;
}

// "s8.20" -> "$8.20": an amount with two decimals behind a tall first glyph.
int RereadDollar(const std::vector<LatinGlyph*>& gs, const SignRereader& read) {
    const size_t n = gs.size();
    if (n < 4 || std::strchr(kDollarLookalikes, Code(gs[0])) == nullptr) return 0;
    const int point = Code(gs[n - 3]);
    if ((point != '.' && point != ',') || !IsDigit(Code(gs[n - 2])) || !IsDigit(Code(gs[n - 1])))
        return 0;
    int tallest = 0;
    for (size_t i = 1; i < n; ++i) {
        const int c = Code(gs[i]);
        if (IsDigit(c))
            tallest = std::max(tallest, Height(gs[i]));
        else if (c != '.' && c != ',')
            return 0;
    }
    LatinGlyph* g = gs[0];
    // A letter glued to an amount is no word; a digit is, unless it stands
    // out as tall as a sign.
    if (IsDigit(Code(g)) && kSignTallDen * Height(g) < kSignTallNum * tallest) return 0;
    if (!WithinMargin(read({g->left, g->top, g->right, g->bottom}, '$'))) return 0;
    g->codes[0] = '$';
    g->count = 1;
    return 1;
}

// "6x", "6vo" -> "6%": the one or two glyphs after a number's last digit,
// together as tall as that digit, nearer the percent sign than a third past
// the nearest prototype.
int RereadPercent(LatinWord* word, const std::vector<LatinGlyph*>& gs, const SignRereader& read) {
    const size_t n = gs.size();
    size_t last = n;
    for (size_t i = 0; i < n; ++i)
        if (IsDigit(Code(gs[i]))) last = i;
    if (last == n || n - last - 1 < 1 || n - last - 1 > 2) return 0;
    // A rate is a few whole digits ("@6%", "GST6%"); a time or a code
    // ("22:17PM", "12-3A") is none.
    size_t first = last;
    while (first > 0 && IsDigit(Code(gs[first - 1]))) --first;
    if (last - first + 1 > kRateDigits) return 0;
    // A lone one is as often a stroke letter read as a digit ("1ts"), and a
    // letter right before the digits makes a word of them ("Ple8se").
    if (first == last && Code(gs[first]) == '1') return 0;
    if (first > 0 && IsLetter(Code(gs[first - 1]))) return 0;
    for (size_t i = 0; i < first; ++i)
        if (IsDigit(Code(gs[i])) || Code(gs[i]) == ':' || Code(gs[i]) == '-' || Code(gs[i]) == '/')
            return 0;
    // An ordinal's or a plural's ending is text ("3rd", "20's").
    const std::string tail = [&] {
        std::string t;
        for (size_t i = last + 1; i < n; ++i) t += static_cast<char>(Code(gs[i]));
        return t;
    }();
    for (const char* text : {"st", "nd", "rd", "th", "'s", "s"})
        if (tail == text) return 0;
    SignBox box{gs[last + 1]->left, gs[last + 1]->top, gs[last + 1]->right, gs[last + 1]->bottom};
    for (size_t i = last + 1; i < n; ++i) {
        const int c = Code(gs[i]);
        // Capitals and unit letters after a number are a unit or a code
        // ("5PM", "22g", "3pc"), but for the 'x' a percent sign's two rings
        // and stroke make.
        if (c == '%' || c == '#' || IsNumberMark(c) || c == ';' || c == ')' ||
            (IsCapital(c) && c != 'X'))
            return 0;
        if (c != 'x' && c != 'X' && std::strchr(kEdgeUnits, c) != nullptr) return 0;
        box.left = std::min<int>(box.left, gs[i]->left);
        box.top = std::min<int>(box.top, gs[i]->top);
        box.right = std::max<int>(box.right, gs[i]->right);
        box.bottom = std::max<int>(box.bottom, gs[i]->bottom);
    }
    if (kTallDen * (box.bottom - box.top + 1) < kTallNum * Height(gs[last])) return 0;
    if (!WithinMargin(read(box, '%'))) return 0;
    LatinGlyph* g = gs[last + 1];
    g->codes[0] = '%';
    g->count = 1;
    g->left = static_cast<int16_t>(box.left);
    g->top = static_cast<int16_t>(box.top);
    g->bottom = static_cast<int16_t>(box.bottom);
    if (last + 2 < n) MergeInto(word, g, gs[last + 2], true);
    return 1;
}

// A percent sign whose stroke broke between its rings reads as two figures:
// a one-figure rate and the two pieces are three figures. Longer runs are
// years and phone numbers more often than rates.
constexpr size_t kPercentRun = 3;
// The pieces together lie nearer the percent sign than any prototype, and
// within 1.4 times the mean distance of each piece from its nearest digit:
// on the receipts two true figures lie 1.5 to 3 times as far.
constexpr int kPieceRatioNum = 7, kPieceRatioDen = 5;

}  // namespace

int RereadPercentPieces(LatinWord* word, const SignRereader& readSign,
                        const DigitRereader& readDigit) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    size_t end = gs.size();
    while (end > 0 && (Code(gs[end - 1]) == ':' || Code(gs[end - 1]) == ',')) --end;
    size_t first = end;
    while (first > 0 && IsDigit(Code(gs[first - 1]))) --first;
    if (end - first != kPercentRun) return 0;
    // Signs may open a rate ("@6%"); a letter or a number mark before the
    // figures makes a code or an amount of them.
    for (size_t i = 0; i < first; ++i)
        if (IsLatinAlnum(Code(gs[i])) || IsNumberMark(Code(gs[i]))) return 0;
    LatinGlyph* a = gs[end - 2];
    LatinGlyph* b = gs[end - 1];
    const PrototypeReread sign = readSign(
        {a->left, std::min(a->top, b->top), b->right, std::max(a->bottom, b->bottom)}, '%');
    if (sign.distance == kNoPrototypeDistance || sign.distance > sign.anyDistance) return 0;
    const DigitReread ra = readDigit(a), rb = readDigit(b);
    if (ra.digit == 0 || rb.digit == 0) return 0;
    if (2 * kPieceRatioDen * sign.distance > kPieceRatioNum * (ra.digitDistance + rb.digitDistance))
        return 0;
    MergeInto(word, a, b, true);
    SetOnly(a, '%');
    return 1;
}

namespace {

// An at sign of thermal print comes apart into its ring's arcs and its 'a'
// ("(d", "QQ", "(oD", "@>"): up to three glyphs, each reaching into the one
// before it. Together they lie nearer the at sign than any prototype and
// within 1.2 times the mean distance of each piece from its own nearest
// prototype; on the receipts, glyphs that merely touch lie 1.3 to 3 times as
// far.
constexpr size_t kMaxAtPieces = 3;
constexpr int kAtRatioNum = 6, kAtRatioDen = 5;

}  // namespace

int JoinAtSignPieces(LatinWord* word, const SignRereader& read, const LatinLexicon* lexicon) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    // Touching letters of a known word ("white") stay letters.
    if (lexicon != nullptr) {
        std::string text;
        for (const LatinGlyph* g : gs) text += static_cast<char>(LowerLetter(Code(g)));
        if (LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1) return 0;
    }
    int joined = 0;
    for (size_t i = 0; i + 1 < gs.size(); ++i) {
        SignBox box{gs[i]->left, gs[i]->top, gs[i]->right, gs[i]->bottom};
        // Read only once a piece reaches into this glyph: most glyphs stand apart.
        int pieceSum = -1;
        size_t best = 0;
        int64_t bestScore = 0;
        for (size_t k = 2; k <= kMaxAtPieces && i + k <= gs.size(); ++k) {
            const LatinGlyph* g = gs[i + k - 1];
            if (g->left >= gs[i + k - 2]->right) break;
            if (pieceSum < 0) pieceSum = read(box, '@').anyDistance;
            box = {box.left, std::min<int>(box.top, g->top), std::max<int>(box.right, g->right),
                   std::max<int>(box.bottom, g->bottom)};
            pieceSum += read({g->left, g->top, g->right, g->bottom}, '@').anyDistance;
            const PrototypeReread at = read(box, '@');
            if (at.distance == kNoPrototypeDistance || at.distance > at.anyDistance) continue;
            // Distance against the allowance: the smaller, the better the join.
            const int64_t score = static_cast<int64_t>(kAtRatioDen) * at.distance * k -
                                  static_cast<int64_t>(kAtRatioNum) * pieceSum;
            if (score <= 0 && (best == 0 || score < bestScore)) {
                best = k;
                bestScore = score;
            }
        }
        if (best == 0) continue;
        LatinGlyph* first = gs[i];
        for (size_t k = 1; k < best; ++k) MergeInto(word, first, gs[i + k], true);
        SetOnly(first, '@');
        joined = 1;
        break;
    }
    return joined;
}

int RereadTallTildes(LatinWord* word, const SignRereader& read) {
    // A tilde is a wave lying on its side: one standing taller than wide is
    // another mark, most often a receipt's asterisk. A row of tildes turns
    // whole or not at all: the dots of a leader read as tildes of all shapes.
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    auto star = [&](const LatinGlyph* g) {
        return Height(g) > Width(g) + 1 &&
               WithinMargin(read({g->left, g->top, g->right, g->bottom}, '*'));
    };
    int changed = 0;
    for (size_t i = 0; i < gs.size();) {
        if (Code(gs[i]) != '~') {
            ++i;
            continue;
        }
        size_t end = i;
        bool all = true;
        for (; end < gs.size() && Code(gs[end]) == '~'; ++end) all = all && star(gs[end]);
        // Beside small letters a row of tildes is a dotted leader's ("t~t~t").
        const bool besideSmall =
            (i > 0 && IsSmall(Code(gs[i - 1]))) || (end < gs.size() && IsSmall(Code(gs[end])));
        if (all && !besideSmall) {
            for (size_t k = i; k < end; ++k) SetOnly(gs[k], '*');
            changed = 1;
        }
        i = end;
    }
    return changed;
}

int RereadLoneAmpersand(LatinWord* word, const SignRereader& read) {
    if (word->glyphCount != 1 || word->glyphs == nullptr) return 0;
    LatinGlyph* g = word->glyphs;
    // One letter alone is a word only as an article or a pronoun; an
    // ampersand's loops read as a letter or a figure ("stationery h books"),
    // but as tall as a capital and a third as wide at least: never a small
    // letter without ascender, a dotted stem nor any stem. A lone X is a
    // form's check mark or a times sign.
    const int c = Code(g);
    if (!IsLatinAlnum(c) || CodeIn(c, "aAIijXx") || CodeIn(c, kXHeightLetters)) return 0;
    if (3 * (Width(g) + 1) < Height(g)) return 0;
    if (!WithinMargin(read({g->left, g->top, g->right, g->bottom}, '&'))) return 0;
    SetOnly(g, '&');
    return 1;
}

int RereadSignInNumber(LatinWord* word, const SignRereader& read) {
    if (word->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    return RereadDollar(gs, read) + RereadPercent(word, gs, read);
}

namespace {

constexpr size_t kMinLexiconLetters = 4;
constexpr size_t kMaxLexiconLetters = 24;
// Three capitals have too many one-letter neighbours for a free search
// ("OTY": qty, sty, city's stem): a word this short in capitals is mended
// only along the look-alikes of capital print.
constexpr size_t kMinCapitalLetters = 3;
constexpr const char* kCapitalLookAlikes[] = {"QO", "OD0", "IL1", "S$58", "B8R", "G6C", "MHN"};
constexpr const char* kRoundCapitals = "QOD";
// More one-letter neighbours in the lexicon than this and the word says too
// little about which one was printed.
constexpr int kMaxLetterChoices = 4;
// How much farther than the glyph's nearest prototype the letter that makes
// the word may lie: three quarters. The word vouches for the letter, so the
// margin is wider than a digit's in a number; on the real scans the words it
// mends rise up to about this margin and stay level to twice it.
constexpr int kWordMarginNum = 7, kWordMarginDen = 4;

int Upper(int c) { return IsSmall(c) ? c - ('a' - 'A') : c; }

// A G whose bar and spur faded reads O or Q: a weaker likeness than those
// above, taken only when they make no word ("OATE" is date, not gate).
constexpr const char* kFadedCapitalLookAlikes[] = {"GOQ"};

bool InOneGroup(const char* const* groups, size_t count, int read, int capital) {
    for (size_t i = 0; i < count; ++i)
        if (std::strchr(groups[i], read) != nullptr && std::strchr(groups[i], capital) != nullptr)
            return true;
    return false;
}

bool CapitalLookAlike(int read, int capital) {
    return InOneGroup(kCapitalLookAlikes, std::size(kCapitalLookAlikes), read, capital);
}

bool FadedCapitalLookAlike(int read, int capital) {
    return InOneGroup(kFadedCapitalLookAlikes, std::size(kFadedCapitalLookAlikes), read, capital);
}

// Words of five letters or more may take two letters, but only along the
// look-alikes of capital print and the narrow stems of receipt faces, whose
// 't' loses its bar to read 'i' or 'l' ("ToiaI", "Tola1").
constexpr size_t kMinTwoLetters = 5;
constexpr const char* kStemLookAlikes = "iltI1";

bool TwoLetterLookAlike(int read, int letter) {
    return CapitalLookAlike(read, Upper(letter)) ||
           (std::strchr(kStemLookAlikes, read) != nullptr &&
            std::strchr(kStemLookAlikes, letter) != nullptr);
}

}  // namespace

namespace {

// Marks that end words as they are: never a broken letter's remains.
constexpr const char* kWordEndMarks = ".,:!?)'\"";

struct LetterChoice {
    size_t at;
    int letter;
};

enum class Likeness {
    kAny,      // every letter
    kCapital,  // the look-alikes of capital print
    kFaded,    // the weaker look-alikes of faded capitals
};

// The one letter that, put in place of a glyph of [first, first + text's
// length), makes `text` a lexicon word and lies near enough that glyph's
// image; with a likeness other than kAny only such a look-alike of the glyph. At
// `odd` (0 or more) only that glyph may change. False when no letter or more
// than one qualifies.
bool ChooseLetter(const std::vector<LatinGlyph*>& gs, size_t first, const std::string& text,
                  int odd, Likeness likeness, const LatinLexicon* lexicon,
                  const LetterRereader& read, LetterChoice* taken) {
    const size_t n = text.size();
    std::vector<LetterChoice> choices;
    for (size_t at = 0; at < n; ++at) {
        if (odd >= 0 && at != static_cast<size_t>(odd)) continue;
        std::string trial = text;
        for (int c = 'a'; c <= 'z'; ++c) {
            if (c == text[at]) continue;
            const int glyph = Code(gs[first + at]);
            if (likeness == Likeness::kCapital && !CapitalLookAlike(glyph, Upper(c))) continue;
            if (likeness == Likeness::kFaded && !FadedCapitalLookAlike(glyph, Upper(c))) continue;
            trial[at] = static_cast<char>(c);
            if (LexiconLookup(trial.data(), lexicon, static_cast<int>(n)) != 1) continue;
            choices.push_back({at, c});
            if (static_cast<int>(choices.size()) > kMaxLetterChoices) return false;
        }
    }
    bool found = false;
    for (const LetterChoice& choice : choices) {
        const char codes[3] = {static_cast<char>(choice.letter),
                               static_cast<char>(Upper(choice.letter)), 0};
        const PrototypeReread r = read(gs[first + choice.at], codes);
        if (r.distance == kNoPrototypeDistance ||
            kWordMarginDen * r.distance > kWordMarginNum * r.anyDistance)
            continue;
        if (found) return false;
        found = true;
        *taken = choice;
    }
    return found;
}

bool LettersMakeWord(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                     const LatinLexicon* lexicon) {
    std::string text;
    for (size_t i = first; i < end; ++i) text += static_cast<char>(LowerLetter(Code(gs[i])));
    return LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
}

// The letter takes the case of the word's other letters, `capitals` and
// `smalls` of them; a first letter keeps its own ("Total", "TOTAL", "Shell").
void PutLetter(LatinGlyph* g, size_t at, int letter, int capitals, int smalls) {
    const int c = Code(g);
    const bool capital = (capitals > 0 && smalls == 0) || (at == 0 && IsCapital(c) && smalls > 0);
    g->codes[0] = static_cast<int16_t>(capital ? Upper(letter) : letter);
    g->count = 1;
}

// The one-letter mend of the glyphs [first, end): 1 when one glyph changed,
// 0 when nothing did, -1 when the glyphs already make a lexicon word.
int MendLetter(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
               const LatinLexicon* lexicon, const LetterRereader& read) {
    const size_t n = end - first;
    if (n < kMinCapitalLetters || n > kMaxLexiconLetters) return 0;
    std::string text;
    int odd = -1, capitals = 0, smalls = 0;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (IsLetter(c)) {
            capitals += IsCapital(c) ? 1 : 0;
            smalls += IsSmall(c) ? 1 : 0;
        } else if (odd >= 0) {
            return 0;  // two glyphs no letter: a code or a number, no word
        } else {
            odd = static_cast<int>(i - first);
        }
        text += static_cast<char>(LowerLetter(c));
    }
    // Three capitals before a mark that ends no word are a longer word whose
    // last letter broke ("DAT~" is no "OAT"): the caller tries that reading.
    // Three letters in title case ("Oty", "Oue") may mend only their capital,
    // and only a round one, whose tail or straight side a light scan loses;
    // other capitals open names too often ("Hix" is no "Mix").
    const bool shortCapitals = n < kMinLexiconLetters;
    const bool titleCase = capitals == 1 &&
                           std::strchr(kRoundCapitals, Code(gs[first])) != nullptr &&
                           smalls == static_cast<int>(n) - 1;
    if (shortCapitals &&
        ((!titleCase && (smalls > 0 || capitals < 2)) ||
         (end < gs.size() && std::strchr(kWordEndMarks, Code(gs[end])) == nullptr)))
        return 0;
    if (odd < 0 && LexiconLookup(text.data(), lexicon, static_cast<int>(n)) == 1) return -1;
    if (shortCapitals && titleCase) odd = 0;
    // Longer words choose among every letter first; when that leaves no one
    // letter, a glyph of capital print may still have one look-alike that
    // makes a word ("OATE": gate, hate, late, but one date).
    LetterChoice choice{};
    const LetterChoice* taken = nullptr;
    if ((!shortCapitals &&
         ChooseLetter(gs, first, text, odd, Likeness::kAny, lexicon, read, &choice)) ||
        ChooseLetter(gs, first, text, odd, Likeness::kCapital, lexicon, read, &choice) ||
        ChooseLetter(gs, first, text, odd, Likeness::kFaded, lexicon, read, &choice))
        taken = &choice;
    if (taken == nullptr) return 0;
    LatinGlyph* g = gs[first + taken->at];
    PutLetter(g, taken->at, taken->letter, capitals - (IsCapital(Code(g)) ? 1 : 0),
              smalls - (IsSmall(Code(g)) ? 1 : 0));
    return 1;
}

// Two glyphs of [first, end), each read as a look-alike, that together make
// the one lexicon word two such letters make: 1 when they changed.
int MendTwoLetters(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                   const LatinLexicon* lexicon, const LetterRereader& read) {
    const size_t n = end - first;
    if (n < kMinTwoLetters || n > kMaxLexiconLetters) return 0;
    std::string text;
    int capitals = 0, smalls = 0;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLatinAlnum(c) && c != '$') return 0;
        capitals += IsCapital(c) ? 1 : 0;
        smalls += IsSmall(c) ? 1 : 0;
        text += static_cast<char>(LowerLetter(c));
    }
    if (LexiconLookup(text.data(), lexicon, static_cast<int>(n)) == 1) return 0;
    // Each glyph's look-alike letters; a figure or sign that is no look-alike
    // of a letter leaves the word a code.
    std::vector<std::string> alike(n);
    for (size_t at = 0; at < n; ++at) {
        const int c = Code(gs[first + at]);
        for (int l = 'a'; l <= 'z'; ++l)
            if (l != text[at] && TwoLetterLookAlike(c, l)) alike[at] += static_cast<char>(l);
    }
    // Two glyphs no letter make a code, as for one letter ("t0ta1").
    int nonLetters = 0;
    for (size_t at = 0; at < n; ++at) nonLetters += IsLetter(Code(gs[first + at])) ? 0 : 1;
    if (nonLetters > 1) return 0;
    LetterChoice a{}, b{};
    int found = 0;
    std::string trial = text;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            // A glyph that is no letter must be one of the two mended.
            if (nonLetters > 0 && IsLetter(Code(gs[first + i])) && IsLetter(Code(gs[first + j])))
                continue;
            for (char li : alike[i])
                for (char lj : alike[j]) {
                    trial[i] = li, trial[j] = lj;
                    if (LexiconLookup(trial.data(), lexicon, static_cast<int>(n)) != 1) continue;
                    if (++found > 1) return 0;
                    a = {i, li}, b = {j, lj};
                }
            trial[i] = text[i], trial[j] = text[j];
        }
    if (found != 1) return 0;
    for (const LetterChoice* choice : {&a, &b}) {
        const char codes[3] = {static_cast<char>(choice->letter),
                               static_cast<char>(Upper(choice->letter)), 0};
        const PrototypeReread r = read(gs[first + choice->at], codes);
        if (r.distance == kNoPrototypeDistance ||
            kWordMarginDen * r.distance > kWordMarginNum * r.anyDistance)
            return 0;
    }
    for (const LetterChoice* choice : {&a, &b}) {
        const int c = Code(gs[first + choice->at]);
        capitals -= IsCapital(c) ? 1 : 0;
        smalls -= IsSmall(c) ? 1 : 0;
    }
    for (const LetterChoice* choice : {&a, &b})
        PutLetter(gs[first + choice->at], choice->at, choice->letter, capitals, smalls);
    return 1;
}

// An unread glyph at least this many quarters of the x height wide is two
// small letters whose broken hairlines ran into one shape ("col~r" is
// "colour", which one letter would make "color").
constexpr int kLetterPairQuarters = 7;
constexpr size_t kMinPairWordLetters = 3;
// Words that two letters make there, looked at most.
constexpr int kMaxPairChoices = 8;

// The median height of the glyphs of [first, end) read as small letters of
// the x height, 0 with fewer than two (a word of capitals has none).
int XHeightOf(const std::vector<LatinGlyph*>& gs, size_t first, size_t end) {
    std::vector<int> heights;
    for (size_t i = first; i < end; ++i)
        if (std::strchr(kXHeightLetters, Code(gs[i])) != nullptr) heights.push_back(Height(gs[i]));
    if (heights.size() < 2) return 0;
    return Median(heights);
}

// The wide unread glyph of [first, end) read as the two letters that alone
// make the word of the lexicon, each near its half of the glyph's image: 1
// when the word changed.
int MendUnreadPair(LatinWord* word, const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                   const LatinLexicon* lexicon, const LetterRereader& read) {
    const size_t n = end - first;
    if (n < kMinPairWordLetters || n + 1 > kMaxLexiconLetters) return 0;
    size_t odd = end;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLetter(c) && (c != kUnreadableCode || odd != end)) return 0;
        if (!IsLetter(c)) odd = i;
        text += static_cast<char>(LowerLetter(c));
    }
    if (odd == end) return 0;
    const int xHeight = XHeightOf(gs, first, end);
    LatinGlyph* g = gs[odd];
    if (xHeight == 0 || 4 * (Width(g) + 1) < kLetterPairQuarters * xHeight) return 0;
    const size_t at = odd - first;
    std::string trial = text.substr(0, at) + "??" + text.substr(at + 1);
    std::vector<std::pair<int, int>> pairs;
    for (int a = 'a'; a <= 'z'; ++a)
        for (int b = 'a'; b <= 'z'; ++b) {
            trial[at] = static_cast<char>(a), trial[at + 1] = static_cast<char>(b);
            if (LexiconLookup(trial.data(), lexicon, static_cast<int>(trial.size())) != 1) continue;
            pairs.push_back({a, b});
            if (static_cast<int>(pairs.size()) > kMaxPairChoices) return 0;
        }
    const int middle = g->left + (g->right - g->left + 1) / 2;
    LatinGlyph left = *g, right = *g;
    left.right = static_cast<int16_t>(middle - 1);
    right.left = static_cast<int16_t>(middle);
    auto near = [&read](const LatinGlyph* half, int letter) {
        const char codes[3] = {static_cast<char>(letter), static_cast<char>(Upper(letter)), 0};
        const PrototypeReread r = read(half, codes);
        return r.distance != kNoPrototypeDistance &&
               kWordMarginDen * r.distance <= kWordMarginNum * r.anyDistance;
    };
    const std::pair<int, int>* taken = nullptr;
    for (const auto& p : pairs) {
        if (!near(&left, p.first) || !near(&right, p.second)) continue;
        if (taken != nullptr) return 0;
        taken = &p;
    }
    if (taken == nullptr) return 0;
    auto* second = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
    if (second == nullptr) return 0;
    *second = right;
    g->right = left.right;
    SetOnly(g, taken->first);
    SetOnly(second, taken->second);
    second->next = g->next;
    g->next = second;
    ++word->glyphCount;
    return 1;
}

}  // namespace

int RereadLetterForWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read) {
    if (lexicon == nullptr || (word->flags & kWordInLexicon)) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    if (MendUnreadPair(word, gs, first, end, lexicon, read) != 0) return 1;
    // A last letter broken into a mark ("tota;", "TOTA~") ends the letters,
    // and is tried first: the letters before it may make a shorter word of
    // their own ("Tota~" is no "iota").
    const bool brokenLast =
        end < gs.size() && end > first && std::strchr(kWordEndMarks, Code(gs[end])) == nullptr;
    const bool triedLast = brokenLast && !LettersMakeWord(gs, first, end, lexicon);
    if (triedLast && MendLetter(gs, first, end + 1, lexicon, read) == 1) return 1;
    const int mended = MendLetter(gs, first, end, lexicon, read);
    if (mended != 0) return std::max(mended, 0);
    // Too short to be looked up, the letters may still be a word's start
    // ("the>", "Dad~").
    if (brokenLast && !triedLast) return MendLetter(gs, first, end + 1, lexicon, read);
    return MendTwoLetters(gs, first, end, lexicon, read);
}

namespace {

// What a small letter whose hairlines a light scan broke reads as, and the
// letter: an 'f' without its hook reads 't' or, its bar gone too, 'l'; a 'y'
// without its tail 'v'; an 'e' without its bar 'c'; a 'b' whose bowl opened
// 'h'.
struct BrokenLook {
    char read, letter;
};
constexpr BrokenLook kBrokenLooks[] = {{'t', 'f'}, {'l', 'f'}, {'v', 'y'}, {'c', 'e'}, {'h', 'b'}};
constexpr size_t kMinBrokenLetters = 3;
// Two letters make a rare lexicon word by chance too often: a pair of small
// letters mends only into one of the commonest words ("ot" is "of").
constexpr size_t kBrokenPairLetters = 2;
// More doubtful letters than this and the word is no broken print but noise.
constexpr size_t kMaxDoubtfulLetters = 6;
// Worn twins: three letters make a rare word by chance too often, and more
// than two changes find words that were never printed.
constexpr size_t kMinTwinLetters = 4;
constexpr size_t kMaxTwinChanges = 2;

}  // namespace

int BrokenLetterOf(int c) {
    for (const BrokenLook& b : kBrokenLooks)
        if (b.read == c) return b.letter;
    return 0;
}

std::vector<size_t> OnlyMend(const std::string& text, const std::vector<size_t>& places,
                             const std::function<bool(const std::string&)>& isWord) {
    std::vector<size_t> only;
    int found = 0;
    auto tryMend = [&](std::initializer_list<size_t> at) {
        std::string trial = text;
        for (size_t k : at) trial[k] = static_cast<char>(BrokenLetterOf(text[k]));
        if (isWord(trial) && ++found == 1) only.assign(at.begin(), at.end());
    };
    for (size_t a = 0; a < places.size(); ++a) {
        tryMend({places[a]});
        for (size_t b = a + 1; b < places.size(); ++b) tryMend({places[a], places[b]});
    }
    if (found != 1) only.clear();
    return only;
}

namespace {

// The glyphs gs[first, end) are letters that, lower-cased, make a word of the
// lexicon.
bool RunIsWord(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
               const LatinLexicon* lexicon) {
    std::string text;
    for (size_t i = first; i < end; ++i) {
        if (!IsLetter(Code(gs[i]))) return false;
        text += static_cast<char>(LowerLetter(Code(gs[i])));
    }
    return LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
}

// MendBrokenLetters on the letters gs[first, end) of a word.
int MendBrokenRun(const std::vector<LatinGlyph*>& gs, size_t first, size_t end,
                  const LatinLexicon* lexicon, const LetterRereader& read) {
    const size_t n = end - first;
    const bool pair = n == kBrokenPairLetters;
    if ((n < kMinBrokenLetters && !pair) || n > kMaxLexiconLetters) return 0;
    std::string text;
    std::vector<size_t> doubtful;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLetter(c) || (pair && !IsSmallLetter(c))) return 0;
        text += static_cast<char>(LowerLetter(c));
        if (BrokenLetterOf(c) != 0) doubtful.push_back(i - first);
    }
    if (doubtful.empty() || LexiconLookup(text.data(), lexicon, static_cast<int>(n)) == 1) return 0;
    // Every way of mending one or two of the doubtful letters; a word that
    // only one of them makes is the one printed.
    if (doubtful.size() > kMaxDoubtfulLetters) return 0;
    const std::vector<size_t> mended = OnlyMend(text, doubtful, [&](const std::string& trial) {
        return pair ? IsCommonWord(trial.c_str())
                    : LexiconLookup(trial.data(), lexicon, static_cast<int>(n)) == 1;
    });
    if (mended.empty()) return 0;
    for (size_t at : mended) {
        LatinGlyph* g = gs[first + at];
        const int letter = BrokenLetterOf(Code(g));
        const char codes[3] = {static_cast<char>(letter), static_cast<char>(Upper(letter)), 0};
        const PrototypeReread r = read(g, codes);
        if (r.distance == kNoPrototypeDistance ||
            kWordMarginDen * r.distance > kWordMarginNum * r.anyDistance)
            return 0;
    }
    for (size_t at : mended) SetOnly(gs[first + at], BrokenLetterOf(Code(gs[first + at])));
    return 1;
}

// The letters a worn small letter may be besides the one it reads: a 'c'
// whose ball hangs to its middle reads 'e', and an 'e' that lost its bar
// 'c'; an 'f' that lost its hook reads 't' or, its bar gone too, 'l', and a
// 't' that lost its bar 'l'.
const char* WornTwins(int c) {
    switch (c) {
        case 'c':
            return "e";
        case 'e':
            return "c";
        case 'f':
            return "tl";
        case 't':
            return "fl";
        case 'l':
            return "ft";
        default:
            return "";
    }
}

// A word of small letters in worn print that is no lexicon word takes twins
// for one or two of its letters when exactly one change of that many makes a
// lexicon word. Unlike MendBrokenRun the glyph is not read again: the worn
// shape lies nearer its twin's prototypes than its own letter's ("ofliee",
// the c's ball taken for the e's bar), so no distance would let it through.
int TakeWornTwins(LatinWord* word, const LatinLexicon* lexicon) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = WordCore(gs);
    if (end - first < kMinTwinLetters || end - first > kMaxLexiconLetters) return 0;
    std::string text;
    std::vector<size_t> at;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsSmallLetter(c)) return 0;
        if (*WornTwins(c) != 0) at.push_back(i - first);
        text += static_cast<char>(c);
    }
    const int n = static_cast<int>(text.size());
    if (at.empty() || at.size() > kMaxDoubtfulLetters ||
        LexiconLookupWithStem(n, lexicon, text.c_str()) == 1)
        return 0;
    for (size_t changes = 1; changes <= kMaxTwinChanges; ++changes) {
        std::string trial = text, found;
        int words = 0;
        auto tryTrial = [&]() {
            if (LexiconLookup(trial.c_str(), lexicon, n) == 1 && ++words == 1) found = trial;
        };
        for (size_t a = 0; a < at.size(); ++a) {
            for (const char* x = WornTwins(text[at[a]]); *x != 0; ++x) {
                trial[at[a]] = *x;
                if (changes == 1) tryTrial();
                for (size_t b = a + 1; changes == 2 && b < at.size(); ++b) {
                    for (const char* y = WornTwins(text[at[b]]); *y != 0; ++y) {
                        trial[at[b]] = *y;
                        tryTrial();
                    }
                    trial[at[b]] = text[at[b]];
                }
            }
            trial[at[a]] = text[at[a]];
        }
        if (words > 1) return 0;
        if (words == 0) continue;
        for (size_t k : at)
            if (found[k] != text[k]) SetOnly(gs[first + k], found[k]);
        return 1;
    }
    return 0;
}

// A run of '0's and one '1' whose '0' stands well short of the run's tallest
// glyph is no lining figure: worn print reads an 'o' at x height as '0' and a
// stem that lost its bar or hook as '1' ("10" for "to", "01" for "of"). The
// run reads as the one of the commonest words its '0's read as 'o' and its
// '1' as a stem letter make.
constexpr size_t kMaxFigureRun = 3;
constexpr int kShortRoundNum = 4, kShortRoundDen = 5;

int TakeWordOfWornFigures(LatinWord* word) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = WordCore(gs);
    if (end - first < 2 || end - first > kMaxFigureRun) return 0;
    int tallest = 0, shortestRound = 0, stems = 0;
    size_t stem = first;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]), h = Height(gs[i]);
        if (c != '0' && c != '1') return 0;
        tallest = std::max(tallest, h);
        if (c == '0') shortestRound = shortestRound == 0 ? h : std::min(shortestRound, h);
        if (c == '1') ++stems, stem = i;
        text += c == '0' ? 'o' : '1';
    }
    if (stems != 1 || kShortRoundDen * shortestRound >= kShortRoundNum * tallest) return 0;
    std::string found;
    for (const char* x = kStemTwins; *x != 0; ++x) {
        text[stem - first] = *x;
        if (!IsCommonWord(text.c_str())) continue;
        if (!found.empty()) return 0;
        found = text;
    }
    if (found.empty()) return 0;
    for (size_t i = first; i < end; ++i) SetOnly(gs[i], found[i - first]);
    return 1;
}

}  // namespace

int MendBrokenLetters(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read) {
    if (lexicon == nullptr || (word->flags & kWordInLexicon)) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    if (std::none_of(gs.begin() + first, gs.begin() + end,
                     [](const LatinGlyph* g) { return Code(g) == '-'; }))
        return MendBrokenRun(gs, first, end, lexicon, read);
    // The parts of a compound ("cight-hour") mend each as a word of its own,
    // when every part then is a word: in worn print a hyphen inside a word is
    // as often a broken letter's piece ("rec-ords").
    std::vector<LatinGlyph> before;
    for (const LatinGlyph* g : gs) before.push_back(*g);
    int changed = 0;
    bool words = true;
    for (size_t from = first, i = first; i <= end; ++i) {
        if (i < end && Code(gs[i]) != '-') continue;
        changed |= MendBrokenRun(gs, from, i, lexicon, read);
        words = words && (i == from || RunIsWord(gs, from, i, lexicon));
        from = i + 1;
    }
    if (changed != 0 && !words)
        for (size_t i = 0; i < gs.size(); ++i) *gs[i] = before[i];
    return words ? changed : 0;
}

namespace {

// A glyph's lean is measured between its top and its bottom third.
constexpr int kLeanBands = 3;
constexpr int kLeanScale = 100;
constexpr int kMinStemColumnInk = 2;

// The top and the foot of a 'u': a quarter of its rows each, two at least.
constexpr int kJoinBandParts = 4, kMinJoinBandRows = 2;
// The middle third of a 'u''s columns; a speck there is too small to count.
constexpr int kEarBandParts = 3, kMinEarInk = 3;
// A stem's foot: the lowest sixth of its rows, set against the rows between
// its middle and the foot. It stands straight when its edges there move
// right by at most a sixteenth of its height in all, a pixel at text size.
constexpr int kFootParts = 6, kFootSweepParts = 16, kMinStemRows = 3;
// An 'h''s stems are found a third of its height up; its right one rises a
// fifth of its height at least from there and stops a fifth short of its top;
// its shoulder is sought in the rows about that stem's top.
constexpr int kSplitRowThirds = 3, kSplitLegFifths = 5, kShoulderRows = 3;
// A stroke followed row by row has joined an arch, a serif or an ear where
// its run of ink grows past twice its width a third of the way up.
constexpr int kStrokeWidening = 2;
// A bar's stub across a stem shows in two rows at least: a speck is none.
constexpr int kMinStubRows = 2;
// A hookless 'f' rises over the x band by a fifth of it at least (its
// ascender less the hook); its bar's stub is sought from a quarter of the
// band over the x line to an eighth under it.
constexpr int kStemRiseFifths = 5, kBarAboveParts = 4, kBarBelowParts = 8;
// The bar's stub crosses the stem in a quarter of the x band's rows at most;
// a foot's serif, in the band's lowest quarter, crosses it too.
constexpr int kMaxBarParts = 4, kSerifParts = 4;
// An 'e''s aperture: the rows from its middle to three quarters down, where
// an 'o''s right side stands in the box's right quarter.
constexpr int kApertureQuarters = 3, kRightSideParts = 4;
// A stroke's rows: one may cross a speck of a broken hairline, one step back,
// one widen where the thin stroke crossed it.
constexpr int kMaxStrokeFaults = 1;

// Glyph boxes cut out of the packed page (1 = ink, rows of (width + 7) / 8
// bytes) and read against the prototypes of some classes.
class PageRereader {
public:
    PageRereader(const uint8_t* image, int width, int height, LatinState* state)
        : image_(image), width_(width), height_(height), state_(state) {}

    DigitReread Digit(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return {};
        DigitReread r{};
        r.digit =
            NearestDigitPrototype(state_, packed_.data(), w, h, &r.digitDistance, &r.anyDistance);
        return r;
    }

    // How far right of its bottom third's ink the glyph's top third's lies,
    // in hundredths of its height: a slash leans right, a '1' (its flag out
    // to the left) and an 'l' do not.
    int Lean(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return 0;
        const int band = h / kLeanBands;
        if (band < 1) return 0;
        const int stride = (w + 7) / 8;
        auto meanX = [&](int from, int to, long* sum) {
            long n = 0;
            *sum = 0;
            for (int y = from; y < to; ++y)
                for (int x = 0; x < w; ++x)
                    if (Pixel(packed_.data(), stride, y, x)) *sum += x, ++n;
            return n;
        };
        long top = 0, bottom = 0;
        const long nTop = meanX(0, band, &top), nBottom = meanX(h - band, h, &bottom);
        if (nTop == 0 || nBottom == 0) return 0;
        return static_cast<int>((top * nBottom - bottom * nTop) * kLeanScale /
                                (nTop * nBottom * h));
    }

    PrototypeReread Among(int left, int top, int right, int bottom, const char* codes) {
        int w = 0, h = 0;
        if (!Cut(left, top, right, bottom, &w, &h)) return {kNoPrototypeDistance, 0};
        PrototypeReread r{};
        NearestPrototypeOf(state_, packed_.data(), w, h, codes, &r.distance, &r.anyDistance);
        return r;
    }

    // A column with fewer ink pixels than kMinStemColumnInk is blank: a speck
    // does not bridge two stems.
    StemGap Stems(const LatinGlyph* g) {
        StemGap s{0, 0, 0};
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return s;
        const int stride = (w + 7) / 8;
        auto inked = [&](int x) {
            int ink = 0;
            for (int y = 0; y < h && ink < kMinStemColumnInk; ++y)
                ink += Pixel(packed_.data(), stride, y, x) ? 1 : 0;
            return ink >= kMinStemColumnInk;
        };
        int x = 0;
        while (x < w && !inked(x)) ++x;
        const int stemLeft = x;
        while (x < w && inked(x)) ++x;
        const int gapLeft = x;
        while (x < w && !inked(x)) ++x;
        if (x == w) return s;
        // The stem's width across its middle row: a serif widens its
        // columns, not its stroke.
        int run = 0;
        for (int c = stemLeft; c < gapLeft; ++c) {
            run = Pixel(packed_.data(), stride, h / 2, c) ? run + 1 : 0;
            s.stem = std::max(s.stem, run);
        }
        if (s.stem == 0) s.stem = gapLeft - stemLeft;
        s.at = gapLeft + std::max(0, -g->left);  // from the glyph's own left edge
        s.gap = x - gapLeft;
        return s;
    }

    // A 'u' or 'n' shaped as an 'n': a row of its top inked across half its
    // width, none of its foot. An 'h' with no shoulder (SplitH).
    bool Open(const LatinGlyph* g) {
        if (Code(g) == 'h') return SplitH(g);
        if (Code(g) == 'm') return ClearFirstStem(g);
        if (Code(g) != 'u' && Code(g) != 'n') return false;
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        auto spanned = [&](int from, int to) {
            for (int y = from; y < to; ++y) {
                int run = 0;
                for (int x = 0; x < w; ++x) {
                    run = Pixel(packed_.data(), stride, y, x) ? run + 1 : 0;
                    if (2 * run >= w) return true;
                }
            }
            return false;
        };
        const int rows = std::max(kMinJoinBandRows, h / kJoinBandParts);
        if (spanned(0, rows) && !spanned(h - rows, h)) return true;
        if (Code(g) != 'u') return false;
        // Worn thin, a 'u' keeps no foot, but nothing of it stands between
        // its stems at the top: ink there is an 'r''s ear beside an 'i'.
        auto middleInk = [&](int from, int to) {
            int ink = 0;
            for (int y = from; y < to; ++y)
                for (int x = w / kEarBandParts; x < w - w / kEarBandParts; ++x)
                    ink += Pixel(packed_.data(), stride, y, x) ? 1 : 0;
            return ink;
        };
        return middleInk(0, rows) >= kMinEarInk && middleInk(h - rows, h) < kMinEarInk;
    }

    // A 't' sweeps right into its tail at the base line, the foot of its
    // stem curling away from its left edge; an 'f' stands on its stem, or on
    // a serif out to both sides. A stem leaning back towards its foot (an
    // italic's) leaves its edges no line to be measured against.
    bool StraightFoot(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        // The first run of ink from the left of each row: the stem's, with
        // what it carries there.
        std::vector<int> lefts(h, -1), rights(h, -1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const bool ink = Pixel(packed_.data(), stride, y, x);
                if (ink && lefts[y] < 0) lefts[y] = x;
                if (ink) rights[y] = x;
                if (!ink && lefts[y] >= 0) break;
            }
        const int foot = std::max(1, h / kFootParts);
        std::vector<int> stemLefts, stemRights;
        for (int y = h / 2; y < h - foot; ++y)
            if (lefts[y] >= 0) stemLefts.push_back(lefts[y]), stemRights.push_back(rights[y]);
        const int n = static_cast<int>(stemLefts.size());
        if (n < kMinStemRows) return false;
        const int third = n / 3;
        std::vector<int> upper(stemLefts.begin(), stemLefts.begin() + third);
        std::vector<int> lower(stemLefts.end() - third, stemLefts.end());
        if (Median(upper) > Median(lower)) return false;
        int footRight = -1, lowestLeft = -1;
        for (int y = h - foot; y < h; ++y)
            if (lefts[y] >= 0) footRight = std::max(footRight, rights[y]), lowestLeft = lefts[y];
        if (footRight < 0) return false;
        const int sweep = footRight - Median(stemRights) + lowestLeft - Median(stemLefts);
        return kFootSweepParts * sweep <= h;
    }

    // A stem of the glyph just cut (w by h): a run of ink across it a third
    // of its height up (a speck is none), `row`, followed up through its own
    // columns to its `top`, and as a stroke (StemStroke).
    struct StemRun {
        int left, right, row, top;
        StemStroke stroke;
    };
    std::vector<StemRun> StemRuns(int w, int h) {
        const int stride = (w + 7) / 8;
        auto ink = [&](int y, int x) { return Pixel(packed_.data(), stride, y, x); };
        const int row = h - 1 - h / kSplitRowThirds;
        std::vector<StemRun> stems;
        for (int x = 0; x < w; ++x) {
            if (!ink(row, x) || (x > 0 && ink(row, x - 1))) continue;
            int end = x;
            while (end + 1 < w && ink(row, end + 1)) ++end;
            if (end - x + 1 < kMinStemColumnInk) continue;
            int top = row;
            for (bool inked = true; inked && top > 0;) {
                inked = false;
                for (int c = x; c <= end && !inked; ++c) inked = ink(top - 1, c);
                if (inked) --top;
            }
            // As a stroke: through the ink touching it row by row, until it
            // widens into what it joins.
            const int widest = kStrokeWidening * (end - x + 1);
            auto follow = [&](int step) {
                std::vector<int> middles;
                int l = x, r = end;
                for (int next = row + step; next >= 0 && next < h; next += step) {
                    int nl = -1, nr = -1;
                    for (int c = std::max(0, l - 1); c <= std::min(w - 1, r + 1); ++c)
                        if (ink(next, c)) nr = c, nl = nl < 0 ? c : nl;
                    if (nl < 0) break;
                    while (nl > 0 && ink(next, nl - 1)) --nl;
                    while (nr + 1 < w && ink(next, nr + 1)) ++nr;
                    if (nr - nl + 1 > widest) break;
                    l = nl, r = nr;
                    middles.push_back(l + r);
                }
                return middles;
            };
            std::vector<int> middles = follow(-1);
            std::reverse(middles.begin(), middles.end());
            const int from = row - static_cast<int>(middles.size());
            middles.push_back(x + end);
            const std::vector<int> lower = follow(1);
            middles.insert(middles.end(), lower.begin(), lower.end());
            const int to = row + static_cast<int>(lower.size());
            stems.push_back({x, end, row, top, {top, from, to, std::move(middles)}});
        }
        return stems;
    }
    // An 'm''s arches leave each stem at the top and come down into the next,
    // which still bends towards the stem before where the hairline broke; the
    // two arches are drawn alike and wear alike. A first stem standing clear
    // of the middle one (a blank column between, the middle one straight to
    // its top) beside an arch that holds, or its stub, is a dotless 'i'
    // beside an 'n'.
    bool ClearFirstStem(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        auto ink = [&](int y, int x) { return Pixel(packed_.data(), stride, y, x); };
        const std::vector<StemRun> stems = StemRuns(w, h);
        if (stems.size() != 3) return false;
        // How far the next stem's top reaches back towards the stem before
        // (-1: a blank column between them, or ink joins them).
        auto reach = [&](const StemRun& stem, const StemRun& next) {
            bool gap = false;
            for (int x = stem.right + 1; x < next.left && !gap; ++x) {
                gap = true;
                for (int y = 0; y < h && gap; ++y) gap = !ink(y, x);
            }
            if (!gap) return -1;
            int most = 0;
            for (int y = std::max(0, next.top - 1); y < std::min(h, next.top + kShoulderRows);
                 ++y) {
                bool inked = false;
                for (int x = next.left; x <= next.right && !inked; ++x) inked = ink(y, x);
                if (!inked) continue;
                int x = next.left;
                while (x - 1 > stem.right && ink(y, x - 1)) --x;
                most = std::max(most, next.left - x);
            }
            return most;
        };
        const int first = reach(stems[0], stems[1]), second = reach(stems[1], stems[2]);
        const int leg = stems[1].right - stems[1].left + 1;
        const int shoulder = stems[2].right - stems[2].left + 1;
        return first >= 0 && 2 * first < leg && (second < 0 || second >= shoulder) &&
               StraightFoot(g);
    }

    // A stem of the x band: neither a speck nor one as tall as the glyph.
    static bool XBandLeg(const StemRun& s, int h) {
        return kSplitLegFifths * (s.row - s.top) >= h && kSplitLegFifths * s.top >= h;
    }

    // An 'h''s right stem grows out of its shoulder: worn to the stems, its
    // top still bends towards the left one. A stem standing straight to its
    // top, clear of the left one, is an 'i' (or a 'u''s) beside an 'l'.
    bool SplitH(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        auto ink = [&](int y, int x) { return Pixel(packed_.data(), stride, y, x); };
        const std::vector<StemRun> stems = StemRuns(w, h);
        if (stems.size() != 2 || !XBandLeg(stems[1], h)) return false;
        const int stemRight = stems[0].right, legLeft = stems[1].left, legRight = stems[1].right;
        const int top = stems[1].top;
        auto legInked = [&](int y) {
            for (int x = legLeft; x <= legRight; ++x)
                if (ink(y, x)) return true;
            return false;
        };
        const int leg = legRight - legLeft + 1;
        int reach = 0, between = 0;
        for (int y = std::max(0, top - 1); y < std::min(h, top + kShoulderRows); ++y) {
            int x = legLeft;
            while (legInked(y) && x - 1 > stemRight && ink(y, x - 1)) --x;
            reach = std::max(reach, legLeft - x);
            for (int c = stemRight + 1; c < legLeft; ++c) between += ink(y, c) ? 1 : 0;
        }
        return 2 * reach < leg && between <= leg;
    }

    // An 'f' whose bar wore short and whose hook wore away or broke off,
    // beside a dotless 'i', reads 'h': a tall stem and one of the x band, but
    // no shoulder joins them (a blank column runs down between), and the tall
    // one carries the stub of a bar across it at the x line, where the short
    // one tops out. An 'h''s shoulder leaves its stem on the right only and
    // reaches the other.
    bool BarredPair(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        auto ink = [&](int y, int x) { return Pixel(packed_.data(), stride, y, x); };
        const std::vector<StemRun> stems = StemRuns(w, h);
        if (stems.size() != 2) return false;
        const int stemLeft = stems[0].left, stemRight = stems[0].right;
        const int legLeft = stems[1].left, legRight = stems[1].right, top = stems[1].top;
        auto blankColumn = [&](int x) {
            for (int y = 0; y < h; ++y)
                if (ink(y, x)) return false;
            return true;
        };
        int gap = -1;
        for (int x = stemRight + 1; x < legLeft && gap < 0; ++x)
            if (blankColumn(x)) gap = x;
        if (gap < 0 || !XBandLeg(stems[1], h)) return false;
        // The bar's stub: the stem's run of ink reaches out past it to the
        // left, where an 'h' or 'l' has nothing, in the rows about the short
        // stem's top (a neighbour's ink in the box stands apart); a stem's
        // wobble is as wide, so on the left alone it takes one row more.
        int stubRows = 0, crossRows = 0;
        for (int y = std::max(0, top - 1); y < std::min(h, top + kShoulderRows); ++y) {
            int x = (stemLeft + stemRight) / 2;
            if (!ink(y, x)) continue;
            int left = x, right = x;
            while (left > 0 && ink(y, left - 1)) --left;
            while (right + 1 < gap && ink(y, right + 1)) ++right;
            // Ink on past the box's left edge is a neighbour's bar ("th").
            const int pageX = std::max<int>(0, g->left) - 1;
            if (left == 0 && pageX >= 0 && PageInk(pageX, std::max<int>(0, g->top) + y)) continue;
            if (left < stemLeft) ++stubRows, crossRows += right > stemRight ? 1 : 0;
        }
        if (crossRows < kMinStubRows && stubRows <= kMinStubRows) return false;
        // What is left of the hook reaching over the short stem, wider than
        // a dot; else a 't''s foot curls into its tail where an 'f' stands
        // straight.
        const int leg = legRight - legLeft + 1;
        for (int y = 0; y + 1 < top; ++y) {
            int from = -1;
            for (int x = gap; x <= legRight; ++x) {
                if (!ink(y, x)) {
                    from = -1;
                    continue;
                }
                if (from < 0) from = x;
                if (x == legRight && legLeft - from >= leg) return true;
            }
        }
        return StraightFoot(g);
    }

    // The thin strokes of a high-contrast face wear away first: an 'x', 'v'
    // or 'y' keeps its thick stroke falling from the x line to the base line,
    // an 'M' its first diagonal, while an 's' keeps its spine between the
    // stubs of its bowls, short of both lines and flat across its middle.
    // The rows the glyph's largest piece of ink spans where that piece is one
    // such stroke: one run of ink a row, stepping right row by row across the
    // glyph, no run across its middle half wider than half the glyph
    // (kMaxStrokeFaults rows aside); 0 where it is none.
    int FallingStroke(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return 0;
        const std::vector<int> piece = LargestPiece(w, h);
        std::vector<int> lefts, rights;
        int crossed = 0, backed = 0;
        for (int y = 0; y < h; ++y) {
            int left = -1, right = -1, runs = 0;
            for (int x = 0; x < w; ++x) {
                if (!piece[y * w + x]) continue;
                if (x == 0 || !piece[y * w + x - 1]) ++runs;
                if (left < 0) left = x;
                right = x;
            }
            if (left < 0) continue;
            crossed += runs > 1 ? 1 : 0;
            // A pixel's wobble is the edge's own.
            if (!lefts.empty() && (left < lefts.back() - 1 || right < rights.back() - 1)) ++backed;
            lefts.push_back(left), rights.push_back(right);
        }
        if (lefts.empty() || crossed > kMaxStrokeFaults || backed > kMaxStrokeFaults) return 0;
        // Serifs widen a stroke's ends; an 's''s spine lies flat across its
        // middle.
        const int rows = static_cast<int>(lefts.size());
        int wide = 0;
        for (int i = rows / 4; i < rows - rows / 4; ++i)
            wide += 2 * (rights[i] - lefts[i] + 1) > w ? 1 : 0;
        if (wide > kMaxStrokeFaults) return 0;
        std::vector<int> widths(lefts.size());
        for (size_t i = 0; i < lefts.size(); ++i) widths[i] = rights[i] - lefts[i] + 1;
        const int thick = Median(widths);
        // Its middle crosses from the glyph's left to its right but for a
        // stroke's width.
        const int travel = (lefts.back() + rights.back() - lefts.front() - rights.front()) / 2;
        if (2 * travel < w - thick) return 0;
        return static_cast<int>(lefts.size());
    }

    // An 'f' read 'l' or 'i' once its hook wore away: one stem, rising over
    // the x band, whose run of ink reaches past both its edges in the rows
    // about the x line (the bar's stub, worn short). An 'l' keeps its width
    // from under its top serif down to its foot, an 'i' stops at the x line.
    bool BarredStem(const LatinGlyph* g, int xHeight) {
        int w = 0, h = 0;
        if (xHeight <= 0 || !Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const std::vector<StemRun> stems = StemRuns(w, h);
        const int xLine = h - xHeight;  // the glyph stands on the base line
        if (stems.size() != 1 || kStemRiseFifths * (xLine - stems[0].top) < xHeight) return false;
        const int stemLeft = stems[0].left, stemRight = stems[0].right;
        const int middle = (stemLeft + stemRight) / 2;
        const int stride = (w + 7) / 8;
        auto ink = [&](int y, int x) { return Pixel(packed_.data(), stride, y, x); };
        // Whether row y's run of ink through the stem reaches past both its
        // edges; ink on past the box's edge is a neighbour's, run into it.
        auto crosses = [&](int y) {
            if (!ink(y, middle)) return false;
            int left = middle, right = middle;
            while (left > 0 && ink(y, left - 1)) --left;
            while (right + 1 < w && ink(y, right + 1)) ++right;
            const int pageY = std::max<int>(0, g->top) + y;
            if ((left == 0 && PageInk(std::max<int>(0, g->left) - 1, pageY)) ||
                (right == w - 1 && PageInk(std::max<int>(0, g->left) + w, pageY)))
                return false;
            return left < stemLeft && right > stemRight;
        };
        // The bar is all that crosses the stem above its foot: a stem wider
        // there over more rows is an 'l' worn or scanned thick.
        int barRows = 0, crossRows = 0;
        const int from = xLine - xHeight / kBarAboveParts, to = xLine + xHeight / kBarBelowParts;
        for (int y = stems[0].top; y < h - xHeight / kSerifParts; ++y)
            if (crosses(y)) {
                ++crossRows;
                barRows += y >= from && y <= to ? 1 : 0;
            }
        return barRows >= kMinStubRows && kMaxBarParts * crossRows <= xHeight;
    }

    // A round glyph whose right side runs down through the lower middle of
    // its height: an 'o' worn to its two sides, where an 'e' (or a 'c')
    // stands open between its bar and its lower terminal.
    bool RoundRight(const LatinGlyph* g) {
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return false;
        const int stride = (w + 7) / 8;
        const int side = std::max(1, w / kRightSideParts);
        for (int y = h / 2; y <= h * kApertureQuarters / 4; ++y) {
            bool inked = false;
            for (int x = w - side; x < w && !inked; ++x)
                inked = Pixel(packed_.data(), stride, y, x);
            if (!inked) return false;
        }
        return true;
    }

    // Each stem (StemRuns).
    std::vector<StemStroke> StemStrokes(const LatinGlyph* g) {
        std::vector<StemStroke> strokes;
        int w = 0, h = 0;
        if (!Cut(g->left, g->top, g->right, g->bottom, &w, &h)) return strokes;
        std::vector<int> sizes;
        const std::vector<int> pieces = Pieces(w, h, &sizes);
        for (StemRun& s : StemRuns(w, h)) {
            s.stroke.piece = pieces[s.row * w + s.left];
            strokes.push_back(std::move(s.stroke));
        }
        return strokes;
    }

    bool Project(int left, int top, int right, int bottom, uint8_t projected[kLatinVectorBytes]) {
        int w = 0, h = 0;
        if (!Cut(left, top, right, bottom, &w, &h)) return false;
        int inkWidth = 0, inkHeight = 0;
        ExtractLatinFeatures(state_, packed_.data(), w, h, projected, &inkWidth, &inkHeight);
        return true;
    }

private:
    // The glyph just cut (w by h) with only its largest piece of ink, pieces
    // joined corner to corner: a worn letter's specks stand apart.
    std::vector<int> LargestPiece(int w, int h) {
        std::vector<int> sizes;
        std::vector<int> label = Pieces(w, h, &sizes);
        const int largest =
            static_cast<int>(std::max_element(sizes.begin(), sizes.end()) - sizes.begin());
        for (int& l : label) l = l == largest && largest != 0 ? 1 : 0;
        return label;
    }

    // The glyph just cut (w by h), each pixel labelled by its piece of ink
    // (pieces joined corner to corner, from 1; 0 for no ink), and the pieces'
    // sizes by label.
    std::vector<int> Pieces(int w, int h, std::vector<int>* sizesOut) {
        const int stride = (w + 7) / 8;
        std::vector<int> label(static_cast<size_t>(w) * h, 0);
        std::vector<int>& sizes = *sizesOut;
        std::vector<int> stack;
        sizes.assign(1, 0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (!Pixel(packed_.data(), stride, y, x) || label[y * w + x] != 0) continue;
                const int id = static_cast<int>(sizes.size());
                sizes.push_back(0);
                label[y * w + x] = id;
                stack.push_back(y * w + x);
                while (!stack.empty()) {
                    const int at = stack.back();
                    stack.pop_back();
                    ++sizes[id];
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int ny = at / w + dy, nx = at % w + dx;
                            if (ny < 0 || nx < 0 || ny >= h || nx >= w || label[ny * w + nx] != 0 ||
                                !Pixel(packed_.data(), stride, ny, nx))
                                continue;
                            label[ny * w + nx] = id;
                            stack.push_back(ny * w + nx);
                        }
                }
            }
        return label;
    }

    bool PageInk(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ &&
               Pixel(image_, (width_ + 7) / 8, y, x);
    }

    // False when nothing of the box lies on the page.
    bool Cut(int boxLeft, int boxTop, int boxRight, int boxBottom, int* w, int* h) {
        const int left = std::max(0, boxLeft), right = std::min(width_ - 1, boxRight);
        const int top = std::max(0, boxTop), bottom = std::min(height_ - 1, boxBottom);
        if (right < left || bottom < top) return false;
        *w = right - left + 1;
        *h = bottom - top + 1;
        const int stride = (width_ + 7) / 8, rowBytes = (*w + 7) / 8;
        packed_.assign(static_cast<size_t>(rowBytes) * *h, 0);
        OrBitRect(image_, stride, top, bottom, left, right, packed_.data(), rowBytes, 0, 0);
        return true;
    }

    const uint8_t* image_;
    int width_, height_;
    LatinState* state_;
    std::vector<uint8_t> packed_;
};

template <typename Fn>
void ForEachWord(LatinRegion* regions, Fn fn) {
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) fn(w);
}

}  // namespace

void RereadLettersInNumbers(LatinRegion* regions, const uint8_t* image, int width, int height,
                            LatinState* state) {
    if (image == nullptr) return;
    PageRereader page(image, width, height, state);
    auto read = [&page](const LatinGlyph* g) { return page.Digit(g); };
    auto lean = [&page](const LatinGlyph* g) { return page.Lean(g); };
    auto readSign = [&page](const SignBox& b, int code) {
        const char codes[2] = {static_cast<char>(code), 0};
        return page.Among(b.left, b.top, b.right, b.bottom, codes);
    };
    ForEachWord(regions, [&](LatinWord* w) {
        RereadTallTildes(w, readSign);
        RereadLoneAmpersand(w, readSign);
        JoinAtSignPieces(w, readSign, state->engine.lexicon);
        RereadPercentPieces(w, readSign, read);
        RereadSignInNumber(w, readSign);
        RereadLetterInNumber(w, read);
        RereadLettersInFigureRun(w, read);
        RereadAmountDecimals(w, read);
        DropQuotesInsideFigures(w);
        DropQuotesInNumber(w);
        CommasBetweenFigureGroups(w);
        ReadDateSlashes(w);
        ReadSlashBetweenFigures(w, lean);
    });
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
            const LatinWord* previous = nullptr;
            for (LatinWord* w = line->words; w != nullptr; previous = w, w = w->next)
                RereadLoneOne(w, previous, read);
        }
}

namespace {

// Two letters whose thin strokes a light scan wore away and whose stems then
// read as one letter: the arch of an 'n' broken and the dot of an 'i' gone
// leave three stems read 'm' ("readmg", "mormng"); an 'i' without its dot
// beside an 'l' reads 'h' ("hght"); an 'a' whose bowl wore away leaves a stem
// that runs with an 'n' into an 'm' too ("md"), taken only where a stem gap
// shows two letters and no other split makes a word. `split` is the share of
// the glyph's width, in sixths, that the first letter takes: a dotless stem a
// third of an 'm', the two stems of an 'h' half each.
struct WornPair {
    char read;
    const char* letters;
    int split;
    bool apartOnly;
};
constexpr WornPair kWornPairs[] = {
    {'m', "in", 2, false}, {'m', "ni", 4, false}, {'h', "li", 3, false}, {'m', "an", 2, true}};
constexpr int kWornSplitParts = 6;
// A stem parted from the rest by blank columns at least four fifths its
// width stands apart as a letter of its own: a broken hairline leaves a
// narrower gap.
constexpr int kApartGapNum = 4, kApartGapDen = 5;
constexpr int kMinApartGap = 2;
constexpr size_t kMaxCommonSplitLetters = 3;

bool StemStandsApart(const LatinGlyph* g, const StemGapReader& gapOf) {
    const StemGap s = gapOf(g);
    return s.gap >= kMinApartGap && s.gap * kApartGapDen >= s.stem * kApartGapNum;
}

}  // namespace

int SplitWornLetter(LatinWord* word, const LatinLexicon* lexicon, const StemGapReader* gapOf) {
    if (lexicon == nullptr || (word->flags & kWordInLexicon)) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    const size_t n = end - first;
    // Three letters are as often a unit or an abbreviation ("gms"): a shorter
    // word splits only where the stems show two letters.
    const bool apart = n < kMinLexiconLetters;
    if (n == 0 || (apart && gapOf == nullptr) || n + 1 > kMaxLexiconLetters) return 0;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        // A capital opens a word in title case ("Roundmg").
        if (!IsSmall(c) && !(i == first && IsCapital(c))) return 0;
        text += static_cast<char>(LowerLetter(c));
    }
    if (LexiconLookup(text.data(), lexicon, static_cast<int>(n)) == 1) return 0;
    // A short word's rare lexicon entries ("ind") and what a lost bowl makes
    // are too likely by chance: only the commonest words are taken there.
    auto isWord = [&](const std::string& trial, const WornPair& p) {
        if (p.apartOnly || trial.size() <= kMaxCommonSplitLetters)
            return IsCommonWord(trial.c_str());
        return LexiconLookup(trial.data(), lexicon, static_cast<int>(trial.size())) == 1;
    };
    // Only a word that one split alone makes is taken.
    size_t at = 0;
    const WornPair* pair = nullptr;
    int found = 0;
    for (bool lastResort : {false, true}) {
        for (size_t k = 0; k < n; ++k)
            for (const WornPair& p : kWornPairs) {
                if (text[k] != p.read || p.apartOnly != lastResort || (p.apartOnly && !apart))
                    continue;
                if (!isWord(text.substr(0, k) + p.letters + text.substr(k + 1), p)) continue;
                // A capital's stems stand apart by design ("M").
                if (apart &&
                    (!IsSmall(Code(gs[first + k])) || !StemStandsApart(gs[first + k], *gapOf)))
                    continue;
                at = k;
                pair = &p;
                if (++found > 1) return 0;
            }
        if (found == 1) break;
    }
    if (found != 1) return 0;
    LatinGlyph* g = gs[first + at];
    auto* right = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
    if (right == nullptr) return 0;
    *right = *g;
    int split = g->left + (g->right - g->left + 1) * pair->split / kWornSplitParts;
    if (apart) {
        const StemGap s = (*gapOf)(g);
        split = g->left + s.at + s.gap / 2;
    }
    g->right = static_cast<int16_t>(split - 1);
    right->left = static_cast<int16_t>(split);
    SetOnly(g, pair->letters[0]);
    SetOnly(right, pair->letters[1]);
    g->next = right;
    ++word->glyphCount;
    return 1;
}

namespace {

// One letter whose thin strokes a light scan wore away, read as two glyphs: an
// 'M' whose second diagonal broke reads "Nl", a 'u' whose foot broke "ti" (a
// worn 'm' as "nl" is too like a name's letters: "Menlo"), an 'a' whose bowl
// broke a mark or a 'c' and its stem (";i", ";.", "*i", "ci", or "~i" with the
// bowl unread), an 'o' whose hairlines broke "c)", "c," or ",,", an 'e' whose
// bar broke its bowl and the bar's stub ("c'", "c-", "t-", "t'", or "~'" with
// the bowl unread). A round letter's bowl with stubs of its hairlines reads as
// the euro sign, alone or beside the stub; the thick stroke of an 'x', 'v' or
// 'w' whose thin ones broke away as a backslash, alone or beside the rest of
// the 'w' ("\v", "\s", "\,", ",v", or "vs" and "vv" with the first thick stroke
// read as a 'v'); an 'l' whose serifs broke as a bracket, an 'L' whose foot
// broke off as a stem and a stop, or wore away to a stem; a 'C' whose upper
// serif came loose as a bracket and a quote ("('ouncil").
struct WornSplit {
    const char* read;
    char letter;
};
constexpr char kEuro[] = "\x80";
constexpr char kBackslash[] = "\\";
constexpr WornSplit kWornSplits[] = {
    {"Nl", 'M'},       {"ti", 'u'},  {"ci", 'a'},    {";i", 'a'},       {"~i", 'a'},
    {"*i", 'a'},       {";.", 'a'},  {"\x80i", 'a'}, {"c)", 'o'},       {"c,", 'o'},
    {",,", 'o'},       {"~)", 'o'},  {"\x80)", 'o'}, {"c'", 'e'},       {"c-", 'e'},
    {"t-", 'e'},       {"t'", 'e'},  {"~'", 'e'},    {"\x80'", 'e'},    {"\x80-", 'e'},
    {kEuro, 'e'},      {kEuro, 'c'}, {kEuro, 'o'},   {kBackslash, 'x'}, {kBackslash, 'v'},
    {kBackslash, 'w'}, {"\\v", 'w'}, {"\\s", 'w'},   {"\\\\", 'w'},     {",v", 'w'},
    {"vs", 'w'},       {"vv", 'w'},  {"\\,", 'w'},   {"[", 'l'},        {"I.", 'L'},
    {"l.", 'L'},       {"I", 'L'},   {"i", 'L'},     {"('", 'C'}};

// The glyph codes of `codes` between leading and trailing marks, lower-cased,
// when they are all letters; empty otherwise.
std::string LetterCore(const std::string& codes) {
    size_t first = 0, end = codes.size();
    while (first < end && !IsLatinAlnum(static_cast<uint8_t>(codes[first]))) ++first;
    while (end > first && !IsLatinAlnum(static_cast<uint8_t>(codes[end - 1]))) --end;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = static_cast<uint8_t>(codes[i]);
        if (!IsLetter(c)) return std::string();
        text += static_cast<char>(LowerLetter(c));
    }
    return text;
}

}  // namespace

int MergeWornPair(LatinWord* word, const LatinLexicon* lexicon) {
    if (lexicon == nullptr || (word->flags & kWordInLexicon)) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    std::string codes;
    for (const LatinGlyph* g : gs) codes += static_cast<char>(Code(g));
    auto known = [lexicon](const std::string& t) {
        return t.size() >= kMinLexiconLetters &&
               LexiconLookup(t.data(), lexicon, static_cast<int>(t.size())) == 1;
    };
    // A word the lexicon knows as read stays; a mark inside one is no word.
    const std::string core = LetterCore(codes);
    if (known(core)) return 0;
    // Only a word that one merge alone makes is taken.
    size_t at = 0;
    char letter = 0;
    int found = 0;
    size_t span = 0;
    for (size_t k = 0; k < codes.size(); ++k)
        for (const WornSplit& w : kWornSplits) {
            const size_t n = std::strlen(w.read);
            if (codes.compare(k, n, w.read) != 0) continue;
            // A stem alone is a capital only where a word starts ("Iibrary").
            if (n == 1 && w.letter == 'L' && k != 0) continue;
            if (!known(LetterCore(codes.substr(0, k) + w.letter + codes.substr(k + n)))) continue;
            at = k;
            span = n;
            letter = w.letter;
            if (++found > 1) return 0;
        }
    if (found != 1) return 0;
    LatinGlyph* g = gs[at];
    SetOnly(g, letter);
    if (span == 1) return 1;
    LatinGlyph* second = gs[at + 1];
    g->left = std::min(g->left, second->left);
    g->right = std::max(g->right, second->right);
    g->top = std::min(g->top, second->top);
    g->bottom = std::max(g->bottom, second->bottom);
    DropNextGlyph(word, g);
    return 1;
}

void MendWordsOfLines(LatinRegion* regions, const LatinLexicon* lexicon, const LetterRereader& read,
                      const LatinLexicon* names, const StemGapReader* gapOf,
                      const OpenStemsReader* openOf, LetterSamples* page,
                      const StraightFootReader* footOf, WornTally* wear,
                      const OpenStemsReader* barOf, const StemStrokesReader* strokesOf,
                      const BarredStemReader* stemBarOf, const OpenStemsReader* roundOf,
                      const StrokeReader* strokeOf) {
    // A word broken at a line's end ("suc-" / "cating") is no word in either
    // part, and its parts are not mended into other words ("sue", "eating").
    bool carried = false;
    LetterMeasures usual{};
    if (page != nullptr) {
        SampleLetters(regions, lexicon, page);
        usual = MeasuresOf(*page);
    } else {
        usual = MeasureLetters(regions, lexicon);
    }
    // The strokes measured against the x band of the line being mended.
    int lineXHeight = 0;
    const StrokeBandReader strokeBand = [&](const LatinGlyph* g) {
        return lineXHeight > 0 ? kStrokeBandParts * (*strokeOf)(g) / lineXHeight : 0;
    };
    const StrokeBandReader* strokes = strokeOf != nullptr ? &strokeBand : nullptr;
    for (LatinRegion* region = regions; region != nullptr; region = region->next) {
        const bool worn = IsWornRegion(region, wear);
        if (worn) ReadHooklessFs(region, lexicon, footOf);
        if (worn) ReadShortLsAsTs(region, lexicon);
        if (worn) ReadBarredStems(region, lexicon, stemBarOf, roundOf);
        if (worn) ReadLoneBowls(region, strokesOf);
        auto mend = [&](LatinWord* w) {
            return RereadLetterForWord(w, lexicon, read) != 0 ||
                           MendBrokenLetters(w, lexicon, read) != 0 ||
                           SplitWornLetter(w, lexicon, gapOf) != 0 ||
                           MergeWornPair(w, lexicon) != 0 ||
                           MendWornWord(w, lexicon, read, worn, names, openOf, barOf, strokesOf,
                                        strokes) != 0
                       ? 1
                       : 0;
        };
        for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
            lineXHeight = LineXHeight(line);
            JoinWornSplitWords(line, lexicon, mend, carried, usual);
            const bool continuedLine = carried;
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                const LatinGlyph* last = LastGlyph(w->glyphs);
                const bool broken = w->next == nullptr && last != nullptr && Code(last) == '-';
                const bool continued = w == line->words && carried;
                if (worn && TakeWordOfWornFigures(w) != 0) {
                    if (w->next == nullptr) carried = broken;
                    continue;
                }
                const bool reread = RereadLetterForWord(w, lexicon, read) != 0;
                if (!broken && !continued) {
                    const bool mended = reread || MendBrokenLetters(w, lexicon, read) != 0 ||
                                        SplitWornLetter(w, lexicon, gapOf) != 0 ||
                                        MergeWornPair(w, lexicon) != 0 ||
                                        MendWornWord(w, lexicon, read, worn, names, openOf, barOf,
                                                     strokesOf, strokes) != 0;
                    // A mend may land on the rare word a worn letter makes of
                    // a common one ("ott" mends to "oft"): it goes on to that.
                    if (mended)
                        TakeCommonWornWord(w, lexicon, read, worn);
                    else if (TakeCommonWornWord(w, lexicon, read, worn) == 0 &&
                             (!worn || TakeWornTwins(w, lexicon) == 0))
                        TakeCommonAlternative(w, read);
                }
                if (ReadWornClosingO(line, w, lexicon, read, worn) == 0)
                    ReadWornClosingSpine(line, w, lexicon, read, worn);
                if (w->next == nullptr) carried = broken;
            }
            // Parts that needed mending on their own ("irot|ice") join now.
            JoinWornSplitWords(line, lexicon, mend, continuedLine, usual);
            PartRunTogetherWords(line, lexicon, continuedLine);
        }
        // The mends make words of more ("tilcs" is "tiles", and "files"; "dalc"
        // is "dale"), or of a glyph of two letters.
        if (worn) {
            ReadHooklessFs(region, lexicon, footOf);
            ReadShortLsAsTs(region, lexicon);
            ReadBarredStems(region, lexicon, stemBarOf, roundOf);
            for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
                lineXHeight = LineXHeight(line);
                for (LatinWord* w = line->words; w != nullptr; w = w->next)
                    MendSplitGlyphWord(w, lexicon, read, openOf, barOf, strokesOf, strokes);
            }
        }
    }
}

void RereadLettersForWords(LatinRegion* regions, const uint8_t* image, int width, int height,
                           LatinState* state) {
    if (image == nullptr || state->engine.lexicon == nullptr) return;
    PageRereader page(image, width, height, state);
    auto read = [&page](const LatinGlyph* g, const char* codes) {
        return page.Among(g->left, g->top, g->right, g->bottom, codes);
    };
    const StemGapReader gapOf = [&page](const LatinGlyph* g) { return page.Stems(g); };
    const OpenStemsReader openOf = [&page](const LatinGlyph* g) { return page.Open(g); };
    const StraightFootReader footOf = [&page](const LatinGlyph* g) { return page.StraightFoot(g); };
    const OpenStemsReader barOf = [&page](const LatinGlyph* g) { return page.BarredPair(g); };
    const StemStrokesReader strokesOf = [&page](const LatinGlyph* g) {
        return page.StemStrokes(g);
    };
    const BarredStemReader stemBarOf = [&page](const LatinGlyph* g, int xHeight) {
        return page.BarredStem(g, xHeight);
    };
    const OpenStemsReader roundOf = [&page](const LatinGlyph* g) { return page.RoundRight(g); };
    const StrokeReader strokeOf = [&page](const LatinGlyph* g) { return page.FallingStroke(g); };
    JoinBrokenArchesOfLines(regions, state->engine.lexicon, read);
    // A small region sees too few of some letters to measure them alone.
    LetterSamples* pageLetters =
        state->call.carryTemplates != 0 ? &state->engine.pageLetters : nullptr;
    WornTally* pageWear = state->call.carryTemplates != 0 ? &state->engine.pageWear : nullptr;
    MendWordsOfLines(regions, state->engine.lexicon, read, &state->engine.names, &gapOf, &openOf,
                     pageLetters, &footOf, pageWear, &barOf, &strokesOf, &stemBarOf, &roundOf,
                     &strokeOf);
    ReadWordsByLearntLetters(
        regions, state->engine.lexicon,
        [&page](int left, int top, int right, int bottom, uint8_t projected[kLatinVectorBytes]) {
            return page.Project(left, top, right, bottom, projected);
        });
}

namespace {

// A 'y' tail hangs at most this many fifths of the x height below the base
// line; the next line's ascenders start lower.
constexpr int kTailDepthFifths = 3;
constexpr int kMinTailXHeight = 8;

// Ink pixels of the packed page (1 = ink) inside the inclusive box, clipped
// to the page.
int InkInBox(const uint8_t* image, int width, int height, int left, int top, int right,
             int bottom) {
    left = std::max(left, 0), top = std::max(top, 0);
    right = std::min(right, width - 1), bottom = std::min(bottom, height - 1);
    const int stride = (width + 7) / 8;
    int ink = 0;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) ink += Pixel(image, stride, y, x) ? 1 : 0;
    return ink;
}

}  // namespace

void TailedVsToYs(LatinRegion* regions, const uint8_t* image, int width, int height) {
    if (image == nullptr) return;
    ForEachWord(regions, [&](LatinWord* w) {
        const std::vector<LatinGlyph*> gs = WordGlyphs(w);
        const auto letters = std::count_if(gs.begin(), gs.end(),
                                           [](const LatinGlyph* g) { return IsLetter(Code(g)); });
        for (LatinGlyph* g : gs) {
            const int c = Code(g);
            if ((c != 'v' && c != '\\') || letters < (c == 'v' ? 2 : 1)) continue;
            const int xHeight = Height(g);
            if (xHeight < kMinTailXHeight) continue;
            const int top = g->bottom + 1, bottom = g->bottom + kTailDepthFifths * xHeight / 5;
            const int span = g->right - g->left + 1;
            const int middle = g->left + 2 * span / 3;
            // The tail curls a little past the letter's left edge.
            const int curl = g->left - span / 4;
            const int tail = InkInBox(image, width, height, curl, top, middle, bottom);
            if (tail < std::max(3, xHeight / 4)) continue;
            // Ink under the right arm or farther left is a mark, a rule or a
            // neighbour's of its own.
            if (InkInBox(image, width, height, middle + 1, top, g->right, bottom) > 0 ||
                InkInBox(image, width, height, g->left - span, top, curl - 1, bottom) > 0)
                continue;
            SetOnly(g, 'y');
        }
    });
}

namespace {

// Fewer x-height letters on a line than this give it no x band to go by.
constexpr int kMinBandLetters = 3;
// A semicolon's dot holds at least this share of its comma's width squared.
constexpr int kDotInkDen = 4;
// Word spaces a line needs before its middle one measures a thin space.
constexpr size_t kMinLineSpaces = 5;

// Appends the glyphs of w, the word after `before` on the line, to `before`
// and frees w.
void JoinToWordBefore(LatinLine* line, LatinWord* before, LatinWord* w) {
    WordGlyphs(before).back()->next = w->glyphs;
    before->glyphCount = static_cast<int16_t>(before->glyphCount + w->glyphCount);
    before->right = std::max(before->right, w->right);
    before->top = std::min(before->top, w->top);
    before->bottom = std::max(before->bottom, w->bottom);
    before->next = w->next;
    w->glyphs = nullptr;
    w->glyphCount = 0;
    w->next = nullptr;
    FreeLatinWords(w);
    --line->wordCount;
}

}  // namespace

void DottedCommasToSemicolons(LatinRegion* regions, const uint8_t* image, int width, int height) {
    if (image == nullptr) return;
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next) {
            std::vector<int> tops, bottoms;
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                for (const LatinGlyph* g : WordGlyphs(w))
                    if (g->count > 0 && std::strchr(kXHeightLetters, Code(g)) != nullptr) {
                        tops.push_back(g->top);
                        bottoms.push_back(g->bottom);
                    }
            if (static_cast<int>(tops.size()) < kMinBandLetters) continue;
            const int xTop = Median(tops), base = Median(bottoms);
            const int xHeight = base - xTop + 1;
            std::vector<int> spaces;
            for (const LatinWord* w = line->words; w != nullptr && w->next != nullptr; w = w->next)
                spaces.push_back(w->next->left - w->right);
            const int middleSpace = spaces.size() >= kMinLineSpaces ? Median(spaces) : -1;
            LatinWord* before = nullptr;
            for (LatinWord* w = line->words; w != nullptr; before = w, w = w->next) {
                const std::vector<LatinGlyph*> gs = WordGlyphs(w);
                if (gs.empty()) continue;
                LatinGlyph* g = gs.back();
                if (g->count == 0 || Code(g) != ',') continue;
                // The comma's head sits in the x band's lower half, its dot in
                // the upper half above it, standing free: no stroke comes down
                // into it from above or reaches it from a letter beside it (an
                // 'f''s arm, a line above).
                if (g->top <= xTop + xHeight / 2 || g->top > base) continue;
                const int span = g->right - g->left + 1;
                const int top = xTop - xHeight / 8,
                          bottom = std::min(g->top - 1, xTop + xHeight / 2);
                const int dot = InkInBox(image, width, height, g->left, top, g->right, bottom);
                if (dot * kDotInkDen < span * span) continue;
                const int beside = span / 2 + 1;
                if (InkInBox(image, width, height, g->left, top - 1, g->right, top - 1) > 0 ||
                    InkInBox(image, width, height, g->left - beside, top, g->left - beside,
                             bottom) > 0 ||
                    InkInBox(image, width, height, g->right + beside, top, g->right + beside,
                             bottom) > 0)
                    continue;
                SetOnly(g, ';');
                // Read as a comma standing alone, it kept the thin space before
                // it: narrower than the line's middle word space, that space goes.
                if (gs.size() != 1 || before == nullptr || w->left - before->right >= middleSpace)
                    continue;
                const std::vector<LatinGlyph*> a = WordGlyphs(before);
                if (a.empty() || !IsLatinAlnum(Code(a.back())) ||
                    (a.back()->next != nullptr && a.back()->next != g) || g->next != nullptr)
                    continue;
                JoinToWordBefore(line, before, w);
                w = before;
            }
        }
}

namespace {

// An 'i' stem reaches no higher than this many quarters of the x height
// (a real 'l' climbs to the ascender line, about six quarters).
constexpr int kDottedStemQuarters = 5;
// An ascender stands at least this many quarters of the x height.
constexpr int kAscenderQuarters = 5;
// Below this x height a dot and its stem are too few pixels to tell apart.
constexpr int kMinDottedXHeight = 7;

int RowInk(const uint8_t* image, int width, int height, const LatinGlyph* g, int y) {
    return InkInBox(image, width, height, g->left, y, g->right, y);
}

// A dot pressed onto its stem still shows a neck at least this many pixels
// narrower than the dot and the stem's top, at most a quarter of the x height long.
constexpr int kNeckNarrowing = 2;
constexpr int kNeckQuarters = 1;
// A dot joined to its stem stands at most an x height over this many rows: a
// serif face's 'l' flag is taller than a fifth of it, while a heavy face's
// dot may stand a third; a stem read 'I' after a small letter has no flag to
// take for one.
constexpr int kFusedDotRowsFlag = 5, kFusedDotRowsHeavy = 3;

// The leftmost and rightmost ink columns of the glyph's band over rows
// top..bottom (both -1 without ink).
void InkColumns(const uint8_t* image, int width, const LatinGlyph* g, int top, int bottom,
                int* left, int* right) {
    const int stride = (width + 7) / 8;
    *left = *right = -1;
    for (int y = top; y <= bottom; ++y)
        for (int x = g->left; x <= g->right; ++x)
            if (Pixel(image, stride, y, x)) {
                if (*left < 0 || x < *left) *left = x;
                *right = std::max(*right, x);
            }
}

// The column band of the glyph from two x heights above its base line down:
// a dot centred over the stem and no taller than a third of the x height (a
// broken stem's top piece is taller), a neck (background rows, or a few rows
// narrower than the dot where the scan joined them), and a stem of about the x
// height down to the base line. A real 'l' starts at its widest rows (a flag)
// and narrows to its stem for good, or widens steadily down to it.
bool HasDottedStem(const uint8_t* image, int width, int height, const LatinGlyph* g, int xHeight,
                   int fusedDotRows) {
    if (g->bottom >= height || g->left < 0 || g->right >= width) return false;
    const int top = std::max(0, g->bottom - 2 * xHeight);
    std::vector<int> ink;
    for (int y = top; y <= g->bottom; ++y) ink.push_back(RowInk(image, width, height, g, y));
    const int n = static_cast<int>(ink.size());
    int row = 0;
    while (row < n && ink[row] == 0) ++row;
    // Ink up to the band's top is something taller than an 'i'.
    if (row == 0 || row == n) return false;
    const int dotTop = row;
    int dotWidth = 0;
    while (row < n && ink[row] > 0 && ink[row] + kNeckNarrowing > dotWidth)
        dotWidth = std::max(dotWidth, ink[row++]);
    const int dotBottom = row - 1;
    if (row == n || 3 * (row - dotTop) > xHeight) return false;
    if (ink[row] == 0) {
        while (row < n && ink[row] == 0) ++row;
    } else {
        // A flag on an 'l''s top narrowing to its stem is taller than a dot.
        const int neckTop = row;
        if (fusedDotRows * (neckTop - dotTop) > xHeight) return false;
        int neckWidth = 0;
        while (row < n && ink[row] <= dotWidth - kNeckNarrowing)
            neckWidth = std::max(neckWidth, ink[row++]);
        if (4 * (row - neckTop) > kNeckQuarters * xHeight) return false;
        // The 'i''s serif widens out of the neck; an 'l''s stem thickens
        // little by little below its flag.
        if (row < n && ink[row] < neckWidth + kNeckNarrowing) return false;
    }
    const int stem = n - row;
    if (4 * stem < 3 * xHeight || 4 * stem > kDottedStemQuarters * xHeight) return false;
    if (!std::all_of(ink.begin() + row, ink.end(), [](int v) { return v > 0; })) return false;
    int dotLeft = 0, dotRight = 0, stemLeft = 0, stemRight = 0;
    InkColumns(image, width, g, top + dotTop, top + dotBottom, &dotLeft, &dotRight);
    InkColumns(image, width, g, top + row + stem / 3, top + row + 2 * stem / 3, &stemLeft,
               &stemRight);
    return dotLeft + dotRight >= 2 * (stemLeft - 1) && dotLeft + dotRight <= 2 * (stemRight + 1);
}

// The word's letters between leading and trailing marks, in small letters, is
// a word of the lexicon.
bool LexiconKnowsWord(const std::vector<LatinGlyph*>& gs, const LatinLexicon* lexicon) {
    if (lexicon == nullptr) return false;
    const auto [first, end] = LettersBetweenMarks(gs);
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLetter(c)) return false;
        text += static_cast<char>(IsCapital(c) ? c - 'A' + 'a' : c);
    }
    return !text.empty() && LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
}

// The small letter a stem read 'I' after a small letter is: see
// StemsAfterSmallLetters.
void StemAfterSmallLetter(const uint8_t* image, int width, int height, LatinGlyph* g, int xHeight) {
    if (HasDottedStem(image, width, height, g, xHeight, kFusedDotRowsHeavy)) {
        SetOnly(g, 'i');
        return;
    }
    for (int k = 1; k < g->count; ++k)
        if ((g->codes[k] & 0xff) == 'i') return;
    if (4 * Height(g) >= kAscenderQuarters * xHeight) SetOnly(g, 'l');
}

}  // namespace

void DottedStemsToIs(LatinRegion* regions, const uint8_t* image, int width, int height,
                     const LatinLexicon* lexicon) {
    if (image == nullptr) return;
    ForEachLineOfXHeight(regions, kMinDottedXHeight, [&](LatinLine* line, int xHeight) {
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            if (w->flags & kWordInLexicon) continue;
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            if (LexiconKnowsWord(gs, lexicon)) continue;
            const bool small = std::any_of(gs.begin(), gs.end(), [](const LatinGlyph* g) {
                return IsSmall(Code(g)) && Code(g) != 'l';
            });
            const bool digits = std::any_of(gs.begin(), gs.end(), [](const LatinGlyph* g) {
                return IsDigit(Code(g)) && Code(g) != '1';
            });
            if (!small || digits) continue;
            for (LatinGlyph* g : gs)
                if ((Code(g) == 'l' || Code(g) == '1') &&
                    HasDottedStem(image, width, height, g, xHeight, kFusedDotRowsFlag))
                    SetOnly(g, 'i');
        }
    });
}

void StemsAfterSmallLetters(LatinRegion* regions, const uint8_t* image, int width, int height) {
    if (image == nullptr) return;
    ForEachLineOfXHeight(regions, kMinDottedXHeight, [&](LatinLine* line, int xHeight) {
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            const bool mc = gs.size() > 1 && Code(gs[0]) == 'M' && Code(gs[1]) == 'c';
            for (size_t k = 1; k < gs.size(); ++k)
                if (Code(gs[k]) == 'I' && IsSmallLetter(Code(gs[k - 1])) && !(mc && k == 2))
                    StemAfterSmallLetter(image, width, height, gs[k], xHeight);
        }
    });
}

namespace {

// The hook of an 'f' set as one piece with the 'i' after it runs over the
// 'i' where its dot would be. A light scan breaks it off the stem, which then
// reads 't', while the hook is taken for the 'i''s dot or left to no glyph.
// A dot sits centred over its stem, a pixel or two out on either side; the
// hook reaches left of it towards the stem it came from, this many pixels
// and three quarters of the stem's width at least, and ends over the stem.
constexpr int kHookReach = 2;
constexpr int kHookReachQuarters = 3;
// The hook's ink stands clear of the x line (where a 't''s bar runs) by a
// sixth of the x height, and below an x height over it: ink that high is the
// line above's descender.
constexpr int kHookClearSixths = 1;

// Whether ink over the x band above stem `i` after stem `t` reaches left of
// the stem as an 'f''s hook does.
bool HookOverStem(const uint8_t* image, int width, int height, const LatinGlyph* t,
                  const LatinGlyph* i, int xHeight) {
    const int xLine = i->bottom - xHeight + 1;
    const int bottom = xLine - std::max(1, kHookClearSixths * xHeight / 6);
    const int top = std::max(0, xLine - xHeight);
    const int left = std::max(0, t->right + 1), right = i->right;
    if (bottom < top || right < left || i->bottom >= height || right >= width) return false;
    int hookLeft = 0, hookRight = 0, stemLeft = 0, stemRight = 0;
    LatinGlyph band = *i;
    band.left = static_cast<int16_t>(left);
    InkColumns(image, width, &band, top, bottom, &hookLeft, &hookRight);
    InkColumns(image, width, &band, xLine + xHeight / 3, i->bottom - xHeight / 3, &stemLeft,
               &stemRight);
    // The hook broke off the stem's top, so it reaches down to it; a dot
    // over a short stem stands clear above.
    int aboveLeft = 0, aboveRight = 0, lowLeft = 0, lowRight = 0;
    InkColumns(image, width, &band, top, top, &aboveLeft, &aboveRight);
    InkColumns(image, width, &band, t->top, bottom, &lowLeft, &lowRight);
    if (hookLeft < 0 || stemLeft < 0 || hookRight <= stemLeft || aboveLeft >= 0 || lowLeft < 0)
        return false;
    const int reach = stemLeft - hookLeft;
    return reach >= kHookReach && 4 * reach >= kHookReachQuarters * (stemRight - stemLeft + 1) &&
           hookRight <= stemRight;
}

}  // namespace

void HooklessFsBeforeIs(LatinRegion* regions, const uint8_t* image, int width, int height) {
    if (image == nullptr) return;
    ForEachLineOfXHeight(regions, kMinDottedXHeight, [&](LatinLine* line, int xHeight) {
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            for (size_t k = 0; k + 1 < gs.size(); ++k) {
                LatinGlyph* t = gs[k];
                const LatinGlyph* i = gs[k + 1];
                // The stem read 't' rises over the x band as an 'f''s does.
                if (Code(t) == 't' && Code(i) == 'i' &&
                    4 * Height(t) >= kAscenderQuarters * xHeight &&
                    HookOverStem(image, width, height, t, i, xHeight))
                    SetOnly(t, 'f');
            }
        }
    });
}

namespace {

// A stem no taller than this share of the x height is no 'l' or 'I', which
// rise to the ascender line; a stem at least kAscenderQuarters of it is one.
constexpr int kShortStemNum = 9, kShortStemDen = 8;
// A line shows its ascenders when this many of its ascender letters stand
// that tall: in small capitals an 'l' is as short as an 'o'.
constexpr int kMinTallAscenders = 2;
// The joined stems lie within this many times their nearest prototype's
// distance of the letter: a broken arch is far from every clean shape.
constexpr int kArchMarginNum = 2;

bool ShortUndotted(const LatinGlyph* g, int xHeight) {
    return TopMarkHeight(g) == 0 && kShortStemDen * Height(g) <= kShortStemNum * xHeight;
}

bool ShortStem(const LatinGlyph* g, int xHeight) {
    return (Code(g) == 'l' || Code(g) == 'I') && ShortUndotted(g, xHeight);
}

bool TallStem(const LatinGlyph* g, int xHeight) {
    return (Code(g) == 'l' || Code(g) == 'I') && 4 * Height(g) >= kAscenderQuarters * xHeight;
}

bool ShowsAscenders(const LatinLine* line, int xHeight) {
    int tall = 0;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (CodeIn(Code(g), "bdhkl") && 4 * Height(g) >= kAscenderQuarters * xHeight) ++tall;
    return tall >= kMinTallAscenders;
}

}  // namespace

int JoinBrokenArches(LatinWord* word, int xHeight, const LatinLexicon* lexicon,
                     const LetterRereader& read) {
    if (lexicon == nullptr || xHeight <= 0) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    if (end - first < 2) return 0;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        // Small letters, a capital opening them, stems read 'I' and small
        // letters read as capitals of their height ("SOIl").
        if (!IsSmall(c) &&
            !(IsCapital(c) && (i == first || c == 'I' || ShortUndotted(gs[i], xHeight))))
            return 0;
        text += static_cast<char>(LowerLetter(c));
    }
    const bool known = LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
    std::vector<LetterChoice> choices;
    for (size_t k = first; k + 1 < end; ++k) {
        const LatinGlyph* a = gs[k];
        const LatinGlyph* b = gs[k + 1];
        const char* letters = "";
        bool sure = true;  // the stems' own reading is impossible
        if (ShortStem(a, xHeight) && ShortStem(b, xHeight)) {
            letters = "nu";
        } else if (TallStem(a, xHeight) && ShortStem(b, xHeight)) {
            letters = "h";
        } else if ((ShortStem(a, xHeight) || (Code(a) == 'i' && ShortUndotted(a, xHeight))) &&
                   (ShortStem(b, xHeight) || (Code(b) == 'i' && ShortUndotted(b, xHeight)))) {
            letters = "nu";
            sure = false;
        } else if (Code(a) == 'r' &&
                   (ShortStem(b, xHeight) || (Code(b) == 'i' && ShortUndotted(b, xHeight)))) {
            letters = "n";
            sure = ShortStem(b, xHeight);
        }
        for (const char* l = letters; *l != 0; ++l) {
            const std::string trial = text.substr(0, k - first) + *l + text.substr(k + 2 - first);
            if (LexiconLookup(trial.data(), lexicon, static_cast<int>(trial.size())) != 1) continue;
            // An undotted 'i' may be a worn one: a word read so gives way
            // only to one of the commonest words.
            if (known && !sure && !IsCommonWord(trial.c_str())) continue;
            choices.push_back({k, *l});
        }
    }
    // One pair only; an 'n' and a 'u' that both make words ("son", "sou")
    // are told apart by their likeness.
    if (choices.empty() || std::any_of(choices.begin(), choices.end(), [&](const LetterChoice& c) {
            return c.at != choices[0].at;
        }))
        return 0;
    const size_t at = choices[0].at;
    LatinGlyph whole = *gs[at];
    whole.left = std::min(whole.left, gs[at + 1]->left);
    whole.right = std::max(whole.right, gs[at + 1]->right);
    whole.top = std::min(whole.top, gs[at + 1]->top);
    whole.bottom = std::max(whole.bottom, gs[at + 1]->bottom);
    int letter = 0;
    PrototypeReread best{kNoPrototypeDistance, 0};
    bool tie = false;
    for (const LetterChoice& c : choices) {
        const char asked[2] = {static_cast<char>(c.letter), 0};
        const PrototypeReread r = read(&whole, asked);
        if (r.distance == kNoPrototypeDistance) continue;
        if (best.distance != kNoPrototypeDistance && r.distance == best.distance) tie = true;
        if (best.distance == kNoPrototypeDistance || r.distance < best.distance) {
            best = r, letter = c.letter, tie = false;
        }
    }
    if (tie || best.distance == kNoPrototypeDistance ||
        best.distance > kArchMarginNum * best.anyDistance)
        return 0;
    SetOnly(gs[at], letter);
    MergeInto(word, gs[at], gs[at + 1], true);
    return 1;
}

void JoinBrokenArchesOfLines(LatinRegion* regions, const LatinLexicon* lexicon,
                             const LetterRereader& read) {
    ForEachLineOfXHeight(regions, kMinDottedXHeight, [&](LatinLine* line, int xHeight) {
        if (!ShowsAscenders(line, xHeight)) return;
        for (LatinWord* w = line->words; w != nullptr; w = w->next)
            JoinBrokenArches(w, xHeight, lexicon, read);
    });
}

namespace {

// Letters (lower-cased) of a word part for the join below: its glyphs, all
// letters but for trailing marks where `trailing` allows them; false when
// other glyphs stand there.
bool PartLetters(const std::vector<LatinGlyph*>& gs, bool trailing, std::string* text) {
    const auto [first, end] = LettersBetweenMarks(gs);
    if (first != 0 || end == 0 || (!trailing && end != gs.size())) return false;
    text->clear();
    for (size_t i = 0; i < end; ++i) {
        const int c = Code(gs[i]);
        if (!IsLetter(c)) return false;
        *text += static_cast<char>(LowerLetter(c));
    }
    return true;
}

}  // namespace

void JoinWordsSplitAtBreaks(LatinRegion* regions, const LatinLexicon* lexicon) {
    if (lexicon == nullptr) return;
    auto known = [lexicon](const std::string& t) {
        return LexiconLookup(t.data(), lexicon, static_cast<int>(t.size())) == 1;
    };
    for (LatinRegion* region = regions; region != nullptr; region = region->next)
        for (LatinLine* line = region->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr && w->next != nullptr;) {
                LatinWord* next = w->next;
                const std::vector<LatinGlyph*> a = WordGlyphs(w), b = WordGlyphs(next);
                std::string left, right;
                // Only whole glyph lists are spliced.
                if (a.empty() || b.empty() || a.back()->next != nullptr ||
                    b.back()->next != nullptr || !PartLetters(a, false, &left) ||
                    !PartLetters(b, true, &right) || !IsSmall(Code(b.front())) ||
                    (left.size() == 1 && !IsSmall(Code(a.front())) && known(right)) ||
                    left.size() + right.size() < kMinLexiconLetters ||
                    (known(left) && known(right)) ||
                    ((left.size() == 1 || (right.size() == 1 && right != "s")) &&
                     (known(left) || known(right))) ||
                    !known(left + right)) {
                    w = next;
                    continue;
                }
                w->flags |= kWordInLexicon;
                JoinToWordBefore(line, w, next);
            }
}

namespace {

// The x-height letters whose base lines tell where a 'j' stands lie within
// this many x heights of it, and there are at least this many of them.
constexpr int kBaseReachXHeights = 6;
constexpr size_t kMinBaseSamples = 3;
// A 'j' hangs at least a third of the x height below the base line; a foot
// within a fifth of it stands on the line.
constexpr int kStandingFootFifths = 1;

// The median foot of the line's x-height letters centred within reach of
// column `x`, or -1 when too few lie there.
int LocalBaseLine(const LatinLine* line, int x, int reach) {
    std::vector<int> feet;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (CodeIn(Code(g), kXHeightLettersButO) &&
                std::abs((g->left + g->right) / 2 - x) <= reach)
                feet.push_back(g->bottom);
    if (feet.size() < kMinBaseSamples) return -1;
    return Median(feet);
}

}  // namespace

void StandingJsToIs(LatinRegion* regions, const LatinLexicon* lexicon) {
    if (lexicon == nullptr) return;
    auto known = [lexicon](const std::string& t) {
        return !t.empty() && LexiconLookup(t.data(), lexicon, static_cast<int>(t.size())) == 1;
    };
    ForEachLineOfXHeight(regions, kMinDottedXHeight, [&](LatinLine* line, int xHeight) {
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            const auto [first, end] = LettersBetweenMarks(gs);
            std::string text;
            for (size_t i = first; i < end && IsLetter(Code(gs[i])); ++i)
                text += static_cast<char>(LowerLetter(Code(gs[i])));
            // Only a word the lexicon knows with the 'i' and not as read.
            if (text.size() != end - first || known(text)) continue;
            for (size_t i = first; i < end; ++i) {
                LatinGlyph* g = gs[i];
                if (Code(g) != 'j') continue;
                std::string trial = text;
                trial[i - first] = 'i';
                const int base =
                    LocalBaseLine(line, (g->left + g->right) / 2, kBaseReachXHeights * xHeight);
                if (base >= 0 && 5 * (g->bottom - base) <= kStandingFootFifths * xHeight &&
                    known(trial)) {
                    SetOnly(g, 'i');
                    break;
                }
            }
        }
    });
}

namespace {

bool IsOpening(int c) { return c == '(' || c == '<' || c == '[' || c == '{'; }
bool IsClosing(int c) { return c == ')' || c == '>' || c == ']' || c == '}'; }
int ClosingBracket(int c) {
    switch (c) {
        case '(':
            return ')';
        case '{':
            return '}';
        case '[':
            return ']';
        case '<':
            return '>';
        default:
            return 0;
    }
}

constexpr int kBracketScoreMargin = 100;

// The index of a later candidate that reads a bracket of the wanted side
// within the score margin, or -1.
int BracketCandidate(const LatinGlyph* g, bool closing) {
    if (g->count < 2) return -1;
    for (int k = 1; k < g->count; ++k) {
        const int c = g->codes[k] & 0xff;
        if ((closing ? IsClosing(c) : IsOpening(c)) &&
            g->scores[k] - g->scores[0] < kBracketScoreMargin)
            return k;
    }
    return -1;
}

void ReadSecond(LatinGlyph* g) {
    std::swap(g->codes[0], g->codes[1]);
    std::swap(g->scores[0], g->scores[1]);
}

}  // namespace

void PairBrackets(LatinWord* word) {
    std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const int n = static_cast<int>(gs.size());
    int start = 0;
    while (start < n) {
        int open = -1, close = -1;
        for (int i = start; i < n && open < 0; ++i)
            if (IsOpening(Code(gs[i]))) open = i;
        for (int i = open >= 0 ? open + 1 : start; i < n && close < 0; ++i)
            if (IsClosing(Code(gs[i]))) close = i;
        if (open >= 0 && close < 0) {
            for (int i = open + 1; i < n; ++i)
                if (BracketCandidate(gs[i], true) >= 0) close = i;
            if (close < 0) return;
            ReadSecond(gs[close]);
        } else if (open < 0 && close >= 0) {
            for (int i = start; i < close && open < 0; ++i)
                if (BracketCandidate(gs[i], false) >= 0) open = i;
            if (open < 0) return;
            ReadSecond(gs[open]);
        } else if (open < 0) {
            return;
        }
        const int a = Code(gs[open]), b = Code(gs[close]);
        const int w1 = Width(gs[open]) + 1, w2 = Width(gs[close]) + 1;
        if (ClosingBracket(a) != b && 3 * w1 >= 2 * w2 && 3 * w2 >= 2 * w1) {
            gs[open]->codes[0] = '(';
            gs[close]->codes[0] = ')';
        }
        start = close + 1;
    }
}

namespace {

constexpr int kScoreBang = 80;  // '!' or ']' above this reads as 'l'
constexpr int kScoreWeakE = 100;
constexpr int kLowE = 14;          // an 'e' lower than this may be a 'c'
constexpr int kLowL = 16;          // an 'l' lower than this may be an 'i'
constexpr int kLowFirstL = 15;     // rows (bottom - top) of a first 'l' read as 'i'
constexpr int kLowC = 16;          // a last 'c' lower than this may be an 'e'
constexpr int kCedillaLike = 135;  // read as 'i' when flagged
constexpr int kNarrowL = 8;
constexpr int kMarkWidth = 4;

bool IsSmallConsonant(int c) { return c != 0 && std::strchr("bcdfghjkmnpqrstvwxz", c) != nullptr; }

int FirstDigitCandidate(const LatinGlyph* g) {
    for (int k = 1; k < g->count; ++k)
        if (IsDigit(g->codes[k] & 0xff)) return g->codes[k] & 0xff;
    return 0;
}

// Worn print loses the arch of an 'h': its stem reads 'l' and its leg an 'i'
// without a dot, under three quarters of the stem's height. A real 'i' holds
// its dot in its box or as a recorded top mark, so a dotless one on the
// stem's base line beside an 'l' is the leg: the two become one 'h'.
void JoinArchlessH(LatinWord* word, std::vector<LatinGlyph*>* gs) {
    for (size_t i = 1; i < gs->size(); ++i) {
        LatinGlyph* stem = (*gs)[i - 1];
        LatinGlyph* leg = (*gs)[i];
        if (Code(stem) != 'l' || Code(leg) != 'i' || TopMarkHeight(leg) != 0) continue;
        if (4 * Height(leg) >= 3 * Height(stem) || std::abs(leg->bottom - stem->bottom) > 2)
            continue;
        stem->right = std::max(stem->right, leg->right);
        stem->bottom = std::max(stem->bottom, leg->bottom);
        stem->codes[0] = 'h';
        stem->scores[0] = std::max(stem->scores[0], leg->scores[0]);
        stem->count = 1;
        RemoveLatinGlyph(word, leg);
        gs->erase(gs->begin() + static_cast<std::ptrdiff_t>(i));
    }
}

}  // namespace

void FixLetterContext(LatinWord* word, LatinState* state) {
    std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const int n = static_cast<int>(gs.size());
    if (n == 0) return;
    std::vector<uint8_t> c(n), score(n), height(n);
    for (int i = 0; i < n; ++i) {
        c[i] = static_cast<uint8_t>(Code(gs[i]));
        score[i] = SaturatedByte(gs[i]->scores[0]);
        height[i] = SaturatedByte(Height(gs[i]));
    }

    for (int i = 0; i < n; ++i) {
        const bool last = i == n - 1;
        if (!last && (c[i] == '!' || c[i] == ']') && score[i] > kScoreBang) c[i] = 'l';
        if (!last && c[i] == 'e' && height[i] < kLowE && score[i] > kScoreWeakE && i > 0 &&
            IsVowel(c[i - 1]) && c[i + 1] == 'h')
            c[i] = 'c';
        if (c[i] == 'S') {
            const bool before = i > 0 && IsDigit(c[i - 1]);
            const bool after = !last && IsDigit(c[i + 1]);
            const int d = FirstDigitCandidate(gs[i]);
            if ((last ? before : before || after) && d != 0) c[i] = static_cast<uint8_t>(d);
        }
    }
    // Worn, an 'l' reads as a closing bracket however well it scores; before
    // a small letter, with no bracket opened before it in the word, it can be
    // nothing else ("]ittle"). Ending a word it may close a bracket opened
    // words before ("1991b]"): there only where the word then is one ("cal]").
    bool opened = false;
    for (int i = 0; i < n; ++i) {
        opened = opened || c[i] == '[';
        if (c[i] != ']' || opened) continue;
        if (i + 1 < n && IsSmall(c[i + 1])) {
            c[i] = 'l';
        } else if (i > 0 && IsSmall(c[i - 1]) && i + 1 < kMaxLookupGlyphs && state != nullptr &&
                   state->engine.lexicon != nullptr) {
            std::string text;
            for (int k = 0; k < i && IsLetter(c[k]); ++k)
                text += static_cast<char>(IsSmall(c[k]) ? c[k] : c[k] + ('a' - 'A'));
            text += 'l';
            if (static_cast<int>(text.size()) == i + 1 &&
                LexiconLookupWithStem(i + 1, state->engine.lexicon, text.c_str()) == 1)
                c[i] = 'l';
        }
    }
    for (int i = 1; i + 1 < n; ++i) {
        const int p = c[i - 1], q = c[i + 1];
        if (c[i] == 'L' && IsSmall(p) && HasCandidate(gs[i], 't')) {
            c[i] = 't';
        } else if (c[i] == 'l' && height[i] < kLowL) {
            const bool finalS = p == 'l' && i + 1 == n - 1 && q == 's';
            if ((IsCapital(q) || IsSmallConsonant(q)) && !IsVowel(p) && !finalS)
                c[i] = 'i';
            else if (p == 't' && q == 'o')
                c[i] = 'i';
        } else if (c[i] == 'b' && (p == 'c' || p == 'w')) {
            c[i] = 'h';
        }
    }
    if (c[0] == 'l' && gs[0]->bottom - gs[0]->top < kLowFirstL && n >= 2 && !IsVowel(c[1]) &&
        (n == 2 || (n >= 3 && IsLetter(c[2]))))
        c[0] = 'i';
    if (n == 3) {
        if ((c[0] == 't' || c[0] == 'T') && c[1] == 'h' && (c[2] == 'c' || c[2] == 's'))
            c[2] = 'e';
        else if ((c[0] == 't' || c[0] == 'T') && c[1] == 'b' && c[2] == 'e')
            c[1] = 'h';
        else if ((c[0] == 'f' || c[0] == 'i' || c[0] == 'l' || c[0] == 'r') && c[1] == 'h' &&
                 c[2] == 'e')
            c[0] = 't';
    } else {
        if (n >= 2 && c[n - 1] == 'c' && height[n - 1] < kLowC && !IsVowel(c[n - 2]))
            c[n - 1] = 'e';
        if (n == 2 && c[0] == 't' && c[1] == 'a' && HasCandidate(gs[1], 'o')) c[1] = 'o';
        if (n == 2 && c[0] == 'l' && (c[1] == 'n' || c[1] == 's' || c[1] == 't')) c[0] = 'I';
    }
    if (n >= 2 && c[0] == 'l' && (c[1] == 'n' || c[1] == 'm')) c[0] = 'I';

    for (int i = 0; i < n; ++i) gs[i]->codes[0] = c[i];
    const int wordHeight = word->bottom - word->top;
    for (int i = 0; i < n; ++i) {
        LatinGlyph* g = gs[i];
        const int code = Code(g);
        if (code == kCedillaLike && (g->flags & kGlyphBar)) g->codes[0] = 'i';
        if (code == 'f' && i + 1 < n && Code(gs[i + 1]) == 'h' && HasCandidate(g, 't'))
            g->codes[0] = 't';
        if (code == 'L' && (g->flags & kGlyphFour) && 3 * Width(g) < g->bottom - g->top && i > 0 &&
            (IsSmall(Code(gs[i - 1])) || Width(g) < kNarrowL))
            g->codes[0] = 'l';
    }
    for (int i = 0; i < n; ++i) {
        LatinGlyph* g = gs[i];
        const int code = Code(g);
        const bool tilde = code == '~' && g->count == 1 && 2 * (g->bottom - g->top) < wordHeight;
        const bool speck = state->engine.tables.shapeGroup[code] == '.' &&
                           g->bottom - g->top <= 1 && g->right - g->left <= 1 &&
                           !PointOfPrice(gs, g);
        // A quote mark is taller than wide however worn; a round speck
        // before or after the letters is dirt on the paper. Two in a row are
        // the halves of a double quote.
        const LatinGlyph* inner = n < 2 ? nullptr : i == 0 ? gs[1] : gs[i - 1];
        const bool edge = (i == 0 || i + 1 == n) && inner != nullptr && Code(inner) != kApostrophe;
        const bool roundQuote = code == kApostrophe && edge && Height(g) <= Width(g) + 1;
        if (tilde || speck || roundQuote) {
            RemoveLatinGlyph(word, g);
            gs[i] = nullptr;
        }
    }
    gs.erase(std::remove(gs.begin(), gs.end(), nullptr), gs.end());
    JoinArchlessH(word, &gs);

    const int middle = (word->top + word->bottom) / 2;
    for (size_t i = 0; i < gs.size(); ++i) {
        LatinGlyph* g = gs[i];
        const int code = Code(g);
        if (code == ',' || code == ':' || code == ';') continue;
        if (!(2 * (g->bottom - g->top) < wordHeight && Width(g) <= kMarkWidth)) continue;
        if (i + 1 == gs.size() && g->top > middle)
            g->codes[0] = Width(g) + 2 < g->bottom - g->top ? ',' : '.';
        else if (g->bottom < middle)
            g->codes[0] = kApostrophe;
    }
}

namespace {

// Whether a line hypothesis shows the joint box of two stacked dots as a letter.
bool JointBoxIsLetter(const LineHypothesis& h, int firstBottom, int top, int bottom) {
    const int A = h.ascender, X = h.xLine, B = h.base, D = h.descender;
    if ((h.knownPairs & 1) && std::abs(B - firstBottom) <= 2 &&
        5 * (bottom - top + 1) > 6 * (B - A + 1))
        return true;
    if ((h.knownPairs & 2) && std::abs(B - bottom) <= 2 && top < X - 2) return true;
    if ((h.knownPairs & 4) && bottom < D - 2 && top < X - 2) return true;
    return false;
}

}  // namespace

void MergePunctuation(LatinWord* word, const LineHypothesis* hypotheses, int count,
                      LatinState* state) {
    const int wordHeight = word->bottom - word->top;
    // '=' read for a colon; apostrophe pairs and triples read for a double quote.
    for (LatinGlyph* g = word->glyphs; g != nullptr; g = g->next)
        if (Code(g) == '=' && 2 * Width(g) < g->bottom - g->top) g->codes[0] = ':';
    std::vector<LatinGlyph*> gs = WordGlyphs(word);
    for (size_t i = 0; i < gs.size();) {
        if (Code(gs[i]) != kApostrophe) {
            ++i;
            continue;
        }
        size_t run = 1;
        while (i + run < gs.size() && Code(gs[i + run]) == kApostrophe) ++run;
        if (run == 2) {
            gs[i]->codes[0] = kDoubleQuote;
            MergeInto(word, gs[i], gs[i + 1], false);
        } else if (run == 3) {
            LatinGlyph *a = gs[i], *m = gs[i + 1], *b = gs[i + 2];
            const int gapLeft = m->left - a->right;
            const int gapRight = b->left - m->right;
            if (m->top - word->top < std::max(2, wordHeight / 10) && gapLeft != gapRight) {
                LatinGlyph* left = gapLeft < gapRight ? a : m;
                const int gap = std::min(gapLeft, gapRight);
                if (gap <= Height(m)) {
                    left->codes[0] = kDoubleQuote;
                    MergeInto(word, left, left->next, true);
                }
            }
        }
        i += run;
    }

    // Two dots stacked above each other: a colon.
    const CharTables& t = state->engine.tables;
    for (LatinGlyph* g = word->glyphs; g != nullptr && g->next != nullptr; g = g->next) {
        LatinGlyph* h = g->next;
        const int a = Code(g), b = Code(h);
        if (t.shapeGroup[a] != '.' || t.shapeGroup[b] != '.' || a == '-' || a == '_' || b == '-' ||
            b == '_')
            continue;
        const int top = std::min(g->top, h->top), bottom = std::max(g->bottom, h->bottom);
        if (bottom - top <= Height(g) + Height(h) - 1) continue;
        if (std::abs(g->left - h->left) >= std::abs(g->top - h->top)) continue;
        if (h->left >= g->right + 2) continue;
        if (Height(g) > 2 * Height(h) || Height(h) > 2 * Height(g)) continue;
        bool letter = false;
        for (int k = 0; k < count && !letter; ++k)
            letter = JointBoxIsLetter(hypotheses[k], g->bottom, top, bottom);
        if (letter) continue;
        const int16_t left = std::min(g->left, h->left), right = std::max(g->right, h->right);
        g->codes[0] = ':';
        MergeInto(word, g, h, false);
        g->top = static_cast<int16_t>(top);
        g->bottom = static_cast<int16_t>(bottom);
        g->left = left;
        g->right = right;
    }

    // Doubled marks of the other languages: low double quote and guillemets.
    if (state->engine.dbCount <= 1) return;
    const bool lowQuotes =
        state->engine.loadedLanguages[kGerman] || state->engine.loadedLanguages[kDutch];
    for (LatinGlyph* g = word->glyphs; g != nullptr && g->next != nullptr;) {
        LatinGlyph* h = g->next;
        const int a = Code(g), b = Code(h);
        if (lowQuotes && a == ',' && b == ',' &&
            h->right - g->left < 2 * (std::max(g->bottom, h->bottom) - std::min(g->top, h->top))) {
            g->codes[0] = kLowDoubleQuote;
            MergeInto(word, g, h, false);
            continue;
        }
        const bool pair = a == b && (a == '(' || a == ')' || a == '<' || a == '>');
        if (pair && g->right + 1 >= h->left - (Width(g) + 4) / 4) {
            SetOnly(g, (a == '>' || a == ')') ? kRightGuillemet : kLeftGuillemet);
            MergeInto(word, g, h, false);
            continue;
        }
        g = g->next;
    }
}

namespace {

constexpr int kRejectScore = 400;
constexpr int kDemotedScore = 99;
constexpr int kDoubtfulScore = 200;
constexpr int kSecondScoreGap = 99;

bool Considered(const LatinWord* w, const LatinState* state) {
    return !state->call.rereadFlag || (w->flags & kWordReadingChanged) != 0;
}

}  // namespace

void CapitalIAfterSentenceEnd(LatinLine* line, LatinState* state) {
    const LatinWord* previous = nullptr;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (w->glyphs == nullptr || w->glyphCount == 0 || !Considered(w, state)) continue;
        LatinGlyph* first = w->glyphs;
        if (previous != nullptr && Code(first) == 'l' && HasCandidate(first, 'I')) {
            const LatinGlyph* last = previous->glyphs;
            for (int i = 1; i < previous->glyphCount && last->next != nullptr; ++i)
                last = last->next;
            const int c = Code(last);
            if (c == '!' || c == '.' || c == '?') first->codes[0] = 'I';
        }
        previous = w;
    }
}

void JoinApostrophes(LatinLine* line, LatinState* state) {
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (!Considered(w, state)) continue;
        std::vector<LatinGlyph*> gs = WordGlyphs(w);
        for (size_t i = 0; i < gs.size();) {
            size_t run = 0;
            while (i + run < gs.size() && Code(gs[i + run]) == kApostrophe) ++run;
            if (run == 2) {
                LatinGlyph *a = gs[i], *b = gs[i + 1];
                a->codes[0] = kDoubleQuote;
                a->right = std::max(a->right, b->right);
                DropNextGlyph(w, a);
            }
            i += std::max<size_t>(run, 1);
        }
    }
}

void DemoteThinGlyphScores(LatinLine* line, LatinState* state) {
    const bool keepFlags = state->call.rereadFlag != 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        for (LatinGlyph* g : WordGlyphs(w)) {
            const int c = Code(g);
            const int a = g->scores[0];
            const int wide = Width(g) + 1;
            const int h = Height(g);
            const bool thinShape =
                state->engine.tables.shapeGroup[c] == 'l' || c == '(' || c == ')' || c == 'i';
            if (a > kWeakScore && thinShape && 3 * wide < h) {
                const int s = (a == kRejectScore || 4 * wide < h) ? kDemotedScore : a / 2;
                g->scores[0] = static_cast<int16_t>(s);
                if (g->count > 1 && g->scores[1] - s >= kSecondScoreGap + 1)
                    g->scores[1] = static_cast<int16_t>(s + kSecondScoreGap);
            } else if (state->engine.tables.smallMarkKind[c] != 0 &&
                       !(g->flags & kGlyphTouchSides)) {
                if (a > kWeakScore) g->scores[0] = kDemotedScore;
                if (!keepFlags) g->flags &= ~kGlyphDoubtful;
            }
            if (keepFlags) continue;
            const int s = g->scores[0];
            const bool accented = c >= kFirstAccented;
            if (s > kDoubtfulScore || (s > kWeakScore && !accented)) g->flags |= kGlyphDoubtful;
        }
    }
}

}  // namespace glyphcore
