// Each stand-in library exports exactly its listed names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

namespace {

// Runs nm -D --defined-only on the library and keeps the third field of each line that has three
// fields. Lines with fewer fields are skipped, and a popen failure gives an empty set, which then
// fails the comparison.
std::set<std::string> exported_functions(const std::string& library) {
    std::set<std::string> names;
    std::string command = "nm -D --defined-only '" + library + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return names;
    char line[512];
    while (std::fgets(line, sizeof line, pipe) != nullptr) {
        char address[64], kind[8], name[400];
        if (std::sscanf(line, "%63s %7s %399s", address, kind, name) == 3) {
            names.insert(name);
        }
    }
    ::pclose(pipe);
    return names;
}

// KV_SUITE_LIB_DIR must name the directory that holds both built libraries. Comparing exact sets
// fails on an extra export as well as on a missing one.
TEST(SuiteExports, OnlyTheListedNames) {
    const char* dir = std::getenv("KV_SUITE_LIB_DIR");
    ASSERT_NE(dir, nullptr);
    EXPECT_EQ(exported_functions(std::string(dir) + "/libBRXBase.so"),
              (std::set<std::string>{"KVBase_OpenThread", "KVBase_CloseThread"}));
    EXPECT_EQ(exported_functions(std::string(dir) + "/libBRXVersion.so"),
              (std::set<std::string>{"KVVersion_CreateMgr", "KVVersion_DestroyMgr",
                                     "KVVersion_PostInstallInfo", "KVVersion_PostUninstallInfo"}));
}

}  // namespace
