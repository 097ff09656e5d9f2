// Rare lexicon words that worn letters made of the commonest ones.
#include "glyphcore_latin/words/common_words.h"

#include <gtest/gtest.h>

#include <cstring>

#include "test_state.h"
#include "word_fixture.h"

namespace common_words_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

TEST(CommonWords, TakeCommonWornWord) {
    StateOwner st;
    const struct {
        const char* reading;
        bool wornRegion;
        const char* nearLetters;  // the letters the glyphs read as lie near
        const char* after;
    } cases[] = {
        {"tor", true, "f", "for"},      // an 'f' whose hook broke
        {"oft.", true, "f", "off."},    // a closing mark stays
        {"hut", true, "b", "but"},      // a 'b' whose bowl opened
        {"tor", false, "f", "tor"},     // only where the region is worn
        {"tor", true, "", "tor"},       // the glyph far from every 'f'
        {"it", true, "f", "it"},        // a common word as read stays ("if")
        {"tiles", true, "f", "tiles"},  // "files" is no commonest word
        {"Tor", true, "f", "Tor"},      // a capital is no worn small letter
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        const int changed = TakeCommonWornWord(w, st.s->engine.lexicon,
                                               NearLetters(c.nearLetters, 200, 600), c.wornRegion);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

TEST(CommonWords, TakeCommonAlternative) {
    const struct {
        const char* reading;
        int at;  // the glyph given another reading
        const char* alternatives;
        int distance;  // the glyph's distance from the asked letter (nearest: 100)
        const char* after;
    } cases[] = {
        {"lo", 0, "t", 100, "to"},      // a 't' whose bar broke
        {"arc.", 2, "e", 140, "are."},  // a closing mark stays
        {"bad", 0, "h", 100, "had"},    // a rare word gives way
        {"lo", 0, "t", 200, "lo"},      // the glyph far from every 't'
        {"lo", 0, "", 100, "lo"},       // no other reading offered
        {"be", 0, "h", 100, "be"},      // a common word as read stays
        {"tac", 2, "nx", 100, "tac"},   // no common word ("tan", "tax")
        {"ot", 1, "fn", 100, "ot"},     // two common words: "of" or "on"
        {"Lo", 0, "t", 100, "Lo"},      // a capital opens a name or a sentence
        {"lore", 0, "m", 100, "lore"},  // four letters: the lexicon's
        {"aDd", 1, "un", 100, "and"},   // a capital inside reads again ("aud" no)
        {"oN", 1, "f", 100, "of"},
        {"oN", 0, "i", 100, "oN"},  // and only that glyph does ("iN")
    };
    for (const auto& c : cases) {
        LatinWord* w = NewWord(c.reading);
        LatinGlyph* g = GlyphAt(w, c.at);
        for (const char* a = c.alternatives; *a != 0; ++a) {
            g->codes[g->count] = static_cast<int16_t>(*a);
            g->scores[g->count++] = kSecondScore;
        }
        const int distance = c.distance;
        const int changed = TakeCommonAlternative(w, [distance](const LatinGlyph*, const char*) {
            return PrototypeReread{distance, 100};
        });
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

}  // namespace common_words_test
