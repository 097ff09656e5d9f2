// Pointer-vector helpers, release of the result lists and the glyph candidate
// basics that every Latin stage shares.
#include "glyphcore_latin/engine/records.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "list_copy.h"

namespace glyphcore {

// Starts the vector with one growStep of zeroed slots; on allocation failure capacity stays 0,
// items stays null and 0 is returned, which later makes GrowPtrVector refuse to grow.
int InitPtrVector(PtrVector* v) {
    v->count = 0;
    v->growStep = kPtrVectorStep;
    v->items = static_cast<void**>(std::calloc(kPtrVectorStep, sizeof(void*)));
    v->capacity = v->items != nullptr ? kPtrVectorStep : 0;
    return v->items != nullptr ? 1 : 0;
}

namespace {

// Frees each of the first count items but not the items array, so callers decide whether the array
// is dropped or reused.
void FreeItems(PtrVector* v) {
    if (v->items == nullptr) return;
    for (int i = 0; i < v->count; ++i) std::free(v->items[i]);
}

}  // namespace

// Frees the items, the array and the PtrVector itself, so v must be heap-allocated and is invalid
// after the call.
void ClearPtrVector(PtrVector* v) {
    if (v == nullptr) return;
    FreeItems(v);
    std::free(v->items);
    std::free(v);
}

void FreePtrVector(PtrVector* v) { ClearPtrVector(v); }

// Keeps the PtrVector usable: the items are freed and count zeroed, and an array grown past one
// step is swapped for a fresh growStep-sized one; if that allocation fails the larger array is
// simply kept.
void ResetPtrVector(PtrVector* v) {
    if (v == nullptr) return;
    FreeItems(v);
    v->count = 0;
    if (v->capacity > v->growStep) {
        void** fresh = static_cast<void**>(std::calloc(v->growStep, sizeof(void*)));
        if (fresh != nullptr) {
            std::free(v->items);
            v->items = fresh;
            v->capacity = v->growStep;
        }
    }
}

// Grows by n slots (growStep when n is 0) into a new zeroed array; only the first count pointers
// are copied. Returns 0 and leaves v unchanged when allocation fails.
int GrowPtrVector(int n, PtrVector* v) {
    if (v->items == nullptr) return 0;
    if (n == 0) n = v->growStep;
    const int fresh = v->capacity + n;
    void** items = static_cast<void**>(std::calloc(fresh, sizeof(void*)));
    if (items == nullptr) return 0;
    std::memcpy(items, v->items, sizeof(void*) * v->count);
    std::free(v->items);
    v->items = items;
    v->capacity = fresh;
    return 1;
}

// Returns the new item's index, or -1 when the vector is full and cannot grow.
int PtrVectorPush(PtrVector* v, void* item) {
    if (v->count == v->capacity && GrowPtrVector(v->growStep, v) == 0) return -1;
    v->items[v->count] = item;
    return v->count++;
}

// Stops at the first failed push, so destination may hold only a prefix of source.
void PtrVectorAppend(PtrVector* destination, const PtrVector* source) {
    for (int i = 0; i < source->count; ++i) {
        if (PtrVectorPush(destination, source->items[i]) < 0) return;
    }
}

// Growth covers a far index in one step: with capacity 16, growStep 16 and index 40, growth is 40
// - 16 + 1 = 25, giving capacity 41 so slot 40 exists.
int PtrVectorInsert(int index, PtrVector* v, void* item) {
    const int growth =
        index - v->capacity + 1 > v->growStep ? index - v->capacity + 1 : v->growStep;
    // Inside the used range the tail is shifted up by one slot to open index.
    if (index < v->count) {
        if (v->count == v->capacity && GrowPtrVector(growth, v) == 0) return 0;
        std::memmove(&v->items[index + 1], &v->items[index], sizeof(void*) * (v->count - index));
        v->items[index] = item;
        ++v->count;
        return 1;
    }
    if (index >= v->capacity && GrowPtrVector(growth, v) == 0) return 0;
    // At or past count, the gap between the old count and index is filled with nullptr and count
    // becomes index + 1.
    for (int i = v->count; i < index; ++i) v->items[i] = nullptr;
    v->items[index] = item;
    v->count = index + 1;
    return 1;
}

int InitCandidateSet(CandidateSet* set) {
    for (int32_t& f : set->fields) f = 0;
    set->list = NewPtrVector();
    return set->list != nullptr ? 1 : 0;
}

// Frees each set's held block, its holder and the item, and nulls the slot; the vector and its
// array are left for the caller.
void FreeCandidateSets(PtrVector* v) {
    if (v == nullptr || v->items == nullptr) return;
    for (int i = 0; i < v->count; ++i) {
        CandidateSetItem* item = static_cast<CandidateSetItem*>(v->items[i]);
        if (item == nullptr) continue;
        if (item->holder != nullptr) {
            std::free(*item->holder);
            *item->holder = nullptr;
            std::free(item->holder);
        }
        std::free(item);
        v->items[i] = nullptr;
    }
}

void FreeAndNull(void** block) {
    if (block == nullptr) return;
    std::free(*block);
    *block = nullptr;
}

// Walks the link fields so the head and inner nodes unlink the same way; a glyph not in the word
// leaves it untouched.
void RemoveLatinGlyph(LatinWord* w, LatinGlyph* g) {
    LatinGlyph** at = &w->glyphs;
    while (*at != nullptr && *at != g) at = &(*at)->next;
    if (*at == nullptr) return;
    *at = g->next;
    std::free(g);
    --w->glyphCount;
}

void FreeLatinWords(LatinWord* words) {
    FreeNodeList(words, [](LatinWord* n) { FreeNodeList(n->glyphs); });
}

// Keeps the first kept readings as they are and compacts later ones whose code is not already
// kept. With codes a,b,a,c,b and kept 1, the result is a,b,c and 3 is returned.
int DropRepeatedReadings(LatinGlyph* g, int kept) {
    for (int i = kept; i < g->count; ++i) {
        bool seen = false;
        for (int k = 0; k < kept && !seen; ++k) seen = g->codes[k] == g->codes[i];
        if (seen) continue;
        g->codes[kept] = g->codes[i];
        g->scores[kept] = g->scores[i];
        ++kept;
    }
    g->count = static_cast<int16_t>(kept);
    return kept;
}

void FreeLatinLines(LatinLine* lines) {
    FreeNodeList(lines, [](LatinLine* n) { FreeLatinWords(n->words); });
}

void FreeLatinRegions(LatinRegion* regions) {
    FreeNodeList(regions, [](LatinRegion* n) { FreeLatinLines(n->lines); });
}

void InitGlyphCandidate(GlyphCandidate* c) {
    std::memset(c->codes, 0, sizeof(c->codes));
    std::memset(c->resultFlags, 0, sizeof(c->resultFlags));
    c->score = 10000;
    c->count = 0;
    c->firstInkRow = c->lastInkRow = -1;
    c->absorbed = 0;
    c->markRow = -1;
    c->markIndexes = nullptr;
    c->bitmap = nullptr;
    c->stride = 0;
    c->depth = 8;
    c->reserved = -1;
    c->ownsBitmap = 1;
    c->settled = 0;
    c->tracePairs = 0;
    c->upperTrace = c->lowerTrace = c->belowList = c->aboveList = nullptr;
    c->splitPaths = nullptr;
    c->leftInk = c->rightInk = nullptr;
}

// Returns the height of the inked span. With height 10 and ink only in rows 2 to 6, first is 2,
// last 6, and 5 is returned.
int FindInkRows(GlyphCandidate* c) {
    const int height = c->bottom - c->top + 1;
    const int w = c->stride;
    auto rowHasInk = [&](int y) {
        const uint8_t* row = c->bitmap + static_cast<size_t>(y) * w;
        // Eight pixels a step: most rows read are blank ones to pass over.
        int x = 0;
        for (; x + 8 <= w; x += 8) {
            uint64_t eight = 0;
            std::memcpy(&eight, row + x, sizeof eight);
            if (eight != 0) return true;
        }
        for (; x < w; ++x)
            if (row[x] != 0) return true;
        return false;
    };
    // From either end: the rows between are never read.
    int first = -1, last = -1;
    for (int y = 0; y < height && c->bitmap != nullptr; ++y) {
        if (rowHasInk(y)) {
            first = y;
            break;
        }
    }
    // Stops at first, since that row is already known to hold ink.
    for (int y = height - 1; first >= 0 && y >= first; --y) {
        if (rowHasInk(y)) {
            last = y;
            break;
        }
    }
    // A blank or missing bitmap counts as inked over its whole height.
    if (first < 0) {
        first = 0;
        last = height - 1;
    }
    c->firstInkRow = static_cast<int16_t>(first);
    c->lastInkRow = static_cast<int16_t>(last);
    // Sets markRow only when it is still -1, the value InitGlyphCandidate gives it.
    if (c->markRow == -1) c->markRow = c->firstInkRow;
    return last - first + 1;
}

}  // namespace glyphcore
