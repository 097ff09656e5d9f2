/*
 * Turns texts into comparable code-point strings and scores a reading against truth. Decode splits
 * UTF-8 into code points, and Normalise collapses white space and straightens typographic variants
 * through AppendFolded. Words splits the normalised text and lowers the case of Latin letters for
 * MatchWords. EditDistance counts character errors. ReceiptTruth and FormTruth pull the truth text
 * out of the two sets' label files.
 */
#include "scoring.h"

#include <json/json.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <vector>

namespace realscan {

namespace {

// No-break space (0xA0) also counts as white space, so it collapses like a plain space.
bool IsSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == U'\n' || c == U'\r' || c == U'\f' || c == U'\v' ||
           c == 0xA0;
}

// Ligatures expand to two or three code points, so the output can grow longer than the input.
void AppendFolded(char32_t c, std::u32string* out) {
    switch (c) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
        case 0xB4:
            out->push_back(U'\'');
            return;
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:
            out->push_back(U'"');
            return;
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2212:
            out->push_back(U'-');
            return;
        case 0xFB00:
            *out += U"ff";
            return;
        case 0xFB01:
            *out += U"fi";
            return;
        case 0xFB02:
            *out += U"fl";
            return;
        case 0xFB03:
            *out += U"ffi";
            return;
        case 0xFB04:
            *out += U"ffl";
            return;
        default:
            out->push_back(c);
    }
}

std::u32string Decode(const std::string& utf8) {
    std::u32string out;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = utf8[i];
        // The lead byte's high bits give the sequence length: 0xE4 has top nibble 1110 (14), so n
        // is 3. A stray continuation byte or a byte of 0xF8 and above gives 0.
        const int n = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 0;
        bool valid = n > 0 && i + n <= utf8.size();
        // The mask keeps the lead byte's payload bits: for n = 3 it is 0xFF >> 4 = 0x0F.
        char32_t cp = n == 1 ? c : c & (0xFF >> (n + 1));
        for (int k = 1; valid && k < n; ++k) {
            const unsigned char t = utf8[i + k];
            valid = (t & 0xC0) == 0x80;
            cp = (cp << 6) | (t & 0x3F);
        }
        // A bad or truncated sequence yields its lead byte as one code point and advances a single
        // byte, so the bytes after it are decoded afresh.
        if (!valid) {
            out.push_back(c);
            ++i;
        } else {
            out.push_back(cp);
            i += n;
        }
    }
    return out;
}

char32_t FoldCase(char32_t c) {
    // ASCII capitals and Latin-1 capitals 0xC0 to 0xDE, except the multiplication sign 0xD7,
    // become lower case by adding 32: 0xC9 becomes 0xE9.
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    return c;
}

std::vector<std::u32string> Words(const std::string& utf8) {
    std::vector<std::u32string> words;
    std::u32string word;
    // Normalise leaves exactly one space between words and none at either end, so splitting at U'
    // ' is enough.
    for (char32_t c : Normalise(utf8)) {
        if (c == U' ') {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word.push_back(FoldCase(c));
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

}  // namespace

std::u32string Normalise(const std::string& utf8) {
    std::u32string out;
    bool space = false;
    const std::u32string text = Decode(utf8);
    for (size_t i = 0; i < text.size(); ++i) {
        const char32_t c = text[i];
        if (IsSpace(c)) {
            // The flag is set only after output has begun, which drops leading white space;
            // trailing white space sets it but nothing follows to emit it.
            space = !out.empty();
            continue;
        }
        if (space) out.push_back(U' ');
        space = false;
        // The journal lines' truth sets double quotes as TeX does: `` and ''.
        if ((c == U'`' || c == U'\'') && i + 1 < text.size() && text[i + 1] == c) {
            out.push_back(U'"');
            ++i;
            continue;
        }
        AppendFolded(c, &out);
    }
    return out;
}

size_t EditDistance(const std::u32string& a, const std::u32string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        // One row is kept; diag holds the previous row's value at j-1 before it is overwritten.
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t up = row[j];
            // Deletion, insertion or substitution, the last free when the code points are equal.
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (a[i - 1] != b[j - 1])});
            diag = up;
        }
    }
    return row[b.size()];
}

WordMatch MatchWords(const std::string& truthUtf8, const std::string& readUtf8) {
    WordMatch m;
    std::map<std::u32string, size_t> truth;
    for (auto& w : Words(truthUtf8)) {
        ++truth[w];
        ++m.truthWords;
    }
    for (auto& w : Words(readUtf8)) {
        ++m.readWords;
        auto it = truth.find(w);
        // Each read word uses up one truth count: truth "a a b" and read "a a a" give 2 matched.
        if (it != truth.end() && it->second > 0) {
            --it->second;
            ++m.matched;
        }
    }
    return m;
}

std::string ReceiptTruth(const std::string& csv) {
    std::istringstream in(csv);
    std::string line, out;
    while (std::getline(in, line)) {
        size_t at = 0;
        // Skips past the eighth comma; the rest of the line, commas included, is the text field. A
        // line with fewer than eight commas is dropped.
        for (int commas = 0; commas < 8 && at != std::string::npos; ++commas) {
            at = line.find(',', at);
            if (at != std::string::npos) ++at;
        }
        if (at == std::string::npos) continue;
        out += line.substr(at);
        out += '\n';
    }
    return out;
}

std::string FormTruth(const std::string& json) {
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Unparseable JSON yields empty truth.
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) return {};
    std::string out;
    for (const Json::Value& segment : root["document"]) {
        for (const Json::Value& word : segment["words"]) {
            const std::string text = word["text"].asString();
            // Logos and unreadable marks are labelled, not transcribed.
            if (text.empty() || text.find("<unk>") != std::string::npos) continue;
            out += text;
            out += ' ';
        }
        // Every segment ends a line, even one with no kept words; the trailing space per word is
        // dropped later by Normalise.
        out += '\n';
    }
    return out;
}

}  // namespace realscan
