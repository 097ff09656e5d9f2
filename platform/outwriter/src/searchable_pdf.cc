// Searchable PDF writer over libharu.
//
// Each page is sized from its pixels at its resolution (300 dpi when the page
// has none) and its image is drawn over the whole page. The recognised text
// follows in text render mode 3 (neither filled nor stroked: invisible, yet
// found by search and copied by selection), one show per character at its
// box: GB double-byte characters in the standard CJK font SimSun through the
// GBK-EUC-H CMap, so the page's GB bytes go in unchanged and readers map them
// to Unicode through Adobe-GB1; ASCII in Helvetica. The characters of a
// horizontal line share one size and baseline (the line's ink extent), and
// each one's advance is stretched by horizontal scaling to the next one's left
// edge (up to three times its width) or shrunk to it where boxes overlap, so
// text extraction reads the line as recognised, with no gaps it would take
// for spaces and no glyph running back over the one before. Columns of vertical text
// use the vertical CMap GBK-EUC-V, so extraction reads them as columns.
// The document is built in memory and written out only when complete (see
// WriteOutputFile for what the path may name).
#include "searchable_pdf.h"

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "outwriter/output_file.h"
#include "outwriter/outwriter.h"
#include "page_text.h"

namespace outwriter {
namespace {

constexpr double kPointsPerInch = 72.0;
constexpr int kDefaultDpi = 300;
constexpr const char* kCjkFont = "SimSun";
constexpr const char* kCjkEncoding = "GBK-EUC-H";
constexpr const char* kCjkVerticalEncoding = "GBK-EUC-V";
constexpr double kNoScaling = 100.0;
constexpr const char* kLatinFont = "Helvetica";
constexpr double kGlyphUnitsPerEm = 1000.0;

const unsigned char kJpegMagic[] = {0xFF, 0xD8, 0xFF};
const unsigned char kPngMagic[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// libharu reports through its handler and carries on; the first error wins.
void OnError(HPDF_STATUS error, HPDF_STATUS detail, void* user) {
    auto* first = static_cast<HPDF_STATUS*>(user);
    if (*first == HPDF_OK) *first = error ? error : detail;
}

struct Doc {
    HPDF_STATUS error = HPDF_OK;
    HPDF_Doc pdf = nullptr;
    Doc() : pdf(HPDF_New(OnError, &error)) {}
    ~Doc() {
        if (pdf) HPDF_Free(pdf);
    }
    Doc(const Doc&) = delete;
    Doc& operator=(const Doc&) = delete;
};

enum class ImageKind { kNone, kJpeg, kPng };

ImageKind DetectImage(const char* path) {
    unsigned char head[sizeof kPngMagic] = {};
    std::FILE* file = std::fopen(path, "rb");
    if (!file) return ImageKind::kNone;
    const size_t n = std::fread(head, 1, sizeof head, file);
    std::fclose(file);
    if (n >= sizeof kJpegMagic && std::memcmp(head, kJpegMagic, sizeof kJpegMagic) == 0)
        return ImageKind::kJpeg;
    if (n == sizeof kPngMagic && std::memcmp(head, kPngMagic, sizeof kPngMagic) == 0)
        return ImageKind::kPng;
    return ImageKind::kNone;
}

double Clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }

// The document's three fonts.
struct Fonts {
    HPDF_Font cjk;          // horizontal GB text
    HPDF_Font cjkVertical;  // GB text in columns
    HPDF_Font latin;        // ASCII
};

class PageWriter {
public:
    PageWriter(HPDF_Page page, const Fonts& fonts, double scale, double pageHeight)
        : page_(page), fonts_(fonts), scale_(scale), pageHeight_(pageHeight) {}

