// Word character rules of the Latin post-processing: letters inside numbers,
// unmatched brackets, unlikely letter pairs and punctuation read as two glyphs;
// and the line passes that look across words.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/words/lexicon.h"
#include "glyphcore_latin/words/zones.h"

namespace glyphcore {

// Joins `second` (the glyph right after `first`) into `first`: its right
// edge, and with `unionBox` its whole box.
void MergeInto(LatinWord* w, LatinGlyph* first, LatinGlyph* second, bool unionBox);
void FixDigitWord(LatinState* state, LatinWord* word);
// A number's one letter read again against the digit prototypes alone.
struct DigitReread {
    int digit;          // 0: nothing to read
    int digitDistance;  // the nearest digit prototype's distance
    int anyDistance;    // the nearest prototype's of any class
};
using DigitRereader = std::function<DigitReread(const LatinGlyph*)>;
// A word of digits and number marks (. , : / -) with one letter as tall as
// its digits, not a unit at its edge: the letter takes the digit `read` gives
// when that digit lies within a third beyond the glyph's nearest prototype.
// Returns 1 when the word changed.
int RereadLetterInNumber(LatinWord* word, const DigitRereader& read);
// A long figure string holds no word ("rooouu2902", "oq0800589824"): in a
// word of figures, number marks and letters, five figures or more counting
// the look-alikes of 0 and 1 (o O Q q D d U u I i l), three of them true
// figures and other letters fewer than half of those, each letter at least
// half as tall as the tallest figure, in a part of three figures or more
// between number marks, takes the digit `read` gives within a third beyond
// the glyph's nearest prototype. Letters before the first
// figure are a code's prefix and letters after the last a unit, and stay,
// but for the look-alikes next to the figures. Returns 1 when the word
// changed.
int RereadLettersInFigureRun(LatinWord* word, const DigitRereader& read);
// An amount's two decimals are figures, however short a worn one stands
// ("75.0u", "170.oc", "2.SO"): in a word of figures, a point or comma and two
// places (a '$' or '#' may open it, a ')' close it), each letter of the places
// takes the digit `read` gives when that digit lies within a third beyond the
// glyph's nearest prototype, all of them or none. Returns 1 when the word
// changed.
int RereadAmountDecimals(LatinWord* word, const DigitRereader& read);
// A quote mark between two figures of a word of figures and number marks
// (three figures at least) is a broken-off piece of print or dirt: no figure
// string holds one. Feet and inches (5'11") keep theirs. Returns 1 when the
// word changed.
int DropQuotesInNumber(LatinWord* word);
// A point between a number's groups of three figures that another mark
// follows is a thousands comma, as no number holds two points: the word's
// figures (a sign or bracket may open or close it) in groups of three after
// the first, ending in a point and one or two places ("8.291.92") or in a
// comma and a group of three ("1.909,835"). Points between groups of three
// alone ("1.301.124") are left: that is how some write thousands. Returns 1
// when the word changed.
int CommasBetweenFigureGroups(LatinWord* word);
// A quote mark whose box lies within a neighbouring figure's box is a piece
// of that figure the segmenter read twice (the thin hook of a '2': "'28"),
// in any word. Returns 1 when the word changed.
int DropQuotesInsideFigures(LatinWord* word);
// A date's slashes read as stems ("08102i2017", "26l02l18", "11101/2019"):
// a word of figures laid out as day, month and year (two, two and two or
// four figures) whose two separators are slashes or read as '1', 'l', 'I',
// 'i', '|' or '!' takes slashes when day and month (either first) are
// possible ones. With
// both read '1' the word could be a code, and only a four-figure year of
// this or the last century tells a date. Returns 1 when the word changed.
int ReadDateSlashes(LatinWord* word);
// How far right of its bottom third's ink a glyph's top third's lies, in
// hundredths of its height.
using LeanReader = std::function<int(const LatinGlyph*)>;
// A slash between two figures read as a stem ('1', 'l', 'I', 'i', '|', '!':
// "CS1801I26874", "22119"): a stem that leans right by a tenth of its height
// and more than the word's figures lean (italic figures lean alike) is a
// slash. Returns 1 when the word changed.
int ReadSlashBetweenFigures(LatinWord* word, const LeanReader& lean);
// A word of one small 'l', which is no word, after a word that does not end
// in a figure (there the 'l' is a unit: "5 l"): it takes the '1' `read` gives
// within the same margin. Returns 1 when the word changed.
int RereadLoneOne(LatinWord* word, const LatinWord* previous, const DigitRereader& read);
// A ';' alone or ending a word whose foot stays on the line's base line (the
// median foot of its letters and figures that have no descender) is a colon
// whose lower dot blurred into a tail: a semicolon's comma hangs below the
// line. A lone mark may end a little below it; one ending a word may not, as
// a prose semicolon's comma can be short.
void LoneSemicolonsToColons(LatinLine* line);
// A glyph box of the page read again against the prototypes of some classes.
struct SignBox {
    int left, top, right, bottom;
};
inline constexpr int kNoPrototypeDistance = 0xFFFF;
struct PrototypeReread {
    int distance;     // the nearest asked prototype's distance (kNoPrototypeDistance: none)
    int anyDistance;  // the nearest prototype's of any class
};
using SignRereader = std::function<PrototypeReread(const SignBox&, int code)>;
// A '$' read as 's', 'S', '5' or '8' before an amount with two decimals, taller
// than its digits; a '%' read as one or two other glyphs after a number's
// last digit: each takes its sign when the sign lies within a third beyond
// the nearest prototype. Returns the count of signs changed.
int RereadSignInNumber(LatinWord* word, const SignRereader& read);
// A rate's percent sign read as two figures, its stroke broken between the
// rings ("@690:", "696" for "@6%:", "6%"): a word of three figures after
// signs alone (a ':' or ',' may end it) whose last two figures, as one
// box, lie nearer the percent sign than any other prototype, and within 1.4
// times the mean distance of each from its nearest digit, takes the sign for
// them. Returns 1 when the word changed.
int RereadPercentPieces(LatinWord* word, const SignRereader& readSign,
                        const DigitRereader& readDigit);
// A word of one glyph read as a letter or figure, but for 'a', 'A', 'I',
// 'i', 'j', 'X', small letters without ascender and glyphs narrower than a
// third of their height, takes the ampersand when the ampersand lies within
// a third beyond the glyph's nearest prototype ("stationery h books").
// Returns 1 when the word changed.
int RereadLoneAmpersand(LatinWord* word, const SignRereader& read);
// An at sign come apart into two or three glyphs ("RICE(dPERMAS", "QQ",
// "@>"), each reaching left past the right edge of the one before: when the
// glyphs as one box lie nearer the at sign than any prototype, and within 1.2
// times the mean distance of each from its own nearest prototype, they become
// one '@' (of two spans, the one nearer the sign). One join a word; none in a
// word the lexicon knows. Returns 1 when the word changed.
int JoinAtSignPieces(LatinWord* word, const SignRereader& read, const LatinLexicon* lexicon);
// A tilde standing taller than wide ("~~~~ Thank You", "~SCE72") takes the
// asterisk when the asterisk lies within a third beyond its nearest
// prototype; a row of tildes turns only when each of them does, and none
// beside a small letter. Returns 1 when the word changed.
int RereadTallTildes(LatinWord* word, const SignRereader& read);
using LetterRereader = std::function<PrototypeReread(const LatinGlyph*, const char* codes)>;
// The columns of a glyph's ink from its left edge: its first stem's width
// across the glyph's middle row, and where the blank columns after the stem
// start and how many there are before more ink (gap 0: ink joins the stem to
// the rest, or there is no rest).
struct StemGap {
    int stem, at, gap;
};
using StemGapReader = std::function<StemGap(const LatinGlyph*)>;
// Whether a glyph read as a 'u' or 'n' has the shape of an 'n': its stems
// joined at the top and not at the foot (for a 'u', the join it lacks).
using OpenStemsReader = std::function<bool(const LatinGlyph*)>;
// A glyph's stem, found a third of its height up, in rows under the glyph's
// top: its top, followed up through its own columns, and the rows `from` to
// `to` over which it runs as one stroke (followed up and down through the ink
// it touches while it keeps about its width there, short of the arch, serif
// or ear it joins), with twice its middle column in each of them: a stroke
// falling left to right (a 'v''s or a 'w''s thick one) moves right row by
// row, an upright stem not at all. `piece` names the glyph's piece of ink it
// lies in (pieces joined corner to corner): stems of one piece are joined.
struct StemStroke {
    int top, from, to;
    std::vector<int> middles;
    int piece = 0;
};
// A glyph's stems, from the left.
using StemStrokesReader = std::function<std::vector<StemStroke>(const LatinGlyph*)>;
// The rows a glyph's ink spans where it is one stroke falling from its top
// left to its bottom right, all that a high-contrast face's 'x', 'v', 'y' or
// 'M' may keep of its thick strokes; 0 where it is none.
using StrokeReader = std::function<int(const LatinGlyph*)>;
// That stroke's height in kStrokeBandParts-ths of its line's x band; 0 where
// it is none.
using StrokeBandReader = std::function<int(const LatinGlyph*)>;
inline constexpr int kStrokeBandParts = 16;
// Whether a glyph's stem stands straight on the base line, upright, with
// nothing of it sweeping right at its foot: an 'f' that lost its hook, not
// a 't', which curls into its tail there.
using StraightFootReader = std::function<bool(const LatinGlyph*)>;
// Whether a glyph of one stem, in a line whose x band is `xHeight` high,
// rises over that band and carries the stub of a bar across it at the x line:
// an 'f' that lost its hook, read as an 'l' or 'i'.
using BarredStemReader = std::function<bool(const LatinGlyph*, int xHeight)>;
// A word the lexicon does not know, of four letters or more, that one glyph
// read as another letter would make a lexicon word: the glyph takes that
// letter when, of all such letters, it alone lies within three quarters beyond
// the glyph's nearest prototype ("lnvoice", "TOTAI", "tota1"). A word of three
// capitals takes only a look-alike of capital print ("OTY", "G$T"), and so
// does a longer word whose letters leave no one choice ("OATE"). A word of
// five letters or more that no one letter mends may take two, each along
// capital print's look-alikes or the narrow stems i, l, t, I, 1, when only
// one pair makes a word and both glyphs allow it ("ToiaI", "Tola1"). A last
// letter broken into a mark is tried before the letters ahead of it
// ("Tota~"). Returns 1 when the word changed.
int RereadLetterForWord(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read);
// A word the lexicon does not know, of two letters or more, in which one or
// two letters read as what a letter reads once a light scan broke its
// hairlines ('t' or 'l' for 'f', 'v' for 'y', 'c' for 'e', 'h' for 'b'): when
// mending them makes a lexicon word (for two small letters, one of the
// commonest words: "ot" is "of") and no other such mend does, and each
// mended glyph lies within three quarters beyond its nearest prototype of its
// letter, the letters are mended ("ottice", "teeds"); each part of a compound
// on its own ("prc-assembly"). Returns 1 when the word changed.
int MendBrokenLetters(LatinWord* word, const LatinLexicon* lexicon, const LetterRereader& read);
// The letter that small letter `c` may be with its hairlines broken ('f' for
// 't' or 'l', 'y' for 'v', 'e' for 'c', 'b' for 'h'); 0 for none.
int BrokenLetterOf(int c);
// The places in `text` (lower-case letters) of the one mend of one or two of
// its letters at `places`, each to its BrokenLetterOf, after which `isWord`
// holds of the text; empty when none does or more than one: the word that
// only one mend makes is the one printed.
std::vector<size_t> OnlyMend(const std::string& text, const std::vector<size_t>& places,
                             const std::function<bool(const std::string&)>& isWord);
// A word of small letters (the first may be a capital) the lexicon does not
// know, of four letters or more, in which one glyph read as two letters worn into one makes a
// lexicon word and no other such reading does: 'm' as "in" or "ni" (a light scan broke the arch of
// the 'n' and wore the 'i''s dot away, and the three stems read as one letter: "readmg", "mormng"),
// 'h' as "li" ("hght"). The glyph is split into the two letters. With `gapOf`, a shorter word
// splits too where the glyph's first stem stands apart from the rest by a gap as wide as the stem,
// no broken hairline but the space between two letters ("m" is "in", "hne" "line"); there an 'm'
// may also be "an" ("md"), though only where no other split makes a word, and two letters must
// make one of the commonest words. Returns 1 when the word changed.
int SplitWornLetter(LatinWord* word, const LatinLexicon* lexicon,
                    const StemGapReader* gapOf = nullptr);
// A word the lexicon does not know in which one or two neighbouring glyphs read
// as what a light scan leaves of one letter ("Nl" for 'M', "ti" for 'u', ";i",
// "ci", "~i", "*i" or ";." for 'a', "c)", "c," or ",," for 'o', "c'", "c-",
// "t-", "t'" or "~'" for 'e'; the euro sign, a round letter's bowl with the
// stubs of its hairlines, as 'e', 'c' or 'o', alone or with its stub; a
// backslash, the thick stroke of an 'x', 'v' or 'w', alone or with the rest of
// a 'w' (its first stroke read 'v' too: "vs", "vv"); '[' for 'l', "I." or "l."
// for 'L', and a word's first stem for 'L'; "('" for 'C') make a lexicon word
// of four letters or more as that letter, and no other such reading does: the
// glyphs become the letter. Returns 1 when the word changed.
int MergeWornPair(LatinWord* word, const LatinLexicon* lexicon);
// A light scan breaks an 'n', 'u' or 'h' at its arch into stems, read 'l' or
// 'I'; but those rise to the ascender line, and an undotted stem no taller than
// the x height (`xHeight`) is neither. Two such stems side by side are an 'n'
// or a 'u', a tall stem with one after it an 'h', an 'r' with one after it an
// 'n'. An undotted 'i' of x height may be a worn 'i' itself: as one of two
// stems, or after an 'r', it joins only when the word read so is unknown or
// the letter makes one of the commonest words. The pair becomes that letter
// when one such reading makes a lexicon word and the joined stems lie near the
// letter ("ill" is "in", "soIl" "son", "tlle" "the", "arid" "and", "aboiit"
// "about"). The word's letters are small, but for an opening capital and
// capitals no taller than the stems, small letters read large ("SOIl").
// Returns 1 when the word changed.
int JoinBrokenArches(LatinWord* word, int xHeight, const LatinLexicon* lexicon,
                     const LetterRereader& read);
// JoinBrokenArches over the words of every line whose ascenders stand tall.
void JoinBrokenArchesOfLines(LatinRegion* regions, const LatinLexicon* lexicon,
                             const LetterRereader& read);
// In a worn region the 't's, and the 'l's and 'i's carrying a bar's stub,
// that are 'f's without their hooks are read first and once more after the
// mends (ReadHooklessFs, ReadBarredStems, worn_words.h), and a run of
// '0's and one '1' whose '0' stands well short of the rest reads as the
// commonest word it makes ("10" as "to"); then
// RereadLetterForWord over every word of the regions, then MendBrokenLetters,
// SplitWornLetter, MergeWornPair, MendWornWord (worn_words.h), TakeCommonWornWord,
// in a worn region the twins of worn small letters ('c' and 'e'; 'f', 't' and
// 'l') that make the word, and TakeCommonAlternative (common_words.h) where
// nothing changed before (a mended word still takes TakeCommonWornWord's
// common word), except on
// the two parts of a word hyphenated across a line's end; first each line's words that a broken
// letter split are joined where that chain makes them one lexicon word (worn_gaps.h),
// and again once the words are mended.
// `names` is what MendWornWord may mend a capitalised word into besides;
// `gapOf` what SplitWornLetter measures stems with, `openOf` what MendWornWord
// finds open glyphs with, `barOf` the 'h's it finds an 'f' and an 'i' in,
// `footOf` what ReadHooklessFs finds straight feet with, `strokesOf` what
// MendWornWord finds a 't' read in an 'n' or 'm', or a 'v', 'w' or 'y''s
// stroke in another letter, with, `stemBarOf` and `roundOf` what
// ReadBarredStems finds hookless 'f's and worn 'o's with, `strokeOf` what
// MendWornWord finds the lone thick strokes of worn letters with. The joins go by the
// letters measured over these regions, or, with `page`, over the page's
// regions read so far, these added; with `wear` a short region is judged worn
// by the page's regions read so far (IsWornRegion).
void MendWordsOfLines(LatinRegion* regions, const LatinLexicon* lexicon, const LetterRereader& read,
                      const LatinLexicon* names = nullptr, const StemGapReader* gapOf = nullptr,
                      const OpenStemsReader* openOf = nullptr, LetterSamples* page = nullptr,
                      const StraightFootReader* footOf = nullptr, WornTally* wear = nullptr,
                      const OpenStemsReader* barOf = nullptr,
                      const StemStrokesReader* strokesOf = nullptr,
                      const BarredStemReader* stemBarOf = nullptr,
                      const OpenStemsReader* roundOf = nullptr,
                      const StrokeReader* strokeOf = nullptr);
// The sign and digit re-reads over every word of the regions, the glyphs cut
// from the packed page (1 = ink, rows of (width + 7) / 8 bytes) they were read
// from.
void RereadLettersInNumbers(LatinRegion* regions, const uint8_t* image, int width, int height,
                            LatinState* state);
// The lexicon's letter re-read over every word of the regions, the same way;
// run on the line's final words (a piece of a word is no word to mend).
void RereadLettersForWords(LatinRegion* regions, const uint8_t* image, int width, int height,
                           LatinState* state);
// Letter case by letter height over the regions' final readings: capitals no
// taller than the line's small letters (small capitals after a taller first
// capital, the rest of their run, and capitals in the x band) read small.
void SettleLetterCase(LatinRegion* regions);
// A figure inside a word of letters read as the letter it is drawn like,
// where its own readings offer the letter: alone between two capitals,
// opening the word before capitals and scored close to the letter, a '$'
// touching capitals, or where the letter makes a word of the lexicon. In a
// line of capitals a stem read 'l' away from capitals reads the 1 offered,
// and a long code's opening stem narrower than its 1s reads I.
void SettleWordClasses(LatinRegion* regions, const LatinLexicon* lexicon);
// A light scan breaks the hairline a 'y''s tail hangs from: the rest reads
// 'v' (its thick arm alone a backslash) and the tail lies apart below the base line,
// under the letter's left two thirds. Such a 'v' or backslash in a word, with ink
// there and none under its right third or farther left, reads 'y'; the
// glyphs are read on the packed page (1 = ink, rows of (width + 7) / 8 bytes).
void TailedVsToYs(LatinRegion* regions, const uint8_t* image, int width, int height);
// An 'f' set as one piece with the 'i' after it loses its hook to a light
// scan: the stem reads 't' and the hook lies over the dotless 'i', reaching
// left of it towards the stem. Such a 't' reads 'f'.
void HooklessFsBeforeIs(LatinRegion* regions, const uint8_t* image, int width, int height);
// A semicolon set off by a thin space may lose its dot to segmentation, and
// the comma alone ends the word. A comma ending a word with a dot's ink above
// it in the upper half of the line's x band, free of strokes from above or
// beside, reads ';'; one that stood alone joins the word before it across a
// space narrower than the line's middle word space.
void DottedCommasToSemicolons(LatinRegion* regions, const uint8_t* image, int width, int height);
// A small 'i' whose dot the segmenter took into the glyph reads 'l' or '1'.
// In a word of small letters and no digits that the lexicon does not know, such a glyph
// whose stem rises about the x height from the base line under a small dot,
// apart from it or joined by a thin neck (on the packed page), reads 'i'.
void DottedStemsToIs(LatinRegion* regions, const uint8_t* image, int width, int height,
                     const LatinLexicon* lexicon);
// A stem read 'I' right after a small letter is a small letter whose shape
// the capital shares: a dotted stem (a heavy face's dot may be joined to it
// and stand a third of the x height) the 'i', else one standing as tall as an
// ascender the 'l' ("silIcon", "AlIen"). A name's "Mc" keeps its capital, and
// an undotted 'I' the classifier also read 'i' stays for the case rules.
void StemsAfterSmallLetters(LatinRegion* regions, const uint8_t* image, int width, int height);
// A 'j' hangs below the base line. One whose foot stands on the base line of
// the x-height letters around it, in a word the lexicon does not know but
// knows with an 'i' there, is a dotted 'i' whose foot serif, worn to a hook on
// one side, read as the 'j''s curl ("js" for "is"; a short 'j' of small print
// stays in "Adj").
void StandingJsToIs(LatinRegion* regions, const LatinLexicon* lexicon);
// Light print breaks a letter's hairlines and leaves a gap as wide as a word
// space inside a word ("mor ning", "l ibrary"). Two neighbouring words of a
// line, letters only (the second may end in marks and starts small; a lone
// capital before a lexicon word is a name's initial or a symbol: "L and"),
// that together make a lexicon word of four letters or more while one of
// them is no lexicon word on its own (neither, beside a single letter other
// than a plural's 's': "h are", but "pay s"), are joined into one.
void JoinWordsSplitAtBreaks(LatinRegion* regions, const LatinLexicon* lexicon);
void FixMixedCaseWord(LatinWord* word, LatinState* state);
// Puts a word of mixed capitals, small letters and l-like glyphs in one case.
void UnifyWordCase(LatinWord* word, LatinState* state);
void PairBrackets(LatinWord* word);
void FixLetterContext(LatinWord* word, LatinState* state);
void MergePunctuation(LatinWord* word, const LineHypothesis* hypotheses, int count,
                      LatinState* state);

void FixLineCase(LatinLine* line, LatinState* state);
void CapitalIAfterSentenceEnd(LatinLine* line, LatinState* state);
// Reads as numbers the words of old-style figures read as letters ("io", "ig").
void OldStyleFigures(LatinLine* line, LatinState* state);
// Removes, joins or re-reads the line's dots, commas, dashes, apostrophes and
// underscores; lists the marks it keeps in the zone work area, which it grows
// (and hands back) when full.
void CleanSmallMarks(LatinLine* line, ZoneEntry** work, int* capacity, LatinState* state);
// Drops the words of one stop or apostrophe that are specks of dirt: far
// smaller than a stop, a point off the base line, a low apostrophe.
void DropLoneSpecks(LatinRegion* regions);
// Drops the stop or comma that opens a word before a letter.
void DropOpeningStops(LatinRegion* regions);
// Reads as an 's' the one or two marks ('.', quotes and the like) that
// close a word, fill half the x band each way or more and stand within it,
// where the lexicon knows the word with an 's' in their place.
void ReadWornClosingS(LatinLine* line, LatinState* state);
// Drops the colon that opens a word before a letter.
void DropOpeningColons(LatinLine* line, LatinState* state);
// Reads as apostrophes the ';', ',', '<', '(' and 'c' that end above the
// middle of the x band of the line's small letters nearby.
void RaisedMarksToApostrophes(LatinLine* line, LatinState* state);
// Joins to its letter the upper terminal a light scan broke off an 'f', 'y',
// 'v', 'w' or 'r', read as an apostrophe inside the word (or after a 'y',
// 'v' or 'w' that ends it), and to the stem of a 'T' (read 'I') the pieces
// of its bar, to a 'c' or 'C' (read '(') its two terminals, read as a colon,
// and to an 'L' opening a word (read 'l' or 'I') its foot, read as a stop.
void JoinBrokenTerminals(LatinLine* line, LatinState* state);
void JoinApostrophes(LatinLine* line, LatinState* state);
void DemoteThinGlyphScores(LatinLine* line, LatinState* state);

}  // namespace glyphcore
