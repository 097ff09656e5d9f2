// The QXOCR_ exports: engine life, single-image requests, orientation, the
// page-model request and the multi-page requests (file lists, PDF, OFD).
//
// Every request fills one RecogContext per page, runs the per-page pipeline
// and writes the result through the output writers. Every request that writes
// page images keeps them in a private folder made fresh for the call under
// the temporary directory and removed with it, so requests sharing a
// temporary directory never touch each other's files or the user's, and a
// planted link can redirect nothing.
//
// No exception leaves an export, and an engine already busy with a call of
// another thread is refused rather than shared.
#include "tolvern/qxocr.h"

#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "fixdoc/fixdoc.h"
#include "glyphcore.h"
#include "image/binarize.h"
#include "image/deskew.h"
#include "image/image_files.h"
#include "image/page_memory.h"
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
// other kind (1-bit) as an 8-bit copy, 255 where the bit is 1. Sets the depth
// of the written data; false when there were pixels and they could not all be
// written (a full or missing temporary folder).
bool WritePageImage(const char* path, const uint8_t* pixels, int width, int height, int kind,
                    int* depth) {
    const int bpp = BitsPerPixelOfKind(kind);
    *depth = bpp != 1 ? bpp : 8;
    if (pixels == nullptr || width <= 0 || height <= 0) return true;
    if (bpp != 1)
        return WriteJpegFile(path, pixels, width, height, bpp, 0, width - 1, 0, height - 1) == 1;
    const size_t rowBytes = (static_cast<size_t>(width) + 7) / 8;
    std::unique_ptr<uint8_t, decltype(&std::free)> grey(
        static_cast<uint8_t*>(std::malloc(static_cast<size_t>(width) * height)), &std::free);
    if (grey == nullptr) return false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + rowBytes * y;
        for (int x = 0; x < width; ++x) {
            grey.get()[static_cast<size_t>(y) * width + x] =
                (row[x >> 3] & (0x80 >> (x & 7))) != 0 ? 255 : 0;
        }
    }
    return WriteJpegFile(path, grey.get(), width, height, 8, 0, width - 1, 0, height - 1) == 1;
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

// Checks of an output path before any work: every file the format writes
// must have a path that fits, and must be writable. 0 or the request's code.
int CheckOutput(const char* output, int format) {
    if (output == nullptr || !OutputPathsFit(output, format)) return QXOCR_BAD_ARGUMENT;
    if (!OutputWritable(output)) return QXOCR_OUTPUT_UNWRITABLE;
    return QXOCR_OK;
}

// The writers' result as the request's: a page that was not built leaves
// nothing to write and is not the writers' failure.
int ResultOfWriting(int writerResult) {
    if (writerResult == kOutputWriteFailed) return QXOCR_OUTPUT_UNWRITABLE;
    if (writerResult == kOutputMissing) return QXOCR_BAD_ARGUMENT;
    return QXOCR_OK;
}

struct ContextDeleter {
    void operator()(RecogContext* c) const { FreeRecogContext(c); }
};
using ContextPtr = std::unique_ptr<RecogContext, ContextDeleter>;

ContextPtr NewContextPtr() { return ContextPtr(NewContext()); }

// A caller's path lent to the context for one call: taken back before the
// context is freed, however the call ends.
class LentImagePath {
public:
    LentImagePath(RecogContext* c, const char* path) : c_(c) {
        c_->imagePath = const_cast<char*>(path);
    }
    ~LentImagePath() { c_->imagePath = nullptr; }
    LentImagePath(const LentImagePath&) = delete;
    LentImagePath& operator=(const LentImagePath&) = delete;

private:
    RecogContext* c_;
};

// Engines busy with a call. glyphcore keeps per-engine working state, so a
// call on an engine another thread is using is refused instead of sharing it.
class EngineLease {
public:
    explicit EngineLease(OcrEngine* engine) : engine_(engine) {
        if (engine_ == nullptr) return;
        const std::lock_guard<std::mutex> lock(Mutex());
        held_ = Busy().insert(engine_).second;
    }
    ~EngineLease() {
        if (engine_ == nullptr || !held_) return;
        const std::lock_guard<std::mutex> lock(Mutex());
        Busy().erase(engine_);
    }
    EngineLease(const EngineLease&) = delete;
    EngineLease& operator=(const EngineLease&) = delete;

