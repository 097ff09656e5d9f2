// Text between the data source (UTF-8) and TWAIN (fixed-length strings in
// the system ANSI code page), and the code-page conversions beneath.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "twain/values.h"

namespace Twain {

// Code pages as the platform numbers them.
inline constexpr unsigned kCodePageAnsi = 0;      // the system code page (CP_ACP)
inline constexpr unsigned kCodePageUtf8 = 65001;  // CP_UTF8

// Text up to its first NUL converted to or from `code_page`; wide text is
// UTF-16. A failed conversion gives an empty string, and a character the
// target lacks becomes its default character; nothing reports a failure.
std::string wide_to_multibyte(unsigned code_page, std::u16string_view text);
std::u16string multibyte_to_wide(unsigned code_page, std::string_view text);
std::string utf8_to_ansi(std::string_view text);
std::string ansi_to_utf8(std::string_view text);

// UTF-8 text into a fixed string: converted to ANSI, cut to 65 (Str64) or
// 255 (Str255) bytes at a character boundary (a double-byte character is
// never split), then a NUL. The text stops at its own first NUL. Bytes after
// the written NUL keep their former contents.
void utf8_to_str64(std::string text, Str64& destination);
void utf8_to_str255(std::string text, Str255& destination);

// The ANSI text of a fixed string up to its first NUL, as UTF-8. A field
// without a NUL is taken whole; nothing past the field is read.
std::string fixed_text_to_utf8(const char* field, std::size_t field_size);

template <std::size_t N>
std::string fixed_str_to_utf8(const std::array<char, N>& value) {
    return fixed_text_to_utf8(value.data(), N);
}
template <std::size_t N>
std::string fixed_str_to_utf8(const char (&value)[N]) {
    return fixed_text_to_utf8(value, N);
}

}  // namespace Twain
