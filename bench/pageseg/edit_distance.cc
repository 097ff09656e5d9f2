// Levenshtein distance between two UTF-8 text files, over code points:
//   edit_distance TRUTH READ   prints "distance truth_length"
// (real_pages.py collapses white space before it writes the files).
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// UTF-8 to code points by lead-byte length, as in the masks shown: E4 B8 AD gives 0x4 → 0x138 →
// U+4E2D. Unlike a white-space-free comparison, every character counts here, spaces included.
std::u32string Decode(const std::string& s) {
    std::u32string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        char32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; k < n && i + size_t(k) < s.size(); ++k)
            v = (v << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(v);
        i += size_t(n);
    }
    return out;
}

std::string Read(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: edit_distance TRUTH READ\n");
        return 2;
    }
    const std::u32string a = Decode(Read(argv[1])), b = Decode(Read(argv[2]));
    // Two rows are swapped after each i, so after the loop `prev` holds the last row. An empty
    // TRUTH leaves the first row, which gives a distance of |READ|.
    std::vector<int> prev(b.size() + 1), cur(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) prev[j] = int(j);
    for (size_t i = 1; i <= a.size(); ++i) {
        cur[0] = int(i);
        for (size_t j = 1; j <= b.size(); ++j)
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (a[i - 1] != b[j - 1])});
        std::swap(prev, cur);
    }
    // The truth length is in code points, so CER is the distance divided by it.
    std::printf("%d %zu\n", prev[b.size()], a.size());
    return 0;
}
