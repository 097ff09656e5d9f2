/*
 * Builds page records for the export tests from PageSetup descriptions, each record calloc'ed on
 * its own. MakePage makes one Spage with a text block per Block, then one table block with a text
 * block per cell, then an image block when a path is given. All character entries of a page sit in
 * its single charBoxes array, and each text block lists its range there through charIndexes, with
 * one empty entry closing every line. Chain links pages through next, and FreePages walks that
 * chain, freeing each block according to its type. Gb and LayOut turn UTF-8 into the GB bytes that
 * Char holds.
 */
#include "test_pages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "win32/codepage.h"

namespace pagetest {
namespace {

template <typename T>
T* Alloc(size_t count = 1) {
    // calloc zeroes every field not set later, such as next; a count of zero still allocates one
    // element, and running out of memory aborts.
    void* p = std::calloc(count ? count : 1, sizeof(T));
    if (!p) std::abort();
    return static_cast<T*>(p);
}

// One text block taking its characters' entries from *next onwards.
TextBlock* MakeBlock(const Block& block, CharBox* boxes, int32_t* next) {
    auto* text = Alloc<TextBlock>();
    int32_t count = 0;
    std::string bytes;
    for (const Line& line : block) {
        // One entry per character plus a line-end entry per line: lines "AB" and "中" give 3 + 2 =
        // 5.
        count += static_cast<int32_t>(line.size()) + 1;
        for (const Char& c : line) bytes += c.bytes;
        bytes += kLineEnd;
    }
    text->kind = kTextBlockKind;
    text->lineCount = static_cast<int32_t>(block.size());
    text->charCount = text->indexCount = count;
    // The extra byte stays zero from calloc, ending the text after the last kLineEnd.
    text->text = Alloc<char>(bytes.size() + 1);
    std::memcpy(text->text, bytes.data(), bytes.size());
    text->charIndexes = Alloc<int32_t>(static_cast<size_t>(count));
    int32_t i = 0;
    for (const Line& line : block) {
        // k == line.size() is the line's closing entry, left all zero with no kinds and no code.
        for (size_t k = 0; k <= line.size(); ++k) {
            CharBox box{};
            if (k < line.size()) {
                const Char& c = line[k];
                box.charLeft = static_cast<int16_t>(c.left);
                box.charTop = static_cast<int16_t>(c.top);
                box.charWidth = static_cast<int16_t>(c.width);
                box.charHeight = static_cast<int16_t>(c.height);
                box.charKind = kCharBoxCharKind;
                box.lineKind = kCharBoxLineKind;
                box.code[0] = static_cast<uint8_t>(c.bytes[0]);
                // code holds at most two GB bytes; a one-byte character leaves code[1] zero.
                box.code[1] = c.bytes.size() > 1 ? static_cast<uint8_t>(c.bytes[1]) : 0;
            }
            // The caller sized boxes with Entries, which counts the same size + 1 per line, so
            // *next stays within the array.
            boxes[*next] = box;
            text->charIndexes[i++] = (*next)++;
        }
    }
    return text;
}

size_t Entries(const std::vector<Block>& blocks) {
    size_t n = 0;
    for (const Block& b : blocks)
        for (const Line& l : b) n += l.size() + 1;
    return n;
}

}  // namespace

Spage* MakePage(const PageSetup& setup) {
    auto* page = Alloc<Spage>();
    page->width = setup.width;
    page->height = setup.height;
    page->dpi = setup.dpi;
    const bool table = !setup.tableCells.empty();
    const bool image = !setup.imagePath.empty();
    page->blockCount =
        static_cast<int32_t>(setup.textBlocks.size()) + (table ? 1 : 0) + (image ? 1 : 0);
    page->blocks = Alloc<PageBlock>(static_cast<size_t>(page->blockCount));
    page->charBoxCount =
        static_cast<int32_t>(Entries(setup.textBlocks) + Entries(setup.tableCells));
    page->charBoxes = Alloc<CharBox>(static_cast<size_t>(page->charBoxCount));
    // next is shared by text blocks and table cells, so their entries are contiguous and never
    // overlap: text blocks first, then cells in order.
    int32_t next = 0, b = 0;
    for (const Block& block : setup.textBlocks)
        page->blocks[b++] = {kBlockText, MakeBlock(block, page->charBoxes, &next)};
    if (table) {
        auto* t = Alloc<TableBlock>();
        t->cellCount = static_cast<int32_t>(setup.tableCells.size());
        t->cells = Alloc<TableCell>(setup.tableCells.size());
        for (size_t c = 0; c < setup.tableCells.size(); ++c) {
            t->cells[c].contentType = kCellText;
            t->cells[c].content = MakeBlock(setup.tableCells[c], page->charBoxes, &next);
        }
        page->blocks[b++] = {kBlockTable, t};
    }
    if (image) {
        auto* i = Alloc<ImageBlock>();
        i->kind = kImageBlockKind;
        i->width = setup.width;
        i->height = setup.height;
        i->bitsPerPixel = 8;
        i->planes = kImageBlockPlanes;
        i->path = Alloc<char>(kImagePathBytes);
        // snprintf cuts a longer path to fit and always ends it with a zero.
        std::snprintf(i->path, kImagePathBytes, "%s", setup.imagePath.c_str());
        page->blocks[b++] = {kBlockImage, i};
    }
    return page;
}

Spage* Chain(const std::vector<Spage*>& pages) {
    // The last page keeps the null next from calloc; an empty list gives nullptr.
    for (size_t i = 0; i + 1 < pages.size(); ++i) pages[i]->next = pages[i + 1];
    return pages.empty() ? nullptr : pages.front();
}

static void FreeText(TextBlock* text) {
    if (!text) return;
    std::free(text->text);
    std::free(text->charIndexes);
    std::free(text);
}

void FreePages(Spage* page) {
    while (page) {
        for (int32_t b = 0; b < page->blockCount; ++b) {
            PageBlock& e = page->blocks[b];
            // Block type decides how each object is freed; a table block frees every cell's text
            // block before its cell array.
            if (e.type == kBlockText) FreeText(static_cast<TextBlock*>(e.object));
            if (e.type == kBlockImage) {
                auto* i = static_cast<ImageBlock*>(e.object);
                std::free(i->path);
                std::free(i);
            }
            if (e.type == kBlockTable) {
                auto* t = static_cast<TableBlock*>(e.object);
                for (int32_t c = 0; c < t->cellCount; ++c) FreeText(t->cells[c].content);
                std::free(t->cells);
                std::free(t);
            }
        }
        std::free(page->blocks);
        std::free(page->charBoxes);
        Spage* next = page->next;
        std::free(page);
        page = next;
    }
}

std::string Gb(const std::string& utf8) { return win32::utf8_to_code_page(win32::kCpGbk, utf8); }

Line LayOut(const std::string& utf8, int left, int top, int pitch, int height, int gap) {
    Line line;
    const std::u16string wide = win32::multibyte_to_wide(win32::kCpUtf8, utf8);
    for (char16_t unit : wide) {
        line.push_back({win32::wide_to_multibyte(win32::kCpGbk, std::u16string(1, unit)), left, top,
                        pitch, height});
        // Example: LayOut("ab", 10, 10, 20, 30, 2) puts a at left 10 and b at left 32.
        left += pitch + gap;
    }
    return line;
}

}  // namespace pagetest
