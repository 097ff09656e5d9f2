// Font files of the Debian font packages, looked up by file name.
#include <filesystem>
#include <map>
#include <mutex>
#include <system_error>

#include "kvtest/render.h"

namespace kvtest {

namespace {

constexpr const char* kFontRoot = "/usr/share/fonts";

// Walks every entry under kFontRoot recursively, skipping directories it may not read, and keeps
// the lexicographically smallest full path whose file name equals file_name and is a regular file.
// It returns an empty string when nothing matches or the root cannot be opened.
std::string search_fonts(const std::string& file_name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(kFontRoot, fs::directory_options::skip_permission_denied,
                                        ec);
    // The first match in path order, so the answer does not depend on the
    // directory iteration order.
    std::string best;
    // An iteration error ends the walk early, and whatever match was kept so far is returned.
    for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.filename() != file_name) continue;
        std::error_code fec;
        if (!fs::is_regular_file(p, fec)) continue;
        if (best.empty() || p.string() < best) best = p.string();
    }
    return best;
}

}  // namespace

std::string find_font(const std::string& file_name) {
    // Only bare file names are looked up: an empty name or one containing a slash returns empty
    // without touching the cache.
    if (file_name.empty() || file_name.find('/') != std::string::npos) return "";
    static std::mutex mutex;
    static std::map<std::string, std::string> cache;
    // The lock is held across the whole directory walk, so concurrent first lookups of different
    // names run one after another.
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(file_name);
    if (it != cache.end()) return it->second;
    std::string found = search_fonts(file_name);
    // Misses are cached as empty strings too, so a font that appears later is not found again
    // within the same process.
    cache.emplace(file_name, found);
    return found;
}

std::string latin_serif_font() { return find_font("LiberationSerif-Regular.ttf"); }
std::string latin_sans_font() { return find_font("DejaVuSans.ttf"); }
std::string latin_mono_font() { return find_font("LiberationMono-Regular.ttf"); }
std::string cjk_font() { return find_font("wqy-microhei.ttc"); }
std::string cjk_song_font() { return find_font("uming.ttc"); }

}  // namespace kvtest
