// The pipeline on rendered pages: a ruled table through the real Tabulo with
// its cells read inside their rules, a page of text through the real pageseg,
// and tables ruled or not through both. glyphcore is the scripted double.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "doubles/fakes.h"
#include "doubles/fixture.h"
#include "image/binarize.h"
#include "image/deskew.h"
#include "image/image_types.h"
#include "image/text_scale.h"
#include "kvtest/fonts.h"
#include "kvtest/render.h"
#include "pipeline/pipeline.h"

namespace {

constexpr int kDpi = 300;

// A context holding the page's 1-bit image.
fake::ContextPtr ContextOf(const kvtest::Page& page) {
    const kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    return fake::NewContext(image.data, image.width, image.height, 1);
}

bool Inside(const kvtest::Box& inner, const OcrRegion& outer) {
    return inner.left >= outer.left && inner.right <= outer.right && inner.top >= outer.top &&
           inner.bottom <= outer.bottom;
}

class RenderedPipelineTest : public ::testing::Test {
protected:
    void SetUp() override { fake::ResetAll(); }
    void TearDown() override { EXPECT_EQ(fake::Engine().liveBlocks, 0); }
};

TEST_F(RenderedPipelineTest, PageseggedTextIsReadWhole) {
    kvtest::Page page(1240, 900, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 11.0};
    page.text_block(120, 100,
                    {"Quarterly report of the northern depot",
                     "Deliveries rose by"
                     " a tenth over the season"},
                    style);
    page.text_block(120, 400,
                    {"Notes on storage and the winter schedule",
                     "All figures are"
                     " in tonnes"},
                    style);
    auto ctx = ContextOf(page);
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    const auto& calls = fake::Engine().calls;
    ASSERT_FALSE(calls.empty());
    // Every rendered line lies inside a region that was read as text.
    for (const kvtest::LineTruth& line : page.lines()) {
        bool covered = false;
        for (const auto& call : calls) covered = covered || Inside(line.box, call.region);
        EXPECT_TRUE(covered) << "line at " << line.box.left << "," << line.box.top;
    }
    int textBlocks = 0;
    for (int32_t i = 0; i < ctx->page->blockCount; ++i) {
        textBlocks += ctx->page->blocks[i].type == kBlockText;
    }
    EXPECT_EQ(textBlocks, static_cast<int>(calls.size()));
}

bool Ink(const uint8_t* bits, int width, int x, int y) {
    return (bits[static_cast<size_t>(y) * ((width + 7) / 8) + (x >> 3)] >> (7 - (x & 7))) & 1;
}

// What the recogniser is shown of a region: its bands of inked rows, blank
// rows between them, and the ink box of the first band.
struct RegionView {
    int bands = 0;
    kvtest::Box first{0, 0, -1, -1};
};

RegionView ViewOf(const uint8_t* bits, int width, const OcrRegion& r) {
    RegionView v;
    bool inBand = false;
    for (int y = r.top; y <= r.bottom; ++y) {
        int left = r.right + 1, right = r.left - 1;
        for (int x = r.left; x <= r.right; ++x) {
            if (Ink(bits, width, x, y)) left = std::min(left, x), right = std::max(right, x);
        }
        const bool ink = right >= left;
        if (ink && !inBand && ++v.bands == 1) v.first = {left, y, right, y};
        if (ink && v.bands == 1) {
            v.first.left = std::min(v.first.left, left);
            v.first.right = std::max(v.first.right, right);
            v.first.bottom = y;
        }
        inBand = ink;
    }
    return v;
}

TEST_F(RenderedPipelineTest, SkewedPageIsReadLevelAndAnsweredOnThePageAsGiven) {
    for (const double degrees : {0.0, 1.2, -0.8}) {
        fake::ResetAll();
        kvtest::Page page(2000, 1400, kDpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 12.0};
        const std::vector<std::string> lines(
            8,
            "Deliveries rose by a tenth over the season, while stock held steady in every hall.");
        page.text_block(150, 150, lines, style, 1.5);
        if (degrees != 0.0) page.rotate(degrees);
        auto ctx = ContextOf(page);
        const int pageWidth = ctx->width, pageHeight = ctx->height;

        int bands = 0, shownWidth = 0;
        kvtest::Box first;
        fake::Engine().look = [&](const uint8_t* image, int width, int, const OcrRegion& r) {
            const RegionView v = ViewOf(image, width, r);
            bands += v.bands;
            first = v.first;
            shownWidth = width;
        };
        // The recogniser answers one character spanning the first line it sees.
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(
                r, {fake::TextLine({'t'}, first.left, first.top, first.width(), first.height())});
            return 0;
        };
        RunPipeline(ctx.get());
        ASSERT_NE(ctx->page, nullptr) << degrees;
        // Every line reaches the recogniser apart from its neighbours.
        EXPECT_EQ(bands, static_cast<int>(lines.size())) << degrees;
        if (degrees == 0.0) {
            EXPECT_EQ(shownWidth, pageWidth);
        }
        // The context and its answer are back on the page as it was given.
        EXPECT_EQ(ctx->width, pageWidth);
        EXPECT_EQ(ctx->height, pageHeight);
        ASSERT_GT(ctx->page->charBoxCount, 0) << degrees;
        const CharBox& c = ctx->page->charBoxes[0];
        const kvtest::Box truth = page.lines().front().box;
        constexpr int kSlack = 4;  // rotation rounding
        EXPECT_NEAR(c.lineLeft, truth.left, kSlack) << degrees;
        EXPECT_NEAR(c.lineTop, truth.top, kSlack) << degrees;
        EXPECT_NEAR(c.lineLeft + c.lineWidth - 1, truth.right, kSlack) << degrees;
        EXPECT_NEAR(c.lineTop + c.lineHeight - 1, truth.bottom, kSlack) << degrees;
        // The character keeps its size and sits where the line's middle is.
        EXPECT_EQ(c.charWidth, first.width()) << degrees;
        EXPECT_NEAR(c.charLeft + c.charWidth / 2.0, (truth.left + truth.right) / 2.0, kSlack);
        EXPECT_NEAR(c.charTop + c.charHeight / 2.0, (truth.top + truth.bottom) / 2.0, kSlack);
        for (const SegRegion* r = ctx->textRegions; r != nullptr; r = r->next) {
            EXPECT_TRUE(r->left >= 0 && r->top >= 0 && r->right < pageWidth &&
                        r->bottom < pageHeight);
        }
        ctx.reset();
        EXPECT_EQ(fake::Engine().liveBlocks, 0);
    }
}

