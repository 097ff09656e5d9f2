// A language database blob written section by section for the loader tests,
// in the loader's layout: 32-bit little-endian counts, sections padded to
// four bytes.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace latin_test {

struct DbBlobWriter {
    static constexpr size_t kAlignment = 4;
    std::vector<uint8_t> bytes;

    void Int(int32_t v) {
        uint8_t b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        bytes.insert(bytes.end(), b, b + sizeof v);
    }
    void Pad() {
        while (bytes.size() % kAlignment) bytes.push_back(0);
    }
    // The database's file name, as its first section.
    void Name(const std::string& name) {
        Int(static_cast<int32_t>(name.size()));
        bytes.insert(bytes.end(), name.begin(), name.end());
        Pad();
    }
    // The narrow-glyph list, the last section.
    void Narrow(const std::vector<int16_t>& list) {
        Int(static_cast<int32_t>(list.size()));
        for (int16_t v : list) {
            bytes.push_back(static_cast<uint8_t>(v & 0xFF));
            bytes.push_back(static_cast<uint8_t>(v >> 8));
        }
        Pad();
    }
};

}  // namespace latin_test
