#include "real_world_files.h"

#include <png.h>

#include <cstdint>
#include <cstring>

#include "test_files.h"

namespace imgtest {

namespace {

constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

void Append(std::vector<uint8_t>& b, const std::string& bytes) {
    for (char c : bytes) b.push_back(static_cast<uint8_t>(c));
}

void AppendBe32(std::vector<uint8_t>& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<uint8_t>(v >> s));
}

// A 1 x 1 grey PNG whose ancillary text chunk claims nearly 2 GiB and then
// the file ends: 53 bytes.
std::vector<uint8_t> HugeChunkPng() {
    std::vector<uint8_t> b;
    Append(b, std::string(kPngSignature, 8));
    std::vector<uint8_t> ihdr;
    AppendBe32(ihdr, 1);
    AppendBe32(ihdr, 1);
    Append(ihdr, std::string("\x08\x00\x00\x00\x00", 5));  // 8-bit grey, not interlaced
    const std::vector<uint8_t> chunk = PngChunk("IHDR", ihdr);
    b.insert(b.end(), chunk.begin(), chunk.end());
    AppendBe32(b, 0x7FFFFFF0u);
    Append(b, "zTXt");
    Append(b, std::string("Title\0\0\x78\x9c\x03\x00\x00", 12));
    return b;
}

// An ordinary 16 x 16 icon with one flipped bit in the top byte of a text
// chunk's length: the chunk now claims about 2 GiB.
bool FlippedIconPng(const std::string& path) {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = 200, px[i + 1] = 30, px[i + 2] = 30, px[i + 3] = 255;
    if (!WritePng(path, 16, 16, PNG_FORMAT_RGBA, px)) return false;
    std::vector<uint8_t> b = ReadBytes(path);
    std::vector<uint8_t> text;
    Append(text, std::string("Comment\0drawn for the toolbar", 29));
    const std::vector<uint8_t> chunk = PngChunk("tEXt", text);
    // After the signature and IHDR (8 + 25 bytes).
    b.insert(b.begin() + 33, chunk.begin(), chunk.end());
    b[33] ^= 0x80;
    return WriteBytes(path, b);
}

// A small JPEG whose frame header claims kBombSide x kBombSide, cut short
// after a few bytes of scan: libjpeg would fill the rest and "succeed".
bool BombJpeg(const std::string& path) {
    if (!WriteJpeg(path, 16, 16, std::vector<uint8_t>(256, 128), {.components = 1})) return false;
    std::vector<uint8_t> b = ReadBytes(path);
    for (size_t i = 2; i + 9 < b.size(); ++i) {
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {  // SOF0: length, precision, height, width
            b[i + 5] = kBombSide >> 8, b[i + 6] = kBombSide & 0xFF;
            b[i + 7] = kBombSide >> 8, b[i + 8] = kBombSide & 0xFF;
        }
        if (b[i] == 0xFF && b[i + 1] == 0xDA) {  // SOS: keep its header and 40 bytes
            const size_t header = (static_cast<size_t>(b[i + 2]) << 8) | b[i + 3];
            b.resize(std::min(b.size(), i + 2 + header + 40));
            break;
        }
    }
    return WriteBytes(path, b);
}

// A screen of kBombSide x kBombSide holding one 1 x 1 image.
bool BombGif(const std::string& path) {
    return WriteGif(path, kBombSide, kBombSide, {0, 0, 0, 255, 255, 255},
                    {{0, 0, 1, 1, false, {}, {1}}});
}

// A blank group-4 page of kBombSide x kBombSide: a few kilobytes.
bool BombTiff(const std::string& path) {
    const size_t stride = (kBombSide + 7) / 8;
    return WriteTiff(path, kBombSide, kBombSide, TiffLayout::MinIsWhite1,
                     std::vector<uint8_t>(stride * kBombSide, 0));
}

// 16-bit interlaced PNGs: grey, and colour with alpha.
bool Wide16Png(const std::string& path, bool colour) {
    const int channels = colour ? 4 : 1;
    std::vector<uint8_t> rows;
    for (int y = 0; y < kWideSide; ++y)
        for (int x = 0; x < kWideSide; ++x)
            for (int c = 0; c < channels; ++c) {
                // Colour: channels shifted apart; alpha fully opaque.
                const int v = c == 3 ? 65535 : (Wide16Value(x, y) + 20011 * c) % 65536;
                rows.push_back(static_cast<uint8_t>(v >> 8));
                rows.push_back(static_cast<uint8_t>(v & 0xFF));
            }
    return WritePngRaw(path, kWideSide, kWideSide,
                       colour ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_GRAY, 16, true, rows);
}

// Black text strokes on a transparent ground whose hidden colour is black:
// ink in columns 2 and 3 of an 8 x 4 image.
bool InkColumn(int x) { return x == 2 || x == 3; }

bool TransparentTiff(const std::string& path) {
    std::vector<uint8_t> px;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) px.insert(px.end(), {0, 0, 0, uint8_t(InkColumn(x) ? 255 : 0)});
    return WriteTiff(path, 8, 4, TiffLayout::Rgba32, px);
}

