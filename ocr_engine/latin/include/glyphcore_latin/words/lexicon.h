// The compiled-in English word lexicon (a double-array trie), its lookups, the
// Porter stemmer, and the word checks that use them: the lexicon pass over
// recognised words and the coverage test of the re-recognition pass.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

inline constexpr int kSplitMarkerCode = 25;  // second code of a split-m marker
inline constexpr int kMaxLookupGlyphs = 20;
inline constexpr int kMaxCheckGlyphs = 63;

struct LexiconCell {
    int32_t base;
    int32_t check;
    int32_t wordEnd;  // low byte 1 when a word ends here
};

// Work record of the Porter stemmer: the buffer and its word bounds.
struct PorterStemmer {
    char* b;
    int k;   // last index of the word
    int k0;  // first index
    int j;   // end of the stem while a step tests a suffix
};

// Points the record at the compiled-in tables; 0, or -1 when the embedded
// file is not a lexicon.
int BindLatinLexicon(LatinLexicon* lexicon);
// The same for the compiled-in names lexicon (one trie of the same layout).
int BindLatinNames(LatinLexicon* names);

int LexiconLookup(const char* text, const LatinLexicon* lexicon, int length);
int LexiconPrefixMatch(const char* text, const LatinLexicon* lexicon, int length);
// Whether some lexicon word starts with the text.
bool LexiconHasPrefix(const char* text, const LatinLexicon* lexicon, int length);
int LexiconLookupWithStem(int length, const LatinLexicon* lexicon, const char* text);

// Stems buffer[0..last] in place; returns the new last index.
int PorterStem(int last, PorterStemmer* stemmer, char* buffer);
// Copies `length` characters of `word` into `out` (room for length + 1),
// stems the copy and terminates it; returns the stem's length.
int StemWord(const char* word, int length, char* out);

// Keeps one candidate when all agree, else moves the first differing one second.
void NormalizeAlternatives(LatinGlyph* glyph);

int DictionaryLookup(LatinWord* word, LatinWord* continuation, int mode, LatinState* state);
// Words the lexicon does not know whose letters lost a thin stroke in a light
// scan: a 'y' its tail ("survev"), a serif 'T' or 'F' its arm ("I'he"), a 'fi'
// ligature its dot ("fgure"); or whose worn letters ran together, an r into
// the m after it ("infonnation"). Each takes the letters that make it a
// lexicon word, where exactly one change does. Run on the readings the
// re-recognition pass leaves as well as in the lookup.
void TakeBrokenStrokeWords(LatinRegion* regions, const LatinLexicon* lex);
// `pieces` false keeps to the m pairs: a word whose lookup gave up on its
// tail is no evidence for the pieces of a worn 'd' or 'n'.
int TryMergeToM(int length, LatinGlyph* first, LatinGlyph* last, LatinGlyph** hyphenLink,
                int candidates, LatinState* state, bool pieces = true);
int CheckWordInLexicon(LatinWord* word, const LatinState* state);
int ApplyLexicon(LatinRegion* regions, LatinState* state);
// A letter read beyond the good bound is doubtful whatever its code: the word
// is looked up with such letters (at most four, and at most half its letters)
// taking their nearest other letter reading. The found word of least total
// score is committed, each old first code going to its reading's place.
bool TakeLettersOfPoorGlyphs(LatinWord* word, const LatinLexicon* lexicon);

}  // namespace glyphcore
