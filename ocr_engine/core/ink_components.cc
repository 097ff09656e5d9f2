// Ink component labelling from byte runs.
//
// Each byte is turned into at most two runs through a 256-entry table (gaps
// of one or two pixels inside a byte are bridged). Runs continue across a
// byte border when both border pixels are ink. Runs of a row are linked to the
// 8-connected runs of the row above; when a run touches several components,
// the oldest survives and the others are merged into it. White paper is
// stepped over eight bytes at a time.
#include "ink_components.h"

#include <algorithm>
#include <array>
#include <new>

#include "bit_tables.h"

namespace glyphcore {
namespace {

// Room for the runs of a row of 1250 bytes (two per byte); wider rows grow
// the buffers rather than lose runs.
constexpr size_t kRowRunsReserved = 2500;

struct ByteRuns {
    uint8_t count = 0;
    uint8_t first[2] = {0, 0}, last[2] = {0, 0};
};

// Each byte gets its runs of ink, at most two, as bit positions counted from the most significant
// bit (0 is 0x80, 7 is 0x01), both ends inclusive. Two are enough because separate runs need a gap
// of three white bits, and three runs would need nine bits.
constexpr std::array<ByteRuns, 256> MakeRunTable() {
    std::array<ByteRuns, 256> table{};
    for (int v = 0; v < 256; ++v) {
        ByteRuns r{};
        int open = -1, lastInk = -1;
        for (int k = 0; k < 8; ++k) {
            if ((v & (0x80 >> k)) == 0) continue;
            // A gap of three or more white bits closes the open run, while one or two are bridged.
            // For example 0xE1 (bits 0, 1, 2, 7) gives runs 0..2 and 7..7, and 0xA0 (bits 0, 2)
            // gives the single run 0..2.
            if (open >= 0 && k - lastInk - 1 >= 3) {
                r.first[r.count] = static_cast<uint8_t>(open);
                r.last[r.count] = static_cast<uint8_t>(lastInk);
                ++r.count;
                open = -1;
            }
            if (open < 0) open = k;
            lastInk = k;
        }
        if (open >= 0) {
            r.first[r.count] = static_cast<uint8_t>(open);
            r.last[r.count] = static_cast<uint8_t>(lastInk);
            ++r.count;
        }
        table[static_cast<size_t>(v)] = r;
    }
    return table;
}
// The table is built at compile time, so finding a byte's runs costs one index.
constexpr std::array<ByteRuns, 256> kRunTable = MakeRunTable();

// start and end are pixel columns, inclusive; label indexes comps and stays -1 until the run is
// linked.
struct LabelledRun {
    int start, end, label;
};

}  // namespace

int LabelComponents(ComponentSet& set) {
    // Row y starts y * bytesPerRow bytes into set.bits, with the offset computed in size_t.
    return LabelComponents(
        set, [&set](int y) { return set.bits + static_cast<size_t>(y) * set.bytesPerRow; });
}

int LabelComponents(ComponentSet& set, const std::function<const uint8_t*(int y)>& rowOf) {
    set.items.clear();
    set.count = 0;
    try {
        std::vector<InkComponent> comps;
        std::vector<uint8_t> dead;
        std::vector<LabelledRun> prev, cur;
        prev.reserve(kRowRunsReserved);
        cur.reserve(kRowRunsReserved);
        for (int y = 0; y < set.height; ++y) {
            const uint8_t* row = rowOf(y);
            cur.clear();
            // True when the previous byte ended in ink, so a run that starts at bit 0 of this byte
            // extends the last run instead of opening a new one.
            bool continuing = false;
            for (int b = 0; b < set.bytesPerRow; ++b) {
                while (b + 8 <= set.bytesPerRow && EightWhiteBytes(row + b)) {
                    // The skipped white bytes break any run, so the next ink byte cannot continue
                    // one.
                    continuing = false;
                    b += 8;
                }
                if (b == set.bytesPerRow) break;
                const ByteRuns& r = kRunTable[row[b]];
                for (int k = 0; k < r.count; ++k) {
                    // For example, byte 3 with first 2 gives column 8 * 3 + 2 = 26.
                    const int s = 8 * b + r.first[k], e = 8 * b + r.last[k];
                    if (k == 0 && continuing && r.first[0] == 0) {
                        cur.back().end = e;
                    } else {
                        cur.push_back({s, e, -1});
                    }
                }
                continuing = (row[b] & 1) != 0 && !cur.empty();
            }
            // Both run lists are sorted by start, so the search into prev only moves forward.
            size_t scan = 0;
            for (size_t i = 0; i < cur.size(); ++i) {
                LabelledRun& run = cur[i];
                int kept = -1;
                size_t lastTouch = scan;
                bool touched = false;
                // A previous run is 8-connected when it reaches one pixel past either end of this
                // run, and once p.start passes run.end + 1 no later run can touch. kept takes the
                // smallest label, which is the oldest component because labels are handed out in
                // creation order.
                for (size_t j = scan; j < prev.size(); ++j) {
                    const LabelledRun& p = prev[j];
                    if (p.start > run.end + 1) break;
                    if (p.end < run.start - 1) continue;
                    touched = true;
                    lastTouch = j;
                    if (kept < 0 || p.label < kept) kept = p.label;
                }
                if (!touched) {
                    InkComponent c;
                    c.left = static_cast<int16_t>(run.start);
                    c.right = static_cast<int16_t>(run.end);
                    c.top = c.bottom = static_cast<int16_t>(y);
                    run.label = static_cast<int>(comps.size());
                    comps.push_back(c);
                    dead.push_back(0);
                } else {
                    // Each other live component touched is folded into kept and marked dead.
                    // Earlier runs of this row and the later runs of the previous row are
                    // relabelled, so that later links see only kept.
                    for (size_t j = scan; j <= lastTouch; ++j) {
                        const LabelledRun& p = prev[j];
                        if (p.end < run.start - 1 || p.label == kept) continue;
                        const int other = p.label;
                        if (dead[static_cast<size_t>(other)]) continue;
                        InkComponent& k = comps[static_cast<size_t>(kept)];
                        const InkComponent& o = comps[static_cast<size_t>(other)];
                        k.left = std::min(k.left, o.left);
                        k.right = std::max(k.right, o.right);
                        k.top = std::min(k.top, o.top);
                        k.bottom = std::max(k.bottom, o.bottom);
                        k.pixelCount += o.pixelCount;
                        dead[static_cast<size_t>(other)] = 1;
                        for (size_t q = 0; q < i; ++q) {
                            if (cur[q].label == other) cur[q].label = kept;
                        }
                        for (size_t q = j; q < prev.size(); ++q) {
                            if (prev[q].label == other) prev[q].label = kept;
                        }
                    }
                    run.label = kept;
                    // The last previous run touched may also reach the next run of this row, so
                    // the next search starts at it and not after it.
                    scan = lastTouch;
                }
                InkComponent& c = comps[static_cast<size_t>(run.label)];
                c.left = std::min<int16_t>(c.left, static_cast<int16_t>(run.start));
                c.right = std::max<int16_t>(c.right, static_cast<int16_t>(run.end));
                // Rows come in ascending order, so the current row is the bottom.
                c.bottom = static_cast<int16_t>(y);
                // Counts the whole run, including gap pixels bridged inside a byte.
                c.pixelCount += run.end - run.start + 1;
            }
            // The finished row becomes prev, and the old prev buffer is reused as cur and cleared
            // at the next row.
            prev.swap(cur);
        }
        for (size_t i = 0; i < comps.size(); ++i) {
            // Dead components are dropped, and the survivors keep their order of first appearance.
            if (!dead[i]) set.items.push_back(comps[i]);
        }
        set.count = static_cast<int32_t>(set.items.size());
        return 1;
    } catch (const std::bad_alloc&) {
        // An allocation failure leaves the set empty with count 0, never partly filled.
        set.items.clear();
        set.count = 0;
        return 0;
    }
}

}  // namespace glyphcore