    void Line(const PlacedLine& line) {
        if (line.vertical) {
            Column(line);
            return;
        }
        int top = line.chars.front().top, bottom = top + line.chars.front().height - 1;
        for (const PlacedChar& c : line.chars) {
            top = std::min(top, c.top);
            bottom = std::max(bottom, c.top + c.height - 1);
        }
        const std::vector<double> starts = Starts(line.chars);
        for (size_t i = 0; i < line.chars.size(); ++i) {
            const PlacedChar& c = line.chars[i];
            const double advance =
                i + 1 < starts.size() ? starts[i + 1] - starts[i] : std::max(c.width, 1);
            Show(c, starts[i], top, bottom, advance);
        }
    }

private:
    // Where each character of a horizontal line starts: at its box's left
    // edge while those edges move right. Boxes overlap where a letter
    // reaches over the next one (an italic or serif 'f'), and the letters
    // of a ligature may share one box; glyphs that ran back over the one
    // before would be read as a new line, so a run of characters that does
    // not move right shares the room up to the next box that does.
    static std::vector<double> Starts(const std::vector<PlacedChar>& chars) {
        std::vector<double> starts(chars.size());
        for (size_t first = 0; first < chars.size();) {
            size_t end = first + 1;
            int right = chars[first].left + chars[first].width;
            while (end < chars.size() && chars[end].left <= chars[first].left) {
                right = std::max(right, chars[end].left + chars[end].width);
                ++end;
            }
            const double from = chars[first].left;
            const double to = end < chars.size() ? chars[end].left : right;
            const double share = std::max(to - from, 1.0) / static_cast<double>(end - first);
            for (size_t i = first; i < end; ++i)
                starts[i] = from + share * static_cast<double>(i - first);
            first = end;
        }
        return starts;
    }

    bool UseFont(HPDF_Font font, double size) {
        size = Clamp(size, 0, HPDF_MAX_FONTSIZE);
        if (size <= 0) return false;
        if (font != font_ || size != size_) {
            HPDF_Page_SetFontAndSize(page_, font, static_cast<HPDF_REAL>(size));
            font_ = font;
            size_ = size;
        }
        return true;
    }

    // One character starting at `left`, the size of the rows top..bottom and
    // its advance fitted to `advance` pixels.
    void Show(const PlacedChar& c, double left, int top, int bottom, double advance) {
        HPDF_Font font = c.bytes.size() == 2 ? fonts_.cjk : fonts_.latin;
        if (advance <= 0 || !UseFont(font, (bottom - top + 1) * scale_)) return;
        // Fit the glyph to the advance, as far as scaling goes; a gap wider
        // than that stays a gap (character spacing would not help:
        // extraction takes it out of the glyph's width again).
        const HPDF_TextWidth width =
            HPDF_Font_TextWidth(font, reinterpret_cast<const HPDF_BYTE*>(c.bytes.data()),
                                static_cast<HPDF_UINT>(c.bytes.size()));
        const double natural = width.width * size_ / kGlyphUnitsPerEm;
        if (natural > 0) {
            HPDF_Page_SetHorizontalScalling(
                page_, static_cast<HPDF_REAL>(Clamp(100.0 * advance * scale_ / natural,
                                                    HPDF_MIN_HORIZONTALSCALING,
                                                    HPDF_MAX_HORIZONTALSCALING)));
        }
        HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(left * scale_),
                          static_cast<HPDF_REAL>(pageHeight_ - (bottom + 1) * scale_),
                          c.bytes.c_str());
    }

    // A column of vertical text: GB characters in the vertical font, one em
    // as wide as the column and at least the pitch of its characters, so
    // they follow one another without gaps; each em square is centred on its
    // box (a short glyph such as 二 has its ink in the middle of the square),
    // hanging from the column's centre line, a vertical glyph's origin. ASCII
    // characters sit in their boxes as in a horizontal line.
    void Column(const PlacedLine& line) {
        int left = line.chars.front().left, right = left + line.chars.front().width - 1;
        for (const PlacedChar& c : line.chars) {
            left = std::min(left, c.left);
            right = std::max(right, c.left + c.width - 1);
        }
        const size_t n = line.chars.size();
        const double pitch =
            n > 1 ? static_cast<double>(line.chars.back().top - line.chars.front().top) /
                        static_cast<double>(n - 1)
                  : 0;
        const double em = std::max(static_cast<double>(right - left + 1), pitch);
        const double centre = (left + right + 1) / 2.0;
        for (const PlacedChar& c : line.chars) {
            if (c.bytes.size() != 2) {
                Show(c, c.left, c.top, c.top + c.height - 1, c.width);
                continue;
            }
            if (!UseFont(fonts_.cjkVertical, em * scale_)) continue;
            HPDF_Page_SetHorizontalScalling(page_, kNoScaling);
            const double emTop = c.top + c.height / 2.0 - em / 2.0;
            HPDF_Page_TextOut(page_, static_cast<HPDF_REAL>(centre * scale_),
                              static_cast<HPDF_REAL>(pageHeight_ - emTop * scale_),
                              c.bytes.c_str());
        }
    }

