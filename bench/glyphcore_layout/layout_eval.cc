// Page layout accuracy over rendered A4 pages at 300 dpi: the share of true
// text blocks matched by a result block of the same direction with IoU >= 0.7,
// and the pages whose matched blocks come in reading order.
//
//   glyphcore_layout_eval [pages=30] [png-folder]
// With a folder, each page is written there with its blocks drawn (green
// horizontal text, blue vertical text, red pictures, orange tables; the
// truth in thin grey).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "layout/page_layout.h"
#include "layout_pages.h"

using namespace glyphcore;

namespace {

// Computes intersection over union on inclusive pixel edges, hence the +1 on each side. For
// example, a block spanning 0..9 by 0..9 (100 pixels) against one spanning 5..14 by 0..9 shares 5
// by 10 = 50 pixels. The union is then 100 + 100 − 50 = 150, giving an IoU of 0.33.
double IoU(const kvtest::Box& a, const LayoutBlock& b) {
    const int l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const int r = std::min(a.right, b.right), bt = std::min(a.bottom, b.bottom);
    // Disjoint boxes score 0. Boxes that share a single edge pixel still score above zero, because
    // the edges are inclusive.
    if (r < l || bt < t) return 0;
    const double inter = double(r - l + 1) * (bt - t + 1);
    const double ua = double(a.width()) * a.height() +
                      double(b.right - b.left + 1) * (b.bottom - b.top + 1) - inter;
    return inter / ua;
}

// Draws a rectangle outline of thickness th inward from the edges l, t, r, b into an RGB image
// (three bytes per pixel). Pixels outside the image are silently clipped.
void Frame(kvtest::Image* img, int l, int t, int r, int b, int th, uint8_t R, uint8_t G,
           uint8_t B) {
    auto put = [&](int x, int y) {
        if (x < 0 || y < 0 || x >= img->width || y >= img->height) return;
        uint8_t* p = img->row(y) + 3 * x;
        p[0] = R;
        p[1] = G;
        p[2] = B;
    };
    // Pass k draws the ring k pixels inside the outer edge, so th passes fill a band th pixels
    // wide.
    for (int k = 0; k < th; ++k) {
        for (int x = l; x <= r; ++x) {
            put(x, t + k);
            put(x, b - k);
        }
        for (int y = t; y <= b; ++y) {
            put(l + k, y);
            put(r - k, y);
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric page count makes atoi return 0, so no page is evaluated; the summary's max(1,
    // …) then keeps its divisions finite.
    const int pages = argc > 1 ? std::atoi(argv[1]) : 30;
    const std::string png = argc > 2 ? argv[2] : "";
    int truthTotal = 0, matchedTotal = 0, ordered = 0;
    double seconds = 0;
    for (int v = 0; v < pages; ++v) {
        testpages::TestPage t = testpages::MakePage(v);
        kvtest::Image bit = t.page.to_image(kvtest::PixelFormat::Bit1);
        const auto start = std::chrono::steady_clock::now();
        // Only the layout call on the 1-bit page is timed; rendering, matching and drawing are
        // left out.
        LayoutBlock* list = FindLayoutBlocks(bit.width, bit.height, bit.data.data(), nullptr);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::vector<const LayoutBlock*> blocks;
        // Flattening the linked list gives each result block an index in result order, and that
        // index is what the reading-order check compares.
        for (const LayoutBlock* b = list; b != nullptr; b = b->next) blocks.push_back(b);
        int matched = 0, last = -1;
        bool inOrder = true;
        for (const testpages::TruthBlock& tb : t.truth) {
            int best = -1;
            // Starting the best score at 0.7 makes 0.7 the match threshold. Because the test is
            // >=, a later block with an equal score replaces an earlier one.
            double bestIoU = 0.7;
            for (size_t i = 0; i < blocks.size(); ++i) {
                if (blocks[i]->type != tb.type) continue;
                const double q = IoU(tb.box, *blocks[i]);
                if (q >= bestIoU) {
                    bestIoU = q;
                    best = static_cast<int>(i);
                }
            }
            if (best < 0) continue;
            ++matched;
            // The order holds while the matched result indices never decrease along the truth
            // list. A result block matched twice in a row keeps the order, and unmatched truth
            // blocks are skipped without breaking it.
            if (best < last) inOrder = false;
            last = best;
        }
        truthTotal += static_cast<int>(t.truth.size());
        matchedTotal += matched;
        ordered += inOrder ? 1 : 0;
        std::printf("%2d %-26s truth %2zu  blocks %2zu  matched %2d  %s\n", v, t.name.c_str(),
                    t.truth.size(), blocks.size(), matched, inOrder ? "in order" : "OUT OF ORDER");
        for (const LayoutBlock* b : blocks)
            std::printf("     type %d  %4d %4d %4d %4d\n", b->type, b->left, b->top, b->right,
                        b->bottom);
        if (!png.empty()) {
            kvtest::Image rgb = t.page.to_image(kvtest::PixelFormat::Rgb24);
            // Truth frames sit 4 pixels outside the true box and are drawn first, so the thicker
            // result frames drawn afterwards stay on top.
            for (const testpages::TruthBlock& tb : t.truth)
                Frame(&rgb, tb.box.left - 4, tb.box.top - 4, tb.box.right + 4, tb.box.bottom + 4, 2,
                      150, 150, 150);
            for (const LayoutBlock* b : blocks) {
                // The colour is indexed by block type; type 0 and any type outside 0..4 are drawn
                // black.
                const uint8_t c[5][3] = {
                    {0, 0, 0}, {220, 0, 0}, {0, 170, 0}, {0, 0, 230}, {240, 140, 0}};
                const int k = b->type >= 0 && b->type <= 4 ? b->type : 0;
                Frame(&rgb, b->left, b->top, b->right, b->bottom, 8, c[k][0], c[k][1], c[k][2]);
            }
            kvtest::write_png(rgb, png + "/layout_" + std::to_string(v) + ".png");
        }
        // The list is freed only now because every pointer in blocks points into it.
        FreeLayoutBlocks(list);
    }
    std::printf(
        "\npages %d: %d of %d true text blocks matched (%.1f%%), %d pages in reading order, "
        "%.0f ms per page\n",
        pages, matchedTotal, truthTotal, 100.0 * matchedTotal / std::max(1, truthTotal), ordered,
        1000.0 * seconds / std::max(1, pages));
    return 0;
}
