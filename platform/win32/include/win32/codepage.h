// Code-page conversion through iconv, in the shape of MultiByteToWideChar and
// WideCharToMultiByte. Wide text is UTF-16 as on Windows.
//
// The system code page (CP_ACP) is the character set of the process's current
// locale (nl_langinfo(CODESET)), as the Windows ANSI code page is the system
// locale's. The environment variable KV_ANSI_CODEPAGE overrides it with an
// iconv name or a Windows code page number ("GBK", "936", "CP1252", "UTF-8").
#pragma once

#include <string>
#include <string_view>

namespace win32 {

inline constexpr unsigned kCpAcp = 0;
inline constexpr unsigned kCpUtf8 = 65001;
inline constexpr unsigned kCpGbk = 936;
inline constexpr unsigned kCpBig5 = 950;
inline constexpr unsigned kCp1252 = 1252;

inline constexpr const char* kAnsiCodePageVariable = "KV_ANSI_CODEPAGE";

// iconv name of a code page (kCpAcp resolves to the system code page).
std::string code_page_iconv_name(unsigned code_page);

// Bytes in `code_page` to UTF-16. Invalid input sequences become U+FFFD.
std::u16string multibyte_to_wide(unsigned code_page, std::string_view bytes);
// UTF-16 to bytes in `code_page`; characters the code page lacks become '?'.
std::string wide_to_multibyte(unsigned code_page, std::u16string_view wide);

// Shortcuts between UTF-8 and a code page (through UTF-16).
std::string utf8_to_code_page(unsigned code_page, std::string_view utf8);
std::string code_page_to_utf8(unsigned code_page, std::string_view bytes);

}  // namespace win32
