// Small pieces the accuracy and speed programs share: comma-separated option
// values, the calling thread's CPU time, percentiles, and UTF-8 text of code
// points.
#pragma once

#include <time.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// "a,b,c" -> {"a", "b", "c"}.
inline std::vector<std::string> SplitList(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(item);
    return out;
}

// CPU time of this thread: the figure stays honest on a busy machine.
inline double ThreadSeconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

// The p-th percentile of `v` (sorted in place), -1 for none.
inline int Percentile(std::vector<int>& v, int p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, v.size() * p / 100)];
}

// UTF-8 of code points of the Basic Multilingual Plane.
inline void AppendUtf8(std::string* out, char32_t c) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

inline std::string Utf8(char32_t c) {
    std::string out;
    AppendUtf8(&out, c);
    return out;
}

inline std::string Utf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) AppendUtf8(&out, c);
    return out;
}

}  // namespace bench
