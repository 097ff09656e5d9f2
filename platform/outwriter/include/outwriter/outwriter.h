/* outwriter: the OCR kit's export library. Writes a list of recognised pages
 * (the SDK front's page model, Spage) to a file in the format a code names.
 *
 * Codes: 0 a searchable PDF, each page's image with its recognised text as an
 * invisible text layer at the character boxes; 100 the plain text the SDK
 * front has already written to the path, which is left as it is. Any other
 * code is refused and the path is not touched.
 * The pages are only read: outwriter neither keeps nor frees them.
 */
#ifndef OUTWRITER_OUTWRITER_H
#define OUTWRITER_OUTWRITER_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

struct Spage;

#define OUTWRITER_EXPORT __attribute__((visibility("default")))

#define OW_FORMAT_PDF 0
#define OW_FORMAT_TEXT 100

#define OW_OK 0
#define OW_NO_MEMORY (-1)
#define OW_BAD_ARGUMENT (-2)   /* null path, or no pages for a PDF */
#define OW_UNKNOWN_FORMAT (-3) /* a code outwriter does not write */
#define OW_BAD_IMAGE (-4)      /* a page image that cannot be read (neither JPEG nor PNG) */
#define OW_WRITE_FAILED (-5)   /* the PDF could not be made or written there; path unchanged */

/* The export library's entry (ordinal 1 of the Windows library): writes the
 * list that starts at `pages` to `path` (file-system bytes) in format `code`.
 * OW_OK; OW_BAD_ARGUMENT, OW_UNKNOWN_FORMAT, OW_BAD_IMAGE, OW_WRITE_FAILED,
 * OW_NO_MEMORY. The PDF is written only once it is complete: over a regular
 * file (which it replaces) or a free name, in place into a FIFO being read or
 * a character device; a symbolic link or any other kind of file is refused
 * and left as it is. */
OUTWRITER_EXPORT int32_t OutwriterWritePages(struct Spage* pages, const char* path, int32_t code);

#ifdef __cplusplus
}
#endif

#endif /* OUTWRITER_OUTWRITER_H */
