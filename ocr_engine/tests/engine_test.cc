/*
 * Tests SetKinds and ReleaseEngineState against FakeLatin, a counting Latin-state api, so each
 * case can check which recognisers a kinds list selects and that Latin states are created, kept or
 * freed in step. SetKindsTable checks single lists on a fresh engine. The fixtures and plain tests
 * then call SetKinds in sequence, because the result depends on what the engine already holds.
 * Each test calls FakeLatin::Reset first because its counters are static and shared by all tests,
 * and ends with a release so that live returns to 0.
 */
#include "engine.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace glyphcore {
namespace {

// A Latin state stand-in that counts live states and can be told to fail.
struct FakeLatin {
    // Count of states created and not yet destroyed; a release that frees everything brings it
    // back to 0.
    static inline int live = 0;
    static inline int creates = 0;
    static inline int failWith = 0;
    // Language code and count from the latest Create call; -1 means no call since Reset.
    static inline int lastCode = 0, lastCount = -1;
    // *out is cleared before any failure, so a failed create never hands back an old pointer; a
    // nonzero failWith is returned unchanged as the error.
    static int Create(LatinState** out, int code0, int, int, int count) {
        *out = nullptr;
        ++creates;
        lastCode = code0;
        lastCount = count;
        if (failWith != 0) return failWith;
        *out = static_cast<LatinState*>(std::malloc(1));
        ++live;
        return 0;
    }
    static void Destroy(LatinState* s) {
        // A null state is ignored and does not lower live.
        if (s == nullptr) return;
        std::free(s);
        --live;
    }
    // The comma operator zeroes live, creates and failWith, then sets lastCode to 0 and lastCount
    // to -1.
    static void Reset() { live = creates = failWith = 0, lastCode = 0, lastCount = -1; }
};
const LatinStateApi kFake{&FakeLatin::Create, &FakeLatin::Destroy};

// kinds is a -1-terminated list; result is the expected return, and chinese, latin and bound are
// the expected engine fields afterwards.
struct KindsCase {
    std::vector<int> kinds;
    int result;
    int chinese, latin, bound;
};

class SetKindsTable : public ::testing::TestWithParam<KindsCase> {};

TEST_P(SetKindsTable, ChoosesRecognisers) {
    FakeLatin::Reset();
    const KindsCase& c = GetParam();
    OcrEngine e;
    EXPECT_EQ(SetKinds(e, c.kinds.data(), kFake), c.result);
    EXPECT_EQ(e.chineseKind, c.chinese);
    EXPECT_EQ(e.latinCode, c.latin);
    EXPECT_EQ(e.modelBound, c.bound);
    // A Latin state exists exactly when a Latin code was chosen.
    EXPECT_EQ(e.latinState != nullptr, c.latin != 0);
    // The Chinese model points at the built-in model only when the model is bound.
    EXPECT_EQ(e.chineseModel, c.bound ? &BuiltinChineseModel() : nullptr);
    ReleaseEngineState(e, kFake);
    EXPECT_EQ(FakeLatin::live, 0);
}

// Order in a list does not matter ({1,101} and {101,1} agree). Two Chinese kinds, two Latin codes,
// code 113, or a third entry in place of -1 are refused with -1002. In {1,113} the Chinese kind is
// still recorded and bound before the refusal. A lone 0 and an empty list are both accepted and
// select nothing.
INSTANTIATE_TEST_SUITE_P(
    Lists, SetKindsTable,
    ::testing::Values(KindsCase{{1, 101, -1}, 0, 1, 101, 1}, KindsCase{{101, 1, -1}, 0, 1, 101, 1},
                      KindsCase{{2, -1}, 0, 2, 0, 1}, KindsCase{{101, -1}, 0, 0, 101, 0},
                      KindsCase{{112, 2, -1}, 0, 2, 112, 1}, KindsCase{{1, 2, -1}, -1002, 0, 0, 0},
                      KindsCase{{101, 102, -1}, -1002, 0, 0, 0},
                      KindsCase{{113, -1}, -1002, 0, 0, 0}, KindsCase{{1, 113, -1}, -1002, 1, 0, 1},
                      KindsCase{{1, 101, 2}, -1002, 0, 0, 0}, KindsCase{{0, -1}, 0, 0, 0, 0},
                      KindsCase{{-1}, 0, 0, 0, 0}));

// Binding a Chinese kind points every model reference at the compiled-in
// model, descriptor A at its "SCRCHAR10.db" and leaves descriptor B empty.
TEST(SetKinds, ChineseKindBindsTheBuiltinModel) {
    FakeLatin::Reset();
    OcrEngine e;
    const int gb[] = {1, -1};
    ASSERT_EQ(SetKinds(e, gb, kFake), 0);
    const ChineseModel& m = BuiltinChineseModel();
    ASSERT_NE(m.prototypes, nullptr);
    EXPECT_EQ(e.chineseModel, &m);
    EXPECT_EQ(e.prototypeClasses, m.classMap);
    EXPECT_EQ(e.projection, m.projection);
    EXPECT_EQ(e.bigramFirst, m.bigramFirst);
    EXPECT_EQ(e.bigramNext, m.bigramNext);
    EXPECT_EQ(e.prototypes, m.prototypes);
    EXPECT_EQ(e.clusterCentres, m.centres);
    EXPECT_EQ(e.symbolPrototypes, m.symbolPrototypes);
    // Expected sizes of descriptor A as bound from the built-in model.
    EXPECT_EQ(e.secondaryA.prototypeCount, 9636);
    EXPECT_EQ(e.secondaryA.clusterCount, 128);
    EXPECT_EQ(e.secondaryA.prototypes, m.secondaryA.prototypes);
    EXPECT_EQ(e.secondaryA.classIds, m.secondaryA.classIds);
    EXPECT_EQ(e.secondaryA.centres, m.secondaryA.centres);
    EXPECT_EQ(e.secondaryA.clusterEnds, m.secondaryA.clusterEnds);
    ReleaseEngineState(e, kFake);
    // Release clears the model pointers along with the kinds.
    EXPECT_EQ(e.chineseModel, nullptr);
    EXPECT_EQ(e.prototypes, nullptr);
    EXPECT_EQ(e.secondaryA.centres, nullptr);
}

// An engine set to English alone on the counting stand-in; released at the end.
class SetKindsAfterEnglish : public ::testing::Test {
protected:
    static constexpr int kEnglish[] = {101, -1};
    void SetUp() override {
        FakeLatin::Reset();
        ASSERT_EQ(SetKinds(e, kEnglish, kFake), 0);
    }
    void TearDown() override { ReleaseEngineState(e, kFake); }