// The longest horizontal ink run of a 1-bit image.
int LongestRowRun(const uint8_t* bits, int width, int height) {
    int best = 0;
    for (int y = 0; y < height; ++y) {
        int run = 0;
        for (int x = 0; x < width; ++x) {
            run = Ink(bits, width, x, y) ? run + 1 : 0;
            best = std::max(best, run);
        }
    }
    return best;
}

// A form's field lines under its entries: small print, read enlarged, is read
// without them (they come out as '_' and eat the letters' feet), once pageseg
// has seen them; print of a readable size keeps them for the recogniser's own
// underline handling.
TEST_F(RenderedPipelineTest, EnlargedFormsAreReadWithoutTheirRules) {
    const struct {
        int dpi;
        bool ruled;
    } cases[] = {{100, false}, {300, true}};
    for (const auto& c : cases) {
        fake::ResetAll();
        kvtest::Page page(c.dpi * 7, c.dpi * 3, c.dpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
        const std::vector<std::string> lines(
            3, "Name of the applicant and the date of the signed request form");
        page.text_block(c.dpi / 2, c.dpi / 2, lines, style, 2.0);
        const int ruleLength = c.dpi * 5;
        for (const kvtest::LineTruth& line : page.lines())
            page.rule(line.box.left, line.box.bottom + 1, line.box.left + ruleLength,
                      line.box.bottom + 1, std::max(1, c.dpi / 100));
        const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
        auto ctx = ContextOf(page);
        ctx->pixels = grey.data.data();
        ctx->pixelKind = 1;
        int longest = -1, factor = 0;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
            if (longest < 0) longest = LongestRowRun(image, width, height);
            factor = width / ctx->width;
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        ASSERT_GE(longest, 0) << c.dpi << " dpi: nothing was read";
        if (c.ruled) {
            EXPECT_GE(longest, factor * ruleLength * 9 / 10) << c.dpi;
        } else {
            EXPECT_GT(factor, 1) << c.dpi;
            EXPECT_LT(longest, factor * ruleLength / 4) << c.dpi;
        }
    }
}

// Small print (the same prose at 300, 200, 150 and 100 dpi, grey, with no
// resolution said) reaches the recogniser enlarged until its glyphs have the
// height of 300-dpi print, and the answer comes back on the page as given.
TEST_F(RenderedPipelineTest, SmallTextIsReadEnlargedAndAnsweredOnThePage) {
    const struct { int dpi, factor; } cases[] = {{300, 1}, {200, 2}, {150, 3}, {100, 3}};
    for (const auto& c : cases) {
        fake::ResetAll();
        kvtest::Page page(c.dpi * 7, c.dpi * 3, c.dpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
        const std::vector<std::string> lines(
            4, "Please return the signed form to the office before the end of March.");
        page.text_block(c.dpi / 2, c.dpi / 2, lines, style, 1.5);
        const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
        auto ctx = ContextOf(page);
        ctx->pixels = grey.data.data();
        ctx->pixelKind = 1;
        int shownWidth = 0, shownHeight = 0;
        kvtest::Box first;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion& r) {
            first = ViewOf(image, width, r).first;
            shownWidth = width;
            shownHeight = height;
        };
        fake::Engine().script = [&](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(
                r, {fake::TextLine({'t'}, first.left, first.top, first.width(), first.height())});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        ASSERT_NE(ctx->page, nullptr) << c.dpi;
        // pageseg saw the enlarged page too: every line lies inside a region
        // that was read, on the page as given.
        for (const kvtest::LineTruth& line : page.lines()) {
            bool covered = false;
            for (const auto& call : fake::Engine().calls) {
                const OcrRegion& r = call.region;
                const OcrRegion back{r.left / c.factor,
                                     r.top / c.factor,
                                     r.right / c.factor,
                                     r.bottom / c.factor,
                                     0,
                                     0,
                                     0};
                covered = covered || Inside(line.box, back);
            }
            EXPECT_TRUE(covered) << c.dpi << " dpi, line at " << line.box.top;
        }
        // Regions found on the enlarged page hold the text on the page as given.
        kvtest::Box text = page.lines().front().box;
        for (const kvtest::LineTruth& line : page.lines()) {
            text.left = std::min(text.left, line.box.left);
            text.right = std::max(text.right, line.box.right);
            text.bottom = std::max(text.bottom, line.box.bottom);
        }
        ASSERT_NE(ctx->textRegions, nullptr) << c.dpi;
        for (const SegRegion* r = ctx->textRegions; r != nullptr; r = r->next) {
            const int near = c.dpi / 10;
            EXPECT_GE(r->left, text.left - near) << c.dpi;
            EXPECT_GE(r->top, text.top - near) << c.dpi;
            EXPECT_LE(r->right, text.right + near) << c.dpi;
            EXPECT_LE(r->bottom, text.bottom + near) << c.dpi;
        }
        EXPECT_EQ(shownWidth, c.factor * ctx->width) << c.dpi;
        EXPECT_EQ(shownHeight, c.factor * ctx->height) << c.dpi;
        EXPECT_EQ(ctx->scaledBits, nullptr);
        ASSERT_GT(ctx->page->charBoxCount, 0) << c.dpi;
        const CharBox& box = ctx->page->charBoxes[0];
        const kvtest::Box truth = page.lines().front().box;
        const int slack = c.factor + 1;  // binarising the enlarged grey moves edges
        EXPECT_NEAR(box.lineLeft, truth.left, slack) << c.dpi;
        EXPECT_NEAR(box.lineTop, truth.top, slack) << c.dpi;
        EXPECT_NEAR(box.lineLeft + box.lineWidth - 1, truth.right, slack) << c.dpi;
        EXPECT_NEAR(box.lineTop + box.lineHeight - 1, truth.bottom, slack) << c.dpi;
        ctx.reset();
        EXPECT_EQ(fake::Engine().liveBlocks, 0);
    }
}

// A skew measured on a line or two is their letters' slant as much as their
// slope: a line cut out of a page is read as given, where a page of the same
// line, as skewed, is levelled (the levelled page is larger than the page).
TEST_F(RenderedPipelineTest, ALineCutOutOfAPageIsReadAsGiven) {
    const struct {
        int lines;
        bool levelled;
    } cases[] = {{1, false}, {8, true}};
    for (const auto& c : cases) {
        fake::ResetAll();
        const int height = 40 + c.lines * 75;
        kvtest::Page page(2000, height, kDpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 12.0};
        const std::vector<std::string> lines(
            static_cast<size_t>(c.lines),
            "Deliveries rose by a tenth over the season, while stock held steady in every hall.");
        page.text_block(20, 20, lines, style, 1.5);
        page.rotate(0.8);
        auto ctx = ContextOf(page);
        int shownWidth = 0;
        fake::Engine().look = [&](const uint8_t*, int width, int, const OcrRegion&) {
            shownWidth = width;
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ASSERT_NE(ctx->page, nullptr) << c.lines;
        ASSERT_GT(shownWidth, 0) << c.lines;
        EXPECT_EQ(shownWidth > ctx->width, c.levelled) << c.lines << " lines";
        ctx.reset();
    }
}

int64_t InkOf(const uint8_t* bits, int width, int height) {
    int64_t ink = 0;
    const size_t bytes = static_cast<size_t>((width + 7) / 8) * height;
    for (size_t i = 0; i < bytes; ++i) ink += std::popcount(bits[i]);
    return ink;
}

// Skewed small print is enlarged before it is levelled: levelling the small
// page first blurs its thin strokes, and enlarging the blur thickens them
// into blots. The levelled enlarged page holds about the ink of the skewed
// page enlarged as it is.
TEST_F(RenderedPipelineTest, SkewedSmallPrintKeepsItsStrokesWhenEnlarged) {
    constexpr int kSmallDpi = 100;
    constexpr int kFactor = 3;
    for (const double degrees : {1.0, -1.5}) {
        fake::ResetAll();
        kvtest::Page page(kSmallDpi * 7, kSmallDpi * 3, kSmallDpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
        const std::vector<std::string> lines(
            4, "Please return the signed form to the office before the end of March.");
        page.text_block(kSmallDpi / 2, kSmallDpi / 2, lines, style, 1.5);
        page.rotate(degrees);
        const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
        uint8_t* large =
            EnlargeGreyPage(grey.data.data(), kKindGrey8, grey.width, grey.height, kFactor);
        ASSERT_NE(large, nullptr);
        uint8_t* asGiven = nullptr;
        ASSERT_EQ(
            BinarizeWhole(large, grey.width * kFactor, grey.height * kFactor, kKindGrey8, &asGiven),
            kImageOk);
        std::free(large);
        const int64_t inkAsGiven = InkOf(asGiven, grey.width * kFactor, grey.height * kFactor);
        std::free(asGiven);

        auto ctx = ContextOf(page);
        ctx->pixels = grey.data.data();
        ctx->pixelKind = kKindGrey8;
        std::vector<uint8_t> shownBits;
        int64_t shown = -1;
        int shownWidth = 0;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
            if (shown >= 0) return;
            shown = InkOf(image, width, height);
            shownWidth = width;
            shownBits.assign(image, image + static_cast<size_t>((width + 7) / 8) * height);
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        // Levelled and enlarged: larger than the page enlarged as it is.
        ASSERT_GT(shownWidth, grey.width * kFactor) << degrees;
        EXPECT_NEAR(static_cast<double>(shown) / inkAsGiven, 1.0, 0.08) << degrees;
    }
}

// Small print is read enlarged. Worn faint print keeps there too the thin
// strokes, lighter than the thick ones, that a global threshold drops: the
// bar of a "T" stays on its stem.
TEST_F(RenderedPipelineTest, FaintSmallPrintKeepsItsThinStrokesWhenEnlarged) {
    constexpr int kSmallDpi = 100;
    // Lines of words, then rows of small "T"s: a stem 2 px wide and a bar
    // 2 px high at about half the stem's darkness.
    kvtest::Page page(kSmallDpi * 6, kSmallDpi * 3, kSmallDpi);
    page.text_block(30, 20, std::vector<std::string>(3, "TOTAL ROUNDED RM 30.90 CASH RM 51.00"),
                    {kvtest::latin_sans_font(), 10.0}, 1.5);
    std::vector<kvtest::Box> bars;
    for (int row = 0; row < 5; ++row)
        for (int i = 0; i < 30; ++i) {
            const int left = 30 + i * 17, top = 100 + row * 30;
            bars.push_back({left, top, left + 8, top + 1});
            page.fill_rect(bars.back(), 140);
            page.fill_rect({left + 4, top + 2, left + 5, top + 9}, 255);
        }
    page.blur(1);
    const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8, 232, 120, 0, 4, 3);
    // The page binarised as the front binarises it.
    uint8_t* bits = nullptr;
    ASSERT_EQ(BinarizePage(grey.data.data(), grey.width, grey.height, kKindGrey8, &bits), kImageOk);
    auto ctx = fake::NewContext(std::vector<uint8_t>(bits, bits + static_cast<size_t>(grey.height) *
                                                                      ((grey.width + 7) / 8)),
                                grey.width, grey.height, 8);
    std::free(bits);
    ctx->pixels = grey.data.data();
    ctx->pixelKind = kKindGrey8;
    std::vector<uint8_t> shown;
    int shownWidth = 0, shownHeight = 0;
    fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
        if (!shown.empty()) return;
        shown.assign(image, image + static_cast<size_t>(height) * ((width + 7) / 8));
        shownWidth = width, shownHeight = height;
    };
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ctx->pixels = nullptr;
    ASSERT_GT(shownWidth, grey.width);  // read enlarged
    const int k = shownWidth / grey.width;
    ASSERT_EQ(shownHeight, grey.height * k);
    // Bars that reach across their whole width on the enlarged page (a global
    // threshold leaves about a quarter of them whole).
    size_t whole = 0;
    for (const kvtest::Box& b : bars) {
        bool unbroken = true;
        for (int x = b.left * k; x < (b.right + 1) * k && unbroken; ++x) {
            bool ink = false;
            for (int y = b.top * k; y < (b.bottom + 1) * k; ++y)
                ink = ink || Ink(shown.data(), shownWidth, x, y);
            unbroken = ink;
        }
        whole += unbroken;
    }
    EXPECT_GT(whole, bars.size() / 2);
}

// A 1-bit scan comes from an image file as grey bytes of two values. Askew,
// it is levelled as bits: interpolating its stepped edges as grey and
// binarising them again thins the strokes (a tenth of the print's ink lost).
// The page the recogniser sees covers the same print scanned level, without
// blots.
TEST_F(RenderedPipelineTest, SkewedOneBitScanGivenAsGreyIsLevelledAsBits) {
    const std::vector<std::string> lines(
        8, "Counsel for both parties met and conferred in good faith on the motion.");
    const kvtest::TextStyle style{kvtest::tex_gyre_font("texgyretermes-regular.otf"), 10.0};
    auto scan = [&](double degrees) {
        kvtest::Page page(2000, 900, kDpi);
        page.text_block(100, 100, lines, style, 1.6);
        if (degrees != 0.0) page.rotate(degrees);
        page.blur(1);
        return page;
    };
    const kvtest::Image level = scan(0.0).to_image(kvtest::PixelFormat::Bit1);
    for (const double degrees : {1.0, -1.6}) {
        fake::ResetAll();
        const kvtest::Page page = scan(degrees);
        const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
        std::vector<uint8_t> grey(static_cast<size_t>(bits.width) * bits.height);
        for (int y = 0; y < bits.height; ++y)
            for (int x = 0; x < bits.width; ++x)
                grey[static_cast<size_t>(y) * bits.width + x] =
                    (bits.data[static_cast<size_t>(y) * ((bits.width + 7) / 8) + x / 8] >>
                     (7 - x % 8)) &
                            1
                        ? 0
                        : 255;
        auto ctx = ContextOf(page);
        ctx->pixels = grey.data();
        ctx->pixelKind = kKindGrey8;
        std::vector<uint8_t> shown;
        int shownWidth = 0, shownHeight = 0;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
            if (!shown.empty()) return;
            shown.assign(image, image + static_cast<size_t>((width + 7) / 8) * height);
            shownWidth = width;
            shownHeight = height;
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        ASSERT_GT(shownWidth, level.width) << degrees;  // levelled
        auto ink = [](const uint8_t* b, int width, int x, int y) {
            return (b[static_cast<size_t>(y) * ((width + 7) / 8) + x / 8] >> (7 - x % 8)) & 1;
        };
        const int ox = (shownWidth - level.width) / 2, oy = (shownHeight - level.height) / 2;
        int64_t levelInk = 0, covered = 0;
        for (int y = 0; y < level.height; ++y) {
            for (int x = 0; x < level.width; ++x) {
                if (!ink(level.data.data(), level.width, x, y)) continue;
                ++levelInk;
                covered += ink(shown.data(), shownWidth, x + ox, y + oy);
            }
        }
        EXPECT_GE(covered, levelInk * 9 / 10) << degrees;
        EXPECT_LE(InkOf(shown.data(), shownWidth, shownHeight), levelInk * 13 / 10) << degrees;
        ctx.reset();
    }
}

TEST_F(RenderedPipelineTest, PageseggedTableIsAnalysedAndItsCellsRead) {
    kvtest::Page page(1240, 1000, kDpi);
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 11.0};
    page.text_block(120, 100, {"Stock held at the end of each month"}, style);
    const auto cells = page.ruled_table(120, 260, {300, 250, 250}, {100, 100, 100}, 3);
    for (const auto& row : cells) {
        for (const kvtest::Box& cell : row)
            page.text(cell.left + 25, cell.top + 65, "Stock", style);
    }
    auto ctx = ContextOf(page);
    fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
        *block = fake::NewBlock(r, {fake::TextLine({'s'}, r.left, r.top, 10, 10)});
        return 0;
    };
    RunPipeline(ctx.get());
    ASSERT_NE(ctx->page, nullptr);
    int tables = 0, texts = 0;
    for (int32_t i = 0; i < ctx->page->blockCount; ++i) {
        const PageBlock& b = ctx->page->blocks[i];
        if (b.type == kBlockTable) {
            ++tables;
            const auto* table = static_cast<const TableBlock*>(b.object);
            EXPECT_EQ(table->cellCount, 9);
            for (int32_t c = 0; c < table->cellCount; ++c) {
                EXPECT_EQ(table->cells[c].contentType, kCellText) << c;
            }
        }
        texts += b.type == kBlockText;
    }
    EXPECT_EQ(tables, 1);
    EXPECT_GE(texts, 1);
}

