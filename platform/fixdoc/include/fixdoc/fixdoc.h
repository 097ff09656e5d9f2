/* fixdoc: OFD documents (GB/T 33190) for the OCR kit's SDK front.
 *
 * Writes one OFD package per call from a description of pages (a page image
 * as background, one text object per character), and reads back the page
 * count and each page's image of any OFD package.
 *
 * Wide strings are UTF-16, NUL-terminated, as Windows wide strings are. Paths
 * go to the file system in the system code page (the Win32 layer's CP_ACP).
 * Lengths are millimetres; the origin is the page's top left corner.
 * fixdoc neither keeps nor frees anything it is given.
 */
#ifndef FIXDOC_FIXDOC_H
#define FIXDOC_FIXDOC_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define FIXDOC_EXPORT __attribute__((visibility("default")))

/* Results. LibOfdMakeOfd answers OFD_WRITTEN on success, the extraction
 * OFD_OK; every failure is one of the negative codes. */
#define OFD_WRITTEN 1
#define OFD_OK 0
#define OFD_NO_MEMORY (-1)
#define OFD_BAD_ARGUMENT (-2) /* null or inconsistent argument, no pages, index out of range */
#define OFD_CANNOT_OPEN (-3)  /* missing file, or not a zip package */
#define OFD_MALFORMED (-4)    /* a required part or element is missing or unreadable */
#define OFD_NO_IMAGE (-5)     /* the page holds no image object or its resource is missing */
#define OFD_REFUSED_NAME (-6) /* an image name that is not a plain file name or does not fit */
#define OFD_WRITE_FAILED (-7) /* the output file could not be written */
#define OFD_BAD_IMAGE (-8)    /* a page image that cannot be read or is neither JPEG nor PNG */
#define OFD_TOO_LARGE (-9)    /* a document of more than OFD_MAX_PAGES pages */

/* Pages a document may have to be read. */
#define OFD_MAX_PAGES 10000

/* Room of the buffer that receives an extracted image's file name, NUL included. */
#define OFD_IMAGE_NAME_CHARS 16

/* One character placed on a page. */
typedef struct OfdTextItem {
    char16_t* text; /* the character, NUL-terminated */
    double left;
    double top;
    double width;
    double height;
    char16_t* fontName;
    uint8_t color[4]; /* red, green, blue, alpha */
} OfdTextItem;

/* One page: its size, its background image and its characters. */
typedef struct OfdPage {
    double width;
    double height;
    char16_t* imagePath; /* JPEG or PNG file drawn over the whole page, or null */
    OfdTextItem* items;
    int64_t itemCount;
    int64_t reserved; /* not read */
} OfdPage;

/* The document: its pages in order. */
typedef struct OfdDocument {
    void* header; /* not read */
    OfdPage* pages;
    int64_t pageCount;
    int64_t reserved[2]; /* not read */
    int32_t* kind;       /* not read */
} OfdDocument;

/* Writes `document` as an OFD package at `path`: over a regular file (which
 * it replaces) or a free name, in place into a FIFO being read or a character
 * device; a symbolic link or any other kind of file is refused
 * (OFD_WRITE_FAILED) and left as it is.
 * OFD_WRITTEN; OFD_BAD_ARGUMENT for a null argument, no pages, a negative
 * count or a null array with a positive count; OFD_BAD_IMAGE; OFD_WRITE_FAILED;
 * OFD_NO_MEMORY. On failure the path is left as it was. */
FIXDOC_EXPORT int LibOfdMakeOfd(const OfdDocument* document, const char16_t* path);

/* Number of pages of the OFD package at `path` (0 or more), or
 * OFD_BAD_ARGUMENT, OFD_CANNOT_OPEN, OFD_MALFORMED, OFD_TOO_LARGE, OFD_NO_MEMORY.
 *
 * The package last asked for is kept open and parsed (one per process) while
 * it stays the same file, unchanged: a caller reading every page of a document
 * parses it once. It is let go after its last page's image is extracted. */
FIXDOC_EXPORT int LibOfdPageCount(const char16_t* path);

/* Writes the image of page `pageIndex` (from 0) of the package at `path` into
 * `folder` under its own file name, which goes into `name` (room for
 * OFD_IMAGE_NAME_CHARS wide characters; set to "" first). The image is the
 * page's first image object. The name is the last part of the resource's
 * location; a name that holds '/' or "..", is empty or does not fit is
 * refused (OFD_REFUSED_NAME) and nothing is written. The image is written as
 * LibOfdMakeOfd writes a package (a link of that name is refused).
 * OFD_OK; OFD_BAD_ARGUMENT, OFD_CANNOT_OPEN, OFD_MALFORMED, OFD_TOO_LARGE,
 * OFD_NO_IMAGE, OFD_REFUSED_NAME, OFD_WRITE_FAILED, OFD_NO_MEMORY. */
FIXDOC_EXPORT int LibOfdExtractPageImage(const char16_t* path, const char16_t* folder,
                                         int64_t pageIndex, char16_t* name);

#ifdef __cplusplus
}
#endif

#endif /* FIXDOC_FIXDOC_H */
