// A worn letter that turns a common word into a rare one is likelier than the
// rare word itself: in running text "for" and "off" outnumber "tor" and "oft"
// by thousands to one. Only the commonest words, whose frequency is beyond
// doubt, draw a rare reading to them.
#include "glyphcore_latin/words/common_words.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "latin_shared.h"

namespace glyphcore {
namespace {

// The commonest words of English running text, sorted.
constexpr const char* kCommonWords[] = {
    "a",      "about", "after", "all",   "also",   "an",    "and",     "any",  "are",   "as",
    "at",     "back",  "be",    "been",  "before", "being", "between", "both", "but",   "by",
    "can",    "come",  "could", "day",   "did",    "do",    "does",    "each", "even",  "every",
    "few",    "find",  "first", "for",   "found",  "from",  "get",     "give", "go",    "good",
    "had",    "has",   "have",  "he",    "her",    "here",  "him",     "his",  "how",   "i",
    "if",     "in",    "into",  "is",    "it",     "its",   "just",    "know", "like",  "made",
    "make",   "many",  "may",   "me",    "more",   "most",  "much",    "must", "my",    "new",
    "no",     "not",   "now",   "of",    "off",    "on",    "one",     "only", "or",    "other",
    "our",    "out",   "over",  "own",   "people", "said",  "same",    "say",  "see",   "she",
    "should", "so",    "some",  "such",  "take",   "than",  "that",    "the",  "their", "them",
    "then",   "there", "these", "they",  "this",   "those", "through", "time", "to",    "two",
    "under",  "up",    "us",    "use",   "very",   "was",   "way",     "we",   "well",  "were",
    "what",   "when",  "where", "which", "while",  "who",   "will",    "with", "work",  "would",
    "year",   "you",   "your"};

constexpr size_t kMaxCommonLetters = 7;
// A short word's own readings may trade a rare word for a common one
// ("lo" for "to", "arc" for "are"); longer words are left to the lexicon.
constexpr size_t kMaxAlternativeLetters = 3;
// Without wear to excuse it, the glyph lies close to the letter: within half
// again its nearest prototype's distance.
constexpr int kAlternativeMarginNum = 3, kAlternativeMarginDen = 2;
// The worn shape lies far from every clean one: five times the nearest.
constexpr int kCommonMarginNum = 5;

}  // namespace

bool IsCommonWord(const char* text) {
    return std::binary_search(std::begin(kCommonWords), std::end(kCommonWords), text,
                              [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
}

int TakeCommonWornWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                       bool wornRegion) {
    if (!wornRegion || lexicon == nullptr) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    if (end - first < 2 || end - first > kMaxCommonLetters) return 0;
    std::string text;
    std::vector<size_t> worn;
    for (size_t i = first; i < end; ++i) {
        // Small letters only: a capital or a figure is no worn small letter.
        if (!IsSmallLetter(Code(gs[i]))) return 0;
        text += static_cast<char>(Code(gs[i]));
        if (BrokenLetterOf(Code(gs[i])) != 0) worn.push_back(i - first);
    }
    if (worn.empty() || IsCommonWord(text.c_str()) ||
        LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) != 1)
        return 0;
    const std::vector<size_t> taken =
        OnlyMend(text, worn, [](const std::string& trial) { return IsCommonWord(trial.c_str()); });
    if (taken.empty()) return 0;
    for (size_t k : taken) {
        const char asked[2] = {static_cast<char>(BrokenLetterOf(text[k])), 0};
        const PrototypeReread r = read(gs[first + k], asked);
        if (r.distance == kNoPrototypeDistance || r.distance > kCommonMarginNum * r.anyDistance)
            return 0;
    }
    for (size_t k : taken) SetOnly(gs[first + k], BrokenLetterOf(text[k]));
    return 1;
}

int TakeCommonAlternative(LatinWord* word, const LetterRereader& read) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(word);
    const auto [first, end] = LettersBetweenMarks(gs);
    if (end - first < 2 || end - first > kMaxAlternativeLetters) return 0;
    // A capital after a small letter is no reading of its own ("iD", "aDd"):
    // that glyph is the one to read again.
    std::string text;
    size_t capital = end;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (IsCapitalLetter(c) && i > first && IsSmallLetter(Code(gs[i - 1])) && capital == end) {
            capital = i;
        } else if (!IsSmallLetter(c)) {
            return 0;
        }
        text += static_cast<char>(LowerLetter(c));
    }
    if (capital == end && IsCommonWord(text.c_str())) return 0;
    std::string found;
    size_t at = 0;
    int letter = 0;
    for (size_t i = first; i < end; ++i) {
        if (capital != end && i != capital) continue;
        const LatinGlyph* g = gs[i];
        for (int k = 1; k < g->count; ++k) {
            const int c = g->codes[k] & 0xff;
            if (!IsSmallLetter(c)) continue;
            std::string trial = text;
            trial[i - first] = static_cast<char>(c);
            if (!IsCommonWord(trial.c_str())) continue;
            if (!found.empty() && trial != found) return 0;
            found = trial, at = i, letter = c;
        }
    }
    if (found.empty()) return 0;
    const char asked[2] = {static_cast<char>(letter), 0};
    const PrototypeReread r = read(gs[at], asked);
    if (r.distance == kNoPrototypeDistance ||
        kAlternativeMarginDen * r.distance > kAlternativeMarginNum * r.anyDistance)
        return 0;
    SetOnly(gs[at], letter);
    return 1;
}

}  // namespace glyphcore
