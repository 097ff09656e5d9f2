// The readers over files shaped like the real-world ones that once broke
// them: each is refused quickly, or loads as an independent decoder shows it.
#include "real_world_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>

#include "image/image_files.h"
#include "kvtest/environment.h"
#include "loaded.h"
#include "test_files.h"

using namespace imgtest;

namespace {

// 8 bits from 16, rounded: what an independent decoder shows.
int Round16To8(int v) { return static_cast<int>(std::lround(v / 257.0)); }

void ExpectInkColumnsOnWhite(const Loaded& r, int channels) {
    ASSERT_EQ(r.width, 8);
    ASSERT_EQ(r.height, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(r.px()[(y * 8 + x) * channels + c], (x == 2 || x == 3) ? 0 : 255)
                    << "x " << x << " y " << y;
}

// The 16-bit test pattern each channel of the interlaced files holds, shown
// in 8 bits (the alpha channel of the colour file is dropped).
void ExpectWide16(const Loaded& r, int kind, int channels) {
    ASSERT_EQ(r.kind, kind);
    ASSERT_EQ(r.width, kWideSide);
    for (int y = 0; y < kWideSide; ++y)
        for (int x = 0; x < kWideSide; ++x)
            for (int c = 0; c < channels; ++c)
                ASSERT_EQ(r.px()[(y * kWideSide + x) * channels + c],
                          Round16To8((Wide16Value(x, y) + 20011 * c) % 65536))
                    << x << "," << y << " channel " << c;
}

// Where the pixel shown at (x, y) of a turned file lies in its stored order.
struct Stored {
    int x, y;
};
Stored StoredOf(int orientation, int x, int y) {
    const int w = kTurnedWidth, h = kTurnedHeight;
    switch (orientation) {
        case 2:
            return {w - 1 - x, y};
        case 3:
            return {w - 1 - x, h - 1 - y};
        case 4:
            return {x, h - 1 - y};
        case 5:
            return {y, x};  // row 0 is the left side, column 0 the top
        case 6:
            return {y, h - 1 - x};  // row 0 is the right side, column 0 the top
        case 7:
            return {w - 1 - y, h - 1 - x};  // row 0 the right side, column 0 the bottom
        case 8:
            return {w - 1 - y, x};  // row 0 the left side, column 0 the bottom
        default:
            return {x, y};
    }
}

void ExpectTurned(const Loaded& r, int orientation) {
    const bool sideways = orientation >= 5;
    ASSERT_EQ(r.kind, kKindGrey8);
    ASSERT_EQ(r.width, sideways ? kTurnedHeight : kTurnedWidth);
    ASSERT_EQ(r.height, sideways ? kTurnedWidth : kTurnedHeight);
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) {
            const Stored s = StoredOf(orientation, x, y);
            EXPECT_EQ(r.px()[y * r.width + x], TurnedValue(s.x, s.y))
                << "orientation " << orientation << " at " << x << "," << y;
        }
}

struct Case {
    const char* name;
    int code;
    std::function<void(const Loaded&)> check;
};

const Case kCases[] = {
    {"huge_chunk.png", kImageUndecodable, nullptr},
    {"flipped_icon.png", kImageUndecodable, nullptr},
    {"bomb.jpg", kImageBadSize, nullptr},
    {"bomb.gif", kImageBadSize, nullptr},
    {"bomb.tif", kImageBadSize, nullptr},
    {"interlaced16_grey.png", kImageOk, [](const Loaded& r) { ExpectWide16(r, kKindGrey8, 1); }},
    {"interlaced16_rgba.png", kImageOk, [](const Loaded& r) { ExpectWide16(r, kKindRgb24, 3); }},
    {"transparent.tif", kImageOk, [](const Loaded& r) { ExpectInkColumnsOnWhite(r, 1); }},
    {"transparent.gif", kImageOk, [](const Loaded& r) { ExpectInkColumnsOnWhite(r, 3); }},
    {"transparent_palette.png", kImageOk, [](const Loaded& r) { ExpectInkColumnsOnWhite(r, 3); }},
    {"cyan_cmyk.jpg", kImageOk,
     [](const Loaded& r) {
         ASSERT_EQ(r.kind, kKindRgb24);
         const uint8_t* p = r.px() + (8 * 16 + 8) * 3;
         EXPECT_NEAR(p[0], 0, 4);
         EXPECT_NEAR(p[1], 255, 4);
         EXPECT_NEAR(p[2], 255, 4);
     }},
    {"turned5.tif", kImageOk, [](const Loaded& r) { ExpectTurned(r, 5); }},
    {"turned6.tif", kImageOk, [](const Loaded& r) { ExpectTurned(r, 6); }},
    {"turned7.tif", kImageOk, [](const Loaded& r) { ExpectTurned(r, 7); }},
    {"turned8.tif", kImageOk, [](const Loaded& r) { ExpectTurned(r, 8); }},
};

TEST(RealWorldFiles, EachIsRefusedOrLoadsAsShown) {
    const kvtest::TempDir tmp{"tolvern"};
    ASSERT_EQ(std::size(kCases), RealWorldFiles().size());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeRealWorldFile(c.name, tmp.file(c.name)));
        Loaded r = Load(tmp.file(c.name));
        EXPECT_EQ(r.code, c.code);
        if (r.code != c.code) continue;
        if (c.code != kImageOk) {
            EXPECT_EQ(r.px(), nullptr);
            EXPECT_EQ(r.width, 0);
            continue;
        }
        c.check(r);
    }
}

// Every orientation of the tag, turns and mirrors alike.
TEST(RealWorldFiles, TiffOrientationIsAppliedInFull) {
    const kvtest::TempDir tmp{"tolvern"};
    std::vector<uint8_t> px;
    for (int y = 0; y < kTurnedHeight; ++y)
        for (int x = 0; x < kTurnedWidth; ++x)
            px.push_back(static_cast<uint8_t>(TurnedValue(x, y)));
    for (int o = 1; o <= 8; ++o) {
        ASSERT_TRUE(WriteTiff(tmp.file("o.tif"), kTurnedWidth, kTurnedHeight, TiffLayout::Grey8, px,
                              {}, o));
        ExpectTurned(Load(tmp.file("o.tif")), o);
    }
}

// The peak memory of a child process that loads `path`, in kilobytes.
long PeakKilobytesLoading(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
        Loaded r = Load(path);
        _exit(r.code == kImageOk ? 1 : 0);
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return -1;
    return usage.ru_maxrss;
}

// A chunk length that the file cannot hold is refused before libpng sizes a
// buffer by it (it used to reserve and clear gigabytes first).
TEST(RealWorldFiles, AHugeChunkLengthCostsNoMemory) {
    constexpr long kPeakLimitKb = 256 * 1024;
    const kvtest::TempDir tmp{"tolvern"};
    for (const char* name : {"huge_chunk.png", "flipped_icon.png"}) {
        ASSERT_TRUE(MakeRealWorldFile(name, tmp.file(name)));
        const long peak = PeakKilobytesLoading(tmp.file(name));
        EXPECT_GT(peak, 0) << name;
        EXPECT_LT(peak, kPeakLimitKb) << name;
    }
}

}  // namespace
