// latin_lexicon_gen: builds the English word lexicon that glyphcore embeds, a
// double-array trie over 26 letter codes.
//
// Method: the words (lower-case a-z only) are sorted into a plain trie; the
// nodes are then placed breadth-first, each node's children getting the
// lowest base >= 1 at which every child cell (base + letter code) is free.
// The root sits in cell 0 with base 1. A node without children gets base -1
// and is a word end. Same word list, same bytes.
//
// With --names it writes the names lexicon instead: the capitalised words of
// the lists (a capital, then two or more lower-case letters), folded to lower
// case.
//
// Usage: latin_lexicon_gen [--names] WORDLIST... OUT.bin   (see README.md)
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

// Letter codes of a..z.
constexpr int kLetterCode[26] = {0, 6, 7,  9,  10, 24, 3,  1,  11, 23, 8,  14, 12,
                                 5, 4, 21, 22, 2,  18, 13, 17, 16, 19, 25, 15, 20};
constexpr int kLetters = 26;
constexpr int kRootBase = 1;
constexpr int kLeafBase = -1;
constexpr int kFreeCheck = -1;
constexpr char kMagic[8] = {'K', 'V', 'L', 'E', 'X', 'I', 'C', '1'};

struct Node {
    std::map<int, int> children;  // letter code -> node index
    bool end = false;
};

struct Cell {
    int32_t base = 0, check = kFreeCheck, end = 0;
};

// Roman numerals written with i, v, x and l alone (ii, xiv, lxvii): thin
// strokes misread as i, l and v would pass for them as words.
bool StrokeNumeral(const std::string& w) {
    static const std::regex numeral("(xl|l?x{0,3})(ix|iv|v?i{0,3})");
    return std::regex_match(w, numeral);
}

bool Usable(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c < 'a' || c > 'z') return false;
    // Single letters other than the article would let every stray letter pass.
    return (w.size() > 1 && !StrokeNumeral(w)) || w == "a";
}

// A name: a capital and at least two small letters ("Adana", not "Al" or
// "AT&T"); shorter ones would let a capital and a stray glyph pass.
constexpr size_t kMinNameLetters = 3;

bool UsableName(std::string* w) {
    if (w->size() < kMinNameLetters || (*w)[0] < 'A' || (*w)[0] > 'Z') return false;
    for (size_t i = 1; i < w->size(); ++i)
        if ((*w)[i] < 'a' || (*w)[i] > 'z') return false;
    (*w)[0] = static_cast<char>((*w)[0] - 'A' + 'a');
    return true;
}

void PutU32(std::ofstream& out, uint32_t v) {
    const char b[4] = {char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff),
                       char((v >> 24) & 0xff)};
    out.write(b, 4);
}

}  // namespace

int main(int argc, char** argv) {
    const bool names = argc > 1 && std::string(argv[1]) == "--names";
    const int firstList = names ? 2 : 1;
    if (argc < firstList + 2) {
        std::cerr << "usage: latin_lexicon_gen [--names] WORDLIST... OUT.bin\n";
        return 2;
    }
    const char* outPath = argv[argc - 1];
    std::vector<std::string> words;
    for (int i = firstList; i + 1 < argc; ++i) {
        std::ifstream in(argv[i]);
        if (!in) {
            std::cerr << "cannot read " << argv[i] << "\n";
            return 1;
        }
        for (std::string w; std::getline(in, w);)
            if (names ? UsableName(&w) : Usable(w)) words.push_back(w);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());

    std::vector<Node> nodes(1);
    for (const std::string& w : words) {
        int n = 0;
        for (char c : w) {
            const int code = kLetterCode[c - 'a'];
            auto it = nodes[n].children.find(code);
            if (it == nodes[n].children.end()) {
                nodes.push_back(Node{});
                it = nodes[n].children.emplace(code, int(nodes.size()) - 1).first;
            }
            n = it->second;
        }
        nodes[n].end = true;
    }

    std::vector<Cell> cells(1);
    std::vector<int> cellOf(nodes.size(), -1);
    cellOf[0] = 0;
    cells[0].check = kFreeCheck;
    auto ensure = [&](size_t n) {
        if (cells.size() < n) cells.resize(n);
    };
    // Breadth-first placement; a free-cell cursor keeps the first-fit search short.
    std::vector<int> queue{0};
    size_t firstFree = 1;
    for (size_t qi = 0; qi < queue.size(); ++qi) {
        const int n = queue[qi];
        const int s = cellOf[n];
        cells[s].end = nodes[n].end ? 1 : 0;
        if (nodes[n].children.empty()) {
            cells[s].base = kLeafBase;
            continue;
        }
        int base = kRootBase;
        if (n != 0) {
            const int lowest = nodes[n].children.begin()->first;
            base = std::max<int>(kRootBase, int(firstFree) - lowest);
            for (;; ++base) {
                ensure(size_t(base) + kLetters);
                bool fits = true;
                for (const auto& [code, child] : nodes[n].children)
                    if (cells[base + code].check != kFreeCheck || base + code == 0) {
                        fits = false;
                        break;
                    }
                if (fits) break;
            }
        }
        ensure(size_t(base) + kLetters);
        cells[s].base = base;
        for (const auto& [code, child] : nodes[n].children) {
            cells[base + code].check = s;
            cellOf[child] = base + code;
            queue.push_back(child);
        }
        while (firstFree < cells.size() && cells[firstFree].check != kFreeCheck) ++firstFree;
    }
    while (cells.size() > 1 && cells.back().check == kFreeCheck) cells.pop_back();

    std::ofstream out(outPath, std::ios::binary);
    out.write(kMagic, sizeof(kMagic));
    PutU32(out, uint32_t(cells.size()));
    PutU32(out, uint32_t(words.size()));
    for (int c = 0; c < 256; ++c)
        PutU32(out, uint32_t(c >= 'a' && c <= 'z' ? kLetterCode[c - 'a'] : -1));
    for (const Cell& cell : cells) {
        PutU32(out, uint32_t(cell.base));
        PutU32(out, uint32_t(cell.check));
        PutU32(out, uint32_t(cell.end));
    }
    if (!out) {
        std::cerr << "cannot write " << outPath << "\n";
        return 1;
    }
    std::cout << words.size() << " words, " << nodes.size() << " nodes, " << cells.size()
              << " cells\n";
    return 0;
}