// A small table of goods, ruled or set in aligned columns only, with a line
// of text over it. The scripted recogniser answers each region with a code
// per word whose middle lies inside it, row by row: the page's text in block
// order then shows what was read, once, and in which order.
TEST_F(RenderedPipelineTest, TablesRuledOrNotComeOutCellByCellInReadingOrder) {
    const std::vector<std::vector<std::string>> rows = {{"Apples", "12", "0.40", "4.80"},
                                                        {"Pears", "7", "0.55", "3.85"},
                                                        {"Plums", "30", "0.10", "3.00"},
                                                        {"Figs", "4", "1.20", "4.80"}};
    const std::vector<int> widths = {330, 190, 190, 190};
    constexpr int kRowHeight = 90;
    for (const bool ruled : {true, false}) {
        SCOPED_TRACE(ruled ? "ruled" : "unruled");
        fake::ResetAll();
        kvtest::Page page(1240, 1100, kDpi);
        const kvtest::TextStyle style{kvtest::latin_serif_font(), 11.0};
        std::vector<kvtest::Box> words;
        words.push_back(page.text(120, 160, "Fruit bought for the canteen this week", style));
        if (ruled) page.ruled_table(100, 260, widths, std::vector<int>(rows.size(), kRowHeight), 3);
        for (size_t r = 0; r < rows.size(); ++r) {
            int x = 100;
            for (size_t c = 0; c < rows[r].size(); ++c) {
                words.push_back(
                    page.text(x + 30, 260 + int(r) * kRowHeight + 60, rows[r][c], style));
                x += widths[c];
            }
        }
        auto ctx = ContextOf(page);
        fake::Engine().script = [&words](const OcrRegion& reg, int, OcrBlock** block, int*) {
            std::vector<uint16_t> codes;
            for (size_t k = 0; k < words.size(); ++k) {
                const kvtest::Box& w = words[k];
                const int cx = (w.left + w.right) / 2, cy = (w.top + w.bottom) / 2;
                if (cx >= reg.left && cx <= reg.right && cy >= reg.top && cy <= reg.bottom)
                    codes.push_back(uint16_t('A' + k));  // words run down the page, row by row
            }
            *block = fake::NewBlock(reg, {fake::TextLine(codes, reg.left, reg.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ASSERT_NE(ctx->page, nullptr);
        std::string read;
        auto take = [&read](const TextBlock* t) {
            if (t == nullptr || t->text == nullptr) return;
            for (const char* c = t->text; *c != 0; ++c)
                if (*c != kLineEnd) read += *c;
        };
        int tables = 0;
        for (int32_t i = 0; i < ctx->page->blockCount; ++i) {
            const PageBlock& b = ctx->page->blocks[i];
            if (b.type == kBlockText) take(static_cast<const TextBlock*>(b.object));
            if (b.type != kBlockTable) continue;
            ++tables;
            const auto* table = static_cast<const TableBlock*>(b.object);
            EXPECT_EQ(table->cellCount, 16);
            for (int32_t c = 0; c < table->cellCount; ++c) take(table->cells[c].content);
        }
        EXPECT_EQ(tables, 1);
        EXPECT_EQ(read, "ABCDEFGHIJKLMNOPQ");
    }
}

void FlipBits(kvtest::Image* image, const kvtest::Box& box) {
    for (int y = box.top; y <= box.bottom; ++y)
        for (int x = box.left; x <= box.right; ++x)
            image->row(y)[x >> 3] ^= static_cast<uint8_t>(0x80u >> (x & 7));
}

bool Overlaps(const kvtest::Box& a, const OcrRegion& r) {
    return a.left <= r.right && r.left <= a.right && a.top <= r.bottom && r.top <= a.bottom;
}

// Runs the pipeline over `ctx`: the pixels of `band` the recogniser saw
// otherwise than in `upright` (dark print on paper) when it read the region
// round `title`; -1 when it never did.
int BandSeenAmiss(RecogContext* ctx, const kvtest::Box& title, const kvtest::Box& band,
                  const kvtest::Image& upright) {
    int mismatched = -1;
    fake::Engine().look = [&](const uint8_t* shown, int width, int, const OcrRegion& r) {
        if (r.left > title.left || r.right < title.right || r.top > title.top ||
            r.bottom < title.bottom)
            return;
        mismatched = 0;
        for (int y = band.top; y <= band.bottom; ++y)
            for (int x = band.left; x <= band.right; ++x)
                mismatched += Ink(shown, width, x, y) != upright.ink(x, y);
    };
    RunPipeline(ctx);
    return mismatched;
}

// A receipt's heading between its lines, small enough to stay inside their
// text region; its box.
kvtest::Box DrawReceiptHeading(kvtest::Page* page) {
    const kvtest::TextStyle body{kvtest::latin_serif_font(), 10.0};
    page->text_block(200, 100, {"Teo Heng Stationery and Books", "Jalan Besar 53"}, body);
    const kvtest::Box title = page->text(300, 262, "SIMPLIFIED TAX INVOICE", body);
    page->text_block(200, 300, {"Cash", "Receipt No. 26821"}, body);
    return title;
}

TEST_F(RenderedPipelineTest, LightPrintOnADarkBandIsReadInItsPlaceWhileBarsAndPhotosStayAside) {
    kvtest::Page page(1240, 1500, kDpi);
    const kvtest::TextStyle body{kvtest::latin_serif_font(), 11.0};
    const kvtest::TextStyle heading{kvtest::latin_sans_font(), 14.0};
    const std::vector<kvtest::Box> above =
        page.text_block(120, 100, {"Report of the northern depot", "for the spring season"}, body);
    const kvtest::Box title = page.text(180, 330, "ANNUAL SUMMARY OF ACCOUNTS", heading);
    const kvtest::Box band{title.left - 40, title.top - 16, title.right + 40, title.bottom + 16};
    const std::vector<kvtest::Box> below =
        page.text_block(120, 420, {"Deliveries rose by a tenth", "and costs fell slightly"}, body);
    const kvtest::Box bar{120, 640, 1100, 690};
    page.fill_rect(bar);
    kvtest::Image image = page.to_image(kvtest::PixelFormat::Bit1);
    const kvtest::Image unflipped = image;
    FlipBits(&image, band);
    // A photograph's dark part: solid ink broken by light blotches of every
    // size, with no row of letters among them.
    const kvtest::Box photo{120, 960, 720, 1060};
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t n) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % n;
    };
    FlipBits(&image, photo);
    for (int k = 0; k < 150; ++k) {
        const int cx = photo.left + 10 + int(next(photo.width() - 20));
        const int cy = photo.top + 10 + int(next(photo.height() - 20));
        const int rx = 1 + int(next(12)), ry = 1 + int(next(12));
        for (int y = cy - ry; y <= cy + ry; ++y)
            for (int x = cx - rx; x <= cx + rx; ++x)
                if ((x - cx) * (x - cx) * ry * ry + (y - cy) * (y - cy) * rx * rx <=
                    rx * rx * ry * ry)
                    image.row(y)[x >> 3] &= static_cast<uint8_t>(~(0x80u >> (x & 7)));
    }
    auto ctx = fake::NewContext(image.data, image.width, image.height, 1);
    // The recogniser sees the heading as if printed dark on paper.
    const int mismatched = BandSeenAmiss(ctx.get(), title, band, unflipped);
    ASSERT_NE(ctx->page, nullptr);
    EXPECT_GE(mismatched, 0) << "the heading was not read";
    EXPECT_LT(mismatched, band.width() * band.height() / 100);
    // In reading order between the text above and below it, and nothing
    // read from the bar or the photograph.
    int first = -1, head = -1, after = -1;
    const auto& calls = fake::Engine().calls;
    for (size_t i = 0; i < calls.size(); ++i) {
        const OcrRegion& r = calls[i].region;
        if (Overlaps(above[0], r)) first = int(i);
        if (Overlaps(title, r)) head = int(i);
        if (Overlaps(below[0], r)) after = int(i);
        EXPECT_FALSE(Overlaps(bar, r))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
        EXPECT_FALSE(Overlaps(photo, r))
            << r.left << "," << r.top << " " << r.right << "," << r.bottom;
    }
    EXPECT_LT(first, head);
    EXPECT_LT(head, after);
    EXPECT_GE(first, 0);
}

// A band small enough to stay inside the text region round it, on a 1-bit
// page and on a grey page whose binariser, set for dark print on paper,
// thinned the band's light letters: their strokes come whole from the grey
// pixels.
TEST_F(RenderedPipelineTest, ASmallDarkBandAmongTextLinesIsReadAsDarkPrint) {
    for (const bool grey : {false, true}) {
        SCOPED_TRACE(grey ? "grey page" : "1-bit page");
        fake::ResetAll();
        kvtest::Page page(1240, 700, kDpi);
        const kvtest::Box title = DrawReceiptHeading(&page);
        const kvtest::Box band{title.left - 10, title.top - 2, title.right + 10, title.bottom + 2};
        kvtest::Image pixels = page.to_image(kvtest::PixelFormat::Grey8);
        const kvtest::Image upright = pixels;
        for (int y = band.top; y <= band.bottom; ++y)
            for (int x = band.left; x <= band.right; ++x) pixels.row(y)[x] = 255 - pixels.row(y)[x];
        // The grey page's binarisation leaves only its lightest pixels paper:
        // the band's letters lose their edges, about 4 % of the band.
        const int paperFrom = grey ? 200 : 128;
        const size_t stride = (pixels.width + 7) / 8;
        std::vector<uint8_t> bits(stride * pixels.height, 0);
        for (int y = 0; y < pixels.height; ++y)
            for (int x = 0; x < pixels.width; ++x)
                if (pixels.row(y)[x] < paperFrom)
                    bits[y * stride + (x >> 3)] |= static_cast<uint8_t>(0x80u >> (x & 7));
        auto ctx = fake::NewContext(bits, pixels.width, pixels.height, 1);
        if (grey) ctx->pixels = pixels.data.data(), ctx->pixelKind = kKindGrey8;
        const int mismatched = BandSeenAmiss(ctx.get(), title, band, upright);
        ctx->pixels = nullptr;
        ASSERT_NE(ctx->page, nullptr);
        EXPECT_GE(mismatched, 0) << "the heading was not read";
        // Whole letters: only their edge pixels differ.
        EXPECT_LT(mismatched, band.width() * band.height() / 50);
    }
}

// The grey bytes of two values a 1-bit scan comes as, from its bits.
std::vector<uint8_t> TwoLevelGrey(const kvtest::Image& bits) {
    std::vector<uint8_t> grey(static_cast<size_t>(bits.width) * bits.height);
    for (int y = 0; y < bits.height; ++y)
        for (int x = 0; x < bits.width; ++x)
            grey[static_cast<size_t>(y) * bits.width + x] =
                Ink(bits.data.data(), bits.width, x, y) ? 0 : 255;
    return grey;
}

// Small print of a crisp 1-bit scan, askew, is levelled as bits and read
// enlarged. The enlarged page is the levelled page (the one its glyphs were
// measured on) enlarged, its strokes of the same weight: interpolated afresh
// from the scan's stepped edges at the turn they come out thinner, with a
// sixth less ink.
TEST_F(RenderedPipelineTest, SkewedSmallOneBitScanIsEnlargedFromItsLevelledBits) {
    const std::vector<std::string> lines(
        8, "Counsel for both parties met and conferred in good faith on the motion.");
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 7.0};
    for (const double degrees : {1.5, -2.5}) {
        fake::ResetAll();
        kvtest::Page page(1800, 900, kDpi);
        page.text_block(100, 100, lines, style, 1.6);
        page.rotate(degrees);
        const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
        std::vector<uint8_t> grey = TwoLevelGrey(bits);
        const PageTurn turn = TurnForSlope(
            EstimatePageSkew(bits.data.data(), bits.width, bits.height), bits.width, bits.height);
        uint8_t* levelled = TurnPage(bits.data.data(), turn);
        ASSERT_NE(levelled, nullptr);
        auto ctx = fake::NewContext(bits.data, bits.width, bits.height, 1);
        ctx->pixels = grey.data();
        ctx->pixelKind = kKindGrey8;
        std::vector<uint8_t> shown;
        int shownWidth = 0, shownHeight = 0;
        fake::Engine().look = [&](const uint8_t* image, int width, int height, const OcrRegion&) {
            if (!shown.empty()) return;
            shown.assign(image, image + static_cast<size_t>((width + 7) / 8) * height);
            shownWidth = width, shownHeight = height;
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        const int k = shownWidth / turn.width;
        ASSERT_GE(k, 2) << degrees;                        // enlarged
        ASSERT_EQ(shownWidth, turn.width * k) << degrees;  // from the levelled page
        // Every levelled ink pixel is ink at its enlarged place, and the
        // enlarged page holds the levelled ink k * k times over.
        int64_t levelledInk = 0, covered = 0;
        for (int y = 0; y < turn.height; ++y)
            for (int x = 0; x < turn.width; ++x) {
                if (!Ink(levelled, turn.width, x, y)) continue;
                ++levelledInk;
                covered += Ink(shown.data(), shownWidth, x * k + k / 2, y * k + k / 2);
            }
        std::free(levelled);
        EXPECT_GE(covered, levelledInk * 97 / 100) << degrees;
        EXPECT_NEAR(static_cast<double>(InkOf(shown.data(), shownWidth, shownHeight)) /
                        (static_cast<double>(levelledInk) * k * k),
                    1.0, 0.08)
            << degrees;
        ctx.reset();
    }
}

// Ten-point print of a 200-dpi 1-bit scan: crisp, its letters are whole and
// the page is read enlarged. Blurred by a pixel before the scan's threshold,
// its hairlines go: its letters at x height are mostly bare stems, bowls
// come off their stems, and enlarged, every break would widen with the
// letters, so it is read at its own size.
TEST_F(RenderedPipelineTest, WornThinSmallPrintIsReadAtItsOwnSize) {
    const std::vector<std::string> lines(
        10, "Some public records were scanned each morning and the archive grew quickly.");
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 10.0};
    for (const bool blurred : {false, true}) {
        fake::ResetAll();
        kvtest::Page page(1400, 800, 200);
        page.text_block(80, 80, lines, style, 1.4);
        if (blurred) page.blur(1);
        const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
        const int median = MedianGlyphHeight(bits.data.data(), bits.width, bits.height);
        ASSERT_GT(TextScaleFor(median), 1) << blurred;
        ASSERT_EQ(WornThinPrint(InkComponentBoxes(bits.data.data(), bits.width, bits.height),
                                bits.height),
                  blurred);
        std::vector<uint8_t> grey = TwoLevelGrey(bits);
        auto ctx = fake::NewContext(bits.data, bits.width, bits.height, 1);
        ctx->pixels = grey.data();
        ctx->pixelKind = kKindGrey8;
        int shownWidth = 0;
        fake::Engine().look = [&](const uint8_t*, int width, int, const OcrRegion&) {
            shownWidth = std::max(shownWidth, width);
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        ASSERT_GT(shownWidth, 0) << blurred;
        EXPECT_EQ(shownWidth == bits.width, blurred) << shownWidth;
        ctx.reset();
    }
}

// A 1-bit scan of small print, turned by a little under 3 degrees either way
// and levelled as bits. Its glyph height and how far it is enlarged are the
// print's, whatever the turn: a few hundredths of a degree more or less must
// not read the page another way.
TEST_F(RenderedPipelineTest, ASkewedScanIsMeasuredAlikeWhateverItsTurn) {
    const std::vector<std::string> lines(
        14, "Counsel for both parties met and conferred in good faith on the motion to stay.");
    const kvtest::TextStyle style{kvtest::latin_serif_font(), 8.5};
    int firstGlyph = 0, firstScale = 0;
    for (const double degrees :
         {2.71, 2.74, 2.77, 2.79, 2.82, 2.85, 2.88, 2.91, 2.94, -2.8, -2.83, -2.86, -2.89, -2.92}) {
        fake::ResetAll();
        kvtest::Page page(2000, 1400, kDpi);
        page.text_block(140, 120, lines, style, 1.5);
        page.rotate(degrees);
        const int w = page.width(), h = page.height();
        page.speckle(0.002, 7);
        page.blur(1);
        const kvtest::Image bits = page.to_image(kvtest::PixelFormat::Bit1);
        std::vector<uint8_t> grey = TwoLevelGrey(bits);
        auto ctx = fake::NewContext(bits.data, w, h, 1);
        ctx->pixels = grey.data();
        ctx->pixelKind = kKindGrey8;
        int shownWidth = 0;
        fake::Engine().look = [&](const uint8_t*, int width, int, const OcrRegion&) {
            shownWidth = std::max(shownWidth, width);
        };
        fake::Engine().script = [](const OcrRegion& r, int, OcrBlock** block, int*) {
            *block = fake::NewBlock(r, {fake::TextLine({'t'}, r.left, r.top, 10, 10)});
            return 0;
        };
        RunPipeline(ctx.get());
        ctx->pixels = nullptr;
        ASSERT_GT(shownWidth, w) << degrees;  // levelled
        const int scale = shownWidth / w;     // the levelled page is under twice as wide
        if (firstGlyph == 0) firstGlyph = ctx->glyphHeight, firstScale = scale;
        EXPECT_EQ(ctx->glyphHeight, firstGlyph) << degrees;
        EXPECT_EQ(scale, firstScale) << degrees;
        ctx.reset();
    }
}

}  // namespace
