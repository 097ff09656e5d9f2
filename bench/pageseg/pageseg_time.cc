// pageseg_time [--rounds N] [--regions] PAGE.pbm...: CPU seconds of
// SegmentPage on 1-bit pages (binary PBM, as the SDK hands them over), the
// median and the least of N rounds (default 5) a page, and their sums.
// --regions prints every page's regions instead (one round), so that two
// builds can be compared for identical output.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "pageseg.h"

namespace {

// Process CPU time rather than wall time, so waiting and other processes' load do not count;
// seconds and nanoseconds are folded into one double.
double CpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Expects the magic "P4", then width and height, then the one whitespace byte that fgetc consumes,
// then rows of 8 pixels a byte, each row padded to a whole byte. For example, a 1001-pixel-wide
// page needs (1001 + 7) / 8 = 126 bytes a row. Returns false if the file cannot be opened, the
// header does not match, either size is not positive, or the data is short.
bool ReadPbm(const char* path, std::vector<uint8_t>* bits, int* width, int* height) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    char magic[3] = {};
    bool ok = std::fscanf(f, "%2s %d %d", magic, width, height) == 3 &&
              std::strcmp(magic, "P4") == 0 && *width > 0 && *height > 0 && std::fgetc(f) != EOF;
    if (ok) {
        bits->resize(size_t((*width + 7) / 8) * size_t(*height));
        ok = std::fread(bits->data(), 1, bits->size(), f) == bits->size();
    }
    std::fclose(f);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    bool regions = false;
    std::vector<const char*> pages;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc) {
            // A count below 1, or text that atoi reads as 0, becomes 1, so every page gets at
            // least one time.
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (std::strcmp(argv[i], "--regions") == 0) {
            regions = true;
        } else {
            // Any other argument is taken as a page path, including a final "--rounds" that has no
            // count after it.
            pages.push_back(argv[i]);
        }
    }
    if (pages.empty()) {
        std::fprintf(stderr, "usage: pageseg_time [--rounds N] [--regions] PAGE.pbm...\n");
        return 2;
    }
    double median_sum = 0, least_sum = 0;
    for (const char* path : pages) {
        std::vector<uint8_t> bits;
        int width = 0, height = 0;
        if (!ReadPbm(path, &bits, &width, &height)) {
            std::fprintf(stderr, "pageseg_time: cannot read %s as a binary PBM\n", path);
            return 1;
        }
        if (regions) {
            int count = 0;
            // Runs one segmentation at 300 dpi and prints the list in its own order, so diffing
            // two builds' output compares their regions directly.
            SegRegion* head = SegmentPage(bits.data(), width, height, 300, 0, nullptr, &count);
            std::printf("%s %d\n", path, count);
            for (const SegRegion* r = head; r != nullptr; r = r->next)
                std::printf("  %d %d %d %d %d\n", r->type, r->left, r->top, r->right, r->bottom);
            FreeSegRegions(head);
            continue;
        }
        std::vector<double> times;
        for (int k = 0; k < rounds; ++k) {
            const double start = CpuSeconds();
            int count = 0;
            // Only segmentation and freeing fall inside the timed span; the page was read before
            // the loop.
            FreeSegRegions(SegmentPage(bits.data(), width, height, 300, 0, nullptr, &count));
            times.push_back(CpuSeconds() - start);
        }
        std::sort(times.begin(), times.end());
        // After sorting, index size/2 is the median when the count is odd; with an even count it
        // is the upper of the two middle values, e.g. 4 rounds give index 2, the third smallest.
        median_sum += times[times.size() / 2];
        least_sum += times[0];
        std::printf("%-60s %.4f (%.4f)\n", path, times[times.size() / 2], times[0]);
    }
    // The sum line is printed only in timing mode and only when more than one page was given.
    if (!regions && pages.size() > 1)
        std::printf("%-60s %.4f (%.4f)\n", "sum", median_sum, least_sum);
    return 0;
}
