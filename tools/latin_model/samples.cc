// Character codes, degradations and packing of Latin glyph renderings.
#include "samples.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>

namespace latin_model {
namespace {

// Windows-1252 0x80..0x9F (0 = undefined); 0x81 and 0x8D carry the yen and
// numero signs in the Latin code set.
constexpr uint16_t kCp1252High[32] = {
    0x20AC, 0x00A5, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x2116, 0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Pinyin letters by code: 0-3 a, 4-7 o, 8-11 e, 12-15 i with the four tones,
// 16-19 u with the tones, 26-29 u with diaeresis and the tones, 30 u with
// diaeresis.
constexpr uint32_t kPinyin[31] = {0x0101, 0x00E1, 0x01CE, 0x00E0, 0x014D, 0x00F3, 0x01D2, 0x00F2,
                                  0x0113, 0x00E9, 0x011B, 0x00E8, 0x012B, 0x00ED, 0x01D0, 0x00EC,
                                  0x016B, 0x00FA, 0x01D4, 0x00F9, 0,      0,      0,      0,
                                  0,      0,      0x01D6, 0x01D8, 0x01DA, 0x01DC, 0x00FC};

constexpr uint32_t kLigatures[5] = {0xFB00, 0xFB02, 0xFB01, 0xFB04, 0xFB03};  // codes 20..24
constexpr uint32_t kSymbols[2] = {0x2022, 0x25A0};                            // codes 31, 32

// 8 to 14 points at 200 and 300 dpi.
constexpr int kPoints[] = {8, 9, 10, 11, 12, 13, 14};
constexpr int kDpi[] = {200, 300};
constexpr int kPointsPerInch = 72;

uint64_t Seed(int code, int font, int variant, uint64_t salt) {
    uint64_t s = 0x1A71'0000ull ^ salt ^ (static_cast<uint64_t>(code) << 40) ^
                 (static_cast<uint64_t>(font) << 20) ^ static_cast<uint64_t>(variant);
    chinese_model::NextRandom(&s);
    return s;
}

}  // namespace

uint32_t CodeToUnicode(int code) {
    if (code < 0 || code > 255) return 0;
    if (code <= 30) return code >= 20 && code <= 24 ? kLigatures[code - 20] : kPinyin[code];
    if (code <= 32) return kSymbols[code - 31];
    if (code <= 126) return static_cast<uint32_t>(code);
    if (code >= 128 && code < 160) return kCp1252High[code - 128];
    if (code >= 160) return static_cast<uint32_t>(code);
    return 0;
}

int UnicodeToCp1252(uint32_t cp) {
    if (cp >= 33 && cp <= 126) return static_cast<int>(cp);
    if (cp >= 160 && cp <= 255) return static_cast<int>(cp);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] == cp && cp != 0) return 128 + i;
    return -1;
}

std::vector<int> TrainingPixelSizes() {
    std::vector<int> sizes;
    for (int dpi : kDpi)
        for (int pt : kPoints) sizes.push_back((pt * dpi + kPointsPerInch / 2) / kPointsPerInch);
    std::sort(sizes.begin(), sizes.end());
    return sizes;
}

Degradation SampleDegradation(int code, int font, int variant, int pixelSize, bool clean,
                              uint64_t salt) {
    uint64_t rng = Seed(code, font, variant, salt);
    Degradation d;
    d.pixelSize = pixelSize;
    d.phaseX = chinese_model::RandomRange(&rng, 0, 63);
    d.phaseY = chinese_model::RandomRange(&rng, 0, 63);
    if (clean) return d;
    d.emboldenQ6 = chinese_model::RandomRange(&rng, -12, 28) * pixelSize / 40;
    d.rotationMilliDeg = chinese_model::RandomRange(&rng, -1000, 1000);
    d.blur = chinese_model::RandomRange(&rng, 0, 2) == 0;
    d.noise = chinese_model::RandomRange(&rng, 0, 1) ? chinese_model::RandomRange(&rng, 10, 60) : 0;
    d.threshold = chinese_model::RandomRange(&rng, 90, 170);
    d.seed = chinese_model::NextRandom(&rng);
    return d;
}

namespace {
constexpr uint64_t kDamageSalt = 0xD4A6'0000'0000ull;
constexpr uint64_t kDamageChoiceSalt = 0xD4A7'0000'0000ull;
}  // namespace

bool TakesPrintDamage(int code, int font, int variant, int permille) {
    if (permille <= 0) return false;
    uint64_t rng = Seed(code, font, variant, kDamageChoiceSalt);
    return chinese_model::RandomRange(&rng, 0, 999) < permille;
}

