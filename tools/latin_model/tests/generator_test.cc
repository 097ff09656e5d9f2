// The Latin model generator is deterministic whatever the thread count, and
// writes the thirteen databases the engine's loader binds.
#include "generator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/engine/model_file.h"
#include "glyphcore_latin/engine/state.h"
#include "kvtest/environment.h"

namespace latin_model {
namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

constexpr int kClusterSlackPercent = 150;
constexpr double kClusterSlack = kClusterSlackPercent / 100.0;

// One face and one small word list for every language, with enough accented
// letters (and so classes' worth of renderings) for the largest database.
GeneratorConfig SmallConfig(const std::string& dir) {
    const std::string words = dir + "/words.txt";
    std::ofstream(words)
        << "café\nnaïve\nfaçon\nà âge\nbête\nNoël\nîle\nhôtel\noù sûr\n"
           "über schön Mädchen\nstraße\når øl æble\nniño árbol círculo acción útil\n"
           "pão põe\nœuvre ÿ\n";
    GeneratorConfig cfg;
    cfg.fonts = {chinese_model::ParseFontChoice("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")};
    for (int code = 103; code <= 111; ++code) cfg.wordLists[code] = words;
    cfg.refineEpochs = 1;
    cfg.clusterSlack = kClusterSlack;
    cfg.reportPath = dir + "/report.txt";
    return cfg;
}

// Writes the model twice, with two and with one thread; both files' bytes.
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> GenerateTwice(GeneratorConfig cfg,
                                                                    const std::string& dir) {
    cfg.output = dir + "/a.bin";
    cfg.threads = 2;
    EXPECT_EQ(GenerateLatinModel(cfg), "");
    cfg.output = dir + "/b.bin";
    cfg.threads = 1;  // the partition of the work, not the thread count, fixes the sums
    EXPECT_EQ(GenerateLatinModel(cfg), "");
    return {ReadFile(dir + "/a.bin"), ReadFile(dir + "/b.bin")};
}

TEST(GenerateLatinModel, SameInputsGiveSameBytesAndTheLoaderBindsThem) {
    // A private folder, so that parallel test runs never share files.
    const kvtest::TempDir scratch("latin_model");
    const std::string dir = scratch.path().string();
    ASSERT_FALSE(dir.empty());
    GeneratorConfig cfg = SmallConfig(dir);
    cfg.errorShare = 0.3;  // the second, error-weighted prototype pass is deterministic too
    const auto [first, second] = GenerateTwice(cfg, dir);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    const glyphcore::LatinModelFile file{first.data(), first.size()};
    EXPECT_NE(glyphcore::ModelProjection(file), nullptr);
    for (int code = glyphcore::kEnglish; code <= 113; ++code) {
        size_t size = 0;
        const uint8_t* blob = glyphcore::ModelDbBlob(file, code, &size);
        ASSERT_NE(blob, nullptr) << code;
        glyphcore::LatinDbRecord slot{};
        EXPECT_EQ(glyphcore::BindLanguageBlob(&slot, code, blob, size), 0) << code;
    }
    size_t size = 0;
    const uint8_t* english = glyphcore::ModelDbBlob(file, glyphcore::kEnglish, &size);
    glyphcore::LatinDbRecord slot{};
    ASSERT_EQ(glyphcore::BindLanguageBlob(&slot, glyphcore::kEnglish, english, size), 0);
    EXPECT_EQ(slot.classCount, 3770);
    EXPECT_EQ(slot.clusterCount, 128);
    EXPECT_EQ(slot.narrowCount, 182);
    // No cluster holds more than the slack allows over the mean size: the
    // cluster walk lists classes up to a fixed count.
    const int cap = (kClusterSlackPercent * slot.classCount + 100 * slot.clusterCount - 1) /
                    (100 * slot.clusterCount);
    int largest = 0, previousEnd = 0;
    for (int g = 0; g < slot.clusterCount; ++g) {
        int32_t end = 0;  // the blob guarantees no alignment
        std::memcpy(&end, slot.clusterEnds + g, sizeof end);
        largest = std::max(largest, end - previousEnd);
        previousEnd = end;
    }
    EXPECT_EQ(previousEnd, slot.classCount);
    EXPECT_LE(largest, cap);
    EXPECT_GT(largest, 0);
}

TEST(GenerateLatinModel, ExtraScansGuardAndPrintWearGiveSameBytes) {
    const kvtest::TempDir scratch("latin_model_extra");
    const std::string dir = scratch.path().string();
    ASSERT_FALSE(dir.empty());
    GeneratorConfig cfg = SmallConfig(dir);
    cfg.extraScans = 1;
    cfg.extraScanSize = 33;
    cfg.extraScanGuard = 1;
    cfg.extraScansRefine = true;
    cfg.printDamage = 500;  // the wear has a draw stream of its own per rendering
    const auto [first, second] = GenerateTwice(cfg, dir);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == second);
    // The scans were made and went through the guard of every database.
    std::ifstream report(cfg.reportPath);
    std::string line;
    long extra = -1, worn = -1;
    int guarded = 0;
    while (std::getline(report, line)) {
        if (const size_t at = line.find("worn as print: "); at != std::string::npos)
            worn = std::atol(line.c_str() + at + 15);
        if (const size_t at = line.find(" kept ("); at != std::string::npos)
            extra = std::atol(line.c_str() + at + 7);
        guarded += line.find("extra scans in other shapes' ground left out") != std::string::npos;
    }
    EXPECT_GT(extra, 0);
    EXPECT_GT(worn, 0);
    EXPECT_EQ(guarded, 13);
    const glyphcore::LatinModelFile file{first.data(), first.size()};
    size_t size = 0;
    const uint8_t* english = glyphcore::ModelDbBlob(file, glyphcore::kEnglish, &size);
    glyphcore::LatinDbRecord slot{};
    EXPECT_EQ(glyphcore::BindLanguageBlob(&slot, glyphcore::kEnglish, english, size), 0);
}

