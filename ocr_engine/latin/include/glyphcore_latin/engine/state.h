// The Latin recogniser's long-lived state: bound language databases, the
// fourteen character tables, the adapted character templates, the classifier's
// work areas and result cache, and the members the passes share per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "glyphcore_latin/engine/records.h"

namespace glyphcore {

inline constexpr int kLatinVectorBytes = 64;   // projected vector, prototype, template
inline constexpr int kLatinRawFeatures = 260;  // 64 block counts + 196 direction counts
inline constexpr int kLatinMapSide = 64;       // normalised map is 64 x 64
inline constexpr int kLatinDbSlots = 3;        // English and at most two more
inline constexpr int kTemplateSlots = 94;      // codes 33..126
inline constexpr int kFirstTemplateCode = 33;
inline constexpr int kTemplateSampleLimit = 2;
inline constexpr int kResultCacheSlots = 30;
inline constexpr int kMatchListRoom = 394;     // database entries plus adapted ones
inline constexpr int kClassListEntries = 500;  // per-search class-index list
inline constexpr int kAdaptedListStart = 400;  // adapted slot numbers from here on
inline constexpr int kMaxListedClasses = 300;  // cluster walk stops here
// What one database may hold so that the search buffers above stay in bounds.
inline constexpr int kMaxNarrowEntries = kMatchListRoom - kTemplateSlots;
inline constexpr int kMaxClusterEntries = kMatchListRoom;
inline constexpr int kFirstNamedCode = 99;  // the name table starts here
inline constexpr int kLastDbCode = 113;
inline constexpr int kNameEntryBytes = 64;
inline constexpr int kCharCodes = 256;

// Language codes.
inline constexpr int kEnglish = 101;
inline constexpr int kSymbolDb = 113;

// Result codes of the state's creation and the loader.
inline constexpr int kLatinNoMemory = -1004;
inline constexpr int kLatinTooManyLanguages = -1005;
inline constexpr int kLatinNoDatabase = -1007;
inline constexpr int kLatinWrongName = -1100;
inline constexpr int kLatinNoLexicon = -1;

struct LatinDbRecord {
    int32_t classCount;
    const uint8_t* prototypes;       // classCount x 64
    const uint8_t* classCodes;       // classCount
    const uint8_t* classProperties;  // classCount x 4; byte 2 the property flags
    int32_t clusterCount;
    const uint8_t* clusterCentres;  // clusterCount x 64
    const int32_t* clusterEnds;     // cumulative class ends, ascending
    int32_t narrowCount;
    const int16_t* narrowList;  // ascending class indexes
};

struct LatinLexicon {
    const int32_t* letterMap;  // 256 entries
    int32_t cellCount;
    const void* cells;
};

struct MatchEntry {
    int32_t distance;
    int32_t index;
    int32_t database;  // -1 adapted template
};

struct ClassResultSlot {
    uint16_t codes[kGlyphReadings];
    uint16_t distances[kGlyphReadings];
    uint16_t flags[kGlyphReadings];
    uint8_t projected[kLatinVectorBytes];
    int32_t count;
    int32_t inkCount;
    int32_t position;  // x high 16 bits, y low 16 bits
    int32_t size;      // ink height high 16 bits, width low 16 bits
    int32_t used;
};

struct ClassResultCache {
    ClassResultSlot slots[kResultCacheSlots];
};

struct LineHypothesis {
    int32_t ascender, xLine, base, descender;  // -2 unknown
    int32_t knownPairs;                        // flag bits: 0x01 and 0x10 read by the glyph rules
};

// The word being segmented, as the segmentation binds it for the classifier
// and the mark handling (all borrowed; the segmentation owns them).
struct WordBinding {
    uint8_t* image8;  // one byte per pixel, 255 ink
    int16_t stride, height;
    int16_t bandTop, bandBottom;  // rows of the word's text band
    uint8_t* scratch;             // for packed glyph bitmaps
    int32_t scratchSize;
    int32_t mainCount;     // main components of the word
    PtrVector* stretches;  // unresolved-stretch images for the second pass
};

// Tables indexed by character code.
struct CharTables {
    uint8_t extentClass[kCharCodes];
    uint8_t shapeGroup[kCharCodes];
    uint8_t isPunctuation[kCharCodes];
    uint8_t smallMarkKind[kCharCodes];
    uint8_t tallOnly[kCharCodes];
    uint8_t smallOnly[kCharCodes];
    uint8_t descenderOnly[kCharCodes];
    uint8_t spansAll[kCharCodes];
    uint8_t caseAlike[kCharCodes];
    uint8_t letterCase[kCharCodes];
    uint8_t hasTopMark[kCharCodes];
    uint8_t zoneClasses[kCharCodes];
    uint8_t smallForm[kCharCodes];
    uint8_t capitalForm[kCharCodes];
};

// Fills the fourteen tables as they stand after creation.
void FillCharTables(CharTables* t);

// Templates that the region reads of one page adapted from their surest
// samples, kept from one read to the next of that page: a small region then
// knows the page's letters, as a page read whole does, instead of starting
// from its own few glyphs.
struct PageTemplates {
    uint8_t counts[kTemplateSlots];
    uint8_t properties[kTemplateSlots][4];  // as the call's templateProperties
    uint8_t templates[kTemplateSlots][kLatinVectorBytes];
};

// How wide each small letter ('a' to 'z') runs and how far the gap after it
// runs over its word's middle letter gap (offset by kSpacingBins / 2), over
// the lexicon words read so far: counts kept whole, not their middles, so
// that the region reads of one page add up to the page's measures.
struct LetterSamples {
    static constexpr int kWidthBins = 256, kSpacingBins = 128;
    uint16_t widths[26][kWidthBins];
    uint16_t spacings[26][kSpacingBins];
};

// How worn the print of some regions reads: their words, and those of them
// holding a mark between two letters where a worn letter came apart.
struct WornTally {
    int32_t words;
    int32_t marked;
};

}  // namespace glyphcore

