# Embeds a generated model file of this folder into a target. The files are
# committed (the generators in tools/ write them; see their README.md) and are
# pulled in by the assembler's .incbin in the embedding source, so their size
# costs no compile time. `macro` is the definition that source reads the path
# from; the source is rebuilt when the file changes. It compiles on its own,
# outside unity batches (a batch would lose the file dependency), and its
# command line carries the file's hash, so that a compiler cache never hands
# back an object with an older model: CMake re-runs when the file changes.
set(KV_MODELS_DIR ${CMAKE_CURRENT_LIST_DIR})

function(kv_embed_model target embedding_source macro file_name)
  set(model_file ${KV_MODELS_DIR}/${file_name})
  target_compile_definitions(${target} PRIVATE ${macro}="${model_file}")
  file(SHA256 ${model_file} model_hash)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${model_file})
  set_property(SOURCE ${embedding_source} APPEND PROPERTY COMPILE_DEFINITIONS
                                                          ${macro}_SHA256=${model_hash})
  set_property(SOURCE ${embedding_source} APPEND PROPERTY OBJECT_DEPENDS ${model_file})
  set_property(SOURCE ${embedding_source} PROPERTY SKIP_UNITY_BUILD_INCLUSION ON)
  target_include_directories(${target} PRIVATE ${KV_MODELS_DIR})
endfunction()
