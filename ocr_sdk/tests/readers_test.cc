// Each reader over files written with the same libraries: size, kind,
// resolution and pixels for the variants a scanner or a user produces, and
// the malformed files that must be refused with the right code.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <array>
#include <climits>
#include <cstdlib>

#include "image/image_files.h"
#include "kvtest/environment.h"
#include "loaded.h"
#include "test_files.h"

using namespace imgtest;

namespace {

// Two-colour test pattern: left half `a`, right half `b` (per channel).
std::vector<uint8_t> Halves(int w, int h, int comps, std::vector<uint8_t> a,
                            std::vector<uint8_t> b) {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * comps);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < comps; ++c) px[(y * w + x) * comps + c] = (x < w / 2 ? a : b)[c];
    return px;
}

}  // namespace

class JpegReader : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
};

// Both files are written and then loaded through the same Load path. The second one has an
// upper-case ".JPEG" extension. The grey file is written with one component and the colour one
// with the writer's default.
TEST_F(JpegReader, GreyAndColourGiveKindAndPixels) {
    ASSERT_TRUE(
        WriteJpeg(tmp.file("g.jpg"), 32, 16, Halves(32, 16, 1, {20}, {230}), {.components = 1}));
    ASSERT_TRUE(
        WriteJpeg(tmp.file("c.JPEG"), 32, 16, Halves(32, 16, 3, {250, 10, 10}, {10, 10, 250})));
    Loaded g = Load(tmp.file("g.jpg"));
    ASSERT_EQ(g.code, 0);
    EXPECT_EQ(g.kind, kKindGrey8);
    EXPECT_EQ(g.width, 32);
    EXPECT_EQ(g.height, 16);
    // Index 8 * 32 + 2 is pixel (2, 8), well inside the left half (columns 0..15). Index 8 * 32 +
    // 29 is inside the right half. The tolerance of 8 absorbs lossy JPEG error away from the edge
    // between the halves.
    EXPECT_NEAR(g.px()[8 * 32 + 2], 20, 8);
    EXPECT_NEAR(g.px()[8 * 32 + 29], 230, 8);
    Loaded c = Load(tmp.file("c.JPEG"));
    ASSERT_EQ(c.code, 0);
    EXPECT_EQ(c.kind, kKindRgb24);
    // Colour pages hold three bytes a pixel, so pixel (2, 8) starts at (8 * 32 + 2) * 3. It was
    // written as (250, 10, 10), so red must stay high and blue low.
    const uint8_t* left = c.px() + (8 * 32 + 2) * 3;
    EXPECT_GT(left[0], 200);
    EXPECT_LT(left[2], 60);
}

TEST_F(JpegReader, ResolutionComesFromTheJfifDensity) {
    // Densities of 100, 200 and 300 come back unchanged, while 72 and 0 are both expected to read
    // as 300. The same file name is rewritten on each pass.
    struct Case {
        int density, dpi;
    } cases[] = {{200, 200}, {100, 100}, {72, 300}, {300, 300}, {0, 300}};
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteJpeg(tmp.file("d.jpg"), 8, 8, std::vector<uint8_t>(64, 128),
                              {.components = 1, .density = c.density}));
        Loaded r = Load(tmp.file("d.jpg"));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.dpi, c.dpi) << "density " << c.density;
    }
}

TEST_F(JpegReader, ExifOrientationTurnsTheImage) {
    // 100 x 50: dark left half, light right half.
    const auto px = Halves(100, 50, 1, {0}, {255});
    // Each case gives the page size expected after the turn, plus one point that must stay dark
    // and one that must stay light. A mirrored or wrongly turned image puts at least one of the
    // two points in the wrong half.
    struct Case {
        int orientation, width, height;
        int darkX, darkY, lightX, lightY;  // a point inside each half after the turn
    } cases[] = {
        {1, 100, 50, 10, 25, 90, 25},
        {6, 50, 100, 25, 10, 25, 90},  // quarter clockwise: left half goes to the top
        {8, 50, 100, 25, 90, 25, 10},  // quarter counter-clockwise: left half to the bottom
        {3, 100, 50, 90, 25, 10, 25},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteJpeg(tmp.file("e.jpg"), 100, 50, px,
                              {.components = 1, .orientation = c.orientation}));
        // For orientations 6 and 8 the width and height swap from 100 x 50 to 50 x 100. The sample
        // points are therefore indexed with the loaded width, not the written one.
        Loaded r = Load(tmp.file("e.jpg"));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.width, c.width) << "orientation " << c.orientation;
        EXPECT_EQ(r.height, c.height);
        // The thresholds 40 and 215 leave room for JPEG error around 0 and 255 while still telling
        // the halves apart.
        EXPECT_LT(r.px()[c.darkY * r.width + c.darkX], 40);
        EXPECT_GT(r.px()[c.lightY * r.width + c.lightX], 215);
    }
}

// CMYK JPEGs are Adobe files, whose four channels are stored inverted: a
// stored byte is the light an ink leaves, and cyan ink takes away red.
TEST_F(JpegReader, AdobeCmykKeepsItsColours) {
    // The expected colour is each stored channel times the stored black over 255. For example,
    // "mixed" gives 255 * 230 / 255 = 230, 200 * 230 / 255 ≈ 180 and 100 * 230 / 255 ≈ 90. Paper
    // (all 255) stays white.
    struct Case {
        const char* what;
        uint8_t c, m, y, k;  // as stored (inverted)
        uint8_t r, g, b;
    } cases[] = {
        {"cyan", 0, 255, 255, 255, 0, 255, 255},
        {"yellow", 255, 255, 0, 255, 255, 255, 0},
        {"red (magenta and yellow)", 255, 0, 0, 255, 255, 0, 0},
        {"paper", 255, 255, 255, 255, 255, 255, 255},
        {"half black", 255, 255, 255, 128, 128, 128, 128},
        {"mixed", 255, 200, 100, 230, 230, 180, 90},
    };
    for (const Case& c : cases) {
        // Four bytes a pixel, every pixel the same, so the centre pixel read back is not blurred
        // by neighbours. Quality 100 keeps the error within the tolerance of 4.
        std::vector<uint8_t> px(16 * 16 * 4);
        for (size_t i = 0; i < px.size(); i += 4)
            px[i] = c.c, px[i + 1] = c.m, px[i + 2] = c.y, px[i + 3] = c.k;
        ASSERT_TRUE(WriteJpeg(tmp.file("k.jpg"), 16, 16, px, {.components = 4, .quality = 100}));
        Loaded r = Load(tmp.file("k.jpg"));
        ASSERT_EQ(r.code, 0) << c.what;
        EXPECT_EQ(r.kind, kKindRgb24) << c.what;
        // The reader turns the four channels into three-byte RGB, so pixel (8, 8) of the 16-wide
        // page starts at (8 * 16 + 8) * 3.
        const uint8_t* p = r.px() + (8 * 16 + 8) * 3;
        EXPECT_NEAR(p[0], c.r, 4) << c.what;
        EXPECT_NEAR(p[1], c.g, 4) << c.what;
        EXPECT_NEAR(p[2], c.b, 4) << c.what;
    }
}

