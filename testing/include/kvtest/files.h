// Whole-file reads and writes for tests and benches that set up or check
// small files: a whole file, how often a word stands in a text, GB text as
// UTF-8.
#pragma once

#include <iconv.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace kvtest {

inline void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// The file's bytes; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

// Occurrences of `word` in `text`, overlapping ones included.
inline int count_of(const std::string& text, const std::string& word) {
    int n = 0;
    for (size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++n;
    return n;
}

// GB (GBK) bytes as UTF-8; a sequence iconv cannot convert ends the text.
inline std::string utf8_of_gb(const std::string& gb) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    std::string out(gb.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(gb.data());
    size_t inLeft = gb.size();
    char* at = out.data();
    size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &at, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

}  // namespace kvtest
