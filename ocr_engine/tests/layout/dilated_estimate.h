// The text-size estimate over a dilated copy of the page, for the tests, the
// fuzzer and the bench that run the layout's first stages one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ink_components.h"
#include "layout/layout_records.h"
#include "layout/page_reduce.h"

namespace glyphcore::fixture {

// The typical component height v that the text size is derived from
// (textSize = 4v/3 - 2), measured on a dilated copy of the context's page;
// the estimate's own code. 0, or kLayoutNoMemory when labelling runs out of
// memory.
inline int EstimateOnDilatedCopy(const LayoutContext& ctx, int* v) {
    const LayoutBitmap& page = ctx.page;
    std::vector<uint8_t> copy(page.bits,
                              page.bits + static_cast<size_t>(page.bytesPerRow) * page.height);
    LayoutBitmap view = page;
    view.bits = copy.data();
    DilatePage(&view, &ctx);
    ComponentSet set;
    set.bits = copy.data();
    set.width = page.width;
    set.height = page.height;
    set.bytesPerRow = page.bytesPerRow;
    if (LabelComponents(set) == 0) return kLayoutNoMemory;
    return EstimateTextSize(set, &ctx, v);
}

}  // namespace glyphcore::fixture
