// Class-id space of the Chinese model: GB 2312 level 1 in code order, level 2
// in code order less its rarest characters, the BIG5 level-1 hanzi missing
// from GB 2312 in BIG5 order, then further frequent characters; ASCII, CJK
// punctuation and a second letter/digit set. Code tables come from the
// codecs (iconv), folds from opencc's character tables, bigrams from the word
// frequencies of jieba's dictionary.
#include "class_space.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <unordered_map>

namespace chinese_model {
namespace {

// The ranges are contiguous: each End is the next range's first id. ASCII 33..126 takes 94 ids
// (9578..9671), CJK punctuation 92 (9672..9763), and the second set starts at 9764. 8795 - 6722 =
// 2073, which matches kBig5OnlyCount.
constexpr int kGbLevel1End = 3755;  // ids 0..3754
constexpr int kGbLevel2End = 6722;  // ids 3755..6721
constexpr int kBig5OnlyEnd = 8795;  // ids 6722..8794
constexpr int kFurtherEnd = 9578;   // ids 8795..9577
constexpr int kAsciiFirst = 9578;
constexpr int kCjkFirst = 9672;
constexpr int kCjkEnd = 9764;
constexpr int kSecondSetFirst = 9764;
constexpr int kBigramKeys = 32256;
constexpr int kBig5OnlyCount = 2073;

// Half-width classes whose code-table entries are full-width forms.
constexpr std::pair<int, uint32_t> kFullWidthAscii[] = {
    {9578, 0xFF01}, {9582, 0xFF05}, {9585, 0xFF08}, {9586, 0xFF09}, {9589, 0xFF0C}, {9591, 0xFF0E},
    {9592, 0xFF0F}, {9603, 0xFF1A}, {9604, 0xFF1B}, {9608, 0xFF1F}, {9641, 0x3001},
};

// CJK punctuation ids that the recogniser's rules name.
constexpr std::pair<int, uint32_t> kNamedCjk[] = {
    {9673, 0x2026}, {9674, 0x201C}, {9675, 0x201D}, {9678, 0x300E}, {9679, 0x300F},
    {9720, 0x3002}, {9721, 0x2018}, {9722, 0x2019}, {9723, 0xFF1A}, {9727, 0xFF0C},
    {9732, 0x3010}, {9733, 0x3011}, {9739, 0x2248}, {9740, 0x223D}, {9742, 0x2260},
    {9754, 0x3010}, {9755, 0x3011}, {9760, 0x300C}, {9761, 0x300D}, {9762, 0x300E},
};
// GB row-1 symbols left out of the CJK range (no room; rare in documents).
constexpr uint32_t kDroppedSymbols[] = {0x3013, 0x00A4, 0xFFE0, 0x2642, 0x2640, 0x3001};

// Converters are cached: opening one costs far more than a conversion.
struct ConverterCache {
    // Keyed by (to, from) names. A failed iconv_open is stored as (iconv_t)-1 so the failure is
    // remembered rather than retried, and the destructor skips it.
    std::map<std::pair<std::string, std::string>, iconv_t> open;
    ~ConverterCache() {
        for (auto& [names, cd] : open)
            if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    }
};

std::string Convert(const std::string& in, const char* to, const char* from) {
    static ConverterCache converters;
    auto& cache = converters.open;
    auto it = cache.find({to, from});
    if (it == cache.end())
        it = cache.emplace(std::make_pair(std::string(to), std::string(from)), iconv_open(to, from))
                 .first;
    iconv_t cd = it->second;
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Resets the shift state, which the cached converter carries over from its last use.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    // A copy, because iconv takes a non-const input pointer.
    std::string src = in;
    // 64 bytes suffice for the single characters converted here; longer output fails and returns
    // empty.
    char out[64];
    char* inPtr = src.data();
    size_t inLeft = src.size();
    char* outPtr = out;
    size_t outLeft = sizeof(out);
    const size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // A failed or partial conversion gives an empty string, which callers read as "no code in this
    // charset".
    if (r == static_cast<size_t>(-1) || inLeft != 0) return {};
    return std::string(out, outPtr);
}

// First byte low, second byte high: bytes 0xB0 0xA1 give 0xA1B0. A single byte goes into the high
// byte (0x41 gives 0x4100), and any other length gives 0, meaning no code.
uint16_t PackCode(const std::string& bytes) {
    if (bytes.size() == 1) return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) << 8);
    if (bytes.size() == 2) {
        return static_cast<uint16_t>(static_cast<uint8_t>(bytes[0]) |
                                     (static_cast<uint8_t>(bytes[1]) << 8));
    }
    return 0;
}

