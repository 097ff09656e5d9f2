// Letter case from letter heights, once a line's readings are final.
//
// The classifier reads a letter's shape, not its size: a small capital, and a
// worn or heavy small letter whose shape is a capital's (c o s u v w x z),
// come out as capitals. The zone choice works word by word, before the
// re-reading passes change letters; here the whole line is known. A capital
// stands clearly above the line's small letters, so a letter read as a
// capital that stands no taller than them is a small letter set as a small
// capital, or a misread small letter:
//  - a word whose first capital stands clearly taller than the capitals after
//    it, on one base line, is a word in small capitals ("HANNAH" is Hannah);
//  - after such a word, a word of capitals all at the height of its small
//    capitals belongs to the same run ("OF THE" in a heading);
//  - a capital in the x band of the line's small letters, on the base line,
//    is a small letter ("soCial", "Cursed", "race Up to");
//  - a 'P', 'Y' or 'J' hanging below the base line from the x line inside a
//    word of small letters is the small letter ("coPying").
// Capitals at full height stay as they are: acronyms, numerals, words in
// capitals and a sentence's first letter.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// A small capital stands at most this share of its word's first capital.
constexpr int kSmallCapitalNum = 17, kSmallCapitalDen = 20;
// A letter of the small-capital band lies within this share of its height.
constexpr int kBandSlackDen = 7;
// The x band: a small letter read as a capital stands no taller than this
// share of the line's x height, nor this share of the way to the ascenders.
constexpr int kXBandNum = 6, kXBandDen = 5;
constexpr int kXBandReachDen = 3;
constexpr size_t kMinAscenders = 2;
// A base line lies within max(2, height / kBaseSlackDen) of a letter's foot.
constexpr int kBaseSlackDen = 6;
constexpr int kMinBaseSlack = 2;
constexpr int kCaseStep = 'a' - 'A';

// Capitals whose small form fills the x band alone: standing there, they are
// that letter (c o s u v w x z share the outline; the rest are misread).
bool HasXBandSmallForm(int c) { return CodeIn(c, "ACEMNORSUVWXZ"); }
bool Descends(int c) { return CodeIn(c, "gjpqyJQ"); }

int BaseSlack(int height) { return std::max(kMinBaseSlack, height / kBaseSlackDen); }

// Makes the glyph's k-th reading its first, with its score.
void Promote(LatinGlyph* g, int k) {
    std::swap(g->codes[0], g->codes[k]);
    std::swap(g->scores[0], g->scores[k]);
}

// Reads the glyph as its small letter, keeping that reading's score when the
// classifier offered it.
void ToSmall(LatinGlyph* g) {
    const int small = Code(g) + kCaseStep;
    for (int k = 1; k < g->count; ++k)
        if ((g->codes[k] & 0xff) == small) return Promote(g, k);
    SetCode(g, small);
}

// The letters of the word in runs: a dash, slash or quote parts two words
// ("Half-Hours", "period—Fashions"); an apostrophe or a stop does not.
std::vector<std::vector<LatinGlyph*>> LetterRuns(LatinWord* w) {
    std::vector<std::vector<LatinGlyph*>> runs(1);
    for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
        const int c = Code(g);
        if (IsLetter(c))
            runs.back().push_back(g);
        else if (c != kApostrophe && c != '.' && !runs.back().empty())
            runs.emplace_back();
    }
    if (runs.back().empty()) runs.pop_back();
    return runs;
}

// The median foot of the word's letters that stand on the base line, or -1
// when it has fewer than two.
int WordBase(const std::vector<LatinGlyph*>& letters) {
    std::vector<int> feet;
    for (const LatinGlyph* g : letters)
        if (!Descends(Code(g))) feet.push_back(g->bottom);
    return feet.size() < 2 ? -1 : Median(feet);
}

// A letter's height above the base line: a small capital 'J' or 'Q' may hang
// below it.
int AboveBase(const LatinGlyph* g, int base) {
    return Descends(Code(g)) ? base - g->top + 1 : Height(g);
}

bool OnBase(const LatinGlyph* g, int base, int slack) {
    return base < 0 || std::abs(g->bottom - base) <= slack;
}

bool AnySmall(const std::vector<LatinGlyph*>& letters) {
    return std::any_of(letters.begin(), letters.end(),
                       [](const LatinGlyph* g) { return IsSmallLetter(Code(g)); });
}

// A word in small capitals: its first letter a capital, and every capital
// after it clearly shorter and on the first letter's base line. Lowers them
// and collects their heights and the first letter's; false when the word is
// no such word. A first 'J' or 'Q' may hang below the line: then the base
// line is the other letters'.
bool LowerSmallCapitalWord(const std::vector<LatinGlyph*>& letters, std::vector<int>* band,
                           std::vector<int>* initials) {
    if (letters.size() < 2 || !IsCapitalLetter(Code(letters[0]))) return false;
    const LatinGlyph* first = letters[0];
    int base = first->bottom;
    if (Descends(Code(first))) {
        base = WordBase(std::vector<LatinGlyph*>(letters.begin() + 1, letters.end()));
        if (base < 0 || base > first->bottom) return false;
    }
    const int h0 = base - first->top + 1, slack = BaseSlack(h0);
    int capitals = 0;
    for (size_t i = 1; i < letters.size(); ++i) {
        const LatinGlyph* g = letters[i];
        if (!IsCapitalLetter(Code(g))) continue;
        ++capitals;
        if (kSmallCapitalDen * AboveBase(g, base) > kSmallCapitalNum * h0) return false;
        if (!Descends(Code(g)) && std::abs(g->bottom - base) > slack) return false;
    }
    if (capitals == 0) return false;
    for (size_t i = 1; i < letters.size(); ++i)
        if (IsCapitalLetter(Code(letters[i]))) {
            if (!Descends(Code(letters[i]))) band->push_back(Height(letters[i]));
            ToSmall(letters[i]);
        }
    initials->push_back(h0);
    return true;
}

