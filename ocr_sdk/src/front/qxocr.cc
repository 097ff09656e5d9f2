// The QXOCR_ exports: engine life, single-image requests, orientation, the
// page-model request and the multi-page requests (file lists, PDF, OFD).
//
// Every request fills one RecogContext per page, runs the per-page pipeline
// and writes the result through the output writers. Multi-page requests keep
// their transient page images in a private folder made fresh for the call
// under the temporary directory and removed with it, so requests sharing a
// temporary directory never touch each other's files or the user's.
#include "tolvern/qxocr.h"

#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fixdoc/fixdoc.h"
#include "glyphcore.h"
#include "image/binarize.h"
#include "image/image_files.h"
#include "output/output.h"
#include "page/page_model.h"
#include "pdfreader/pdfreader.h"
#include "pipeline/pipeline.h"
#include "win32/codepage.h"

namespace {

// Recogniser kinds the engine is given: Chinese with GB output, English.
constexpr int kEngineKinds[] = {1, 101, -1};
// Bytes of a page-image path buffer.
constexpr size_t kPathBufferBytes = 512;
// Pages the PDF request leaves unrecognised, as image-only pages.
constexpr int kMaxRecognisedSide = 6000;
// Progress reported per loaded file of a batch, and at the end.
constexpr int kBatchFileProgress = 90;
constexpr int kBatchDoneProgress = 100;
constexpr int kChannelsGrey = 1;
constexpr int kChannelsRgb = 3;
// Name of the private folder made for one multi-page request.
constexpr char kPrivateFolderPattern[] = "/qxocr-XXXXXX";
constexpr char kOfdImageFolder[] = "ofdimg";
// Longest page-image file name a multi-page request forms ("<int>.jpg").
constexpr size_t kMaxPageFileName = 16;

int BitsPerPixelOfKind(int kind) {
    if (kind == kKindGrey8) return 8;
    if (kind == kKindRgb24) return 24;
    return 1;
}

RecogContext* NewContext() {
    return static_cast<RecogContext*>(std::calloc(1, sizeof(RecogContext)));
}

// True when the page-image path fits the page model's image block, which
// would otherwise keep (and later delete) a shortened path.
bool FitsImageBlock(const std::string& path) { return path.size() < kImagePathBytes; }

// Writes the page image at `path`: 8- and 24-bit images as they are, any
// other kind (1-bit) as an 8-bit copy, 255 where the bit is 1. Returns the
// depth of the written data.
int WritePageImage(const char* path, const uint8_t* pixels, int width, int height, int kind) {
    const int bpp = BitsPerPixelOfKind(kind);
    if (bpp != 1) {
        WriteJpegFile(path, pixels, width, height, bpp, 0, width - 1, 0, height - 1);
        return bpp;
    }
    if (pixels != nullptr && width > 0 && height > 0) {
        const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
        auto* grey = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height));
        if (grey != nullptr) {
            for (int y = 0; y < height; ++y) {
                const uint8_t* row = pixels + rowBytes * y;
                for (int x = 0; x < width; ++x) {
                    grey[static_cast<size_t>(y) * width + x] =
                        (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
                }
            }
            WriteJpegFile(path, grey, width, height, 8, 0, width - 1, 0, height - 1);
            std::free(grey);
        }
    }
    return 8;
}

// An output path the writers could not write makes the request fail up
// front: an existing file must be writable, a new one needs a writable
// folder.
bool OutputWritable(const char* path) {
    if (path == nullptr || path[0] == '\0') return false;
    std::error_code ec;
    const std::filesystem::path p(path);
    if (std::filesystem::exists(p, ec)) {
        return !std::filesystem::is_directory(p, ec) && access(path, W_OK) == 0;
    }
    std::filesystem::path folder = p.parent_path();
    if (folder.empty()) folder = ".";
    return std::filesystem::is_directory(folder, ec) && access(folder.c_str(), W_OK | X_OK) == 0;
}

// The page-image path of a single request, in a malloc'd 512-byte buffer.
char* SingleImagePath(const std::string& path) {
    char* buffer = static_cast<char*>(std::calloc(kPathBufferBytes, 1));
    if (buffer != nullptr) std::snprintf(buffer, kPathBufferBytes, "%s", path.c_str());
    return buffer;
}

