/* glyphcore: the recognition engine's exported interface.
 *
 * A flat C interface: one opaque engine handle, plain result records and
 * 32-bit result codes. No export throws; every allocation handed out is made
 * by glyphcore and given back to it through the matching free function.
 *
 * Images crossing this interface:
 *   kind 0  1 bit per pixel, rows of (width+7)/8 bytes, most significant bit
 *           leftmost, a 0 bit is ink;
 *   kind 1  8-bit grey, rows of width bytes, 0 black;
 *   kind 2  24-bit colour, rows of 3*width bytes (grey = mean of the three).
 * Rectangles are inclusive (left, top, right, bottom) pixel coordinates.
 */
#ifndef GLYPHCORE_H
#define GLYPHCORE_H

#include <stdint.h>

#if defined(__GNUC__)
#define GLYPHCORE_API __attribute__((visibility("default")))
#else
#define GLYPHCORE_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result codes. */
/* Success; also the answer of a call that the cancel callback stopped. */
#define OCR_OK 0
/* Image under 8 or over 32767 pixels wide or high; image kind not 0, 1 or 2. */
#define OCR_ERR_IMAGE (-1001)
/* Bad recogniser list. */
#define OCR_ERR_KINDS (-1002)
/* Nothing found: the page layout found no text block. */
#define OCR_ERR_NOTHING (-1003)
/* Memory exhausted. */
#define OCR_ERR_MEMORY (-1004)
/* Missing argument, box count below 1, or a region 5 pixels or less wide or
 * high after clipping to the image. */
#define OCR_ERR_ARGUMENT (-1005)
/* No recogniser chosen; a Latin language database missing or without name. */
#define OCR_ERR_NO_RECOGNISER (-1007)
/* No engine handle; no recogniser chosen for a region; a Latin language
 * database whose stored name differs from the one expected for its code. */
#define OCR_ERR_ENGINE (-1100)
/* Memory exhausted while a sample block is split into lines. */
#define OCR_ERR_SPLIT_MEMORY (-2)

/* Recogniser codes for OcrSetKinds: Chinese output kinds, then the Latin
 * languages 101..112 (English, Finnish, French, German, Spanish, Italian,
 * Swedish, Danish, Norwegian, Dutch, Portuguese, Pinyin); -1 ends the list. */
#define OCR_KIND_CHINESE_GB 1
#define OCR_KIND_CHINESE_BIG5 2
#define OCR_LATIN_ENGLISH 101
#define OCR_LATIN_PINYIN 112
#define OCR_KINDS_END (-1)

typedef struct OcrEngine OcrEngine;

/* Nonzero asks the running call to stop. */
typedef int (*OcrCancelCallback)(void);
/* A percentage from 0 to 100. */
typedef void (*OcrProgressCallback)(int percent);

/* Region to recognise, passed by value. */
typedef struct OcrRegion {
    int32_t left, top, right, bottom;
    int32_t vertical;   /* 1: columns read top to bottom, right to left */
    int32_t singleLine; /* 1: the region is one text line */
    int32_t background; /* 1 invert, 2 invert when the region looks negative, else none */
} OcrRegion;

typedef struct OcrCharBox {
    int32_t left, top, right, bottom;
} OcrCharBox;

typedef struct OcrLine {
    uint16_t* text;   /* character codes, ending with 0; 0x8020 is an unrecognised glyph */
    uint16_t* scores; /* one per code, ending with 0 */
    int32_t left, top, right, bottom;
    OcrCharBox* boxes;
    int32_t boxCount;
} OcrLine;

typedef struct OcrBlock {
    int32_t left, top, right, bottom; /* the rectangle the caller gave */
    int32_t vertical;
    int32_t index;
    OcrLine* lines; /* null when nothing was read */
    int32_t lineCount;
} OcrBlock;

typedef struct OcrLayoutBox {
    int32_t left, top, right, bottom;
    int32_t direction; /* 0 horizontal text, 1 vertical text */
    int32_t index;
} OcrLayoutBox;