std::vector<uint32_t> Utf8ToCodepoints(const std::string& s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        const uint8_t c = static_cast<uint8_t>(s[i]);
        // The lead byte sets the length. A byte that cannot lead a sequence, or a sequence running
        // past the end, is skipped one byte at a time.
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) {
            ++i;
            continue;
        }
        // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
        // Example: E4 B8 80 gives 4, then (4<<6)|0x38 = 0x138, then 0x138<<6 = 0x4E00.
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        for (int k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<uint8_t>(s[i + k]) & 0x3F);
        out.push_back(cp);
        i += len;
    }
    return out;
}

// opencc text dictionary: "key<TAB>value value ..."; keeps the first value.
std::string ReadFirstMapping(const std::string& path, std::unordered_map<uint32_t, uint32_t>* map) {
    std::ifstream f(path);
    if (!f) return "cannot read " + path;
    std::string line;
    while (std::getline(f, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const auto key = Utf8ToCodepoints(line.substr(0, tab));
        const auto val = Utf8ToCodepoints(line.substr(tab + 1));
        // Only single-character keys are kept. emplace keeps the first line for a repeated key,
        // and val[0] is the first character of the first value.
        if (key.size() == 1 && !val.empty()) map->emplace(key[0], val[0]);
    }
    return {};
}

// Only the basic unified block U+4E00..U+9FFF counts; extension blocks never do.
bool IsHan(uint32_t cp) { return cp >= 0x4E00 && cp <= 0x9FFF; }

}  // namespace

// Lays out the code point as four little-endian bytes (UTF-32LE) and converts; empty when
// `charset` cannot encode it.
std::string EncodeChar(uint32_t cp, const char* charset) {
    std::string u(4, '\0');
    for (int i = 0; i < 4; ++i) u[i] = static_cast<char>((cp >> (8 * i)) & 0xFF);
    return Convert(u, charset, "UTF-32LE");
}

// The bytes must decode to exactly one code point; anything else gives 0, which callers treat as
// "no character".
uint32_t DecodeChars(const std::string& bytes, const char* charset) {
    const std::string u = Convert(bytes, "UTF-32LE", charset);
    if (u.size() != 4) return 0;
    uint32_t cp = 0;
    for (int i = 3; i >= 0; --i) cp = (cp << 8) | static_cast<uint8_t>(u[i]);
    return cp;
}

namespace {

using CharFrequencies = std::unordered_map<uint32_t, double>;
using WordList = std::vector<std::pair<std::vector<uint32_t>, double>>;

// Character frequencies of the word list, and its words of two characters
// or more with their frequencies.
std::string ReadWordFrequencies(const std::string& path, CharFrequencies* charFreq,
                                WordList* words) {
    std::ifstream f(path);
    if (!f) return "cannot read " + path;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream ls(line);
        std::string word;
        double freq = 0;
        // Lines that do not start with a word and a number are skipped. Each occurrence of a
        // character adds the word's frequency, so a character's total sums over all words
        // containing it.
        if (!(ls >> word >> freq)) continue;
        auto cps = Utf8ToCodepoints(word);
        for (uint32_t cp : cps) (*charFreq)[cp] += freq;
        if (cps.size() >= 2) words->emplace_back(std::move(cps), freq);
    }
    return {};
}

