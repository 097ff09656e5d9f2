/*
 * Checks ReadOptions against a table of four typed options and one hand-written entry whose
 * callback gets the value text and accepts or refuses it. Read puts a program name first, where
 * argv[0] would hold it, and points argv into its own copy of the strings, so they outlive the
 * call.
 */
#include "options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace chinese_model {
namespace {

struct Settings {
    std::string out;
    int threads = 3;
    double rate = 0.5;
    bool folds = false;
};

bool Read(std::vector<std::string> args, Settings* s) {
    std::vector<char*> argv = {const_cast<char*>("gen")};
    for (std::string& a : args) argv.push_back(a.data());
    const std::vector<Option> table = {
        TextOption("--out", &s->out),
        IntOption("--threads", &s->threads),
        RealOption("--rate", &s->rate),
        SwitchOption("--folds", &s->folds),
        {"--even", [](const std::string& v) { return std::atoi(v.c_str()) % 2 == 0; }},
    };
    return ReadOptions(static_cast<int>(argv.size()), argv.data(), table);
}

TEST(ReadOptions, SetsWhatEachNameNamesAndKeepsTheRest) {
    Settings s;
    // --threads is given twice and --folds takes a value, 1 here; --rate is never named, so it
    // keeps its default of 0.5.
    ASSERT_TRUE(Read({"--threads", "8", "--out", "m.bin", "--folds", "1", "--threads", "2"}, &s));
    EXPECT_EQ(s.out, "m.bin");
    EXPECT_EQ(s.threads, 2);  // the last one given
    EXPECT_TRUE(s.folds);
    EXPECT_EQ(s.rate, 0.5);
    // The same Settings are read again, so a value of 0 clears the switch the first read set.
    ASSERT_TRUE(Read({"--rate", "0.04", "--folds", "0"}, &s));
    EXPECT_EQ(s.rate, 0.04);
    EXPECT_FALSE(s.folds);
}

TEST(ReadOptions, RefusesUnknownNamesMissingValuesAndRefusedValues) {
    const struct {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"unknown name", {"--output", "m.bin"}},
        {"value missing", {"--out", "m.bin", "--threads"}},
        {"value refused", {"--even", "3"}},
        {"bare value", {"m.bin"}},
    };
    for (const auto& c : cases) {
        Settings s;
        // A bare value fails because every argument must begin with a known name.
        EXPECT_FALSE(Read(c.args, &s)) << c.what;
    }
    Settings s;
    EXPECT_TRUE(Read({"--even", "4"}, &s));
    EXPECT_TRUE(Read({}, &s));
}

}  // namespace
}  // namespace chinese_model
