// The mixed-script pass over one recognised Chinese line: Latin recognition
// of its runs or of the whole block, merging the Latin glyphs into the line,
// context rules for confusable characters, and rejoining split Chinese glyphs.
#pragma once

#include <cstdint>

#include "engine.h"
#include "glyphcore_latin/engine/records.h"
#include "mixed_records.h"

namespace glyphcore {

// One flattened Latin result character.
struct LatinChar {
    uint8_t lineIndex;
    uint8_t lineChars;
    uint8_t indexInLine;
    uint8_t ch;
    uint16_t top, left, height, width;
    int32_t wordSpaces;
    uint16_t score;
    int16_t secondaryCode;
    int16_t codes[kCandidateCount];
    int16_t scores[kCandidateCount];
    int32_t spacesBefore;
    LatinChar* next;
    LatinChar* prev;
};

// The Latin recogniser as the pass calls it: one line per box over an image.
// The engine's reader binds the image to the engine's LatinState; tests hand
// in a scripted one.
struct LatinReader {
    LatinRegion* (*read)(void* context, const uint8_t* image, int width, int height,
                         const LineBox* boxes);
    void* context;
};
LatinReader EngineLatinReader(OcrEngine* engine);

// Latin recognition of runs.
MixedGlyph* RecognizeLatinRuns(MixedBlock* block, const LatinReader& reader,
                               LatinRegion** rawResult, const uint8_t* image, int imageWidth,
                               int imageRows, const TextLine* runs, int glyphHeight,
                               int glyphWidth);
int LatinResultsToChars(const LatinRegion* regions, LatinChar** out);
MixedGlyph* LatinCharsToGlyphs(const LatinChar* chars);
// A comma or full stop the Latin reader cut off the letter before it, touching
// it and not reaching below it, is that letter's foot (a brush face's 'l').
void DropLetterFeet(LatinChar** chars);
// Letters whose capital and small forms differ in size only (C O S U V W X Z),
// read as capitals in a run too short to show its x-height ("xz" alone), are
// small when lower than the line's Chinese characters allow a capital.
void LowerShortCapitals(LatinChar* chars, int glyphHeight);
void FilterLatinRunChars(const TextLine* runs, LatinChar** chars, int glyphHeight, int glyphWidth);
int ArbitrateMarkedGlyphs(LatinChar** chars, const MixedBlock* block, int glyphWidth);
int KeepEnumerationCommas(const MixedBlock* block, LatinChar** chars);
void ZeroForOInNumbers(LatinChar** chars, int glyphWidth);
RunBox LatinCharsBox(const LatinChar* first, const LatinChar* last);
void FreeLatinChars(LatinChar* chars);

// Whole-block Latin recognition.
void RecognizeBlockAsLatin(const LatinReader& reader, const uint8_t* image, int imageWidth,
                           int imageRows, MixedBlock** block, LatinRegion* kept,
                           const BlockScript* script);
MixedBlock* BuildBlockFromLatinChars(const MixedBlock* old, const LatinChar* chars);
void ToggleAsciiIds(MixedBlock* block);
void ReplaceTildeStretches(const LatinChar* chars, MixedBlock* latin, MixedBlock* old,
                           int glyphSize, int glyphHeight, int glyphWidth);
int RestoreChineseGlyphs(MixedBlock* latin, MixedBlock* old);
int RestoreEnumerationCommas(MixedBlock* latin, const MixedBlock* old);
struct GlyphRange {
    MixedLine* line = nullptr;
    MixedGlyph* before = nullptr;  // null when the range starts the line
    MixedGlyph* first = nullptr;
    MixedGlyph* last = nullptr;
};
bool FindGlyphRange(const MixedBlock* block, const RunBox& box, GlyphRange* range);

// Merging Latin glyphs into the line.
void MergeLatinGlyphs(MixedBlock* block, MixedGlyph** latin, int glyphSize, int glyphHeight);
MixedGlyph* TakeLineGlyphs(MixedGlyph** latin, int lineLeft, int lineTop, int lineRight,
                           int lineBottom, int glyphSize);
MixedGlyph* MergeLineGlyphs(MixedLine* line, MixedGlyph* taken, int glyphHeight);
void RestoreTildeCandidates(MixedBlock* block);

// Context rules.
void FixMixedConfusables(MixedBlock* tree, int glyphHeight, int glyphWidth, int scriptClass);

// Rejoining split Chinese glyphs.
int RejoinSplitGlyphs(GlyphRecord* records, LineRecogState* state, OcrEngine* engine,
                      const uint8_t* strip, int width, int height, int* glyphCount);
// In a vertical line, a mark at the end of its cell cut together with the
// head of the next character: the mark and the rest are read apart. Returns
// the number of pairs re-read.
int SplitLeadingMarks(GlyphRecord* records, const LineRecogState* state, OcrEngine* engine,
                      const uint8_t* strip, int width, int height, int glyphCount);

// The line driver.
int RecognizeMixedLine(int* glyphCount, OcrEngine* engine, const uint8_t* strip, int width,
                       int height, GlyphRecord* records, LineRecogState* state, int x0, int y0,
                       int x1, int y1);
int RecognizeMixedLine(int* glyphCount, OcrEngine* engine, const LatinReader& reader,
                       const uint8_t* strip, int width, int height, GlyphRecord* records,
                       LineRecogState* state, int x0, int y0, int x1, int y1);
void MarkSymbolGlyphs(int count, GlyphRecord* records);
MixedBlock* RecognizeMixedBlocks(MixedBlock* tree, const LatinReader& reader, const uint8_t* strip,
                                 int width, int height, int* scriptClass);
MixedBlock* RecognizeMixedBlock(const LatinReader& reader, const uint8_t* blockImage,
                                int imageWidth, int imageRows, MixedBlock** block, int* glyphHeight,
                                int* glyphWidth, int* scriptClass);

}  // namespace glyphcore
