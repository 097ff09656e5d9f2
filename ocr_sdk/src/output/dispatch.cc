// Output dispatch by format code, for one context's page and for page lists.
#include <string>

#include "fixdoc/fixdoc.h"
#include "output/backend_calls.h"
#include "output/output.h"
#include "outwriter/outwriter.h"
#include "pipeline/recog_context.h"

namespace {

constexpr const char* kTextExtension = ".txt";
constexpr const char* kDocumentExtension = ".pdf";

// Format 101: the text file and the document written for `path`. An
// extension of the file name is replaced ("a.txt" and "a.pdf" for "a.txt" or
// "a.doc"); a name without one keeps all its characters ("ab.txt" for "ab").
struct TextAndDocumentPaths {
    std::string text, document;
};
TextAndDocumentPaths PathsOfTextAndDocument(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > nameStart;
    const std::string base = hasExtension ? path.substr(0, dot) : path;
    const bool isText = hasExtension && path.compare(dot, std::string::npos, kTextExtension) == 0;
    return {isText ? path : base + kTextExtension, base + kDocumentExtension};
}

bool Fits(const std::string& path) { return path.size() < kOutputPathBytes; }

// A writer's result as the dispatcher's: the text and JSON writers already
// answer in its codes.
int OfdResult(int fixdocResult) {
    if (fixdocResult == OFD_WRITTEN) return kOutputOk;
    if (fixdocResult == OFD_BAD_ARGUMENT) return kOutputNoPage;
    return kOutputWriteFailed;
}

int ExportResult(int32_t outwriterResult) {
    if (outwriterResult == OW_OK) return kOutputOk;
    if (outwriterResult == OW_UNKNOWN_FORMAT) return kOutputMissing;
    return kOutputWriteFailed;
}

// The first failure of two writers of one request.
int Worse(int first, int second) { return first != kOutputOk ? first : second; }

// The export library's document, or -1100 for no pages (it writes none).
int ExportPages(Spage* pages, const std::string& path, int32_t code) {
    if (pages == nullptr) return kOutputNoPage;
    return ExportResult(OutwriterWritePages(pages, path.c_str(), code));
}

// Format 101: the text beside the export library's default document.
int WriteTextAndDocument(Spage* pages, const std::string& path) {
    const TextAndDocumentPaths paths = PathsOfTextAndDocument(path);
    const int text = WriteTextFromPages(pages, paths.text.c_str());
    FlattenTables(pages);
    return Worse(text, ExportPages(pages, paths.document, kFormatDocument));
}

// The formats a context's page and a page list write alike: 101, 300 and the
// export library's own codes.
int WriteDocumentFormat(Spage* pages, const std::string& out, int32_t code) {
    switch (code) {
        case kFormatTextAndDocument:
            return WriteTextAndDocument(pages, out);
        case kFormatDocument:
            FlattenTables(pages);
            return ExportPages(pages, out, kFormatDocument);
        default:
            return ExportPages(pages, out, code);
    }
}

// The writers of the formats a context's page and a page list write
// differently; every other code is a document format (WriteDocumentFormat).
struct FormatWriters {
    int32_t code;
    int (*context)(RecogContext* context, const std::string& out);
    int (*pages)(Spage* first, const std::string& out);
};

constexpr FormatWriters kFormatWriters[] = {
    {kFormatText,
     [](RecogContext* c, const std::string& out) {
         return Worse(WriteTextFromContext(c, out.c_str()), ExportPages(c->page, out, kFormatText));
     },
     [](Spage* first, const std::string& out) { return WriteTextFromPages(first, out.c_str()); }},
    {kFormatOfd,
     [](RecogContext* c, const std::string& out) {
         return OfdResult(MakeOfdFromContext(c, out.c_str()));
     },
     [](Spage* first, const std::string& out) {
         return OfdResult(MakeOfdFromPages(first, out.c_str()));
     }},
    {kFormatJson,
     [](RecogContext* c, const std::string& out) { return WriteJsonFromContext(c, out.c_str()); },
     [](Spage* first, const std::string& out) {
         return first == nullptr ? kOutputNoPage : WriteJsonFromPages(first, out.c_str());
     }},
};

const FormatWriters* WritersOf(int32_t code) {
    for (const FormatWriters& w : kFormatWriters) {
        if (w.code == code) return &w;
    }
    return nullptr;
}

}  // namespace

bool OutputPathsFit(const char* path, int32_t code) {
    if (path == nullptr) return false;
    const std::string out(path);
    if (code != kFormatTextAndDocument) return Fits(out);
    const TextAndDocumentPaths paths = PathsOfTextAndDocument(out);
    return Fits(paths.text) && Fits(paths.document);
}

int WriteContextResult(RecogContext* context, const char* path, int32_t code) {
    if (context == nullptr || !OutputPathsFit(path, code)) return kOutputMissing;
    if (context->page == nullptr) return kOutputNoPage;
    const std::string out(path);
    if (const FormatWriters* w = WritersOf(code)) return w->context(context, out);
    return WriteDocumentFormat(context->page, out, code);
}

int WritePagesResult(Spage* first, const char* path, int32_t code) {
    if (!OutputPathsFit(path, code)) return kOutputMissing;
    const std::string out(path);
    if (const FormatWriters* w = WritersOf(code)) return w->pages(first, out);
    return WriteDocumentFormat(first, out, code);
}
