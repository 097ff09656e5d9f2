// libfixdoc.so exports: argument checks, path conversion and the boundary
// that turns exceptions into result codes.
#include <libxml/parser.h>

#include <cstdio>
#include <new>

#include "ofd_internal.h"

namespace {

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
        std::unique_ptr<fixdoc::OfdReader> reader;
        const int code = fixdoc::OfdReader::OpenFile(fixdoc::PathBytes(path), {}, &reader);
        if (code != OFD_OK) return code;
        return reader->PageCount() > INT32_MAX ? OFD_MALFORMED
                                               : static_cast<int>(reader->PageCount());
    });
}

FIXDOC_EXPORT int LibOfdExtractPageImage(const char16_t* path, const char16_t* folder,
                                         int64_t pageIndex, char16_t* name) {
    if (name) name[0] = u'\0';
    if (!path || !*path || !folder || !*folder || !name) return OFD_BAD_ARGUMENT;
    return Guarded([&] {
        std::unique_ptr<fixdoc::OfdReader> reader;
        int code = fixdoc::OfdReader::OpenFile(fixdoc::PathBytes(path), {}, &reader);
        if (code != OFD_OK) return code;
        fixdoc::PageImage image;
        code = reader->ReadPageImage(pageIndex, &image);
        if (code != OFD_OK) return code;

        const std::u16string wideName = fixdoc::Utf8Wide(image.name);
        if (!fixdoc::IsPlainFileName(wideName)) return OFD_REFUSED_NAME;
        std::string target = fixdoc::PathBytes(folder);
        if (target.back() != '/') target += '/';
        target += fixdoc::PathBytes(wideName);

        std::FILE* out = std::fopen(target.c_str(), "wb");
        if (!out) return OFD_WRITE_FAILED;
        const bool written =
            std::fwrite(image.bytes.data(), 1, image.bytes.size(), out) == image.bytes.size();
        if (std::fclose(out) != 0 || !written) {
            std::remove(target.c_str());
            return OFD_WRITE_FAILED;
        }
        wideName.copy(name, wideName.size());
        name[wideName.size()] = u'\0';
        return OFD_OK;
    });
}

}  // extern "C"
