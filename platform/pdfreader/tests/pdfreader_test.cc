// pdfreader against documents written with libharu at test time.
#include "pdfreader/pdfreader.h"

#include <gtest/gtest.h>
#include <hpdf.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kvtest/environment.h"
#include "kvtest/pdf.h"

namespace {

// Page size in points, 72 to the inch, plus an optional square. Width and height have no default,
// so each brace list below gives at least those two.
struct PageSetup {
    double widthPoints, heightPoints;
    // A black square in points from the top left corner, or none when size 0.
    double squareX = 0, squareY = 0, squareSize = 0;
};

// One folder for the whole run, removed at its end.
std::string TempPath(const std::string& name) {
    // A function-local static is created on the first call, so every file of the run lands in one
    // folder, and it is destroyed at program exit.
    static const kvtest::TempDir folder("pdfreader");
    return folder / name;
}

std::string WritePdf(const std::string& name, const std::vector<PageSetup>& pages) {
    HPDF_Doc pdf = HPDF_New(nullptr, nullptr);
    for (const PageSetup& setup : pages) {
        HPDF_Page page = HPDF_AddPage(pdf);
        HPDF_Page_SetWidth(page, static_cast<HPDF_REAL>(setup.widthPoints));
        HPDF_Page_SetHeight(page, static_cast<HPDF_REAL>(setup.heightPoints));
        if (setup.squareSize > 0) {
            HPDF_Page_SetRGBFill(page, 0, 0, 0);
            // libharu's origin is the bottom left, so the offset from the top is turned around. On
            // the A4 page below, 841.89 − 144 − 72 = 625.89 points from the bottom.
            HPDF_Page_Rectangle(
                page, static_cast<HPDF_REAL>(setup.squareX),
                static_cast<HPDF_REAL>(setup.heightPoints - setup.squareY - setup.squareSize),
                static_cast<HPDF_REAL>(setup.squareSize), static_cast<HPDF_REAL>(setup.squareSize));
            HPDF_Page_Fill(page);
        }
    }
    const std::string path = TempPath(name);
    HPDF_SaveToFile(pdf, path.c_str());
    HPDF_Free(pdf);
    return path;
}

struct Rendered {
    int code = 0;
    uint8_t* pixels = nullptr;
    int width = 0, height = 0, channels = 0;
    // Frees the buffer from ReadPdftoImg when the record goes out of scope. After a refused render
    // the pointer is null, which PdfFreeImg accepts.
    ~Rendered() { PdfFreeImg(pixels); }
    // Mean of the first three bytes of pixel (x, y), using the reported channel count as the pixel
    // stride; 0 is black and 255 is white.
    int Grey(int x, int y) const {
        const uint8_t* p = pixels + (static_cast<size_t>(y) * width + x) * channels;
        return (p[0] + p[1] + p[2]) / 3;
    }
};

void Render(PdfDocument* doc, int index, Rendered* r) {
    r->code = ReadPdftoImg(doc, index, &r->pixels, &r->width, &r->height, &r->channels);
}

class PdfReaderTest : public ::testing::Test {
protected:
    // PdfInit does not read its folder argument, so any string serves.
    void SetUp() override { ASSERT_EQ(PDF_OK, PdfInit("c:\\")); }
    void TearDown() override {
        // Closes whatever Open left in doc_. It is null when no document was opened, and
        // PdfExitDoc accepts that.
        PdfExitDoc(doc_);
        PdfExit();
        for (const auto& p : files_) std::remove(p.c_str());
    }
    PdfDocument* Open(const std::string& name, const std::vector<PageSetup>& pages) {
        files_.push_back(WritePdf(name, pages));
        // EXPECT rather than ASSERT, because gtest's ASSERT macros return void and cannot be used
        // in a function that returns a pointer.
        EXPECT_EQ(PDF_OK, PdfInitDoc(files_.back().c_str(), &doc_));
        return doc_;
    }
    PdfDocument* doc_ = nullptr;
    std::vector<std::string> files_;
};

TEST_F(PdfReaderTest, RendersAnA4PageAt300DpiAsPackedRgb) {
    // 1 inch square, 1 inch from the left, 2 inches from the top.
    Open("a4.pdf", {{595.276, 841.89, 72, 144, 72}, {300, 200}});
    ASSERT_EQ(2, GetPageCount1(doc_));
    Rendered r;
    Render(doc_, 0, &r);
    ASSERT_EQ(PDF_OK, r.code);
    EXPECT_EQ(3, r.channels);
    // 595.276 points are 8.268 inches, which is 2480.3 pixels at 300 dpi; 841.89 points give
    // 3507.9. One pixel of rounding is allowed either way.
    EXPECT_NEAR(2480, r.width, 1);
    EXPECT_NEAR(3508, r.height, 1);
    // At 300 dpi the square spans x 300..600 and y 600..900, so (450, 750) is its middle, and the
    // other two points fall outside it.
    EXPECT_LT(r.Grey(450, 750), 20);    // inside the square
    EXPECT_GT(r.Grey(250, 750), 235);   // left of it
    EXPECT_GT(r.Grey(450, 1000), 235);  // below it
    // The odd width of the second page shows whether rows are repacked.
    Rendered second;
    Render(doc_, 1, &second);
    ASSERT_EQ(PDF_OK, second.code);
    // 300 points at 300 dpi are 1250 pixels, or 3750 bytes a row, which poppler pads to 3752. A
    // stride mix-up would shift every later row.
    EXPECT_NEAR(1250, second.width, 1);
    EXPECT_GT(second.Grey(second.width - 1, second.height - 1), 235);
}

TEST_F(PdfReaderTest, OverLargePageIsRenderedSmallerWithinTheLimits) {
    // 200 x 150 inches: 60000 x 45000 pixels at 300 dpi.
    Open("huge.pdf", {{14400, 10800, 7200, 5400, 720}});
    Rendered r;
    Render(doc_, 0, &r);
    ASSERT_EQ(PDF_OK, r.code);
    EXPECT_LE(r.width, PDF_MAX_SIDE);
    EXPECT_LE(static_cast<int64_t>(r.width) * r.height, PDF_MAX_PIXELS);
    // RenderDpi gives 57 dpi here: 70 from the side (14000 / 200) and about 57.7 from the area
    // (√(10^8 / 30000)); 57.7 × 0.999 floors to 57, giving 11400 × 8550 pixels.
    EXPECT_GT(r.width, 4000);
    // The square stays where it was, relative to the page.
    EXPECT_LT(r.Grey(r.width * 7560 / 14400, r.height * 5760 / 10800), 20);
}

TEST_F(PdfReaderTest, PageTooLargeEvenAtTheLowestResolutionIsRefused) {
    // libharu caps page sizes, so this document is written by hand: one page
    // of 10000 x 10000 inches.
    const std::string path = TempPath("vast.pdf");
    files_.push_back(path);
    // The page has a MediaBox and no CropBox; in PDF the crop box then defaults to the media box,
    // which is the box ReadPdftoImg measures.
    std::ofstream(path, std::ios::binary) << kvtest::pdf_document(
        {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
         "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 720000 720000] >>"});
    ASSERT_EQ(PDF_OK, PdfInitDoc(path.c_str(), &doc_));
    ASSERT_EQ(1, GetPageCount1(doc_));
    Rendered r;
    Render(doc_, 0, &r);
    // 10000 inches a side gives 1.4 from the side limit and √(10^8 / 10^8) = 1 from the area
    // limit. 1 × 0.999 floors to 0 dpi, below PDF_MIN_DPI.
    EXPECT_EQ(PDF_TOO_LARGE, r.code);
    EXPECT_EQ(nullptr, r.pixels);
    EXPECT_EQ(0, r.width);
}

TEST_F(PdfReaderTest, PagesOutsideTheDocumentAndNullArgumentsAreRefused) {
    Open("one.pdf", {{200, 200}});
    Rendered r;
    // In a one-page document, index 1 is one past the end and −1 is below the start; both are
    // refused before any page is created.
    Render(doc_, 1, &r);
    EXPECT_EQ(PDF_NO_PAGE, r.code);
    Render(doc_, -1, &r);
    EXPECT_EQ(PDF_NO_PAGE, r.code);
    EXPECT_EQ(nullptr, r.pixels);
    Render(nullptr, 0, &r);
    EXPECT_EQ(PDF_BAD_ARGUMENT, r.code);
    int w = 7, h = 7, c = 7;
    // Null pixels are refused only after the other outputs have been zeroed, so w drops from 7 to
    // 0.
    EXPECT_EQ(PDF_BAD_ARGUMENT, ReadPdftoImg(doc_, 0, nullptr, &w, &h, &c));
    EXPECT_EQ(0, w);
    EXPECT_EQ(0, GetPageCount1(nullptr));
    EXPECT_EQ(PDF_OK, PdfExitDoc(nullptr));
    PdfFreeImg(nullptr);
}

TEST_F(PdfReaderTest, MissingDamagedAndNonPdfFilesDoNotOpen) {
    const std::string damaged = WritePdf("damaged.pdf", {{200, 200}});
    files_.push_back(damaged);
    // Truncated to 40 bytes, the file loses everything after that, including the cross-reference
    // table libharu writes at the end.
    std::filesystem::resize_file(damaged, 40);
    const std::string text = TempPath("text.pdf");
    files_.push_back(text);
    std::ofstream(text) << "plain words, not a document\n";
    for (const std::string& path : {TempPath("missing.pdf"), damaged, text}) {
        // A non-null value that is not a handle, so the check below shows that PdfInitDoc sets the
        // output to null even when opening fails.
        PdfDocument* doc = reinterpret_cast<PdfDocument*>(&doc_);
        EXPECT_EQ(PDF_CANNOT_OPEN, PdfInitDoc(path.c_str(), &doc)) << path;
        EXPECT_EQ(nullptr, doc);
    }
    EXPECT_EQ(PDF_BAD_ARGUMENT, PdfInitDoc(nullptr, &doc_));
    EXPECT_EQ(PDF_BAD_ARGUMENT, PdfInitDoc("x.pdf", nullptr));
}

}  // namespace