bool TransparentGif(const std::string& path) {
    // Index 0 black ink; index 2 a dark grey marked transparent.
    std::vector<uint8_t> idx;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) idx.push_back(InkColumn(x) ? 0 : 2);
    GifFrame f{0, 0, 8, 4, false, {}, idx, 2};
    return WriteGif(path, 8, 4, {0, 0, 0, 255, 255, 255, 30, 30, 30, 90, 90, 90}, {f});
}

bool TransparentPalettePng(const std::string& path) {
    std::vector<uint8_t> idx;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) idx.push_back(InkColumn(x) ? 0 : 1);
    return WritePngRaw(path, 8, 4, PNG_COLOR_TYPE_PALETTE, 8, false, idx, {0, 0, 0, 20, 20, 20},
                       {255, 0});
}

// Adobe CMYK (stored inverted): a cyan patch.
bool CyanCmykJpeg(const std::string& path) {
    std::vector<uint8_t> px(16 * 16 * 4);
    for (size_t i = 0; i < px.size(); i += 4)
        px[i] = 0, px[i + 1] = 255, px[i + 2] = 255, px[i + 3] = 255;
    return WriteJpeg(path, 16, 16, px, {.components = 4, .quality = 100});
}

bool TurnedTiff(const std::string& path, int orientation) {
    std::vector<uint8_t> px;
    for (int y = 0; y < kTurnedHeight; ++y)
        for (int x = 0; x < kTurnedWidth; ++x)
            px.push_back(static_cast<uint8_t>(TurnedValue(x, y)));
    return WriteTiff(path, kTurnedWidth, kTurnedHeight, TiffLayout::Grey8, px, {}, orientation);
}

}  // namespace

const std::vector<RealWorldFile>& RealWorldFiles() {
    static const std::vector<RealWorldFile> files = {
        {"huge_chunk.png", "png"},
        {"flipped_icon.png", "png"},
        {"bomb.jpg", "jpeg"},
        {"bomb.gif", "gif"},
        {"bomb.tif", "tiff"},
        {"interlaced16_grey.png", "png"},
        {"interlaced16_rgba.png", "png"},
        {"transparent.tif", "tiff"},
        {"transparent.gif", "gif"},
        {"transparent_palette.png", "png"},
        {"cyan_cmyk.jpg", "jpeg"},
        {"turned5.tif", "tiff"},
        {"turned6.tif", "tiff"},
        {"turned7.tif", "tiff"},
        {"turned8.tif", "tiff"},
    };
    return files;
}

bool MakeRealWorldFile(const std::string& name, const std::string& path) {
    if (name == "huge_chunk.png") return WriteBytes(path, HugeChunkPng());
    if (name == "flipped_icon.png") return FlippedIconPng(path);
    if (name == "bomb.jpg") return BombJpeg(path);
    if (name == "bomb.gif") return BombGif(path);
    if (name == "bomb.tif") return BombTiff(path);
    if (name == "interlaced16_grey.png") return Wide16Png(path, false);
    if (name == "interlaced16_rgba.png") return Wide16Png(path, true);
    if (name == "transparent.tif") return TransparentTiff(path);
    if (name == "transparent.gif") return TransparentGif(path);
    if (name == "transparent_palette.png") return TransparentPalettePng(path);
    if (name == "cyan_cmyk.jpg") return CyanCmykJpeg(path);
    for (int o = 5; o <= 8; ++o)
        if (name == "turned" + std::to_string(o) + ".tif") return TurnedTiff(path, o);
    return false;
}

}  // namespace imgtest