TEST_F(JpegReader, RefusesTwoComponentsTooLargeAndCorruptFiles) {
    // Two bytes a pixel for 8 x 8 is 128 bytes. A file with two components must be refused as
    // undecodable rather than read as grey or colour.
    ASSERT_TRUE(
        WriteJpeg(tmp.file("two.jpg"), 8, 8, std::vector<uint8_t>(128, 90), {.components = 2}));
    EXPECT_EQ(Load(tmp.file("two.jpg")).code, kImageUndecodable);

    // A width of 32768 must be refused with kImageBadSize, with no pixels handed back and the
    // width left at 0. Quality 10 keeps the flat white file small.
    ASSERT_TRUE(WriteJpeg(tmp.file("wide.jpg"), 32768, 8, std::vector<uint8_t>(32768 * 8, 255),
                          {.components = 1, .quality = 10}));
    Loaded wide = Load(tmp.file("wide.jpg"));
    EXPECT_EQ(wide.code, kImageBadSize);
    EXPECT_EQ(wide.px(), nullptr);
    EXPECT_EQ(wide.width, 0);

    // Header cut short, and a scan of garbage: both must fail, not exit.
    ASSERT_TRUE(WriteJpeg(tmp.file("ok.jpg"), 64, 64, std::vector<uint8_t>(64 * 64 * 3, 77)));
    auto bytes = ReadBytes(tmp.file("ok.jpg"));
    // Keeping only the first 100 bytes cuts the 64 x 64 file inside its headers or early scan
    // data.
    ASSERT_TRUE(WriteBytes(tmp.file("cut.jpg"), {bytes.begin(), bytes.begin() + 100}));
    EXPECT_EQ(Load(tmp.file("cut.jpg")).code, kImageUndecodable);
    // The junk file has the start-of-image marker and then a quantisation-table marker whose
    // length field (2) leaves no room for a table.
    ASSERT_TRUE(WriteBytes(tmp.file("junk.jpg"), {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x02, 0x13}));
    EXPECT_EQ(Load(tmp.file("junk.jpg")).code, kImageUndecodable);
}

TEST_F(JpegReader, RefusesFilesOfMoreThanAHundredScans) {
    // A progressive file whose last scan is repeated: every scan is a pass
    // over the whole image, so a small file could cost minutes.
    ASSERT_TRUE(WriteJpeg(tmp.file("p.jpg"), 64, 64, Halves(64, 64, 1, {40}, {210}),
                          {.components = 1, .progressive = true}));
    // In JPEG entropy data a 0xFF byte is always followed by a stuffed 0x00. So every 0xFF 0xDA
    // pair found by this byte search is a real start-of-scan marker.
    const std::vector<uint8_t> bytes = ReadBytes(tmp.file("p.jpg"));
    std::vector<size_t> scans;  // where each start-of-scan marker is
    for (size_t i = 0; i + 1 < bytes.size(); ++i)
        if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scans.push_back(i);
    ASSERT_GT(scans.size(), 1u);
    // The written file is taken to end with its two-byte end-of-image marker. The bytes from the
    // last start-of-scan up to there are the whole final scan, header included.
    const size_t end = bytes.size() - 2;  // the end-of-image marker
    const std::vector<uint8_t> last(bytes.begin() + static_cast<long>(scans.back()),
                                    bytes.begin() + static_cast<long>(end));
    // The first case is the file as written. The others append copies of the final scan until the
    // file holds exactly that many scans: 100 still loads, while 101 and 4000 must be refused.
    struct Case {
        int scans, code;
    } cases[] = {{static_cast<int>(scans.size()), kImageOk},
                 {100, kImageOk},
                 {101, kImageUndecodable},
                 {4000, kImageUndecodable}};
    for (const Case& c : cases) {
        std::vector<uint8_t> file(bytes.begin(), bytes.begin() + static_cast<long>(end));
        // Copies start from the scans already present, so the loop adds c.scans minus scans.size()
        // copies. The end-of-image marker is then put back after them.
        for (int i = static_cast<int>(scans.size()); i < c.scans; ++i)
            file.insert(file.end(), last.begin(), last.end());
        file.insert(file.end(), {0xFF, 0xD9});
        ASSERT_TRUE(WriteBytes(tmp.file("many.jpg"), file));
        Loaded loaded = Load(tmp.file("many.jpg"));
        EXPECT_EQ(loaded.code, c.code) << c.scans;
        if (c.code == kImageOk) {
            // Pixel (2, 32) lies in the left half, written as 40. The repeated scans must not have
            // changed the decoded image.
            EXPECT_NEAR(loaded.px()[32 * 64 + 2], 40, 8) << c.scans;
        }
    }
}

// Google Test builds a fresh fixture for each test, so each test has its own temporary directory.
// File names reused within one test overwrite the earlier file.
class TiffReader : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
};