// Places the hanzi classes and remembers which characters have a class.
struct HanziPlacer {
    // placed collects every code point given an id by the hanzi steps; PlaceBig5Only and
    // PlaceFurther use it to skip characters already placed.
    ClassSpace& s;
    std::set<uint32_t> placed;

    void Place(int id, uint32_t cp) {
        s.codepoint[id] = cp;
        placed.insert(cp);
    }

    // GB 2312 level 1: id = (row - 16) * 94 + cell - 1. Level 2: 3008
    // characters for 2967 places; the rarest move behind the BIG5 set.
    std::string PlaceGb2312(CharFrequencies& charFreq) {
        // Lead byte 0xA0 + row, trail byte 0xA0 + cell: row 16 cell 1 gives id 0, and row 17 cell
        // 1 gives id 94. Cells that do not decode leave their id unset.
        for (int row = 16; row <= 55; ++row) {
            for (int cell = 1; cell <= 94; ++cell) {
                const std::string b{static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
                const uint32_t cp = DecodeChars(b, "GB2312");
                if (cp) Place((row - 16) * 94 + cell - 1, cp);
            }
        }
        std::vector<uint32_t> level2;
        for (int row = 56; row <= 87; ++row) {
            for (int cell = 1; cell <= 94; ++cell) {
                const std::string b{static_cast<char>(0xA0 + row), static_cast<char>(0xA0 + cell)};
                if (uint32_t cp = DecodeChars(b, "GB2312")) level2.push_back(cp);
            }
        }
        // level2Room is 6722 - 3755 = 2967; the surplus, level2.size() - 2967, moves out.
        const size_t level2Room = kGbLevel2End - kGbLevel1End;
        std::vector<size_t> order(level2.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = i;
        // charFreq[] inserts 0 for characters the dictionary lacks, which is why charFreq is
        // non-const. The stable sort orders by rising frequency with ties kept in code order, so
        // the first surplus indexes are the rarest characters.
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return charFreq[level2[a]] < charFreq[level2[b]];
        });
        std::set<size_t> relocated(order.begin(), order.begin() + (level2.size() - level2Room));
        // Kept level-2 characters fill ids from 3755 in code order, closing the gaps left by the
        // relocated ones.
        int next = kGbLevel1End;
        for (size_t i = 0; i < level2.size(); ++i) {
            if (relocated.count(i)) {
                s.relocatedGbLevel2.push_back(static_cast<int>(level2[i]));
            } else {
                Place(next++, level2[i]);
            }
        }
        if (next != kGbLevel2End) return "GB 2312 level 2 does not fill its ids";
        return {};
    }

    // BIG5 level-1 hanzi (A440..C67E) that GB 2312 lacks, in BIG5 order.
    std::string PlaceBig5Only() {
        // Relocated level-2 characters count as GB 2312 here even though they are not placed yet,
        // so they are never taken as BIG5-only.
        std::set<uint32_t> gbSet(placed);
        for (uint32_t cp : s.relocatedGbLevel2) gbSet.insert(cp);
        int next = kGbLevel2End;
        for (int lead = 0xA4; lead <= 0xC6; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                // Valid trail bytes are 0x40..0x7E and 0xA1..0xFE. Lead 0xC6 stops after 0x7E,
                // making C67E the last code read.
                if (trail > 0x7E && trail < 0xA1) continue;
                if (lead == 0xC6 && trail > 0x7E) break;
                const std::string b{static_cast<char>(lead), static_cast<char>(trail)};
                const uint32_t cp = DecodeChars(b, "BIG5");
                if (!cp || !IsHan(cp) || gbSet.count(cp)) continue;
                if (next >= kBig5OnlyEnd) return "more BIG5-only hanzi than ids";
                Place(next++, cp);
            }
        }
        if (next - kGbLevel2End != kBig5OnlyCount) return "BIG5-only hanzi count is not 2073";
        return {};
    }

    // Further characters: the relocated level-2 ones, then the most frequent
    // GBK hanzi not yet placed.
    std::string PlaceFurther(const CharFrequencies& charFreq) {
        int next = kBig5OnlyEnd;
        // Relocated characters take ids from 8795 onward, before any frequency-ranked character.
        for (uint32_t cp : s.relocatedGbLevel2) Place(next++, cp);
        std::vector<std::pair<double, uint32_t>> frequent;
        for (auto& [cp, f] : charFreq) {
            if (IsHan(cp) && !placed.count(cp) && !EncodeChar(cp, "CP936").empty()) {
                // The key is negated so that the ascending sort ranks by falling frequency, with
                // ties broken by lower code point. Only characters CP936 can encode qualify.
                frequent.emplace_back(-f, cp);
            }
        }
        std::sort(frequent.begin(), frequent.end());
        for (size_t i = 0; next < kFurtherEnd && i < frequent.size(); ++i)
            Place(next++, frequent[i].second);
        if (next != kFurtherEnd) return "not enough further characters";
        return {};
    }
};

