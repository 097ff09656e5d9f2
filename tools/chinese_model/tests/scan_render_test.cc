// The scan renderings: a 300-dpi page's blur and the conditions drawn for them.
#include <gtest/gtest.h>

#include <string>

#include "generator.h"
#include "glyphcore_chinese/features.h"
#include "render.h"

namespace chinese_model {
namespace {

constexpr char kMicroHei[] = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc:0";

glyphcore::InkBox BoxOf(const GlyphImage& img) {
    glyphcore::InkBox box{};
    EXPECT_EQ(glyphcore::FindInkBox(img.pixels.data(), img.width, img.height, &box), 0);
    return box;
}

int InkOf(const GlyphImage& img) {
    int n = 0;
    for (uint8_t p : img.pixels) n += p;
    return n;
}

TEST(Renderer, ScanBlurReachesThreePixelsAndFillsNarrowGaps) {
    Renderer r;
    ASSERT_EQ(r.Open({ParseFontChoice(kMicroHei)}), "");
    Degradation sharp;
    sharp.pixelSize = 44;
    sharp.threshold = 1;  // every touched pixel is ink
    Degradation blurred = sharp;
    blurred.blur = 2;
    GlyphImage a, b;
    ASSERT_TRUE(r.Render(0, 0x91CF, sharp, &a));  // 量: dense horizontal strokes
    ASSERT_TRUE(r.Render(0, 0x91CF, blurred, &b));
    const glyphcore::InkBox boxA = BoxOf(a), boxB = BoxOf(b);
    // The kernel reaches three pixels each way: [1 3 6 7 6 3 1] / 27.
    EXPECT_EQ(boxB.width, boxA.width + 6);
    EXPECT_EQ(boxB.height, boxA.height + 6);
    // At the middle grey level the blur keeps a lone stroke about as it was
    // but fills the narrow gaps of a dense character, as a scan does.
    sharp.threshold = blurred.threshold = 128;
    ASSERT_TRUE(r.Render(0, 0x4E00, sharp, &a));  // 一
    ASSERT_TRUE(r.Render(0, 0x4E00, blurred, &b));
    EXPECT_NEAR(InkOf(b), InkOf(a), InkOf(a) / 5);
    ASSERT_TRUE(r.Render(0, 0x91CF, sharp, &a));
    ASSERT_TRUE(r.Render(0, 0x91CF, blurred, &b));
    EXPECT_GT(InkOf(b), InkOf(a) + InkOf(a) / 5);
}

TEST(ScanDegradation, DrawsAPageScansConditionsTheSameWayEveryTime) {
    for (int variant : {12, 13, 15}) {
        const Degradation d = ScanDegradation(100, 2, variant, 100);
        EXPECT_GE(d.pixelSize, 42);
        EXPECT_LE(d.pixelSize, 52);
        EXPECT_EQ(d.blur, 2);
        EXPECT_GE(d.threshold, 105);
        EXPECT_LE(d.threshold, 150);
        EXPECT_LE(d.emboldenQ6, 16 * d.pixelSize / 48);  // rather thinned than emboldened
        const Degradation again = ScanDegradation(100, 2, variant, 100);
        EXPECT_EQ(again.pixelSize, d.pixelSize);
        EXPECT_EQ(again.emboldenQ6, d.emboldenQ6);
        EXPECT_EQ(again.warpX, d.warpX);
        EXPECT_EQ(again.seed, d.seed);
    }
}

}  // namespace
}  // namespace chinese_model
