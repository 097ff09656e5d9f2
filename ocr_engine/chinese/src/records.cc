// Rectangle copiers of 1-bit images, the glyph-list free function and the
// starting values of the recognition state.
#include "glyphcore_chinese/records.h"

#include <cstdlib>
#include <cstring>

namespace glyphcore {

void InitLineRecogState(LineRecogState* state, int latinConfigured) {
    std::memset(state, 0, sizeof(*state));
    state->latinConfigured = latinConfigured;
    state->direction = 'H';
}

// Copies rows y0..y1 and columns x0..x1 as packed rows that start at x0's byte, so the bits keep
// their positions within each byte. Returns the bytes per output row.
int CopyBitRect(const uint8_t* image, int width, int x0, int y0, int x1, int y1, uint8_t* out) {
    const int rowBytes = (width + 7) / 8;
    const int firstByte = x0 / 8;
    const int lastByte = x1 / 8;
    // For example, x0 = 10 and x1 = 20 give byte 1 to byte 2, so outBytes = 28 / 8 - 1 = 2.
    const int outBytes = (x1 + 8) / 8 - firstByte;
    // Bits left of x0 in the first byte and right of x1 in the last byte.
    const uint8_t firstMask = static_cast<uint8_t>(0xFF >> (x0 % 8));
    const uint8_t lastMask = static_cast<uint8_t>(0xFF << (7 - x1 % 8));
    for (int y = y0; y <= y1; ++y) {
        const uint8_t* src = image + static_cast<size_t>(y) * rowBytes;
        uint8_t* dst = out + static_cast<size_t>(y - y0) * outBytes;
        for (int b = firstByte; b <= lastByte; ++b) {
            // Bytes past the image row read as zero.
            dst[b - firstByte] = b < rowBytes ? src[b] : 0;
        }
        dst[0] &= firstMask;
        // When the rectangle fits in one byte, both masks apply to that same byte.
        dst[outBytes - 1] &= lastMask;
    }
    return outBytes;
}

// Rotates the rectangle counterclockwise: output row k holds image column x1 - k, and bit j of
// that row is image row y0 + j.
int CopyBitRectCcw(const uint8_t* image, int width, int x0, int y0, int x1, int y1, uint8_t* out) {
    const int rowBytes = (width + 7) / 8;
    const int outBytes = (y1 - y0 + 8) / 8;
    const int outRows = x1 - x0 + 1;
    // Only set bits are ORed in below, so the output must start cleared.
    std::memset(out, 0, static_cast<size_t>(outBytes) * outRows);
    for (int k = 0; k < outRows; ++k) {
        const int x = x1 - k;
        const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
        uint8_t* dst = out + static_cast<size_t>(k) * outBytes;
        for (int j = 0; j <= y1 - y0; ++j) {
            if (image[static_cast<size_t>(y0 + j) * rowBytes + x / 8] & bit) {
                dst[j / 8] |= static_cast<uint8_t>(0x80 >> (j % 8));
            }
        }
    }
    return outBytes;
}

void FreeGlyphBlocks(GlyphBlock* blocks) {
    while (blocks) {
        // Each next pointer is read before its block or node is freed.
        GlyphBlock* nextBlock = blocks->next;
        GlyphNode* node = blocks->nodes;
        while (node) {
            GlyphNode* nextNode = node->next;
            std::free(node);
            node = nextNode;
        }
        std::free(blocks);
        blocks = nextBlock;
    }
}

}  // namespace glyphcore
