// The Latin state of one test, made as the engine makes it and destroyed when
// the test leaves; and the stretch list the second segmentation pass reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/classify.h"

namespace latin_test {

// Destroys the state a test made for itself.
struct StateHolder {
    LatinState* s = nullptr;
    StateHolder() = default;
    ~StateHolder() { DestroyLatinState(s); }
    StateHolder(const StateHolder&) = delete;
    StateHolder& operator=(const StateHolder&) = delete;
};

// English alone (`language` 0 or English), or English and the database
// `language`, made as the engine makes them.
struct StateOwner : StateHolder {
    explicit StateOwner(int language = 0) {
        const bool alone = language == 0 || language == glyphcore::kEnglish;
        EXPECT_EQ(CreateLatinState(&s, alone ? glyphcore::kEnglish : language, 0, 0, alone ? 0 : 1),
                  0);
    }
};

// Makes `c` a candidate over the whole of a w x h 8-bit bitmap it does not own.
inline void CandidateOver(uint8_t* pixels, int w, int h, glyphcore::GlyphCandidate* c) {
    std::memset(c, 0, sizeof(*c));
    glyphcore::InitGlyphCandidate(c);
    c->left = 0;
    c->top = 0;
    c->right = static_cast<int16_t>(w - 1);
    c->bottom = static_cast<int16_t>(h - 1);
    c->stride = static_cast<int16_t>(w);
    c->bitmap = pixels;
    c->ownsBitmap = 0;
}

// A state whose class cache starts empty and whose word holds a stretch list,
// as the line driver sets it up for both segmentation passes.
struct StretchState : StateOwner {
    glyphcore::PtrVector stretches{};
    explicit StretchState(int language = 0) : StateOwner(language) {
        glyphcore::ClearClassResultCache(s);
        glyphcore::InitPtrVector(&stretches);
        s->word.binding.stretches = &stretches;
    }
    ~StretchState() {
        glyphcore::ResetPtrVector(&stretches);
        std::free(stretches.items);
    }
};

}  // namespace latin_test
