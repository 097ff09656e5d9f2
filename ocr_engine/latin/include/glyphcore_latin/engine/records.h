// Records of the Latin recogniser: the input boxes and the result lists handed
// to callers, the growable pointer array used throughout, and the glyph
// candidate work record that the classifier and the shape tests read.
//
// Images here are packed 1-bit images (rows of (width + 7) / 8 bytes, most
// significant bit leftmost, 1 = ink); every box is inclusive at both ends.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace glyphcore {

inline constexpr int kGlyphReadings = 10;  // candidate readings per glyph
inline constexpr int kPtrVectorStep = 50;  // slots added when a PtrVector is full
inline constexpr int kUnreadScore = 400;   // the score of a glyph that was not recognised

struct LineBox {
    int16_t top, bottom, left, right;
    LineBox* next;
};

// Bits of a glyph's flags (LatinGlyph::flags, low half). A glyph's flags start
// as its first reading's: the candidate's resultFlags and the classifier's
// per-reading flags carry the same bits (the class's property byte low, the
// adaptation bits high).
enum GlyphFlag : uint32_t {
    // Class property 0x01 of the first reading, a bar-like form; the word passes also set it where
    // they read a stroke as 'l' and clear it where a stem becomes the '7' or '/' it also read.
    kGlyphBar = 0x1,
    kGlyphProperty2 = 0x2,  // class property 0x02 of the first reading
    kGlyphFour = 0x4,       // class property 0x04 of the first reading
    // The lattice read the candidate again against a capitals word's lines and found a capital, 0,
    // 1 or l.
    kGlyphCapitalReread = 0x8,
    kGlyphTouchLeft = 0x10,   // cut from touching ink at its left (a split cut)
    kGlyphTouchRight = 0x20,  // cut from touching ink at its right
    kGlyphTouchSides = kGlyphTouchLeft | kGlyphTouchRight,
    // Ink its reading does not account for: absorbed marks under a reading without a top mark,
    // several pieces, a natural cut inside.
    kGlyphUnexplainedInk = 0x40,
    kGlyphNarrower = 0x100,  // the path search found a narrower reading plausible
    kGlyphWider = 0x200,     // the path search found a wider reading plausible
    // Either bit marks a glyph for the re-recognition pass to read again; the post-processing sets
    // both on a glyph it doubts, so the mask has both meanings, each in its passes.
    kGlyphDoubtful = kGlyphNarrower | kGlyphWider,
    // Read from its word's image sheared upright: its page box holds the ink
    // slanted, not the shape that was read.
    kGlyphSheared = 0x800,
    kGlyphAdapted = 0x1000,  // the reading is an adapted template of this page
    // An adapted reading followed by a model reading of another code.
    kGlyphAdaptedBeforeOther = 0x2000,
    kGlyphUsedForTemplate = 0x4000,  // the candidate was averaged into its code's template
};

struct LatinGlyph {
    int16_t count;
    int16_t codes[kGlyphReadings];
    int16_t scores[kGlyphReadings];
    int16_t top, bottom, left, right;
    int16_t reserved;
    uint32_t flags;  // GlyphFlag bits low, signed top-mark height high
    LatinGlyph* next;
};

// Readings are byte codes: the first reading's low byte, and the character
// classes the post-processing rules test it against.
inline int Code(const LatinGlyph* g) { return g->codes[0] & 0xff; }
inline void SetCode(LatinGlyph* g, int code) { g->codes[0] = static_cast<int16_t>(code); }
inline bool IsDigit(int c) { return c >= '0' && c <= '9'; }
inline bool IsLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
// The accented small letters read over vowels: Latin-1 224 to 255 but the
// division sign.
inline bool IsAccentedSmall(int c) { return c >= 0xE0 && c <= 0xFF && c != 0xF7; }
// ASCII letters and digits only: the Latin reader's codes are bytes.
inline bool IsLatinAlnum(int c) { return IsLetter(c) || IsDigit(c); }
inline int Height(const LatinGlyph* g) { return g->bottom - g->top + 1; }
// The signed height of a top mark (a dot, an accent) the segmenter found, kept
// in the high half of the flags.
inline int16_t TopMarkHeight(const LatinGlyph* g) { return static_cast<int16_t>(g->flags >> 16); }

// Bits of a word's flags (LatinWord::flags). The case classes are also the
// values of the word state's case class. While the lines of a region are
// found, the flags of a provisional word hold its balance row instead.
enum WordFlag : uint32_t {
    kWordMostBar = 0x1,            // most of the word's glyphs have kGlyphBar
    kWordMostProperty2 = 0x2,      // most of the word's glyphs have kGlyphProperty2
    kCaseOrdinary = 0x10,          // case class: ordinary
    kCaseCapitals = 0x20,          // case class: capitals
    kCaseTallFirst = 0x40,         // case class: a taller first letter
    kWordHasLines = 0x80,          // the word has a line estimate (its own or its neighbour's)
    kWordRereadConfirmed = 0x100,  // the lexicon confirmed it during the re-recognition pass
    kWordResegmented = 0x200,      // the re-recognition pass re-segmented it
    // That pass changed its reading; the line passes take such a word again.
    kWordReadingChanged = 0x400,
    kWordInLexicon = 0x1000,  // confirmed by the lexicon
};

