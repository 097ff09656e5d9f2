// Glyph candidates: bitmaps built from component runs, merging, ink rows,
// packing, marks attached to candidates, saved recognition results, template
// adaptation and the glyph records written for a word.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

inline constexpr int kMaxWordGlyphs = 128;  // glyph records of one word
inline constexpr uint16_t kNoReading = 10000;

// ContourPoint comes with the contour tracing; its lists are only freed here.
struct ContourPoint;
struct PointList {
    ContourPoint* items;
    int32_t count;
    int32_t capacity;
};

void ClearGlyphCandidate(GlyphCandidate* c);
void FreeGlyphCandidate(GlyphCandidate* c);
// A zeroed, initialised candidate on the heap; null without memory.
GlyphCandidate* NewGlyphCandidate();
void FreePointList(PointList* list);
int SetCandidateBitmap(GlyphCandidate* c, uint8_t* buffer);
int AllocBlankBitmap(GlyphCandidate* c, uint8_t* buffer);

int CopyRunsToCandidate(GlyphCandidate* c, const WordComponent* comp, const LatinState* s,
                        uint8_t* buffer);
int PaintRunsToCandidate(GlyphCandidate* c, const WordComponent* comp, uint8_t* buffer);
int CopyComponentToCandidate(const LatinState* s, GlyphCandidate* c, const WordComponent* comp,
                             int position);

void UnionBox(int16_t box[4], const int16_t other[4]);
inline int MaxInt(int a, int b) { return a > b ? a : b; }
inline int MinInt(int a, int b) { return a < b ? a : b; }
int MergeGlyphCandidates(GlyphCandidate* first, const GlyphCandidate* second);

inline constexpr int kUnpackBits = 1;
inline constexpr int kPackBytes = 8;
// Packs (kind 8) or unpacks (kind 1) rows; a null buffer is allocated.
uint8_t* ConvertBitmap(int kind, int rows, uint8_t* buffer, const uint8_t* bits, int width,
                       int* inkCount);

int AbsorbOverlappingComponents(LatinState* s, GlyphCandidate* c, int skipUsed);
int CandidateOverlapsComponent(LatinState* s, GlyphCandidate* c);
int MarkCandidateComponents(GlyphCandidate* c, LatinState* s);

void SaveCandidateResult(GlyphCandidate* c, CandidateResult* r);
void RestoreCandidateResult(CandidateResult* r, GlyphCandidate* c);
void CopyCandidateResult(const LatinState* s, GlyphCandidate* dst, const GlyphCandidate* src);
void RestoreBetterResult(GlyphCandidate* c, CandidateResult saved);
void FreeCandidateResult(CandidateResult* r);

// Result records a candidate's reading takes: 2 or 3 for a ligature, else 1.
int LigatureRecords(int code);
int FillResultGlyph(LatinGlyph* record, GlyphCandidate* c, const LatinState* s);
int EmitLineGlyphs(LatinGlyph* records, PtrVector* groups, LatinState* s);
void AdaptGlyphTemplates(PtrVector* groups, LatinState* s);
void FreeNodeChain(LatinGlyph* glyph);

}  // namespace glyphcore
