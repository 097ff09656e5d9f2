/*
 * Builds labelled training glyphs from real text and stores them in a binary glyph file.
 * TruthCodes turns a UTF-8 ground-truth text into Windows-1252 codes with whitespace dropped and
 * typographic marks folded to plain ones. AlignedLabels lines these codes up against the codes
 * read from the glyph boxes and labels a box only where the alignment is sure. WriteRealGlyphs and
 * ReadRealGlyphs store and load the labelled glyphs in one little-endian layout.
 */
#include "harvest.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

namespace latin_model {
namespace {

// Eight signature bytes open the file; the terminating zero is never written.
constexpr char kMagic[9] = "KVLREAL1";

// Next code point of a UTF-8 text; a malformed byte is taken as itself
// (ISO-8859-1), so no text is lost to one bad byte.
uint32_t NextCodePoint(const std::string& s, size_t* i) {
    const unsigned char c = static_cast<unsigned char>(s[*i]);
    // The lead byte gives the sequence length; continuation bytes, or anything else such as a
    // stray 0x80..0xBF, give 0 and fall through to the single-byte path.
    const int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len > 1 && *i + len <= s.size()) {
        // Masks the lead byte's payload bits: for "é" (C3 A9), len 2 gives mask 0x1F, so 0x03,
        // then (0x03 << 6) | 0x29 = 0xE9.
        uint32_t v = c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len && ok; ++k) {
            const unsigned char t = static_cast<unsigned char>(s[*i + k]);
            ok = (t & 0xC0) == 0x80;
            v = (v << 6) | (t & 0x3F);
        }
        if (ok) {
            *i += len;
            return v;
        }
    }
    // Also covers a multi-byte lead cut off by the end of the text; only one byte is consumed, so
    // decoding resumes right after it.
    ++*i;
    return c;
}

// Low byte first; GetU16 reads the same order back.
void PutU16(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

int GetU16(const unsigned char* p) { return p[0] | (p[1] << 8); }

}  // namespace

std::vector<int> TruthCodes(const std::string& utf8) {
    std::vector<int> out;
    for (size_t i = 0; i < utf8.size();) {
        // TeX's quotes: two marks set as one double quote.
        if (i + 1 < utf8.size() &&
            (utf8.compare(i, 2, "``") == 0 || utf8.compare(i, 2, "''") == 0)) {
            out.push_back('"');
            i += 2;
            continue;
        }
        // The paired marks are tested on raw bytes before decoding, so two ASCII apostrophes give
        // one double quote, not two single ones.
        const uint32_t cp = NextCodePoint(utf8, &i);
        switch (cp) {
            // Whitespace yields no code, so the truth counts only visible characters.
            case ' ':
            case '\t':
            case '\n':
            case '\r':
                continue;
            case 0x2018:
            case 0x2019:
                out.push_back('\'');
                continue;
            case 0x201C:
            case 0x201D:
                out.push_back('"');
                continue;
            case 0x2013:
            case 0x2014:
                out.push_back('-');
                continue;
            // Each ligature yields two codes, one per letter it joins.
            case 0xFB00:
                out.insert(out.end(), {'f', 'f'});
                continue;
            case 0xFB01:
                out.insert(out.end(), {'f', 'i'});
                continue;
            case 0xFB02:
                out.insert(out.end(), {'f', 'l'});
                continue;
            default:
                out.push_back(UnicodeToCp1252(cp));
        }
    }
    return out;
}

// Levenshtein distance kept in one row; for example, codes "ab" against "b" give 1.
int EditDistance(const std::vector<int>& a, const std::vector<int>& b) {
    std::vector<int> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = static_cast<int>(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1 before it is overwritten.
        int diagonal = row[0];
        row[0] = static_cast<int>(i);
        for (size_t j = 1; j <= b.size(); ++j) {
            const int next =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = row[j];
            row[j] = next;
        }
    }
    return row[b.size()];
}

