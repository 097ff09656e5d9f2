// MultiByteToWideChar/WideCharToMultiByte over iconv. iconv stops at the first
// byte or character it cannot convert; we then substitute as Windows does
// (U+FFFD for invalid input, '?' for a character the code page lacks) and go on.
#include "win32/codepage.h"

#include <iconv.h>
#include <langinfo.h>

#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace win32 {
namespace {

// Appended once for each input byte that cannot be decoded, so a bad byte never stops the
// conversion.
constexpr char16_t kReplacementCharacter = u'\uFFFD';
constexpr char kDefaultCharacter = '?';
// Each iconv call writes into a buffer of this size; a full buffer (E2BIG) only starts another
// round with a fresh buffer.
constexpr size_t kChunkBytes = 4096;

// UTF-16 in native byte order, so the raw output bytes can be copied straight into char16_t units
// and read back correctly.
const char* utf16_name() {
    return std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";
}

// Numbers without a named case become "CP" plus the number, e.g. 437 gives "CP437".
std::string name_of_number(unsigned code_page) {
    switch (code_page) {
        case kCpUtf8:
            return "UTF-8";
        case kCpGbk:
            return "GBK";
        case kCpBig5:
            return "BIG5";
        case kCp1252:
            return "CP1252";
        default:
            return "CP" + std::to_string(code_page);
    }
}

// Owns one iconv descriptor; iconv_open signals failure with (iconv_t)-1, which ok() tests and the
// destructor never closes.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv() {
        if (ok()) iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much as it can into `out`; returns errno of the stop, 0 when all done.
    int convert(const char*& in, size_t& in_left, std::string& out) {
        while (in_left > 0) {
            char buffer[kChunkBytes];
            char* out_ptr = buffer;
            size_t out_left = sizeof buffer;
            char* in_ptr = const_cast<char*>(in);
            // iconv moves in_ptr forward and lowers in_left by what it consumed, even when it
            // stops early.
            size_t r = iconv(cd_, &in_ptr, &in_left, &out_ptr, &out_left);
            // errno is taken at once, before append can change it.
            int error = r == static_cast<size_t>(-1) ? errno : 0;
            in = in_ptr;
            out.append(buffer, static_cast<size_t>(out_ptr - buffer));
            // On a real stop (invalid or truncated input, or an unconvertible character) `in`
            // points at the offending byte, which the caller skips.
            if (error != 0 && error != E2BIG) {
                // Resets the shift state so the next call, after the skipped input, starts clean.
                iconv(cd_, nullptr, nullptr, nullptr, nullptr);
                return error;
            }
        }
        return 0;
    }

private:
    iconv_t cd_;
};

}  // namespace

// For kCpAcp the environment variable decides: a plain number other than kCpAcp and at most 0xFFFF
// goes through name_of_number; any other non-empty text, e.g. "12abc", where strtoul stops at 'a',
// is handed to iconv as a name; unset or empty uses the locale's codeset.
std::string code_page_iconv_name(unsigned code_page) {
    if (code_page != kCpAcp) return name_of_number(code_page);
    const char* setting = std::getenv(kAnsiCodePageVariable);
    if (setting != nullptr && *setting != '\0') {
        char* end = nullptr;
        unsigned long number = std::strtoul(setting, &end, 10);
        if (*end == '\0' && number != kCpAcp && number <= 0xFFFF)
            return name_of_number(static_cast<unsigned>(number));
        return setting;
    }
    return nl_langinfo(CODESET);
}

std::u16string multibyte_to_wide(unsigned code_page, std::string_view bytes) {
    std::string name = code_page_iconv_name(code_page);
    Iconv cd(utf16_name(), name.c_str());
    // Unknown code page names give an empty result, the same as empty input.
    if (!cd.ok()) return {};
    std::string raw;
    const char* in = bytes.data();
    size_t in_left = bytes.size();
    while (in_left > 0) {
        if (cd.convert(in, in_left, raw) == 0) break;
        // Invalid or truncated sequence: one replacement per bad byte.
        raw.append(reinterpret_cast<const char*>(&kReplacementCharacter),
                   sizeof kReplacementCharacter);
        // Only one byte is skipped before retrying. UTF-8 input ending in the first two bytes of a
        // three-byte character stops with EINVAL, gets one U+FFFD, then the lone continuation byte
        // fails again and gets a second.
        ++in;
        --in_left;
    }
    // memcpy fills the char16_t units from the byte buffer; any odd trailing byte is dropped by
    // the division.
    std::u16string wide(raw.size() / sizeof(char16_t), u'\0');
    std::memcpy(wide.data(), raw.data(), wide.size() * sizeof(char16_t));
    return wide;
}

std::string wide_to_multibyte(unsigned code_page, std::u16string_view wide) {
    std::string name = code_page_iconv_name(code_page);
    Iconv cd(name.c_str(), utf16_name());
    if (!cd.ok()) return {};
    std::string out;
    const char* in = reinterpret_cast<const char*>(wide.data());
    size_t in_left = wide.size() * sizeof(char16_t);
    while (in_left > 0) {
        if (cd.convert(in, in_left, out) == 0) break;
        // A character the code page lacks (or a lone surrogate): skip the whole
        // character, a surrogate pair when it is one.
        char16_t unit;
        // The unit at the stop point, read with memcpy since `in` need not be aligned for
        // char16_t.
        std::memcpy(&unit, in, sizeof unit);
        size_t skip = sizeof(char16_t);
        // A high surrogate followed by a low one is one character, so it yields a single '?'
        // rather than two.
        if (unit >= 0xD800 && unit <= 0xDBFF && in_left >= 2 * sizeof(char16_t)) {
            char16_t next;
            std::memcpy(&next, in + sizeof(char16_t), sizeof next);
            if (next >= 0xDC00 && next <= 0xDFFF) skip = 2 * sizeof(char16_t);
        }
        out.push_back(kDefaultCharacter);
        in += skip;
        // Clamped so in_left cannot wrap below zero.
        in_left -= skip < in_left ? skip : in_left;
    }
    return out;
}

// Goes through UTF-16; invalid UTF-8 becomes U+FFFD and then '?' when the target code page lacks
// that character.
std::string utf8_to_code_page(unsigned code_page, std::string_view utf8) {
    return wide_to_multibyte(code_page, multibyte_to_wide(kCpUtf8, utf8));
}

std::string code_page_to_utf8(unsigned code_page, std::string_view bytes) {
    return wide_to_multibyte(kCpUtf8, multibyte_to_wide(code_page, bytes));
}

}  // namespace win32
