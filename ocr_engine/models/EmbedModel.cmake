# Embeds a generated model file of this folder into a target. The files are
# committed (the generators in tools/ write them; see their README.md) and are
# pulled in by the assembler's .incbin in the embedding source, so their size
# costs no compile time. `macro` is the definition that source reads the path
# from; the source is rebuilt when the file changes.
set(KV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kv_embed_model target embedding_source macro file_name)
  set(model_file ${KV_MODELS_DIR}/${file_name})
  target_compile_definitions(${target} PRIVATE ${macro}="${model_file}")
  set_property(SOURCE ${embedding_source} APPEND PROPERTY OBJECT_DEPENDS ${model_file})
  target_include_directories(${target} PRIVATE ${KV_MODELS_DIR})
endfunction()