std::vector<std::pair<int, int>> AlignedLabels(const std::vector<int>& read,
                                               const std::vector<int>& truth) {
    // The whole table is kept, as the walk back needs every cell; it costs (n + 1)(m + 1) ints.
    const size_t n = read.size(), m = truth.size();
    std::vector<int> dp((n + 1) * (m + 1));
    auto at = [m](size_t i, size_t j) { return i * (m + 1) + j; };
    for (size_t i = 0; i <= n; ++i) dp[at(i, 0)] = static_cast<int>(i);
    for (size_t j = 0; j <= m; ++j) dp[at(0, j)] = static_cast<int>(j);
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 1; j <= m; ++j)
            dp[at(i, j)] = std::min({dp[at(i - 1, j)] + 1, dp[at(i, j - 1)] + 1,
                                     dp[at(i - 1, j - 1)] + (read[i - 1] == truth[j - 1] ? 0 : 1)});
    // Walk back; a step on the diagonal first, then a read glyph left over,
    // then a truth character left over.
    struct Step {
        int i, j;  // -1 on the side the step does not take
    };
    std::vector<Step> steps;
    size_t i = n, j = m;
    while (i > 0 || j > 0) {
        if (i > 0 && j > 0 &&
            dp[at(i, j)] == dp[at(i - 1, j - 1)] + (read[i - 1] == truth[j - 1] ? 0 : 1)) {
            steps.push_back({static_cast<int>(--i), static_cast<int>(--j)});
        } else if (i > 0 && dp[at(i, j)] == dp[at(i - 1, j)] + 1) {
            steps.push_back({static_cast<int>(--i), -1});
        } else {
            steps.push_back({-1, static_cast<int>(--j)});
        }
    }
    // The walk runs from the end, so the steps are reversed into reading order.
    std::reverse(steps.begin(), steps.end());
    std::vector<std::pair<int, int>> kept;
    std::vector<Step> stretch;
    auto flush = [&]() {
        // Example: read "rn" against truth "m" walks back to one diagonal step and one leftover
        // read glyph; two reads against one truth drop both boxes.
        size_t reads = 0, truths = 0;
        for (const Step& s : stretch) {
            reads += s.i >= 0;
            truths += s.j >= 0;
        }
        // Unequal lengths: a glyph cut in two, two run together or one lost;
        // no box of the stretch is sure to be one true character.
        if (reads == truths)
            for (const Step& s : stretch)
                if (s.i >= 0 && s.j >= 0 && truth[s.j] >= 0) kept.push_back({s.i, truth[s.j]});
        stretch.clear();
    };
    for (const Step& s : steps) {
        // An exact match ends the pending stretch and is kept at once.
        if (s.i >= 0 && s.j >= 0 && read[s.i] == truth[s.j]) {
            flush();
            // Negative truth codes never become labels, here or in a stretch.
            if (truth[s.j] >= 0) kept.push_back({s.i, truth[s.j]});
        } else {
            stretch.push_back(s);
        }
    }
    // Settles the stretch left after the last exact match.
    flush();
    return kept;
}

bool WriteRealGlyphs(const std::string& path, const std::vector<RealGlyph>& glyphs) {
    // Layout: signature, 32-bit glyph count, then per glyph a 16-bit code, a source byte, 16-bit
    // width and height, and the bitmap bytes.
    std::string out(kMagic, 8);
    const uint32_t count = static_cast<uint32_t>(glyphs.size());
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<char>((count >> (8 * k)) & 0xFF));
    for (const RealGlyph& g : glyphs) {
        PutU16(out, g.code);
        out.push_back(static_cast<char>(g.source));
        PutU16(out, g.glyph.width);
        PutU16(out, g.glyph.height);
        out.append(g.glyph.bits.begin(), g.glyph.bits.end());
    }
    std::ofstream f(path, std::ios::binary);
    f.write(out.data(), static_cast<std::streamsize>(out.size()));
    // True only if opening and writing left the stream without failure.
    return static_cast<bool>(f);
}

// Returns an empty string on success and a message otherwise; glyphs are appended to *out, and
// those read before an error stay there.
std::string ReadRealGlyphs(const std::string& path, std::vector<RealGlyph>* out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return "cannot read " + path;
    const std::string data((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const auto* p = reinterpret_cast<const unsigned char*>(data.data());
    if (data.size() < 12 || std::memcmp(p, kMagic, 8) != 0) return path + ": not a glyph file";
    const uint32_t count =
        p[8] | (p[9] << 8) | (p[10] << 16) | (static_cast<uint32_t>(p[11]) << 24);
    size_t at = 12;
    for (uint32_t k = 0; k < count; ++k) {
        // at never passes data.size(), so the subtraction cannot wrap.
        if (data.size() - at < 7) return path + ": cut short";
        RealGlyph g;
        g.code = GetU16(p + at);
        g.source = p[at + 2];
        g.glyph.width = GetU16(p + at + 3);
        g.glyph.height = GetU16(p + at + 5);
        at += 7;
        // Rows are padded to whole bytes: width 10 and height 12 give 2 × 12 = 24 bytes.
        const size_t bytes = static_cast<size_t>((g.glyph.width + 7) / 8) * g.glyph.height;
        if (g.glyph.width == 0 || g.glyph.height == 0 || data.size() - at < bytes)
            return path + ": cut short";
        g.glyph.bits.assign(p + at, p + at + bytes);
        at += bytes;
        out->push_back(std::move(g));
    }
    // Trailing bytes reject the file even when every counted glyph was read.
    if (at != data.size()) return path + ": bytes after the last glyph";
    return {};
}

}  // namespace latin_model
