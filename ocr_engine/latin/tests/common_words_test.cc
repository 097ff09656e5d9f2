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
        const char* letters = c.nearLetters;
        const int changed = TakeCommonWornWord(
            w, st.s->engine.lexicon,
            [letters](const LatinGlyph*, const char* codes) {
                return PrototypeReread{std::strchr(letters, codes[0]) != nullptr ? 200 : 600, 100};
            },
            c.wornRegion);
        EXPECT_EQ(Reading(w), c.after) << c.reading;
        EXPECT_EQ(changed, std::strcmp(c.reading, c.after) != 0 ? 1 : 0) << c.reading;
        FreeLatinWords(w);
    }
}

}  // namespace common_words_test
