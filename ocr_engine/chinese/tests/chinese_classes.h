// Classes of the built-in Chinese model, for tests that compare readings with
// the characters they rendered.
#pragma once

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore::testing {

// The first Chinese class (no half-width or symbol class) of `ch`; -1 when
// the model has none.
inline int ChineseClassOf(char32_t ch) {
    const ChineseModel& model = BuiltinChineseModel();
    for (int id = 0; id <= kLastChineseClass; ++id)
        if (model.unicode[id] == ch) return id;
    return -1;
}

}  // namespace glyphcore::testing
