// Rhythm tests of the page layout: does a 0/1 profile show the regular runs
// of characters along a line, or of lines down a block?
//
// Method: an ink profile is binarised against a threshold taken from its
// middle half; the lengths of the inked runs are sorted and their quantiles
// compared. Text gives runs of similar length near the text size; pictures
// give few, long or irregular runs.
#pragma once

#include <cstdint>
#include <vector>

#include "layout_records.h"

namespace glyphcore {

// Threshold of n ink counts: the smaller of c0 and the middle half's
// minimum, then the rounded mean of the middle-half values within 3 of it.
int MiddleHalfThreshold(const int32_t* counts, int n, int c0);

// Binarises n ink counts against MiddleHalfThreshold: entries above it
// become 1. `flags` gets n entries.
void ThresholdProfile(const int32_t* counts, int n, int c0, std::vector<uint8_t>* flags);

// Lengths of the runs of 1 in a 0/1 profile, in order.
std::vector<int> InkRunLengths(const uint8_t* flags, int n);

// Character rhythm of a band's profile (a = the band's size across).
// 1 or 0 (0x0FFFFFFF when memory runs out).
int HasTextRhythm(const LayoutContext* ctx, const uint8_t* profile, int n, int a);
// Character rhythm along a text line. 1 or 0 (0x0FFFFFFF on no memory).
int TestRunRhythm(const LayoutContext* ctx, const uint8_t* profile, int n);
// Line rhythm down a block; `unit` is the reduced text size. 1, 0, or
// 0x0FFFFFFF on no memory.
int HasLineRhythm(const int32_t* flags, int n, int unit);

}  // namespace glyphcore
