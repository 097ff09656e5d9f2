// Reader choice, the case-blind search, rotations and the JPEG writer.
#include "image/image_files.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <filesystem>

#include "kvtest/environment.h"
#include "loaded.h"
#include "test_files.h"

using namespace imgtest;

// Each case is a text, a pattern and the offset of the first match, with only ASCII letters
// folded. "a.jpg.jpg" matches ".JPG" at 1, not at its later copy. An empty pattern matches at 0 in
// "x" but not at all in an empty text. Two bytes that differ only in the 0x20 bit, as an ASCII
// letter's two cases do, stay distinct when they are not letters, whether above 0x7F or '['
// against '{'.
TEST(FindNoCase, FindsFirstMatchIgnoringCaseOfLettersOnly) {
    struct Case {
        const char* text;
        const char* pattern;
        int at;  // -1: not found
    } cases[] = {
        {"scan.JPG", ".jpg", 4},
        {"a.jpg.jpg", ".JPG", 1},
        {"abc", "abcd", -1},
        {"", "", -1},
        {"x", "", 0},
        {"\xC4.jpg", "\xE4", -1},
        {"[.jpg", "{.jpg", -1},
        {"PNG", "png", 0},
    };
    for (const Case& c : cases) {
        const char* r = FindNoCase(c.text, c.pattern);
        // A hit becomes its offset from the start of the text, and a null result becomes -1, so
        // both compare with the case's expected index.
        EXPECT_EQ(r ? r - c.text : -1, c.at) << c.text << " / " << c.pattern;
    }
    // A null on either side gives null rather than a match.
    EXPECT_EQ(FindNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(FindNoCase("a", nullptr), nullptr);
}

class ReaderChoice : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
    // A 2 x 1 grey PNG with pixels 10, 200.
    void WriteGreyPng(const std::string& path) {
        ASSERT_TRUE(WritePng(path, 2, 1, PNG_FORMAT_GRAY, {10, 200}));
    }
};

// The folder is named pages.jpg but the file inside ends in .png, so the reader must be chosen
// from the last extension of the full path. The second pixel reading 200 shows the grey data came
// through as one byte per pixel.
TEST_F(ReaderChoice, FinalExtensionDecidesNotAFolderName) {
    std::filesystem::create_directory(tmp.file("pages.jpg"));
    const std::string path = tmp.file("pages.jpg/page.png");
    WriteGreyPng(path);
    Loaded r = Load(path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kKindGrey8);
    EXPECT_EQ(r.px()[1], 200);
}

TEST_F(ReaderChoice, ExtensionCaseDoesNotMatter) {
    for (const char* name : {"a.png", "b.PNG", "c.Png"}) {
        WriteGreyPng(tmp.file(name));
        EXPECT_EQ(Load(tmp.file(name)).code, 0) << name;
    }
    // A PNG named as a GIF goes to the GIF reader, which cannot open it.
    WriteGreyPng(tmp.file("d.png.GIF"));
    // Only the final extension counts, so the earlier ".png" in the name plays no part.
    EXPECT_EQ(Load(tmp.file("d.png.GIF")).code, kImageUndecodable);
}

// None of these names has a usable final extension: one has no dot, one ends in ".bak", and one
// has a slash after ".png". Load starts the pixel pointer non-null and the sizes at -1, so null,
// 0, 0 and 300 show the call reset them; kind alone keeps Load's preset of -7.
TEST_F(ReaderChoice, UnknownExtensionResetsOutputsAndGivesMinusTwo) {
    WriteGreyPng(tmp.file("page.txt"));
    for (const std::string name : {"page.txt", "png", "page.png.bak", "dir.png/"}) {
        Loaded r = Load(tmp.file(name));
        EXPECT_EQ(r.code, kImageBadArgument) << name;
        EXPECT_EQ(r.px(), nullptr);
        EXPECT_EQ(r.width, 0);
        EXPECT_EQ(r.height, 0);
        EXPECT_EQ(r.dpi, 300);
        EXPECT_EQ(r.kind, -7) << "kind keeps the caller's preset";
    }
    // With a null path the call returns before the outputs are used, which are left uninitialised
    // here.
    int w, h, k, d;
    uint8_t* p = nullptr;
    EXPECT_EQ(LoadImageFile(&p, &w, &h, &k, &d, nullptr), kImageBadArgument);
}

