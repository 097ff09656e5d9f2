// The mixed tree of the mixed-script pass: built from one line's glyph
// records, copied, freed and written back, plus the class groups the pass
// reasons about.
//
// Method: one block, one line and one node per record; the write-back walks
// the tree in order and stops at the record array's capacity, so a line made
// longer by Latin results is cut rather than overrunning the array.
#include "mixed_records.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "box_union.h"
#include "list_copy.h"

namespace glyphcore {

namespace {

// Ids inside the half-width class range that still count as full-width. IsHalfWidthId excludes
// them and IsCjkPunctuation includes them. The list contains kEnumerationCommaClass, so 、 is
// punctuation and never half-width.
constexpr int kRecordFullWidthSymbols[] = {9578, 9582, 9585, 9586, 9589, 9591,
                                           9592, 9603, 9604, 9608, 9641};
// Written to shapeFlags for every record of a block whose vertical bit is set.
constexpr int kVerticalShape = 0x80;

}  // namespace

// Masking to 16 bits makes an id stored in an int16_t read as unsigned. An ASCII id such as
// AsciiId('A'), which is kAsciiIdBase plus 65, is negative as int16_t but compares at or above
// kAsciiIdBase again after the mask.
bool IsAsciiId(int id) { return (id & 0xFFFF) >= kAsciiIdBase; }

bool IsFullWidthSymbol(int id) {
    id &= 0xFFFF;
    return std::find(std::begin(kRecordFullWidthSymbols), std::end(kRecordFullWidthSymbols), id) !=
           std::end(kRecordFullWidthSymbols);
}

// The ASCII test comes first, because ASCII ids lie above the model's class ranges and would fail
// the range check.
bool IsHalfWidthId(int id) {
    id &= 0xFFFF;
    if (IsAsciiId(id)) return true;
    return id >= kFirstAsciiClass && id <= kLastAsciiClass && !IsFullWidthSymbol(id);
}

bool IsCjkPunctuation(int id) {
    id &= 0xFFFF;
    return (id >= kFirstCjkPunctClass && id <= kLastCjkPunctClass) || IsFullWidthSymbol(id);
}

// Returns 1 or 0 as an int rather than a bool. It accepts both the model's digit classes and the
// ASCII ids '0' to '9'.
int IsDigitClass(int id) {
    id &= 0xFFFF;
    return (id >= kFirstDigitClass && id <= kLastDigitClass) ||
                   (id >= AsciiId('0') && id <= AsciiId('9'))
               ? 1
               : 0;
}

bool IsLetterClass(int id) {
    id &= 0xFFFF;
    return (id >= kFirstCapitalClass && id <= kLastCapitalClass) ||
           (id >= kFirstSmallClass && id <= kLastSmallClass) ||
           (id >= AsciiId('A') && id <= AsciiId('Z')) || (id >= AsciiId('a') && id <= AsciiId('z'));
}

// Each free cascades downward: blocks free their lines, and lines free their glyphs.
void FreeMixedGlyphs(MixedGlyph* glyphs) { FreeNodeList(glyphs); }

void FreeMixedLines(MixedLine* lines) {
    FreeNodeList(lines, [](MixedLine* n) { FreeMixedGlyphs(n->glyphs); });
}

void FreeMixedBlocks(MixedBlock* blocks) {
    FreeNodeList(blocks, [](MixedBlock* n) { FreeMixedLines(n->lines); });
}

int CountGlyphs(const MixedGlyph* glyphs) {
    int n = 0;
    for (; glyphs != nullptr; glyphs = glyphs->next) ++n;
    return n;
}

// The tree always has one block holding one line, with glyphs in record order. The line box is
// left zero by calloc, so callers that write the tree back must fill it first.
int BuildMixedTree(const GlyphRecord* records, int count, MixedBlock** out) {
    *out = nullptr;
    MixedBlock* block = static_cast<MixedBlock*>(std::calloc(1, sizeof(MixedBlock)));
    MixedLine* line = static_cast<MixedLine*>(std::calloc(1, sizeof(MixedLine)));
    if (block == nullptr || line == nullptr) {
        std::free(block);
        std::free(line);
        return kErrNoMemory;
    }
    block->lineCount = 1;
    block->lines = line;
    MixedGlyph** tail = &line->glyphs;
    // Appending through the tail pointer keeps record order without walking the list. Each glyph
    // is linked before the next allocation, so a failure frees the partial list along with the
    // block.
    for (int k = 0; k < count; ++k) {
        MixedGlyph* g = static_cast<MixedGlyph*>(std::calloc(1, sizeof(MixedGlyph)));
        if (g == nullptr) {
            FreeMixedBlocks(block);
            return kErrNoMemory;
        }
        const GlyphRecord& r = records[k];
        g->candidateCount = kCandidateCount;
        for (int c = 0; c < kCandidateCount; ++c) {
            g->ids[c] = static_cast<int16_t>(r.candidates[c]);
            g->distances[c] = r.distances[c];
        }
        // Only the low 16 bits of the space count fit the glyph field.
        g->spacesBefore = static_cast<int16_t>(r.spaceCount & 0xFFFF);
        g->symbolFlag = static_cast<int16_t>(r.symbolFlag);
        g->left = r.left;
        g->top = r.top;
        // Boxes are inclusive: left 10 and width 5 give right 14. The write-back reverses this as
        // right - left + 1.
        g->right = r.left + r.width - 1;
        g->bottom = r.top + r.height - 1;
        g->flags = r.mixFlags;
        *tail = g;
        tail = &g->next;
        ++line->glyphCount;
    }
    *out = block;
    return 0;
}

// The copy loop is clamped to kCandidateCount so a bad count cannot run past the arrays. The count
// itself is copied unchanged. next stays null from calloc.
MixedGlyph* CopyMixedGlyph(const MixedGlyph* glyph) {
    MixedGlyph* g = static_cast<MixedGlyph*>(std::calloc(1, sizeof(MixedGlyph)));
    if (g == nullptr) return nullptr;
    const int n = std::clamp<int>(glyph->candidateCount, 0, kCandidateCount);
    g->candidateCount = glyph->candidateCount;
    g->spacesBefore = glyph->spacesBefore;
    g->symbolFlag = glyph->symbolFlag;
    for (int c = 0; c < n; ++c) {
        g->ids[c] = glyph->ids[c];
        g->distances[c] = glyph->distances[c];
    }
    CopyBox(g, *glyph);
    g->flags = glyph->flags;
    return g;
}

// After the struct copy, lines and next still point into the source. They are cleared so that
// FreeMixedBlocks on a failed copy walks only the new lists and not the source's lines or later
// blocks.
MixedBlock* CopyMixedBlock(const MixedBlock* block) {
    MixedBlock* b = static_cast<MixedBlock*>(std::calloc(1, sizeof(MixedBlock)));
    if (b == nullptr) return nullptr;
    *b = *block;
    b->lines = nullptr;
    b->next = nullptr;
    // The copied line still holds the source's glyph pointer until this clears it. The glyphs are
    // then copied one by one.
    auto glyphs = [](MixedLine* nl, const MixedLine* l) {
        nl->glyphs = nullptr;
        return CopyLinkedList(l->glyphs, &nl->glyphs, CopyMixedGlyph, NothingBelow<MixedGlyph>);
    };
    if (!CopyLinkedList(block->lines, &b->lines, CopyWholeNode<MixedLine>, glyphs)) {
        FreeMixedBlocks(b);
        return nullptr;
    }
    return b;
}

// Lines and glyphs are written in tree order until kMaxLineGlyphs records are filled, and every
// loop stops at that cap. lineIndex restarts at 0 in each block.
int WriteBackMixedTree(const MixedBlock* tree, GlyphRecord* records, int* glyphCount) {
    int total = 0;
    for (const MixedBlock* b = tree; b != nullptr && total < kMaxLineGlyphs; b = b->next) {
        const bool vertical = (b->vertical & 1) != 0;
        int lineIndex = 0;
        for (const MixedLine* l = b->lines; l != nullptr && total < kMaxLineGlyphs;
             l = l->next, ++lineIndex) {
            // The record's glyphs-in-line byte cannot hold more than the
            // array's capacity; cut rather than let it wrap.
            const int inLine = std::min<int>(l->glyphCount, kMaxLineGlyphs - total);
            int index = 0;
            for (const MixedGlyph* g = l->glyphs; g != nullptr && total < kMaxLineGlyphs;
                 g = g->next, ++index) {
                GlyphRecord& r = records[total++];
                r.mixFlags = static_cast<int16_t>(g->flags & 0xFFFF);
                const int n = std::clamp<int>(g->candidateCount, 0, kCandidateCount);
                for (int c = 0; c < n; ++c) {
                    r.candidates[c] = static_cast<uint16_t>(g->ids[c]);
                    r.distances[c] = g->distances[c];
                }
                // The terminator is written only when there is room for it. A full candidate list
                // carries none.
                if (n < kCandidateCount) r.candidates[n] = kEndOfCandidates;
                r.spaceCount = g->spacesBefore;
                r.height = static_cast<int16_t>(g->bottom - g->top + 1);
                r.width = static_cast<int16_t>(g->right - g->left + 1);
                r.top = static_cast<uint16_t>(g->top);
                r.left = static_cast<uint16_t>(g->left);
                // The index is clamped so it cannot wrap the byte.
                r.indexInLine = static_cast<uint8_t>(std::min(index, kMaxLineGlyphs - 1));
                r.lineGlyphCount = static_cast<uint16_t>(std::min(inLine, kMaxLineGlyphs));
                r.lineIndex = static_cast<uint8_t>(lineIndex);
                // In a vertical block the line's x extent goes into lineTop and lineHeight, and
                // its top into lineLeft. This is the swapped layout the rejoin pass reads back.
                if (vertical) {
                    r.lineTop = static_cast<uint16_t>(l->left);
                    r.lineHeight = static_cast<uint16_t>(l->right - l->left + 1);
                    r.lineLeft = static_cast<uint16_t>(l->top);
                    r.shapeFlags = kVerticalShape;
                } else {
                    r.lineTop = static_cast<uint16_t>(l->top);
                    r.lineHeight = static_cast<uint16_t>(l->bottom - l->top + 1);
                    r.lineLeft = static_cast<uint16_t>(l->left);
                    r.shapeFlags = 0;
                }
            }
        }
    }
    *glyphCount = total;
    return 0;
}

}  // namespace glyphcore
