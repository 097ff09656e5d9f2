// Embeds a file in .rodata with the assembler's .incbin, so a file of any size
// costs no compile time. KV_EMBED_FILE(kv_x, "path") defines the hidden
// symbols kv_x_begin and kv_x_end around the bytes, aligned to 64 so that the
// tables inside may be read in place.
#pragma once

#include <cstdint>

// clang-format off
#define KV_EMBED_FILE(name, path)                  \
    __asm__(".pushsection .rodata\n"               \
            ".balign 64\n"                         \
            ".globl " #name "_begin\n"             \
            ".hidden " #name "_begin\n"            \
            #name "_begin:\n"                      \
            ".incbin \"" path "\"\n"               \
            ".globl " #name "_end\n"               \
            ".hidden " #name "_end\n"              \
            #name "_end:\n"                        \
            ".popsection\n");                      \
    extern "C" const uint8_t name##_begin[];       \
    extern "C" const uint8_t name##_end[]
// clang-format on