PrintDamage SamplePrintDamage(int code, int font, int variant, int pixelSize, int erodeMost,
                              int spreadMost) {
    uint64_t rng = Seed(code, font, variant, kDamageSalt);
    PrintDamage d;
    // Worn type, spread ink, or both (a ragged edge).
    const int mode = chinese_model::RandomRange(&rng, 0, 2);
    // Each chance is drawn whatever the bounds, so that the other draws keep
    // their values when a bound changes.
    constexpr int kLeast = 80, kMost = 400;
    const int erode = chinese_model::RandomRange(&rng, kLeast, kMost);
    const int spread = chinese_model::RandomRange(&rng, kLeast, kMost);
    if (mode != 1) d.erodePermille = erode * erodeMost / kMost;
    if (mode != 0) d.spreadPermille = spread * spreadMost / kMost;
    d.slopePermille = chinese_model::RandomRange(&rng, -800, 800);
    d.slopeVertical = chinese_model::RandomRange(&rng, 0, 1) == 1;
    // About one pinhole per 20 px of em, drawn from none to twice that.
    d.pinholes = chinese_model::RandomRange(&rng, 0, std::max(1, pixelSize / 10));
    d.seed = chinese_model::NextRandom(&rng);
    return d;
}

void ApplyPrintDamage(const PrintDamage& d, GlyphImage* img) {
    const int w = img->width, h = img->height;
    if (w <= 0 || h <= 0) return;
    const std::vector<uint8_t> before = img->pixels;
    auto ink = [&](int x, int y) {
        return x >= 0 && y >= 0 && x < w && y < h && before[static_cast<size_t>(y) * w + x] != 0;
    };
    // The slope runs across the ink box, whatever paper the rendering keeps.
    int lo = d.slopeVertical ? h : w, hi = -1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (ink(x, y)) {
                lo = std::min(lo, d.slopeVertical ? y : x);
                hi = std::max(hi, d.slopeVertical ? y : x);
            }
    if (hi < 0) return;
    uint64_t rng = d.seed;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const bool self = ink(x, y);
            const bool rim =
                self ? !(ink(x - 1, y) && ink(x + 1, y) && ink(x, y - 1) && ink(x, y + 1))
                     : ink(x - 1, y) || ink(x + 1, y) || ink(x, y - 1) || ink(x, y + 1);
            if (!rim) continue;
            const int base = self ? d.erodePermille : d.spreadPermille;
            if (base <= 0) continue;
            const int along = std::clamp(d.slopeVertical ? y : x, lo, hi);
            const int64_t side = hi > lo ? (2 * along - lo - hi) * 1000LL / (hi - lo) : 0;
            const int64_t chance = base * (1000 + d.slopePermille * side / 1000) / 1000;
            if (chinese_model::RandomRange(&rng, 0, 999) < chance)
                img->pixels[static_cast<size_t>(y) * w + x] = self ? 0 : 1;
        }
    if (d.pinholes <= 0) return;
    std::vector<size_t> inked;
    for (size_t i = 0; i < img->pixels.size(); ++i)
        if (img->pixels[i]) inked.push_back(i);
    for (int k = 0; k < d.pinholes && !inked.empty(); ++k)
        img->pixels[inked[chinese_model::RandomRange(&rng, 0,
                                                     static_cast<int>(inked.size()) - 1)]] = 0;
}

bool PackInkBox(const GlyphImage& img, PackedGlyph* out) {
    int top = img.height, bottom = -1, left = img.width, right = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.pixels[static_cast<size_t>(y) * img.width + x]) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
                right = std::max(right, x);
            }
    if (bottom < 0) return false;
    out->width = right - left + 1;
    out->height = bottom - top + 1;
    const int stride = (out->width + 7) / 8;
    out->bits.assign(static_cast<size_t>(stride) * out->height, 0);
    for (int y = 0; y < out->height; ++y)
        for (int x = 0; x < out->width; ++x)
            if (img.pixels[static_cast<size_t>(y + top) * img.width + x + left])
                out->bits[static_cast<size_t>(y) * stride + x / 8] |=
                    static_cast<uint8_t>(0x80 >> (x % 8));
    return true;
}

namespace {

// Whether every printable ASCII character of the face advances by the same
// amount (font units; at least two characters present).
bool HasOneAdvance(FT_Face face) {
    constexpr int kFirstPrintable = 33, kLastPrintable = 126;
    FT_Pos advance = -1;
    int seen = 0;
    for (int c = kFirstPrintable; c <= kLastPrintable; ++c) {
        const FT_UInt g = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        if (g == 0 || FT_Load_Glyph(face, g, FT_LOAD_NO_SCALE) != 0) continue;
        if (advance >= 0 && face->glyph->advance.x != advance) return false;
        advance = face->glyph->advance.x;
        ++seen;
    }
    return seen >= 2;
}

}  // namespace

FaceTraits ReadFaceTraits(const FontChoice& font) {
    FaceTraits t;
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return t;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, font.path.c_str(), font.faceIndex, &face) == 0) {
        // Some faces misstate their style (Courier Prime's files all call
        // themselves upright and proportional), so the outlines' own metrics
        // count too: a slanted face is italic, a face whose printable ASCII
        // characters all advance alike is fixed-pitch.
        const auto* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(face, FT_SFNT_POST));
        t.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0 ||
                   (post != nullptr && post->italicAngle != 0);
        t.fixedPitch = FT_IS_FIXED_WIDTH(face) || HasOneAdvance(face);
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return t;
}

}  // namespace latin_model
