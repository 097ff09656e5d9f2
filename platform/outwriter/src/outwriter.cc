// liboutwriter.so export: the dispatch by format code and the boundary that
// turns exceptions into result codes.
#include "outwriter/outwriter.h"

#include <new>

#include "searchable_pdf.h"

extern "C" OUTWRITER_EXPORT int32_t OutwriterWritePages(Spage* pages, const char* path,
                                                        int32_t code) {
    if (!path || !*path) return OW_BAD_ARGUMENT;
    try {
        switch (code) {
            case OW_FORMAT_PDF:
                return outwriter::WriteSearchablePdf(pages, path);
            case OW_FORMAT_TEXT:
                // The SDK front wrote the text itself.
                return OW_OK;
            default:
                return OW_UNKNOWN_FORMAT;
        }
    } catch (const std::bad_alloc&) {
        return OW_NO_MEMORY;
    } catch (...) {
        return OW_WRITE_FAILED;
    }
}
