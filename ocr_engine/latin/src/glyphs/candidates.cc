// Glyph candidate operations shared by segmentation, classification and the
// path searches. Candidate bitmaps are one byte per pixel (255 ink) so that
// pieces can be copied, merged and cut without bit arithmetic; they are packed
// only for the classifier. Marks (dots, accents) are attached by painting their
// runs into a temporary candidate and merging it in.
#include "glyphcore_latin/glyphs/candidates.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bit_tables.h"
#include "box_union.h"
#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "glyphcore_latin/words/lexicon.h"
#include "latin_shared.h"
#include "list_copy.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace glyphcore {
namespace {

// The eight byte pixels (255 ink) of each packed byte value.
constexpr std::array<std::array<uint8_t, 8>, 256> MakeSpreadBits() {
    // Bit 7 of each value becomes pixel 0, the same leftmost-pixel-in-top-bit order ConvertBitmap
    // reads packed rows in. For example, 0xA0 (bits 7 and 5) gives kInk, 0, kInk and then five
    // zeros.
    std::array<std::array<uint8_t, 8>, 256> t{};
    for (int v = 0; v < 256; ++v)
        for (int k = 0; k < 8; ++k)
            t[static_cast<size_t>(v)][static_cast<size_t>(k)] = (v & (0x80 >> k)) ? kInk : 0;
    return t;
}
// Built at compile time. The unpacking loop copies one eight-byte entry per packed byte instead of
// testing each bit.
constexpr std::array<std::array<uint8_t, 8>, 256> kSpreadBits = MakeSpreadBits();

// AdaptGlyphTemplates takes no sample whose score is this or more.
constexpr int kTemplateMaxScore = 50;
// A first distance at or above this keeps a sample out of the region's templates, though it may
// still feed the page's templates.
constexpr int kTemplateMaxDistance = 75;
// RestoreBetterResult brings back the saved result only when the current score, halved for codes
// that carry a top mark, is above this. The saved score plus the margin must also still fall below
// it. With a current score of 100, a saved 60 gives 95 < 100 and is restored; a saved 70 gives 105
// and is not.
constexpr int kBetterResultScore = 60;
constexpr int kBetterResultMargin = 35;
// A mark over a glyph at least three times taller than wide is deferred
// when it reaches out more than one and a half glyph widths.
constexpr int kTallThinAspect = 3, kFarMarkNum = 3, kFarMarkDen = 2;

// Only columns are compared, never rows. When the mark lies to the right, span is the width of the
// two boxes' union, and the test holds when that width is at most the sum of both widths less one.
// For a glyph at 10..20 and a mark at 20..23, span is 14 and the limit is 3 + 10 + 1, so sharing
// one column counts; a mark at 21..24 gives 15 and does not.
bool OverlapsMark(const GlyphCandidate* c, const WordComponent* m, int* span) {
    const int a = std::abs(c->right - m->left) + 1;
    const int b = std::abs(c->left - m->right) + 1;
    *span = std::max(a, b);
    return *span <= (m->right - m->left) + (c->right - c->left) + 1;
}

}  // namespace

// The number of LatinGlyph records FillResultGlyph writes for a code. EmitLineGlyphs reserves room
// with it before writing.
int LigatureRecords(int code) {
    if (code == kCodeLigFF || code == kCodeLigFL || code == kCodeLigFI || code == kCodeLigRN)
        return 2;
    if (code == kCodeLigFFL || code == kCodeLigFFI) return 3;
    return 1;
}

// calloc zeroes every field before InitGlyphCandidate runs; the result is null when allocation
// fails.
GlyphCandidate* NewGlyphCandidate() {
    auto* c = static_cast<GlyphCandidate*>(std::calloc(1, sizeof(GlyphCandidate)));
    if (c != nullptr) InitGlyphCandidate(c);
    return c;
}

// Frees the item array and then the list itself; null is accepted.
void FreePointList(PointList* list) {
    if (list == nullptr) return;
    std::free(list->items);
    std::free(list);
}

// Releases what the candidate holds but not the struct. The bitmap is freed only when owned, so a
// caller's buffer stays the caller's. Each pointer is nulled so a second clear, or a later
// FreeGlyphCandidate, frees nothing twice; this is what lets AbsorbOverlappingComponents clear a
// candidate on the stack.
void ClearGlyphCandidate(GlyphCandidate* c) {
    if (c->ownsBitmap) std::free(c->bitmap);
    c->bitmap = nullptr;
    FreePointList(c->upperTrace);
    FreePointList(c->lowerTrace);
    FreePointList(c->belowList);
    FreePointList(c->aboveList);
    c->upperTrace = c->lowerTrace = c->belowList = c->aboveList = nullptr;
    FreeSplitPaths(c->splitPaths);
    c->splitPaths = nullptr;
    std::free(c->leftInk);
    std::free(c->rightInk);
    std::free(c->markIndexes);
    c->leftInk = c->rightInk = nullptr;
    c->markIndexes = nullptr;
}

