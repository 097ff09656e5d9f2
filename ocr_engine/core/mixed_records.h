// The mixed-script pass's shared records: the class groups it reasons about,
// the mixed tree (block, line, glyph) built from one recognised line, and the
// records of Latin run detection.
#pragma once

#include <cstdint>

#include "glyphcore_chinese/records.h"
#include "line_split.h"

namespace glyphcore {

inline constexpr int kFirstDigitClass = 9593;  // '0'
inline constexpr int kLastDigitClass = 9602;   // '9'
inline constexpr int kFirstCapitalClass = 9610;
inline constexpr int kLastCapitalClass = 9635;
inline constexpr int kFirstSmallClass = 9642;
inline constexpr int kLastSmallClass = 9667;
inline constexpr int kFirstCjkPunctClass = 9672;
inline constexpr int kLastCjkPunctClass = 9755;
inline constexpr int kClosingCornerClass = 9761;  // 」
// 、 has one class in the model's class space; 9719, which names a second
// 、 elsewhere, is ≤ here.
inline constexpr int kEnumerationCommaClass = 9641;
inline constexpr int kMaxRunBoxes = 150;
inline constexpr int kMaxLineEntries = 257;
inline constexpr int kFromLatin = 0x400;
inline constexpr int kErrNoMemory = -1004;
inline constexpr int kErrNullArgument = -1005;

struct MixedGlyph {
    int16_t candidateCount;
    int16_t spacesBefore;
    int16_t symbolFlag;
    int16_t ids[kCandidateCount];
    uint16_t distances[kCandidateCount];
    int32_t left, top, right, bottom;
    int32_t flags;
    MixedGlyph* next;
};

struct MixedLine {
    int16_t glyphCount;
    MixedGlyph* glyphs;
    int32_t left, top, right, bottom;
    MixedLine* next;
};

struct MixedBlock {
    int16_t lineCount;
    MixedLine* lines;
    int32_t left, top, right, bottom;
    int32_t vertical;
    MixedBlock* next;
};

struct BlockScript {
    int32_t glyphSize;
    int32_t glyphHeight;
    int32_t glyphWidth;
    int32_t scriptClass;  // 0 Latin, 1 mostly half-width, 2 mixed, 3 short with few letters
};

struct LineCore {
    int32_t coreTop;
    int32_t coreBottom;
};

enum LatinLabel : uint8_t {
    kLabelChinese = 0,
    kLabelLatin = 1,
    kLabelPoor = 2,
    kLabelNoise = 3,
};

struct RunEntry {
    int32_t left, top, right, bottom;
    uint16_t distance;
    uint16_t id;
    int32_t gap;
    int16_t symbolFlag;
};

struct RunBox {
    int32_t left, top, right, bottom;
};

// Class groups. Ids are read as unsigned 16-bit values, so that ASCII ids
// (0x8000 + code) compare above every model class.
bool IsAsciiId(int id);
bool IsFullWidthSymbol(int id);
bool IsHalfWidthId(int id);  // ASCII id, or a half-width class other than full-width punctuation
bool IsCjkPunctuation(int id);
int IsDigitClass(int id);
bool IsLetterClass(int id);
inline int AsciiId(char c) { return kAsciiIdBase + static_cast<unsigned char>(c); }
inline int IdOf(int16_t id) { return static_cast<uint16_t>(id); }

// 0 or kErrNoMemory (the out tree is then null).
int BuildMixedTree(const GlyphRecord* records, int count, MixedBlock** out);
MixedGlyph* CopyMixedGlyph(const MixedGlyph* glyph);
MixedBlock* CopyMixedBlock(const MixedBlock* block);
// Writes at most kMaxLineGlyphs records; *glyphCount gets the number written.
int WriteBackMixedTree(const MixedBlock* tree, GlyphRecord* records, int* glyphCount);
void FreeMixedGlyphs(MixedGlyph* glyphs);
void FreeMixedLines(MixedLine* lines);
void FreeMixedBlocks(MixedBlock* blocks);
int CountGlyphs(const MixedGlyph* glyphs);

// Block script statistics and Latin run detection.
void MeasureBlockScript(const MixedBlock* block, int* glyphSize, int* glyphHeight, int* glyphWidth,
                        int* scriptClass, LineCore* cores);
int FindLatinRuns(MixedBlock* block, TextLine** runs, int* allLatin, const LineCore* cores,
                  const BlockScript* script);
int AcceptLatinRun(int glyphHeight, int glyphWidth, const RunBox& run, const RunBox& line,
                   int vertical, int first, int last, const uint8_t* labels);
RunBox SpanBox(const RunEntry* entries, int first, int last);
int IsDigitRun(const RunEntry* entries, int first, int last);
void DropContainedRuns(RunBox* boxes, int count);
int GrowRunBox(TextLine* run, const uint8_t* image, int limit, int imageWidth, int imageRows);
void FreeRunList(TextLine* runs);
int GrowLimitFor(int glyphSize);
// `vertical`: the line is a column of vertical text.
int RefineLatinLabels(const MixedLine* line, const LineCore* cores, uint8_t* labels,
                      RunEntry* entries, int lineIndex, const BlockScript* script, bool vertical);

}  // namespace glyphcore
