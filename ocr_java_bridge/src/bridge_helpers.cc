// Helpers of the Java bridge; code pages go through the Win32 layer's iconv
// conversion so the bridge and the rest of the system agree on the ANSI page.
#include "bridge_helpers.h"

#include <sys/stat.h>

#include "win32/codepage.h"
#include "win32/module.h"

namespace qxocr {
namespace {

constexpr mode_t kDirectoryMode = 0777;  // narrowed by the process umask
constexpr int kGreyKind = 1;
constexpr int kColourKind = 2;
constexpr int64_t kColourBytesPerPixel = 3;
constexpr int64_t kBitsPerByte = 8;

}  // namespace

std::string FrontPathBeside(std::string_view own_path) {
    size_t slash = own_path.rfind('/');
    // Everything up to and including the last '/' is the folder; with no slash the folder is empty
    // and the front's bare name is returned.
    std::string_view folder = slash == std::string_view::npos ? "" : own_path.substr(0, slash + 1);
    std::string_view file = slash == std::string_view::npos ? own_path : own_path.substr(slash + 1);
    if (file != win32::linux_module_name(kBridgeModuleName)) return {};
    return std::string(folder) + win32::linux_module_name(kFrontModuleName);
}

std::string WideToAnsi(std::u16string_view wide) {
    return win32::wide_to_multibyte(win32::kCpAcp, wide);
}

std::u16string GbToWide(std::string_view gb) { return win32::multibyte_to_wide(win32::kCpGbk, gb); }

bool PathExists(const std::string& path) {
    struct stat st;
    // An empty path counts as missing without calling stat.
    return !path.empty() && stat(path.c_str(), &st) == 0;
}

void MakeDirectories(const std::string& path) {
    if (PathExists(path)) return;
    // Rebuilds the path one component at a time, keeping a leading '/' for absolute paths; for
    // "a/b/c" it tries "a/", "a/b/" and "a/b/c/".
    std::string prefix = !path.empty() && path.front() == '/' ? "/" : "";
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        // Empty components from repeated or trailing slashes are skipped.
        if (end > start) {
            prefix.append(path, start, end - start).push_back('/');
            if (!PathExists(prefix)) mkdir(prefix.c_str(), kDirectoryMode);
        }
        start = end + 1;
    }
}

std::string OutputFolder(const std::string& output) {
    size_t slash = output.rfind('/');
    // The folder has no trailing slash; "/x" gives an empty string, which MakeDirectories then
    // leaves alone.
    return slash == std::string::npos ? std::string() : output.substr(0, slash);
}

// For width 10 and height 4 this gives 40 bytes for grey, 120 for colour, and 2 per row, 8 in all,
// for one bit per pixel.
int64_t PixelBytesNeeded(int width, int height, int kind) {
    if (width < 0 || height < 0) return -1;
    int64_t row;
    if (kind == kGreyKind)
        row = width;
    else if (kind == kColourKind)
        row = kColourBytesPerPixel * width;
    else
        row = (int64_t{width} + kBitsPerByte - 1) / kBitsPerByte;
    // row is int64_t, so the product is computed in 64 bits.
    return row * height;
}

}  // namespace qxocr