using LatinCancelCallback = int (*)();
using LatinProgressCallback = void (*)(int);

// What lives as long as the state: the bound language databases and the
// lexicon, the character tables, the fixed settings of the adapted templates,
// and the classifier's work areas (reused by every glyph).
struct LatinEngineState {
    uint8_t loadedLanguages[glyphcore::kCharCodes];
    int32_t ready;
    glyphcore::LatinLexicon* lexicon;
    // The capitalised words of the dictionary (names of people, places,
    // peoples), folded to lower case; apart from the lexicon so that only a
    // word read with a capital is mended into one.
    glyphcore::LatinLexicon names;
    glyphcore::LatinDbRecord dbSlots[glyphcore::kLatinDbSlots];
    int32_t dbCount;
    uint8_t templateSampleLimit;
    uint8_t templateCodes[glyphcore::kTemplateSlots];
    glyphcore::CharTables tables;
    // Pair 'a' with 'o' on round readings in the segmentation. Nothing sets
    // it: the state is created zeroed and no pass turns it on, so that
    // pairing never runs.
    uint8_t aoFlag;

    // Classifier work areas.
    glyphcore::MatchEntry matchList[glyphcore::kMatchListRoom];
    glyphcore::MatchEntry adaptedList[glyphcore::kTemplateSlots];

    // The page of the region reads that set `carryTemplates`.
    glyphcore::PageTemplates page;
    glyphcore::LetterSamples pageLetters;
    glyphcore::WornTally pageWear;
};

// What one recognition call binds or builds: the page image, the callbacks,
// the drivers' mark list, the templates adapted on this page (cleared at every
// call) and the passes the call is in.
struct LatinCallState {
    // The drivers' own mark list, made and freed by them (owned).
    glyphcore::PtrVector* markList;
    LatinCancelCallback cancel;
    LatinProgressCallback progress;
    int32_t lineMode;
    const uint8_t* image;
    int16_t width, height;
    uint8_t templateCounts[glyphcore::kTemplateSlots];

