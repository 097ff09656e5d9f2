/*
 * Clears an inclusive run of bits in one packed row, masking the edge bytes and zeroing whole
 * middle bytes.
 */
#include "bit_tables.h"

namespace glyphcore {
void ClearRowBits(uint8_t* row, int x0, int x1) {
    if (x1 < x0) return;
    const int b0 = x0 >> 3, b1 = x1 >> 3;
    // Both ends fall in one byte, so only the overlap of the two masks is cleared; for example,
    // x0=2 and x1=5 give 0x3F & 0xFC = 0x3C.
    if (b0 == b1) {
        row[b0] &= static_cast<uint8_t>(~(LeadMask(x0) & TrailMask(x1)));
        return;
    }
    row[b0] &= static_cast<uint8_t>(~LeadMask(x0));
    for (int b = b0 + 1; b < b1; ++b) row[b] = 0;
    row[b1] &= static_cast<uint8_t>(~TrailMask(x1));
}

}  // namespace glyphcore