TEST_F(TiffReader, EveryLayoutBecomesGrey) {
    // 16 x 2: row 0 black-ish, row 1 white-ish, as each layout stores them.
    const std::vector<uint8_t> ones = {0xFF, 0xFF, 0x00, 0x00};  // 1-bit rows (2 bytes each)
    // 16 x 2 grey: the first 16 bytes (row 0) are 10 and the last 16 (row 1) are 240.
    const std::vector<uint8_t> grey = [] {
        std::vector<uint8_t> g(32, 10);
        std::fill(g.begin() + 16, g.end(), 240);
        return g;
    }();
    // The palette has 256 RGB entries, all black except entries 1 and 2. The same palette vector
    // is passed for every layout and only matters for Palette8.
    std::vector<uint8_t> palette(256 * 3, 0);
    palette[3 * 1 + 0] = 255;  // index 1: pure red, grey (77 * 255) >> 8 = 76
    palette[3 * 2 + 2] = 255;  // index 2: pure blue, grey (29 * 255) >> 8 = 28
    std::vector<uint8_t> indexes(32, 1);
    std::fill(indexes.begin() + 16, indexes.end(), 2);
    std::vector<uint8_t> rgb(16 * 2 * 3, 0);
    for (int x = 0; x < 16; ++x) rgb[3 * x + 1] = 255;  // row 0 green: (150 * 255) >> 8 = 149
    for (int x = 16; x < 32; ++x)
        rgb[3 * x] = rgb[3 * x + 2] = 100;  // row 1: (106 * 100) >> 8 = 41
    // row0 and row1 are the grey values expected at pixel (3, 0) and pixel (12, 1). For 1-bit data
    // an all-ones row is black under MinIsWhite and white under MinIsBlack, so the same bytes give
    // opposite results.
    struct Case {
        const char* name;
        TiffLayout layout;
        std::vector<uint8_t> pixels;
        int row0, row1;
    } cases[] = {
        {"miniswhite.tif", TiffLayout::MinIsWhite1, ones, 0, 255},
        {"minisblack.TIFF", TiffLayout::MinIsBlack1, ones, 255, 0},
        {"grey.tif", TiffLayout::Grey8, grey, 10, 240},
        {"palette.tif", TiffLayout::Palette8, indexes, 76, 28},
        {"rgb.tiff", TiffLayout::Rgb24, rgb, 149, 41},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(WriteTiff(tmp.file(c.name), 16, 2, c.layout, c.pixels, palette)) << c.name;
        Loaded r = Load(tmp.file(c.name));
        ASSERT_EQ(r.code, 0) << c.name;
        // Every layout, including palette and RGB, must come back as one grey byte a pixel at 300
        // dpi with the written size.
        EXPECT_EQ(r.kind, kKindGrey8);
        EXPECT_EQ(r.width, 16);
        EXPECT_EQ(r.height, 2);
        EXPECT_EQ(r.dpi, 300);
        EXPECT_EQ(r.px()[3], c.row0) << c.name;
        EXPECT_EQ(r.px()[16 + 12], c.row1) << c.name;
    }
}

TEST_F(TiffReader, BilevelAndGreyRowsMatchTheRgbRouteInEveryOrientation) {
    // 5 x 3, no two pixels placed alike under a turn or mirror: black where
    // (x + 2y) % 3 == 0 or at (4, 0). RGB files go through the RGBA raster,
    // bilevel and grey ones row by row; both must show the same image.
    const int w = 5, h = 3;
    // The pattern gives every pixel a distinct neighbourhood, so a wrong turn or mirror changes
    // the loaded bytes. The extra black pixel at (4, 0) breaks the symmetry that (x + 2y) % 3
    // alone would leave.
    const auto black = [](int x, int y) { return (x + 2 * y) % 3 == 0 || (x == 4 && y == 0); };
    // For 1-bit data each row takes (5 + 7) / 8 = 1 byte. Bits are set most significant first for
    // white pixels, as MinIsBlack stores them; black pixels leave their bit at 0.
    std::vector<uint8_t> bits((w + 7) / 8 * h, 0), grey(w * h), rgb(w * h * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t v = black(x, y) ? 0 : 255;
            if (!black(x, y))
                bits[y * ((w + 7) / 8) + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            grey[y * w + x] = v;
            std::fill_n(rgb.begin() + 3 * (y * w + x), 3, v);
        }
    }
    // Inverting every byte, the three padding bits included, gives the same image in the
    // MinIsWhite convention.
    std::vector<uint8_t> whiteIsZero(bits);
    for (uint8_t& b : whiteIsZero) b = static_cast<uint8_t>(~b);
    // Orientations 1 to 8 cover every combination of turns and mirrors. The RGB file decoded
    // through the raster route gives the reference image for each one.
    for (int orientation = 1; orientation <= 8; ++orientation) {
        SCOPED_TRACE(orientation);
        ASSERT_TRUE(WriteTiff(tmp.file("rgb.tif"), w, h, TiffLayout::Rgb24, rgb, {}, orientation));
        const Loaded want = Load(tmp.file("rgb.tif"));
        ASSERT_EQ(want.code, 0);
        // Every orientation keeps w * h = 15 pixels, so the first 15 bytes hold the whole page
        // whether or not the width and height swap.
        const std::vector<uint8_t> wanted(want.px(), want.px() + w * h);
        // The struct holds references into bits, whiteIsZero and grey, which outlive the loop.
        const struct {
            TiffLayout layout;
            const std::vector<uint8_t>& pixels;
        } layouts[] = {{TiffLayout::MinIsBlack1, bits},
                       {TiffLayout::MinIsWhite1, whiteIsZero},
                       {TiffLayout::Grey8, grey}};
        for (const auto& l : layouts) {
            ASSERT_TRUE(WriteTiff(tmp.file("t.tif"), w, h, l.layout, l.pixels, {}, orientation));
            const Loaded got = Load(tmp.file("t.tif"));
            ASSERT_EQ(got.code, 0);
            EXPECT_EQ(got.width, want.width);
            EXPECT_EQ(got.height, want.height);
            EXPECT_EQ(std::vector<uint8_t>(got.px(), got.px() + w * h), wanted)
                << static_cast<int>(l.layout);
        }
    }
}