// A missing file is reported by whichever reader its extension picks, so the code depends on that
// reader: the TIFF reader gives a bad argument and the others give undecodable.
TEST_F(ReaderChoice, MissingFilesGiveEachReadersCode) {
    struct Case {
        const char* name;
        int code;
    } cases[] = {{"no.jpg", kImageUndecodable},
                 {"no.tif", kImageBadArgument},
                 {"no.bmp", kImageUndecodable},
                 {"no.png", kImageUndecodable},
                 {"no.gif", kImageUndecodable}};
    for (const Case& c : cases) EXPECT_EQ(Load(tmp.file(c.name)).code, c.code) << c.name;
}

// Rotations against their pixel mappings, for every depth.
namespace {
// The stride rounds each row up to whole bytes. 1-bit pixels are read most significant bit first,
// and a 24-bit pixel packs its three bytes into one value, so pixels compare as wholes.
uint32_t PixelAt(const uint8_t* img, int w, int bpp, int x, int y) {
    const size_t stride = (static_cast<size_t>(w) * bpp + 7) / 8;
    const uint8_t* row = img + y * stride;
    if (bpp == 1) return (row[x / 8] >> (7 - x % 8)) & 1;
    if (bpp == 8) return row[x];
    return row[3 * x] | (row[3 * x + 1] << 8) | (row[3 * x + 2] << 16);
}
}  // namespace

// Each rotation is checked pixel by pixel: every pixel of the result must equal the source pixel
// that its turn's mapping names.
TEST(Rotate, EveryTurnMapsPixelsToTheirOldPlaceForEveryDepth) {
    const int W = 13, H = 6;  // odd width exercises 1-bit padding
    for (int bpp : {1, 8, 24}) {
        const size_t stride = (static_cast<size_t>(W) * bpp + 7) / 8;
        std::vector<uint8_t> src(stride * H);
        // Multiplying by 37 and adding 11, modulo 256, gives neighbouring bytes different values,
        // so a pixel taken from the wrong place shows.
        for (size_t i = 0; i < src.size(); ++i) src[i] = static_cast<uint8_t>(i * 37 + 11);
        // A 13-pixel row takes (13 + 7) / 8 = 2 bytes; 0xF8 keeps the top five bits of the second
        // byte, pixels 8 to 12, and clears the three padding bits.
        if (bpp == 1)  // padding bits clear, as in real pages
            for (int y = 0; y < H; ++y) src[y * stride + stride - 1] &= 0xF8;
        // ox and oy give, for the result's pixel (x, y), the source column and row it must come
        // from. The lambdas capture nothing, since W and H are constants, so they convert to plain
        // function pointers. The 90-degree turn takes the result's (0, 0) from the source's (0,
        // 5), its bottom-left corner, so it turns clockwise; the 270-degree turn takes it from
        // (12, 0).
        struct Turn {
            int (*fn)(uint8_t**, int*, int*, int*);
            int nw, nh;
            int (*ox)(int x, int y), (*oy)(int x, int y);
        } turns[] = {
            {RotateImage90, H, W, [](int, int y) { return y; },
             [](int x, int) { return H - 1 - x; }},
            {RotateImage180, W, H, [](int x, int) { return W - 1 - x; },
             [](int, int y) { return H - 1 - y; }},
            {RotateImage270, H, W, [](int, int y) { return W - 1 - y; },
             [](int x, int) { return x; }},
        };
        for (const Turn& t : turns) {
            // The rotations take the buffer by address and may hand back another, which the test
            // releases with free, so each turn gets its own malloc'd copy of the source.
            auto* px = static_cast<uint8_t*>(std::malloc(src.size()));
            std::memcpy(px, src.data(), src.size());
            int w = W, h = H, b = bpp;
            ASSERT_EQ(t.fn(&px, &w, &h, &b), 0);
            ASSERT_EQ(w, t.nw);
            ASSERT_EQ(h, t.nh);
            EXPECT_EQ(b, bpp);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    ASSERT_EQ(PixelAt(px, w, bpp, x, y),
                              PixelAt(src.data(), W, bpp, t.ox(x, y), t.oy(x, y)))
                        << "bpp " << bpp << " at " << x << "," << y;
            std::free(px);
        }
    }
}

// A 16-bit image comes back untouched with success: the pointer still names the stack array, and
// the width is not swapped.
TEST(Rotate, OtherDepthsAreLeftAlone) {
    uint8_t data[4] = {1, 2, 3, 4};
    uint8_t* px = data;
    int w = 2, h = 1, b = 16;
    EXPECT_EQ(RotateImage90(&px, &w, &h, &b), 0);
    EXPECT_EQ(px, data);
    EXPECT_EQ(w, 2);
}