// The whole page binarised into the context, its pixels lent to the pipeline
// (to level a skewed page before binarisation) until ReadBinarized returns.
void Binarize(RecogContext* c, const uint8_t* pixels, int kind) {
    if (pixels == nullptr) return;
    if (BinarizeWhole(pixels, c->width, c->height, kind, &c->bits) != kImageOk) {
        c->bits = nullptr;
        return;
    }
    c->pixels = pixels;
    c->pixelKind = kind;
}

void ReadBinarized(RecogContext* c) {
    RunPipeline(c);
    c->pixels = nullptr;
}

// What every request tells its context before the page is binarised: the
// page's size and depth, the engine, the request's directory and what to read.
void PrepareContext(RecogContext* c, int width, int height, int bitsPerPixel, OcrEngine* engine,
                    const char* dir, int32_t mode) {
    c->bitsPerPixel = bitsPerPixel;
    c->width = width;
    c->height = height;
    c->directory = dir;
    c->mode = mode;
    c->engine = engine;
}

void ReadWholePage(RecogContext* c, const uint8_t* pixels, int kind) {
    Binarize(c, pixels, kind);
    ReadBinarized(c);
}

// The rest of one page's request once its context holds the page-image path:
// the page image written, the pixels binarised, the page read.
void ReadPage(RecogContext* c, const uint8_t* pixels, int width, int height, int kind,
              OcrEngine* engine, const char* dir) {
    const int bitsPerPixel = WritePageImage(c->imagePath, pixels, width, height, kind);
    PrepareContext(c, width, height, bitsPerPixel, engine, dir, kModeRecognise);
    ReadWholePage(c, pixels, kind);
}

// A single-page request's page read and its result written; QXOCR_OK, or
// QXOCR_NO_MEMORY when the page-image path could not be held.
int ReadSinglePage(RecogContext* c, const std::string& imagePath, const uint8_t* pixels, int width,
                   int height, int kind, OcrEngine* engine, const char* dir, const char* output,
                   int format) {
    c->imagePath = SingleImagePath(imagePath);
    if (c->imagePath == nullptr) return QXOCR_NO_MEMORY;
    ReadPage(c, pixels, width, height, kind, engine, dir);
    WriteContextResult(c, output, format);
    return QXOCR_OK;
}

// An image file's pixels as the loader leaves them (null when it could not
// read the file), freed when the request is done with them.
struct LoadedImage {
    explicit LoadedImage(const char* path)
        : result(LoadImageFile(&pixels, &width, &height, &kind, &dpi, path)) {}
    ~LoadedImage() { std::free(pixels); }
    LoadedImage(const LoadedImage&) = delete;
    LoadedImage& operator=(const LoadedImage&) = delete;

    uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = kKindGrey8, dpi = 0;
    int result;  // the loader's code
};

