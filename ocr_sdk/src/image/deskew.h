// Skew of the text on a 1-bit page, the page turned level, and the way back
// from the levelled page to the page as it was given.
//
// Pages are the SDK front's own: rows of (width+7)/8 bytes, MSB leftmost,
// 1 = ink, padding bits 0; buffers are malloc'd and owned by the caller.
#pragma once

#include <cstdint>

// Slope of the text lines as tan of the angle (positive: lines fall to the
// right), found between -4 and 4 degrees; 0 for a level page or one with too
// little ink to tell.
double EstimatePageSkew(const uint8_t* bits, int width, int height);

// A turn from a source page onto a levelled page large enough to hold all of
// it: levelled point d maps to source point centre + R(angle) (d - levelledCentre).
struct PageTurn {
    double cosine = 1.0, sine = 0.0;  // of the skew angle
    int sourceWidth = 0, sourceHeight = 0;
    int width = 0, height = 0;  // the levelled page

    // A levelled-page rectangle as the source rectangle that holds it, clipped
    // to the source page (left > right when nothing of it is left).
    void ToSource(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) const;
    // A levelled-page point on the source page (not clipped).
    void PointToSource(double x, double y, double* sx, double* sy) const;
};

// The turn that levels lines of the given slope on a width x height page.
PageTurn TurnForSlope(double slope, int width, int height);

// The levelled page of `turn` (turn.width x turn.height, malloc'd; null when
// memory runs out). A levelled pixel is ink when the source ink among the four
// pixels around its point holds at least a quarter of their bilinear weight:
// the nearest source pixel always has that much, so no ink is lost, and where
// a stroke's stepped edge passes between two pixels both keep it, so the turn
// does not thin a thin stroke further.
uint8_t* TurnPage(const uint8_t* bits, const PageTurn& turn);

// True when a grey (kind 1) or colour (kind 2) page of width x height holds
// no more than two byte values: a 1-bit scan handed over as grey, which is
// better turned as bits (TurnPage) than interpolated and binarised again.
// A 1-bit page (kind 0) is two-level as it stands.
bool TwoLevelPixels(const uint8_t* pixels, int kind, int width, int height);

// The levelled grey image of `turn` from a grey (kind 1) or colour (kind 2,
// read in its ColourPageGrey) source of turn.sourceWidth x turn.sourceHeight:
// one byte per pixel, interpolated between the four source pixels around each
// levelled one, and the source's commonest grey level (its paper) where the
// turn reaches past the source: `paper` when the caller knows it
// (BinarizePage's), found here when it is -1. Malloc'd; null for another kind
// or when memory runs out. Binarising this keeps strokes as smooth as an upright
// scan, where turning the 1-bit page steps their edges.
uint8_t* TurnGreyPage(const uint8_t* pixels, int kind, const PageTurn& turn, int paper = -1);

// Clears the ink of a levelled 1-bit page (binarised from TurnGreyPage) that
// interpolation spread from a lone dot of the source's 1-bit page: a levelled
// pixel whose source pixel is no ink and has at most one ink neighbour. A
// speck of dust stays the one pixel it was instead of a short dash, which
// page segmentation would take for a character.
void ClearSpreadDots(uint8_t* level, const uint8_t* sourceBits, const PageTurn& turn);
