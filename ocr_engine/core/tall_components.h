// Removal of components that stand out by height (rules, frames, large marks).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace glyphcore {

struct RunComponent;

// One run of ink in a row.
struct InkRun {
    int16_t start = 0, end = 0, row = 0;
    RunComponent* component = nullptr;  // null once its component was pruned
};

struct RunComponent {
    int32_t left = 0, top = 0, right = 0, bottom = 0;  // inclusive box
    int32_t pixelCount = 0;
    std::vector<InkRun*> runs;
    int32_t merged = 0;  // -1 once merged into another component
};

// Working record of one labelling: a copy of the image, all runs in one buffer
// and the live component list.
struct RunComponentSet {
    std::vector<uint8_t> image;
    int16_t width = 0, height = 0, bytesPerRow = 0;
    // Reserved for runLimit runs at labelling start and only filled as runs
    // are found, so it never moves (components point into it) and a region
    // of little ink never touches most of it.
    std::vector<InkRun> runBuffer;
    int32_t runLimit = 0;
    int32_t runCount = 0;  // runBuffer's size
    std::vector<std::unique_ptr<RunComponent>> components;
    int32_t prunedCount = 0;
    // Leading components found too large to prune; only grows while labelling.
    int32_t settledCount = 0;
};

// Erases, in place, components whose height stands out from the region's
// other components; regions of fewer than 20 components are left alone. The
// image is unchanged when memory runs out. Sides must be at most 32767.
void StripTallComponents(uint8_t* image, int width, int height);

// Labels the set's image into 8-connected components from runs; 1, or 0 when
// memory runs out. Stops early (still 1) at its run and component limits.
int LabelRunComponents(RunComponentSet& set);
// Drops small finished components (bottom above row limit - 1) from the list.
void PruneSmallComponents(RunComponentSet& set, int rowLimit);
// Erases the tall components from the set's image; 1 when any was erased.
int RemoveTallComponents(RunComponentSet& set);
void EraseComponentRuns(RunComponentSet& set, size_t index);

}  // namespace glyphcore