/* A 1-bit page in one allocation: big-endian uint16 width, big-endian uint16
 * height, then height rows of (width+7)/8 bytes, MSB leftmost, 1 = ink. */
typedef uint8_t PackedBitmap;

/* Creates an engine with no recogniser.
 * engine: out, set to null first; on success the new handle, owned by the
 *         caller until OcrDestroy. cancel: optional, polled by later calls.
 * Returns 0, or -1004 (no memory; *engine stays null). -1005 when engine is
 * null. */
GLYPHCORE_API int OcrCreate(OcrEngine** engine, OcrCancelCallback cancel);

/* Chooses the recognisers. kinds: read only; up to two codes ended by -1 among
 * its first three entries: a Chinese kind (1 GB, 2 BIG5) and/or a Latin
 * language code (101..112). Calling it again changes the choice: a new Latin
 * code replaces the Latin state; once a Chinese kind is bound (it stays bound
 * until OcrDestroy) a list without a Latin code releases the Latin state,
 * while on an engine without Chinese kind it answers -1002 when a Latin code
 * was chosen before.
 * Returns 0; -1100 no engine; -1005 no list; -1002 no -1 among the first three
 * entries, two Chinese kinds or two Latin codes, or a Latin code outside
 * 101..112 (113 included); -1007 a Latin database is missing or unnamed; -1100
 * a database's stored name does not match; -1004 no memory; -1 the Latin
 * lexicon could not be allocated. On failure the earlier choice stays, except
 * that a Chinese kind bound by this call stays bound. */
GLYPHCORE_API int OcrSetKinds(OcrEngine* engine, const int* kinds);

/* Releases the engine and every state it holds. Null is accepted. */
GLYPHCORE_API void OcrDestroy(OcrEngine* engine);

/* Lays out a page into text boxes (ordinal 6). The image (kind 0, 1 or 2, see
 * above; read only) is binarised whole, ink taken as the darker side; with
 * deskew nonzero and the page at least 100 pixels wide, a measured slope of 5
 * to 199 (units of 1/2000) is corrected by rotating the page. The page is then
 * laid out and its horizontal and vertical text blocks, in reading order,
 * become the boxes (direction 0 horizontal, 1 vertical; index 0, 1, ... in
 * that order). reserved is not read.
 * page, boxes, count: out, set to null/0 first. On success *page receives the
 * 1-bit page the boxes refer to (deskewed when it was turned) and *boxes the
 * *count boxes; both belong to the caller until OcrFree.
 * Returns 0 (also when the cancel callback stopped the call: nothing handed
 * out); -1100 no engine, or a failure thrown by the cancel callback; -1005 a
 * missing image or out argument; -1001 kind
 * not 0, 1 or 2, image under 8 or over 32767 pixels wide or high, or a
 * deskewed page over 32767 pixels; -1003 no text block found (blank page,
 * pictures or tables only, a page over 8000 pixels wide or high); -1004 no
 * memory. Nothing is handed out on failure. */
GLYPHCORE_API int OcrLayoutPage(OcrEngine* engine, const uint8_t* image, int width, int height,
                                int kind, int deskew, int reserved, PackedBitmap** page,
                                OcrLayoutBox** boxes, int* count);

