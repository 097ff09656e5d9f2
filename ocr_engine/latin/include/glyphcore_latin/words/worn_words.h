// Words worn in more than one place: the lexicon chooses among the readings
// the pieces of letters that lost their hairlines allow.
#pragma once

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/word_rules.h"

namespace glyphcore {

// A word the lexicon does not know whose glyphs, read as what a light scan
// leaves of letters (a glyph for a letter: 't' or 'l' for 'f', 'c' for 'e';
// two glyphs for one letter: ";i" for 'a', "c)" for 'o'; or for two letters
// whose pieces ran together: "n)" for "ro"; a speck between letters for
// none), make one lexicon word in fewer such readings than any other word:
// the glyphs take it when every glyph read as another letter, and every pair
// read as one, lies within five times its nearest prototype's distance of
// that letter's (a worn shape is far from every clean one). At most three
// readings, no more than two in three of the word's letters, never specks
// alone. Three glyphs read only an 'f', an 'e' or one letter's pieces; two
// only a last 'f' or one letter's pieces after a small letter ("o1" for
// "of", "tc)" for "to"). Letters read as other letters (no mark among the
// glyphs read) and specks only in a worn region or, for a capital after a
// small letter, anywhere ("ofT"): in a worn region clean words the lexicon
// lacks (names, the rest of a word hyphenated on the line before, compounds)
// are rare beside the worn ones. Of words made by equally few readings, the
// only one among the commonest English words is taken ("l'or": "for", not
// "tor"). In a worn region a lexicon word of up to three letters that is
// none of the commonest takes the common word that one reading makes of it
// ("hr": "for"). A word read with a capital first may also become a word of
// `names`, the dictionary's names (a name and a lexicon word made by equally
// few readings make no word), outside a worn region too where each glyph read
// as another letter holds that letter among its candidates and the word made
// is only a name; one read as a name stays. In a worn region a lexicon word
// read with a 'u' whose stems lack the join the letter has (`open`: an 'r'
// whose ear ran into a dotless 'i' at the top) takes the word that reading
// only those glyphs as "ri" or 'n' makes ("punt": "print"), or else, if short
// and rare, a common word as above. A glyph read 'n' of that shape in a word
// the lexicon lacks may be "ri" too, never a 'u' ("pnnt": "print"). In a worn
// region a lexicon word, none of the commonest, holding a glyph of two letters
// read as one (an 'h' whose right stem `open` finds without its shoulder: a
// stem and a dotless 'i'; a 'd' wider than a bowl against a stem: a round
// letter and an 'l' or 't'; an 'n' over the word's x band one of whose stems
// `strokes` finds rising over the other: a 't' and a dotless 'i' or an 'r'
// and a 't'; an 'm' whose last stem rises so over its middle one: an 'n' and
// a 't'; an 'n' one of whose stems falls left to right beside an upright
// one: a 'v' and a dotless 'i', or an 'r' or 'i' and a 'v' or a 'y'; two
// glyphs side by side each one stroke falling so across the x band: a 'w')
// takes the word that reading it so, and the others as worn, makes ("hue":
// "line", "dearly": "clearly", "nonce": "notice", "prim": "print", "renew":
// "review", "ashen": "when"); no 'n' has a falling stroke, so one of the
// commonest words holding one is read so too ("even": "every"). A word read
// with a capital first is known so read small. Such a glyph in a word the
// lexicon lacks may be read either way ("repon": "report"). In a worn region
// an 'h' that `barred` finds a hookless 'f' and a dotless 'i' side by side
// (stems apart, a bar's stub across the left one, standing straight on its
// foot) is read "fi" in a known word but one of the commonest ("hies":
// "files"), and may be in an unknown one ("othce": "office"). In a worn
// region a word, known or not, but none of the commonest, whose glyph read
// 's' is one stroke falling across the whole x band (`bands`: a true 's'
// keeps its spine, short of both lines) reads it as the 'x', 'y' or 'v' whose
// thick stroke it is ("test": "text"), and one whose first glyph is such a
// stroke rising a quarter over the band, beside a stem read 't' or 'l' as
// tall, reads the two as an 'M' ("Starch": "March"). Returns 1 when the word
// changed.
int MendWornWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                 bool wornRegion, const LatinLexicon* names = nullptr,
                 const OpenStemsReader* open = nullptr, const OpenStemsReader* barred = nullptr,
                 const StemStrokesReader* strokes = nullptr,
                 const StrokeBandReader* bands = nullptr);