TEST(ShareBudget, GivesEveryClassOutAndEveryCodeAtLeastOne) {
    struct Case {
        const char* what;
        int classes;
        double share;
        CodeWeights weights, spread;
        std::map<int, int> budget;
    };
    const std::vector<Case> cases = {
        {"no share: the even split's leftover to the most spread code",
         10,
         0,
         {{0.6, 2}, {0.3, 1}, {0.0, 3}},
         {{5, 3}, {2, 1}, {1, 2}},
         {{1, 3}, {2, 3}, {3, 4}}},
        {"half by weight, largest remainder first",
         10,
         0.5,
         {{0.6, 2}, {0.3, 1}, {0.0, 3}},
         {{5, 3}, {2, 1}, {1, 2}},
         {{1, 3}, {2, 6}, {3, 1}}},
        {"no weight anywhere: the share goes round in weight order",
         10,
         0.5,
         {{0, 1}, {0, 2}, {0, 3}},
         {{5, 3}, {2, 1}, {1, 2}},
         {{1, 4}, {2, 3}, {3, 3}}},
        {"a share too large still leaves one each",
         4,
         0.9,
         {{0.9, 3}, {0.1, 1}, {0.0, 2}},
         {{5, 3}, {2, 1}, {1, 2}},
         {{1, 1}, {2, 1}, {3, 2}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ShareBudget({1, 2, 3}, c.classes, c.share, c.weights, c.spread), c.budget)
            << c.what;
}

TEST(PrototypeProperties, EachFaceBehindThePrototypeVotesOnce) {
    // Faces: 0 upright proportional, 1 italic fixed-pitch, 2 italic
    // proportional, 3 upright fixed-pitch.
    const std::vector<FaceTraits> traits = {
        {false, false}, {true, true}, {true, false}, {false, true}};
    struct Case {
        const char* what;
        std::vector<int> renderingFaces;
        uint8_t props;
    };
    const std::vector<Case> cases = {
        {"one face's many renderings do not outvote two other faces",
         {1, 1, 1, 1, 1, 1, 0, 2},
         0x01},
        {"the same against two upright proportional faces", {1, 1, 1, 1, 1, 0, 0, 0}, 0x00},
        {"a class of one face takes its traits", {1, 1, 1}, 0x05},
        {"half the faces is no majority", {0, 2}, 0x00},
        {"fixed-pitch faces in the majority", {3, 1, 0}, 0x04},
        {"italic and fixed-pitch majorities apart", {1, 2, 3}, 0x05},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrototypeProperties(c.renderingFaces, traits), c.props) << c.what;
}

TEST(ReadFaceTraits, StyleFromTheFaceAndItsMetrics) {
    struct Case {
        std::string path;
        bool italic, fixedPitch;
        bool installedByHand;  // not among the build's packages: checked where present
    };
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/",
                      liberation = "/usr/share/fonts/truetype/liberation2/";
    const std::vector<Case> cases = {
        {dejavu + "DejaVuSans.ttf", false, false, false},
        {dejavu + "DejaVuSansMono.ttf", false, true, false},
        {liberation + "LiberationSerif-Italic.ttf", true, false, false},
        {liberation + "LiberationMono-BoldItalic.ttf", true, true, false},
        // Its style names and flags say upright and proportional; its italic
        // angle and advances say otherwise.
        {"/usr/share/fonts/opentype/courier-prime/Courier Prime Italic.otf", true, true, true},
    };
    for (const Case& c : cases) {
        if (!std::ifstream(c.path)) {
            EXPECT_TRUE(c.installedByHand) << "test font missing: " << c.path;
            continue;
        }
        const FaceTraits t = ReadFaceTraits(chinese_model::ParseFontChoice(c.path));
        EXPECT_EQ(t.italic, c.italic) << c.path;
        EXPECT_EQ(t.fixedPitch, c.fixedPitch) << c.path;
    }
}

// A 12 x 8 block of ink with two pixels of paper round it.
GlyphImage InkBlock() {
    GlyphImage img;
    img.width = 16;
    img.height = 12;
    img.pixels.assign(16 * 12, 0);
    for (int y = 2; y < 10; ++y)
        for (int x = 2; x < 14; ++x) img.pixels[y * 16 + x] = 1;
    return img;
}

TEST(ApplyPrintDamage, WearsOnlyTheEdgeItIsAskedTo) {
    const GlyphImage block = InkBlock();
    auto at = [](const GlyphImage& g, int x, int y) { return g.pixels[y * g.width + x]; };
    struct Case {
        const char* name;
        PrintDamage damage;
        int lost, gained;  // pixels of ink turned paper, of paper turned ink
    };
    PrintDamage none, eaten, spread;
    eaten.erodePermille = 1000;
    spread.spreadPermille = 1000;
    const Case cases[] = {
        {"none", none, 0, 0},
        {"edge eaten", eaten, 2 * 12 + 2 * 6, 0},   // the block's rim
        {"ink spread", spread, 0, 2 * 12 + 2 * 8},  // one pixel out on every side, no corners
    };
    for (const Case& c : cases) {
        GlyphImage img = block;
        ApplyPrintDamage(c.damage, &img);
        int lost = 0, gained = 0;
        for (size_t i = 0; i < img.pixels.size(); ++i) {
            lost += block.pixels[i] && !img.pixels[i];
            gained += !block.pixels[i] && img.pixels[i];
        }
        EXPECT_EQ(lost, c.lost) << c.name;
        EXPECT_EQ(gained, c.gained) << c.name;
    }
    // Eaten all along the top and not at all along the bottom: the weight
    // slopes across the ink, not across the paper round it.
    PrintDamage sloped;
    sloped.erodePermille = 500;
    sloped.slopePermille = -1000;
    sloped.slopeVertical = true;
    GlyphImage img = block;
    ApplyPrintDamage(sloped, &img);
    for (int x = 2; x < 14; ++x) EXPECT_EQ(at(img, x, 9), 1) << x;  // the bottom row
    int topKept = 0;
    for (int x = 3; x < 13; ++x) topKept += at(img, x, 2);
    EXPECT_EQ(topKept, 0);
    // Pinholes go through the ink only, at most as many as asked.
    PrintDamage holes;
    holes.pinholes = 5;
    img = block;
    ApplyPrintDamage(holes, &img);
    int lost = 0, gained = 0;
    for (size_t i = 0; i < img.pixels.size(); ++i) {
        lost += block.pixels[i] && !img.pixels[i];
        gained += !block.pixels[i] && img.pixels[i];
    }
    EXPECT_GE(lost, 1);
    EXPECT_LE(lost, 5);
    EXPECT_EQ(gained, 0);
}

TEST(SamplePrintDamage, BoundsCapTheEdgeChancesAndLeaveTheOtherDraws) {
    for (int variant = 0; variant < 100; ++variant) {
        const PrintDamage full = SamplePrintDamage('e', 3, variant, 40, 400, 400);
        const PrintDamage eaten = SamplePrintDamage('e', 3, variant, 40, 200, 0);
        EXPECT_LE(full.erodePermille, 400);
        EXPECT_LE(full.spreadPermille, 400);
        EXPECT_EQ(eaten.spreadPermille, 0) << variant;
        EXPECT_EQ(eaten.erodePermille, full.erodePermille / 2) << variant;
        EXPECT_EQ(eaten.slopePermille, full.slopePermille) << variant;
        EXPECT_EQ(eaten.slopeVertical, full.slopeVertical) << variant;
        EXPECT_EQ(eaten.pinholes, full.pinholes) << variant;
        EXPECT_EQ(eaten.seed, full.seed) << variant;
    }
}

TEST(TakesPrintDamage, RateZeroNeverAndFullAlways) {
    int taken = 0;
    for (int variant = 0; variant < 200; ++variant) {
        EXPECT_FALSE(TakesPrintDamage('a', 0, variant, 0));
        EXPECT_TRUE(TakesPrintDamage('a', 0, variant, 1000));
        taken += TakesPrintDamage('a', 0, variant, 300);
    }
    EXPECT_GT(taken, 0);
    EXPECT_LT(taken, 200);
}

}  // namespace
}  // namespace latin_model
