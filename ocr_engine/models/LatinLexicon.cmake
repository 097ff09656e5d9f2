# Embeds the generated English word lexicon into a target. The file is
# committed (tools/latin_lexicon writes it; see tools/latin_lexicon/README.md)
# and pulled in by the assembler's .incbin.
set(KV_LATIN_LEXICON_FILE ${CMAKE_CURRENT_LIST_DIR}/latin_lexicon.bin)
set(KV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kv_embed_latin_lexicon target embedding_source)
  target_compile_definitions(${target} PRIVATE KV_LATIN_LEXICON_FILE="${KV_LATIN_LEXICON_FILE}")
  set_property(SOURCE ${embedding_source} APPEND PROPERTY OBJECT_DEPENDS ${KV_LATIN_LEXICON_FILE})
  target_include_directories(${target} PRIVATE ${KV_MODELS_DIR})
endfunction()