// MendWornWord on a worn region's word that holds a glyph of two letters read
// as one (an 'h' without its shoulder or with a barred stem, a 'd' too wide
// for one, an 'n' or 'm' holding a 't''s stem or a falling stroke, two
// falling strokes), an open 'u' or a worn letter's lone stroke, for the words
// the other mends made known and those the lexicon confirmed as first read.
int MendSplitGlyphWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read,
                       const OpenStemsReader* open, const OpenStemsReader* barred = nullptr,
                       const StemStrokesReader* strokes = nullptr,
                       const StrokeBandReader* bands = nullptr);
// A region in which at least two words, and one in a hundred, hold a mark
// between two letters that no clean word holds there ("c)ffice", "p;iper").
// With `page`, the tally of the page's regions read so far, the region's
// words are added to it, and a region too short to show that share in two
// words (a caption, a heading) and not worn by itself takes the page's
// verdict.
bool IsWornRegion(LatinRegion* region, WornTally* page = nullptr);

// Glyphs read 't' of a worn region that are 'f's that lost their hooks, where
// the word with an 'f' there is known: those that stand as tall as the
// region's ascenders where its other 't's are clearly shorter, and, with
// `footOf`, those that stand straight on their foot where the region's 't's
// curl into tails, but for a few (a word of the commonest stays: "it" is no
// "if"). The number read so.
int ReadHooklessFs(LatinRegion* region, const LatinLexicon* lexicon,
                   const StraightFootReader* footOf = nullptr);

// Glyphs read 'l' or 'i' of a worn region that `barOf` finds carrying a
// bar's stub across their stem at the x line, risen over the x band: 'f's
// that lost their hooks, read so where the word with 'f's there is known
// ("oil": "off"), or is once a round glyph read 'e' whose right side
// `roundOf` finds running down through its lower half (an 'o' worn to its
// sides, where an 'e' stands open) is read 'o' ("ell": "off"). A word known
// as read becomes only one of the commonest words ("light" stays). The number
// of words read so.
int ReadBarredStems(LatinRegion* region, const LatinLexicon* lexicon, const BarredStemReader* barOf,
                    const OpenStemsReader* roundOf = nullptr);

// Words of a worn region that are one glyph read 'u' whose x band shows two
// stems, the first a bowl's thick lower side, the second a stem that stops
// at the x line (`strokes`): the word 'a', worn to its bowl's side and its
// stem. The number read so.
int ReadLoneBowls(LatinRegion* region, const StemStrokesReader* strokes);

// Glyphs read 'l' of a worn region that stop short of its ascenders, nearer
// the height of its 't's: 't's whose bars wore away, where the word with a
// 't' there is known. The number read so.
int ReadShortLsAsTs(LatinRegion* region, const LatinLexicon* lexicon);

// A closing 's' worn to its spine, read as a stop or a quote after the
// word's letters, where the word with it is known. The line pass reads it
// before the words are mended; once they are ("lile." is "file."), the word
// it makes is known.
int ReadWornClosingSpine(const LatinLine* line, LatinWord* word, const LatinLexicon* lexicon,
                         const LetterRereader& read, bool wornRegion);

// A closing 'o' worn to its two thick sides (its hairline top and bottom
// gone), read as two stops, commas or quotes side by side after the word's
// letters ("t,," for "to"), where the word with it is known. Only in a worn
// region. The number read so.
int ReadWornClosingO(const LatinLine* line, LatinWord* word, const LatinLexicon* lexicon,
                     const LetterRereader& read, bool wornRegion);

}  // namespace glyphcore
