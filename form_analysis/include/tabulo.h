/* Tabulo: rows, columns and cells of a table in a packed 1-bit image.
 *
 * Images are rows of (width + 7) / 8 bytes, top row first, no row padding,
 * most significant bit leftmost, 1 = ink. Width and height must lie in
 * 1..32767; larger images are refused. Boxes are inclusive at both ends.
 *
 * Every allocating function has a paired free function that takes the address
 * of the caller's pointer, accepts a null pointer and nulls it. No function
 * keeps state between calls; calls on different buffers may run at once.
 */
#ifndef TABULO_H
#define TABULO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define TABULO_API __attribute__((visibility("default")))
#else
#define TABULO_API
#endif

/* One cell of a table row. */
typedef struct FormCell {
    int32_t colStart;                 /* first grid column of the cell */
    int32_t rowStart;                 /* grid row of the cell */
    int32_t colEnd;                   /* grid column after the cell (exclusive) */
    int32_t rowEnd;                   /* grid row after the cell (exclusive) */
    int32_t left, top, right, bottom; /* edges in pixels of the image passed in */
    /* Border of each side: 0 no line, 1 a line, 2 a line of zero thickness
     * (FormBuildFromLines only). */
    int32_t leftFlag, topFlag, rightFlag, bottomFlag;
    /* Thickness of each side's line in pixels; without a line 0 (ruling
     * analysis, FormBuildFromLines) or 1 (tables read from the text layout);
     * -1 for a line of zero thickness (FormBuildFromLines only). */
    int32_t leftLine, topLine, rightLine, bottomLine;
    int32_t reserved; /* always 0 */
    /* 1 when the cell begins in this row; 0 when it has no top line and
     * continues the cell of the same columns in the row above. */
    int32_t startsHere;
} FormCell;

/* A table; the record, both arrays and every row array belong to the caller
 * until passed to FormFreeTable. */
typedef struct FormTable {
    int32_t rows;         /* number of table rows */
    int32_t columns;      /* number of grid columns */
    int32_t* cellsPerRow; /* rows counts: cells in each row */
    FormCell** rowCells;  /* rows arrays of cells, left to right */
} FormTable;

/* A line given to FormBuildFromLines. Horizontal lines with x0 <= x1,
 * vertical ones with y0 <= y1. */
typedef struct FormLine {
    int32_t x0, y0, x1, y1;
    int32_t lineWidth; /* 0 for a line of zero thickness */
    int32_t unused;    /* not read */
} FormLine;

/* Finds the ruled table of the image, or, when there are no usable rulings,
 * reads a table from the layout of the text.
 * bits: the image; it is WRITTEN: the ruling lines found are erased from it,
 *       so pass a copy you can spare. Not kept after the call.
 * resolution: not read.
 * table: receives a new table, freed by the caller with FormFreeTable.
 * Returns nonzero when *table holds a table; 0 otherwise, with *table null
 * (bits or table null, width or height outside 1..32767, no table found, or
 * memory ran out). */
TABULO_API int32_t FormAnalyze(uint8_t* bits, int32_t width, int32_t height, int32_t resolution,
                               FormTable** table);

/* Frees a table made by FormAnalyze or FormBuildFromLines and nulls *table.
 * Accepts table == NULL and *table == NULL. Returns 1 always. */
TABULO_API int32_t FormFreeTable(FormTable** table);

/* Measures the longest horizontal ruling segment of the image (read only).
 * Returns 1 and stores its run (x1 - x0) and rise (y1 - y0) when it is not
 * level; returns 0 and leaves *run and *rise untouched when no segment is
 * found, the longest is level, the image is narrower than 22 pixels, an
 * argument is null or out of range, or memory ran out. resolution: not read. */
TABULO_API int32_t FormDetectSkew(const uint8_t* bits, int32_t width, int32_t height,
                                  int32_t resolution, int32_t* run, int32_t* rise);

/* Builds a table from lines found by the caller, without reading pixels.
 * Returns 1 always. *table receives a new table (freed with FormFreeTable)
 * when the lines form at least one horizontal and one vertical ruling; it is
 * set to NULL when the table record cannot be allocated, and left as it was
 * otherwise (also when an argument is out of range: table null, width or
 * height outside 1..32767, a negative count, or a null array with a nonzero
 * count). The line arrays are only read. */
TABULO_API int32_t FormBuildFromLines(int32_t width, int32_t height, const FormLine* horizontal,
                                      int32_t horizontalCount, const FormLine* vertical,
                                      int32_t verticalCount, FormTable** table);

/* Lists the cells of a table, joining cells that continue downwards into one
 * (row-major order of the cells that start a chain; line values zeroed).
 * Returns the number of cells, with the list in *cells, freed by the caller
 * with FormFreeCells. Returns 0 with *cells NULL when there is nothing to
 * list, when table is null, or when memory ran out. cells must not be null
 * (then 0 is returned). */
TABULO_API int32_t FormListCells(const FormTable* table, FormCell** cells);

/* Frees a list made by FormListCells and nulls *cells. Accepts cells == NULL
 * and *cells == NULL. The result carries no meaning (always 0). */
TABULO_API int32_t FormFreeCells(FormCell** cells);

#ifdef __cplusplus
}
#endif

#endif /* TABULO_H */
