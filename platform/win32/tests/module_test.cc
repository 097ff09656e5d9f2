/*
 * Checks the rule that turns a Windows module name into a Linux shared object name. Backslashes
 * become slashes, and a final ".dll" in any case becomes a "lib" prefix plus ".so". A name without
 * an extension also gets "lib" and ".so", while ".so", ".so.N" and other extensions are kept. It
 * then loads the kvtestmod module by several Windows spellings, looks up exports and checks that
 * failures map to Windows error codes. module_file_name is expected to give the executable's path
 * for its own code and an empty string for null.
 */
#include "win32/module.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <unistd.h>

#include "kvtest/environment.h"
#include "kvtest/files.h"

namespace {

using namespace win32;

// Any function in this program resolves to the executable's path. Its folder is where
// libkvtestmod.so is expected to be.
std::string own_folder() {
    std::string self = module_file_name(reinterpret_cast<const void*>(&own_folder));
    return self.substr(0, self.rfind('/'));
}

TEST(Module, NameRule) {
    struct Case {
        const char* windows;
        const char* linux_name;
    } cases[] = {
        {"C:\\Apps\\skanvel.dll", "C:/Apps/libskanvel.so"},
        {"BRXBase.dll", "libBRXBase.so"},
        {"TolvernOCRdetect.DLL", "libTolvernOCRdetect.so"},
        {"/opt/korvo/glyphcore.Dll", "/opt/korvo/libglyphcore.so"},
        {"plain", "libplain.so"},
        {"dir\\sub\\name.v2.dll", "dir/sub/libname.v2.so"},
        {"libtwaindsm.so.2", "libtwaindsm.so.2"},
        {"libtwaindsm.so", "libtwaindsm.so"},
        {"/usr/lib/libx.so.2.0.1", "/usr/lib/libx.so.2.0.1"},
        {"/opt/twain/korvo.ds", "/opt/twain/korvo.ds"},
        {"KORVO.DS", "KORVO.DS"},
        {"name.so.x.dll", "libname.so.x.so"},
        {"solver.dll", "libsolver.so"},
    };
    for (const Case& c : cases) EXPECT_EQ(linux_module_name(c.windows), c.linux_name) << c.windows;
}

TEST(Module, LoadsByWindowsNameAndFindsExports) {
    const std::string folder = own_folder();
    for (const std::string& name :
         {folder + "/kvtestmod.dll", std::string("kvtestmod.dll"), folder + "\\kvtestmod.DLL"}) {
        ModuleHandle module = load_library(name);
        ASSERT_NE(module, nullptr) << name << " " << last_load_error();
        auto answer = reinterpret_cast<int (*)()>(get_proc_address(module, "kvtest_module_answer"));
        ASSERT_NE(answer, nullptr);
        EXPECT_EQ(answer(), 42);
        // The export resolves to the real file, with the lib prefix and .so ending applied.
        EXPECT_EQ(module_file_name(reinterpret_cast<const void*>(answer)),
                  folder + "/libkvtestmod.so");
        EXPECT_EQ(get_proc_address(module, "no_such_export"), nullptr);
        // A missing export sets kErrorProcNotFound.
        EXPECT_EQ(last_load_error(), kErrorProcNotFound);
        EXPECT_TRUE(free_library(module));
    }
    // Freeing null fails.
    EXPECT_FALSE(free_library(nullptr));
}

TEST(Module, LoadFailuresGiveWindowsCodes) {
    kvtest::TempDir dir;
    kvtest::write_text(dir / "libjunk.so", "this is not an ELF object\n");
    kvtest::write_text(dir / "libempty.so", "");
    struct Case {
        std::string name;
        int error;
    } cases[] = {
        {dir / "missing.dll", kErrorModNotFound},
        {"kv_no_such_module.dll", kErrorModNotFound},
        {dir / "junk.dll", kErrorBadExeFormat},
        {dir / "empty.dll", kErrorBadExeFormat},
        {own_folder() + "/kvtestmod_orphan.dll",
         kErrorModNotFound},  // libkvtestmod.so not on its path
    };
    for (const Case& c : cases) {
        EXPECT_EQ(load_library(c.name), nullptr) << c.name;
        EXPECT_EQ(last_load_error(), c.error) << c.name;
    }
    // Without the name rule, the literal "junk.dll" does not exist, so the error is
    // kErrorModNotFound rather than a format error.
    EXPECT_EQ(load_library_path(dir / "junk.dll"), nullptr);  // no name rule here
    EXPECT_EQ(last_load_error(), kErrorModNotFound);
}

TEST(Module, FileNameOfTheProgram) {
    char exe[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    // The name must equal the /proc/self/exe target exactly.
    EXPECT_EQ(module_file_name(reinterpret_cast<const void*>(&own_folder)),
              std::string(exe, static_cast<size_t>(n)));
    EXPECT_EQ(module_file_name(nullptr), "");
}

}  // namespace