    HPDF_Page page_;
    Fonts fonts_;
    double scale_, pageHeight_;
    HPDF_Font font_ = nullptr;
    double size_ = 0;
};

int AddPage(Doc& doc, const Spage& spage, const Fonts& fonts) {
    const double scale = kPointsPerInch / (spage.dpi > 0 ? spage.dpi : kDefaultDpi);
    const double width = Clamp(spage.width * scale, HPDF_MIN_PAGE_SIZE, HPDF_MAX_PAGE_SIZE);
    const double height = Clamp(spage.height * scale, HPDF_MIN_PAGE_SIZE, HPDF_MAX_PAGE_SIZE);
    HPDF_Page page = HPDF_AddPage(doc.pdf);
    if (!page) return OW_WRITE_FAILED;
    HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(width));
    HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(height));

    if (const std::string imagePath = PageImagePath(spage); !imagePath.empty()) {
        const char* path = imagePath.c_str();
        HPDF_Image image = nullptr;
        switch (DetectImage(path)) {
            case ImageKind::kJpeg:
                image = HPDF_LoadJpegImageFromFile(doc.pdf, path);
                break;
            case ImageKind::kPng:
                image = HPDF_LoadPngImageFromFile(doc.pdf, path);
                break;
            case ImageKind::kNone:
                break;
        }
        if (!image) return OW_BAD_IMAGE;
        HPDF_Page_DrawImage(page, image, 0, 0, static_cast<HPDF_REAL>(width),
                            static_cast<HPDF_REAL>(height));
    }

    const std::vector<PlacedLine> lines = PageLines(spage);
    if (!lines.empty()) {
        HPDF_Page_BeginText(page);
        HPDF_Page_SetTextRenderingMode(page, HPDF_INVISIBLE);
        PageWriter writer(page, fonts, scale, height);
        for (const PlacedLine& line : lines) writer.Line(line);
        HPDF_Page_EndText(page);
    }
    return doc.error == HPDF_OK ? OW_OK : OW_WRITE_FAILED;
}

// The finished document's bytes; false when libharu cannot give them.
bool DocumentBytes(Doc& doc, std::string* bytes) {
    if (HPDF_SaveToStream(doc.pdf) != HPDF_OK) return false;
    bytes->resize(HPDF_GetStreamSize(doc.pdf));
    HPDF_UINT32 size = static_cast<HPDF_UINT32>(bytes->size());
    const HPDF_STATUS status =
        HPDF_ReadFromStream(doc.pdf, reinterpret_cast<HPDF_BYTE*>(bytes->data()), &size);
    if (status != HPDF_OK && status != HPDF_STREAM_EOF) return false;
    bytes->resize(size);
    return true;
}

}  // namespace

int WriteSearchablePdf(const Spage* pages, const std::string& path) {
    if (!pages || path.empty()) return OW_BAD_ARGUMENT;
    Doc doc;
    if (!doc.pdf) return OW_NO_MEMORY;
    HPDF_SetCompressionMode(doc.pdf, HPDF_COMP_ALL);
    HPDF_UseCNSFonts(doc.pdf);
    HPDF_UseCNSEncodings(doc.pdf);
    const Fonts fonts = {HPDF_GetFont(doc.pdf, kCjkFont, kCjkEncoding),
                         HPDF_GetFont(doc.pdf, kCjkFont, kCjkVerticalEncoding),
                         HPDF_GetFont(doc.pdf, kLatinFont, nullptr)};
    if (!fonts.cjk || !fonts.cjkVertical || !fonts.latin) return OW_WRITE_FAILED;
    for (const Spage* page = pages; page; page = page->next) {
        const int code = AddPage(doc, *page, fonts);
        if (code != OW_OK) return code;
    }
    if (doc.error != HPDF_OK) return OW_WRITE_FAILED;
    std::string bytes;
    if (!DocumentBytes(doc, &bytes)) return OW_WRITE_FAILED;
    return WriteOutputFile(path, bytes) ? OW_OK : OW_WRITE_FAILED;
}

}  // namespace outwriter
