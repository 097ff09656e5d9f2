// Partial ordering of int16 arrays for robust means.
#pragma once

#include <cstdint>

namespace glyphcore {

// Reorders values[0..n-1] so that values[k1] and values[k2] hold the values of
// ascending rank k1 and k2 (from 0), nothing before a placed position is larger
// and nothing after it smaller; positions k1..k2 then hold exactly ranks
// k1..k2. Callers pass 0 <= k1 <= k2 < n; other arguments leave the array as is.
void SelectKth(int16_t* values, int n, int k1, int k2);

}  // namespace glyphcore
