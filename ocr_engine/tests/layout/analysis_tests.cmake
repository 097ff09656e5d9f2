# Page layout analysis tests (included by ocr_engine/tests/CMakeLists.txt).
kv_test(glyphcore_layout_analysis_test
  SOURCES layout/rhythm_test.cc layout/frame_lines_test.cc layout/bands_test.cc
          layout/block_checks_test.cc layout/classify_test.cc
          layout/region_filter_test.cc
  LIBS glyphcore_core
  LABELS ocr_engine)
kv_test(glyphcore_layout_analysis_rendered_test
  SOURCES layout/analysis_rendered_test.cc
  LIBS glyphcore_core kv_testing
  LABELS ocr_engine)
kv_fuzzer(glyphcore_layout_fuzz
  SOURCES fuzz/layout_fuzz.cc
  LIBS glyphcore_core
  CORPUS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/layout_corpus)