// Null is accepted; the struct itself goes after its contents.
void FreeGlyphCandidate(GlyphCandidate* c) {
    if (c == nullptr) return;
    ClearGlyphCandidate(c);
    std::free(c);
}

// The size comes from BoxHeight times the current stride, so the stride must be set first, as
// AllocBlankBitmap does. The result is the byte count, or 0 with no bitmap. Given a buffer, the
// candidate only borrows it, and the buffer must stay alive and hold at least that many bytes.
int SetCandidateBitmap(GlyphCandidate* c, uint8_t* buffer) {
    if (c->ownsBitmap) std::free(c->bitmap);
    c->bitmap = nullptr;
    const int size = BoxHeight(c) * c->stride;
    // A box with no rows or a zero stride gets no bitmap at all.
    if (size <= 0) return 0;
    if (buffer != nullptr) {
        c->bitmap = buffer;
        c->ownsBitmap = 0;
        return size;
    }
    // An allocated bitmap is the candidate's own, also when it lay in a
    // caller's buffer before; otherwise nothing would free it.
    c->bitmap = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    c->ownsBitmap = 1;
    return c->bitmap != nullptr ? size : 0;
}

// The stride equals the box width: one byte per pixel with no row padding. Zeroing makes every
// pixel paper. The result is 1 on success, otherwise 0.
int AllocBlankBitmap(GlyphCandidate* c, uint8_t* buffer) {
    c->stride = static_cast<int16_t>(BoxWidth(c));
    const int size = SetCandidateBitmap(c, buffer);
    if (size == 0) return 0;
    std::memset(c->bitmap, 0, static_cast<size_t>(size));
    return 1;
}

namespace {

// The box is taken from the component, so the blank bitmap is sized to exactly cover its runs.
int BoxFromComponent(GlyphCandidate* c, const WordComponent* comp, uint8_t* buffer) {
    CopyBox(c, *comp);
    return AllocBlankBitmap(c, buffer);
}

}  // namespace

// Unlike PaintRunsToCandidate, this copies the word image's own byte values rather than writing
// kInk. Runs with x1 < x0 are skipped, and each run must lie inside the component's box for the
// offsets to stay in the bitmap.
int CopyRunsToCandidate(GlyphCandidate* c, const WordComponent* comp, const LatinState* s,
                        uint8_t* buffer) {
    if (!BoxFromComponent(c, comp, buffer)) return 0;
    for (int i = 0; i < comp->runs.count; ++i) {
        const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
        if (r->x1 < r->x0) continue;
        std::memcpy(
            c->bitmap + (r->row - c->top) * c->stride + (r->x0 - c->left),
            s->word.binding.image8 + static_cast<size_t>(r->row) * s->word.binding.stride + r->x0,
            static_cast<size_t>(r->x1 - r->x0 + 1));
    }
    return 1;
}

// Writes kInk whatever the image holds. It takes runs given in either direction by ordering the
// ends with min and max.
int PaintRunsToCandidate(GlyphCandidate* c, const WordComponent* comp, uint8_t* buffer) {
    if (!BoxFromComponent(c, comp, buffer)) return 0;
    for (int i = 0; i < comp->runs.count; ++i) {
        const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
        const int a = std::min(r->x0, r->x1), b = std::max(r->x0, r->x1);
        std::memset(c->bitmap + (r->row - c->top) * c->stride + (a - c->left), kInk,
                    static_cast<size_t>(b - a + 1));
    }
    return 1;
}

// Copies into a bitmap that already exists, so the candidate's box must cover the component. The
// right-touch flag is cleared first, then set again when any owned run has ink just past its right
// end in the image. Left touch is only ever added, and only for position 0; a negative position
// leaves both flags alone.
int CopyComponentToCandidate(const LatinState* s, GlyphCandidate* c, const WordComponent* comp,
                             int position) {
    c->resultFlags[0] = static_cast<int16_t>(c->resultFlags[0] & ~kGlyphTouchRight);
    const uint8_t* img = s->word.binding.image8;
    const int stride = s->word.binding.stride;
    for (int i = 0; i < comp->runs.count; ++i) {
        const auto* r = static_cast<const InkRun*>(comp->runs.items[i]);
        if (r->x1 < r->x0) continue;
        const uint8_t* row = img + static_cast<size_t>(r->row) * stride;
        std::memcpy(c->bitmap + (r->row - c->top) * c->stride + (r->x0 - c->left), row + r->x0,
                    static_cast<size_t>(r->x1 - r->x0 + 1));
        if (position >= 0 && r->owner != nullptr) {
            // The x0 > 0 test keeps row[x0 - 1] inside the image row.
            if (position == 0 && r->x0 > 0 && row[r->x0 - 1])
                c->resultFlags[0] = static_cast<int16_t>(c->resultFlags[0] | kGlyphTouchLeft);
            // Likewise, x1 < stride - 1 keeps row[x1 + 1] inside the row.
            if (r->x1 < stride - 1 && row[r->x1 + 1])
                c->resultFlags[0] = static_cast<int16_t>(c->resultFlags[0] | kGlyphTouchRight);
        }
    }
    return 1;
}

