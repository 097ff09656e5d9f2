// The search for the one mend of worn letters that makes a word.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "glyphcore_latin/words/word_rules.h"

namespace only_mend_test {

using namespace glyphcore;

TEST(OnlyMend, TakesTheMendOnlyWhenNoOtherMakesAWord) {
    const struct {
        const char* text;
        std::vector<size_t> places;
        std::set<std::string> words;
        std::vector<size_t> mend;
    } cases[] = {
        {"tor", {0}, {"for"}, {0}},           // one worn 'f'
        {"vcs", {0, 1}, {"yes"}, {0, 1}},     // two letters mended together
        {"ott", {1, 2}, {"off"}, {1, 2}},     // neither alone makes the word
        {"ott", {1, 2}, {"oft", "off"}, {}},  // two mends make words: none is sure
        {"tot", {2}, {"fot", "tof"}, {2}},    // only the places offered are mended
        {"hut", {0}, {"hut", "cut"}, {}},     // no mend makes a word
        {"tor", {}, {"for"}, {}},             // nothing to mend
    };
    for (const auto& c : cases) {
        const std::vector<size_t> mend =
            OnlyMend(c.text, c.places, [&c](const std::string& t) { return c.words.count(t) > 0; });
        EXPECT_EQ(mend, c.mend) << c.text << " " << c.words.size();
    }
}

}  // namespace only_mend_test
