// libfixdoc.so exports: argument checks, path conversion and the boundary
// that turns exceptions into result codes.
#include <libxml/parser.h>
#include <sys/stat.h>

#include <mutex>
#include <new>

#include "ofd_internal.h"
#include "outwriter/output_file.h"

namespace {

// The package last read, kept for the calls that read its other pages: a
// caller asks for the page count, then for each page's image by path, and
// opening and parsing the package each time would cost pages x package.
struct KeptPackage {
    std::mutex mutex;
    std::string path;
    struct stat identity {};
    bool reusable = false;
    std::unique_ptr<fixdoc::OfdReader> reader;
};

KeptPackage& Kept() {
    static KeptPackage kept;
    return kept;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// The reader of the package at `path` (the caller holds kept.mutex): the
// kept one while the path still names the same, unchanged file, else a new
// one that takes its place. An OFD_ code.
int Reader(KeptPackage& kept, const std::string& path, fixdoc::OfdReader** reader) {
    struct stat before {};
    const bool known = stat(path.c_str(), &before) == 0;
    if (known && kept.reusable && kept.path == path && SameFile(kept.identity, before)) {
        *reader = kept.reader.get();
        return OFD_OK;
    }
    kept.reader.reset();
    kept.reusable = false;
    const int code = fixdoc::OfdReader::OpenFile(path, {}, &kept.reader);
    if (code != OFD_OK) return code;
    // A file replaced while it was opened is read this once, never kept.
    struct stat after {};
    kept.path = path;
    kept.identity = before;
    kept.reusable = known && stat(path.c_str(), &after) == 0 && SameFile(before, after);
    *reader = kept.reader.get();
    return OFD_OK;
}

// libxml2 sets up its globals once for the process.
void InitXml() {
    static const bool initialised = [] {
        xmlInitParser();
        return true;
    }();
    (void)initialised;
}

template <typename Body>
int Guarded(Body body) {
    try {
        InitXml();
        return body();
    } catch (const std::bad_alloc&) {
        return OFD_NO_MEMORY;
    } catch (...) {
        return OFD_MALFORMED;
    }
}

}  // namespace

extern "C" {

FIXDOC_EXPORT int LibOfdMakeOfd(const OfdDocument* document, const char16_t* path) {
    if (!document || !path || !*path) return OFD_BAD_ARGUMENT;
    return Guarded([&] { return fixdoc::WriteOfd(*document, fixdoc::PathBytes(path)); });
}

FIXDOC_EXPORT int LibOfdPageCount(const char16_t* path) {
    if (!path || !*path) return OFD_BAD_ARGUMENT;
    return Guarded([&] {
        KeptPackage& kept = Kept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        fixdoc::OfdReader* reader = nullptr;
        const int code = Reader(kept, fixdoc::PathBytes(path), &reader);
        if (code != OFD_OK) return code;
        return static_cast<int>(reader->PageCount());
    });
}

FIXDOC_EXPORT int LibOfdExtractPageImage(const char16_t* path, const char16_t* folder,
                                         int64_t pageIndex, char16_t* name) {
    if (name) name[0] = u'\0';
    if (!path || !*path || !folder || !*folder || !name) return OFD_BAD_ARGUMENT;
    return Guarded([&] {
        KeptPackage& kept = Kept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        fixdoc::OfdReader* reader = nullptr;
        int code = Reader(kept, fixdoc::PathBytes(path), &reader);
        if (code != OFD_OK) return code;
        fixdoc::PageImage image;
        code = reader->ReadPageImage(pageIndex, &image);
        // The document has been read: let go of the file.
        if (pageIndex == reader->PageCount() - 1) {
            kept.reader.reset();
            kept.reusable = false;
        }
        if (code != OFD_OK) return code;

        const std::u16string wideName = fixdoc::Utf8Wide(image.name);
        if (!fixdoc::IsPlainFileName(wideName)) return OFD_REFUSED_NAME;
        std::string target = fixdoc::PathBytes(folder);
        if (target.back() != '/') target += '/';
        target += fixdoc::PathBytes(wideName);

        if (!outwriter::WriteOutputFile(target, image.bytes)) return OFD_WRITE_FAILED;
        wideName.copy(name, wideName.size());
        name[wideName.size()] = u'\0';
        return OFD_OK;
    });
}

}  // extern "C"