    // Per slot: byte 0 the last sample's property flags, byte 1 the samples'
    // mean ink height (0 while unknown).
    uint8_t templateProperties[glyphcore::kTemplateSlots][4];
    uint8_t templates[glyphcore::kTemplateSlots][glyphcore::kLatinVectorBytes];
    uint8_t rereadFlag;  // set during the word re-recognition pass
    // Set by the caller for a region read that goes on from, and adds to,
    // the page templates of the engine part; 0 reads the region alone.
    uint8_t carryTemplates;
    // Per slot: 1 while the template is the page's, not yet one of the call.
    uint8_t borrowed[glyphcore::kTemplateSlots];

    // Set by the mixed-script pass while it reads Latin runs cut out of a
    // Chinese line: those are not re-read (see RecognizeLatinLines).
    uint8_t runsOfChineseLine;
};

// The line being read: its record, the classifier's result cache and the
// flags the re-recognition pass works by. The cache is kept here, but the
// line driver clears it before segmenting each word: it holds the results
// of the word segmented last.
struct LatinLineState {
    glyphcore::LatinLine* currentLine;
    glyphcore::ClassResultCache resultCache;

    // Flags word of the line the re-recognition pass works on (-2: none);
    // bit 0x04 keeps overlapping split paths.
    int32_t passFlags;
};

// The word being read: its image as segmentation binds it, its marks, where it
// lies in the page, its line hypothesis and what the passes found in it.
struct LatinWordState {
    // The current word's marks as its component set holds them (borrowed; never
    // freed through the state).
    const glyphcore::PtrVector* marks;
    int32_t splitPathCount;
    glyphcore::LineHypothesis lineHypothesis;
    // The word's glyphs carry bars, which the cut searches and the glyph
    // rules allow for. Cleared as a word is segmented and again as it is
    // resegmented, where any bar glyph of the line estimate sets it; the
    // re-recognition pass clears it once at its start and sets it at the
    // first word read mostly with bar glyphs, after which it holds for the
    // rest of that pass.
    uint8_t secondPassFlag;
    // A natural cut fell inside a glyph the path search emitted. It holds for
    // the whole word, across its stretches: cleared where the word's
    // resegmentation starts, set by the search of any stretch, and read as
    // each search (of that stretch or a later one) joins its runs of
    // unreadable glyphs.
    uint8_t gapFlag;
    int16_t inkBounds[4];  // first and last ink row, first and last column
    int16_t origin[2];     // column and row of the word image in the page
    glyphcore::WordBinding binding;
    uint8_t caseClass;  // current word: its case class (kCaseOrdinary...)
    // Current word's digits are old-style figures: cleared as each word's
    // postprocessing starts, set when its glyph zones are resolved, and read
    // by the zone choice and the mixed-case rules of that word.
    uint8_t oldStyleDigits;
    // The word is read again as worn print: the path search lets a candidate
    // reach over a wider gap, where a letter's hairlines wore away.
    uint8_t wornGapFlag;
};

// The Latin recogniser's state, in parts by how long they live: the engine's,
// one call's, the line's and the word's.
struct LatinState {
    LatinEngineState engine;
    LatinCallState call;
    LatinLineState line;
    LatinWordState word;
};

namespace glyphcore {

// Binds the built-in database of `code` into a slot: 0, -1007 (no database,
// empty name, or a blob that breaks the search's buffer limits) or -1100
// (stored name differs from the name table).
int LoadLanguageDb(LatinDbRecord* slot, int code);
// The same over a given blob of `size` bytes.
int BindLanguageBlob(LatinDbRecord* slot, int code, const uint8_t* blob, size_t size);
// The name a database of `code` must carry (codes 99..113), else null.
const char* LatinDbName(int code);
// Restores the ShapeGroup entries that the second segmentation pass changes.
void ResetCharMap(LatinState* state);

// The built-in projection (64 x 260 signed 16-bit weights, row-major).
const int16_t* LatinProjection();
// The built-in blob of a database code, or null (size 0).
const uint8_t* LatinDbBlob(int code, size_t* size);

}  // namespace glyphcore

int CreateLatinState(LatinState** out, int code0, int code1, int code2, int count);
void DestroyLatinState(LatinState* state);
