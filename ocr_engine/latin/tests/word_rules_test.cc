
namespace {

int ListLength(const LatinWord* w) {
    int n = 0;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) ++n;
    return n;
}

// Random lines of letters, digits and marks with random second candidates and
// hyphenated line ends, through the lexicon pass and every word rule: glyph
// counts must keep matching the glyph lists.
TEST(WordRules, RandomWordsKeepCountsConsistent) {
    StateGuard st(kFrench);
    std::mt19937 rng(2026);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzIlOoSU0123456789''.,,-=((<<)/mrn";
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> length(1, 12), words(1, 5), coin(0, 3), shift(-3, 3);
    for (int round = 0; round < 300; ++round) {
        LatinLine* first = nullptr;
        LatinLine** tail = &first;
        for (int l = 0; l < 2; ++l) {
            std::string text;
            const int n = words(rng);
            for (int k = 0; k < n; ++k) {
                if (k > 0) text += ' ';
                const int len = length(rng);
                for (int i = 0; i < len; ++i) text += alphabet[pick(rng)];
            }
            if (l == 0 && coin(rng) == 0) text += '-';
            *tail = NewLine(text, kGlyphTop + 40 * l);
            for (LatinWord* w = (*tail)->words; w != nullptr; w = w->next)
                for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    g->top = static_cast<int16_t>(g->top + shift(rng));
                    g->scores[0] = static_cast<int16_t>(coin(rng) * 120);
                    if (coin(rng) == 0) {
                        g->count = 3;
                        g->codes[1] = static_cast<uint8_t>(alphabet[pick(rng)]);
                        g->codes[2] = static_cast<uint8_t>(alphabet[pick(rng)]);
                        g->scores[1] = g->scores[2] = static_cast<int16_t>(60 + coin(rng) * 50);
                    }
                }
            tail = &(*tail)->next;
        }
        LatinRegion region{2, first, 0, 0, 0, 0, nullptr};
        ApplyLexicon(&region, st.s);
        for (LatinLine* line = first; line != nullptr; line = line->next) {
            FixLineCase(line, st.s);
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                ASSERT_EQ(w->glyphCount, ListLength(w));
                CheckWordInLexicon(w, st.s);
                FixDigitWord(st.s, w);
                FixMixedCaseWord(w, st.s);
                PairBrackets(w);
                FixLetterContext(w, st.s);
                MergePunctuation(w, nullptr, 0, st.s);
                ASSERT_EQ(w->glyphCount, ListLength(w)) << Reading(w);
            }
            CapitalIAfterSentenceEnd(line, st.s);
            JoinApostrophes(line, st.s);
            DemoteThinGlyphScores(line, st.s);
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                ASSERT_EQ(w->glyphCount, ListLength(w)) << Reading(w);
        }
        FreeLatinLines(first);
    }
}

}  // namespace
