// The exported functions: argument checks, the order of the passes, and the
// boundary that keeps exceptions inside the library.
#include <cstdlib>
#include <memory>
#include <new>

#include "internal.h"

using namespace tabulo;

namespace {

bool SideInRange(int32_t v) { return v >= 1 && v <= kMaxImageSide; }

// Row bytes are rounded up to whole 32-bit words: width 21 gives 4, width 33 gives 8.
int32_t RowBufferSize(int32_t width) { return ((width + 31) / 32) * 4; }

// The full ruling analysis of FormAnalyze; 1 with *table set.
int32_t AnalyzeImage(uint8_t* bits, int32_t width, int32_t height, int32_t resolution,
                     FormTable** table) {
    auto ctx = std::make_unique<FormContext>();
    // The sizes must be set before InitFormContext, which allocates the row buffers from them.
    ctx->skewRowBufferSize = ctx->rowBufferSize = RowBufferSize(width);
    // The width becomes the byte stride in pixels, so 21 becomes 24, matching how packed rows are
    // laid out.
    const BitImage image{((width + 7) / 8) * 8, height, bits};
    if (!InitFormContext(*ctx)) return 0;
    // The empty record is stored in *table before the analysis, so the catch in FormAnalyze can
    // destroy it if an exception escapes.
    auto* t = static_cast<FormTable*>(std::calloc(1, sizeof(FormTable)));
    if (!t) return 0;
    *table = t;
    int32_t result = AnalyzeRulings(*ctx, 0, 0, width - 1, height - 1, image, *t);
    // A failed ruling pass leaves *table null, so the text-layout fallback starts from null.
    if (!result) {
        DestroyTable(t);
        *table = nullptr;
    }
    ReleaseFormContext(*ctx);
    FreeRowBuffers(*ctx);
    // The fallback runs only when the ruling pass failed and the reinit succeeded. The reinit
    // itself runs even after success, and its buffers are freed just below.
    if (InitFormContext(*ctx) && !result)
        result = AnalyzeProfiles(*ctx, bits, width, height, resolution, table);
    FreeRowBuffers(*ctx);
    return result;
}

}  // namespace

