# Page layout analysis: classification, frames, bands, block checks, region
# direction and the page layout itself (included by ocr_engine/CMakeLists.txt
# before the core object library is declared).
list(APPEND GLYPHCORE_CORE_SOURCES
  core/layout/rhythm.cc
  core/layout/frame_lines.cc
  core/layout/bands.cc
  core/layout/block_checks.cc
  core/layout/classify.cc
  core/layout/region_filter.cc
  core/layout/page_layout.cc
  core/layout/layout_export.cc
)
