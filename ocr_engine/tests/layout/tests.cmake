# Page layout tests (included by ocr_engine/tests/CMakeLists.txt).
kv_test(glyphcore_layout_test
  SOURCES layout/page_reduce_test.cc layout/block_rects_test.cc layout/segmentation_test.cc
  LIBS glyphcore_core
  LABELS ocr_engine)
kv_test(glyphcore_layout_rendered_test
  SOURCES layout/layout_rendered_test.cc
  LIBS glyphcore_core kv_testing
  LABELS ocr_engine)
kv_fuzzer(glyphcore_layout_segmentation_fuzz
  SOURCES layout/fuzz/segmentation_fuzz.cc
  LIBS glyphcore_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/layout/fuzz/corpus)
