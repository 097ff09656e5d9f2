// Byte tables shared by the profile, component and skew code.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace glyphcore {

constexpr std::array<uint8_t, 256> MakePopCount() {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) {
        int n = 0;
        for (int b = i; b != 0; b >>= 1) n += b & 1;
        t[i] = static_cast<uint8_t>(n);
    }
    return t;
}
// Number of set bits of each byte value.
inline constexpr std::array<uint8_t, 256> kPopCount = MakePopCount();
// Number of set bits of a word, by halving sums: the build assumes no
// popcount instruction, and std::popcount would call the runtime library.
constexpr int PopCount64(uint64_t v) {
    v -= (v >> 1) & 0x5555555555555555u;
    v = (v & 0x3333333333333333u) + ((v >> 2) & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((v * 0x0101010101010101u) >> 56);
}
constexpr std::array<uint8_t, 256> MakeBitReverse() {
    std::array<uint8_t, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 8; ++k)
            if (v & (1 << k)) t[v] |= static_cast<uint8_t>(0x80 >> k);
    return t;
}
// Each byte value with its bits in reverse order (an SSE2 byte mask, pixel 0
// in bit 0, turned into a packed row byte, pixel 0 in the top bit).
inline constexpr std::array<uint8_t, 256> kBitReverse = MakeBitReverse();
// Mask of bit k of a byte, k = 0 the leftmost pixel.
constexpr uint8_t kBitMask[8] = {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01};

// Mask of the pixels from column x0 % 8 to the byte's end, and of the pixels
// from the byte's start to column x1 % 8.
constexpr uint8_t LeadMask(int x0) { return static_cast<uint8_t>(0xFFu >> (x0 & 7)); }
constexpr uint8_t TrailMask(int x1) { return static_cast<uint8_t>(0xFF00u >> ((x1 & 7) + 1)); }

inline bool BitAt(const uint8_t* row, int x) { return (row[x >> 3] & kBitMask[x & 7]) != 0; }

// True when the eight bytes from p on are all white; lets whole-row scans
// step over paper a word at a time.
inline bool EightWhiteBytes(const uint8_t* p) {
    if (p[0] != 0) return false;  // inked rows pay one byte test, not a word load
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word == 0;
}

// First column from x on (below width) whose pixel is ink (`ink`) or paper;
// width when there is none. Whole bytes of the other kind are stepped over.
inline int NextPixelOfKind(const uint8_t* row, int x, int width, bool ink) {
    const int bytes = (width + 7) / 8;
    const unsigned flip = ink ? 0u : 0xFFu;
    int b = x >> 3;
    unsigned v = (row[b] ^ flip) & LeadMask(x);
    while (v == 0) {
        if (++b >= bytes) return width;
        if (ink) {
            while (b + 8 <= bytes && EightWhiteBytes(row + b)) b += 8;
            if (b == bytes) return width;
        }
        v = row[b] ^ flip;
    }
    return std::min(width, 8 * b + std::countl_zero(static_cast<uint8_t>(v)));
}

// Clears bits x0..x1 (inclusive) of one 1-bit row; all other bits are kept.
void ClearRowBits(uint8_t* row, int x0, int x1);

}  // namespace glyphcore
