// Result files and what their path already names: only regular files are
// replaced, FIFOs being read are written in place, anything else is refused
// and left as it was.
#include "outwriter/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "kvtest/environment.h"
#include "kvtest/fifo_reader.h"
#include "kvtest/files.h"

namespace outputfile {

namespace fs = std::filesystem;
using kvtest::TempDir;

std::set<std::string> Names(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

TEST(OutputFileTest, WhatThePathNamesDecidesWhetherItIsWritten) {
    TempDir dir;
    const std::string bytes(100000, 'x');  // more than a pipe holds
    kvtest::write_text(dir / "precious", "precious");
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool written;
        fs::file_type after;
    } cases[] = {
        {"free", [](const std::string&) {}, true, fs::file_type::regular},
        {"regular", [](const std::string& p) { kvtest::write_text(p, "old"); }, true,
         fs::file_type::regular},
        {"link", [&](const std::string& p) { fs::create_symlink(dir / "precious", p); }, false,
         fs::file_type::symlink},
        {"dangling", [&](const std::string& p) { fs::create_symlink(dir / "absent", p); }, false,
         fs::file_type::symlink},
        {"folder", [](const std::string& p) { fs::create_directory(p); }, false,
         fs::file_type::directory},
        {"unread-fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, false,
         fs::file_type::fifo},
    };
    std::set<std::string> expected = {"precious"};
    for (const Case& c : cases) {
        const std::string path = dir / c.name;
        c.make(path);
        expected.insert(c.name);
        EXPECT_EQ(outwriter::WriteOutputFile(path, bytes), c.written) << c.name;
        EXPECT_EQ(fs::symlink_status(path).type(), c.after) << c.name;
        if (c.written) {
            EXPECT_EQ(kvtest::read_file(path), bytes) << c.name;
        }
    }
    EXPECT_EQ(kvtest::read_file(dir / "precious"), "precious");
    // Nothing made but what the cases made: no file of our own left behind,
    // nothing created through the dangling link.
    EXPECT_EQ(Names(dir.path()), expected);
}

TEST(OutputFileTest, AFifoBeingReadIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir / "pipe";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string bytes(300000, 'y');
    kvtest::FifoReader reader(path);
    ASSERT_TRUE(outwriter::WriteOutputFile(path, bytes));
    EXPECT_EQ(reader.Finish(), bytes);
    EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{"pipe"});
}

}  // namespace outputfile
