// Package locations, names and text conversions shared by the writer and the reader.
#include <charconv>
#include <cmath>
#include <vector>

#include "ofd_internal.h"
#include "win32/codepage.h"

namespace fixdoc {
namespace {

// Stands in for each UTF-16 unit that XmlText cannot carry: a lone surrogate half, or a code point
// outside XML's character range.
constexpr char16_t kReplacement = u'\uFFFD';
constexpr int kMmDecimals = 2;

// This is the XML 1.0 Char range: tab, LF, CR and everything from U+0020 up, except the surrogate
// block and U+FFFE/U+FFFF. A surrogate unit tested alone always fails here, which is why XmlText
// looks for pairs first.
bool IsXmlChar(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

}  // namespace

// Segments of baseDir, then of loc, go through one stack: empty and "." segments vanish and ".."
// pops one. With baseDir "Doc_0", loc "Res/../Pages/Page_0/Content.xml" gives
// "Doc_0/Pages/Page_0/Content.xml". "/OFD.xml" skips baseDir and gives "OFD.xml". "../x" from ""
// has nothing to pop and yields nullopt.
std::optional<std::string> ResolveLocation(std::string_view baseDir, std::string_view loc) {
    std::vector<std::string_view> parts;
    auto take = [&parts](std::string_view path) {
        while (!path.empty()) {
            const size_t slash = path.find('/');
            const std::string_view part = path.substr(0, slash);
            path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
            if (part.empty() || part == ".") continue;
            if (part == "..") {
                if (parts.empty()) return false;
                parts.pop_back();
                continue;
            }
            parts.push_back(part);
        }
        return true;
    };
    if (loc.empty()) return std::nullopt;
    if (loc.front() != '/' && !take(baseDir)) return std::nullopt;
    // A location that resolves to nothing, such as "." or "/", names no entry and is refused.
    if (!take(loc) || parts.empty()) return std::nullopt;
    std::string joined;
    for (std::string_view part : parts) {
        if (!joined.empty()) joined += '/';
        joined += part;
    }
    return joined;
}

std::string DirectoryOf(std::string_view entry) {
    const size_t slash = entry.rfind('/');
    return slash == std::string_view::npos ? std::string{} : std::string(entry.substr(0, slash));
}

bool IsPlainFileName(std::u16string_view name) {
    // The strict < leaves room for the terminator. The ".." test rejects any name holding two dots
    // in a row, not only a parent segment.
    return !name.empty() && name.size() < OFD_IMAGE_NAME_CHARS &&
           name.find(u'/') == std::u16string_view::npos &&
           name.find(u"..") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos;
}

std::u16string WideString(const char16_t* text) { return text ? std::u16string(text) : u""; }

std::string XmlText(std::u16string_view text) {
    std::u16string clean;
    clean.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        // A high surrogate followed by a low one is a valid pair and is copied whole. An unpaired
        // half falls through and becomes U+FFFD.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            clean += unit;
            clean += text[++i];
            continue;
        }
        clean += IsXmlChar(unit) ? unit : kReplacement;
    }
    return win32::wide_to_multibyte(win32::kCpUtf8, clean);
}

std::u16string Utf8Wide(std::string_view utf8) {
    return win32::multibyte_to_wide(win32::kCpUtf8, utf8);
}

std::string PathBytes(std::u16string_view path) {
    return win32::wide_to_multibyte(win32::kCpAcp, path);
}

std::u16string PathWide(std::string_view bytes) {
    return win32::multibyte_to_wide(win32::kCpAcp, bytes);
}

std::string FormatMm(double mm) {
    char buffer[64];
    auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, mm, std::chars_format::fixed, kMmDecimals);
    // When the fixed form with two decimals is longer than the 64-byte buffer, to_chars reports an
    // error and the value is written as "0".
    if (error != std::errc{}) return "0";
    // Fixed format with two decimals always has a '.', so zero-stripping stops there. 12.50
    // becomes "12.5" and 210.00 becomes "210". -0.001 prints "-0.00", shrinks to "-0", then
    // becomes "0".
    std::string text(buffer, end);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

}  // namespace fixdoc
