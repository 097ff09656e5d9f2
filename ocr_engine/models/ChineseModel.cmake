# Embeds the generated Chinese model file into a target. The file is committed
# (tools/chinese_model writes it; see tools/chinese_model/README.md) and is
# pulled in by the assembler's .incbin, so its size costs no compile time.
set(KV_CHINESE_MODEL_FILE ${CMAKE_CURRENT_LIST_DIR}/chinese_model.bin)
set(KV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kv_embed_chinese_model target embedding_source)
  target_compile_definitions(${target} PRIVATE KV_CHINESE_MODEL_FILE="${KV_CHINESE_MODEL_FILE}")
  set_property(SOURCE ${embedding_source} APPEND PROPERTY OBJECT_DEPENDS ${KV_CHINESE_MODEL_FILE})
  target_include_directories(${target} PRIVATE ${KV_MODELS_DIR})
endfunction()
