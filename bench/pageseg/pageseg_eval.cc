// pageseg_eval: block recall and precision, set-aside regions over text, and
// reading order of the page segmentation on synthetic scans.
//
// Usage: pageseg_eval [--seeds N] [--png DIR] [--write DIR] [--layout NAME] [--condition NAME]
//   --seeds N     pages per layout and scan condition (default 2)
//   --png DIR     also write every page with its regions drawn on it
//   --write DIR   also write every page (PNG and PBM) with its text, for real_pages.py,
//                 and its lines' boxes, for line_losses.py
//   --layout NAME only that layout (one-column, two-columns, ...)
//   --condition NAME  only that scan condition ("clean 300", "scan 300", ...)
//
// Measures, per scan condition:
//   recall      text blocks of the layout whose every line lies (85 % of its
//               box) in one text region of the right direction
//   precision   text regions that hold at least half of some text line
//   over-text   text lines (table cells included) that a set-aside region
//               covers by more than 10 % of their box
//   order       pages whose text lines, taken in reading order, meet the
//               regions of each direction in non-decreasing list order (the
//               SDK reads horizontal and vertical regions as two lists), and
//               where no region holds lines of two blocks side by side
//   tables      tables, ruled or not, found as one table region (IoU >= 0.7)
//   engine      text-block recall of the engine's OcrLayoutPage (horizontal
//               and vertical text boxes) on the same pages, for comparison
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "page_maker.h"
#include "pageseg.h"
#include "region_truth.h"
#include "scan_conditions.h"

