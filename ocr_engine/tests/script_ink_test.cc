// The ink test that sends a short block of plain Latin print straight to the
// Latin recogniser, on rendered lines, clean and scan-like.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kvtest/render.h"
#include "line_render.h"
#include "script_choice.h"

namespace glyphcore {
namespace {

// Lines stacked one under another in one 1-bit image, with their boxes.
struct Stack {
    int width = 0, height = 0;
    std::vector<uint8_t> bits;
    std::vector<TextLine> lines;

    explicit Stack(const std::vector<testing::RenderedLine>& rendered) {
        for (const auto& r : rendered) {
            width = std::max(width, r.width);
            height += r.height;
        }
        const int bytes = (width + 7) / 8;
        bits.assign(static_cast<size_t>(bytes) * height, 0);
        lines.resize(rendered.size());
        int y0 = 0;
        for (size_t k = 0; k < rendered.size(); ++k) {
            const auto& r = rendered[k];
            const int from = (r.width + 7) / 8;
            for (int y = 0; y < r.height; ++y)
                std::copy_n(&r.bits[static_cast<size_t>(y) * from], from,
                            &bits[static_cast<size_t>(y0 + y) * bytes]);
            lines[k].left = 0;
            lines[k].top = y0;
            lines[k].right = r.width - 1;
            lines[k].bottom = y0 + r.height - 1;
            lines[k].next = k + 1 < rendered.size() ? &lines[k + 1] : nullptr;
            y0 += r.height;
        }
    }
    bool LooksLatin() const { return InkLooksLatin(bits.data(), width, height, lines.data()); }
};

enum Look { kClean, kScan200 };

testing::RenderedLine Render(const std::string& text, const std::string& font, Look look,
                             double pt = 11.0) {
    testing::LineStyle style;
    style.fontPath = font;
    style.pointSize = pt;
    if (look == kScan200) {
        style.dpi = 200;
        style.blur = true;
        style.noise = 16;
    }
    return testing::RenderLine(text, style);
}

// Joins the letters of `word` in the (ASCII) line into one shape, as a scan
// running them together does: a bar across their middle rows.
testing::RenderedLine RunTogether(testing::RenderedLine line, const std::string& text,
                                  const std::string& word) {
    const size_t from = text.find(word);
    const auto& a = line.chars.at(from);
    const auto& b = line.chars.at(from + word.size() - 1);
    const int bytes = (line.width + 7) / 8;
    const int mid = (a.top + a.bottom) / 2;
    for (int y = mid; y < mid + 3; ++y)
        for (int x = a.left; x <= b.right; ++x)
            line.bits[static_cast<size_t>(y) * bytes + static_cast<size_t>(x / 8)] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
    return line;
}

// A zigzag from the line's ascenders to its descenders along its whole
// length, touching its letters: a signature or a scrawl over the print.
testing::RenderedLine Scrawled(testing::RenderedLine line) {
    int top = line.height, bottom = -1;
    for (const auto& c : line.chars)
        if (c.right >= c.left) {
            top = std::min(top, c.top);
            bottom = std::max(bottom, c.bottom);
        }
    const int bytes = (line.width + 7) / 8;
    const int span = bottom - top;
    for (int x = 0; x < line.width; ++x) {
        const int phase = x % (2 * span);
        const int y = top + (phase < span ? phase : 2 * span - phase);
        for (int t = 0; t < 2 && y + t <= bottom; ++t)
            line.bits[static_cast<size_t>(y + t) * bytes + static_cast<size_t>(x / 8)] |=
                static_cast<uint8_t>(0x80 >> (x % 8));
    }
    return line;
}

constexpr char kSentence[] = "The parties agree that the hearing shall be held before the judge";
constexpr char kRunTogether[] = "The road was rightly closed; the highway stays open";
constexpr char kChinese[] = "本公司的产品已经通过了国家质量检验中心的全面检测和认证";
constexpr char kChineseHeading[] = "第三章 产品质量检验与年度会员活动";
// Chinese prose with the Latin words of a manual: a fifth and more of its
// glyphs are Chinese characters.
constexpr char kMixed[] = "在 Debian 系统上可以用 apt-get install 命令安装软件包";
constexpr char kLatinWithChinese[] =
    "用 apt-get install 安装 the package, then run systemctl status 检查";

TEST(InkLooksLatin, PlainLatinPrintOnly) {
    const std::string serif = kvtest::latin_serif_font(), sans = kvtest::latin_sans_font();
    const std::string hei = kvtest::cjk_font(), song = kvtest::cjk_song_font();
    const std::string boldSans = kvtest::find_font("DejaVuSans-Bold.ttf");
    ASSERT_FALSE(boldSans.empty());
    const struct {
        const char* what;
        std::vector<testing::RenderedLine> lines;
        bool latin;
    } cases[] = {
        {"a line of prose", {Render(kSentence, serif, kClean)}, true},
        {"a line of prose scanned at 200 dpi", {Render(kSentence, sans, kScan200)}, true},
        {"two lines of prose",
         {Render(kSentence, serif, kClean),
          Render("of the district court in its own", serif, kClean)},
         true},
        {"brackets and a slash",
         {Render("The fee (as in the schedule) is due and/or paid", serif, kClean)},
         true},
        // Each run one shape from ascender to descender, wider than any
        // character.
        {"letters a scan ran together",
         {RunTogether(RunTogether(Render(kRunTogether, serif, kClean), kRunTogether, "ghtly"),
                      kRunTogether, "ghw")},
         true},
        // A pair run together is as wide as a character: one is too many
        // for a line alone, not for the lines of a sample together.
        {"a pair of letters run together",
         {RunTogether(Render(kRunTogether, serif, kClean), kRunTogether, "gh")},
         false},
        {"the same over another line of prose",
         {RunTogether(Render(kRunTogether, serif, kClean), kRunTogether, "gh"),
          Render(kSentence, serif, kClean)},
         true},
        {"two such lines",
         {RunTogether(Render(kRunTogether, serif, kClean), kRunTogether, "gh"),
          RunTogether(Render(kRunTogether, serif, kClean), kRunTogether, "gh")},
         false},
        {"prose under a scrawl", {Scrawled(Render(kSentence, serif, kClean))}, false},
        {"a line without descenders",
         {Render("Each record shall be as noted above", serif, kClean)},
         true},
        {"a bold sans heading without descenders",
         {Render("Second Annual Member Events", boldSans, kClean, 14.0)},
         true},
        {"the same scanned at 200 dpi",
         {Render("Second Annual Member Events", boldSans, kScan200, 14.0)},
         true},
        {"Chinese prose", {Render(kChinese, song, kClean)}, false},
        {"a bold Chinese heading", {Render(kChineseHeading, hei, kClean, 14.0)}, false},
        {"the same scanned at 200 dpi", {Render(kChineseHeading, hei, kScan200, 14.0)}, false},
        {"Chinese prose scanned at 200 dpi", {Render(kChinese, hei, kScan200)}, false},
        {"Chinese prose with Latin words", {Render(kMixed, song, kClean)}, false},
        // Chinese characters reach above and below the x-height band.
        {"Latin words with Chinese characters among them",
         {Render(kLatinWithChinese, song, kClean)},
         false},
        {"the same in Hei scanned at 200 dpi", {Render(kLatinWithChinese, hei, kScan200)}, false},
        {"a Latin line over a Chinese one",
         {Render(kSentence, serif, kClean), Render(kChinese, song, kClean)},
         false},
        // No x-height band to tell them from Chinese: left to the reading.
        {"capitals", {Render("STATEMENT OF INCOME FOR THE YEAR", serif, kClean)}, false},
        {"figures", {Render("1,250.00   3,475.10   12,908.55", serif, kClean)}, false},
        {"a word too short to judge", {Render("Judge", serif, kClean)}, false},
    };
    for (const auto& c : cases) {
        const Stack stack(c.lines);
        EXPECT_EQ(stack.LooksLatin(), c.latin) << c.what;
    }
}

TEST(InkLooksLatin, LinesOutsideTheImageOrNothingToJudge) {
    const Stack stack({Render(kSentence, kvtest::latin_serif_font(), kClean)});
    TextLine outside = stack.lines[0];
    outside.right = stack.width;  // one column past the image
    EXPECT_FALSE(InkLooksLatin(stack.bits.data(), stack.width, stack.height, &outside));
    // A band of paper: no line tall enough to judge.
    TextLine paper{0, 0, stack.width - 1, 2};
    std::vector<uint8_t> blank(stack.bits.size(), 0);
    EXPECT_FALSE(InkLooksLatin(blank.data(), stack.width, stack.height, &paper));
    EXPECT_FALSE(InkLooksLatin(nullptr, stack.width, stack.height, &stack.lines[0]));
}

}  // namespace
}  // namespace glyphcore
