// The scan conditions of the synthetic-page benches and the scan options of
// each page, drawn from its seed, so that every bench sees the same pages.
#pragma once

#include <cstdint>

#include "page_maker.h"

namespace pageseg_bench {

struct Condition {
    const char* name;
    int dpi;
    double max_skew;
    int blur;
    double speckle;
    int border;  // px at 300 dpi
    int warp;    // px at 300 dpi
};

inline constexpr Condition kConditions[] = {{"clean 300", 300, 0, 0, 0, 0, 0},
                                            {"scan 300", 300, 3, 1, 0.002, 60, 0},
                                            {"scan 200", 200, 3, 1, 0.002, 60, 0},
                                            {"harsh 300", 300, 3, 1, 0.006, 200, 0},
                                            {"worn 200", 200, 1.5, 1, 0.003, 150, 24}};

using pageseg_testing::Layout;
inline constexpr Layout kLayouts[] = {
    Layout::OneColumn,       Layout::TwoColumns,   Layout::ThreeColumns, Layout::ChineseColumns,
    Layout::VerticalChinese, Layout::TableAndText, Layout::SmallBlocks,  Layout::FiguresTable,
    Layout::Magazine,        Layout::MagazineTwo};

// Page `s` of `layout` under `cond`.
inline pageseg_testing::ScanOptions ScanFor(const Condition& cond, Layout layout, int s) {
    pageseg_testing::ScanOptions scan;
    scan.seed = uint32_t(1000 * s + int(layout) * 17 + 3);
    scan.dpi = cond.dpi;
    const double u = double((scan.seed * 2654435761u) % 1000) / 999.0;
    scan.skew_degrees = cond.max_skew * (2 * u - 1);
    scan.blur_radius = cond.blur;
    scan.speckle = cond.speckle;
    scan.warp = cond.warp * cond.dpi / 300;
    if (cond.border > 0) {
        const int b = cond.border * cond.dpi / 300;
        scan.border_left = b;
        scan.border_top = b / 2;
        scan.border_right = (s % 2) ? b / 3 : 0;
        scan.border_bottom = (s % 2) ? 0 : b;
    }
    return scan;
}

}  // namespace pageseg_bench
