// skew_eval: the skew the SDK levels a page by (EstimatePageSkew) and the one
// pageseg deskews its copy by, against the skew each synthetic page was
// turned by, page by page.
//
// Usage: skew_eval [--seeds N] [--first S] [--layout NAME] [--condition NAME] [--quiet]
//   --seeds N, --first S  pages S .. S + N - 1 of every layout and condition
//                         (default 0 .. 1, the pages pageseg_eval draws)
//   --quiet               the summary lines only
//
// Angles in degrees, positive where the page was turned clockwise (its lines
// fall to the right). A page counts as missed when an estimate is further
// than kMissedDegrees from the truth: its lines then drift by a text line's
// height over a column or two.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "analysis.h"
#include "bitmap.h"
#include "image/deskew.h"
#include "page_maker.h"
#include "scan_conditions.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMissedDegrees = 0.2;
constexpr int kFallbackTextHeight = 18;  // pageseg's at 300 dpi, which the SDK passes

// pageseg's own estimate, as SegmentBits finds it before turning its copy.
double PagesegSkewDegrees(const kvtest::Image& image) {
    pageseg::Bitmap page(image.width, image.height, image.data.data());
    pageseg::RemoveDarkBorder(&page, kFallbackTextHeight);
    pageseg::RemoveLonePixels(&page);
    const auto comps = pageseg::FindGrownComponents(page);
    const int text_height = pageseg::EstimateTextHeight(comps, kFallbackTextHeight, true);
    return pageseg::EstimateSkew(comps, text_height) * 180.0 / kPi;
}

struct Errors {
    int pages = 0, sdk_missed = 0, pageseg_missed = 0;
    double sdk_sum = 0, pageseg_sum = 0, sdk_max = 0;

    void Add(double sdk, double seg) {
        ++pages;
        sdk_sum += sdk, pageseg_sum += seg;
        sdk_max = std::max(sdk_max, sdk);
        sdk_missed += sdk > kMissedDegrees;
        pageseg_missed += seg > kMissedDegrees;
    }
    void Add(const Errors& o) {
        pages += o.pages, sdk_missed += o.sdk_missed, pageseg_missed += o.pageseg_missed;
        sdk_sum += o.sdk_sum, pageseg_sum += o.pageseg_sum;
        sdk_max = std::max(sdk_max, o.sdk_max);
    }
    std::string Line(const char* condition, const char* layout) const {
        const int n = std::max(1, pages);
        char line[160];
        std::snprintf(line, sizeof line, "%-11s %-17s %5d %9d %8.3f %8.3f %9d %8.3f\n", condition,
                      layout, pages, sdk_missed, sdk_sum / n, sdk_max, pageseg_missed,
                      pageseg_sum / n);
        return line;
    }
};

}  // namespace

int main(int argc, char** argv) {
    int seeds = 2, first = 0;
    bool quiet = false;
    std::string only, only_condition;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--seeds") && i + 1 < argc)
            seeds = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--first") && i + 1 < argc)
            first = std::atoi(argv[++i]);
        else if (!std::strcmp(argv[i], "--layout") && i + 1 < argc)
            only = argv[++i];
        else if (!std::strcmp(argv[i], "--condition") && i + 1 < argc)
            only_condition = argv[++i];
        else if (!std::strcmp(argv[i], "--quiet"))
            quiet = true;
        else {
            std::fprintf(stderr,
                         "usage: %s [--seeds N] [--first S] [--layout NAME] [--condition NAME] "
                         "[--quiet]\n",
                         argv[0]);
            return 2;
        }
    }
    if (!pageseg_testing::MissingFont().empty()) {
        std::fprintf(stderr, "missing %s\n", pageseg_testing::MissingFont().c_str());
        return 1;
    }
    if (!quiet)
        std::printf("%-11s %-17s %4s %7s %7s %7s %7s\n", "condition", "layout", "seed", "true",
                    "sdk", "pageseg", "");
    Errors all;
    std::string summary;
    for (const pageseg_bench::Condition& cond : pageseg_bench::kConditions) {
        if (!only_condition.empty() && only_condition != cond.name) continue;
        for (pageseg_testing::Layout layout : pageseg_bench::kLayouts) {
            const char* name = pageseg_testing::LayoutName(layout);
            if (!only.empty() && only != name) continue;
            Errors e;
            for (int s = first; s < first + seeds; ++s) {
                const auto scan = pageseg_bench::ScanFor(cond, layout, s);
                const auto page = pageseg_testing::MakePage(layout, scan);
                const kvtest::Image& image = page.image;
                const double sdk =
                    std::atan(EstimatePageSkew(image.data.data(), image.width, image.height)) *
                    180.0 / kPi;
                const double seg = PagesegSkewDegrees(image);
                const double sdkError = std::fabs(sdk - scan.skew_degrees);
                const double segError = std::fabs(seg - scan.skew_degrees);
                e.Add(sdkError, segError);
                if (!quiet)
                    std::printf("%-11s %-17s %4d %7.2f %7.2f %7.2f %s\n", cond.name, name, s,
                                scan.skew_degrees, sdk, seg,
                                sdkError > kMissedDegrees ? "sdk missed" : "");
            }
            summary += e.Line(cond.name, name);
            all.Add(e);
        }
    }
    std::printf("\n%-11s %-17s %5s %9s %8s %8s %9s %8s\n", "condition", "layout", "pages",
                "sdk miss", "sdk err", "sdk max", "seg miss", "seg err");
    std::fputs(summary.c_str(), stdout);
    std::fputs(all.Line("all", "").c_str(), stdout);
    return 0;
}