// Indexes 0 and 1 take minima and 2 and 3 maxima, so both arrays hold the two low edges first and
// the two high edges after.
void UnionBox(int16_t box[4], const int16_t other[4]) {
    box[0] = std::min(box[0], other[0]);
    box[1] = std::min(box[1], other[1]);
    box[2] = std::max(box[2], other[2]);
    box[3] = std::max(box[3], other[3]);
}

// Both candidates must be one byte per pixel, with at most one trace pair between them, since b's
// end points are appended after a's. The result is a new zeroed bitmap over the union box: a's
// rows are copied whole, then b's non-zero bytes overwrite them. On failure a is left unchanged.
int MergeGlyphCandidates(GlyphCandidate* a, const GlyphCandidate* b) {
    if (a->depth != 8 || b->depth != 8 || a->tracePairs + b->tracePairs >= 2) return 0;
    const int left = std::min(a->left, b->left), top = std::min(a->top, b->top);
    const int right = std::max(a->right, b->right), bottom = std::max(a->bottom, b->bottom);
    const int stride = right - left + 1;
    auto* bits =
        static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride) * (bottom - top + 1), 1));
    if (bits == nullptr) return 0;
    // Order matters here: a goes first by plain copy, and b is laid over it.
    for (const GlyphCandidate* c : {static_cast<const GlyphCandidate*>(a), b}) {
        // A candidate without a bitmap adds only its box to the union.
        if (c->bitmap == nullptr) continue;
        const int w = c->right - c->left + 1;
        for (int y = c->top; y <= c->bottom; ++y) {
            const uint8_t* src = c->bitmap + (y - c->top) * c->stride;
            uint8_t* dst = bits + (y - top) * stride + (c->left - left);
            // Copying a's rows whole is enough because the area around them is already zero.
            if (c != b) {
                std::memcpy(dst, src, static_cast<size_t>(w));
                continue;
            }
            // Blank bytes of the second keep the first's ink.
            int x = 0;
#if defined(__SSE2__)
            // The blank mask is 0xFF where b's byte is zero, and ANDing it with dst keeps a's byte
            // only there. ORing with b's bytes then gives b's value wherever it is non-zero, the
            // same result as the scalar loop below.
            for (; x + 16 <= w; x += 16) {
                const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + x));
                const __m128i blank = _mm_cmpeq_epi8(v, _mm_setzero_si128());
                const __m128i kept = _mm_and_si128(
                    blank, _mm_loadu_si128(reinterpret_cast<const __m128i*>(dst + x)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + x), _mm_or_si128(v, kept));
            }
#endif
            // The bytes left over after the sixteen-byte steps, or the whole row without SSE2.
            for (; x < w; ++x)
                if (src[x] != 0) dst[x] = src[x];
        }
    }
    // a's end points were relative to its old top-left corner and move by its offset in the union
    // box. With a.left 12 and b.left 5, the union starts at 5 and dx is 7.
    const int dx = a->left - left, dy = a->top - top;
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < a->tracePairs; ++k) {
            a->endPoints[p][k][0] = static_cast<int16_t>(a->endPoints[p][k][0] + dx);
            a->endPoints[p][k][1] = static_cast<int16_t>(a->endPoints[p][k][1] + dy);
        }
    // b's end points go after a's, shifted by b's own offset in the union box.
    for (int p = 0; p < 4; ++p)
        for (int k = 0; k < b->tracePairs; ++k) {
            a->endPoints[p][a->tracePairs + k][0] =
                static_cast<int16_t>(b->endPoints[p][k][0] + b->left - left);
            a->endPoints[p][a->tracePairs + k][1] =
                static_cast<int16_t>(b->endPoints[p][k][1] + b->top - top);
        }
    a->tracePairs += b->tracePairs;
    // The old bitmap is freed only if a owned it; the merged one is always a's own.
    if (a->ownsBitmap) std::free(a->bitmap);
    a->bitmap = bits;
    a->ownsBitmap = 1;
    a->left = static_cast<int16_t>(left);
    a->top = static_cast<int16_t>(top);
    a->right = static_cast<int16_t>(right);
    a->bottom = static_cast<int16_t>(bottom);
    a->stride = static_cast<int16_t>(stride);
    // A count of 0 means the merged glyph has no readings until it is classified again.
    a->count = 0;
    return 1;
}