// ASCII, CJK punctuation and the second letter/digit set.
std::string PlaceSymbols(ClassSpace* out) {
    ClassSpace& s = *out;
    // ASCII 33..126; the grave accent's place holds the ideographic comma.
    for (int c = 33; c <= 126; ++c) s.codepoint[kAsciiFirst + c - 33] = c == '`' ? 0x3001 : c;
    // CJK punctuation: the named ids, then GB row-1 symbols in code order.
    std::set<uint32_t> cjkUsed;
    // Named ids are set first; the row-1 loop then fills only the ids left empty around them.
    // cjkUsed keeps a code point named twice from being placed again.
    for (auto [id, cp] : kNamedCjk) {
        s.codepoint[id] = cp;
        cjkUsed.insert(cp);
    }
    int slot = kCjkFirst;
    // Row 0xA1, cells 2..94. slot only moves forward, so row-1 symbols land in code order in the
    // free ids.
    for (int cell = 2; cell <= 94; ++cell) {
        const uint32_t cp = DecodeChars(
            std::string{static_cast<char>(0xA1), static_cast<char>(0xA0 + cell)}, "GB2312");
        if (!cp || cjkUsed.count(cp) ||
            std::find(std::begin(kDroppedSymbols), std::end(kDroppedSymbols), cp) !=
                std::end(kDroppedSymbols)) {
            continue;
        }
        while (slot < kCjkEnd && s.codepoint[slot] != 0) ++slot;
        if (slot >= kCjkEnd) return "CJK symbol range overflows";
        s.codepoint[slot] = cp;
    }
    // All 92 ids must be filled; an empty one would leave a class without a character.
    for (int id = kCjkFirst; id < kCjkEnd; ++id) {
        if (!s.codepoint[id]) return "CJK symbol range has a gap";
    }
    // Second set: full-width capitals, small letters, digits, middle dot, dash.
    for (int i = 0; i < 26; ++i) {
        // Capitals take ids 9764..9789, small letters 9790..9815, and digits 9816..9825 (next
        // loop), leaving 9826 and 9827 for the two set below.
        s.codepoint[kSecondSetFirst + i] = 0xFF21 + i;
        s.codepoint[kSecondSetFirst + 26 + i] = 0xFF41 + i;
    }
    for (int i = 0; i < 10; ++i) s.codepoint[kSecondSetFirst + 52 + i] = 0xFF10 + i;
    s.codepoint[9826] = 0x00B7;
    s.codepoint[9827] = 0x2014;
    return {};
}