TEST_F(TiffReader, RefusesTooLargeAndDamagedFiles) {
    // 40000 one-bit pixels take 5000 bytes in a single row. The width alone must be refused as too
    // large.
    ASSERT_TRUE(WriteTiff(tmp.file("wide.tif"), 40000, 1, TiffLayout::MinIsWhite1,
                          std::vector<uint8_t>(5000, 0)));
    EXPECT_EQ(Load(tmp.file("wide.tif")).code, kImageBadSize);
    // A header libtiff cannot open gives -2; pixel data cut off gives -1100.
    ASSERT_TRUE(WriteBytes(tmp.file("junk.tif"), {'I', 'I', 42, 0, 0xFF, 0xFF, 0xFF, 0x7F}));
    EXPECT_EQ(Load(tmp.file("junk.tif")).code, kImageBadArgument);
    // A 4 x 4 grey image whose only strip starts past the end of the file.
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const uint16_t tags[][2] = {{256, 4},    {257, 4}, {258, 8}, {259, 1}, {262, 1},
                                {273, 5000}, {277, 1}, {278, 4}, {279, 16}};
    // The file is the 8-byte header, a 2-byte entry count, nine 12-byte entries and a 4-byte
    // next-directory offset left at zero: 122 bytes in all. An offset of 5000 is therefore far
    // past the end.
    t.resize(8 + 2 + 9 * 12 + 4, 0);
    PutLe16(t, 8, 9);
    // Each entry is written as one SHORT value stored in the entry itself. Its tag comes from the
    // tags table and its value sits at the start of the 4-byte value field.
    for (int i = 0; i < 9; ++i) {
        const size_t at = 10 + 12 * i;
        PutLe16(t, at, tags[i][0]);
        PutLe16(t, at + 2, 3);  // SHORT
        PutLe32(t, at + 4, 1);
        PutLe16(t, at + 8, tags[i][1]);
    }
    ASSERT_TRUE(WriteBytes(tmp.file("bad.tif"), t));
    EXPECT_EQ(Load(tmp.file("bad.tif")).code, kImageUndecodable);
}

class BmpReader : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
    // Writes the bytes over the single file t.bmp and loads it. A failed write is recorded without
    // stopping the test, so the load still runs.
    Loaded LoadBytes(const std::vector<uint8_t>& bytes) {
        EXPECT_TRUE(WriteBytes(tmp.file("t.bmp"), bytes));
        return Load(tmp.file("t.bmp"));
    }
};

TEST_F(BmpReader, TwentyFourBitsTurnBgrIntoRgbInBothRowOrders) {
    // 2 x 2 (rows of 6 bytes, padded to 8 in the file), top row first.
    const std::vector<uint8_t> rows = {10, 20, 30, 1, 2, 3, 40, 50, 60, 4, 5, 6};
    // Bottom-up and top-down files carry the same rows in opposite order in the file. Both must
    // yield the top row first.
    for (bool topDown : {false, true}) {
        Loaded r = LoadBytes(MakeBmp(2, 2, 24, rows, {}, topDown));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.kind, kKindRgb24);
        EXPECT_EQ(r.width, 2);
        EXPECT_EQ(r.height, 2);
        const std::vector<uint8_t> got(r.px(), r.px() + 12);
        EXPECT_EQ(got, (std::vector<uint8_t>{30, 20, 10, 3, 2, 1, 60, 50, 40, 6, 5, 4}));
    }
}

TEST_F(BmpReader, OneBitKeepsBitOneWhiteWhateverThePaletteOrder) {
    // 10 x 2: row 0 has the first 8 pixels black, row 1 all white.
    const std::vector<uint8_t> blackFirst = {0, 0, 0, 0, 255, 255, 255, 0};
    const std::vector<uint8_t> whiteFirst = {255, 255, 255, 0, 0, 0, 0, 0};
    // Stored indexes: black = 0 with blackFirst, black = 1 with whiteFirst.
    Loaded a = LoadBytes(MakeBmp(10, 2, 1, {0x00, 0xC0, 0xFF, 0xC0}, blackFirst));
    // In b, stored 1 means black, so 0xFF 0x00 is eight black and then two white, and row 1 is all
    // zeros. The reader must invert these bits so that 1 is white.
    Loaded b = LoadBytes(MakeBmp(10, 2, 1, {0xFF, 0x00, 0x00, 0x00}, whiteFirst));
    // The page keeps 1 bit a pixel with 2 bytes a row. So byte 0 is row 0's first eight pixels,
    // byte 1's top two bits are pixels 8 and 9, and byte 2 starts row 1.
    for (Loaded* r : {&a, &b}) {
        ASSERT_EQ(r->code, 0);
        EXPECT_EQ(r->kind, kKindBit1);
        EXPECT_EQ(r->width, 10);
        EXPECT_EQ(r->px()[0], 0x00);
        EXPECT_EQ(r->px()[1] & 0xC0, 0xC0);
        EXPECT_EQ(r->px()[2], 0xFF);
    }
    // Without a palette the bits are taken as they stand.
    Loaded c = LoadBytes(MakeBmp(8, 1, 1, {0x0F}));
    ASSERT_EQ(c.code, 0);
    EXPECT_EQ(c.px()[0], 0x0F);
}

TEST_F(BmpReader, EightBitIndexesBecomeTheirPaletteGrey) {
    // Three palette entries of four bytes each, stored B, G, R then an unused byte. Entry 0 is
    // black.
    std::vector<uint8_t> palette(3 * 4, 0);
    palette[4 * 1 + 2] = 255;                                            // index 1: red -> 85
    palette[4 * 2 + 0] = palette[4 * 2 + 1] = palette[4 * 2 + 2] = 200;  // index 2: grey 200
    // Index 1 is pure red and comes back as 85, that is (0 + 0 + 255) / 3. Index 9 lies past the
    // three entries.
    Loaded r = LoadBytes(MakeBmp(4, 1, 8, {0, 1, 2, 9}, palette));
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kKindGrey8);
    EXPECT_EQ(std::vector<uint8_t>(r.px(), r.px() + 4), (std::vector<uint8_t>{0, 85, 200, 200}))
        << "an index past the palette takes its last entry";
    // Without a palette each 8-bit index is used as the grey level itself.
    Loaded plain = LoadBytes(MakeBmp(4, 1, 8, {0, 1, 2, 9}));
    ASSERT_EQ(plain.code, 0);
    EXPECT_EQ(std::vector<uint8_t>(plain.px(), plain.px() + 4), (std::vector<uint8_t>{0, 1, 2, 9}));
}

TEST_F(BmpReader, ResolutionFromPixelsPerMetre) {
    // Dots per inch are pixels per metre times 0.0254, rounded: 3937 gives 99.9998, which rounds
    // to 100. 2835 works out to 72 and is expected to read as 300.
    struct Case {
        int ppm, dpi;
    } cases[] = {{3937, 100}, {7874, 200}, {11811, 300}, {2835, 300}};
    for (const Case& c : cases)
        EXPECT_EQ(LoadBytes(MakeBmp(1, 1, 24, {1, 2, 3}, {}, false, c.ppm)).dpi, c.dpi);
}