/* Recognises one region of the caller's image (ordinal 10): the rectangle is
 * cut out and binarised (kind 0 reads 0 as ink; background 1 inverts, 2
 * inverts a region that looks negative), rules and frames are removed, and
 * the text is read with the Chinese recogniser (GB or BIG5 codes, Latin runs
 * as ASCII) or, on an engine with only a Latin code, the Latin recogniser.
 * image: read only. region: by value; vertical 1 reads columns top to
 * bottom, right to left. detectOrientation 1 first tests whether the region
 * is upright and turns it when it is not.
 * block: out, set to null first; on success one OcrBlock the caller frees
 * with OcrFreeBlocks(block, 1). Its rectangle is the region's; its lines and
 * character boxes are in the caller's image coordinates, also for a turned
 * region. A region without text gives a block with no lines.
 * orientation: out (may be null), the turn that made the region upright: 0
 * upright, 1 half turn, 2 quarter turn counter-clockwise, 3 clockwise.
 * progress: optional, stored in the engine: 10, the orientation test's
 * values, then 20, 30, 50..90 per fifth of the lines and 100 (Chinese).
 * Character codes: GB (kind 1) or BIG5 (kind 2) double-byte codes with the
 * lead byte in the low-order byte; single-byte characters as their byte;
 * 0x20 spaces; "~" for a class without a code; 0x8020 an unrecognised glyph.
 * Returns 0 (also when the cancel callback stopped the call: no block);
 * -1100 no engine or no recogniser; -1005 missing image or out argument, or a
 * region 5 pixels or less wide or high after clipping; -1001 image under 8
 * or over 32767 pixels wide or high, or kind not 0, 1 or 2; -1004 no memory;
 * -2 no memory while the orientation test splits lines.
 * Latin-only engine: progress 10, 0, then the Latin recogniser's 20 after
 * line finding and 30 .. 90 as lines are read, then 50 and 100; a
 * single-line region is cut a third taller each way and read as one line. */
GLYPHCORE_API int OcrRecognizeRegion(OcrEngine* engine, const uint8_t* image, int width, int height,
                                     int kind, OcrRegion region, int detectOrientation,
                                     OcrBlock** block, int* orientation,
                                     OcrProgressCallback progress);

/* Recognises the boxes of a page laid out by OcrLayoutPage (ordinal 5).
 * page, boxes: read only (as OcrLayoutPage handed them out). count: in, the
 * number of boxes; out, the number of blocks (the new box count after a
 * turn). mode 1 first tests the page's orientation: a turned page is turned
 * upright and laid out again, and its new boxes are read. reserved: not read.
 * blocks: out, set to null first; one block per box in box order, each with
 * the box's index, freed with OcrFreeBlocks(blocks, *count). Coordinates are
 * those of the page read (the turned page after a turn).
 * orientation: out, 0 or the turn found (codes as for OcrRecognizeRegion).
 * Returns 0 (also when cancelled: no blocks); -1100 no engine; -1005 a missing
 * argument or a count below 1; -1007 no recogniser; -1001
 * page under 8 pixels wide or high; -1003 a turned page without text
 * blocks; -1004 no memory; -2 no memory while splitting the sample block. */
GLYPHCORE_API int OcrRecognizeBoxes(OcrEngine* engine, const PackedBitmap* page, int mode,
                                    int reserved, const OcrLayoutBox* boxes, int* count,
                                    OcrBlock** blocks, int* orientation,
                                    OcrProgressCallback progress);

/* Tells a laid-out page's orientation (ordinal 11) by recognising one sample
 * line of its widest horizontal (or highest vertical) box; mode other than 1
 * does nothing. page, boxes, count: read only. orientation: out, 0 upright
 * or the turn that makes the page upright (codes as above). An upright page
 * costs one line's recognition and no trial turn.
 * Returns 0 (also when cancelled); -1100 no engine; -1005 a missing argument
 * or a count below 1; -1007 no recogniser; -1001 page under 8 pixels wide or
 * high; -1003/-1004/-2 as for OcrRecognizeBoxes. An engine without a Chinese
 * kind reports 0 (the test reads with the Chinese recogniser). */
GLYPHCORE_API int OcrDetectOrientation(OcrEngine* engine, const PackedBitmap* page, int mode,
                                       int reserved, const OcrLayoutBox* boxes, const int* count,
                                       int* orientation, OcrProgressCallback progress);

/* Frees a PackedBitmap or an OcrLayoutBox array made by glyphcore. Null is
 * accepted. */
GLYPHCORE_API void OcrFree(void* buffer);

/* Frees an OcrBlock array made by glyphcore with all its lines, texts, scores
 * and boxes; count is the number of blocks the producing call reported (1 for
 * OcrRecognizeRegion). Null is accepted. */
GLYPHCORE_API void OcrFreeBlocks(OcrBlock* blocks, int count);

#ifdef __cplusplus
}
#endif

#endif /* GLYPHCORE_H */
