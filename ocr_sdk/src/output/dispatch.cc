// Output dispatch by format code, for one context's page and for page lists.
#include <cstring>
#include <string>

#include "output/backend_calls.h"
#include "output/output.h"
#include "pipeline/recog_context.h"

namespace {

// Characters format 101 replaces at the end of the output path.
constexpr size_t kExtensionChars = 4;
constexpr const char* kTextExtension = ".txt";
constexpr const char* kDocumentExtension = ".pdf";

// The output path as the writers see it: at most kOutputPathBytes - 1 bytes.
std::string OutputPath(const char* path) {
    return std::string(path, strnlen(path, kOutputPathBytes - 1));
}

// Format 101: the text beside the export library's default document.
void WriteTextAndDocument(Spage* pages, const std::string& path) {
    const size_t cut = path.size() >= kExtensionChars ? path.size() - kExtensionChars : 0;
    const std::string base = path.substr(0, cut);
    const bool isText =
        path.size() >= kExtensionChars && path.compare(cut, std::string::npos, kTextExtension) == 0;
    WriteTextFromPages(pages, isText ? path.c_str() : (base + kTextExtension).c_str());
    FlattenTables(pages);
    OutwriterWritePages(pages, (base + kDocumentExtension).c_str(), kFormatDocument);
}

// The formats a context's page and a page list write alike: 101, 300 and the
// export library's own codes.
void WriteDocumentFormat(Spage* pages, const std::string& out, int32_t code) {
    switch (code) {
        case kFormatTextAndDocument:
            WriteTextAndDocument(pages, out);
            break;
        case kFormatDocument:
            FlattenTables(pages);
            OutwriterWritePages(pages, out.c_str(), kFormatDocument);
            break;
        default:
            OutwriterWritePages(pages, out.c_str(), code);
            break;
    }
}

}  // namespace

int WriteContextResult(RecogContext* context, const char* path, int32_t code) {
    if (context == nullptr || path == nullptr) return kOutputMissing;
    if (context->page == nullptr) return kOutputNoPage;
    const std::string out = OutputPath(path);
    Spage* page = context->page;
    switch (code) {
        case kFormatText:
            WriteTextFromContext(context, out.c_str());
            OutwriterWritePages(page, out.c_str(), kFormatText);
            break;
        case kFormatOfd:
            MakeOfdFromContext(context, out.c_str());
            break;
        case kFormatJson:
            WriteJsonFromContext(context, out.c_str());
            break;
        default:
            WriteDocumentFormat(page, out, code);
            break;
    }
    return kOutputOk;
}

int WritePagesResult(Spage* first, const char* path, int32_t code) {
    if (path == nullptr) return kOutputMissing;
    const std::string out = OutputPath(path);
    switch (code) {
        case kFormatText:
            WriteTextFromPages(first, out.c_str());
            break;
        case kFormatOfd:
            MakeOfdFromPages(first, out.c_str());
            break;
        case kFormatJson:
            WriteJsonFromPages(first, out.c_str());
            break;
        default:
            WriteDocumentFormat(first, out, code);
            break;
    }
    return kOutputOk;
}
