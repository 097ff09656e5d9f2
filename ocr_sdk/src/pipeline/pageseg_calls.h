// pageseg, the page segmentation library, as the pipeline calls it: its
// ordinal 5 is SegmentPage, its ordinal 3 FreeSegRegions.
#pragma once

#include <cstdint>

#include "pageseg.h"

// SegRegion::type.
inline constexpr int32_t kSegHorizontal = SEG_TEXT;
inline constexpr int32_t kSegSetAside = SEG_OTHER;
inline constexpr int32_t kSegHorizontalAlt = SEG_HORIZONTAL;
inline constexpr int32_t kSegVertical = SEG_VERTICAL;
inline constexpr int32_t kSegTable = SEG_TABLE;
