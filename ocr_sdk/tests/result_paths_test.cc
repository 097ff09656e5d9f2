// The text and JSON writers treat what their path names as the other result
// files do: a link is never followed, a FIFO being read is written in place.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "kvtest/environment.h"
#include "kvtest/fifo_reader.h"
#include "kvtest/files.h"
#include "output/output.h"
#include "page/page_records.h"

namespace resultpaths {

namespace fs = std::filesystem;

struct Writer {
    const char* what;
    int (*write)(const Spage*, const char*);
};
const Writer kWriters[] = {{"text", WriteTextFromPages}, {"json", WriteJsonFromPages}};

TEST(ResultPathsTest, ALinkIsNeitherFollowedNorReplaced) {
    for (const Writer& w : kWriters) {
        kvtest::TempDir dir;
        kvtest::write_text(dir / "precious", "precious");
        const std::string link = dir / "result";
        fs::create_symlink(dir / "precious", link);
        const Spage page{};
        w.write(&page, link.c_str());
        EXPECT_TRUE(fs::is_symlink(link)) << w.what;
        EXPECT_EQ(kvtest::read_file(dir / "precious"), "precious") << w.what;
    }
}

TEST(ResultPathsTest, AFifoBeingReadGetsTheResult) {
    for (const Writer& w : kWriters) {
        kvtest::TempDir dir;
        const std::string fifo = dir / "result";
        ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
        const Spage page{};
        kvtest::FifoReader reader(fifo);
        w.write(&page, fifo.c_str());
        const std::string file = dir / "file";
        w.write(&page, file.c_str());
        EXPECT_EQ(reader.Finish(), kvtest::read_file(file)) << w.what;
        EXPECT_EQ(fs::symlink_status(fifo).type(), fs::file_type::fifo) << w.what;
    }
}

}  // namespace resultpaths