TEST_F(BmpReader, RefusesMalformedHeaders) {
    // A valid 4 x 4, 8-bit file whose header is patched one field at a time. Each patch must be
    // refused on its own.
    const std::vector<uint8_t> good = MakeBmp(4, 4, 8, std::vector<uint8_t>(16, 5));
    struct Case {
        const char* what;
        size_t at;
        int bytes;
        uint32_t value;
    } cases[] = {
        {"signature", 0, 2, 0x4141},
        {"compression RLE8", 30, 4, 1},
        {"16 bits per pixel", 28, 2, 16},
        {"zero width", 18, 4, 0},
        {"negative width", 18, 4, static_cast<uint32_t>(-4)},
        {"zero height", 22, 4, 0},
        {"most negative height", 22, 4, 0x80000000u},
        {"height past the data", 22, 4, 5},
        {"core header", 14, 4, 12},
        {"info header past the file", 14, 4, 0x7FFFFFF0},
        {"pixel offset past the file", 10, 4, 0x7FFFFFF0},
        {"pixel offset inside the header", 10, 4, 20},
        {"palette longer than the depth", 46, 4, 257},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        // Each case overwrites a single little-endian field, 2 or 4 bytes wide, at a fixed offset
        // in a copy of good.
        if (c.bytes == 2)
            PutLe16(b, c.at, static_cast<uint16_t>(c.value));
        else
            PutLe32(b, c.at, c.value);
        Loaded r = LoadBytes(b);
        EXPECT_EQ(r.code, kImageUndecodable) << c.what;
        EXPECT_EQ(r.px(), nullptr) << c.what;
        // The reader proper names a format error as such, not as lack of memory.
        uint8_t* px = nullptr;
        int w = 0, h = 0, bpp = 0, dpi = 0;
        EXPECT_EQ(ReadBmpFile(&px, &w, &h, &bpp, &dpi, tmp.file("t.bmp").c_str()),
                  kImageUndecodable)
            << c.what;
        std::free(px);
    }
    // A 53-byte file is one byte short of the 14-byte file header plus 40-byte info header.
    // Dropping the last byte of good leaves the pixel data one byte short.
    EXPECT_EQ(LoadBytes({good.begin(), good.begin() + 53}).code, kImageUndecodable);
    EXPECT_EQ(LoadBytes({good.begin(), good.end() - 1}).code, kImageUndecodable);
}

TEST_F(BmpReader, RefusesImagesOverTheSixteenBitLimit) {
    std::vector<uint8_t> b = MakeBmp(8, 1, 1, {0});
    // The file only holds data for an 8 x 1 image. A width of 32768 must still give kImageBadSize
    // rather than an undecodable-data error, because the size is checked first.
    PutLe32(b, 18, 32768);  // checked before the data size
    EXPECT_EQ(LoadBytes(b).code, kImageBadSize);
    PutLe32(b, 18, 8);
    // A negative height marks a top-down file. Its size is still 40000 rows, which is over the
    // limit.
    PutLe32(b, 22, static_cast<uint32_t>(-40000));
    EXPECT_EQ(LoadBytes(b).code, kImageBadSize);
}

class PngReader : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
};

TEST_F(PngReader, ColourFilesGiveRgbOthersGrey) {
    // The writer calls take size, pixel format and samples. The palette file also passes an RGB
    // colour map of four entries and index values into it.
    ASSERT_TRUE(WritePng(tmp.file("g.png"), 3, 1, PNG_FORMAT_GRAY, {0, 128, 255}));
    ASSERT_TRUE(WritePng(tmp.file("c.png"), 2, 1, PNG_FORMAT_RGB, {1, 2, 3, 4, 5, 6}));
    // Three 1-bit pixels from 0xA0: the top bits 1, 0, 1. The expected grey is 255, 0, 255, so bit
    // 1 reads as white.
    ASSERT_TRUE(WriteBilevelPng(tmp.file("bw.png"), 3, 1, {0xA0}));
    ASSERT_TRUE(WritePng(tmp.file("pal.png"), 2, 1, PNG_FORMAT_RGB_COLORMAP, {3, 1},
                         {0, 0, 0, 250, 20, 20, 0, 0, 0, 10, 20, 30}, 4));
    struct Case {
        const char* name;
        int kind, width;
        std::vector<uint8_t> pixels;
    } cases[] = {
        {"g.png", kKindGrey8, 3, {0, 128, 255}},
        {"c.png", kKindRgb24, 2, {1, 2, 3, 4, 5, 6}},
        {"bw.png", kKindGrey8, 3, {255, 0, 255}},
        {"pal.png", kKindRgb24, 2, {10, 20, 30, 250, 20, 20}},
    };
    for (const Case& c : cases) {
        Loaded r = Load(tmp.file(c.name));
        ASSERT_EQ(r.code, 0) << c.name;
        EXPECT_EQ(r.kind, c.kind) << c.name;
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, 1);
        EXPECT_EQ(std::vector<uint8_t>(r.px(), r.px() + c.pixels.size()), c.pixels) << c.name;
    }
}

// 8-bit samples are decoded straight into the page; an interlaced file's
// seven passes must still put every pixel in place.
TEST_F(PngReader, InterlacedEightBitPixelsLandInPlace) {
    // With 13 x 11 and seven interlace passes, the passes cover different numbers of rows and
    // columns.
    constexpr int kW = 13, kH = 11;  // odd sizes leave some passes short
    for (const bool colour : {false, true}) {
        SCOPED_TRACE(colour ? "colour" : "grey");
        const int channels = colour ? 3 : 1;
        std::vector<uint8_t> px;
        // The value y * 23 + x * 7 + c * 91, taken modulo 256, changes with every step in x, y or
        // channel. A pixel put in the wrong place or channel breaks the equality.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                for (int c = 0; c < channels; ++c)
                    px.push_back(static_cast<uint8_t>(y * 23 + x * 7 + c * 91));
        const std::string path = tmp.file(colour ? "ci.png" : "gi.png");
        ASSERT_TRUE(WritePngRaw(path, kW, kH, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, 8,
                                true, px));
        Loaded r = Load(path);
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.kind, colour ? kKindRgb24 : kKindGrey8);
        ASSERT_EQ(r.width, kW);
        ASSERT_EQ(r.height, kH);
        EXPECT_EQ(std::vector<uint8_t>(r.px(), r.px() + px.size()), px);
    }
}

