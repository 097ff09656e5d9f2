/*
 * A table-driven test of parse_command_line. In each case the arguments follow an argv[0] that is
 * itself a valid type argument, and the four parsed fields must equal the expected ones. The cases
 * cover overriding, prefixes without '=', unknown or differently spelt options, values holding
 * spaces and shell characters, and empty values.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "upgrade/launcher.h"

namespace {

struct Case {
    const char* name;
    std::vector<std::string> args;  // without the program name
    upgrade::CommandLine expected;
};

TEST(CommandLine, Table) {
    const Case cases[] = {
        {"all four",
         {"-type=upgrade", "-appName=Scanner", "-desc=v2", "-pkgpath=/p/setup"},
         {"upgrade", "Scanner", "v2", "/p/setup"}},
        {"later overrides earlier",
         {"-pkgpath=/first", "-type=x", "-pkgpath=/second", "-type=upgrade"},
         {"upgrade", "", "", "/second"}},
        {"prefix without '=' ignored",
         {"-type", "-appName", "-type=postinstallinfo"},
         {"postinstallinfo", "", "", ""}},
        {"unknown and positional arguments ignored",
         {"upgrade", "--type=x", "-TYPE=y", "-appName=A"},
         {"", "A", "", ""}},
        {"value keeps spaces, '=' and everything after the prefix",
         {"-desc=a = b", "-pkgpath=/dir with space/s;$(x)'.sh"},
         {"", "", "a = b", "/dir with space/s;$(x)'.sh"}},
        {"empty value clears", {"-appName=Scanner", "-appName="}, {"", "", "", ""}},
        {"the program name is never parsed", {}, {"", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // argv[0] is a valid "-type=upgrade" argument, so an empty expected type proves that the
        // program name is skipped.
        std::vector<std::string> storage = {"-type=upgrade"};  // argv[0]
        storage.insert(storage.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        // The pointers point into storage, which must not grow after this loop; the trailing null
        // matches a real argv.
        for (std::string& s : storage) argv.push_back(s.data());
        argv.push_back(nullptr);
        upgrade::CommandLine got =
            upgrade::parse_command_line(static_cast<int>(storage.size()), argv.data());
        EXPECT_EQ(got.type, c.expected.type);
        EXPECT_EQ(got.app_name, c.expected.app_name);
        EXPECT_EQ(got.desc, c.expected.desc);
        EXPECT_EQ(got.pkg_path, c.expected.pkg_path);
    }
}

}  // namespace
