// A word of n cuts (natural or split) with a heap lattice whose candidates and
// scores tests set directly.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lattice/lattice.h"
#include "glyphcore_latin/touching/split_paths.h"

namespace glyphcore::testing {

// Default word height: rows 0 to 39, the same full-height ink range CandSpec assumes in the rules
// tests.
inline constexpr int kFixtureWordHeight = 40;

// Owns a LatinState, a word candidate whose splitPaths hold one SplitPath per cut, and a lattice.
// Tests write candidates and scores straight into the lattice, then run the search or the score
// rules on it. Copying is deleted because the destructor frees these raw allocations exactly once.
class LatticeFixture {
public:
    // kinds: one letter per cut, 'n' natural, 's' split.
    explicit LatticeFixture(const std::string& kinds, int height = kFixtureWordHeight) {
        EXPECT_EQ(CreateLatinState(&state, 101, 0, 0, 0), 0);
        word = NewGlyphCandidate();
        word->left = 0;
        word->top = 0;
        word->bottom = static_cast<int16_t>(height - 1);
        // The word is 10 columns per cut wide: with "nsn" the cuts lie at columns 0, 10 and 20,
        // and the word's right edge is 30.
        word->right = static_cast<int16_t>(10 * static_cast<int>(kinds.size()));
        // Allocated with calloc and released with free in the destructor, so both ends must stay
        // matched.
        word->splitPaths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
        EXPECT_EQ(InitPtrVector(word->splitPaths), 1);
        for (size_t c = 0; c < kinds.size(); ++c) {
            auto* p = static_cast<SplitPath*>(std::calloc(1, sizeof(SplitPath)));
            p->leftCols = static_cast<int16_t*>(std::calloc(height, sizeof(int16_t)));
            p->rightCols = static_cast<int16_t*>(std::calloc(height, sizeof(int16_t)));
            // Each cut is a straight vertical line: in every row its left column is 10c and its
            // right column 10c + 1, so cut 2 has columns 20 and 21 from row 0 to the last row.
            const int x = 10 * static_cast<int>(c);
            for (int r = 0; r < height; ++r) {
                p->leftCols[r] = static_cast<int16_t>(x);
                p->rightCols[r] = static_cast<int16_t>(x + 1);
            }
            p->maxLeft = static_cast<int16_t>(x);
            p->minRight = static_cast<int16_t>(x + 1);
            p->topRow = 0;
            p->bottomRow = static_cast<int16_t>(height - 1);
            // Only 'n' sets kCutNatural; any other letter yields a split cut with no flags.
            p->flags = kinds[c] == 'n' ? kCutNatural : 0;
            EXPECT_GE(PtrVectorPush(word->splitPaths, p), 0);
        }
        lattice = NewGlyphLattice();
    }
    ~LatticeFixture() {
        // The lattice goes first, then each path's column arrays and the path itself, with the
        // slot nulled before the vector storage is freed.
        FreeGlyphLattice(lattice);
        for (int i = 0; i < word->splitPaths->count; ++i) {
            auto* p = PathAt(word->splitPaths, i);
            std::free(p->leftCols);
            std::free(p->rightCols);
            std::free(p);
            word->splitPaths->items[i] = nullptr;
        }
        std::free(word->splitPaths->items);
        std::free(word->splitPaths);
        // Cleared so the word reaches FreeGlyphCandidate with no pointer to the vector freed just
        // above.
        word->splitPaths = nullptr;
        FreeGlyphCandidate(word);
        // The state goes last because it was created first.
        DestroyLatinState(state);
    }
    LatticeFixture(const LatticeFixture&) = delete;
    LatticeFixture& operator=(const LatticeFixture&) = delete;

    // c must lie in 0 to the number of cuts minus 1.
    SplitPath* Cut(int c) const { return PathAt(word->splitPaths, c); }

    // Candidate (k, a) (or the variant when k > a) reading `code` with lattice
    // score `score`; its box spans the cuts' columns, its ink the word height.
    GlyphCandidate* Put(int k, int a, int code, int score) {
        GlyphCandidate* c = NewGlyphCandidate();
        // A variant (k > a) gets the same box as (a, k): Put(2, 0) and Put(0, 2) both span columns
        // 1 to 20.
        const int lo = k < a ? k : a, hi = k < a ? a : k;
        // The box runs from the right column of the lower cut to the left column of the higher
        // one; for (1, 2) that is columns 11 to 20.
        c->left = static_cast<int16_t>(10 * lo + 1);
        c->right = static_cast<int16_t>(10 * hi);
        c->top = 0;
        c->bottom = word->bottom;
        c->firstInkRow = 0;
        c->lastInkRow = word->bottom;
        c->count = 1;
        c->codes[0] = static_cast<uint16_t>(code);
        // A negative score such as kLatticeMarkScore cannot go into the unsigned distance, so the
        // distance becomes 0 while the candidate score and the lattice entry keep the negative
        // value.
        c->distances[0] = static_cast<uint16_t>(score < 0 ? 0 : score);
        c->score = static_cast<int16_t>(score);
        // A second Put on the same entry frees the first candidate, so a pointer returned earlier
        // for that entry must not be used afterwards.
        FreeGlyphCandidate(lattice->candidates[k][a]);
        lattice->candidates[k][a] = c;
        lattice->score[k][a] = static_cast<int16_t>(score);
        return c;
    }

    // The cuts of the path BestLatticePath found (after a successful search).
    std::string PathCuts() const {
        // Any nonzero mark counts as on the path; MarkLatticePath writes 2 for a glyph that
        // absorbed a mark.
        uint8_t onPath[kLatticeCuts] = {};
        const int len = word->splitPaths->count - 1;
        MarkLatticePath(lattice, onPath, 0, len);
        // Cut indexes are written as '0' + c, so a cut index above 9 gives a character past '9'.
        std::string cuts;
        for (int c = 0; c <= len; ++c)
            if (onPath[c] != 0) cuts += static_cast<char>('0' + c);
        return cuts;
    }

    int Search() {
        uint8_t scratch[kLatticeCuts];
        // The last cut is count - 1. The tests compare the result with the exhaustive best sum /
        // count, or with kLatticeNone when no path exists.
        return BestLatticePath(lattice, word->splitPaths->count - 1, word, scratch, state);
    }

    // Public so tests can edit the line hypothesis, the cuts and the lattice rows directly.
    LatinState* state = nullptr;
    GlyphCandidate* word = nullptr;
    GlyphLattice* lattice = nullptr;
};

}  // namespace glyphcore::testing