// kUnpackBits turns packed rows of (width + 7) / 8 bytes, top bit first, into one byte per pixel
// with kInk. kPackBytes packs any non-zero byte as ink. Any other kind returns the buffer
// untouched and leaves inkCount unset. A null buffer is allocated here, and the caller then owns
// it; the result is null if that fails.
uint8_t* ConvertBitmap(int kind, int rows, uint8_t* buffer, const uint8_t* bits, int width,
                       int* inkCount) {
    if (kind != kUnpackBits && kind != kPackBytes) return buffer;
    const int packed = (width + 7) / 8;
    // For a width of 13, packed rows take 2 bytes and unpacked rows 13.
    const size_t size = static_cast<size_t>(rows) * (kind == kUnpackBits ? width : packed);
    if (buffer == nullptr) {
        buffer = static_cast<uint8_t*>(std::malloc(std::max<size_t>(size, 1)));
        if (buffer == nullptr) return nullptr;
    }
    // Whole bytes of eight pixels at a time, the row's last few pixel by pixel.
    const int whole = width / 8;
    int ink = 0;
    for (int y = 0; y < rows; ++y) {
        if (kind == kUnpackBits) {
            const uint8_t* src = bits + static_cast<size_t>(y) * packed;
            uint8_t* dst = buffer + static_cast<size_t>(y) * width;
            for (int b = 0; b < whole; ++b) {
                // One table row gives all eight pixels, and kPopCount adds that byte's ink to the
                // count.
                std::memcpy(dst + 8 * b, kSpreadBits[src[b]].data(), 8);
                ink += kPopCount[src[b]];
            }
            // Only bits for pixels below width are read, so padding bits in the last byte never
            // count as ink.
            for (int x = 8 * whole; x < width; ++x) {
                const bool on = (src[x >> 3] & (0x80 >> (x & 7))) != 0;
                dst[x] = on ? kInk : 0;
                ink += on;
            }
        } else {
            const uint8_t* src = bits + static_cast<size_t>(y) * width;
            uint8_t* dst = buffer + static_cast<size_t>(y) * packed;
            int b = 0;
#if defined(__SSE2__)
            // Sixteen pixels per comparison with zero; the mask has pixel 0 in
            // bit 0, the packed byte in its top bit.
            for (; b + 2 <= whole; b += 2) {
                const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 8 * b));
                const unsigned paper = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(px, _mm_setzero_si128())));
                // Inverting the sixteen-bit paper mask leaves one bit per ink pixel. Each
                // eight-bit half is turned into one packed byte.
                const unsigned inkBits = ~paper & 0xFFFFu;
                dst[b] = kBitReverse[inkBits & 0xFF];
                dst[b + 1] = kBitReverse[inkBits >> 8];
                ink += kPopCount[inkBits & 0xFF] + kPopCount[inkBits >> 8];
            }
            // An odd last whole byte, with only eight pixels loaded.
            for (; b < whole; ++b) {
                const __m128i px = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * b));
                const unsigned paper = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_cmpeq_epi8(px, _mm_setzero_si128())));
                const unsigned inkBits = ~paper & 0xFFu;
                dst[b] = kBitReverse[inkBits];
                ink += kPopCount[inkBits];
            }
#else
            // Shifting left puts the group's first pixel in bit 7.
            for (; b < whole; ++b) {
                unsigned v = 0;
                for (int k = 0; k < 8; ++k) v = v << 1 | (src[8 * b + k] != 0 ? 1u : 0u);
                dst[b] = static_cast<uint8_t>(v);
                ink += kPopCount[v];
            }
#endif
            // A partial last byte holds the row's final width - 8 * whole pixels.
            if (whole < packed) {
                unsigned v = 0;
#if defined(__SSE2__)
                // Only when another row follows, so the eight-byte read stays inside the rows *
                // width source, and only when the row has a full byte before the tail. For a width
                // of 13 the mask keeps 5 bits, 0x1F.
                if (y + 1 < rows && width >= 8) {
                    // Eight bytes read on into the next row, which holds them.
                    const __m128i px =
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + 8 * whole));
                    const unsigned paper = static_cast<unsigned>(
                        _mm_movemask_epi8(_mm_cmpeq_epi8(px, _mm_setzero_si128())));
                    const unsigned inkBits = ~paper & ((1u << (width - 8 * whole)) - 1u);
                    dst[whole] = kBitReverse[inkBits];
                    ink += kPopCount[inkBits];
                    // Skips the pixel-by-pixel tail, which has already been done for this row.
                    continue;
                }
#endif
                // The last row, or rows narrower than eight pixels, go pixel by pixel.
                for (int x = 8 * whole; x < width; ++x)
                    if (src[x]) {
                        v |= 0x80u >> (x & 7);
                        ++ink;
                    }
                dst[whole] = static_cast<uint8_t>(v);
            }
        }
    }
    if (inkCount != nullptr) *inkCount = ink;
    return buffer;
}

