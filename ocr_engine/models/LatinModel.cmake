# Embeds the generated Latin model file into a target. The file is committed
# (tools/latin_model writes it; see tools/latin_model/README.md) and pulled in
# by the assembler's .incbin.
set(KV_LATIN_MODEL_FILE ${CMAKE_CURRENT_LIST_DIR}/latin_model.bin)
set(KV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kv_embed_latin_model target embedding_source)
  target_compile_definitions(${target} PRIVATE KV_LATIN_MODEL_FILE="${KV_LATIN_MODEL_FILE}")
  set_property(SOURCE ${embedding_source} APPEND PROPERTY OBJECT_DEPENDS ${KV_LATIN_MODEL_FILE})
  target_include_directories(${target} PRIVATE ${KV_MODELS_DIR})
endfunction()
