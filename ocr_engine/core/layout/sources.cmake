# Page layout stages (included by ocr_engine/CMakeLists.txt before the core
# object library is declared).
list(APPEND GLYPHCORE_CORE_SOURCES
  core/layout/layout_records.cc
  core/layout/page_reduce.cc
  core/layout/block_rects.cc
  core/layout/gap_lines.cc
  core/layout/region_grid.cc
  core/layout/outline_fit.cc
  core/layout/region_slice.cc
  core/layout/rule_segmentation.cc
)
