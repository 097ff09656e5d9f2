// Connected components of word and line images: 8-connected ink labelled as
// lists of horizontal runs, with underline removal, speck and mark handling,
// and joins of broken letter pieces.
#pragma once

#include <cstdint>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/engine/state.h"

namespace glyphcore {

struct WordComponent;

struct InkRun {
    int16_t x0, x1;  // first and last ink column
    int16_t row;
    WordComponent* owner;  // null once dropped
};

struct WordComponent {
    int16_t left, top, right, bottom;
    int16_t pixelCount;
    PtrVector runs;  // InkRun pointers in row order
    // Leftmost column with the first and last row touching it, and the
    // rightmost column alike, as four (x, y) points. While labelling the
    // first field marks a component merged away or cut (-1).
    int16_t extremes[8];
};

struct ComponentSet {
    uint8_t* image;  // the set's own copy of the word image
    int16_t width, height, bytesPerRow;
    int32_t runFill;       // runs in use in the run table
    PtrVector components;  // main components, sorted by left edge
    PtrVector marks;       // dots, accents and floating marks set apart
    PtrVector extra;       // for the callers
    InkRun* runTable;
    int32_t runCapacity;
    int16_t bounds[4];  // left, top, right, bottom of the main components
};

struct ComponentBox {
    int16_t top, bottom, left, right;
};

// Prepares an empty set (three 50-slot lists); 1, or 0 when memory runs out.
int InitComponentSet(ComponentSet* set);
void FreeComponentSet(ComponentSet* set);

// 1 with components, 0 when there are none or the labelling failed.
int FindWordComponents(int16_t width, ComponentSet* set, int16_t height, const uint8_t* image,
                       int minSize, LatinState* s, int topRow);
// 1 and the box of the tallest component, 0 when there is none or memory runs out.
int FindTallestComponent(int16_t width, int16_t height, ComponentSet* set, const uint8_t* image,
                         ComponentBox* box);
void DropComponentsAbove(PtrVector* components, int row, int maxSize);

// Internal steps, exposed for tests.
int LabelWordComponents(ComponentSet* set);
void SortComponentsByLeft(ComponentSet* set);
void FilterSmallComponents(ComponentSet* set, int maxW, int maxH, int topRow);
void ComputeExtremePoints(WordComponent* c);
int JoinBrokenComponents(ComponentSet* set, const LatinState* s);
WordComponent* RemoveComponent(ComponentSet* set, int index);
void FreeWordComponent(WordComponent* c);

}  // namespace glyphcore
