// OFD output (format 300): the page, or the page list, described for fixdoc
// and written by its LibOfdMakeOfd.
//
// Text and paths are converted through iconv (the page's GB bytes as GBK, the
// output and image paths in the system code page); the process locale is
// neither read for conversions nor changed.
#include <clocale>
#include <cstdio>
#include <new>
#include <string>

#include "output/backend_calls.h"
#include "output/ofd_document.h"
#include "pipeline/recog_context.h"
#include "win32/codepage.h"

namespace {

constexpr int kOfdMissing = -2;
constexpr int kOfdNoMemory = -1;

// Writes the list starting at `first`; fixdoc's result.
int WriteOfd(const Spage* first, const char* path, bool printWidePath) {
    std::printf("%s\r\n", path);
    const std::u16string widePath = win32::multibyte_to_wide(win32::kCpAcp, path);
    if (printWidePath) {
        const char* locale = std::setlocale(LC_ALL, nullptr);
        std::printf("%s\r\n", locale ? locale : "");
        std::printf("%s\r\n", win32::wide_to_multibyte(win32::kCpUtf8, widePath).c_str());
    }
    OfdDescription description;
    for (const Spage* page = first; page; page = page->next) description.AddPage(*page);
    return LibOfdMakeOfd(description.document(), widePath.c_str());
}

}  // namespace

int MakeOfdFromContext(RecogContext* context, const char* path) {
    if (!context || !context->page || !path) return kOfdMissing;
    try {
        return WriteOfd(context->page, path, true);
    } catch (const std::bad_alloc&) {
        return kOfdNoMemory;
    }
}

int MakeOfdFromPages(Spage* first, const char* path) {
    if (!first || !path) return kOfdMissing;
    int result;
    try {
        result = WriteOfd(first, path, false);
    } catch (const std::bad_alloc&) {
        return kOfdNoMemory;
    }
    if (result == OFD_WRITTEN) std::printf("\r\n\r\n\r\n");
    return result;
}
