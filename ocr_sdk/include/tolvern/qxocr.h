/* TolvernOCRdetect: the OCR kit's flat C interface. An engine made by
 * QXOCR_SDKInitialize recognises image files, image buffers, rectangles of a
 * buffer, lists of files, PDF and OFD documents; results go to a file in a
 * chosen format, to one string or to the page model.
 *
 * Threads: an engine serves one call at a time. Give each thread its own
 * engine (QXOCR_SDKInitialize in that thread or for it); a call on an engine
 * that another thread is using returns QXOCR_ENGINE_BUSY and does nothing.
 * Requests may share a temporary folder: each writes its page images in a
 * private folder of its own, removed before it returns. QXOCR_InitPdf and
 * QXOCR_ExitPdf are called once per process, outside any PDF request;
 * QXOCR_RecognizeOFD sets the process locale (LC_ALL) to the user's default.
 *
 * No export lets an exception out; input documents and images are read from
 * regular files only. */
#ifndef TOLVERN_QXOCR_H
#define TOLVERN_QXOCR_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QXOCR_API __attribute__((visibility("default")))

typedef struct OcrEngine OcrEngine;
typedef struct Spage Spage;

/* Result codes besides the engine's own. */
#define QXOCR_OK 0
#define QXOCR_NO_MEMORY (-1) /* memory ran out */
/* null buffer or path, format 0 for a block, an unknown format, a path too
 * long (an output path over 255 characters) */
#define QXOCR_BAD_ARGUMENT (-2)
/* the output, or a page image in the temporary folder, cannot be written (a
 * missing or read-only folder, a full disk) */
#define QXOCR_OUTPUT_UNWRITABLE (-3)
#define QXOCR_ENGINE_BUSY (-4)      /* the engine is in a call of another thread */
#define QXOCR_INTERNAL_ERROR (-5)   /* an unexpected failure inside the kit */
#define QXOCR_BAD_RECTANGLE (-1005) /* block rectangle not inside the image */
/* the image file, PDF or OFD document does not load (missing, not a regular
 * file, empty, damaged, locked) */
#define QXOCR_NOT_LOADED (-1100)

/* Format codes. */
#define QXOCR_FORMAT_DOCUMENT 0 /* the export library's document, tables as text */
#define QXOCR_FORMAT_TEXT 100
/* text at the output path with its extension (if any) made ".txt", and the
 * document beside it with ".pdf" */
#define QXOCR_FORMAT_TEXT_AND_DOCUMENT 101
#define QXOCR_FORMAT_JSON 200
#define QXOCR_FORMAT_OFD 300

/* Image kinds of buffers: 0 one bit per pixel (MSB leftmost, 1 = white),
 * 1 eight-bit grey, 2 R, G, B; rows packed, top row first. */
#define QXOCR_KIND_BIT1 0
#define QXOCR_KIND_GREY8 1
#define QXOCR_KIND_RGB24 2

/* Direction codes: upright, turned a quarter counter-clockwise, half turn,
 * a quarter clockwise. */
#define QXOCR_DIRECTION_UPRIGHT 0
#define QXOCR_DIRECTION_QUARTER_CCW 1
#define QXOCR_DIRECTION_HALF_TURN 2
#define QXOCR_DIRECTION_QUARTER_CW 3

/* The rectangle (inclusive pixel coordinates) and kinds of one block. */
typedef struct QxocrBlock {
    int32_t left, top, right, bottom;
    int32_t layoutType, textType; /* not read */
    int32_t background;           /* 1 inverted, 2 inverted when negative, else never */
} QxocrBlock;

typedef void (*QxocrProgress)(int percent);

QXOCR_API int QXOCR_SDKInitialize(OcrEngine** engine);
QXOCR_API void QXOCR_SDKExit(OcrEngine* engine);
QXOCR_API int QXOCR_InitPdf(void);
QXOCR_API int QXOCR_ExitPdf(void);

/* Requests that write a result answer 0 only when it was written in full; a
 * page without text still gives 0 and a result for an empty page. */
QXOCR_API int QXOCR_RecognizeFile(const char* image, const char* output, int format,
                                  OcrEngine* engine, const char* dir, const char* tmpDir);
/* Takes over `pixels` (freed with free() before returning). */
QXOCR_API int QXOCR_RecognizeImage(unsigned char* pixels, int width, int height, int kind,
                                   const char* output, int format, OcrEngine* engine,
                                   const char* dir, const char* tmpDir);
QXOCR_API int QXOCR_RecognizeImgBlock(unsigned char* pixels, int width, int height,
                                      QxocrBlock block, int kind, const char* output, int format,
                                      OcrEngine* engine, const char* dir);
QXOCR_API int QXOCR_RecognizeFile2Str(const char* image, OcrEngine* engine, char** text,
                                      int32_t* length);
QXOCR_API void QXOCR_FreeStrRst(char** text);
QXOCR_API int QXOCR_GetFileDirect(const char* image, OcrEngine* engine, int32_t* direction);
QXOCR_API int QXOCR_GetFileDirectImage(unsigned char* pixels, int width, int height, int kind,
                                       OcrEngine* engine, int32_t* direction);
QXOCR_API int QXOCR_SDKRecognize(OcrEngine* engine, const char* dir, unsigned char* grey, int width,
                                 int height, Spage** page);
QXOCR_API void QXOCR_FreeSpage(Spage* page);

QXOCR_API int QXOCR_RecognizeFileBatch(const char** images, const char* output, int format,
                                       OcrEngine* engine, const char* dir, const char* tmpDir,
                                       QxocrProgress progress);
QXOCR_API int QXOCR_RecognizePDF(const char* pdf, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir);
QXOCR_API int QXOCR_RecognizeOFD(const char* ofd, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir);

#ifdef __cplusplus
}
#endif

#endif /* TOLVERN_QXOCR_H */