struct LatinWord {
    int16_t glyphCount;
    LatinGlyph* glyphs;
    int16_t marked;
    int16_t spacesBefore;
    uint32_t flags;  // WordFlag bits
    int16_t top, bottom, left, right;
    LatinWord* next;
};

struct LatinLine {
    int16_t wordCount;
    LatinWord* words;
    int16_t top, bottom, left, right;
    LatinLine* next;
};

struct LatinRegion {
    int16_t lineCount;
    LatinLine* lines;
    int16_t top, bottom, left, right;
    LatinRegion* next;
};

struct PtrVector {
    void** items;
    int32_t growStep;
    int32_t count;
    int32_t capacity;  // 0 when the slot array could not be allocated
};

// A record that owns a PtrVector followed by four int32 fields.
struct CandidateSet {
    PtrVector* list;
    int32_t fields[4];
};

// An item of a candidate-set list: a holder of an owned block pointer.
struct CandidateSetItem {
    void** holder;
};

struct PointList;
struct SplitPathList;

// The recognition part of a candidate (codes up to the box), kept apart
// while other readings are tried.
struct CandidateResult {
    uint16_t codes[kGlyphReadings];
    uint16_t distances[kGlyphReadings];
    int16_t resultFlags[kGlyphReadings];
    int16_t score;
    uint8_t feature[64];
    int16_t count;
    int16_t firstInkRow, lastInkRow;
    uint8_t absorbed;
    int16_t markRow;
    int16_t* markIndexes;  // owned when set
    int16_t left, top, right, bottom;
};

// The glyph candidate work record: its recognition part, then the 8-bit
// bitmap and the data the touching-glyph analysis adds.
struct GlyphCandidate : CandidateResult {
    uint8_t* bitmap;  // one byte per pixel, 0 blank, 255 ink; rows of `stride`
    int16_t stride;
    int16_t depth;
    int16_t reserved;
    int32_t ownsBitmap;
    int32_t settled;
    int16_t endPoints[4][2][2];
    int32_t tracePairs;
    PointList* upperTrace;
    PointList* lowerTrace;
    PointList* belowList;
    PointList* aboveList;
    PtrVector* splitPaths;
    int16_t* leftInk;
    int16_t* rightInk;
};

// A candidate's box, inclusive.
inline int BoxHeight(const GlyphCandidate* c) { return c->bottom - c->top + 1; }
inline int BoxWidth(const GlyphCandidate* c) { return c->right - c->left + 1; }

// A record in zeroed memory whose own storage init(record) sets up (false
// when memory runs out); null, with nothing left allocated, when either
// allocation fails.
template <class T, class Init>
T* NewRecord(Init init) {
    auto* r = static_cast<T*>(std::calloc(1, sizeof(T)));
    if (r != nullptr && !init(r)) {
        std::free(r);
        return nullptr;
    }
    return r;
}

// PtrVector helpers. Release helpers accept null.
int InitPtrVector(PtrVector* v);
// An empty vector of its own; null when memory runs out.
inline PtrVector* NewPtrVector() { return NewRecord<PtrVector>(InitPtrVector); }
void ClearPtrVector(PtrVector* v);
void FreePtrVector(PtrVector* v);
void ResetPtrVector(PtrVector* v);
int GrowPtrVector(int n, PtrVector* v);
int PtrVectorPush(PtrVector* v, void* item);
void PtrVectorAppend(PtrVector* destination, const PtrVector* source);
int PtrVectorInsert(int index, PtrVector* v, void* item);
int InitCandidateSet(CandidateSet* set);
void FreeCandidateSets(PtrVector* v);
void FreeAndNull(void** block);

// A PtrVector that owns its items: `freeItem` releases one. Clearing frees the
// items and empties the vector; freeing also releases the vector itself, which
// was malloc'd. Both accept null.
template <class Item>
void ClearOwnedItems(PtrVector* v, void (*freeItem)(Item*)) {
    if (v == nullptr) return;
    for (int i = 0; i < v->count; ++i) {
        freeItem(static_cast<Item*>(v->items[i]));
        v->items[i] = nullptr;
    }
    v->count = 0;
}
template <class Item>
void FreeOwnedVector(PtrVector* v, void (*freeItem)(Item*)) {
    if (v == nullptr) return;
    ClearOwnedItems(v, freeItem);
    std::free(v->items);
    std::free(v);
}

// Result list release; null is allowed.
void FreeLatinRegions(LatinRegion* regions);
void FreeLatinLines(LatinLine* lines);
void FreeLatinWords(LatinWord* words);
// Unlinks g from w's glyph list and frees it; a glyph not in the list is left alone.
void RemoveLatinGlyph(LatinWord* w, LatinGlyph* g);
// Drops the readings of g after the first `kept` that repeat an earlier code,
// keeping order and scores; sets and returns the new count.
int DropRepeatedReadings(LatinGlyph* g, int kept);

// Sets a candidate's members to their empty state (the first ink row lookup
// of the shape tests needs firstInkRow, lastInkRow and markRow).
void InitGlyphCandidate(GlyphCandidate* c);
// First and last bitmap rows holding ink (0 and height - 1 without ink);
// returns the ink height.
int FindInkRows(GlyphCandidate* c);

}  // namespace glyphcore
