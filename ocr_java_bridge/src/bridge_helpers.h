// Plain C++ helpers of the Java bridge: where the SDK front lives, text
// between Java, the system code page and the SDK front's GB output, the
// folders a request needs, and the size of a caller's pixel buffer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qxocr {

// Runs `body` and gives its result, or `fallback` when it throws anything: the
// edge of every native, since no exception may reach the JVM.
template <class R, class Body>
R Guarded(R fallback, Body&& body) noexcept {
    try {
        return body();
    } catch (...) {
        return fallback;
    }
}

// Windows names of the two modules; the Linux file names follow the module rule
// ("QxOcrSdk.dll" -> "libQxOcrSdk.so").
inline constexpr char kBridgeModuleName[] = "QxOcrSdk.dll";
inline constexpr char kFrontModuleName[] = "TolvernOCRdetect.dll";

// Path of the SDK front beside the bridge file `own_path`; empty when that file
// does not carry the bridge's own name (a renamed copy is not ours to bind).
std::string FrontPathBeside(std::string_view own_path);

// A Java string's UTF-16 text in the system ANSI code page; characters the code
// page lacks become '?'.
std::string WideToAnsi(std::u16string_view wide);

// The SDK front's recognised text (GB bytes, whatever the ANSI code page) as
// UTF-16; invalid sequences become U+FFFD.
std::u16string GbToWide(std::string_view gb);

bool PathExists(const std::string& path);

// Creates every missing directory along `path` ('/' separates); a directory that
// cannot be created is not reported, as the caller only needs a best effort.
void MakeDirectories(const std::string& path);

// Folder part of an output path (before its last '/'); empty when there is none.
std::string OutputFolder(const std::string& output);

// Bytes an image buffer of the SDK front's kind needs (kind 1 grey, kind 2 RGB,
// any other one bit per pixel); -1 for a negative width or height.
int64_t PixelBytesNeeded(int width, int height, int kind);

}  // namespace qxocr