// Plain 8-bit files are unfiltered by our own code: every filter the writer
// can choose, on pixels that vary in every direction, over rows long enough
// to spread the stream over several IDAT chunks. The pixels take four levels
// so that the stream compresses: one larger than the image goes to libpng.
TEST_F(PngReader, EveryRowFilterGivesThePixelsWritten) {
    constexpr int kW = 97, kH = 40;
    const struct {
        const char* name;
        int filters;
    } filters[] = {{"none", PNG_FILTER_NONE},   {"sub", PNG_FILTER_SUB},
                   {"up", PNG_FILTER_UP},       {"average", PNG_FILTER_AVG},
                   {"paeth", PNG_FILTER_PAETH}, {"any", PNG_ALL_FILTERS}};
    for (const bool colour : {false, true}) {
        const int channels = colour ? 3 : 1;
        std::vector<uint8_t> px;
        // A linear congruential generator drives the pattern. Its top two bits (state >> 30,
        // always 0..3) pick one of four levels. The same pixels are reused for all six filter
        // settings of each colour mode.
        uint32_t state = 12345;
        for (int i = 0; i < kW * kH * channels; ++i) {
            state = state * 1103515245u + 12345u;
            px.push_back(std::array<uint8_t, 4>{0, 9, 130, 255}[state >> 30]);
        }
        for (const auto& f : filters) {
            SCOPED_TRACE(std::string(colour ? "colour " : "grey ") + f.name);
            const std::string path = tmp.file("f.png");
            // The last argument restricts the writer to the given row filters. PNG_ALL_FILTERS
            // lets it choose a filter per row.
            ASSERT_TRUE(WritePngRaw(path, kW, kH, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY,
                                    8, false, px, {}, {}, f.filters));
            Loaded r = Load(path);
            ASSERT_EQ(r.code, 0);
            EXPECT_EQ(r.kind, colour ? kKindRgb24 : kKindGrey8);
            ASSERT_EQ(r.width, kW);
            ASSERT_EQ(r.height, kH);
            EXPECT_EQ(std::vector<uint8_t>(r.px(), r.px() + px.size()), px);
        }
    }
}

// A plain grey file built chunk by chunk, so that its stream and checksums
// can be damaged one at a time: each damage must refuse the file, never
// hand back a page.
TEST_F(PngReader, PlainFilesWithDamagedStreamsAreRefused) {
    constexpr int kW = 6, kH = 3;
    // Builds a whole grey PNG from unfiltered rows, with one filter byte starting each row. It
    // compresses the rows into a single IDAT and can flip one bit of the IDAT CRC or the zlib
    // Adler-32 checksum.
    auto file = [](const std::vector<uint8_t>& raw, bool breakCrc, bool breakAdler) {
        std::vector<uint8_t> z(compressBound(raw.size()));
        uLongf n = z.size();
        EXPECT_EQ(compress(z.data(), &n, raw.data(), raw.size()), Z_OK);
        z.resize(n);
        // compress() writes a zlib stream whose last four bytes are the Adler-32 of the
        // uncompressed data. Flipping the lowest bit of the final byte breaks only that checksum.
        if (breakAdler) z.back() ^= 1;
        // IHDR for 6 x 3, 8-bit grey, with no interlace.
        const std::vector<uint8_t> header = {0, 0, 0, kW, 0, 0, 0, kH, 8, 0, 0, 0, 0};
        std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        for (const auto& c : {PngChunk("IHDR", header), PngChunk("IDAT", z), PngChunk("IEND", {})})
            bytes.insert(bytes.end(), c.begin(), c.end());
        // The index skips the 8-byte signature and the 25-byte IHDR chunk (length, type, 13 data
        // bytes, CRC). It then skips IDAT's length and type and its z.size() data bytes, landing
        // on the first byte of IDAT's CRC.
        if (breakCrc) bytes[8 + 25 + 8 + z.size()] ^= 1;  // the IDAT CRC
        return bytes;
    };
    // Each row is a Sub filter byte followed by the values x + y. Row 1 is therefore 1..6 as
    // differences.
    std::vector<uint8_t> rows;
    for (int y = 0; y < kH; ++y) {
        rows.push_back(1);  // Sub
        for (int x = 0; x < kW; ++x) rows.push_back(static_cast<uint8_t>(x + y));
    }
    ASSERT_TRUE(WriteBytes(tmp.file("good.png"), file(rows, false, false)));
    Loaded good = Load(tmp.file("good.png"));
    ASSERT_EQ(good.code, 0);
    // Sub adds each byte to the pixel on its left. Row 1's last pixel is 1 + 2 + ... + 6 = 21, and
    // it sits at index 6 + 5.
    EXPECT_EQ(good.px()[kW + 5], 1 + 2 + 3 + 4 + 5 + 6) << "Sub sums along the row";

    std::vector<uint8_t> badFilter = rows;
    // Rows are kW + 1 = 7 bytes long, so index 7 is row 1's filter byte. 5 is outside the filter
    // types 0..4.
    badFilter[kW + 1] = 5;
    // Dropping the last raw byte leaves the final row one pixel short of the 3 * 7 bytes the
    // header calls for.
    const std::vector<uint8_t> shortRows(rows.begin(), rows.end() - 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"IDAT CRC", file(rows, true, false)},
        {"stream checksum", file(rows, false, true)},
        {"unknown filter", file(badFilter, false, false)},
        {"stream a byte short", file(shortRows, false, false)},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(WriteBytes(tmp.file("bad.png"), c.bytes));
        EXPECT_EQ(Load(tmp.file("bad.png")).code, kImageUndecodable) << c.name;
    }
}

