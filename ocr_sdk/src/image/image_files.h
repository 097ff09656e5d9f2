// Reading page images from JPEG, TIFF, BMP, PNG and GIF files, writing JPEG
// page images, and quarter-turn rotations.
//
// Every pixel buffer handed back is allocated with malloc and owned by the
// caller, who frees it with free(). Buffers are rows packed without padding,
// top row first, of the kinds in image_types.h.
#pragma once

#include "image/image_types.h"

// Loads an image file with the reader chosen by the final extension of the
// file name, ignoring case: .jpg/.jpeg, .tif/.tiff, .bmp, .png, .gif.
// First sets *pixels to null, *width and *height to 0 and *dpi to 300; *kind
// keeps the caller's preset until a reader sets it.
// Returns 0; -2 for a null argument or an unknown extension; otherwise the
// reader's code (see each reader; the BMP reader's failures become -1100).
int LoadImageFile(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                  const ImageLimits& limits = {});

// Position of the first occurrence of `pattern` in `text`, ASCII letters
// compared without case and other bytes exactly; null when either is null,
// the text is empty or the pattern is longer than the text.
const char* FindNoCase(const char* text, const char* pattern);

// Readers: outputs as LoadImageFile, which has reset them.
// JPEG: 0; -1001 too large; -1100 undecodable (also two-component files and
// files of more than 100 scans);
// -1004 when the EXIF rotation runs out of memory (the unturned image is still
// handed back and must be freed). Kind 1 or 2; resolution from the JFIF
// density (100 or 200, else 300); EXIF orientation applied.
int ReadJpegImage(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                  const ImageLimits& limits = {});
// TIFF through libtiff's RGBA interface, always kind 1 (grey).
// 0; -2 not opened; -1 no memory; -1001 too large; -1100 undecodable.
int ReadTiffFile(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                 const ImageLimits& limits = {});
// BMP (uncompressed 1, 8, 24 bits): kinds 0, 1, 2. 1-bit pixels come out with
// bit 1 = white and 8-bit ones as the grey value of their palette entry.
// 0; -1001 too large; -1100 missing, malformed or unsupported file.
int ReadBmpImage(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                 const ImageLimits& limits = {});
// PNG: colour files as kind 2, others kind 1; transparency composited onto
// white. Plain 8-bit grey and RGB files are decoded by our own code over
// libdeflate, the rest through libpng.
// 0; -1 no memory; -1001 too large; -1100 undecodable.
int ReadPngFile(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                const ImageLimits& limits = {});
// GIF through giflib: every image drawn into one canvas of the screen's size
// (first filled with the background index), turned into kind 2 through the
// last image's colour map or the screen's.
// 0; -1 no memory; -1001 too large, broken structure, image outside the
// screen or no colour map; -1100 not opened.
int ReadGifFile(uint8_t** pixels, int* width, int* height, int* kind, int* dpi, const char* path,
                const ImageLimits& limits = {});

// BMP reader proper: *bitsPerPixel 1, 8 or 24.
// 0; -1 no memory; -1001 too large; -1100 malformed, unsupported or unreadable.
int ReadBmpFile(uint8_t** pixels, int* width, int* height, int* bitsPerPixel, int* dpi,
                const char* path, const ImageLimits& limits = {});

// JPEG decoder proper: *bitsPerPixel 8 (one component) or 24 (RGB; CMYK is
// converted). Sets outputs to null/0 and *dpi to 300 first.
// 0; -1001 too large; -1100 any open, decode or memory failure, or more than
// 100 scans.
int ReadJpegFile(uint8_t** pixels, int* width, int* height, int* bitsPerPixel, int* dpi,
                 const char* path, const ImageLimits& limits = {});

// Turns the image by the EXIF orientation of the JPEG file at `path`
// (3: 180 degrees, 6: a quarter clockwise, 8: a quarter counter-clockwise).
// 0 (also without EXIF data); -1004 out of memory (image unchanged).
int ApplyExifOrientation(uint8_t** pixels, int* width, int* height, int* bitsPerPixel,
                         const char* path);

// Quarter turns of 1-, 8- and 24-bit images (other depths are left alone).
// Each replaces *pixels with a new buffer and frees the old one.
// 0; -1004 out of memory (image unchanged); -1005 null argument or bad size.
int RotateImage90(uint8_t** pixels, int* width, int* height, int* bitsPerPixel);  // clockwise
int RotateImage180(uint8_t** pixels, int* width, int* height, int* bitsPerPixel);
int RotateImage270(uint8_t** pixels, int* width, int* height,
                   int* bitsPerPixel);  // counter-clockwise

// Writes the inclusive rectangle of an 8- or 24-bit (R, G, B) image as a JPEG
// file with libjpeg's default settings. Returns 1 on success, 0 on failure:
// null argument, other depths, a rectangle outside the image (no file
// written), an empty rectangle (an empty file is left), open or encoding
// failure (the file keeps what was written). The image is not taken over.
int WriteJpegFile(const char* path, const uint8_t* image, int width, int height, int bitsPerPixel,
                  int left, int right, int top, int bottom);
