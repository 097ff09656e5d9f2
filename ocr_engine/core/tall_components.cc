// Removal of tall components.
//
// Ink is labelled into 8-connected components row by row from runs. Each
// component's height is bucketed in tens of pixels; starting from about twice
// the mean bucket, the first gap in the bucket histogram marks the height from
// which components are rules, frames or large marks, and those are erased.
// Small finished components are pruned from the working list while labelling
// so the list stays short on text; they are never erased.
#include "tall_components.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "bit_tables.h"

namespace glyphcore {
namespace {

constexpr int kMaxSide = 32767;  // sizes are kept in 16 bits
constexpr int kMaxRuns = 80000;
constexpr int kMaxRunsPerRowFactor = 512;  // run buffer: 512 runs per image row
constexpr int kMaxRowRuns = 512;
constexpr int kMinFreeRuns = 256;
constexpr size_t kMaxComponents = 2000;
constexpr size_t kPruneAbove = 70;
constexpr int kMinComponents = 20;
constexpr int kHeightBuckets = 500;  // heights bucketed by tens
constexpr int kSmallStart[5] = {3, 4, 5, 9, 10};

bool IsSmall(const RunComponent& c) {
    const int w = c.right - c.left + 1, h = c.bottom - c.top + 1;
    return (w <= 4 && h <= 6) || (h <= 4 && w <= 6);
}

void Join(RunComponent& c, InkRun* run, int row) {
    c.left = std::min<int32_t>(c.left, run->start);
    c.right = std::max<int32_t>(c.right, run->end);
    c.bottom = row;
    c.pixelCount += run->end - run->start + 1;
    c.runs.push_back(run);
    run->component = &c;
}

void Merge(RunComponent& target, RunComponent& other) {
    target.left = std::min(target.left, other.left);
    target.top = std::min(target.top, other.top);
    target.right = std::max(target.right, other.right);
    target.pixelCount += other.pixelCount;
    for (InkRun* r : other.runs) r->component = &target;
    target.runs.insert(target.runs.end(), other.runs.begin(), other.runs.end());
    other.runs.clear();
    other.merged = -1;
}

// Appends the runs of one row; returns the number found, or -1 when the buffer
// filled up (the row's runs are then discarded).
int ExtractRowRuns(RunComponentSet& set, int r) {
    const uint8_t* row = set.image.data() + static_cast<size_t>(r) * set.bytesPerRow;
    const int first = set.runCount;
    const int capacity = set.runLimit;
    const int w = set.width;
    int x = 0;
    while (x < w) {
        x = NextPixelOfKind(row, x, w, true);
        if (x >= w) break;
        const int e = NextPixelOfKind(row, x, w, false) - 1;
        if (set.runCount >= capacity) {
            set.runCount = first;
            set.runBuffer.resize(static_cast<size_t>(first));
            return -1;
        }
        set.runBuffer.push_back(
            InkRun{static_cast<int16_t>(x), static_cast<int16_t>(e), static_cast<int16_t>(r)});
        ++set.runCount;
        x = e + 1;
    }
    return set.runCount - first;
}

}  // namespace

void PruneSmallComponents(RunComponentSet& set, int rowLimit) {
    // One pass that closes the gaps: erasing each pruned entry on its own
    // moved the rest of a long list of letters every time. Boxes only grow,
    // so the leading components already too large stay so and are skipped.
    auto& list = set.components;
    size_t settled = std::min(static_cast<size_t>(set.settledCount), list.size());
    while (settled < list.size() && !IsSmall(*list[settled])) ++settled;
    size_t kept = settled;
    for (size_t i = settled; i < list.size(); ++i) {
        RunComponent& c = *list[i];
        if (c.bottom < rowLimit - 1 && IsSmall(c)) {
            for (InkRun* run : c.runs) run->component = nullptr;
            list[i].reset();
            ++set.prunedCount;
            continue;
        }
        if (kept != i) list[kept] = std::move(list[i]);
        ++kept;
    }
    list.resize(kept);
    set.settledCount = static_cast<int32_t>(settled);
}

int LabelRunComponents(RunComponentSet& set) {
    try {
        const int h = set.height;
        set.runLimit = std::min(kMaxRuns, kMaxRunsPerRowFactor * h);
        set.runBuffer.clear();
        set.runBuffer.reserve(static_cast<size_t>(set.runLimit));
        set.runCount = 0;
        set.settledCount = 0;
        const auto inked = [&set](int r) {
            const uint8_t* row = set.image.data() + static_cast<size_t>(r) * set.bytesPerRow;
            return std::any_of(row, row + set.bytesPerRow, [](uint8_t b) { return b != 0; });
        };
        int firstInk = 0;
        while (firstInk < h && !inked(firstInk)) ++firstInk;
        int lastInk = h - 1;
        while (lastInk > firstInk && !inked(lastInk)) --lastInk;
        if (firstInk == h) firstInk = lastInk = -1;
        const int inkHeight = firstInk < 0 ? 0 : lastInk - firstInk + 1;

        int prevStart = 0, prevEnd = 0;  // runs of row r - 1 in the buffer
        int prunedUnder = INT_MIN;       // the limit of the last pruning pass
        std::vector<RunComponent*> touching;
        for (int r = 0; r < h; ++r) {
            const int rowStart = set.runCount;
            const int found = ExtractRowRuns(set, r);
            if (found < 0 || found >= kMaxRowRuns) {
                set.runCount = rowStart;
                set.runBuffer.resize(static_cast<size_t>(rowStart));
                break;
            }
            int scan = prevStart;
            for (int i = rowStart; i < set.runCount; ++i) {
                InkRun* c = &set.runBuffer[i];
                touching.clear();
                int j = scan, lastTouch = -1;
                for (; j < prevEnd; ++j) {
                    const InkRun& p = set.runBuffer[j];
                    if (p.start > c->end + 1) break;
                    if (p.end + 1 < c->start) continue;
                    lastTouch = j;
                    if (p.component != nullptr) {
                        // Keep the order of row r - 1: a component seen again moves last.
                        auto seen = std::find(touching.begin(), touching.end(), p.component);
                        if (seen != touching.end()) touching.erase(seen);
                        touching.push_back(p.component);
                    }
                }
                scan = lastTouch >= 0 ? lastTouch : std::max(scan, j - 1);

                if (touching.empty()) {
                    auto comp = std::make_unique<RunComponent>();
                    comp->left = c->start;
                    comp->right = c->end;
                    comp->top = comp->bottom = r;
                    comp->pixelCount = c->end - c->start + 1;
                    comp->runs.reserve(50);
                    comp->runs.push_back(c);
                    c->component = comp.get();
                    set.components.push_back(std::move(comp));
                    if (set.components.size() > kPruneAbove) {
                        const int limit = set.prunedCount > static_cast<int>(kPruneAbove)
                                              ? r
                                              : std::min(r, firstInk + inkHeight / 2);
                        // A pass leaves nothing to prune under its limit, and
                        // components only grow and end at this row or below:
                        // only a higher limit (it never falls) finds more.
                        if (limit > prunedUnder) {
                            PruneSmallComponents(set, limit);
                            prunedUnder = limit;
                        }
                    }
                    continue;
                }
                RunComponent* target = nullptr;
                for (auto it = touching.rbegin(); it != touching.rend(); ++it) {
                    if (!(*it)->runs.empty() && (*it)->merged != -1) {
                        target = *it;
                        break;
                    }
                }
                if (target == nullptr) target = touching.back();
                Join(*target, c, r);
                for (RunComponent* other : touching) {
                    if (other != target && !other->runs.empty() && other->merged != -1) {
                        Merge(*target, *other);
                    }
                }
            }
            prevStart = rowStart;
            prevEnd = set.runCount;
            const int freeRuns = set.runLimit - set.runCount;
            if (r != h - 1 && (freeRuns < kMinFreeRuns || set.components.size() > kMaxComponents)) {
                break;
            }
        }
        auto& list = set.components;
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [](const std::unique_ptr<RunComponent>& c) {
                                      return c->merged == -1 || c->runs.empty();
                                  }),
                   list.end());
        set.settledCount = 0;  // the list moved up: its settled prefix is no longer known
        return 1;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

void EraseComponentRuns(RunComponentSet& set, size_t index) {
    for (const InkRun* run : set.components[index]->runs) {
        uint8_t* row = set.image.data() + static_cast<size_t>(run->row) * set.bytesPerRow;
        ClearRowBits(row, run->start, run->end);
    }
}

int RemoveTallComponents(RunComponentSet& set) {
    const int count = static_cast<int>(set.components.size());
    if (count < kMinComponents) return 0;
    std::vector<int> perBucket(kHeightBuckets, 0);
    std::vector<int> bucketOf(static_cast<size_t>(count));
    long sum = 0;
    for (int i = 0; i < count; ++i) {
        const RunComponent& c = *set.components[static_cast<size_t>(i)];
        const int h10 = (c.bottom - c.top + 1) / 10;
        bucketOf[static_cast<size_t>(i)] = h10;
        if (h10 < kHeightBuckets) ++perBucket[static_cast<size_t>(h10)];
        sum += h10;
    }
    const long m = (sum + count / 2) / count;
    // Not capped: a start past the last counted height is the threshold itself.
    const long s = m >= 5 ? 2 * m : kSmallStart[m];
    long threshold = s;
    for (long t = s; t < kHeightBuckets; ++t) {
        const int at = perBucket[static_cast<size_t>(t)];
        const int before = perBucket[static_cast<size_t>(t - 1)];
        const int before2 = t >= 2 ? perBucket[static_cast<size_t>(t - 2)] : 0;
        if (at == 0 || (at == 1 && before == 0) || (at == 1 && before == 1 && before2 == 0)) {
            threshold = t;
            break;
        }
    }
    int erased = 0;
    for (int i = 0; i < count; ++i) {
        if (bucketOf[static_cast<size_t>(i)] >= threshold) {
            EraseComponentRuns(set, static_cast<size_t>(i));
            erased = 1;
        }
    }
    return erased;
}

void StripTallComponents(uint8_t* image, int width, int height) {
    if (image == nullptr || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        return;
    }
    try {
        RunComponentSet set;
        set.width = static_cast<int16_t>(width);
        set.height = static_cast<int16_t>(height);
        set.bytesPerRow = static_cast<int16_t>((width + 7) / 8);
        const size_t bytes = static_cast<size_t>(set.bytesPerRow) * static_cast<size_t>(height);
        set.image.assign(image, image + bytes);
        if (LabelRunComponents(set) == 0) return;
        if (RemoveTallComponents(set) != 0) std::memcpy(image, set.image.data(), bytes);
    } catch (const std::bad_alloc&) {
    }
}

}  // namespace glyphcore