// Plain grey rows are undone two at a time where two Average or Paeth rows
// follow one another: every pair of those filters, rows of other filters
// between and around them, a pair cut short by the last row, on bytes that
// make the Paeth predictor choose each of its three neighbours. 1-bit rows
// are unfiltered as bytes and then spread to a byte a pixel, their last byte
// only in part (its spare bits set, which must not show).
TEST_F(PngReader, EverySequenceOfRowFiltersGivesThePixels) {
    constexpr int kStride = 37;
    // The filter types per row (0 none, 1 sub, 2 up, 3 average, 4 paeth) give runs of three, pairs
    // and single rows of Average and Paeth. Other filters sit between them, and the file ends on a
    // Paeth pair.
    const std::vector<uint8_t> filters = {4, 4, 4, 3, 3, 3, 4, 4, 3, 2, 3, 1, 4, 0, 3, 4, 4};
    const int h = static_cast<int>(filters.size());
    for (const int depth : {8, 1}) {
        SCOPED_TRACE(depth == 8 ? "8-bit" : "1-bit");
        // For 1-bit rows 37 bytes hold 8 * 37 - 3 = 293 pixels. The last byte of each row then
        // carries only five pixels and three spare bits.
        const int stride = kStride, w = depth == 8 ? kStride : 8 * kStride - 3;
        // Four values a byte: varied enough for every choice, and
        // compressible, as the plain path asks (a stream larger than the
        // image goes to libpng).
        std::vector<uint8_t> bytes;
        uint32_t state = 777;
        for (int i = 0; i < stride * h; ++i) {
            state = state * 1103515245u + 12345u;
            bytes.push_back(std::array<uint8_t, 4>{0, 9, 130, 255}[state >> 30]);
        }
        // The spare low bits of each row's last byte are set to 1. They must take part in the
        // unfiltering as bytes but must not appear as pixels.
        if (depth == 1)
            for (int y = 0; y < h; ++y) bytes[y * stride + stride - 1] |= 0x07;
        // Neighbours left of column 0 or above row 0 count as 0, as PNG filtering defines them.
        auto at = [&](int x, int y) { return x < 0 || y < 0 ? 0 : int{bytes[y * stride + x]}; };
        auto paeth = [](int a, int b, int c) {
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b),
                      pc = std::abs(p - c);
            // Ties go to a first, then b, then c, which is the order the PNG Paeth predictor uses.
            return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
        };
        std::vector<uint8_t> raw;
        for (int y = 0; y < h; ++y) {
            raw.push_back(filters[y]);
            for (int x = 0; x < stride; ++x) {
                const int a = at(x - 1, y), b = at(x, y - 1), c = at(x - 1, y - 1);
                const int predictor[] = {0, a, b, (a + b) / 2, paeth(a, b, c)};
                // Each raw byte is the value minus the row's predictor, truncated to 8 bits.
                // Adding the predictor back modulo 256 restores it.
                raw.push_back(static_cast<uint8_t>(at(x, y) - predictor[filters[y]]));
            }
        }
        std::vector<uint8_t> z(compressBound(raw.size()));
        uLongf n = z.size();
        ASSERT_EQ(compress(z.data(), &n, raw.data(), raw.size()), Z_OK);
        z.resize(n);
        // IHDR fields: width in two big-endian bytes (293 fits), height 17 in the low byte, then
        // depth, grey colour type and no interlace.
        const std::vector<uint8_t> header = {0,
                                             0,
                                             static_cast<uint8_t>(w >> 8),
                                             static_cast<uint8_t>(w),
                                             0,
                                             0,
                                             0,
                                             static_cast<uint8_t>(h),
                                             static_cast<uint8_t>(depth),
                                             0,
                                             0,
                                             0,
                                             0};
        std::vector<uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        for (const auto& c : {PngChunk("IHDR", header), PngChunk("IDAT", z), PngChunk("IEND", {})})
            file.insert(file.end(), c.begin(), c.end());
        ASSERT_TRUE(WriteBytes(tmp.file("rows.png"), file));
        Loaded r = Load(tmp.file("rows.png"));
        ASSERT_EQ(r.code, 0);
        EXPECT_EQ(r.kind, kKindGrey8);
        ASSERT_EQ(r.width, w);
        ASSERT_EQ(r.height, h);
        for (int y = 0; y < h; ++y) {
            std::vector<uint8_t> px;
            for (int x = 0; x < w; ++x) {
                // The expected page is computed from the unfiltered bytes. It is the byte itself
                // at 8 bits, or 255 for a set bit and 0 for a clear one at 1 bit, with only the
                // first w pixels of each row compared.
                const bool white = (bytes[y * stride + x / 8] & (0x80 >> (x % 8))) != 0;
                px.push_back(depth == 8 ? bytes[y * stride + x] : white ? 255 : 0);
            }
            EXPECT_EQ(std::vector<uint8_t>(r.px() + y * w, r.px() + (y + 1) * w), px)
                << "row " << y << ", filter " << int{filters[y]};
        }
    }
}

TEST_F(PngReader, TransparencyBecomesWhitePaper) {
    // Two grey-alpha pixels: black at alpha 0, then black at alpha 255.
    ASSERT_TRUE(WritePng(tmp.file("a.png"), 2, 1, PNG_FORMAT_GA, {0, 0, 0, 255}));
    ASSERT_TRUE(WritePng(tmp.file("ca.png"), 2, 1, PNG_FORMAT_RGBA, {9, 9, 9, 0, 40, 50, 60, 255}));
    Loaded g = Load(tmp.file("a.png"));
    ASSERT_EQ(g.code, 0);
    EXPECT_EQ(g.kind, kKindGrey8);
    EXPECT_EQ(g.px()[0], 255) << "transparent black is paper";
    EXPECT_EQ(g.px()[1], 0);
    Loaded c = Load(tmp.file("ca.png"));
    ASSERT_EQ(c.code, 0);
    // The RGBA file's transparent first pixel becomes white. The opaque second pixel keeps its
    // colour exactly, and both come back as three-byte RGB.
    EXPECT_EQ(std::vector<uint8_t>(c.px(), c.px() + 6),
              (std::vector<uint8_t>{255, 255, 255, 40, 50, 60}));
}

TEST_F(PngReader, RefusesTooLargeAndDamagedFiles) {
    ASSERT_TRUE(
        WritePng(tmp.file("wide.png"), 32768, 1, PNG_FORMAT_GRAY, std::vector<uint8_t>(32768, 9)));
    // A one-row image 32768 pixels wide must be refused as too large.
    EXPECT_EQ(Load(tmp.file("wide.png")).code, kImageBadSize);
    ASSERT_TRUE(
        WritePng(tmp.file("ok.png"), 64, 64, PNG_FORMAT_RGB, std::vector<uint8_t>(64 * 64 * 3, 1)));
    auto bytes = ReadBytes(tmp.file("ok.png"));
    // Keeping half the bytes of the 64 x 64 file cuts its image data short.
    ASSERT_TRUE(WriteBytes(tmp.file("cut.png"), {bytes.begin(), bytes.begin() + bytes.size() / 2}));
    EXPECT_EQ(Load(tmp.file("cut.png")).code, kImageUndecodable);
    // The junk file has only the first four signature bytes followed by garbage.
    ASSERT_TRUE(WriteBytes(tmp.file("junk.png"), {0x89, 'P', 'N', 'G', 1, 2, 3}));
    EXPECT_EQ(Load(tmp.file("junk.png")).code, kImageUndecodable);
}