// Merges into c every mark whose columns overlap c's box, painting each mark into a temporary
// candidate first. box is a copy taken before any merge, so a mark that widens c does not pull in
// further marks. With skipUsed, marks whose pixelCount MarkCandidateComponents has set are passed
// over. The result is the number merged, or -1 when there are none or the page has no marks.
int AbsorbOverlappingComponents(LatinState* s, GlyphCandidate* c, int skipUsed) {
    if (c->firstInkRow == -1) FindInkRows(c);
    const int n = MarkCount(s);
    if (n == 0) return -1;
    GlyphCandidate box = *c;  // the box before any merge
    int merged = 0, slot = 0;
    bool deferred = false;
    // The first mark taken allocates markIndexes with n entries, all -1. If that allocation fails,
    // the mark is not merged.
    auto take = [&](int i) {
        const WordComponent* m = MarkAt(s, i);
        if (c->markIndexes == nullptr) {
            c->markIndexes = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * n));
            if (c->markIndexes == nullptr) return;
            std::fill(c->markIndexes, c->markIndexes + n, static_cast<int16_t>(-1));
        }
        if (slot < n) c->markIndexes[slot++] = static_cast<int16_t>(i);
        GlyphCandidate t;
        std::memset(&t, 0, sizeof(t));
        InitGlyphCandidate(&t);
        if (!PaintRunsToCandidate(&t, m, nullptr)) return;
        // markRow is made absolute before the merge and relative to the new top after it. If a
        // mark above moves top from 40 to 30, a markRow of 5 becomes 45 and then 15, still naming
        // the same image row.
        c->markRow = static_cast<int16_t>(c->markRow + c->top);
        // The painted mark brings no trace pairs, so only c's own pairs decide whether the merge
        // is allowed.
        t.tracePairs = 0;
        if (MergeGlyphCandidates(c, &t)) ++merged;
        c->markRow = static_cast<int16_t>(c->markRow - c->top);
        ClearGlyphCandidate(&t);
    };
    // At least three times taller than wide, for example 4 wide and 12 high.
    const bool tallThin = kTallThinAspect * BoxWidth(&box) <= BoxHeight(&box);
    for (int i = 0; i < n; ++i) {
        const WordComponent* m = MarkAt(s, i);
        if (skipUsed && m->pixelCount != 0) continue;
        int span;
        if (!OverlapsMark(&box, m, &span)) continue;
        // A span over one and a half widths: for a glyph 4 wide, any span above 6 is deferred.
        if (tallThin && kFarMarkDen * span > kFarMarkNum * BoxWidth(&box)) {
            deferred = true;
            continue;
        }
        take(i);
    }
    // When only far marks overlapped, a second pass takes every overlapping mark, far ones
    // included. slot restarts so the index list is written again from the start. Deferred marks
    // are dropped when a near mark merged.
    if (deferred && merged == 0) {
        slot = 0;
        for (int i = 0; i < n; ++i) {
            const WordComponent* m = MarkAt(s, i);
            if (skipUsed && m->pixelCount != 0) continue;
            int span;
            if (OverlapsMark(&box, m, &span)) take(i);
        }
    }
    return merged > 0 ? merged : -1;
}

// Any mark counts here, used or not, and only columns are compared. The result is 1 or 0.
int CandidateOverlapsComponent(LatinState* s, GlyphCandidate* c) {
    if (c->firstInkRow == -1) FindInkRows(c);
    for (int i = 0; i < MarkCount(s); ++i) {
        int span;
        if (OverlapsMark(c, MarkAt(s, i), &span)) return 1;
    }
    return 0;
}

// Sets pixelCount to 1 on the marks listed in markIndexes, so a later AbsorbOverlappingComponents
// with skipUsed skips them. Entries that are -1 or out of range are passed over. The result is the
// number newly set, or -1.
int MarkCandidateComponents(GlyphCandidate* c, LatinState* s) {
    if (c->markIndexes == nullptr) return 0;
    const int n = MarkCount(s);
    int set = 0;
    for (int i = 0; i < n; ++i) {
        const int k = c->markIndexes[i];
        if (k < 0 || k >= n) continue;
        WordComponent* m = MarkAt(s, k);
        if (m->pixelCount == 0) {
            m->pixelCount = 1;
            ++set;
        }
    }
    return set > 0 ? set : -1;
}

namespace {

// Copies the readings, score, feature vector, count, ink rows, absorbed flag, markRow and box
// between a candidate and a saved result. It does not copy the bitmap, the stride or the mark
// indexes. With all false, only the first count readings are copied, clamped to kGlyphReadings.
template <typename A, typename B>
void CopyRecognition(A* dst, const B* src, bool all) {
    const int n = all ? kGlyphReadings : std::clamp<int>(src->count, 0, kGlyphReadings);
    for (int i = 0; i < n; ++i) {
        dst->codes[i] = src->codes[i];
        dst->distances[i] = src->distances[i];
        dst->resultFlags[i] = src->resultFlags[i];
    }
    dst->score = src->score;
    std::memcpy(dst->feature, src->feature, sizeof(dst->feature));
    dst->count = src->count;
    dst->firstInkRow = src->firstInkRow;
    dst->lastInkRow = src->lastInkRow;
    dst->absorbed = src->absorbed;
    dst->markRow = src->markRow;
    CopyBox(dst, *src);
}

}  // namespace

