/* pageseg: page segmentation stand-in (the module "pageseg.dll", here
 * libpageseg.so).
 *
 * Splits a 1-bit page into typed rectangular regions and hands them out as a
 * singly linked list, one allocation per node, which the caller gives back
 * through FreeSegRegions. The SDK front reaches the two functions as ordinals
 * 5 (SegmentPage) and 3 (FreeSegRegions).
 *
 * Images: rows of (width+7)/8 bytes, most significant bit leftmost, 1 = ink.
 * Rectangles are inclusive pixel coordinates (left, top, right, bottom),
 * always inside the page. No function throws or keeps state between calls.
 */
#ifndef PAGESEG_H
#define PAGESEG_H

#include <stdint.h>

#if defined(PAGESEG_BUILD) && defined(__GNUC__)
#define PAGESEG_API __attribute__((visibility("default")))
#else
#define PAGESEG_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Region types. */
#define SEG_TEXT 0       /* text whose direction the page does not show */
#define SEG_OTHER 1      /* set aside: pictures, halftones, rules, borders */
#define SEG_HORIZONTAL 2 /* horizontal text lines */
#define SEG_VERTICAL 3   /* vertical text columns, read right to left */
#define SEG_TABLE 4      /* table, ruled or in aligned columns */

typedef struct SegRegion {
    int32_t left, top, right, bottom;
    int32_t type;
    struct SegRegion* next; /* null ends the list */
} SegRegion;

/* Segments a page (ordinal 5). Regions come in reading order: the text and
 * table regions (columns left to right, each top to bottom; vertical text
 * right to left; running footers last), then the set-aside regions.
 *   bits        the page, read only
 *   width, height  page size in pixels, 1 to 32767 each
 *   resolution  nominal dots per inch; sizes are measured from the page
 *               itself, so this is only a fallback for a page without text
 *   reserved    not read
 *   directory   not read (may be null)
 *   count       optional out: set to 0 first, then the number of regions
 *               handed out, or -1 for a missing or bad argument, -2 when
 *               memory ran out
 * Returns the head of the list (the caller owns it, free with
 * FreeSegRegions), or null for a blank page, a bad argument or no memory. */
PAGESEG_API SegRegion* SegmentPage(const uint8_t* bits, int width, int height, int resolution,
                                   int reserved, const char* directory, int* count);

/* Frees a list made by SegmentPage, node by node along next (ordinal 3).
 * Null is accepted. */
PAGESEG_API void FreeSegRegions(SegRegion* head);

#ifdef __cplusplus
}
#endif

#endif /* PAGESEG_H */
