// Draws the launcher's waiting animation and writes it as an animated GIF.
//
// Method: twelve dots on a circle; in each frame one dot is the darkest and
// the ones behind it fade out, so the trail turns one step per frame. Pixels
// are coverage-tested on a 4 x 4 sub-pixel grid and the coverage picks one of
// a few blends between the background and the dot's shade (a 64-entry
// palette, index 0 transparent). Frames are encoded with variable-width LZW
// (GIF89a, 12-bit code limit). The output depends on nothing but this file.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr int kSize = 128;  // pixels, square
constexpr int kFrames = 12;
constexpr int kDelayCentiseconds = 5;  // 50 ms per frame
constexpr int kDots = 12;
constexpr double kRingRadius = 44.0;  // pixels from the centre to a dot's centre
constexpr double kDotRadius = 10.0;   // pixels
constexpr int kSubSamples = 4;        // per axis
constexpr int kShades = 12;           // one per trail position
constexpr int kBlendLevels = 4;       // coverage steps per shade, 1/4 .. 4/4 (full colour)
constexpr int kMinCodeSize = 6;       // 64 palette entries
constexpr int kPaletteSize = 1 << kMinCodeSize;
constexpr double kPi = 3.14159265358979323846;
static_assert(1 + kShades * kBlendLevels <= kPaletteSize);

struct Rgb {
    uint8_t r, g, b;
};

// Trail shade k (0 newest .. 11 oldest): from a deep blue to a pale grey-blue.
Rgb shade(int k) {
    const Rgb head{0x1E, 0x5A, 0xA8};
    const Rgb tail{0xD6, 0xE2, 0xF0};
    double t = static_cast<double>(k) / (kShades - 1);
    auto mix = [t](uint8_t a, uint8_t b) {
        return static_cast<uint8_t>(std::lround(a + (b - a) * t));
    };
    return {mix(head.r, tail.r), mix(head.g, tail.g), mix(head.b, tail.b)};
}

// Index 0: transparent. Then per shade, its blends with white at 1/4, 2/4,
// 3/4 and 4/4 coverage.
std::vector<Rgb> palette() {
    std::vector<Rgb> colours(kPaletteSize, Rgb{0xFF, 0xFF, 0xFF});
    for (int k = 0; k < kShades; ++k) {
        Rgb c = shade(k);
        for (int level = 1; level <= kBlendLevels; ++level) {
            double a = static_cast<double>(level) / kBlendLevels;
            auto blend = [a](uint8_t v) {
                return static_cast<uint8_t>(std::lround(0xFF + (v - 0xFF) * a));
            };
            colours[1 + k * kBlendLevels + (level - 1)] = {blend(c.r), blend(c.g), blend(c.b)};
        }
    }
    return colours;
}

std::vector<uint8_t> draw_frame(int frame) {
    std::vector<uint8_t> pixels(kSize * kSize, 0);
    const double centre = kSize / 2.0;
    for (int dot = 0; dot < kDots; ++dot) {
        // Dot 0 at twelve o'clock, going clockwise; the head advances per frame.
        int age = ((frame - dot) % kDots + kDots) % kDots;
        double angle = 2.0 * kPi * dot / kDots;
        double cx = centre + kRingRadius * std::sin(angle);
        double cy = centre - kRingRadius * std::cos(angle);
        int x0 = static_cast<int>(std::floor(cx - kDotRadius));
        int x1 = static_cast<int>(std::ceil(cx + kDotRadius));
        int y0 = static_cast<int>(std::floor(cy - kDotRadius));
        int y1 = static_cast<int>(std::ceil(cy + kDotRadius));
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                if (x < 0 || y < 0 || x >= kSize || y >= kSize) continue;
                int covered = 0;
                for (int sy = 0; sy < kSubSamples; ++sy) {
                    for (int sx = 0; sx < kSubSamples; ++sx) {
                        double px = x + (sx + 0.5) / kSubSamples - cx;
                        double py = y + (sy + 0.5) / kSubSamples - cy;
                        if (px * px + py * py <= kDotRadius * kDotRadius) ++covered;
                    }
                }
                if (covered == 0) continue;
                int total = kSubSamples * kSubSamples;
                int level = 1 + (covered * (kBlendLevels - 1)) / total;  // 1 .. kBlendLevels
                pixels[y * kSize + x] = static_cast<uint8_t>(1 + age * kBlendLevels + (level - 1));
            }
        }
    }
    return pixels;
}