    OcrEngine e;
};

// English alone is created with a count of 0, and French with a count of 1, since English comes
// along with it.
TEST_F(SetKindsAfterEnglish, EnglishAloneLoadsNoFurtherLanguageAndOthersOne) {
    EXPECT_EQ(FakeLatin::lastCount, 0);
    const int french[] = {103, -1};
    FakeLatin::Reset();
    OcrEngine f;
    ASSERT_EQ(SetKinds(f, french, kFake), 0);
    EXPECT_EQ(FakeLatin::lastCode, 103);
    EXPECT_EQ(FakeLatin::lastCount, 1);
    ReleaseEngineState(f, kFake);
    EXPECT_EQ(FakeLatin::live, 0);
}

TEST_F(SetKindsAfterEnglish, SameLatinCodeAgainMakesNoNewState) {
    // Setting the code already held reuses the state, so creates stays at the 1 from SetUp.
    ASSERT_EQ(SetKinds(e, kEnglish, kFake), 0);
    EXPECT_EQ(FakeLatin::creates, 1);
}

// Without a Chinese kind, a Latin-only engine cannot drop its language.
TEST_F(SetKindsAfterEnglish, LatinOnlyEngineRefusesAnEmptyList) {
    const int none[] = {-1};
    // A fresh engine accepts {-1} (see the table), so this refusal comes from the engine already
    // holding only a Latin code.
    EXPECT_EQ(SetKinds(e, none, kFake), -1002);
    EXPECT_EQ(e.latinCode, 101);
    EXPECT_EQ(FakeLatin::live, 1);
}

// The error from Create is passed through as is. The earlier code and state stay in place and are
// still freed by the release.
TEST_F(SetKindsAfterEnglish, FailedLatinStateKeepsEarlierChoice) {
    LatinState* before = e.latinState;
    FakeLatin::failWith = -1007;
    const int french[] = {103, -1};
    EXPECT_EQ(SetKinds(e, french, kFake), -1007);
    EXPECT_EQ(e.latinCode, 101);
    EXPECT_EQ(e.latinState, before);
    EXPECT_EQ(FakeLatin::live, 1);
    ReleaseEngineState(e, kFake);
    EXPECT_EQ(FakeLatin::live, 0);
}

// Once the Chinese model is bound, later lists still keep the Latin state in
// step with the Latin code.
TEST(SetKinds, AfterBindingLatinStateFollowsTheList) {
    FakeLatin::Reset();
    OcrEngine e;
    const int gb[] = {1, -1}, gbEnglish[] = {1, 101, -1}, gbFrench[] = {103, 1, -1},
              big5[] = {2, -1}, gbBad[] = {1, 113, -1};
    ASSERT_EQ(SetKinds(e, gb, kFake), 0);
    EXPECT_EQ(FakeLatin::live, 0);

    ASSERT_EQ(SetKinds(e, gbEnglish, kFake), 0);  // created
    EXPECT_EQ(e.latinCode, 101);
    EXPECT_EQ(FakeLatin::live, 1);

    ASSERT_EQ(SetKinds(e, gbFrench, kFake), 0);  // replaced
    EXPECT_EQ(e.latinCode, 103);
    EXPECT_EQ(FakeLatin::live, 1);
    // Replacing French for English destroys the old state: two creates, one live.
    EXPECT_EQ(FakeLatin::creates, 2);

    EXPECT_EQ(SetKinds(e, gbBad, kFake), -1002);  // refused, kept
    EXPECT_EQ(e.latinCode, 103);
    EXPECT_EQ(FakeLatin::live, 1);

    // A Chinese-only list drops the Latin code and frees its state but leaves the model bound.
    ASSERT_EQ(SetKinds(e, big5, kFake), 0);  // released
    EXPECT_EQ(e.chineseKind, 2);
    EXPECT_EQ(e.latinCode, 0);
    EXPECT_EQ(e.latinState, nullptr);
    EXPECT_EQ(FakeLatin::live, 0);
    EXPECT_EQ(e.modelBound, 1);
    ReleaseEngineState(e, kFake);
}

TEST(SetKinds, ReleaseFreesHeldStateAndClearsEverything) {
    FakeLatin::Reset();
    OcrEngine e;
    // The cancel callback is set so that the test can check the release clears it too.
    e.cancel = [] { return 0; };
    const int both[] = {2, 105, -1};
    ASSERT_EQ(SetKinds(e, both, kFake), 0);
    ReleaseEngineState(e, kFake);
    EXPECT_EQ(FakeLatin::live, 0);
    EXPECT_EQ(e.chineseKind, 0);
    EXPECT_EQ(e.latinCode, 0);
    EXPECT_EQ(e.modelBound, 0);
    EXPECT_EQ(e.cancel, nullptr);
    EXPECT_EQ(e.secondaryA.prototypeCount, 0);
}

}  // namespace
}  // namespace glyphcore
