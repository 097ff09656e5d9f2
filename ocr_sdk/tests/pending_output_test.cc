// Until the OFD writer and the export library are built, their formats fail
// cleanly: nothing is written, the request still succeeds, and standard
// error says why.
#include <gtest/gtest.h>

#include <filesystem>

#include "doubles/fixture.h"
#include "output/output.h"

namespace {

TEST(PendingOutputTest, OfdAndExportFormatsSayTheyAreNotAvailable) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("tolvern_pending_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    for (int32_t code : {kFormatOfd, kFormatDocument, 7}) {
        auto ctx = fake::NewContext(50, 50);
        ASSERT_EQ(BuildPage(ctx.get()), 0);
        const std::string out = (dir / "out").string();
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(WriteContextResult(ctx.get(), out.c_str(), code), 0);
        EXPECT_EQ(WritePagesResult(ctx->page, out.c_str(), code), 0);
        const std::string said = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(said.find("not available"), std::string::npos) << code;
        EXPECT_FALSE(std::filesystem::exists(out)) << code;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