class BitWriter {
public:
    void put(unsigned code, int bits) {
        accumulator_ |= static_cast<uint32_t>(code) << filled_;
        filled_ += bits;
        while (filled_ >= 8) {
            bytes_.push_back(static_cast<uint8_t>(accumulator_ & 0xFF));
            accumulator_ >>= 8;
            filled_ -= 8;
        }
    }
    std::vector<uint8_t> finish() {
        if (filled_ > 0) bytes_.push_back(static_cast<uint8_t>(accumulator_ & 0xFF));
        return bytes_;
    }

private:
    std::vector<uint8_t> bytes_;
    uint32_t accumulator_ = 0;
    int filled_ = 0;
};

// GIF LZW: codes grow from min+1 bits up to 12; the table restarts with a
// clear code when it is full.
std::vector<uint8_t> lzw_encode(const std::vector<uint8_t>& pixels) {
    constexpr int kMaxCode = 4095;
    const unsigned clear = 1u << kMinCodeSize;
    const unsigned end = clear + 1;
    BitWriter out;
    std::unordered_map<uint32_t, unsigned> table;
    int code_size = kMinCodeSize + 1;
    unsigned next = end + 1;
    out.put(clear, code_size);
    unsigned prefix = pixels[0];
    for (size_t i = 1; i < pixels.size(); ++i) {
        uint32_t key = (prefix << 8) | pixels[i];
        auto found = table.find(key);
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.put(prefix, code_size);
        if (next <= kMaxCode) {
            table.emplace(key, next);
            if (next == (1u << code_size) && code_size < 12) ++code_size;
            ++next;
        }
        if (next > kMaxCode) {
            out.put(clear, code_size);
            table.clear();
            code_size = kMinCodeSize + 1;
            next = end + 1;
        }
        prefix = pixels[i];
    }
    out.put(prefix, code_size);
    out.put(end, code_size);
    return out.finish();
}

void put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(static_cast<uint8_t>(v & 0xFF));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

std::vector<uint8_t> encode_gif() {
    std::vector<uint8_t> gif;
    for (char c : std::string("GIF89a")) gif.push_back(static_cast<uint8_t>(c));
    put16(gif, kSize);
    put16(gif, kSize);
    gif.push_back(0x80 | 0x70 | (kMinCodeSize - 1));  // global table, 8-bit colour, 2^6 entries
    gif.push_back(0);                                 // background index
    gif.push_back(0);                                 // no aspect ratio
    for (const Rgb& c : palette()) {
        gif.push_back(c.r);
        gif.push_back(c.g);
        gif.push_back(c.b);
    }
    // Loop without end.
    const std::string app = "NETSCAPE2.0";
    gif.insert(gif.end(), {0x21, 0xFF, static_cast<uint8_t>(app.size())});
    for (char c : app) gif.push_back(static_cast<uint8_t>(c));
    gif.insert(gif.end(), {0x03, 0x01, 0x00, 0x00, 0x00});

    for (int frame = 0; frame < kFrames; ++frame) {
        // Graphic control: restore to background after the frame, index 0 transparent.
        gif.insert(gif.end(), {0x21, 0xF9, 0x04, 0x09});
        put16(gif, kDelayCentiseconds);
        gif.insert(gif.end(), {0x00, 0x00});
        gif.push_back(0x2C);
        put16(gif, 0);
        put16(gif, 0);
        put16(gif, kSize);
        put16(gif, kSize);
        gif.push_back(0x00);
        gif.push_back(kMinCodeSize);
        std::vector<uint8_t> data = lzw_encode(draw_frame(frame));
        for (size_t at = 0; at < data.size(); at += 255) {
            size_t n = std::min<size_t>(255, data.size() - at);
            gif.push_back(static_cast<uint8_t>(n));
            gif.insert(gif.end(), data.begin() + at, data.begin() + at + n);
        }
        gif.push_back(0x00);
    }
    gif.push_back(0x3B);
    return gif;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.gif>\n", argv[0]);
        return 2;
    }
    std::vector<uint8_t> gif = encode_gif();
    FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    bool ok = std::fwrite(gif.data(), 1, gif.size(), out) == gif.size();
    if (std::fclose(out) != 0) ok = false;
    if (!ok) {
        std::fprintf(stderr, "%s: write failed\n", argv[1]);
        return 1;
    }
    return 0;
}
