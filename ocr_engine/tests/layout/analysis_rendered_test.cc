// Page layout on rendered pages: the table test on a ruled table, the
// direction vote on text tiles, whole pages, and OcrLayoutPage.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "ink_components.h"
#include "layout/bands.h"
#include "layout/classify.h"
#include "layout/page_layout.h"
#include "layout/page_reduce.h"
#include "layout_fixture.h"
#include "layout_pages.h"

namespace glyphcore {
namespace {

using testpages::MakePage;
using testpages::TestPage;

// Wraps a 1-bit test image as a LayoutBitmap without copying: bits points into img.data, so the
// image must outlive every use of the view. right and bottom are the last pixel indices
// (inclusive), so a 1600 x 1200 page gives 1599 and 1199. size is stride times height in bytes.
LayoutBitmap View(kvtest::Image& img) {
    LayoutBitmap b;
    b.width = img.width;
    b.height = img.height;
    b.bytesPerRow = img.stride;
    b.right = img.width - 1;
    b.bottom = img.height - 1;
    b.bits = img.data.data();
    b.size = img.stride * img.height;
    return b;
}

// The table test on the largest ink component of a rendered page.
int TableTestOfLargest(kvtest::Page& page) {
    // ctx.page views this image's bytes, so img must stay alive until TestTableCandidate returns.
    kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
    LayoutContext ctx;
    BuildBitTables(&ctx);
    ctx.page = View(img);
    // The text sizes are fixed here rather than measured from the page, so both pages in the table
    // test are judged at the same scale.
    ctx.textSize = 45;
    ctx.textSizeReduced = 11;
    EXPECT_EQ(ReducePage(&ctx), 0);
    // After reduction, the reduced bitmap's inclusive right and bottom edges are set from its
    // size, in the same way View sets them for the full page.
    ctx.reduced.right = ctx.reduced.width - 1;
    ctx.reduced.bottom = ctx.reduced.height - 1;
    ComponentSet set;
    fixture::LabelInk(&set, img.data.data(), img.width, img.height, img.stride);
    // The component with the largest bounding-box area, (right - left) times (bottom - top), is
    // kept. On a tie the earlier one stays, because the comparison is strict.
    const InkComponent* big = nullptr;
    for (const InkComponent& c : set.items)
        if (big == nullptr || (c.right - c.left) * (c.bottom - c.top) >
                                  (big->right - big->left) * (big->bottom - big->top))
            big = &c;
    // Both rule arrays start with capacity argument 1 and are handed to TestTableCandidate
    // together with the largest component's box and pixel count.
    RuleLineArray HR, VR;
    InitRuleArray(1, &HR);
    InitRuleArray(1, &VR);
    return TestTableCandidate(&VR, &ctx, PixelRect{big->left, big->top, big->right, big->bottom},
                              big->pixelCount, &HR);
}

// A 3 x 3 grid of 300 x 200 cells at (200, 200) with 4-pixel rules must give 1. A single 900 x 600
// cell at the same place with the same rules must give 2.
TEST(LayoutRendered, RuledTableIsATableAndAFrameIsNot) {
    kvtest::Page table(1600, 1200);
    table.ruled_table(200, 200, {300, 300, 300}, {200, 200, 200}, 4);
    EXPECT_EQ(TableTestOfLargest(table), 1);
    kvtest::Page frame(1600, 1200);
    frame.ruled_table(200, 200, {900}, {600}, 4);
    EXPECT_EQ(TableTestOfLargest(frame), 2);  // one cell, far from the page's edges
}

TEST(LayoutRendered, DirectionVoteOnTextTiles) {
    // Tiles of six text heights over horizontal Latin and Chinese lines and
    // vertical Chinese columns in a Hei and a Song face.
    kvtest::Page page(2480, 2400);
    kvtest::TextStyle latin{kvtest::latin_sans_font(), 12.0};
    kvtest::TextStyle cjk{kvtest::cjk_font(), 12.0};
    page.text_block(100, 100, testpages::LatinLines(12, 70, 3), latin, 1.35);
    std::vector<std::string> rows = testpages::CjkColumns(12, 44, 5);
    page.text_block(100, 1000, rows, cjk, 1.35);
    cjk.vertical = true;
    kvtest::Page vpage(2480, 2400);
    vpage.text_block(100, 100, testpages::CjkColumns(40, 40, 9), cjk, 1.5);
    // Tiles are 6a = 270 pixels square, laid from x 100 in steps of 270 while a whole tile fits.
    // For rows 100..900 and xEnd 1700, that gives tiles at y 100 and 370 and at x 100, 370, 640,
    // 910 and 1180, so 10 tiles in all.
    const int a = 45, tile = 6 * a;
    auto vote = [&](kvtest::Page& p, int y0, int y1, int xEnd, int want, int* right, int* total) {
        kvtest::Image img = p.to_image(kvtest::PixelFormat::Bit1);
        LayoutContext ctx;
        for (int y = y0; y + tile <= y1; y += tile) {
            for (int x = 100; x + tile <= xEnd; x += tile) {
                // Each tile is repacked most significant bit first, with rows of (270 + 7) / 8 =
                // 34 bytes. Pixel c of row r goes to byte r * 34 + c / 8, bit 0x80 >> (c % 8), and
                // the 2 spare bits at the end of each row stay zero.
                std::vector<uint8_t> t(static_cast<size_t>((tile + 7) / 8) * tile, 0);
                for (int r = 0; r < tile; ++r)
                    for (int c = 0; c < tile; ++c)
                        if (img.ink(x + c, y + r))
                            t[static_cast<size_t>(r) * ((tile + 7) / 8) + c / 8] |=
                                static_cast<uint8_t>(0x80 >> (c % 8));
                // h and v receive counts from the vote, but only the returned direction is
                // compared with want.
                int h = 0, v = 0;
                // Every tile adds to total whatever it holds, so a tile that gets no vote counts
                // as a miss.
                ++*total;
                if (VoteTextDirection(&ctx, t.data(), tile, tile, a, &h, &v) == want) ++*right;
            }
        }
    };
    int right = 0, total = 0;
    // The horizontal Latin lines and the horizontal CJK rows are both expected to vote 1. The
    // vertical columns, in both faces, are expected to vote 2.
    vote(page, 100, 900, 1700, 1, &right, &total);
    vote(page, 1000, 1900, 2300, 1, &right, &total);
    vote(vpage, 100, 1900, 2300, 2, &right, &total);
    kvtest::Page spage(2480, 2400);
    cjk.font_path = kvtest::cjk_song_font();
    spage.text_block(100, 100, testpages::CjkColumns(40, 40, 11), cjk, 1.5);
    vote(spage, 100, 1900, 2300, 2, &right, &total);
    // At least 41 tiles must be voted, and at least 95% of them right. Cross-multiplying keeps
    // this in integers: 60 of 63 gives 6000 >= 5985 and passes.
    ASSERT_GT(total, 40);
    EXPECT_GE(right * 100, 95 * total) << right << " of " << total;
}

// Intersection over union for inclusive pixel boxes, so each side counts right - left + 1.
// Disjoint boxes return 0. For a at columns 0..9 and the other box at 5..14, the overlap spans
// columns 5..9, which is 5 columns.
double IoU(const kvtest::Box& a, int l, int t, int r, int b) {
    const int il = std::max(a.left, l), it = std::max(a.top, t);
    const int ir = std::min(a.right, r), ib = std::min(a.bottom, b);
    if (ir < il || ib < it) return 0;
    const double inter = double(ir - il + 1) * (ib - it + 1);
    return inter / (double(a.width()) * a.height() + double(r - l + 1) * (b - t + 1) - inter);
}

// Every true block matched, in order, by a block of its type with IoU >= 0.7.
void ExpectTruthMatched(const TestPage& t, const std::vector<LayoutBlock>& blocks, int dx = 0,
                        int dy = 0) {
    // Each truth block must match a block at a higher index than the previous match, so reading
    // order is checked as well as position. An unmatched block leaves found at -1, which fails
    // against any last of -1 or more.
    int last = -1;
    for (const testpages::TruthBlock& tb : t.truth) {
        int found = -1;
        // The first block in list order whose type matches and whose IoU is at least 0.7 wins, and
        // the search stops there.
        for (size_t i = 0; i < blocks.size() && found < 0; ++i) {
            const LayoutBlock& b = blocks[i];
            // dx and dy move the found blocks back into the truth's coordinates before comparing,
            // as needed for a deskewed page.
            if (b.type == tb.type &&
                IoU(tb.box, b.left - dx, b.top - dy, b.right - dx, b.bottom - dy) >= 0.7)
                found = static_cast<int>(i);
        }
        EXPECT_GT(found, last) << t.name << ": block at " << tb.box.left << "," << tb.box.top;
        // Taking the max keeps last from falling back to -1 after a failed match, so later blocks
        // are still checked against the best index so far.
        last = std::max(last, found);
    }
}

// Copies each node of the list into a vector and then frees the list, so the copies' next pointers
// must never be followed. A null list gives an empty vector.
std::vector<LayoutBlock> Blocks(LayoutBlock* list) {
    std::vector<LayoutBlock> v;
    for (LayoutBlock* b = list; b != nullptr; b = b->next) v.push_back(*b);
    FreeLayoutBlocks(list);
    return v;
}

TEST(LayoutRendered, PagesOfColumnsRulesAndFrames) {
    for (int variant : {2, 4, 6}) {
        TestPage t = MakePage(variant);
        kvtest::Image img = t.page.to_image(kvtest::PixelFormat::Bit1);
        const std::vector<LayoutBlock> blocks =
            Blocks(FindLayoutBlocks(img.width, img.height, img.data.data(), nullptr));
        ExpectTruthMatched(t, blocks);
    }
}

TEST(LayoutRendered, ShortWideAndBlankPages) {
    // A width of 8001 needs 1001 bytes per row, and 0xFF fills every pixel with ink. Both the
    // 199-row and the 1-row page must give a single horizontal block reaching column 8000 and the
    // last row.
    std::vector<uint8_t> bits(1001 * 200, 0xFF);
    for (int rows : {199, 1}) {
        const std::vector<LayoutBlock> b =
            Blocks(FindLayoutBlocks(8001, rows, bits.data(), nullptr));
        ASSERT_EQ(b.size(), 1u) << rows;
        EXPECT_EQ(b[0].type, kBlockHorizontal);
        EXPECT_EQ(b[0].right, 8000);
        EXPECT_EQ(b[0].bottom, rows - 1);
    }
    // At 300 rows and the same 8001-pixel width, the page gives no blocks at all (nullptr), even
    // with marks on it. 0x7E inks the six middle pixels of a byte.
    std::vector<uint8_t> wide(1001 * 300, 0);
    for (int y = 50; y < 250; y += 40)  // some text-like ink
        for (int x = 100; x < 7000; x += 40) wide[static_cast<size_t>(y) * 1001 + x / 8] = 0x7E;
    EXPECT_EQ(FindLayoutBlocks(8001, 300, wide.data(), nullptr), nullptr);
    // 8000 columns are analysed: the marks read as a line of text.
    std::vector<uint8_t> atLimit(1000 * 300, 0);
    for (int y = 100; y < 130; ++y)
        for (int x = 96; x < 7900; x += 40)
            for (int k = 0; k < 3; ++k) atLimit[static_cast<size_t>(y) * 1000 + x / 8 + k] = 0xFF;
    const std::vector<LayoutBlock> found =
        Blocks(FindLayoutBlocks(8000, 300, atLimit.data(), nullptr));
    ASSERT_FALSE(found.empty());
    EXPECT_EQ(found[0].type, kBlockHorizontal);
    // A 300-pixel row needs 38 bytes. A page with no ink must give nullptr.
    std::vector<uint8_t> blank(38 * 300, 0);
    EXPECT_EQ(FindLayoutBlocks(300, 300, blank.data(), nullptr), nullptr);
}

// A paragraph whose line `longLine` runs on past all the others with `tail`:
// every glyph of the page lies inside a text block. A wide word with
// ascenders and descenders passes the picture test, and its frame lines cut
// it out of the paragraph; a short word alone past the others' ends holds too
// little ink for the edge fitting to stop at it.
TEST(LayoutRendered, LineRunningPastTheParagraphStaysInItsBlock) {
    // longLine is the index of the line that gets tail appended. All four indices lie within the
    // 30 lines built below.
    struct Case {
        const char* what;
        int longLine;
        const char* tail;
    } cases[] = {
        {"tall word, then a short one", 9, " though a"},
        {"tall word on the first line", 0, " highly"},
        {"short words alone", 20, " so on"},
        {"one letter on the last line", 29, " a"},
    };
    const char* const kBody[] = {"The committee met on a grey morning to review the budget",
                                 "for the coming year, and several members asked why the",
                                 "cost of paper had risen so sharply since the spring. The",
                                 "treasurer explained that two suppliers had closed down"};
    for (const Case& c : cases) {
        std::vector<std::string> lines;
        // Thirty lines cycle through the four body sentences, so line i reads kBody[i % 4].
        for (int i = 0; i < 30; ++i) lines.push_back(kBody[i % 4]);
        lines[static_cast<size_t>(c.longLine)] += c.tail;
        kvtest::Page page(testpages::kA4Width, testpages::kA4Height);
        kvtest::TextStyle style{kvtest::latin_serif_font(), 12.0, -1.0};
        page.text_block(250, 300, lines, style, 1.3);
        kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        const std::vector<LayoutBlock> blocks =
            Blocks(FindLayoutBlocks(img.width, img.height, img.data.data(), nullptr));
        int outside = 0;
        for (const kvtest::LineTruth& line : page.lines()) {
            for (const kvtest::GlyphTruth& g : line.glyphs) {
                // Glyphs with an empty truth box are skipped.
                if (g.box.empty()) continue;
                bool inside = false;
                // A glyph counts as inside only if one horizontal or vertical block contains its
                // whole box, with inclusive edges. Picture blocks do not count.
                for (const LayoutBlock& b : blocks)
                    inside |= (b.type == kBlockHorizontal || b.type == kBlockVertical) &&
                              b.left <= g.box.left && g.box.right <= b.right &&
                              b.top <= g.box.top && g.box.bottom <= b.bottom;
                if (!inside) ++outside;
            }
        }
        EXPECT_EQ(outside, 0) << c.what;
    }
}

// Creates an engine with nullptr as the second argument and destroys it at the end of the scope.
// The result of OcrCreate is not checked.
struct Engine {
    OcrEngine* e = nullptr;
    Engine() { OcrCreate(&e, nullptr); }
    ~Engine() { OcrDestroy(e); }
};

// Owns the page and boxes written by one OcrLayoutPage call and releases both with OcrFree. Each
// Layout should receive a single call's outputs, since the destructor frees only what the fields
// hold at the end.
struct Layout {
    PackedBitmap* page = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    ~Layout() {
        OcrFree(page);
        OcrFree(boxes);
    }
    // Converts the boxes so ExpectTruthMatched can compare them. Direction 1 becomes vertical and
    // any other value horizontal.
    std::vector<LayoutBlock> AsBlocks() const {
        std::vector<LayoutBlock> v;
        for (int i = 0; i < count; ++i) {
            LayoutBlock b;
            b.type = boxes[i].direction == 1 ? kBlockVertical : kBlockHorizontal;
            b.left = boxes[i].left;
            b.top = boxes[i].top;
            b.right = boxes[i].right;
            b.bottom = boxes[i].bottom;
            v.push_back(b);
        }
        return v;
    }
};

// A page holding only a halftone must give OCR_ERR_NOTHING and leave all three outputs null or
// zero.
TEST(OcrLayoutPage, PicturesOnlyGiveNothingFound) {
    kvtest::Page page(1700, 1200);
    testpages::Halftone(&page, kvtest::Box{200, 200, 1400, 1000}, 5);
    const kvtest::Image grey = page.to_image(kvtest::PixelFormat::Grey8);
    Engine e;
    Layout out;
    EXPECT_EQ(OcrLayoutPage(e.e, grey.data.data(), grey.width, grey.height, 1, 0, 0, &out.page,
                            &out.boxes, &out.count),
              OCR_ERR_NOTHING);
    EXPECT_EQ(out.page, nullptr);
    EXPECT_EQ(out.boxes, nullptr);
    EXPECT_EQ(out.count, 0);
}

TEST(OcrLayoutPage, OverWidePagesAndShortPages) {
    Engine e;
    // One buffer serves both calls. At 199 rows only the first 199 rows are read, and that
    // includes the dark marks on rows 100..129.
    std::vector<uint8_t> grey(static_cast<size_t>(8001) * 300, 255);
    for (int y = 100; y < 130; ++y)
        for (int x = 100; x < 7900; x += 40)
            for (int k = 0; k < 25; ++k) grey[static_cast<size_t>(y) * 8001 + x + k] = 0;
    Layout wide;
    EXPECT_EQ(
        OcrLayoutPage(e.e, grey.data(), 8001, 300, 1, 0, 0, &wide.page, &wide.boxes, &wide.count),
        OCR_ERR_NOTHING);
    // The wide 300-row page gives nothing. The 199-row page gives one horizontal box over the
    // whole page, ending at column 8000 and row 198.
    Layout shortPage;  // 199 rows: one horizontal box over the whole page
    ASSERT_EQ(OcrLayoutPage(e.e, grey.data(), 8001, 199, 1, 0, 0, &shortPage.page, &shortPage.boxes,
                            &shortPage.count),
              0);
    ASSERT_EQ(shortPage.count, 1);
    EXPECT_EQ(shortPage.boxes[0].right, 8000);
    EXPECT_EQ(shortPage.boxes[0].bottom, 198);
    EXPECT_EQ(shortPage.boxes[0].direction, 0);
}

TEST(OcrLayoutPage, BoxesPageAndDeskew) {
    TestPage t = MakePage(1);
    const kvtest::Image straight = t.page.to_image(kvtest::PixelFormat::Grey8);
    Engine e;
    Layout flat;
    ASSERT_EQ(OcrLayoutPage(e.e, straight.data.data(), straight.width, straight.height, 1, 0, 0,
                            &flat.page, &flat.boxes, &flat.count),
              0);
    // The returned page starts with its width and height as two-byte big-endian values, high byte
    // first. For example, 2480 is stored as 9 and 176, since 9 * 256 + 176 = 2480.
    EXPECT_EQ(flat.page[0] * 256 + flat.page[1], straight.width);
    EXPECT_EQ(flat.page[2] * 256 + flat.page[3], straight.height);
    // Boxes come back numbered 0..count-1 in order, and every box on this page is horizontal.
    for (int i = 0; i < flat.count; ++i) {
        EXPECT_EQ(flat.boxes[i].index, i);
        EXPECT_EQ(flat.boxes[i].direction, 0);
    }
    ExpectTruthMatched(t, flat.AsBlocks());

    // Skewed by 2 degrees and deskewed: the same blocks, moved by the turn's margin.
    t.page.rotate(2.0);
    const kvtest::Image skewed = t.page.to_image(kvtest::PixelFormat::Grey8);
    Layout turned;
    ASSERT_EQ(OcrLayoutPage(e.e, skewed.data.data(), skewed.width, skewed.height, 1, 1, 0,
                            &turned.page, &turned.boxes, &turned.count),
              0);
    const int W2 = turned.page[0] * 256 + turned.page[1],
              H2 = turned.page[2] * 256 + turned.page[3];
    EXPECT_GT(W2, straight.width);  // the page was turned
    ASSERT_EQ(turned.count, flat.count);
    // The shift is read from the first box pair and then applied to all blocks. It must stay
    // within the page's growth, plus 20 pixels.
    const int dx = turned.boxes[0].left - flat.boxes[0].left;
    const int dy = turned.boxes[0].top - flat.boxes[0].top;
    EXPECT_LE(std::abs(dx), W2 - straight.width + 20);
    EXPECT_LE(std::abs(dy), H2 - straight.height + 20);
    // Truth comes from a freshly made page 1 rather than from t, whose page was rotated above.
    TestPage truth = MakePage(1);
    ExpectTruthMatched(truth, turned.AsBlocks(), dx, dy);
}

}  // namespace
}  // namespace glyphcore
