// touching/: touching glyphs and split paths. Letters that touch are divided by
// paths through their outline, and the pieces are read as a row of glyphs.
//   contour, polygon,   the outline of a candidate and its cut-point marks
//   cut_points
//   split_search,       split paths proposed, traced and pruned
//   split_trace, prune
//   split_paths         path records and the word assembly around the search
//   path_search,        the glyph path search over the pieces, its verdicts on
//   path_pieces,        narrow pieces, its letter rules and finishing passes
//   narrow_verdicts,
//   path_rules,
//   path_finish
//
// Touching-glyph analysis: the outline of a glyph candidate traced as an upper
// and a lower contour, cut-point marks on it, and the split paths that divide
// touching letters, with the lists of a word's paths and the line zones the
// confident glyphs refine.
//
// Coordinates while a candidate is analysed are relative to its box; the
// paths a candidate keeps afterwards hold columns of the image it was cut from.
#pragma once

#include <cstdint>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"
#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/lines/components.h"

namespace glyphcore {

// Chain directions (y grows downward): 0 left, 1 up-left, 2 up, 3 up-right,
// 4 right, 5 down-right, 6 down, 7 down-left.
inline constexpr int kDirections = 8;
inline constexpr int kMaxTracePoints = 7000;  // bound of every contour list

// Cut-candidate marks of a contour point.
inline constexpr uint8_t kMarkLowerType = 0x01;
inline constexpr uint8_t kMarkUpperType = 0x02;
inline constexpr uint8_t kMarkLowerCentre = 0x04;
inline constexpr uint8_t kMarkUpperCentre = 0x08;
inline constexpr uint8_t kMarkConcave = 0x10;
// Class byte of a contour point.
inline constexpr uint8_t kClassFlatRun = 1;
inline constexpr uint8_t kClassFlatBand = 2;

struct ContourPoint {
    int16_t x, y;  // -1, -1 in the above and below lists: no partner
    int8_t direction;
    uint8_t marks;
    uint8_t cls;
};

// Flags of a split path.
inline constexpr int32_t kPathRejected = 0x02;
inline constexpr int32_t kPathBandLeft = 0x08;
inline constexpr int32_t kPathBandRight = 0x10;
inline constexpr int32_t kPathFromLower = 0x20;
inline constexpr int32_t kPathInGap = 0x40;
inline constexpr int32_t kPathBothMarks = 0x80;
inline constexpr int32_t kPathUpperMark = 0x100;
inline constexpr int32_t kPathLowerMark = 0x200;
inline constexpr int32_t kPathConcaveEnd = 0x400;
inline constexpr int32_t kPathProtected = 0x8000;

// One cut between touching glyphs, from a point of the upper trace down to a
// point of the lower trace.
struct SplitPath {
    int16_t lowerIndex;  // end point in the lower trace
    int16_t upperIndex;  // start point in the upper trace
    int16_t* leftCols;   // per row: last column of the left part (-1 none)
    int16_t* rightCols;  // per row: first column of the right part (W none)
    int16_t minRight;    // smallest rightCols entry
    int16_t maxLeft;     // largest leftCols entry
    int16_t topRow;      // row of the start point
    int16_t bottomRow;   // row of the end point
    int32_t flags;
    int16_t touchRows;     // rows where the cut lies between two ink pixels
    int16_t longestTouch;  // longest run of such rows
    int16_t crossings;     // runs of touching rows
};

// The split path list of a candidate as a typed view of its PtrVector.
inline SplitPath* PathAt(const PtrVector* paths, int i) {
    return static_cast<SplitPath*>(paths->items[i]);
}

// The first and last ink byte of row[from..to]; false when that span holds none.
inline bool RowInkSpan(const uint8_t* row, int from, int to, int* first, int* last) {
    int a = from;
    while (a <= to && row[a] == 0) ++a;
    if (a > to) return false;
    int b = to;
    while (row[b] == 0) --b;
    *first = a;
    *last = b;
    return true;
}

// Row offset of the candidate rows in the line's rows (the line hypothesis
// rows): the row of the current word image's top.
inline int StripOffset(const LatinState* s) { return s->word.origin[1]; }

// The part of `word` between two of its split paths (-1 the left edge, at or
// beyond the path count the right edge), with the word's top and bottom and
// its bitmap in `buffer` (allocated when null). A flat piece scores 1
// (kScoreReadDirect), any other stays unread. Null when no row holds a range,
// the box is empty or memory runs out.
GlyphCandidate* CutCandidateBetween(const GlyphCandidate* word, uint8_t* buffer, int leftPath,
                                    int rightPath, const LatinState* s);

// --- Entries and contour tracing -------------------------------------------

// Full analysis: traces, polygon marks, path search and pruning. 1 when it
// ran (also without paths), 0 when memory ran out.
int AnalyseTouchingGlyph(GlyphCandidate* c, int search, int scale, LatinState* s);
// Light entry of the second segmentation pass: traces and the path search.
int FindGlyphSplitPaths(GlyphCandidate* c, int search, LatinState* s);
// Per-row first and last 255 byte (W and -1 without); 1, or 0 without memory.
int FindRowInkExtents(GlyphCandidate* c);
int TraceOuterContours(GlyphCandidate* c);
// Direction step (dx, dy).
void DirectionStep(int d, int* dx, int* dy);
int StepToBoundaryNeighbour(int direction, int x, int y, const GlyphCandidate* c, int16_t out[2]);
int IsBoundaryPixel(int x, const GlyphCandidate* c, int y);

// 1, or 0 for a null list or without memory.
int InitPointList(PointList* list, int n);

void ClearSplitPaths(PtrVector* paths);
void FreeSplitPaths(PtrVector* paths);
void ClearCandidateArray(PtrVector* candidates);
void FreeCandidateArray(PtrVector* candidates);
void ClearCandidateArrays(PtrVector* arrays);

// --- Contour ring and polygon ----------------------------------------------

// One node of the contour ring; after polygon building the links of the
// vertices skip the nodes between them.
struct ContourNode {
    int16_t x, y;
    int16_t dx, dy;  // to the next node
    int32_t index;   // position in its trace list (0 for the joining nodes)
    uint8_t flags;   // 0x04: vertex
    int8_t direction;
    uint8_t source;  // 1 lower trace, 2 upper trace, 0 joining node
    ContourNode* next;
    ContourNode* prev;
};

// The polygon's first vertex, or null; *ring receives the node block (freed
// by the caller as one block).
ContourNode* BuildContourPolygon(const GlyphCandidate* c, ContourNode** ring, LatinState* s);
ContourNode* BuildContourRing(const GlyphCandidate* c);
void MarkContourCorners(ContourNode* first, int a);
ContourNode* ApproximateContourPolygon(ContourNode* first, int a);
void SplitPolygonSegment(ContourNode* v, ContourNode* w, int b);
int NodeXTrend(const ContourNode* n);
// Turn from (node - prev) to (next - node) in whole degrees, in (-180, 180];
// counter-clockwise on the page is positive.
int TurnAngle(const ContourNode* next, const ContourNode* prev, const ContourNode* node);

// --- Cut-point candidates ------------------------------------------------------

// Per column of the box: the extent and signed length of its vertical
// polygon edges.
struct ColumnEdge {
    int16_t top, bottom, sum;
};

void MarkCutCandidates(ContourNode* polygon, GlyphCandidate* c, ColumnEdge* columns, LatinState* s);
void MarkTracePoint(const ContourNode* node, GlyphCandidate* c, uint8_t bits);
void MarkFlatRunCandidates(GlyphCandidate* c, LatinState* s);
void MarkInnerNotches(GlyphCandidate* c);
void MarkFlatBands(LatinState* s, GlyphCandidate* c);

// --- Split path record -------------------------------------------------------

// Column arrays of n rows, counters zeroed; 1, or 0 without memory.
int InitProfilePair(int n, SplitPath* path);
void FreeProfilePair(SplitPath* path);
// A new path on the heap with n rows, or null.
SplitPath* NewSplitPath(int n);
// Inserts in left-to-right order; the index, or -1 without memory.
int InsertSplitPathSorted(PtrVector* paths, SplitPath* path);

// --- Measures, tracing and the path search -------------------------------------

// Ink of the candidate's bitmap; pixels outside the box read as blank.
bool SplitInk(const GlyphCandidate* c, int x, int y);

// Partner points (trace indexes; -1 when there is none).
int MatchLowerPoint(int j, const GlyphCandidate* c, int a);
int MatchUpperPoint(int i, const GlyphCandidate* c, int a);
int FarthestLowerPoint(const GlyphCandidate* c, int j);
int FarthestUpperAbove(const GlyphCandidate* c, int x, int row);
int NearestLowerWithoutAbove(int i, const ContourPoint& p, const GlyphCandidate* c, int* d);
int NearestLowerBelowLevel(int i, const GlyphCandidate* c, const ContourPoint& p, int* d);
int NearestUpperWithoutBelow(const GlyphCandidate* c, const ContourPoint& p, int j, int* d);
// 1 when lower point i and upper point j share a row; else 0 with the solid
// rows of their straight line and the runs they form.
int CountLineCrossings(int i, const GlyphCandidate* c, int j, int* segments, int* rows);
int HasSeveralRuns(const GlyphCandidate* c, int x);
int CountRunsBetween(const ContourPoint& p, const GlyphCandidate* c, const ContourPoint& q);
// Column of the straight line from (xu, yu) to (xl, yl) in row r.
int LineColumn(int xu, int yu, int xl, int yl, int r);

struct CostEntry {
    int16_t lowerIndex, upperIndex, cost;
};
// Keeps the entries of the least cost (in order); returns that cost.
int KeepCheapest(std::vector<CostEntry>* list);

void ClassifySplitPathEnds(LatinState* s, GlyphCandidate* c, SplitPath* path, int scale);
int ValidateSplitPair(GlyphCandidate* c, SplitPath* path, LatinState* s);
// 1 when the path is accepted; its columns are then set for every row.
int TraceSplitPath(GlyphCandidate* c, SplitPath* path, int scale, LatinState* s);
void CheckSplitPieces(GlyphCandidate* c);
// Proposes the candidate's split paths (traces, lists and marks in place).
void FindSplitPath(GlyphCandidate* c, LatinState* s, int scale);

// --- Pruning and reduced-scale analysis ------------------------------------------

void PruneSplitPaths(GlyphCandidate* c, const ColumnEdge* columns, int scale, LatinState* s);
void FlagOverlappingPaths(int scale, LatinState* s, GlyphCandidate* c, const ColumnEdge* columns);
// The source reduced m times into the destination (bitmap in the buffer);
// 1, or 0 for a null argument.
int ReduceCandidate(const GlyphCandidate* source, GlyphCandidate* destination, int m,
                    uint8_t* buffer);
// The reduced candidate's paths brought back to the full candidate; 1, or 0
// without memory.
int ExpandReducedSplitPaths(GlyphCandidate* full, const GlyphCandidate* reduced, int m);

// --- Word assembly -------------------------------------------------------------

// The component's runs painted 255 (or copied from the word image) into the
// candidate's zeroed bitmap, with the component's end points as pair 0.
void PaintComponentRuns(GlyphCandidate* c, const WordComponent* comp);
void CopyComponentRuns(GlyphCandidate* c, const WordComponent* comp, const LatinState* s);
// Collects the component candidate's paths in the word candidate, with a gap
// path between the word so far and the component.
void MergeCandidateSplitPaths(LatinState* s, GlyphCandidate* word, GlyphCandidate* comp);
// Refines the state's line hypothesis from one confidently read glyph.
void UpdateLineZones(LatinState* s, const GlyphCandidate* c);

}  // namespace glyphcore
