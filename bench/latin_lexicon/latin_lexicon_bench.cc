// Lexicon timing: plain trie lookups of list words, lookups with the Porter
// stem of non-words, and DictionaryLookup over words with many doubtful glyphs
// (the combinations dominate).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "glyphcore_latin/words/lexicon.h"

namespace {

using namespace glyphcore;

// The list is read line by line with ifstream; a missing file simply yields no words.
constexpr const char* kWordList = "/usr/share/dict/american-english";

// A function-local static, so the state is created once on first use and shared by every
// benchmark. Its return code is not checked.
LatinState* State() {
    static LatinState* state = [] {
        LatinState* s = nullptr;
        CreateLatinState(&s, kEnglish, 0, 0, 0);
        return s;
    }();
    return state;
}

std::vector<std::string> ListWords() {
    std::vector<std::string> words;
    std::ifstream in(kWordList);
    for (std::string w; std::getline(in, w);) {
        // Keeps only words of two or more letters, all in a..z, which drops capitalised names,
        // apostrophes and single letters.
        bool plain = w.size() > 1;
        for (char c : w) plain = plain && c >= 'a' && c <= 'z';
        if (plain) words.push_back(w);
    }
    return words;
}

void BM_LookupListWords(benchmark::State& st) {
    const auto words = ListWords();
    size_t i = 0;
    for (auto _ : st) {
        // Cycles through the list so successive iterations look up different words.
        const std::string& w = words[i++ % words.size()];
        benchmark::DoNotOptimize(
            LexiconLookup(w.data(), State()->engine.lexicon, static_cast<int>(w.size())));
    }
}
BENCHMARK(BM_LookupListWords);

void BM_LookupWithStemNonWords(benchmark::State& st) {
    // The fixed seed gives the same 4096 random nine-letter strings on every run, so timings stay
    // comparable.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::vector<std::string> texts(4096, std::string(9, 'a'));
    for (auto& s : texts)
        for (char& c : s) c = static_cast<char>(letter(rng));
    size_t i = 0;
    for (auto _ : st) {
        const std::string& s = texts[i++ % texts.size()];
        benchmark::DoNotOptimize(
            LexiconLookupWithStem(static_cast<int>(s.size()), State()->engine.lexicon, s.data()));
    }
}
BENCHMARK(BM_LookupWithStemNonWords);

// A word of `n` glyphs, each doubtful (o read first, c second), not in the lexicon.
void BM_DictionaryLookupDoubtful(benchmark::State& st) {
    const int n = static_cast<int>(st.range(0));
    std::vector<LatinGlyph> glyphs(n);
    for (auto _ : st) {
        for (int i = 0; i < n; ++i) {
            LatinGlyph& g = glyphs[i];
            // The glyphs are rebuilt inside the timed loop, so every lookup starts from identical
            // input; this rebuilding is part of the measured time.
            g = LatinGlyph{};
            g.count = 2;
            g.codes[0] = 'o';
            g.codes[1] = 'c';
            g.scores[0] = 20;
            g.scores[1] = 60;
            g.top = 10;
            g.bottom = 30;
            // Glyph i spans columns 12i..12i+9, leaving a two-pixel gap to the next glyph, all on
            // rows 10..30.
            g.left = static_cast<int16_t>(12 * i);
            g.right = static_cast<int16_t>(12 * i + 9);
            g.next = i + 1 < n ? &glyphs[i + 1] : nullptr;
        }
        LatinWord w{};
        w.glyphCount = static_cast<int16_t>(n);
        w.glyphs = glyphs.data();
        benchmark::DoNotOptimize(DictionaryLookup(&w, nullptr, 1, State()));
    }
}
// Word lengths of 4, 8, 12 and 20 doubtful glyphs show how the lookup cost grows with length.
BENCHMARK(BM_DictionaryLookupDoubtful)->Arg(4)->Arg(8)->Arg(12)->Arg(20);

}  // namespace

BENCHMARK_MAIN();