// Clearing codes[0] first means a candidate with no readings saves an empty first code. The mark
// indexes move into r, and c's pointer is nulled so clearing c cannot free them.
void SaveCandidateResult(GlyphCandidate* c, CandidateResult* r) {
    r->codes[0] = 0;
    CopyRecognition(r, c, false);
    r->markIndexes = c->markIndexes;
    c->markIndexes = nullptr;
}

// The stride is recomputed from the restored box width; the bitmap itself is untouched. c's own
// mark indexes are freed and replaced by r's, which r then gives up.
void RestoreCandidateResult(CandidateResult* r, GlyphCandidate* c) {
    CopyRecognition(c, r, false);
    c->stride = static_cast<int16_t>(c->right - c->left + 1);
    std::free(c->markIndexes);
    c->markIndexes = r->markIndexes;
    r->markIndexes = nullptr;
}

void FreeCandidateResult(CandidateResult* r) {
    std::free(r->markIndexes);
    r->markIndexes = nullptr;
}

// dst gets its own copy of src's n mark indexes. If src has none, or the allocation fails, dst
// keeps its old list.
void CopyCandidateResult(const LatinState* s, GlyphCandidate* dst, const GlyphCandidate* src) {
    CopyRecognition(dst, src, false);
    const int n = MarkCount(s);
    if (src->markIndexes != nullptr && n > 0) {
        auto* copy = static_cast<int16_t*>(std::malloc(sizeof(int16_t) * n));
        if (copy == nullptr) return;
        std::memcpy(copy, src->markIndexes, sizeof(int16_t) * n);
        std::free(dst->markIndexes);
        dst->markIndexes = copy;
    }
}

// saved arrives by value and is freed either way; after a restore it no longer holds its indexes.
// A score of 130 on a code with a top mark halves to 65, and a saved score of 20 gives 55 < 65, so
// the saved result returns. absorbed is cleared even if the saved result had it set.
void RestoreBetterResult(GlyphCandidate* c, CandidateResult saved) {
    int s = c->score;
    if (CarriesTopMark(c->codes[0])) s /= 2;
    if (s > kBetterResultScore && saved.score + kBetterResultMargin < s) {
        RestoreCandidateResult(&saved, c);
        c->absorbed = 0;
    }
    FreeCandidateResult(&saved);
}

// Writes one record, or one per letter for a ligature code into g[0] onward; the caller must leave
// room for LigatureRecords(code) records. For a classified candidate, the vertical extent is its
// ink rows rather than its box.
int FillResultGlyph(LatinGlyph* g, GlyphCandidate* c, const LatinState* s) {
    g->left = c->left;
    g->right = c->right;
    if (c->count > 0) {
        g->top = static_cast<int16_t>(c->top + c->firstInkRow);
        g->bottom = static_cast<int16_t>(c->top + c->lastInkRow);
    } else {
        g->top = c->top;
        g->bottom = c->bottom;
    }
    g->count = c->count;
    uint32_t flags = 0;
    // The high 16 bits carry the mark row's offset from the first ink row, but only for a
    // candidate that absorbed a mark and whose code the engine's tables mark as having one.
    if (c->absorbed && s->engine.tables.hasTopMark[c->codes[0] & 0xFF])
        flags = static_cast<uint32_t>(static_cast<uint16_t>(c->markRow - c->firstInkRow)) << 16;
    flags |= static_cast<uint32_t>(static_cast<int32_t>(c->resultFlags[0]));
    if ((flags & kGlyphBar) == 0) {
        int same = 0, withBit = 0;
        for (int i = 0; i < std::min<int>(c->count, kGlyphReadings); ++i)
            if (c->codes[i] == c->codes[0]) {
                ++same;
                withBit += c->resultFlags[i] & kGlyphBar;
            }
        if (withBit > same / 2) flags |= kGlyphBar;
    }
    g->flags = flags;
    const int code = c->codes[0];
    // Codes are copied up to count, with distances as their scores, and the rest of the arrays are
    // zeroed.
    if (c->count <= 0 || !IsLigatureCode(code)) {
        const int n = std::clamp<int>(c->count, 0, kGlyphReadings);
        for (int i = 0; i < kGlyphReadings; ++i) {
            g->codes[i] = i < n ? static_cast<int16_t>(c->codes[i]) : 0;
            g->scores[i] = i < n ? static_cast<int16_t>(c->distances[i]) : 0;
        }
        return 1;
    }
    // Indexing by code - kCodeLigFF relies on the ligature codes running in this order. Each
    // letter gets a copy of the base record, with the same box and flags, one code, and the
    // ligature's first distance as its score.
    static const char* const kLetters[] = {"ff", "fl", "fi", "ffl", "ffi", "rn"};
    const char* letters = kLetters[code - kCodeLigFF];
    c->count = 1;
    const LatinGlyph base = *g;
    int k = 0;
    for (; letters[k] != 0; ++k) {
        LatinGlyph& r = g[k];
        r = base;
        r.count = 1;
        std::memset(r.codes, 0, sizeof(r.codes));
        std::memset(r.scores, 0, sizeof(r.scores));
        r.codes[0] = letters[k];
        r.scores[0] = static_cast<int16_t>(c->distances[0]);
    }
    return k;
}

