// Letter case by letter height over a line's final readings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "glyphcore_latin/words/word_rules.h"
#include "word_fixture.h"

// Names of this file stay apart from those of the files compiled with it.
namespace letter_case_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

// The line's reading after the pass, words separated by one space.
std::string Settle(const char* text, const char* profile) {
    LatinLine* line = NewLine(text);
    ShapeLine(line, profile);
    LatinRegion* region = RegionOfLines({line});
    SettleLetterCase(region);
    std::string out;
    for (const LatinWord* w = line->words; w != nullptr; w = w->next)
        out += (out.empty() ? "" : " ") + Reading(w);
    FreeLatinRegions(region);
    return out;
}

struct Case {
    const char* text;
    const char* profile;  // ShapeLine's letters
    const char* after;
};

TEST(LetterCase, SmallCapitalsReadSmall) {
    const Case cases[] = {
        // A name in small capitals opening a paragraph.
        {"HANNAH, daughter of Barnabas", "asssss. axxdaaxx xa axxxxaxx",
         "Hannah, daughter of Barnabas"},
        // A heading in small capitals: words without a taller capital take
        // the case of the run's band.
        {"THE COMING OF THE ENCHANTER", "ass asssss ss sss assssssss",
         "The Coming of the Enchanter"},
        // A first 'J' hangs below the line; so may a small capital 'J'.
        {"JOHN Budd, the elder", "qsss axaa. aax xaaxx", "John Budd, the elder"},
        {"ELIJAH, son of the", "assjss. xxx xa aax", "Elijah, son of the"},
        // Each word of a dash-joined pair is a word of its own.
        {"HALF-HOURS with the", "asss.assss xaaa aax", "Half-Hours with the"},
        // Capitals at full height stay: a word in capitals, an acronym.
        {"THE NASA REPORT on", "aaa aaaa aaaaaa xx", "THE NASA REPORT on"},
        // An acronym set in small capitals among small letters stays.
        {"the NASA report on", "aax ssss xxdxxa xx", "the NASA report on"},
        // A capital as tall as the first keeps the word in capitals.
        {"MAY the seen", "asa aax xxxx", "MAY the seen"},
        // Short capitals off the base line are no small capitals.
        {"TM the seen", "ar aax xxxx", "TM the seen"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c.text, c.profile), c.after) << c.text;
}

TEST(LetterCase, CapitalsOfSmallLettersReadSmall) {
    const Case cases[] = {
        // A capital in the x band inside and at the head of a small word.
        {"wound in our soCial body", "xxxxa ax xxx xxxaxa axad", "wound in our social body"},
        {"of a Cursed absolutism", "xa x xxxxxa xaxxaxxaxxx", "of a cursed absolutism"},
        {"race Up to the hill", "xxxx xd ax aax aaaa", "race up to the hill"},
        // A 'P' or 'Y' hanging from the x line.
        {"and coPying the quantitY", "xxa xxddaxd aax dxxxaaad", "and copying the quantity"},
        // Capitals at full height stay: a sentence's first letter, a name.
        {"the seen. Cursed Paris", "aax xxxx. axxxxa axxax", "the seen. Cursed Paris"},
        // A tall capital right after a small letter is the small letter; a
        // name's "Mc" keeps its capital.
        {"the diFficult oLd McKeel", "aax aaaaaxxaa xaa axaxxa", "the difficult old McKeel"},
        // A unit keeps its capital.
        {"at the kHz band", "xa aax aax axxa", "at the kHz band"},
        // Too few small letters on the line to place the x band.
        {"Up to", "xd ax", "Up to"},
    };
    for (const Case& c : cases) EXPECT_EQ(Settle(c.text, c.profile), c.after) << c.text;
}

// An 'I' after a small letter takes the 'i' the classifier offered, with its
// score; without one it stays.
TEST(LetterCase, CapitalIAfterSmallTakesOfferedI) {
    LatinLine* line = NewLine("the fIerce notIces");
    ShapeLine(line, "aax aaxxxx xxaaxxx");
    AddAlternative(WordAt(line, 1), 1, 'i');
    LatinRegion* region = RegionOfLines({line});
    SettleLetterCase(region);
    const LatinGlyph* i = GlyphAt(WordAt(line, 1), 1);
    EXPECT_EQ(Reading(WordAt(line, 1)), "fierce");
    EXPECT_EQ(i->codes[1] & 0xff, 'I');
    EXPECT_EQ(i->scores[0], kSecondScore);
    EXPECT_EQ(Reading(WordAt(line, 2)), "notIces");
    FreeLatinRegions(region);
}

}  // namespace
}  // namespace letter_case_test