// The GB, BIG5 and Unicode code of every class.
std::string FillCodeTables(const std::unordered_map<uint32_t, uint32_t>& s2t, ClassSpace* out) {
    ClassSpace& s = *out;
    s.gb.assign(kClassCount, 0);
    s.big5.assign(kClassCount, 0);
    s.unicode.assign(kClassCount, 0);
    for (int id = 0; id < kClassCount; ++id) {
        uint32_t cp = s.codepoint[id];
        // The Unicode table holds 16 bits, so a code point above U+FFFF is stored as 0.
        s.unicode[id] = static_cast<uint16_t>(cp <= 0xFFFF ? cp : 0);
        uint32_t gbCp = cp, big5Cp = cp;
        // ASCII classes encode the byte 33 + offset, not their codepoint, unless kFullWidthAscii
        // lists them. Example: id 9641 would encode 96, but the table gives 0x3001.
        if (id >= kAsciiFirst && id < kCjkFirst) {
            gbCp = big5Cp = static_cast<uint32_t>(33 + id - kAsciiFirst);
            for (auto [fid, fcp] : kFullWidthAscii) {
                if (fid == id) gbCp = big5Cp = fcp;
            }
        }
        // GB2312 is tried first and CP936 covers characters beyond it.
        std::string g = EncodeChar(gbCp, "GB2312");
        if (g.empty()) g = EncodeChar(gbCp, "CP936");
        s.gb[id] = PackCode(g);
        std::string b = EncodeChar(big5Cp, "CP950");
        // When CP950 lacks a hanzi class's character, its simplified-to-traditional counterpart is
        // tried; other classes may keep a BIG5 code of 0.
        if (b.empty() && id < kFurtherEnd) {
            auto it = s2t.find(cp);
            if (it != s2t.end()) b = EncodeChar(it->second, "CP950");
        }
        s.big5[id] = PackCode(b);
        // A GB code is required for every class, whereas a BIG5 code of 0 is allowed.
        if (s.gb[id] == 0) return "class " + std::to_string(id) + " has no GB code";
    }
    return {};
}

// Fold maps: traditional classes to their simplified classes; and context
// codes: the GB code of the common (folded) form.
void FillFolds(const std::unordered_map<uint32_t, uint32_t>& t2s,
               const std::map<uint32_t, int>& idOf, ClassSpace* out) {
    ClassSpace& s = *out;
    // Maps a class to the class of its simplified form, or to itself when there is no mapping or
    // the target has no class.
    auto foldOf = [&](int id) {
        auto it = t2s.find(s.codepoint[id]);
        if (it == t2s.end()) return id;
        auto target = idOf.find(it->second);
        return target == idOf.end() ? id : target->second;
    };
    // 2074 entries: entry 0 holds 6721, and entry id - 6721 holds the fold of id for ids
    // 6722..8794 (id 6722 is entry 1).
    s.foldMap.assign(8794 - 6721 + 1, 0);
    s.foldMap[0] = 6721;
    for (int id = 6722; id <= 8794; ++id) s.foldMap[id - 6721] = static_cast<uint16_t>(foldOf(id));
    // Indexed by id - 6722, covering the BIG5-only and further ranges (2856 ids).
    s.traditionalFold.assign(9577 - 6722 + 1, 0);
    for (int id = 6722; id <= 9577; ++id)
        s.traditionalFold[id - 6722] = static_cast<uint16_t>(foldOf(id));
    s.context.assign(kClassCount, 0);
    for (int id = 0; id < kClassCount; ++id) {
        // Classes in 6722..9577 take the GB code of their folded class; all others keep their own,
        // which is why FillCodeTables must run first.
        const int common = (id >= 6722 && id <= 9577) ? s.traditionalFold[id - 6722] : id;
        s.context[id] = s.gb[common];
    }
}

