// pdfreader on poppler-cpp: opens documents, counts their pages and renders
// a page into a packed R, G, B buffer.
//
// Method: the page's crop box gives its size in points; the resolution is
// 300 dpi unless that would exceed the side or pixel limit, in which case it
// drops to the largest that fits (refused below PDF_MIN_DPI). poppler renders
// into rows padded to four bytes, which are repacked without padding.
#include "pdfreader/pdfreader.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-image.h>
#include <poppler-page-renderer.h>
#include <poppler-page.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

struct PdfDocument {
    std::unique_ptr<poppler::document> doc;
};

namespace {

constexpr double kPointsPerInch = 72.0;
constexpr int kRgbChannels = 3;
constexpr double kRoundingMargin = 0.999;

// poppler reports malformed input on stderr; callers learn of it from the
// result codes.
void Quiet(const std::string&, void*) {}

void SilencePoppler() {
    static const bool once = (poppler::set_debug_error_function(Quiet, nullptr), true);
    (void)once;
}

// The resolution a page of w x h points is rendered at, or 0 when even the
// lowest resolution is too large (or the page has no area).
double RenderDpi(double widthPoints, double heightPoints) {
    if (!(widthPoints > 0) || !(heightPoints > 0)) return 0;
    const double longSide = std::max(widthPoints, heightPoints) / kPointsPerInch;
    const double area = widthPoints * heightPoints / (kPointsPerInch * kPointsPerInch);
    const double fits = std::min(PDF_MAX_SIDE / longSide, std::sqrt(PDF_MAX_PIXELS / area));
    if (fits >= PDF_RENDER_DPI) return PDF_RENDER_DPI;
    // Rounding in the renderer may add a pixel per side.
    const double dpi = std::floor(fits * kRoundingMargin);
    return dpi >= PDF_MIN_DPI ? dpi : 0;
}

}  // namespace

extern "C" {

int PdfInit(const char*) {
    SilencePoppler();
    return PDF_OK;
}

int PdfExit(void) { return PDF_OK; }

int PdfInitDoc(const char* path, PdfDocument** document) {
    if (document == nullptr) return PDF_BAD_ARGUMENT;
    *document = nullptr;
    if (path == nullptr) return PDF_BAD_ARGUMENT;
    SilencePoppler();
    std::unique_ptr<poppler::document> doc(poppler::document::load_from_file(path));
    if (!doc || doc->is_locked()) return PDF_CANNOT_OPEN;
    auto* handle = new (std::nothrow) PdfDocument;
    if (handle == nullptr) return PDF_NO_MEMORY;
    handle->doc = std::move(doc);
    *document = handle;
    return PDF_OK;
}

int GetPageCount1(PdfDocument* document) {
    if (document == nullptr || !document->doc) return 0;
    return std::max(0, document->doc->pages());
}

int ReadPdftoImg(PdfDocument* document, int index, uint8_t** pixels, int* width, int* height,
                 int* channels) {
    if (pixels != nullptr) *pixels = nullptr;
    if (width != nullptr) *width = 0;
    if (height != nullptr) *height = 0;
    if (channels != nullptr) *channels = 0;
    if (document == nullptr || !document->doc || pixels == nullptr || width == nullptr ||
        height == nullptr || channels == nullptr) {
        return PDF_BAD_ARGUMENT;
    }
    if (index < 0 || index >= document->doc->pages()) return PDF_NO_PAGE;
    std::unique_ptr<poppler::page> page(document->doc->create_page(index));
    if (!page) return PDF_NO_PAGE;
    const poppler::rectf box = page->page_rect(poppler::crop_box);
    const double dpi = RenderDpi(box.width(), box.height());
    if (dpi <= 0) return PDF_TOO_LARGE;

    poppler::page_renderer renderer;
    renderer.set_render_hint(poppler::page_renderer::antialiasing, true);
    renderer.set_render_hint(poppler::page_renderer::text_antialiasing, true);
    renderer.set_image_format(poppler::image::format_rgb24);
    poppler::image image = renderer.render_page(page.get(), dpi, dpi);
    if (!image.is_valid() || image.format() != poppler::image::format_rgb24) return PDF_NO_MEMORY;
    const int w = image.width();
    const int h = image.height();
    if (w <= 0 || h <= 0 || w > PDF_MAX_SIDE + 1 || h > PDF_MAX_SIDE + 1) return PDF_TOO_LARGE;

    const size_t rowBytes = static_cast<size_t>(w) * kRgbChannels;
    auto* out = static_cast<uint8_t*>(std::malloc(rowBytes * static_cast<size_t>(h)));
    if (out == nullptr) return PDF_NO_MEMORY;
    const char* data = image.const_data();
    const size_t stride = static_cast<size_t>(image.bytes_per_row());
    for (int y = 0; y < h; ++y) {
        std::memcpy(out + rowBytes * y, data + stride * y, rowBytes);
    }
    *pixels = out;
    *width = w;
    *height = h;
    *channels = kRgbChannels;
    return PDF_OK;
}

void PdfFreeImg(uint8_t* pixels) { std::free(pixels); }

int PdfExitDoc(PdfDocument* document) {
    delete document;
    return PDF_OK;
}

}  // extern "C"