namespace {

// A sample that other regions of the page will read by must be the
// databases' own reading: one that matched a template of the page says only
// that it is like earlier samples, and worn print read by a template would
// spread its misreadings over the page.
bool ReadByDatabases(const GlyphCandidate* c) {
    // The first reading not taken from a page template decides: it must match the top code.
    // Readings of adapted 'n' then database 'n' pass; adapted 'n' then database 'u' do not, and
    // nor does a list that is adapted throughout.
    const int n = std::min<int>(c->count, kGlyphReadings);
    for (int i = 0; i < n; ++i)
        if ((c->resultFlags[i] & kGlyphAdapted) == 0) return c->codes[i] == c->codes[0];
    return false;
}

// Worn print takes both letters of these pairs to one shape (an 'n' and a 'u'
// to two bare stems, a 'c' and an 'e' to an open bowl, an 'i' that lost its
// dot and an 'l' to one stem).
int LookAlike(int code) {
    switch (code) {
        case 'n':
            return 'u';
        case 'u':
            return 'n';
        case 'c':
            return 'e';
        case 'e':
            return 'c';
        case 'i':
            return 'l';
        case 'l':
            return 'i';
        default:
            return 0;
    }
}

// ASCII letters fold to lower case. Anything else, an unclassified candidate or a null gives 0.
int LowerLetterOf(const GlyphCandidate* g) {
    if (g == nullptr || g->count <= 0) return 0;
    const int k = g->codes[0];
    if (k >= 'A' && k <= 'Z') return k - 'A' + 'a';
    return k >= 'a' && k <= 'z' ? k : 0;
}

// Whether the word the sample at `at` of `word` stands in lets it teach its
// letter: not when its look-alike makes a lexicon word and the reading makes
// none. Two samples make a template, and a worn 'n' that taught the 'u' would
// read every worn 'n' of the page as 'u'. Words the lexicon cannot judge
// (other signs inside, no lexicon) let every sample teach.
bool WordAllowsSample(const PtrVector* word, int at, const LatinState* s) {
    const int other = LookAlike(static_cast<const GlyphCandidate*>(word->items[at])->codes[0]);
    if (other == 0 || s->engine.lexicon == nullptr) return true;
    auto letter = [word](int j) {
        return LowerLetterOf(static_cast<const GlyphCandidate*>(word->items[j]));
    };
    // Non-letters are trimmed from both ends, but never past the sample itself.
    int first = 0, end = word->count;
    while (first < at && letter(first) == 0) ++first;  // quotes, brackets, stops
    while (end - 1 > at && letter(end - 1) == 0) --end;
    char text[64];
    const int n = end - first;
    // Longer words than the buffer holds, and letters inside that are not ASCII, go unjudged and
    // are allowed. The text carries no terminator; its length goes to the lookup.
    if (n > static_cast<int>(sizeof(text))) return true;
    for (int j = first; j < end; ++j) {
        text[j - first] = static_cast<char>(letter(j));
        if (text[j - first] == 0) return true;
    }
    if (LexiconLookup(text, s->engine.lexicon, n) == 1) return true;
    // For a sample 'n' in "hnt", the reading is no word but "hut" is, so the sample may not teach.
    text[at - first] = static_cast<char>(other);
    return LexiconLookup(text, s->engine.lexicon, n) != 1;
}

// A sample of another size than the page template's starts it again: the
// template then follows the size the page's letters come in runs of, and no
// template averages a heading's letter with a body's.
void AddPageSample(const GlyphCandidate* c, int slot, int height, LatinState* s) {
    if (!ReadByDatabases(c)) return;
    PageTemplates& p = s->engine.page;
    // mean is a reference, so updating it writes the stored height byte directly.
    uint8_t& mean = p.properties[slot][kTemplateHeightByte];
    int n = p.counts[slot];
    // A height that does not fit restarts the count. With n at 0, the average below becomes
    // exactly the new sample.
    if (n > 0 && !SampledHeightFits(mean, height)) n = 0;
    // A template with as many samples as the limit stays as it is.
    if (n >= s->engine.templateSampleLimit) return;
    // A running mean with truncating division: an old value of 100 with 3 samples and a new 120
    // gives 420 / 4 = 105.
    for (int b = 0; b < kLatinVectorBytes; ++b)
        p.templates[slot][b] =
            static_cast<uint8_t>((p.templates[slot][b] * n + c->feature[b]) / (n + 1));
    // Heights are clamped to 255 to fit the byte.
    mean = static_cast<uint8_t>((mean * n + std::min(height, int{UINT8_MAX})) / (n + 1));
    p.properties[slot][0] = static_cast<uint8_t>(c->resultFlags[0] & 0xFF);
    p.counts[slot] = static_cast<uint8_t>(n + 1);
}

}  // namespace

