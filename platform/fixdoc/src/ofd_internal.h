// Inner parts of fixdoc shared by the writer, the reader, the exports and the
// tests: package locations, text conversion, and the reader over a package
// held in a file or in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fixdoc/fixdoc.h"

namespace fixdoc {

inline constexpr const char* kOfdNamespace = "http://www.ofdspec.org/2016";
inline constexpr const char* kRootEntry = "OFD.xml";

// What the reader accepts from a package before it gives up on a part.
struct Limits {
    size_t maxXmlBytes = size_t{64} << 20;
    size_t maxImageBytes = size_t{256} << 20;
    size_t maxEntries = 100000;
    size_t maxPages = OFD_MAX_PAGES;
};

// Location `loc` as read in a part that lives in directory `baseDir` (no
// trailing '/'; "" for the package root): absolute when it starts with '/',
// else relative. "." and ".." parts are resolved. Empty when the result is
// empty or climbs above the package root.
std::optional<std::string> ResolveLocation(std::string_view baseDir, std::string_view loc);
// Directory part of a package entry name ("" for the root).
std::string DirectoryOf(std::string_view entry);

// A name that may be written into a folder: not empty, no '/', no "..", no NUL,
// and with its terminator fits OFD_IMAGE_NAME_CHARS wide characters.
bool IsPlainFileName(std::u16string_view name);

// NUL-terminated UTF-16 to std::u16string (empty for null).
std::u16string WideString(const char16_t* text);
// UTF-16 to UTF-8 for XML: characters XML cannot hold become U+FFFD.
std::string XmlText(std::u16string_view text);
// UTF-8 (as XML gives it) to UTF-16.
std::u16string Utf8Wide(std::string_view utf8);
// File-system bytes of a wide path (system code page), and back.
std::string PathBytes(std::u16string_view path);
std::u16string PathWide(std::string_view bytes);

// Millimetres as the shortest of up to two decimals, without the locale.
std::string FormatMm(double mm);

// Writes the document as an OFD package; an OFD_ code.
int WriteOfd(const OfdDocument& document, const std::string& path);

// A page's image as stored in the package.
struct PageImage {
    std::string bytes;
    std::string name;  // UTF-8, last part of the resource's location
};

// Reads an OFD package: its document root, page list and resource parts are
// parsed when it opens. Each page content and resource part is parsed once,
// when a page first needs it, so reading every page costs as much as the
// parts the pages name, however many pages share them.
class OfdReader {
public:
    ~OfdReader();
    OfdReader(const OfdReader&) = delete;
    OfdReader& operator=(const OfdReader&) = delete;

    // OFD_OK with *reader set, or OFD_CANNOT_OPEN, OFD_MALFORMED, OFD_TOO_LARGE
    // (more pages than the limits allow), OFD_NO_MEMORY.
    static int OpenFile(const std::string& path, const Limits& limits,
                        std::unique_ptr<OfdReader>* reader);
    // The bytes must outlive the reader.
    static int OpenMemory(const void* data, size_t size, const Limits& limits,
                          std::unique_ptr<OfdReader>* reader);

    int64_t PageCount() const { return static_cast<int64_t>(pages_.size()); }
    // The first image object of page `index`: OFD_OK, OFD_BAD_ARGUMENT,
    // OFD_MALFORMED, OFD_NO_IMAGE, OFD_REFUSED_NAME (location outside the package).
    int ReadPageImage(int64_t index, PageImage* image) const;

private:
    struct Archive;
    // Where a page content part's image is: OFD_OK and the package entry, or
    // the code ReadPageImage gives.
    struct Located {
        int code = OFD_OK;
        std::string location;
    };
    // The MultiMedia locations of a Res part by ID (the first of an ID wins;
    // none when its location climbs out of the package). `code` is OFD_OK,
    // OFD_MALFORMED for a part that is missing or no Res (it is passed
    // over), or OFD_REFUSED_NAME for a BaseLoc outside the package.
    struct MediaTable {
        int code = OFD_OK;
        std::map<long, std::optional<std::string>> media;
    };

    explicit OfdReader(std::unique_ptr<Archive> archive, const Limits& limits);
    int Load();
    int ReadEntry(const std::string& name, size_t limit, std::string* bytes) const;
    const Located& Locate(const std::string& contentPart) const;
    const MediaTable& Media(const std::string& resPart) const;
    int FindMedia(const std::vector<std::string>& resParts, long id, std::string* location) const;

    std::unique_ptr<Archive> archive_;
    Limits limits_;
    std::string documentDir_;
    std::vector<std::string> pages_;     // content part of each page
    std::vector<std::string> resParts_;  // DocumentRes and PublicRes parts
    // Parsed parts, by name.
    mutable std::map<std::string, Located> located_;
    mutable std::map<std::string, MediaTable> media_;
};

}  // namespace fixdoc
