// Stages of Chinese line segmentation, for the line driver and the tests: the
// strip measures, slant correction, run heights and pitch, the half-width
// glyph check, the glyph probe and emission, cut search, the merge and split
// pass, and the context steps of glyph recognition. They work on the
// segmentation fields of a LineRecogState (records.h).
#pragma once

#include <cstdint>

#include "glyphcore_chinese/model.h"
#include "glyphcore_chinese/records.h"

namespace glyphcore {

inline constexpr int kProbeFailed = 500;  // score of a probe that could not classify
inline constexpr int kProbeAccept = 80;   // a probe below this reads as a character
inline constexpr int kMaxValleyCuts = 11;
inline constexpr int kSentinelRunWidth = 255;
inline constexpr int kSentinelRunGap = 60;

// ---- strip measures (line driver) ----

// Clears one-pixel bumps on straight edges in place (see the driver for the
// exact rule); does nothing outside 0 < width < 4000, 0 < height < 200.
void ShaveEdgePixels(uint8_t* line, int width, int height);
void FindInkRows(LineRecogState* state);
int BandColumnInk(const LineRecogState* state, int x);
int MeasureColumn(LineRecogState* state, int x, int top, int bottom);
int FindStripRuns(LineRecogState* state, int width);
bool IsColumnBlank(const uint8_t* map, int stride, int rows, int x, int row0, int row1);
void BreakThinJoints(LineRecogState* state, int runCount);
void RemoveUnderline(LineRecogState* state, int first, int end);
// Rejoins the flat pieces of a stroke that a scan broke apart; true when a gap
// was bridged (the runs must then be found and measured again).
bool BridgeBrokenStrokes(LineRecogState* state, int runCount);
// Joins a stroke end lost across a wider break to the stroke it extends; true
// when a gap was bridged.
bool JoinStrokeEndPieces(LineRecogState* state, int runCount);
// Joins a stroke end thinned to a trail of pixels and short pieces to the
// stroke it continues; true when a gap was bridged.
bool JoinStrokeTrails(LineRecogState* state, int runCount);
// Gives the blank columns from..to (inclusive) the rows top..bottom of the
// stroke they bridge; inked columns keep their own measures.
void BridgeBlankColumns(LineRecogState* state, int from, int to, int top, int bottom);
// Pieces of a lone horizontal stroke (一) beyond the stroke-end passes' reach
// join it; true when columns were bridged (runs must be found again).
bool JoinLoneStrokePieces(LineRecogState* state, int runCount, int width);
// A short stroke end beside the upright its stroke crosses joins that run;
// true when it changed the column measures.
bool JoinCrossedStrokeEnds(LineRecogState* state, int runCount);
// A narrow end piece one or two columns after a character's body, cut off by
// thinned strokes, joins the body; true when columns were bridged.
bool JoinCharacterEndPieces(LineRecogState* state, int runCount);

// ---- slant ----

int DetectSlant(uint8_t* pixelMap, int stride, int rows);
void ShearPixelMap(uint8_t* pixelMap, int stride, int rows, int code);
void ShiftRowLeft(uint8_t* row, int length, int n);
// Shift of row y of a map of the given rows under a shear code; negative moves left.
int SlantRowShift(int code, int rows, int y);

// ---- run heights and pitch ----

int MeasureRunRows(LineRecogState* state, int first, int k, int last);

// What the pitch estimate and the merge and split pass ask of recognition:
// probe scores of rectangles and the half-width classes of narrow runs. The
// line driver answers with the model (ModelRunRecognizer); the rule tests
// answer with scripted values.
class RunRecognizer {
public:
    virtual ~RunRecognizer() = default;
    // ProbeGlyph's score of the rectangle; leaves the candidates in
    // state->probeResult and counts the probe in state->probeCount.
    virtual int Probe(int endColumn, int bottomRow, int startColumn, int topRow,
                      LineRecogState* state) = 0;
    // ClassifyHalfWidthRun(state, run, run).
    virtual int HalfWidthClass(LineRecogState* state, int run) = 0;
};

class ModelRunRecognizer final : public RunRecognizer {
public:
    explicit ModelRunRecognizer(const ChineseModel* model) : model_(model) {}
    int Probe(int endColumn, int bottomRow, int startColumn, int topRow,
              LineRecogState* state) override;
    int HalfWidthClass(LineRecogState* state, int run) override;

private:
    const ChineseModel* model_;
};

int EstimatePitch(LineRecogState* state, const ChineseModel* model, int n);
int EstimatePitch(LineRecogState* state, RunRecognizer* recognizer, int n);

// ---- half-width glyph check ----

// The character of narrow run(s) firstRun..lastRun, or 0.
int ClassifyHalfWidthRun(LineRecogState* state, const ChineseModel* model, int firstRun,
                         int lastRun);
int VerifyHalfWidthGlyph(LineRecogState* state, const ChineseModel* model, const uint8_t* sample,
                         int w, int h, int top, int bottom, int inkHeight, int direction);
void ProfileGlyphEdges(const uint8_t* sample, HalfWidthArea* area);
void ProfileGlyphRuns(const uint8_t* sample, HalfWidthArea* area);
// Keeps the ten smallest distances in ascending order (ids end with -1).
int SortCandidateList(int ids[], int distances[]);
// Label of half-width template t.
int HalfWidthLabel(int t);

// ---- probe, emission, cut search ----

struct ProbeResult {
    uint16_t ids[kCandidateCount];
    uint16_t distances[kCandidateCount];
};
struct TrimmedRect {
    int start, end, top, bottom;
};

int ProbeGlyph(int endColumn, int bottomRow, const ChineseModel* model, int startColumn, int topRow,
               LineRecogState* state);
TrimmedRect TrimGlyphRows(const LineRecogState* state, int startColumn, int endColumn, int topRow,
                          int bottomRow);
int EmitGlyph(int startColumn, int endColumn, int topRow, int bottomRow, int16_t tag,
              LineRecogState* state);
int EmitRunGlyph(LineRecogState* state, int firstRun, int lastRun, int topRow, int bottomRow);
// A comma or full stop of runs firstRun..lastRun (rows topRow..bottomRow),
// its pieces sought within minColumn..maxColumn, no wider than maxWidth.
int EmitMarkGlyph(LineRecogState* state, int firstRun, int lastRun, int topRow, int bottomRow,
                  int minColumn, int maxColumn, int maxWidth);
void CopyProbeResult(const ProbeResult& result, LineRecogState* state);
int FindCutColumn(int lo, int hi, const LineRecogState* state);
int FindValleyCuts(int startColumn, int endColumn, int* cuts, const LineRecogState* state);
int CountColumnStrokes(const LineRecogState* state, int x);

// ---- merge and split pass ----

void ResolveColumnRuns(LineRecogState* state, const ChineseModel* model, int n);
void ResolveColumnRuns(LineRecogState* state, RunRecognizer* recognizer, int n);

// ---- context steps of glyph recognition ----

void LineMetrics(int count, const GlyphRecord glyphs[], int* typicalWidth, int* typicalHeight);
void DedupeCandidates(int* count, uint16_t list[20]);
void FlatMarkPromotion(GlyphRecord glyphs[], int count);
void BigramContext(const ChineseModel* model, GlyphRecord glyphs[], int count);
void SortCandidatesByDistance(uint16_t ids[10], uint16_t distances[10]);
void ConfusableRules(GlyphRecord glyphs[], int count, int typicalHeight);
int CaseByHeight(int id, int typicalHeight, int width, int height);
void ShapeChecks(const uint8_t grid[4096], GlyphRecord* glyph);
int ProbeRule(int count, int index, const GlyphRecord glyphs[], int probeCount);

}  // namespace glyphcore
