// Fixed-string and code-page conversions.
//
// Cutting converted text to a field: the ANSI bytes of a prefix of the text
// grow with the prefix, so the longest prefix (in whole UTF-16 characters)
// whose bytes fit is found by bisection; a double-byte character that would
// straddle the limit is left out whole.
#include "twain/strings.h"

#include <algorithm>
#include <vector>

#include "win32/codepage.h"

namespace Twain {
namespace {

constexpr std::size_t kStr64TextBytes = sizeof(TW_STR64) - 1;    // 65
constexpr std::size_t kStr255TextBytes = sizeof(TW_STR255) - 1;  // 255

template <class CharT>
std::basic_string_view<CharT> up_to_nul(std::basic_string_view<CharT> text) {
    std::size_t end = text.find(CharT{0});
    return end == text.npos ? text : text.substr(0, end);
}

bool is_high_surrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The ANSI bytes of `text` (UTF-8), at most `limit` of them, cut before a
// character that would not fit whole.
std::string ansi_fitting(std::string_view text, std::size_t limit) {
    std::string whole = utf8_to_ansi(text);
    if (whole.size() <= limit) return whole;
    std::u16string wide = multibyte_to_wide(kCodePageUtf8, text);
    // ends[k]: UTF-16 units in the first k + 1 characters.
    std::vector<std::size_t> ends;
    for (std::size_t i = 0; i < wide.size();) {
        bool pair =
            is_high_surrogate(wide[i]) && i + 1 < wide.size() && is_low_surrogate(wide[i + 1]);
        i += pair ? 2 : 1;
        ends.push_back(i);
    }
    auto bytes_of = [&](std::size_t characters) {
        if (characters == 0) return std::string();
        return win32::wide_to_multibyte(win32::kCpAcp,
                                        std::u16string_view(wide).substr(0, ends[characters - 1]));
    };
    // `fits` characters fit, `too_many` do not (the whole text does not).
    std::size_t fits = 0;
    std::size_t too_many = ends.size();
    while (too_many - fits > 1) {
        std::size_t mid = fits + (too_many - fits) / 2;
        if (bytes_of(mid).size() <= limit)
            fits = mid;
        else
            too_many = mid;
    }
    return bytes_of(fits);
}

template <std::size_t N>
void utf8_to_fixed(std::string_view text, std::array<char, N>& destination, std::size_t limit) {
    std::string ansi = ansi_fitting(up_to_nul(text), limit);
    // The converted text has no NUL of its own; a defensive stop all the same.
    std::size_t length = std::min({ansi.size(), limit, ansi.find('\0')});
    std::copy_n(ansi.data(), length, destination.data());
    destination[length] = '\0';
}

}  // namespace

std::string wide_to_multibyte(unsigned code_page, std::u16string_view text) {
    return win32::wide_to_multibyte(code_page, up_to_nul(text));
}

std::u16string multibyte_to_wide(unsigned code_page, std::string_view text) {
    return win32::multibyte_to_wide(code_page, up_to_nul(text));
}

std::string utf8_to_ansi(std::string_view text) {
    return wide_to_multibyte(kCodePageAnsi, multibyte_to_wide(kCodePageUtf8, text));
}

std::string ansi_to_utf8(std::string_view text) {
    return wide_to_multibyte(kCodePageUtf8, multibyte_to_wide(kCodePageAnsi, text));
}

void utf8_to_str64(std::string text, Str64& destination) {
    utf8_to_fixed(text, destination, kStr64TextBytes);
}

void utf8_to_str255(std::string text, Str255& destination) {
    utf8_to_fixed(text, destination, kStr255TextBytes);
}

std::string fixed_text_to_utf8(const char* field, std::size_t field_size) {
    const void* nul = std::memchr(field, '\0', field_size);
    std::size_t length = nul == nullptr
                             ? field_size
                             : static_cast<std::size_t>(static_cast<const char*>(nul) - field);
    return ansi_to_utf8(std::string_view(field, length));
}

}  // namespace Twain
