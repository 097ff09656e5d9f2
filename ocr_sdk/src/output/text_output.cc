// Plain text output, the flattening of tables into text blocks before export,
// and all text of a page as one string.
//
// The text of a page is the text of its blocks in block order, a table block
// giving the text of each cell that has one, in cell order; block texts end
// every line with a carriage return, and nothing is added between blocks.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "output/output.h"
#include "outwriter/output_file.h"
#include "pipeline/recog_context.h"

namespace {

// Calls fn(text) for every text the text writer writes, in order.
template <typename Fn>
void ForEachText(const Spage* first, Fn fn) {
    for (const Spage* page = first; page != nullptr; page = page->next) {
        ForEachTextBlock(*page, [&fn](const TextBlock& block, const TableCell*) {
            if (block.text != nullptr) fn(std::string_view(block.text));
        });
    }
}

}  // namespace

int WriteTextFromPages(const Spage* first, const char* path) {
    if (path == nullptr) return kOutputMissing;
    // Written as every result file is (an existing file is emptied also for
    // an empty list; a link is never followed).
    std::string bytes;
    ForEachText(first, [&bytes](std::string_view text) { bytes.append(text); });
    return outwriter::WriteOutputFile(path, bytes) ? kOutputOk : kOutputWriteFailed;
}

int WriteTextFromContext(const RecogContext* context, const char* path) {
    if (context == nullptr || path == nullptr) return kOutputMissing;
    if (context->page == nullptr) return kOutputNoPage;
    // The context's page alone, not the pages a list may chain after it.
    Spage single = *context->page;
    single.next = nullptr;
    return WriteTextFromPages(&single, path);
}

int ContextToString(const RecogContext* context, char** text, int32_t* length) {
    if (text != nullptr) *text = nullptr;
    if (length != nullptr) *length = 0;
    if (context == nullptr || text == nullptr || length == nullptr) return kOutputMissing;
    if (context->page == nullptr) return kOutputNoPage;
    Spage single = *context->page;
    single.next = nullptr;
    size_t total = 0;
    ForEachText(&single, [&total](std::string_view t) { total += t.size(); });
    if (total == 0) return kOutputOk;
    char* out = static_cast<char*>(std::calloc(total + 1, 1));
    if (out == nullptr) return kOutputOk;
    size_t at = 0;
    ForEachText(&single, [out, &at](std::string_view t) {
        std::memcpy(out + at, t.data(), t.size());
        at += t.size();
    });
    *text = out;
    *length = static_cast<int32_t>(total);
    return kOutputOk;
}

void FlattenTables(Spage* first) {
    for (Spage* page = first; page != nullptr; page = page->next) {
        if (page->blocks == nullptr) continue;
        int32_t count = 0;
        for (int32_t i = 0; i < page->blockCount; ++i) {
            const PageBlock& b = page->blocks[i];
            if (b.object == nullptr) continue;
            if (b.type == kBlockText || b.type == kBlockImage) {
                ++count;
            } else if (b.type == kBlockTable) {
                const auto* table = static_cast<const TableBlock*>(b.object);
                for (int32_t c = 0; c < table->cellCount && table->cells != nullptr; ++c) {
                    if (table->cells[c].contentType == kCellText && table->cells[c].content)
                        ++count;
                }
            }
        }
        PageBlock* blocks = nullptr;
        if (count > 0) {
            blocks = static_cast<PageBlock*>(std::calloc(count, sizeof(PageBlock)));
            if (blocks == nullptr) continue;  // the page keeps its tables
        }
        int32_t at = 0;
        for (int32_t i = 0; i < page->blockCount; ++i) {
            PageBlock& b = page->blocks[i];
            if (b.object == nullptr) continue;
            if (b.type == kBlockText || b.type == kBlockImage) {
                blocks[at++] = b;
                b = {kBlockEmpty, nullptr};
            } else if (b.type == kBlockTable) {
                auto* table = static_cast<TableBlock*>(b.object);
                for (int32_t c = 0; c < table->cellCount && table->cells != nullptr; ++c) {
                    TableCell& cell = table->cells[c];
                    if (cell.contentType != kCellText || cell.content == nullptr) continue;
                    blocks[at++] = {kBlockText, cell.content};
                    cell.content = nullptr;
                    cell.contentType = kCellNoContent;
                }
            }
        }
        for (int32_t i = 0; i < page->blockCount; ++i) {
            ReleaseBlock(page->blocks[i].type, page->blocks[i].object);
        }
        std::free(page->blocks);
        page->blocks = blocks;
        page->blockCount = count;
    }
}
