// Words of a page read again against the letters its other words show.
#include "glyphcore_latin/words/learnt_letters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_state.h"
#include "word_fixture.h"

namespace learnt_letters_test {

using namespace glyphcore;
using latin_test::StateOwner;
using namespace glyphcore::testing;

namespace {

// A page whose listed boxes project as the letters they show: a letter is one
// feature raised (letters lie 7,200 apart), each box adds a bump of its own
// in the upper half (two boxes of one letter lie 3,200 apart), and '?' shows
// an 'e' and an 'o' at half height, as near one as the other. Any other box
// lies far from every letter.
struct ShapedPage {
    static constexpr int kLetterHeight = 60, kBump = 40, kLetterSlots = kLatinVectorBytes / 2;
    std::map<std::pair<int, int>, int> shapes;  // (left, right) -> letter
    int bumps = 0;

    BoxProjector Projector() {
        return [this](int left, int, int right, int, uint8_t projected[kLatinVectorBytes]) {
            const auto it = shapes.find({left, right});
            for (int i = 0; i < kLatinVectorBytes; ++i) projected[i] = it == shapes.end() ? 255 : 0;
            if (it == shapes.end()) return true;
            if (it->second == '?') {
                projected['e' % kLetterSlots] = kLetterHeight / 2;
                projected['o' % kLetterSlots] = kLetterHeight / 2;
            } else {
                projected[it->second % kLetterSlots] = kLetterHeight;
            }
            projected[kLetterSlots + bumps++ % kLetterSlots] = kBump;
            return true;
        };
    }
};

constexpr int kLetterWidth = 10, kPieceGap = 2, kWordGap = 30;

// Appends a word to the line: `reading` its glyphs' codes, `shapes` the letter
// each glyph shows ('.' none), where '+' joins a glyph to the one before as
// the pieces of one letter of the usual width.
void AddWord(LatinLine* line, ShapedPage* page, int* x, const std::string& reading,
             const std::string& shapes) {
    LatinWord* w = NewWord(reading, *x);
    std::vector<LatinGlyph*> gs;
    for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) gs.push_back(g);
    for (size_t i = 0; i < gs.size();) {
        size_t n = 1;
        while (i + n < shapes.size() && shapes[i + n] == '+') ++n;
        const int piece =
            (kLetterWidth - kPieceGap * static_cast<int>(n - 1)) / static_cast<int>(n);
        const int left = *x;
        for (size_t k = 0; k < n; ++k) {
            gs[i + k]->left = static_cast<int16_t>(*x);
            gs[i + k]->right = static_cast<int16_t>(*x + piece - 1);
            *x += piece + kPieceGap;
        }
        if (shapes[i] != '.') page->shapes[{left, gs[i + n - 1]->right}] = shapes[i];
        i += n;
    }
    w->left = gs.front()->left;
    w->right = gs.back()->right;
    *x += kWordGap;
    LatinWord** tail = &line->words;
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = w;
    ++line->wordCount;
}

}  // namespace

TEST(LearntLetters, ReadsWordsAgainstLearntLetters) {
    StateOwner st;
    const struct {
        const char* learnt;  // words read cleanly, each glyph its letter
        const char* reading;
        const char* shapes;
        const char* after;
        bool sheared = false;  // the learnt words were read sheared upright
    } cases[] = {
        {"note tone then ten one", "oiie", "on+e", "one"},  // an 'n' as two bare stems
        {"note tone then ten one", "tcn", "ten", "ten"},    // an 'e' without its bar
        {"note tone then ten one", "ton", "ten", "ton"},    // a known word stays
        {"note tone then ten one", "t;n", "t.n", "t;n"},    // a mark like no letter
        {"note tone then ten one", "t3n", "ten", "t3n"},    // a figure: no word
        {"note the", "tcn", "ten", "tcn"},                  // too few samples to learn from
        // "ten" or "ton": the word the page holds, or none.
        {"note tone ten one", "tcn", "t?n", "ten"},
        {"note tone ton one", "tcn", "t?n", "ton"},
        {"note tone nest one", "tcn", "t?n", "tcn"},
        // Sheared glyphs' page boxes hold slanted ink: nothing to learn from.
        {"note tone then ten one", "tcn", "ten", "tcn", true},
    };
    for (const auto& c : cases) {
        ShapedPage page;
        auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
        auto* learnt = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        auto* worn = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
        region->lines = learnt;
        learnt->next = worn;
        region->lineCount = 2;
        int x = 0;
        const std::string words = c.learnt;
        for (size_t at = 0; at < words.size();) {
            size_t end = words.find(' ', at);
            if (end == std::string::npos) end = words.size();
            AddWord(learnt, &page, &x, words.substr(at, end - at), words.substr(at, end - at));
            at = end + 1;
        }
        if (c.sheared)
            for (LatinWord* w = learnt->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
                    g->flags |= kGlyphSheared;
        x = 0;
        AddWord(worn, &page, &x, c.reading, c.shapes);
        const int changed =
            ReadWordsByLearntLetters(region, st.s->engine.lexicon, page.Projector());
        LatinWord* w = worn->words;
        EXPECT_EQ(Reading(w), c.after) << c.reading << " after " << c.learnt;
        EXPECT_EQ(changed, std::string(c.reading) != c.after ? 1 : 0) << c.reading;
        EXPECT_EQ(w->glyphCount, static_cast<int>(Reading(w).size())) << c.reading;
        // Merged pieces keep the word's ink: its first and last columns.
        EXPECT_EQ(w->glyphs->left, w->left) << c.reading;
        const LatinGlyph* last = w->glyphs;
        while (last->next != nullptr) last = last->next;
        EXPECT_EQ(last->right, w->right) << c.reading;
        FreeLatinRegions(region);
    }
}

}  // namespace learnt_letters_test
