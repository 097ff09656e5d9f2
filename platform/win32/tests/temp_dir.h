// The shared temporary folder, and small file helpers of the platform tests.
#pragma once

#include <unistd.h>

#include <fstream>
#include <string>

#include "kvtest/environment.h"

namespace win32_test {

using TempDir = kvtest::TempDir;

inline void write_text(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

}  // namespace win32_test