extern "C" {

// *table is nulled before any other check, so every 0 return leaves it null; an exception destroys
// any partial table.
int32_t FormAnalyze(uint8_t* bits, int32_t width, int32_t height, int32_t resolution,
                    FormTable** table) {
    if (!table) return 0;
    *table = nullptr;
    if (!bits || !SideInRange(width) || !SideInRange(height)) return 0;
    try {
        return AnalyzeImage(bits, width, height, resolution, table);
    } catch (...) {
        DestroyTable(*table);
        *table = nullptr;
        return 0;
    }
}

int32_t FormFreeTable(FormTable** table) {
    if (table) {
        DestroyTable(*table);
        *table = nullptr;
    }
    return 1;
}

// The scan runs on a stack context up to width - 2 and height - 2. *run and *rise are written only
// when the estimate succeeds, so the caller's values survive every 0 return.
int32_t FormDetectSkew(const uint8_t* bits, int32_t width, int32_t height, int32_t /*resolution*/,
                       int32_t* run, int32_t* rise) {
    if (!bits || !run || !rise || !SideInRange(width) || !SideInRange(height)) return 0;
    try {
        FormContext ctx;
        ctx.skewRowBufferSize = ctx.rowBufferSize = RowBufferSize(width);
        // The skew scan only reads the image.
        const BitImage image{((width + 7) / 8) * 8, height, const_cast<uint8_t*>(bits)};
        int32_t r = 0, s = 0;
        if (!EstimateRulingSkew(ctx, 0, 0, width - 2, height - 2, image, &r, &s)) return 0;
        *run = r;
        *rise = s;
        return 1;
    } catch (...) {
        return 0;
    }
}

// Every path returns 1; a caller tells success only by whether *table changed.
int32_t FormBuildFromLines(int32_t width, int32_t height, const FormLine* horizontal,
                           int32_t horizontalCount, const FormLine* vertical, int32_t verticalCount,
                           FormTable** table) {
    if (!table || !SideInRange(width) || !SideInRange(height) || horizontalCount < 0 ||
        verticalCount < 0 || (horizontalCount > 0 && !horizontal) ||
        (verticalCount > 0 && !vertical))
        return 1;
    FormTable* made = nullptr;
    try {
        FormContext ctx;
        ctx.fromLines = true;
        // These merge gaps are narrower than the image analysis values of 25 and 30 set by
        // InitFormContext.
        ctx.columnMergeGap = 20;
        ctx.rowMergeGap = 25;
        // Only horizontal lines set the rotation; vertical lines are deskewed with it.
        SkewFromLines(ctx, horizontal, horizontalCount);
        LinesToSegments(horizontal, horizontalCount, ctx.horizontalSegments);
        LinesToSegments(vertical, verticalCount, ctx.verticalSegments);

        auto full = [&] {
            return ctx.horizontalRulingCount() >= kMaxRulings ||
                   ctx.verticalRulingCount() >= kMaxRulings;
        };
        bool stopped = false;
        // All horizontal segments are grouped before any vertical one. Once either direction holds
        // kMaxRulings rulings, grouping stops and the remaining segments are never grouped.
        while (!stopped && !ctx.horizontalSegments.empty()) {
            SegmentPtr s = std::move(ctx.horizontalSegments.front());
            ctx.horizontalSegments.pop_front();
            GroupHorizontalSegment(ctx, std::move(s));
            stopped = full();
        }
        while (!stopped && !ctx.verticalSegments.empty()) {
            SegmentPtr s = std::move(ctx.verticalSegments.front());
            ctx.verticalSegments.pop_front();
            GroupVerticalSegment(ctx, std::move(s));
            stopped = full();
        }
        if (!stopped) BuildGridPositions(ctx);
        // Once more in every case: a grouping stopped at the ruling limit has
        // no positions yet for the rulings it kept; after a finished one this
        // recomputes the same positions, which costs little and keeps the
        // two paths one.
        BuildGridPositions(ctx);
        // A table needs at least one ruling in each direction; otherwise *table is left untouched.
        if (ctx.verticalRulingCount() < 1 || ctx.horizontalRulingCount() < 1) return 1;

        BuildBorderMatrices(ctx);
        // The record reaches *table before BuildCells, so rows finished before a failure stay with
        // the caller. Rows are merged only when every row was built.
        made = static_cast<FormTable*>(std::calloc(1, sizeof(FormTable)));
        *table = made;
        if (!made) return 1;
        if (BuildCells(ctx, width - 1, height - 1, *made)) MergeContinuedRows(*made);
        return 1;
    } catch (...) {
        // Out of memory while building: the caller keeps the rows finished so far.
        return 1;
    }
}

// Works in two passes: the first counts the cells that start a chain, and the second fills a
// zeroed list, so line thicknesses and reserved come out 0.
int32_t FormListCells(const FormTable* table, FormCell** cells) {
    if (!cells) return 0;
    *cells = nullptr;
    if (!table || table->rows <= 0 || !table->cellsPerRow || !table->rowCells) return 0;
    auto row = [&](int32_t r) { return table->rowCells[r]; };
    // A null row array counts as zero cells.
    auto count = [&](int32_t r) { return row(r) ? table->cellsPerRow[r] : 0; };
    int32_t total = 0;
    for (int32_t r = 0; r < table->rows; ++r)
        for (int32_t i = 0; i < count(r); ++i) total += row(r)[i].startsHere == 1;
    if (total == 0) return 0;
    auto* list = static_cast<FormCell*>(std::calloc(static_cast<size_t>(total), sizeof(FormCell)));
    if (!list) return 0;
    int32_t out = 0;
    for (int32_t r = 0; r < table->rows; ++r) {
        for (int32_t i = 0; i < count(r); ++i) {
            const FormCell& c = row(r)[i];
            if (c.startsHere != 1) continue;
            const FormCell* e = &c;
            // Follows the chain down: each lower row contributes its first cell with startsHere 0
            // and the same column span, and a row without one ends the chain. For example, a cell
            // at columns 1..2 in row 0, continued in row 1 but not in row 2, takes rowEnd and
            // bottom from row 1's cell.
            for (int32_t below = r + 1; below < table->rows; ++below) {
                const FormCell* next = nullptr;
                for (int32_t j = 0; j < count(below) && !next; ++j) {
                    const FormCell& d = row(below)[j];
                    if (d.startsHere == 0 && d.colStart == c.colStart && d.colEnd == c.colEnd)
                        next = &d;
                }
                if (!next) break;
                e = next;
            }
            FormCell& o = list[out++];
            o.colStart = c.colStart;
            o.rowStart = c.rowStart;
            o.colEnd = c.colEnd;
            o.left = c.left;
            o.top = c.top;
            o.right = c.right;
            o.leftFlag = c.leftFlag;
            o.topFlag = c.topFlag;
            o.rightFlag = c.rightFlag;
            o.rowEnd = e->rowEnd;
            o.bottom = e->bottom;
            o.bottomFlag = e->bottomFlag;
            o.startsHere = 1;
        }
    }
    *cells = list;
    return total;
}

// free accepts null; the result is always 0.
int32_t FormFreeCells(FormCell** cells) {
    if (cells) {
        std::free(*cells);
        *cells = nullptr;
    }
    return 0;
}

}  // extern "C"
