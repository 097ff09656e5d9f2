// Writing recognised pages by format code: plain text and JSON here, OFD and
// every other document through their writers (backend_calls.h).
#pragma once

#include <cstdint>
#include <string>

#include "page/page_model.h"

struct RecogContext;

namespace Json {
class Value;
}

// Format codes.
inline constexpr int32_t kFormatText = 100;
inline constexpr int32_t kFormatTextAndDocument = 101;
inline constexpr int32_t kFormatJson = 200;
inline constexpr int32_t kFormatOfd = 300;
inline constexpr int32_t kFormatDocument = 0;  // the export library's default document

// Result codes of the writers.
inline constexpr int kOutputOk = 0;
inline constexpr int kOutputMissing = -2;      // null argument, path too long, unknown format
inline constexpr int kOutputWriteFailed = -3;  // a file could not be written in full
inline constexpr int kOutputNoPage = -1100;

// Bytes of the buffer an output path is copied into (NUL included).
inline constexpr size_t kOutputPathBytes = 256;

// True when every file the format writes for `path` has a path that fits
// kOutputPathBytes (format 101 writes two beside each other).
bool OutputPathsFit(const char* path, int32_t code);

// Writes the context's page in the format of `code`. 0; -2 null context,
// a path too long or a format nobody writes; -3 a file not written in full;
// -1100 no page (nothing written).
int WriteContextResult(RecogContext* context, const char* path, int32_t code);
// Writes a page list (chained through Spage::next). 0, -2 or -3 as above;
// -1100 for an empty list in a format that writes nothing for it (all but
// plain text, which leaves an empty file).
int WritePagesResult(Spage* first, const char* path, int32_t code);

// Plain text: every text block's text in block order, a table block the text
// of each of its cells that has one. The file is emptied first; a file that
// cannot be opened or written in full gives -3. 0; the context form also
// -2 (null context or path) or -1100 (no page).
int WriteTextFromContext(const RecogContext* context, const char* path);
int WriteTextFromPages(const Spage* first, const char* path);

// Replaces, on every page of the list, each table block by the text blocks of
// its cells (taken out of the cells) and drops empty entries.
void FlattenTables(Spage* first);

// All text of the context's page as one NUL-terminated malloc'd string, with
// its length. *text and *length are cleared first; no text when the page has
// none. 0, -2 (null context or out-argument) or -1100 (no page).
int ContextToString(const RecogContext* context, char** text, int32_t* length);

// JSON documents: a single page, or {"Page": [...]} for a list. -2 when the
// context (its page) or list, or the path is null; -3 when the file could not
// be written in full; otherwise 0.
int WriteJsonFromContext(const RecogContext* context, const char* path);
int WriteJsonFromPages(const Spage* first, const char* path);
// The documents as values, for the writers and their tests.
Json::Value JsonOfPage(const Spage* page);
Json::Value JsonOfPages(const Spage* first);
// A value in jsoncpp's classic styled layout (three-space indent, " : ",
// members in key order, one per line, ending with a line feed) with string
// bytes of 0x80 and above written unchanged.
std::string StyledJson(const Json::Value& value);