// A word of capitals only, each within the small-capital band and clearly
// below the line's capitals.
bool InSmallCapitalBand(const std::vector<LatinGlyph*>& letters, int band, int capital) {
    if (letters.empty()) return false;
    const int slack = std::max(1, band / kBandSlackDen);
    for (const LatinGlyph* g : letters) {
        const int h = Height(g);
        if (!IsCapitalLetter(Code(g)) || std::abs(h - band) > slack ||
            kSmallCapitalDen * h > kSmallCapitalNum * capital)
            return false;
    }
    return true;
}

// The x band reaches a third of the way from the x height to the ascenders'
// height (a heavy or blurred face stands its capitals closer to its small
// letters), and never above a fifth over the x height.
struct XBand {
    int xHeight = 0;
    int top = 0;  // the tallest height inside the band
};

// The line's x band, or a zero x height when its small letters or its
// ascenders are too few to tell.
XBand LineXBand(const LatinLine* line) {
    XBand band;
    const int x = LineXHeight(line);
    std::vector<int> tall;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
            if (CodeIn(Code(g), "bdhkl")) tall.push_back(Height(g));
    if (x == 0 || tall.size() < kMinAscenders) return band;
    const int ascender = Median(tall);
    band.xHeight = x;
    band.top = std::min(x + (ascender - x) / kXBandReachDen, kXBandNum * x / kXBandDen);
    return band;
}

bool StandsInXBand(const LatinGlyph* g, const XBand& band) { return Height(g) <= band.top; }

// A capital right after a small letter whose small form is the same tall
// outline ("diFficult", "oLd"); a name's "Mc" keeps its capital. An 'H' or
// 'K' there may be a unit's ("kHz", "pH", "mK"). An 'I' there is the 'i' the
// classifier offered next ("fIerce").
void LowerTallCapitalsAfterSmall(LatinWord* w) {
    LatinGlyph* first = w->glyphs;
    if (first != nullptr && first->next != nullptr && Code(first) == 'M' &&
        Code(first->next) == 'c')
        return;
    for (LatinGlyph *p = first, *g = p != nullptr ? p->next : nullptr; g != nullptr;
         p = g, g = g->next) {
        if (!IsSmallLetter(Code(p))) continue;
        if (CodeIn(Code(g), "FL")) {
            ToSmall(g);
        } else if (Code(g) == 'I') {
            for (int k = 1; k < g->count; ++k)
                if ((g->codes[k] & 0xff) == 'i') {
                    Promote(g, k);
                    break;
                }
        }
    }
}

// In a word with small letters, a capital standing in the x band on the
// word's base line whose small form has the capital's outline, and a 'P',
// 'Y' or 'J' whose top stands on the x line, hanging below the base line or
// not. A word of capitals alone stays: an acronym set in small capitals
// reads as capitals.
void LowerXBandCapitals(const std::vector<LatinGlyph*>& letters, const XBand& band) {
    if (!AnySmall(letters)) return;
    const int xHeight = band.xHeight;
    const int base = WordBase(letters), slack = BaseSlack(xHeight);
    for (LatinGlyph* g : letters) {
        const int c = Code(g);
        if (HasXBandSmallForm(c) && StandsInXBand(g, band) && OnBase(g, base, slack)) {
            ToSmall(g);
        } else if (CodeIn(c, "PYJ") && base >= 0 && g->bottom >= base - slack &&
                   std::abs(g->top - (base - xHeight + 1)) <= slack) {
            ToSmall(g);
        }
    }
}

void SettleLineCase(LatinLine* line) {
    std::vector<std::vector<LatinGlyph*>> words;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        LowerTallCapitalsAfterSmall(w);
        for (auto& run : LetterRuns(w)) words.push_back(std::move(run));
    }
    std::vector<bool> settled(words.size(), false);
    std::vector<int> band, initials;
    for (size_t i = 0; i < words.size(); ++i)
        settled[i] = LowerSmallCapitalWord(words[i], &band, &initials);
    if (!band.empty()) {
        const int b = Median(band), capital = Median(initials);
        for (size_t i = 0; i < words.size(); ++i)
            if (!settled[i] && InSmallCapitalBand(words[i], b, capital)) {
                for (LatinGlyph* g : words[i]) ToSmall(g);
                settled[i] = true;
            }
    }
    const XBand xBand = LineXBand(line);
    if (xBand.xHeight == 0) return;
    for (size_t i = 0; i < words.size(); ++i)
        if (!settled[i]) LowerXBandCapitals(words[i], xBand);
}

}  // namespace

void SettleLetterCase(LatinRegion* regions) {
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) SettleLineCase(line);
}

}  // namespace glyphcore