namespace {

using kvtest::Box;
using pageseg_bench::Condition;
using pageseg_bench::kConditions;
using pageseg_bench::kLayouts;
using pageseg_testing::Area;
using pageseg_testing::HoldingRegion;
using pageseg_testing::Intersect;
using pageseg_testing::IsText;
using pageseg_testing::Layout;
using pageseg_testing::Reg;
using pageseg_testing::ScanOptions;
using pageseg_testing::Share;
using pageseg_testing::SynthPage;
using pageseg_testing::TruthBlock;
using pageseg_testing::TruthKind;

// Thresholds: recall needs 85 % of each line's box inside one region; precision and reading order
// need half; a set-aside region over more than 10 % of a line counts against it; a table needs an
// IoU of at least 0.7.
constexpr double kLineCovered = 0.85;
constexpr double kRegionHoldsLine = 0.5;
constexpr double kOverText = 0.10;
constexpr double kTableIoU = 0.7;

// Evaluate fills one page's counts (with pages = 1); Add sums them per layout, per condition and
// overall.
struct Tally {
    int blocks = 0, found = 0, regions = 0, true_regions = 0, lines = 0, over_text = 0;
    int pages = 0, ordered = 0, tables = 0, tables_found = 0, engine_found = 0;
    double seconds = 0;
    void Add(const Tally& t) {
        blocks += t.blocks, found += t.found, regions += t.regions;
        true_regions += t.true_regions, lines += t.lines, over_text += t.over_text;
        pages += t.pages, ordered += t.ordered, tables += t.tables;
        tables_found += t.tables_found, engine_found += t.engine_found, seconds += t.seconds;
    }
};

// Recall of the engine's layout boxes, for comparison. A block counts when each of its lines has a
// box holding 85 % of it, whatever the box's direction, which is looser than Evaluate, which also
// checks the direction.
int EngineFound(const SynthPage& page, OcrEngine* engine) {
    // The engine reads 0 as ink in 1-bit input.
    std::vector<uint8_t> inverted(page.image.data);
    // Every byte of the packed page is inverted, padding bits included.
    for (uint8_t& b : inverted) b = uint8_t(~b);
    PackedBitmap* packed = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    // When layout fails, the page counts as no blocks found.
    if (OcrLayoutPage(engine, inverted.data(), page.image.width, page.image.height, 0, 1, 0,
                      &packed, &boxes, &count) != OCR_OK)
        return 0;
    // Boxes refer to the engine's deskewed page, close enough for a 3 degree turn.
    std::vector<Reg> regs;
    // A nonzero direction is taken as vertical and anything else as horizontal.
    for (int i = 0; i < count; ++i)
        regs.push_back(Reg{Box{boxes[i].left, boxes[i].top, boxes[i].right, boxes[i].bottom},
                           boxes[i].direction ? SEG_VERTICAL : SEG_HORIZONTAL});
    OcrFree(packed);
    OcrFree(boxes);
    int found = 0;
    for (const TruthBlock& b : page.blocks) {
        if (b.kind != TruthKind::Text && b.kind != TruthKind::VerticalText) continue;
        bool all = true;
        for (int li : b.lines)
            all &= HoldingRegion(regs, page.lines[size_t(li)], kLineCovered) >= 0;
        found += all;
    }
    return found;
}

Tally Evaluate(const SynthPage& page, const std::vector<Reg>& regs, bool verbose) {
    Tally t;
    t.pages = 1;
    bool ordered = true;
    // last[f] is the highest region index met so far in family f (0 horizontal, 1 vertical). A
    // line held by a lower index breaks the order. Example: horizontal holders 2, 5, 3 give 3 < 5,
    // so the page is out of order.
    int last[2] = {-1, -1};  // horizontal and vertical regions are read apart
    // Lines that belong to no block keep -1 and are left out of the side-by-side check.
    std::vector<int> line_block(page.lines.size(), -1);
    for (size_t bi = 0; bi < page.blocks.size(); ++bi) {
        const TruthBlock& b = page.blocks[bi];
        for (int li : b.lines) line_block[size_t(li)] = int(bi);
        // A table counts as found when any SEG_TABLE region reaches the IoU. Example: a 100×100
        // region around a 100×80 table gives 8000 / 10000 = 0.8, which counts. The uni > 0 check
        // avoids dividing by zero for empty boxes.
        if (b.kind == TruthKind::Table) {
            ++t.tables;
            for (const Reg& r : regs) {
                const double inter = double(Area(Intersect(r.box, b.box)));
                const double uni = double(Area(r.box) + Area(b.box)) - inter;
                if (r.type == SEG_TABLE && uni > 0 && inter / uni >= kTableIoU) {
                    ++t.tables_found;
                    break;
                }
            }
        }
        // Table and picture blocks stop here, so table cells take no part in recall or in the
        // order check.
        if (b.kind != TruthKind::Text && b.kind != TruthKind::VerticalText) continue;
        ++t.blocks;
        // A horizontal block accepts any region type that is not vertical, so a table region that
        // holds its line still counts.
        const int want = b.kind == TruthKind::VerticalText ? SEG_VERTICAL : SEG_HORIZONTAL;
        bool all = true;
        for (int li : b.lines) {
            const int r = HoldingRegion(regs, page.lines[size_t(li)], kLineCovered);
            const bool right_kind =
                r >= 0 && (want == SEG_VERTICAL ? regs[size_t(r)].type == SEG_VERTICAL
                                                : regs[size_t(r)].type != SEG_VERTICAL);
            all &= right_kind;
            // The order check uses the looser half-share holder, and a line that no region holds
            // is skipped rather than breaking the order.
            const int holder = HoldingRegion(regs, page.lines[size_t(li)], kRegionHoldsLine);
            if (holder < 0) continue;
            const int family = regs[size_t(holder)].type == SEG_VERTICAL;
            if (holder < last[family]) {
                // Only the first break is printed; later ones find `ordered` already false.
                if (ordered && verbose) {
                    const Box& l = page.lines[size_t(li)];
                    std::printf("    line at %d,%d read in region %d after region %d\n", l.left,
                                l.top, holder, last[family]);
                }
                ordered = false;
            }
            // max keeps the high mark, so one early out-of-order line does not lower it for the
            // lines after it.
            last[family] = std::max(last[family], holder);
        }
        t.found += all;
        if (!all && verbose) {
            const Box& f = page.lines[size_t(b.lines[0])];
            std::printf("    missed block of %zu lines at %d,%d\n", b.lines.size(), f.left, f.top);
        }
    }
    // Lines of two side-by-side blocks in one region: columns run together.
    for (size_t i = 0; i < page.lines.size() && ordered; ++i)
        for (size_t j = i + 1; j < page.lines.size() && ordered; ++j) {
            // Pairs are compared in O(lines²), and the loops stop as soon as the page is out of
            // order.
            const int bi = line_block[i], bj = line_block[j];
            if (bi < 0 || bj < 0 || bi == bj) continue;
            if (page.blocks[size_t(bi)].kind == TruthKind::Table ||
                page.blocks[size_t(bj)].kind == TruthKind::Table)
                continue;
            const Box &a = page.lines[i], &b = page.lines[j];
            // Whether a pair counts as side by side depends on the kind of the first line's block.
            const bool vertical = page.blocks[size_t(bi)].kind == TruthKind::VerticalText;
            const bool side = vertical ? (a.left <= b.right && b.left <= a.right) == false &&
                                             std::min(a.bottom, b.bottom) > std::max(a.top, b.top)
                                       : std::min(a.bottom, b.bottom) - std::max(a.top, b.top) >
                                             std::min(a.height(), b.height()) / 2;
            if (!side) continue;
            const int ri = HoldingRegion(regs, a, kRegionHoldsLine);
            if (ri >= 0 && ri == HoldingRegion(regs, b, kRegionHoldsLine)) {
                if (verbose)
                    std::printf("    lines at %d,%d and %d,%d side by side in region %d\n", a.left,
                                a.top, b.left, b.top, ri);
                ordered = false;
            }
        }
    t.ordered = ordered;
    // Precision: each text-type region is tested against every line except table cells, and lines
    // of no block count too.
    for (const Reg& r : regs) {
        if (!IsText(r.type)) continue;
        ++t.regions;
        bool holds = false;
        for (size_t li = 0; li < page.lines.size() && !holds; ++li) {
            const int bi = line_block[li];
            if (bi >= 0 && page.blocks[size_t(bi)].kind == TruthKind::Table) continue;
            holds = Share(page.lines[li], r.box) >= kRegionHoldsLine;
        }
        t.true_regions += holds;
    }
    // Over-text takes every line, table cells included, and a line counts at most once however
    // many SEG_OTHER regions cover it.
    for (const Box& line : page.lines) {
        ++t.lines;
        bool over = false;
        for (const Reg& r : regs)
            if (r.type == SEG_OTHER && Share(line, r.box) > kOverText) over = true;
        t.over_text += over;
    }
    return t;
}

// Ink is drawn as grey 90 on white, and each region is outlined 4 pixels thick in a colour chosen
// by type modulo 5.
void WritePng(const SynthPage& page, const std::vector<Reg>& regs, const std::string& path) {
    kvtest::Image img;
    img.width = page.image.width, img.height = page.image.height;
    img.stride = img.width * 3;
    img.format = kvtest::PixelFormat::Rgb24;
    img.data.assign(size_t(img.stride) * img.height, 255);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (page.image.ink(x, y)) std::memset(img.row(y) + 3 * x, 90, 3);
    const uint8_t colours[5][3] = {
        {0, 160, 0}, {230, 0, 0}, {0, 0, 230}, {200, 0, 200}, {230, 140, 0}};
    // The top and bottom edges are drawn inward by k, then the left and right edges; each
    // coordinate is clipped to the image.
    auto draw = [&](const Box& b, const uint8_t* c, int thick) {
        for (int k = 0; k < thick; ++k)
            for (int x = std::max(0, b.left); x <= std::min(img.width - 1, b.right); ++x)
                for (int y : {b.top + k, b.bottom - k})
                    if (y >= 0 && y < img.height) std::memcpy(img.row(y) + 3 * x, c, 3);
        for (int k = 0; k < thick; ++k)
            for (int y = std::max(0, b.top); y <= std::min(img.height - 1, b.bottom); ++y)
                for (int x : {b.left + k, b.right - k})
                    if (x >= 0 && x < img.width) std::memcpy(img.row(y) + 3 * x, c, 3);
    };
    for (size_t i = 0; i < regs.size(); ++i) draw(regs[i].box, colours[regs[i].type % 5], 4);
    kvtest::write_png(img, path);
}

// The page as a grey PNG and a PBM, and its text in reading order (table
// cells row by row), for the whole-page readers of real_pages.py.
void WritePage(const SynthPage& page, const std::string& stem) {
    kvtest::Image img;
    img.width = page.image.width, img.height = page.image.height;
    img.stride = img.width;
    img.format = kvtest::PixelFormat::Grey8;
    img.data.assign(size_t(img.stride) * img.height, 255);
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (page.image.ink(x, y)) img.row(y)[x] = 0;
    kvtest::write_png(img, stem + ".png");
    // Rows are written straight from page.image, so its packing must match P4: rows padded to
    // whole bytes, with 1 bits as ink.
    std::ofstream pbm(stem + ".pbm", std::ios::binary);
    pbm << "P4\n" << img.width << " " << img.height << "\n";
    for (int y = 0; y < img.height; ++y)
        pbm.write(reinterpret_cast<const char*>(page.image.row(y)), (img.width + 7) / 8);
    std::ofstream txt(stem + ".txt");
    // Blocks are written in list order with pictures left out, one line per row and a blank line
    // after each block.
    for (const TruthBlock& b : page.blocks) {
        if (b.kind == TruthKind::Picture) continue;
        for (int li : b.lines) txt << page.texts[size_t(li)] << "\n";
        txt << "\n";
    }
    // The truth lines' boxes with their block and its kind, for line_losses.py.
    std::ofstream lines(stem + ".lines");
    // Each line is written as block index, kind, left, top, right, bottom. Pictures are included
    // here, unlike in the .txt file.
    for (size_t bi = 0; bi < page.blocks.size(); ++bi) {
        const TruthBlock& b = page.blocks[bi];
        const char* kind = b.kind == TruthKind::Text           ? "text"
                           : b.kind == TruthKind::VerticalText ? "vertical"
                           : b.kind == TruthKind::Table        ? "table"
                                                               : "picture";
        for (int li : b.lines) {
            const Box& l = page.lines[size_t(li)];
            lines << bi << " " << kind << " " << l.left << " " << l.top << " " << l.right << " "
                  << l.bottom << "\n";
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // A seed count of zero or less yields no pages; the percentages below stay finite because each
    // denominator is at least 1.
    int seeds = 2;
    std::string png_dir, write_dir, only, only_condition;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--png") && i + 1 < argc)
            png_dir = argv[++i];
        else if (!std::strcmp(argv[i], "--write") && i + 1 < argc)
            write_dir = argv[++i];
        else if (!std::strcmp(argv[i], "--layout") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--condition") && i + 1 < argc)
            only_condition = argv[++i];
        else {
            // Any argument that is unknown, or a flag given without its value, prints the usage
            // and exits with 2.
            std::fprintf(stderr,
                         "usage: %s [--seeds N] [--png DIR] [--write DIR] [--layout NAME] "
                         "[--condition NAME]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!pageseg_testing::MissingFont().empty()) {
        std::fprintf(stderr, "missing %s\n", pageseg_testing::MissingFont().c_str());
        return 1;
    }
    OcrEngine* engine = nullptr;
    OcrCreate(&engine, nullptr);
    std::printf("%-11s %-17s %7s %9s %9s %7s %7s %9s %7s\n", "condition", "layout", "recall",
                "precision", "over-text", "order", "tables", "ms/page", "engine");
    Tally all;
    // Conditions form the outer loop and layouts the inner one. An unmatched --layout still prints
    // each condition's ALL row, with zeros.
    for (const Condition& cond : kConditions) {
        if (!only_condition.empty() && only_condition != cond.name) continue;
        Tally sum;
        for (Layout layout : kLayouts) {
            if (!only.empty() && only != pageseg_testing::LayoutName(layout)) continue;
            Tally lt;
            for (int s = 0; s < seeds; ++s) {
                // The scan depends only on the condition, the layout and the seed, so a page is
                // the same on every run.
                const ScanOptions scan = pageseg_bench::ScanFor(cond, layout, s);
                const SynthPage page = pageseg_testing::MakePage(layout, scan);
                const auto t0 = std::chrono::steady_clock::now();
                // Only SegmentPage is timed; Evaluate and the engine's layout are not.
                int count = 0;
                SegRegion* list = SegmentPage(page.image.data.data(), page.image.width,
                                              page.image.height, 300, 0, nullptr, &count);
                const auto t1 = std::chrono::steady_clock::now();
                std::vector<Reg> regs;
                // The regions keep the list's order, and their index in `regs` is what the
                // reading-order check compares.
                for (SegRegion* r = list; r != nullptr; r = r->next)
                    regs.push_back(Reg{Box{r->left, r->top, r->right, r->bottom}, r->type});
                FreeSegRegions(list);
                // The details of missed blocks and order breaks are printed only when --png is
                // given.
                Tally t = Evaluate(page, regs, !png_dir.empty());
                t.seconds = std::chrono::duration<double>(t1 - t0).count();
                t.engine_found = EngineFound(page, engine);
                lt.Add(t);
                if (!write_dir.empty()) {
                    char name[256];
                    std::snprintf(name, sizeof name, "%s/%s_%s_%d", write_dir.c_str(),
                                  pageseg_testing::LayoutName(layout), cond.name, s);
                    std::string stem = name;
                    // Only the part of the name after the folder has its spaces turned into
                    // underscores ("clean 300" becomes "clean_300"); the folder path is kept as
                    // given.
                    std::replace(stem.begin() + long(write_dir.size()), stem.end(), ' ', '_');
                    WritePage(page, stem);
                }
                if (!png_dir.empty()) {
                    char name[256];
                    // The PNG name takes its scan word from the condition name's first letter; any
                    // other first letter gives "harsh".
                    std::snprintf(name, sizeof name, "%s/%s_%d_%s_%d.png", png_dir.c_str(),
                                  pageseg_testing::LayoutName(layout), cond.dpi,
                                  cond.name[0] == 'c'   ? "clean"
                                  : cond.name[0] == 's' ? "scan"
                                  : cond.name[0] == 'w' ? "worn"
                                                        : "harsh",
                                  s);
                    WritePng(page, regs, name);
                    std::printf("  %s: found %d/%d, ordered %d, over %d, regions %d/%d\n", name,
                                t.found, t.blocks, t.ordered, t.over_text, t.true_regions,
                                t.regions);
                }
            }
            // One row per layout: percentages, pages in reading order out of pages, tables found
            // out of tables, and milliseconds of segmentation per page.
            std::printf(
                "%-11s %-17s %6.1f%% %8.1f%% %9d %3d/%-3d %3d/%-3d %9.0f %6.1f%%\n", cond.name,
                pageseg_testing::LayoutName(layout), 100.0 * lt.found / std::max(1, lt.blocks),
                100.0 * lt.true_regions / std::max(1, lt.regions), lt.over_text, lt.ordered,
                lt.pages, lt.tables_found, lt.tables, 1000 * lt.seconds / std::max(1, lt.pages),
                100.0 * lt.engine_found / std::max(1, lt.blocks));
            sum.Add(lt);
        }
        std::printf("%-11s %-17s %6.1f%% %8.1f%% %9d %3d/%-3d %3d/%-3d %9.0f %6.1f%%\n", cond.name,
                    "ALL", 100.0 * sum.found / std::max(1, sum.blocks),
                    100.0 * sum.true_regions / std::max(1, sum.regions), sum.over_text, sum.ordered,
                    sum.pages, sum.tables_found, sum.tables,
                    1000 * sum.seconds / std::max(1, sum.pages),
                    100.0 * sum.engine_found / std::max(1, sum.blocks));
        all.Add(sum);
    }
    // The overall line adds the count of lines under set-aside regions out of every line seen.
    std::printf(
        "overall: recall %.1f%%, precision %.1f%%, lines under set-aside regions %d of %d, "
        "reading order %d/%d pages (%.1f%%), tables %d/%d; engine recall %.1f%%\n",
        100.0 * all.found / std::max(1, all.blocks),
        100.0 * all.true_regions / std::max(1, all.regions), all.over_text, all.lines, all.ordered,
        all.pages, 100.0 * all.ordered / std::max(1, all.pages), all.tables_found, all.tables,
        100.0 * all.engine_found / std::max(1, all.blocks));
    OcrDestroy(engine);
    return 0;
}