// One fresh folder for the transient files of a multi-page request, removed
// with everything in it when the request ends.
class PrivateFolder {
public:
    explicit PrivateFolder(const char* parent) {
        if (parent == nullptr) return;
        std::string pattern = std::string(parent) + kPrivateFolderPattern;
        // The longest page-image path must fit the image block.
        if (!FitsImageBlock(pattern + "/" + std::string(kMaxPageFileName, 'x'))) {
            tooLong_ = true;
            return;
        }
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~PrivateFolder() {
        if (path_.empty()) return;
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    bool Ok() const { return !path_.empty(); }
    bool TooLong() const { return tooLong_; }
    const std::string& Path() const { return path_; }
    // "<folder>/<k>.jpg" in a malloc'd 512-byte buffer.
    char* PageImagePath(int k) const {
        char* buffer = static_cast<char*>(std::calloc(kPathBufferBytes, 1));
        if (buffer != nullptr)
            std::snprintf(buffer, kPathBufferBytes, "%s/%d.jpg", path_.c_str(), k);
        return buffer;
    }

private:
    std::string path_;
    bool tooLong_ = false;
};

// The pages of a multi-page request, chained through Spage::next.
struct PageList {
    Spage* first = nullptr;
    Spage* last = nullptr;
    // Takes over the context's page (list) when it built one.
    void Append(RecogContext* c) {
        if (c->page == nullptr) return;
        if (last != nullptr) {
            last->next = c->page;
        } else {
            first = c->page;
        }
        last = c->page;
        while (last->next != nullptr) last = last->next;
        c->page = nullptr;
    }
    // Deletes the page images the pages name and releases the list.
    void Release() {
        RemoveImageBlockFiles(first);
        DeletePage(first);
        first = last = nullptr;
    }
};

// Checks shared by the multi-page requests before any work: the private
// folder, the output path. 0 or the request's code.
int PrepareMultiPage(const PrivateFolder& folder, const char* output) {
    if (folder.TooLong()) return QXOCR_BAD_ARGUMENT;
    if (!OutputWritable(output)) return QXOCR_OUTPUT_UNWRITABLE;
    if (!folder.Ok()) return QXOCR_OUTPUT_UNWRITABLE;
    return QXOCR_OK;
}

}  // namespace

extern "C" {

QXOCR_API int QXOCR_SDKInitialize(OcrEngine** engine) {
    const int code = OcrCreate(engine, nullptr);
    if (code != 0) return code;
    return OcrSetKinds(*engine, kEngineKinds);
}

QXOCR_API void QXOCR_SDKExit(OcrEngine* engine) { OcrDestroy(engine); }

QXOCR_API int QXOCR_InitPdf(void) { return PdfInit("c:\\"); }

QXOCR_API int QXOCR_ExitPdf(void) { return PdfExit(); }

QXOCR_API int QXOCR_RecognizeFile(const char* image, const char* output, int format,
                                  OcrEngine* engine, const char* dir, const char* tmpDir) {
    const char* folder = tmpDir != nullptr ? tmpDir : dir;
    if (folder == nullptr) return QXOCR_BAD_ARGUMENT;
    const std::string imagePath = std::string(folder) + "/tmp.jpg";
    if (!FitsImageBlock(imagePath)) return QXOCR_BAD_ARGUMENT;
    if (!OutputWritable(output)) return QXOCR_OUTPUT_UNWRITABLE;

    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    const LoadedImage img(image);
    c->bitsPerPixel = BitsPerPixelOfKind(img.kind);
    c->dpi = img.dpi;
    const int result = ReadSinglePage(c, imagePath, img.pixels, img.width, img.height, img.kind,
                                      engine, dir, output, format);
    FreeRecogContext(c);
    return result;
}

QXOCR_API int QXOCR_RecognizeImage(unsigned char* pixels, int width, int height, int kind,
                                   const char* output, int format, OcrEngine* engine,
                                   const char* dir, const char* tmpDir) {
    const char* folder = tmpDir != nullptr ? tmpDir : dir;
    const std::string imagePath = std::string(folder != nullptr ? folder : "") + "/tmp.jpg";
    int result = QXOCR_OK;
    if (folder == nullptr || !FitsImageBlock(imagePath)) {
        result = QXOCR_BAD_ARGUMENT;
    } else if (!OutputWritable(output)) {
        result = QXOCR_OUTPUT_UNWRITABLE;
    }
    RecogContext* c = result == QXOCR_OK ? NewContext() : nullptr;
    if (result == QXOCR_OK && c == nullptr) result = QXOCR_NO_MEMORY;
    if (c != nullptr) {
        c->dpi = 0;
        result =
            ReadSinglePage(c, imagePath, pixels, width, height, kind, engine, dir, output, format);
        FreeRecogContext(c);
    }
    std::free(pixels);
    return result;
}

QXOCR_API int QXOCR_RecognizeImgBlock(unsigned char* pixels, int width, int height,
                                      QxocrBlock block, int kind, const char* output, int format,
                                      OcrEngine* engine, const char* dir) {
    if (pixels == nullptr || format == kFormatDocument) return QXOCR_BAD_ARGUMENT;
    if (block.left < 0 || block.top < 0 || block.right < block.left || block.bottom < block.top ||
        block.right >= width || block.bottom >= height) {
        return QXOCR_BAD_RECTANGLE;
    }
    if (!OutputWritable(output)) return QXOCR_OUTPUT_UNWRITABLE;
    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    PrepareContext(c, block.right - block.left + 1, block.bottom - block.top + 1,
                   BitsPerPixelOfKind(kind), engine, dir, kModeRecognise);
    int16_t w = 0, h = 0;
    const PixelRect rect{block.left, block.top, block.right, block.bottom};
    if (BinarizeBlocks(pixels, width, height, kind, rect, block.background, &c->bits, &w, &h) !=
        kImageOk) {
        c->bits = nullptr;
    }
    RunPipeline(c);
    WriteContextResult(c, output, format);
    FreeRecogContext(c);
    return QXOCR_OK;
}

QXOCR_API int QXOCR_RecognizeFile2Str(const char* image, OcrEngine* engine, char** text,
                                      int32_t* length) {
    if (text != nullptr) *text = nullptr;
    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    // The caller's path, lent for the call: the page's image block names it.
    c->imagePath = const_cast<char*>(image);
    const LoadedImage img(image);
    int result = img.result;
    if (img.pixels == nullptr) {
        result = QXOCR_NOT_LOADED;
    } else {
        c->dpi = img.dpi;
        PrepareContext(c, img.width, img.height, BitsPerPixelOfKind(img.kind), engine, nullptr,
                       kModeRecognise);
        ReadWholePage(c, img.pixels, img.kind);
        ContextToString(c, text, length);
    }
    c->imagePath = nullptr;
    FreeRecogContext(c);
    return result;
}

QXOCR_API void QXOCR_FreeStrRst(char** text) {
    if (text == nullptr || *text == nullptr) return;
    std::free(*text);
    *text = nullptr;
}

namespace {

int Orientation(RecogContext* c, const uint8_t* pixels, int width, int height, int kind,
                OcrEngine* engine, int32_t* direction) {
    PrepareContext(c, width, height, BitsPerPixelOfKind(kind), engine, nullptr, kModeOrientation);
    ReadWholePage(c, pixels, kind);
    if (direction != nullptr) *direction = c->direction;
    return QXOCR_OK;
}

}  // namespace

QXOCR_API int QXOCR_GetFileDirect(const char* image, OcrEngine* engine, int32_t* direction) {
    if (direction != nullptr) *direction = kDirectionUpright;
    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    c->imagePath = const_cast<char*>(image);
    const LoadedImage img(image);
    c->dpi = img.dpi;
    const int result =
        Orientation(c, img.pixels, img.width, img.height, img.kind, engine, direction);
    c->imagePath = nullptr;
    FreeRecogContext(c);
    return result;
}

QXOCR_API int QXOCR_GetFileDirectImage(unsigned char* pixels, int width, int height, int kind,
                                       OcrEngine* engine, int32_t* direction) {
    if (direction != nullptr) *direction = kDirectionUpright;
    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    const int result = Orientation(c, pixels, width, height, kind, engine, direction);
    FreeRecogContext(c);
    return result;
}

QXOCR_API int QXOCR_SDKRecognize(OcrEngine* engine, const char* dir, unsigned char* grey, int width,
                                 int height, Spage** page) {
    if (page != nullptr) *page = nullptr;
    RecogContext* c = NewContext();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    PrepareContext(c, width, height, BitsPerPixelOfKind(kKindGrey8), engine, dir, kModeRecognise);
    ReadWholePage(c, grey, kKindGrey8);
    if (page != nullptr) {
        *page = c->page;
        c->page = nullptr;
    }
    FreeRecogContext(c);
    return QXOCR_OK;
}

QXOCR_API void QXOCR_FreeSpage(Spage* page) { DeletePage(page); }

QXOCR_API int QXOCR_RecognizeFileBatch(const char** images, const char* output, int format,
                                       OcrEngine* engine, const char* dir, const char* tmpDir,
                                       QxocrProgress progress) {
    if (images == nullptr) return QXOCR_BAD_ARGUMENT;
    PrivateFolder folder(tmpDir != nullptr ? tmpDir : dir);
    if (const int code = PrepareMultiPage(folder, output); code != QXOCR_OK) return code;

    PageList list;
    int k = 0;
    for (const char** path = images; *path != nullptr; ++path) {
        const LoadedImage img(*path);
        if (img.pixels == nullptr) continue;
        RecogContext* c = NewContext();
        char* imagePath = c != nullptr ? folder.PageImagePath(k) : nullptr;
        if (imagePath == nullptr) {
            std::free(c);
            list.Release();
            return QXOCR_NO_MEMORY;
        }
        // The context owns the page-image path only; the input path stays
        // the caller's.
        c->imagePath = imagePath;
        c->dpi = img.dpi;
        ++k;
        ReadPage(c, img.pixels, img.width, img.height, img.kind, engine, dir);
        list.Append(c);
        FreeRecogContext(c);
        if (progress != nullptr) progress(kBatchFileProgress);
    }
    WritePagesResult(list.first, output, format);
    if (progress != nullptr) progress(kBatchDoneProgress);
    list.Release();
    return QXOCR_OK;
}

QXOCR_API int QXOCR_RecognizePDF(const char* pdf, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir) {
    if (pdf == nullptr || tmpDir == nullptr) {
        PdfExitDoc(nullptr);
        return QXOCR_BAD_ARGUMENT;
    }
    PrivateFolder folder(tmpDir);
    if (const int code = PrepareMultiPage(folder, output); code != QXOCR_OK) return code;

    PdfDocument* doc = nullptr;
    PdfInitDoc(pdf, &doc);
    const int pages = GetPageCount1(doc);
    PageList list;
    for (int i = 0; i < pages; ++i) {
        uint8_t* pixels = nullptr;
        int width = 0, height = 0, channels = 0;
        ReadPdftoImg(doc, i, &pixels, &width, &height, &channels);
        if (pixels == nullptr || (channels != kChannelsGrey && channels != kChannelsRgb)) {
            PdfFreeImg(pixels);
            std::printf("no img\r\n");
            continue;
        }
        RecogContext* c = NewContext();
        char* imagePath = c != nullptr ? folder.PageImagePath(i) : nullptr;
        if (imagePath == nullptr) {
            std::free(c);
            PdfFreeImg(pixels);
            PdfExitDoc(doc);
            list.Release();
            return QXOCR_NO_MEMORY;
        }
        c->imagePath = imagePath;
        const int kind = channels == kChannelsRgb ? kKindRgb24 : kKindGrey8;
        const int bitsPerPixel = WritePageImage(imagePath, pixels, width, height, kind);
        PrepareContext(c, width, height, bitsPerPixel, engine, dir, kModeRecognise);
        if (width > kMaxRecognisedSide || height > kMaxRecognisedSide) {
            MakeImageOnlyPage(c);
        } else {
            ReadWholePage(c, pixels, kind);
        }
        list.Append(c);
        FreeRecogContext(c);
        PdfFreeImg(pixels);
    }
    WritePagesResult(list.first, output, format);
    PdfExitDoc(doc);
    list.Release();
    return QXOCR_OK;
}

QXOCR_API int QXOCR_RecognizeOFD(const char* ofd, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir) {
    if (ofd == nullptr || tmpDir == nullptr) return QXOCR_BAD_ARGUMENT;
    PrivateFolder folder(tmpDir);
    if (const int code = PrepareMultiPage(folder, output); code != QXOCR_OK) return code;

    std::setlocale(LC_ALL, "");
    const std::u16string widePath = win32::multibyte_to_wide(win32::kCpAcp, ofd);
    // Extracted images go to their own folder, so that a document's image
    // name can never be one of the page images.
    const std::string imageFolder = folder.Path() + "/" + kOfdImageFolder + "/";
    std::error_code ec;
    std::filesystem::create_directory(imageFolder, ec);
    const std::u16string wideFolder = win32::multibyte_to_wide(win32::kCpAcp, imageFolder);

    const int pages = LibOfdPageCount(widePath.c_str());
    int result = QXOCR_OK;
    PageList list;
    for (int i = 0; i < pages; ++i) {
        char16_t name[OFD_IMAGE_NAME_CHARS] = {};
        result = LibOfdExtractPageImage(widePath.c_str(), wideFolder.c_str(), i, name);
        if (result != OFD_OK) continue;
        const std::string extracted =
            imageFolder + win32::wide_to_multibyte(win32::kCpAcp, std::u16string_view(name));
        RecogContext* c = NewContext();
        char* imagePath = c != nullptr ? folder.PageImagePath(i) : nullptr;
        if (imagePath == nullptr) {
            std::free(c);
            std::remove(extracted.c_str());
            list.Release();
            return QXOCR_NO_MEMORY;
        }
        c->imagePath = imagePath;
        const LoadedImage img(extracted.c_str());
        c->dpi = img.dpi;
        std::remove(extracted.c_str());
        ReadPage(c, img.pixels, img.width, img.height, img.kind, engine, dir);
        list.Append(c);
        FreeRecogContext(c);
    }
    WritePagesResult(list.first, output, format);
    list.Release();
    return result;
}

}  // extern "C"
