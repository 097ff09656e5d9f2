/* pdfreader: renders the pages of PDF documents into packed pixel buffers
 * for the OCR SDK front. Every call accepts null arguments and then does
 * nothing harmful. */
#ifndef PDFREADER_PDFREADER_H
#define PDFREADER_PDFREADER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PDFREADER_EXPORT __attribute__((visibility("default")))

/* Result codes. */
#define PDF_OK 0
#define PDF_BAD_ARGUMENT -2
#define PDF_CANNOT_OPEN -3
#define PDF_NO_PAGE -4
#define PDF_TOO_LARGE -5
#define PDF_NO_MEMORY -6

/* Resolution pages are rendered at, unless the page would be too large. */
#define PDF_RENDER_DPI 300
/* Largest rendered page: pages beyond either limit at 300 dpi are rendered at
 * the highest resolution that fits, never below PDF_MIN_DPI (else refused). */
#define PDF_MAX_SIDE 14000
#define PDF_MAX_PIXELS 100000000
#define PDF_MIN_DPI 36

typedef struct PdfDocument PdfDocument;

/* Library life; the folder (fonts on other systems) is not read. PDF_OK. */
PDFREADER_EXPORT int PdfInit(const char* folder);
PDFREADER_EXPORT int PdfExit(void);

/* Opens the document at `path`; *document is set to null first and to the
 * new handle on success. PDF_OK, PDF_BAD_ARGUMENT or PDF_CANNOT_OPEN (also
 * for locked documents). */
PDFREADER_EXPORT int PdfInitDoc(const char* path, PdfDocument** document);

/* Pages of the document; 0 for null. */
PDFREADER_EXPORT int GetPageCount1(PdfDocument* document);

/* Renders page `index` (from 0) as rows of width x channels bytes, R, G, B
 * (channels 3), packed without padding, top row first. Outputs are set to
 * null/0 first; the pixels belong to the caller until PdfFreeImg.
 * PDF_OK, PDF_BAD_ARGUMENT, PDF_NO_PAGE, PDF_TOO_LARGE, PDF_NO_MEMORY. */
PDFREADER_EXPORT int ReadPdftoImg(PdfDocument* document, int index, uint8_t** pixels, int* width,
                                  int* height, int* channels);

/* Frees the pixels of ReadPdftoImg; null is accepted. */
PDFREADER_EXPORT void PdfFreeImg(uint8_t* pixels);

/* Closes the document; null is accepted. PDF_OK. */
PDFREADER_EXPORT int PdfExitDoc(PdfDocument* document);

#ifdef __cplusplus
}
#endif

#endif /* PDFREADER_PDFREADER_H */
