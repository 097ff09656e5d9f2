// The generator is deterministic, and the committed model reads rendered
// characters of a training font and centres its projections on 128.
#include "generator.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "glyphcore_chinese/classify.h"
#include "glyphcore_chinese/features.h"
#include "glyphcore_chinese/model.h"
#include "kvtest/environment.h"
#include "refine.h"
#include "render.h"

namespace chinese_model {
namespace {

const char kFonts[] = "/usr/share/fonts/truetype/";

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

GeneratorConfig TinyConfig(const std::string& dir, const std::string& out) {
    // Small opencc tables written here; the word list is the installed one.
    std::ofstream(dir + "/ts.txt") << "\xE5\x9C\x8B\t\xE5\x9B\xBD\n";  // 國 -> 国
    std::ofstream(dir + "/st.txt") << "\xE5\x9B\xBD\t\xE5\x9C\x8B\n";  // 国 -> 國
    GeneratorConfig cfg;
    cfg.output = out;
    cfg.tsCharacters = dir + "/ts.txt";
    cfg.stCharacters = dir + "/st.txt";
    cfg.jiebaDict = "/usr/lib/python3/dist-packages/jieba/dict.txt";
    cfg.cjkFonts = {ParseFontChoice(std::string(kFonts) + "wqy/wqy-microhei.ttc:0=hei-microhei")};
    cfg.latinFonts = {ParseFontChoice(std::string(kFonts) + "dejavu/DejaVuSans.ttf")};
    cfg.templateFont = ParseFontChoice(std::string(kFonts) + "dejavu/DejaVuSans.ttf");
    cfg.templateFont2 =
        ParseFontChoice(std::string(kFonts) + "liberation2/LiberationSerif-Regular.ttf");
    cfg.threads = 2;
    cfg.variants = 1;
    cfg.classLimit = 12;
    cfg.clusterRounds = 2;
    cfg.warpPermille = 100;  // refinement has its own test below
    return cfg;
}

TEST(GenerateModel, SameInputsGiveSameBytes) {
    // A private folder, so that parallel test runs never share files.
    const kvtest::TempDir scratch("chinese_model");
    const std::string dir = scratch.path().string();
    ASSERT_FALSE(dir.empty());
    const std::string a = dir + "/model_a.bin", b = dir + "/model_b.bin";
    GeneratorConfig cfg = TinyConfig(dir, a);
    ASSERT_EQ(GenerateModel(cfg), "");
    cfg.output = b;
    cfg.threads = 1;  // the partition of the work, not the thread count, fixes the sums
    ASSERT_EQ(GenerateModel(cfg), "");
    const std::vector<uint8_t> first = ReadFile(a), second = ReadFile(b);
    ASSERT_EQ(first.size(), glyphcore::ChineseModelLayout().total);
    EXPECT_TRUE(first == second);
    // A prototype queried gives its own class at distance 0.
    glyphcore::ChineseModel model;
    ASSERT_EQ(glyphcore::BindChineseModel(first.data(), first.size(), &model), 0);
    uint16_t ids[10], dist[10], folded[10];
    for (int p : {0, 777, 19469}) {
        ASSERT_EQ(
            glyphcore::ClassifyChineseGlyph(&model, model.prototypes + p * 64, ids, dist, folded),
            0);
        EXPECT_EQ(ids[0], model.classMap[p]);
        EXPECT_EQ(dist[0], 0);
    }
}

TEST(BuiltinModel, ReadsRenderedCharactersAndCentresProjections) {
    Renderer r;
    ASSERT_EQ(r.Open({ParseFontChoice(std::string(kFonts) + "wqy/wqy-microhei.ttc:0")}), "");
    const glyphcore::ChineseModel& model = glyphcore::BuiltinChineseModel();
    // 中 is looked up; a lone horizontal stroke (一) is left out, as it reads
    // as well as '_' or '-' without its line.
    int zhong = -1;
    for (int id = 0; id < glyphcore::kCodeTableCount && zhong < 0; ++id)
        if (model.unicode[id] == 0x4E2D) zhong = id;
    const std::pair<uint32_t, int> chars[] = {{0x4E2D, -1},   {0x5E74, 1953}, {0x4E8C, 657},
                                              {0x5341, 2457}, {0x65E5, 2308}, {0x5B50, 3716},
                                              {0x7AF9, 3652}, {0x554A, 0}};
    double sum = 0;
    int bytes = 0;
    for (auto [cp, id] : chars) {
        Degradation d;
        d.pixelSize = 48;
        GlyphImage img;
        ASSERT_TRUE(r.Render(0, cp, d, &img));
        uint8_t grid[glyphcore::kGridBytes], vec[64];
        ASSERT_EQ(glyphcore::NormalizeGlyph(grid, img.pixels.data(), img.width, img.height), 1);
        glyphcore::GlyphToVector(&model, grid, vec);
        uint16_t ids[10], dist[10], folded[10];
        ASSERT_EQ(glyphcore::ClassifyChineseGlyph(&model, vec, ids, dist, folded), 0);
        EXPECT_EQ(ids[0], id < 0 ? zhong : id) << std::hex << cp;
        for (uint8_t v : vec) sum += v;
        bytes += 64;
    }
    EXPECT_NEAR(sum / bytes, 128.0, 8.0);
}

// Two classes whose renderings straddle the middle: the prototypes start on
// the wrong side of some renderings, and refinement moves them apart unless
// the classes count as one answer.
TEST(RefinePrototypes, MovesPrototypesTowardsTheirRenderings) {
    std::vector<uint8_t> vectors;
    std::vector<uint16_t> classes;
    for (int i = 0; i < 40; ++i) {
        std::array<uint8_t, 64> v{};
        v.fill(100);
        v[0] = static_cast<uint8_t>(90 + i);  // class 0: 90..109, class 1: 110..129
        vectors.insert(vectors.end(), v.begin(), v.end());
        classes.push_back(i < 20 ? 0 : 1);
    }
    std::vector<std::array<uint8_t, 64>> start(2);
    start[0].fill(100);
    start[1].fill(100);
    start[0][0] = 112;  // nearer than class 1's to the renderings 110..118 of class 1
    start[1][0] = 125;
    const std::vector<uint16_t> protoClasses = {0, 1};
    auto wrong = [&](const std::vector<std::array<uint8_t, 64>>& p) {
        int n = 0;
        for (int i = 0; i < 40; ++i) {
            const int x = vectors[i * 64];
            const int nearer = std::abs(x - p[0][0]) <= std::abs(x - p[1][0]) ? 0 : 1;
            n += nearer != classes[i];
        }
        return n;
    };
    RefineConfig cfg;
    cfg.threads = 2;
    cfg.epochs = 6;
    cfg.rate = 0.1;
    cfg.window = 0.2;
    std::ostringstream report;
    auto moved = start, again = start;
    RefinePrototypes(
        cfg, vectors, classes, [](int a, int b) { return a == b; }, &moved, protoClasses, report);
    cfg.threads = 1;  // same bytes whatever the thread count
    RefinePrototypes(
        cfg, vectors, classes, [](int a, int b) { return a == b; }, &again, protoClasses, report);
    EXPECT_EQ(moved, again);
    EXPECT_EQ(wrong(start), 9);
    EXPECT_LT(wrong(moved), wrong(start));
    EXPECT_LT(moved[0][0], start[0][0]);

    auto kept = start;
    RefinePrototypes(
        cfg, vectors, classes, [](int, int) { return true; }, &kept, protoClasses, report);
    EXPECT_EQ(kept, start);
    // Class 1's renderings nearer class 0's prototype are all contested.
    const std::vector<int> contested = ContestedRenderings(
        cfg, vectors, classes, [](int a, int b) { return a == b; }, start, protoClasses);
    ASSERT_EQ(contested.size(), 2u);
    EXPECT_GT(contested[0], 0);
    EXPECT_GE(contested[1], 9);
}

TEST(Renderer, WarpMovesPartsButNoWarpChangesNothing) {
    Renderer r;
    ASSERT_EQ(r.Open({ParseFontChoice(std::string(kFonts) + "wqy/wqy-microhei.ttc:0")}), "");
    Degradation plain;
    plain.pixelSize = 48;
    GlyphImage a, b, c;
    ASSERT_TRUE(r.Render(0, 0x6797, plain, &a));  // 林: two halves side by side
    Degradation zero = plain;
    zero.warpPhaseX = 90;  // a phase alone warps nothing
    ASSERT_TRUE(r.Render(0, 0x6797, zero, &b));
    EXPECT_EQ(a.pixels, b.pixels);
    Degradation warped = plain;
    warped.warpX = 150;
    ASSERT_TRUE(r.Render(0, 0x6797, warped, &c));
    EXPECT_NE(a.pixels, c.pixels);
    // The ink still spans about the same width: the warp is a smooth,
    // monotone map of one period, not a scale.
    glyphcore::InkBox boxA{}, boxC{};
    ASSERT_EQ(glyphcore::FindInkBox(a.pixels.data(), a.width, a.height, &boxA), 0);
    ASSERT_EQ(glyphcore::FindInkBox(c.pixels.data(), c.width, c.height, &boxC), 0);
    EXPECT_NEAR(boxC.width, boxA.width, 48 * 0.15);
}

}  // namespace
}  // namespace chinese_model
