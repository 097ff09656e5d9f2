// The class-id space of the Chinese model and the tables derived from it:
// code tables, fold maps, context codes and bigrams.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace chinese_model {

inline constexpr int kClassCount = 9828;

struct ClassSpaceInputs {
    std::string tsCharacters;  // opencc traditional->simplified characters, text form
    std::string stCharacters;  // opencc simplified->traditional characters, text form
    std::string jiebaDict;     // word frequency list: word freq tag
};

struct ClassSpace {
    std::vector<uint32_t> codepoint;  // character each class stands for (0 none)
    std::vector<uint16_t> gb, big5, unicode, context;
    std::vector<uint16_t> foldMap;          // 6721..8794
    std::vector<uint16_t> traditionalFold;  // 6722..9577
    std::vector<int16_t> bigramFirst;
    std::vector<uint16_t> bigramNext;
    int bigramPairs = 0;
    std::vector<int> relocatedGbLevel2;  // GB level-2 characters placed at 8795 on (codepoints)
};

// Builds everything from the codecs and the data files. Returns an empty
// string on success, else a message.
std::string BuildClassSpace(const ClassSpaceInputs& in, ClassSpace* out);

// Encodes one character in a code page; returns the bytes (empty when the
// character has no code there).
std::string EncodeChar(uint32_t cp, const char* charset);
uint32_t DecodeChars(const std::string& bytes, const char* charset);

}  // namespace chinese_model