class GifReader : public ::testing::Test {
protected:
    const kvtest::TempDir tmp{"tolvern"};
    // Four colour map entries as RGB triples. In the test frames, index 0 is black, 1 white, 2 red
    // and 3 blue.
    const std::vector<uint8_t> map = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};  // K W R B
    // Writes the whole GIF over t.gif with the given global map, frames, screen size and
    // background index, then loads it. Screen size defaults to 4 x 4.
    Loaded Write(const std::vector<uint8_t>& global, const std::vector<GifFrame>& frames,
                 int sw = 4, int sh = 4, int background = 0) {
        EXPECT_TRUE(WriteGif(tmp.file("t.gif"), sw, sh, global, frames, background));
        return Load(tmp.file("t.gif"));
    }
    // The whole RGB page, three bytes a pixel, sized from the loaded width and height.
    static std::vector<uint8_t> Rgb(const Loaded& r) {
        return std::vector<uint8_t>(r.px(), r.px() + static_cast<size_t>(r.width) * r.height * 3);
    }
};

TEST_F(GifReader, ReadsPaletteImagesAsRgb) {
    // One 2 x 2 frame at the origin using indexes 0..3. Each pixel must come back as its own entry
    // of the global map.
    Loaded r = Write(map, {{0, 0, 2, 2, false, {}, {0, 1, 2, 3}}}, 2, 2);
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(r.kind, kKindRgb24);
    EXPECT_EQ(r.width, 2);
    EXPECT_EQ(r.height, 2);
    EXPECT_EQ(Rgb(r), (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255}));
}

TEST_F(GifReader, InterlacedRowsLandInPlace) {
    // A 1 x 9 frame stored interlaced. Row y holds index y % 4, so each row's first channel tells
    // which entry it got.
    GifFrame f{0, 0, 1, 9, true, {}, {}};
    for (int y = 0; y < 9; ++y) f.indexes.push_back(y % 4);
    Loaded r = Write(map, {f}, 1, 9);
    ASSERT_EQ(r.code, 0);
    for (int y = 0; y < 9; ++y) EXPECT_EQ(r.px()[3 * y], map[3 * (y % 4)]) << "row " << y;
}

TEST_F(GifReader, FramesStackOnABackgroundCanvasWithTheLastMap) {
    // Screen 4 x 1, background index 1; frame A covers x 0..1, frame B x 1 with a local map.
    const std::vector<uint8_t> local = {7, 7, 7, 9, 9, 9};
    // On the 4 x 1 screen, background index 1 fills x 2..3. Frame A sets x 0..1 to index 2, then
    // frame B overwrites x 1 with index 0.
    Loaded r =
        Write(map, {{0, 0, 2, 1, false, {}, {2, 2}}, {1, 0, 1, 1, false, local, {0}}}, 4, 1, 1);
    ASSERT_EQ(r.code, 0);
    // Indexes 2, 0, 1, 1 through the local map of two entries (index 2 clamps to the last).
    EXPECT_EQ(Rgb(r), (std::vector<uint8_t>{9, 9, 9, 7, 7, 7, 9, 9, 9, 9, 9, 9}));
}

TEST_F(GifReader, RefusesBrokenStructure) {
    // A 2 x 2 frame placed at (3, 3) on the 4 x 4 screen extends past its edges.
    EXPECT_EQ(Write(map, {{3, 3, 2, 2, false, {}, {0, 0, 0, 0}}}).code, kImageBadSize)
        << "image beyond the screen";
    // Drop the global map of a written file: flag bit and table.
    ASSERT_TRUE(
        WriteGif(tmp.file("nomap.gif"), 2, 2, map, {{0, 0, 2, 2, false, {}, {0, 1, 0, 1}}}));
    auto nomap = ReadBytes(tmp.file("nomap.gif"));
    // Byte 10 is the screen descriptor's packed field. Its low three bits n give a global table of
    // 2^(n + 1) entries of three bytes each, and the table starts at byte 13, after the 6-byte
    // signature and 7-byte screen descriptor.
    const size_t tableBytes = 3u << ((nomap[10] & 7) + 1);
    // Clearing the top bit marks the file as having no global table. The table bytes are then
    // removed, so the frame data follows directly.
    nomap[10] &= 0x7F;
    nomap.erase(nomap.begin() + 13, nomap.begin() + 13 + tableBytes);
    ASSERT_TRUE(WriteBytes(tmp.file("nomap.gif"), nomap));
    EXPECT_EQ(Load(tmp.file("nomap.gif")).code, kImageBadSize) << "no colour map at all";
    // A screen 32768 wide with no frames must be refused for its size.
    EXPECT_EQ(Write(map, {}, 32768, 1).code, kImageBadSize) << "screen over the limit";
    ASSERT_TRUE(WriteGif(tmp.file("ok.gif"), 16, 16, map,
                         {{0, 0, 16, 16, false, {}, std::vector<uint8_t>(256, 1)}}));
    auto bytes = ReadBytes(tmp.file("ok.gif"));
    // Dropping the last 10 bytes of the 16 x 16 file cuts into its image data. The expected code
    // for this case is kImageBadSize.
    ASSERT_TRUE(WriteBytes(tmp.file("cut.gif"), {bytes.begin(), bytes.end() - 10}));
    EXPECT_EQ(Load(tmp.file("cut.gif")).code, kImageBadSize);
    ASSERT_TRUE(WriteBytes(tmp.file("junk.gif"), {'G', 'I', 'F'}));
    EXPECT_EQ(Load(tmp.file("junk.gif")).code, kImageUndecodable);
}

// The budget is checked against width times height before any decoding. A 100 x 100 image is
// refused at 9999 pixels and loads at exactly 10000, so the limit is inclusive.
TEST(ReaderLimits, APixelBudgetRefusesBeforeDecoding) {
    const kvtest::TempDir tmp{"tolvern"};
    ASSERT_TRUE(
        WritePng(tmp.file("p.png"), 100, 100, PNG_FORMAT_GRAY, std::vector<uint8_t>(10000, 1)));
    ImageLimits small;
    small.maxPixels = 9999;
    EXPECT_EQ(Load(tmp.file("p.png"), small).code, kImageBadSize);
    small.maxPixels = 10000;
    EXPECT_EQ(Load(tmp.file("p.png"), small).code, 0);
}