// For each word, a classified candidate reading an ASCII digit or letter with a score below 50,
// which its word allows, may feed two templates. When the call carries them, it feeds the page's
// template. When its first distance is also below 75, it feeds the region's template for that
// code, and the candidate is flagged as used.
void AdaptGlyphTemplates(PtrVector* groups, LatinState* s) {
    for (int i = 0; i < groups->count; ++i) {
        auto* group = static_cast<PtrVector*>(groups->items[i]);
        for (int j = 0; group != nullptr && j < group->count; ++j) {
            auto* c = static_cast<GlyphCandidate*>(group->items[j]);
            if (c == nullptr || c->count <= 0) continue;
            const int code = c->codes[0];
            const bool wanted = (code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z') ||
                                (code >= 'a' && code <= 'z');
            if (!wanted) continue;
            const int slot = code - kFirstTemplateCode;
            if (c->score >= kTemplateMaxScore || !WordAllowsSample(group, j, s)) continue;
            const int height = c->lastInkRow - c->firstInkRow + 1;
            // A page sample needs a sure score but no near distance: blurred
            // print lies far from every model, and such pages are what the
            // page's templates are for.
            if (s->call.carryTemplates != 0) AddPageSample(c, slot, height, s);
            if (c->distances[0] >= kTemplateMaxDistance) continue;
            int n = s->call.templateCounts[slot];
            // A borrowed template taken at the same size keeps a weight of limit - 1, so this one
            // sample brings it to the limit. At another size it is replaced outright. The borrowed
            // flag is cleared either way.
            if (s->call.borrowed[slot] != 0) {
                // The region's first letter of a page template's class joins
                // it as one more sample, or, at another size, starts afresh.
                s->call.borrowed[slot] = 0;
                const int sampled = s->call.templateProperties[slot][kTemplateHeightByte];
                n = SampledHeightFits(sampled, height) ? s->engine.templateSampleLimit - 1 : 0;
            }
            if (n >= s->engine.templateSampleLimit) continue;
            for (int b = 0; b < kLatinVectorBytes; ++b)
                s->call.templates[slot][b] = static_cast<uint8_t>(
                    (s->call.templates[slot][b] * n + c->feature[b]) / (n + 1));
            NoteTemplateSampleHeight(s, slot, n, height);
            s->call.templateCounts[slot] = static_cast<uint8_t>(n + 1);
            s->call.templateProperties[slot][0] = static_cast<uint8_t>(c->resultFlags[0] & 0xFF);
            // Set before EmitLineGlyphs writes the records, so the flag reaches each glyph's
            // flags.
            c->resultFlags[0] = static_cast<int16_t>(c->resultFlags[0] | kGlyphUsedForTemplate);
        }
    }
}

// Templates are adapted first, so the records see the template flags. Each group's records are
// linked through next, ending in null, which gives separate chains in one array. Null candidates
// are skipped. The result is the number of records written.
int EmitLineGlyphs(LatinGlyph* records, PtrVector* groups, LatinState* s) {
    AdaptGlyphTemplates(groups, s);
    int total = 0;
    for (int i = 0; i < groups->count; ++i) {
        auto* group = static_cast<PtrVector*>(groups->items[i]);
        const int first = total;
        for (int j = 0; group != nullptr && j < group->count; ++j) {
            auto* c = static_cast<GlyphCandidate*>(group->items[j]);
            if (c == nullptr) continue;
            // A ligature needs a record per letter. When total is two short of kMaxWordGlyphs, a
            // three-letter "ffi" no longer fits, and the partly written group is linked and
            // returned.
            const int need = c->count > 0 ? LigatureRecords(c->codes[0]) : 1;
            if (total + need > kMaxWordGlyphs) {
                for (int k = first; k + 1 < total; ++k) records[k].next = &records[k + 1];
                if (total > first) records[total - 1].next = nullptr;
                return total;
            }
            total += FillResultGlyph(&records[total], c, s);
        }
        for (int k = first; k + 1 < total; ++k) records[k].next = &records[k + 1];
        if (total > first) records[total - 1].next = nullptr;
    }
    return total;
}

// Frees every record after glyph but not glyph itself. It is detached first so it no longer points
// at freed records.
void FreeNodeChain(LatinGlyph* glyph) {
    if (glyph == nullptr) return;
    LatinGlyph* g = glyph->next;
    glyph->next = nullptr;
    FreeNodeList(g);
}

}  // namespace glyphcore