// Bigrams: adjacent characters inside dictionary words, by summed word
// frequency, as many as the successor table holds.
void FillBigrams(const WordList& words, const std::map<uint32_t, int>& idOf, ClassSpace* out) {
    ClassSpace& s = *out;
    auto keyOf = [&](int id) {
        const uint16_t v = s.context[id];
        // The first code byte, with its top bit dropped, becomes the high byte and the second byte
        // the low one. Example: v = 0xA1B0 gives (0x30<<8)|0xA1 = 12449. A context of 0 gives key
        // 0, which is skipped below.
        return ((v & 0x7F) << 8) | (v >> 8);
    };
    std::map<std::pair<int, int>, double> pairWeight;
    for (auto& [cps, freq] : words) {
        for (size_t i = 0; i + 1 < cps.size(); ++i) {
            auto a = idOf.find(cps[i]), b = idOf.find(cps[i + 1]);
            if (a == idOf.end() || b == idOf.end()) continue;
            const int ka = keyOf(a->second), kb = keyOf(b->second);
            if (ka < 1 || ka >= kBigramKeys || kb < 1 || kb >= kBigramKeys) continue;
            // Weights add up across words and across repeats within a word.
            pairWeight[{ka, kb}] += freq;
        }
    }
    std::vector<std::pair<double, std::pair<int, int>>> ranked;
    for (auto& [k, w] : pairWeight) ranked.emplace_back(-w, k);
    std::sort(ranked.begin(), ranked.end());
    std::map<int, std::vector<int>> lists;
    int used = 0;
    for (auto& [w, k] : ranked) {
        // A new first key costs a successor slot plus its 0xFFFF terminator, and each further
        // successor costs 1, so bigramNext never exceeds kBigramKeys. A pair that does not fit is
        // skipped, but a later one-slot pair may still fit.
        const int cost = lists.count(k.first) ? 1 : 2;
        if (used + cost > kBigramKeys) continue;
        lists[k.first].push_back(k.second);
        used += cost;
        ++s.bigramPairs;
    }
    // -1 marks a key with no list; every pos stays below 32256, so it fits in int16_t.
    s.bigramFirst.assign(kBigramKeys, -1);
    s.bigramNext.assign(kBigramKeys, 0xFFFF);
    int pos = 0;
    // Lists are laid out by ascending key with successors sorted. Example: a first key with
    // successors 5 and 9 fills 5, 9, 0xFFFF, and the next list starts three entries later.
    for (auto& [key, succ] : lists) {
        std::sort(succ.begin(), succ.end());
        s.bigramFirst[key] = static_cast<int16_t>(pos);
        for (int k : succ) s.bigramNext[pos++] = static_cast<uint16_t>(k);
        s.bigramNext[pos++] = 0xFFFF;
    }
}

}  // namespace

std::string BuildClassSpace(const ClassSpaceInputs& in, ClassSpace* out) {
    ClassSpace& s = *out;
    // The output is reset and the first error message is returned; an empty string means success.
    s = ClassSpace{};
    s.codepoint.assign(kClassCount, 0);
    CharFrequencies charFreq;
    WordList words;
    if (auto e = ReadWordFrequencies(in.jiebaDict, &charFreq, &words); !e.empty()) return e;
    std::unordered_map<uint32_t, uint32_t> t2s, s2t;
    if (auto e = ReadFirstMapping(in.tsCharacters, &t2s); !e.empty()) return e;
    if (auto e = ReadFirstMapping(in.stCharacters, &s2t); !e.empty()) return e;

    // The order is required: hanzi before symbols, the code tables before the folds (context reads
    // gb), and the folds before the bigrams (keyOf reads context).
    HanziPlacer placer{s, {}};
    if (auto e = placer.PlaceGb2312(charFreq); !e.empty()) return e;
    if (auto e = placer.PlaceBig5Only(); !e.empty()) return e;
    if (auto e = placer.PlaceFurther(charFreq); !e.empty()) return e;
    if (auto e = PlaceSymbols(&s); !e.empty()) return e;

    std::map<uint32_t, int> idOf;
    // Iterating down from 9577 lets the lowest id win for a code point placed twice. Symbol
    // classes are left out of idOf.
    for (int id = kFurtherEnd - 1; id >= 0; --id) idOf[s.codepoint[id]] = id;
    if (auto e = FillCodeTables(s2t, &s); !e.empty()) return e;
    FillFolds(t2s, idOf, &s);
    FillBigrams(words, idOf, &s);
    return {};
}

}  // namespace chinese_model
