// Test helpers: small JPEG files, zip packages built entry by entry (for
// packages the writer would never make), and wide strings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "kvtest/environment.h"
#include "kvtest/files.h"

namespace ofdtest {

// A grey JPEG of the given size with a gradient, encoded with libjpeg.
std::string MakeJpeg(int width, int height);
// A zip archive holding the given entries (name -> bytes).
std::string MakeZip(const std::map<std::string, std::string>& entries);
// UTF-8 to the UTF-16 fixdoc takes.
std::u16string Wide(const std::string& utf8);

}  // namespace ofdtest
