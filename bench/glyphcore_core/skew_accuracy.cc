// Accuracy of the skew estimate on rendered A4 pages turned by known angles:
// the estimate against 2000 tan(angle), and the slope left after deskewing,
// measured by aligning the row profiles of a left and a right strip.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "pages.h"
#include "skew.h"

int main() {
    std::printf("page  degrees  true  estimate  error  residual\n");
    for (int cjk = 0; cjk < 2; ++cjk) {
        double sumErr = 0, sumRes = 0;
        int n = 0;
        for (double deg = -5; deg <= 5.01; deg += 0.5) {
            kvtest::Page page = bench::A4Page(cjk != 0, 48, cjk ? 31 : 32);
            page.rotate(deg);
            const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
            const std::vector<uint8_t> bits = bench::Bits(img);
            const long truth = std::lround(2000 * std::tan(deg * M_PI / 180));
            int s = 0;
            glyphcore::EstimateSkew(bits.data(), img.width, img.height, &s);
            int W2 = 0, H2 = 0;
            glyphcore::RotatedSize(img.width, img.height, s, &W2, &H2);
            std::vector<uint8_t> level(static_cast<size_t>((W2 + 7) / 8) * H2);
            glyphcore::RotateBySlope(level.data(), bits.data(), img.width, img.height, W2, H2, 2000,
                                     -s);
            const double residual = glyphcore::fixture::MeasuredSlope(level, W2, H2);
            std::printf("%-5s %7.1f %5ld %9d %6ld %9.1f\n", cjk ? "cjk" : "mono", deg, truth, s,
                        s - truth, residual);
            sumErr += std::fabs(static_cast<double>(s - truth));
            sumRes += std::fabs(residual);
            ++n;
        }
        std::printf("%s: mean |error| %.1f, mean |residual| %.1f (slope units of 1/2000)\n",
                    cjk ? "cjk" : "mono", sumErr / n, sumRes / n);
    }
    return 0;
}
