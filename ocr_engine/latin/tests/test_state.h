// The Latin state of one test, made as the engine makes it and destroyed when
// the test leaves; and the stretch list the second segmentation pass reads.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>

#include "glyphcore_latin/classify.h"
#include "glyphcore_latin/records.h"
#include "glyphcore_latin/state.h"

namespace latin_test {

// English alone, or English and the database `second`.
struct StateOwner {
    LatinState* s = nullptr;
    explicit StateOwner(int second = 0) {
        EXPECT_EQ(CreateLatinState(&s, second ? second : glyphcore::kEnglish, 0, 0, second ? 1 : 0),
                  0);
    }
    ~StateOwner() { DestroyLatinState(s); }
    StateOwner(const StateOwner&) = delete;
    StateOwner& operator=(const StateOwner&) = delete;
};

// A state whose class cache starts empty and whose word holds a stretch list,
// as the line driver sets it up for both segmentation passes.
struct StretchState : StateOwner {
    glyphcore::PtrVector stretches{};
    explicit StretchState(int second = 0) : StateOwner(second) {
        glyphcore::ClearClassResultCache(s);
        glyphcore::InitPtrVector(&stretches);
        s->word.stretches = &stretches;
    }
    ~StretchState() {
        glyphcore::ResetPtrVector(&stretches);
        std::free(stretches.items);
    }
};

}  // namespace latin_test