    bool Held() const { return engine_ == nullptr || held_; }

private:
    static std::mutex& Mutex() {
        static std::mutex m;
        return m;
    }
    static std::unordered_set<const OcrEngine*>& Busy() {
        static std::unordered_set<const OcrEngine*> busy;
        return busy;
    }
    OcrEngine* engine_;
    bool held_ = false;
};

// Runs an export's body; an exception becomes a result code at the boundary.
template <typename Fn>
int Guarded(Fn&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return QXOCR_NO_MEMORY;
    } catch (...) {
        return QXOCR_INTERNAL_ERROR;
    }
}

// The body of an export that uses an engine, run while holding it.
template <typename Fn>
int WithEngine(OcrEngine* engine, Fn&& body) {
    return Guarded([&]() -> int {
        const EngineLease lease(engine);
        if (!lease.Held()) return QXOCR_ENGINE_BUSY;
        return body();
    });
}

// The whole page binarised into the context, its pixels lent to the pipeline
// (to level a skewed page before binarisation) until ReadBinarized returns.
void Binarize(RecogContext* c, const uint8_t* pixels, int kind) {
    if (pixels == nullptr) return;
    int paper = -1;
    if (BinarizePage(pixels, c->width, c->height, kind, &c->bits, &paper) != kImageOk) {
        c->bits = nullptr;
        return;
    }
    c->pixels = pixels;
    c->pixelKind = kind;
    c->pixelPaperKnown = paper >= 0;
    c->pixelPaper = static_cast<uint8_t>(paper);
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

// A colour page's grey plane (its ColourPageGrey), which binarisation,
// levelling and enlargement would each make again from the colour pixels.
// Null when the pipeline could read it otherwise than the colour page: the
// two are not both two-level or both not (a two-level page is levelled as
// bits), or memory runs out.
using GreyPlanePtr = std::unique_ptr<uint8_t, decltype(&std::free)>;
GreyPlanePtr GreyPlaneOfColour(const uint8_t* rgb, int width, int height) {
    const size_t area = static_cast<size_t>(width) * static_cast<size_t>(height);
    GreyPlanePtr grey(AllocatePageBuffer(area), &std::free);
    if (grey == nullptr) return grey;
    ColourPageGreyInto(rgb, area, grey.get());
    if (TwoLevelPixels(rgb, kKindRgb24, width, height) !=
        TwoLevelPixels(grey.get(), kKindGrey8, width, height)) {
        grey.reset();
    }
    return grey;
}

void ReadWholePage(RecogContext* c, const uint8_t* pixels, int kind) {
    GreyPlanePtr grey(nullptr, &std::free);
    if (kind == kKindRgb24 && pixels != nullptr && c->width > 0 && c->height > 0) {
        grey = GreyPlaneOfColour(pixels, c->width, c->height);
        if (grey != nullptr) pixels = grey.get(), kind = kKindGrey8;
    }
    Binarize(c, pixels, kind);
    ReadBinarized(c);
}

// True when the writers of `format` read the page images: plain text and
// JSON never do, so their requests skip encoding them.
bool FormatReadsPageImages(int format) { return format != kFormatText && format != kFormatJson; }

// One page of a request as its source gives it.
struct SourcePage {
    const uint8_t* pixels = nullptr;
    int width = 0, height = 0, kind = kKindGrey8, dpi = 0;
    bool imageOnly = false;  // kept as a picture, not read
};

// The rest of one page's request once its context holds the page-image path:
// the page image written when the format needs it, the pixels binarised, the
// page read. False when the page image could not be written (nothing read
// then).
bool ReadPage(RecogContext* c, const SourcePage& p, OcrEngine* engine, const char* dir,
              int format) {
    int bitsPerPixel = 0;
    if (!WritePageImage(c->imagePath, FormatReadsPageImages(format) ? p.pixels : nullptr, p.width,
                        p.height, p.kind, &bitsPerPixel)) {
        return false;
    }
    PrepareContext(c, p.width, p.height, bitsPerPixel, engine, dir, kModeRecognise);
    c->dpi = p.dpi;
    if (p.imageOnly) {
        MakeImageOnlyPage(c);
    } else {
        ReadWholePage(c, p.pixels, p.kind);
    }
    return true;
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

// One fresh folder for the transient files of a request, removed with
// everything in it when the request ends.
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

    // 0, or the request's code when the folder is unusable: a parent path
    // too long for page images, a parent that is missing or not writable.
    int Problem() const {
        if (tooLong_) return QXOCR_BAD_ARGUMENT;
        return path_.empty() ? QXOCR_OUTPUT_UNWRITABLE : QXOCR_OK;
    }
    const std::string& Path() const { return path_; }
    // "<folder>/<name>" in a malloc'd 512-byte buffer.
    char* FilePath(const char* name) const {
        char* buffer = static_cast<char*>(std::calloc(kPathBufferBytes, 1));
        if (buffer != nullptr)
            std::snprintf(buffer, kPathBufferBytes, "%s/%s", path_.c_str(), name);
        return buffer;
    }
    // "<folder>/<k>.jpg".
    char* PageImagePath(int k) const { return FilePath((std::to_string(k) + ".jpg").c_str()); }

private:
    std::string path_;
    bool tooLong_ = false;
};

// A single-page request's page read and its result written. The page image
// lives in a private folder for the call only.
int ReadSinglePage(const char* folderArg, const uint8_t* pixels, int width, int height, int kind,
                   int dpi, OcrEngine* engine, const char* dir, const char* output, int format) {
    const PrivateFolder folder(folderArg);
    if (const int code = folder.Problem(); code != QXOCR_OK) return code;
    const ContextPtr c = NewContextPtr();
    if (c == nullptr) return QXOCR_NO_MEMORY;
    c->imagePath = folder.FilePath("tmp.jpg");
    if (c->imagePath == nullptr) return QXOCR_NO_MEMORY;
    if (!ReadPage(c.get(), SourcePage{pixels, width, height, kind, dpi}, engine, dir, format)) {
        return QXOCR_OUTPUT_UNWRITABLE;
    }
    return ResultOfWriting(WriteContextResult(c.get(), output, format));
}

// The folder a single request writes its page image under. Checked before
// any work: its length (a page-image path must fit), then the output.
int CheckSingleRequest(const char* folder, const char* output, int format) {
    if (folder == nullptr) return QXOCR_BAD_ARGUMENT;
    if (!FitsImageBlock(std::string(folder) + kPrivateFolderPattern + "/" +
                        std::string(kMaxPageFileName, 'x'))) {
        return QXOCR_BAD_ARGUMENT;
    }
    return CheckOutput(output, format);
}

// The pages of a multi-page request, chained through Spage::next, released
// with their page images however the request ends.
struct PageList {
    Spage* first = nullptr;
    Spage* last = nullptr;
    PageList() = default;
    ~PageList() { Release(); }
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;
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
int PrepareMultiPage(const PrivateFolder& folder, const char* output, int format) {
    if (folder.Problem() == QXOCR_BAD_ARGUMENT) return QXOCR_BAD_ARGUMENT;
    if (const int code = CheckOutput(output, format); code != QXOCR_OK) return code;
    return folder.Problem();
}

// What a multi-page request's source answers when asked for its next page.
enum class NextPage { kRead, kSkipped, kEnd };

// The page loop of every multi-page request: each page its source yields is
// read in a context of its own, its page image named by the source's index,
// and appended to `list`. `next(page, index)` fills the page, which stays
// valid until the next call. QXOCR_OK, or the code that stopped the loop.
template <typename Source>
int ReadSourcePages(Source&& next, const PrivateFolder& folder, PageList& list, OcrEngine* engine,
                    const char* dir, int format, QxocrProgress progress = nullptr) {
    for (;;) {
        SourcePage page;
        int index = 0;
        const NextPage answer = next(page, index);
        if (answer == NextPage::kEnd) return QXOCR_OK;
        if (answer == NextPage::kSkipped) continue;
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        c->imagePath = folder.PageImagePath(index);
        if (c->imagePath == nullptr) return QXOCR_NO_MEMORY;
        if (!ReadPage(c.get(), page, engine, dir, format)) return QXOCR_OUTPUT_UNWRITABLE;
        list.Append(c.get());
        if (progress != nullptr) progress(kBatchFileProgress);
    }
}

// Documents are read from regular files only: a FIFO or a device named like
// a document would block or never end.
bool IsRegularFile(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

struct PdfDocumentCloser {
    void operator()(PdfDocument* doc) const { PdfExitDoc(doc); }
};
struct PdfPixelsFreer {
    void operator()(uint8_t* pixels) const { PdfFreeImg(pixels); }
};

}  // namespace

extern "C" {

QXOCR_API int QXOCR_SDKInitialize(OcrEngine** engine) {
    return Guarded([&] {
        const int code = OcrCreate(engine, nullptr);
        if (code != 0) return code;
        return OcrSetKinds(*engine, kEngineKinds);
    });
}

QXOCR_API void QXOCR_SDKExit(OcrEngine* engine) {
    try {
        OcrDestroy(engine);
    } catch (...) {
        // Nothing more to release.
    }
}

QXOCR_API int QXOCR_InitPdf(void) {
    return Guarded([] { return PdfInit("c:\\"); });
}

QXOCR_API int QXOCR_ExitPdf(void) {
    return Guarded([] { return PdfExit(); });
}

QXOCR_API int QXOCR_RecognizeFile(const char* image, const char* output, int format,
                                  OcrEngine* engine, const char* dir, const char* tmpDir) {
    return WithEngine(engine, [&] {
        const char* folder = tmpDir != nullptr ? tmpDir : dir;
        if (const int code = CheckSingleRequest(folder, output, format); code != QXOCR_OK) {
            return code;
        }
        const LoadedImage img(image);
        // Nothing is written for a file that does not load: a result for an
        // empty page would pass for a page without text.
        if (img.pixels == nullptr) return QXOCR_NOT_LOADED;
        return ReadSinglePage(folder, img.pixels, img.width, img.height, img.kind, img.dpi, engine,
                              dir, output, format);
    });
}

QXOCR_API int QXOCR_RecognizeImage(unsigned char* pixels, int width, int height, int kind,
                                   const char* output, int format, OcrEngine* engine,
                                   const char* dir, const char* tmpDir) {
    // The buffer is the request's, freed however the request ends.
    const std::unique_ptr<unsigned char, decltype(&std::free)> owned(pixels, &std::free);
    return WithEngine(engine, [&] {
        const char* folder = tmpDir != nullptr ? tmpDir : dir;
        if (const int code = CheckSingleRequest(folder, output, format); code != QXOCR_OK) {
            return code;
        }
        return ReadSinglePage(folder, pixels, width, height, kind, 0, engine, dir, output, format);
    });
}

QXOCR_API int QXOCR_RecognizeImgBlock(unsigned char* pixels, int width, int height,
                                      QxocrBlock block, int kind, const char* output, int format,
                                      OcrEngine* engine, const char* dir) {
    return WithEngine(engine, [&] {
        if (pixels == nullptr || format == kFormatDocument) return QXOCR_BAD_ARGUMENT;
        if (block.left < 0 || block.top < 0 || block.right < block.left ||
            block.bottom < block.top || block.right >= width || block.bottom >= height) {
            return QXOCR_BAD_RECTANGLE;
        }
        if (const int code = CheckOutput(output, format); code != QXOCR_OK) return code;
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        PrepareContext(c.get(), block.right - block.left + 1, block.bottom - block.top + 1,
                       BitsPerPixelOfKind(kind), engine, dir, kModeRecognise);
        int16_t w = 0, h = 0;
        const PixelRect rect{block.left, block.top, block.right, block.bottom};
        if (BinarizeBlocks(pixels, width, height, kind, rect, block.background, &c->bits, &w, &h) !=
            kImageOk) {
            c->bits = nullptr;
        }
        RunPipeline(c.get());
        return ResultOfWriting(WriteContextResult(c.get(), output, format));
    });
}

QXOCR_API int QXOCR_RecognizeFile2Str(const char* image, OcrEngine* engine, char** text,
                                      int32_t* length) {
    if (text != nullptr) *text = nullptr;
    return WithEngine(engine, [&] {
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        // The caller's path, lent for the call: the page's image block names it.
        const LentImagePath lent(c.get(), image);
        const LoadedImage img(image);
        if (img.pixels == nullptr) return QXOCR_NOT_LOADED;
        c->dpi = img.dpi;
        PrepareContext(c.get(), img.width, img.height, BitsPerPixelOfKind(img.kind), engine,
                       nullptr, kModeRecognise);
        ReadWholePage(c.get(), img.pixels, img.kind);
        ContextToString(c.get(), text, length);
        return img.result;
    });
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
    return WithEngine(engine, [&] {
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        const LentImagePath lent(c.get(), image);
        const LoadedImage img(image);
        c->dpi = img.dpi;
        return Orientation(c.get(), img.pixels, img.width, img.height, img.kind, engine, direction);
    });
}

QXOCR_API int QXOCR_GetFileDirectImage(unsigned char* pixels, int width, int height, int kind,
                                       OcrEngine* engine, int32_t* direction) {
    if (direction != nullptr) *direction = kDirectionUpright;
    return WithEngine(engine, [&] {
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        return Orientation(c.get(), pixels, width, height, kind, engine, direction);
    });
}

QXOCR_API int QXOCR_SDKRecognize(OcrEngine* engine, const char* dir, unsigned char* grey, int width,
                                 int height, Spage** page) {
    if (page != nullptr) *page = nullptr;
    return WithEngine(engine, [&] {
        const ContextPtr c = NewContextPtr();
        if (c == nullptr) return QXOCR_NO_MEMORY;
        PrepareContext(c.get(), width, height, BitsPerPixelOfKind(kKindGrey8), engine, dir,
                       kModeRecognise);
        ReadWholePage(c.get(), grey, kKindGrey8);
        if (page != nullptr) {
            *page = c->page;
            c->page = nullptr;
        }
        return QXOCR_OK;
    });
}

QXOCR_API void QXOCR_FreeSpage(Spage* page) {
    try {
        DeletePage(page);
    } catch (...) {
        // The page model is plain C memory; nothing is left to release.
    }
}

QXOCR_API int QXOCR_RecognizeFileBatch(const char** images, const char* output, int format,
                                       OcrEngine* engine, const char* dir, const char* tmpDir,
                                       QxocrProgress progress) {
    return WithEngine(engine, [&] {
        if (images == nullptr) return QXOCR_BAD_ARGUMENT;
        const PrivateFolder folder(tmpDir != nullptr ? tmpDir : dir);
        if (const int code = PrepareMultiPage(folder, output, format); code != QXOCR_OK) {
            return code;
        }
        PageList list;
        // Files that do not load are passed over; the page images are
        // numbered by the pages read.
        const char** path = images;
        int k = 0;
        std::unique_ptr<LoadedImage> img;
        const auto next = [&](SourcePage& page, int& index) {
            if (*path == nullptr) return NextPage::kEnd;
            img.reset();
            img = std::make_unique<LoadedImage>(*path++);
            if (img->pixels == nullptr) return NextPage::kSkipped;
            page = {img->pixels, img->width, img->height, img->kind, img->dpi};
            index = k++;
            return NextPage::kRead;
        };
        if (const int code = ReadSourcePages(next, folder, list, engine, dir, format, progress);
            code != QXOCR_OK) {
            return code;
        }
        const int written = WritePagesResult(list.first, output, format);
        if (progress != nullptr) progress(kBatchDoneProgress);
        return ResultOfWriting(written);
    });
}

QXOCR_API int QXOCR_RecognizePDF(const char* pdf, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir) {
    return WithEngine(engine, [&] {
        if (pdf == nullptr || tmpDir == nullptr) {
            PdfExitDoc(nullptr);
            return QXOCR_BAD_ARGUMENT;
        }
        const PrivateFolder folder(tmpDir);
        if (const int code = PrepareMultiPage(folder, output, format); code != QXOCR_OK) {
            return code;
        }
        if (!IsRegularFile(pdf)) return QXOCR_NOT_LOADED;
        PdfDocument* opened = nullptr;
        const int openCode = PdfInitDoc(pdf, &opened);
        const std::unique_ptr<PdfDocument, PdfDocumentCloser> doc(opened);
        const int pages = GetPageCount1(doc.get());
        // An empty, damaged or locked file is not a document without pages.
        if (openCode != PDF_OK || doc == nullptr || pages < 0) return QXOCR_NOT_LOADED;
        PageList list;
        int i = 0;
        std::unique_ptr<uint8_t, PdfPixelsFreer> pixels;
        const auto next = [&](SourcePage& page, int& index) {
            if (i == pages) return NextPage::kEnd;
            index = i++;
            uint8_t* rendered = nullptr;
            int width = 0, height = 0, channels = 0;
            pixels.reset();
            ReadPdftoImg(doc.get(), index, &rendered, &width, &height, &channels);
            pixels.reset(rendered);
            if (pixels == nullptr || (channels != kChannelsGrey && channels != kChannelsRgb)) {
                std::printf("no img\r\n");
                return NextPage::kSkipped;
            }
            page = {pixels.get(),
                    width,
                    height,
                    channels == kChannelsRgb ? kKindRgb24 : kKindGrey8,
                    0,
                    width > kMaxRecognisedSide || height > kMaxRecognisedSide};
            return NextPage::kRead;
        };
        if (const int code = ReadSourcePages(next, folder, list, engine, dir, format);
            code != QXOCR_OK) {
            return code;
        }
        return ResultOfWriting(WritePagesResult(list.first, output, format));
    });
}

QXOCR_API int QXOCR_RecognizeOFD(const char* ofd, const char* output, int format, OcrEngine* engine,
                                 const char* dir, const char* tmpDir) {
    return WithEngine(engine, [&] {
        if (ofd == nullptr || tmpDir == nullptr) return QXOCR_BAD_ARGUMENT;
        const PrivateFolder folder(tmpDir);
        if (const int code = PrepareMultiPage(folder, output, format); code != QXOCR_OK) {
            return code;
        }
        if (!IsRegularFile(ofd)) return QXOCR_NOT_LOADED;

        std::setlocale(LC_ALL, "");
        const std::u16string widePath = win32::multibyte_to_wide(win32::kCpAcp, ofd);
        const int pages = LibOfdPageCount(widePath.c_str());
        // A package fixdoc cannot read is not a document without pages.
        if (pages < 0) return QXOCR_NOT_LOADED;
        // Extracted images go to their own folder, so that a document's image
        // name can never be one of the page images.
        const std::string imageFolder = folder.Path() + "/" + kOfdImageFolder + "/";
        std::error_code ec;
        std::filesystem::create_directory(imageFolder, ec);
        const std::u16string wideFolder = win32::multibyte_to_wide(win32::kCpAcp, imageFolder);

        // The request answers the last page's extraction when the result is
        // written.
        int result = QXOCR_OK;
        PageList list;
        int i = 0;
        std::unique_ptr<LoadedImage> img;
        const auto next = [&](SourcePage& page, int& index) {
            if (i == pages) return NextPage::kEnd;
            index = i++;
            char16_t name[OFD_IMAGE_NAME_CHARS] = {};
            result = LibOfdExtractPageImage(widePath.c_str(), wideFolder.c_str(), index, name);
            if (result != OFD_OK) return NextPage::kSkipped;
            const std::string extracted =
                imageFolder + win32::wide_to_multibyte(win32::kCpAcp, std::u16string_view(name));
            img.reset();
            img = std::make_unique<LoadedImage>(extracted.c_str());
            std::remove(extracted.c_str());
            page = {img->pixels, img->width, img->height, img->kind, img->dpi};
            return NextPage::kRead;
        };
        if (const int code = ReadSourcePages(next, folder, list, engine, dir, format);
            code != QXOCR_OK) {
            return code;
        }
        const int written = ResultOfWriting(WritePagesResult(list.first, output, format));
        return written != QXOCR_OK ? written : result;
    });
}

}  // extern "C"
