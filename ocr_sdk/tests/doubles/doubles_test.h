// The fixture of tests that run the pipeline, page building or output over
// the scripted doubles.
#pragma once

#include <gtest/gtest.h>

#include "doubles/fakes.h"

namespace fake {

// Starts every test from clean scripts and counters, and ends it with every
// block and region the doubles handed out given back.
class DoublesTest : public ::testing::Test {
protected:
    void SetUp() override { ResetAll(); }
    void TearDown() override {
        EXPECT_EQ(Engine().liveBlocks, 0);
        EXPECT_EQ(Seg().liveRegions, 0);
    }
};

}  // namespace fake