class WriteJpegTest : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
    std::vector<uint8_t> grey = std::vector<uint8_t>(40 * 30);
    void SetUp() override {
        // Left half dark, right half light.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) grey[y * 40 + x] = x < 20 ? 30 : 220;
    }
};

// The rectangle follows the depth as left, right, top and bottom, all inclusive, so columns 16 to
// 31 and rows 5 to 12 give 16 by 8 pixels. In row 4, column 0 comes from column 16, left of the
// edge at 20, so it is dark; column 15 comes from column 31 and is light. The tolerance of 12
// allows for JPEG loss.
TEST_F(WriteJpegTest, WritesTheRectangleOnly) {
    const std::string path = tmp.file("tmp.jpg");
    ASSERT_EQ(WriteJpegFile(path.c_str(), grey.data(), 40, 30, 8, 16, 31, 5, 12), 1);
    Loaded r = Load(path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.width, 16);
    EXPECT_EQ(r.height, 8);
    EXPECT_EQ(r.kind, kKindGrey8);
    EXPECT_NEAR(r.px()[4 * 16 + 0], 30, 12);
    EXPECT_NEAR(r.px()[4 * 16 + 15], 220, 12);
}

// Every pixel has the bytes 200, 100 and 20 in that order, so reading them back in the same order
// shows that writer and reader agree on channel order.
TEST_F(WriteJpegTest, ColourRoundTripKeepsChannelOrder) {
    std::vector<uint8_t> rgb(16 * 16 * 3);
    for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200, rgb[i + 1] = 100, rgb[i + 2] = 20;
    const std::string path = tmp.file("c.jpg");
    ASSERT_EQ(WriteJpegFile(path.c_str(), rgb.data(), 16, 16, 24, 0, 15, 0, 15), 1);
    Loaded r = Load(path);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kKindRgb24);
    EXPECT_NEAR(r.px()[0], 200, 6);
    EXPECT_NEAR(r.px()[1], 100, 6);
    EXPECT_NEAR(r.px()[2], 20, 6);
}

// Left 5 past right 4 is an empty rectangle. The file has already been created when this is found,
// so a zero-byte file stays behind although the call fails.
TEST_F(WriteJpegTest, EmptyRectangleLeavesAnEmptyFileAndFails) {
    const std::string path = tmp.file("empty.jpg");
    EXPECT_EQ(WriteJpegFile(path.c_str(), grey.data(), 40, 30, 8, 5, 4, 0, 10), 0);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(std::filesystem::file_size(path), 0u);
}

TEST_F(WriteJpegTest, AWriteErrorFailsWithoutEndingTheProcess) {
    // libjpeg's default error exit would end the process here.
    ASSERT_TRUE(std::filesystem::exists("/dev/full"));
    // /dev/full opens but fails every write with no space left, so 0 can only come back through
    // the writer's own error path.
    EXPECT_EQ(WriteJpegFile("/dev/full", grey.data(), 40, 30, 8, 0, 39, 0, 29), 0);
}

// Right 40 and bottom 30 each lie one past the last column or row, because the bounds are
// inclusive. Negative left and top, and depths 1 and 16, are refused as well. Unlike the empty
// rectangle, no refusal leaves a file, so these checks come before the file is opened.
TEST_F(WriteJpegTest, RefusesRectanglesOutsideTheImageAndOtherDepths) {
    struct Case {
        int bpp, left, right, top, bottom;
    } cases[] = {{8, 0, 40, 0, 29},  {8, -1, 10, 0, 29}, {8, 0, 39, 0, 30},
                 {8, 0, 39, -2, 29}, {1, 0, 7, 0, 7},    {16, 0, 7, 0, 7}};
    for (const Case& c : cases) {
        const std::string path = tmp.file("refused.jpg");
        EXPECT_EQ(WriteJpegFile(path.c_str(), grey.data(), 40, 30, c.bpp, c.left, c.right, c.top,
                                c.bottom),
                  0);
        EXPECT_FALSE(std::filesystem::exists(path));
    }
    // A path inside a missing folder cannot be opened and also gives 0.
    EXPECT_EQ(
        WriteJpegFile(tmp.file("no/such/dir.jpg").c_str(), grey.data(), 40, 30, 8, 0, 9, 0, 9), 0);
}
