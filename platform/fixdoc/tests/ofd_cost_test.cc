// What reading an OFD document costs, counted rather than timed: the exports
// built into the test with libzip's open and entry reads wrapped (-Wl,--wrap),
// so every package open and every part read is seen.
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <map>
#include <string>

#include "fixdoc/fixdoc.h"
#include "ofd_test_files.h"

namespace {
int opens = 0;
int reads = 0;
}  // namespace

extern "C" {
zip_t* __real_zip_open(const char* path, int flags, int* error);
zip_file_t* __real_zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags);

zip_t* __wrap_zip_open(const char* path, int flags, int* error) {
    ++opens;
    return __real_zip_open(path, flags, error);
}
zip_file_t* __wrap_zip_fopen_index(zip_t* archive, zip_uint64_t index, zip_flags_t flags) {
    ++reads;
    return __real_zip_fopen_index(archive, index, flags);
}
}

namespace ofdcost {

using kvtest::TempDir;
using ofdtest::Wide;

// A package whose Document.xml lists `pages` pages sharing one content part
// and one image.
std::string Package(int pages, const std::string& jpeg) {
    std::string list;
    for (int i = 0; i < pages; ++i)
        list += "<Page ID=\"" + std::to_string(10 + i) + "\" BaseLoc=\"Pages/P/Content.xml\"/>";
    return ofdtest::MakeZip({
        {"OFD.xml", "<OFD><DocBody><DocRoot>Doc_0/Document.xml</DocRoot></DocBody></OFD>"},
        {"Doc_0/Document.xml",
         "<Document><CommonData><DocumentRes>Res.xml</DocumentRes>"
         "</CommonData><Pages>" +
             list + "</Pages></Document>"},
        {"Doc_0/Res.xml",
         "<Res BaseLoc=\"Media\"><MultiMedias><MultiMedia ID=\"7\">"
         "<MediaFile>p.jpg</MediaFile></MultiMedia></MultiMedias></Res>"},
        {"Doc_0/Pages/P/Content.xml",
         "<Page><Content><Layer ID=\"2\"><ImageObject ID=\"3\" ResourceID=\"7\"/></Layer>"
         "</Content></Page>"},
        {"Doc_0/Media/p.jpg", jpeg},
    });
}

TEST(OfdCostTest, EveryPageOfADocumentReadsThePackageOnce) {
    TempDir dir;
    const std::string jpeg = ofdtest::MakeJpeg(8, 8);
    const std::string path = dir.file("doc.ofd");
    const std::string folder = dir.file("img");
    std::filesystem::create_directory(folder);
    constexpr int kPages = 200;
    kvtest::write_text(path, Package(kPages, jpeg));
    opens = reads = 0;
    ASSERT_EQ(LibOfdPageCount(Wide(path).c_str()), kPages);
    for (int i = 0; i < kPages; ++i) {
        char16_t name[OFD_IMAGE_NAME_CHARS] = {};
        ASSERT_EQ(LibOfdExtractPageImage(Wide(path).c_str(), Wide(folder).c_str(), i, name), OFD_OK)
            << i;
        ASSERT_EQ(std::u16string(name), u"p.jpg");
    }
    EXPECT_EQ(kvtest::read_file(folder + "/p.jpg"), jpeg);
    EXPECT_EQ(opens, 1);
    // OFD.xml, Document.xml, the content and resource parts once, the image per page.
    EXPECT_EQ(reads, 4 + kPages);

    // Once the last page is read the package is let go, and a package
    // written over the same path is read afresh.
    kvtest::write_text(path, Package(3, jpeg));
    EXPECT_EQ(LibOfdPageCount(Wide(path).c_str()), 3);
    EXPECT_EQ(opens, 2);
    kvtest::write_text(path, Package(5, jpeg));
    EXPECT_EQ(LibOfdPageCount(Wide(path).c_str()), 5);
    EXPECT_EQ(opens, 3);
}

TEST(OfdCostTest, DocumentsOfMoreThanTheMostPagesAreRefused) {
    TempDir dir;
    const std::string jpeg = ofdtest::MakeJpeg(8, 8);
    const std::string folder = dir.path().string();
    struct Case {
        int pages, count, extract;
    } cases[] = {{OFD_MAX_PAGES, OFD_MAX_PAGES, OFD_OK},
                 {OFD_MAX_PAGES + 1, OFD_TOO_LARGE, OFD_TOO_LARGE}};
    for (const Case& c : cases) {
        const std::string path = dir.file(std::to_string(c.pages) + ".ofd");
        kvtest::write_text(path, Package(c.pages, jpeg));
        EXPECT_EQ(LibOfdPageCount(Wide(path).c_str()), c.count) << c.pages;
        char16_t name[OFD_IMAGE_NAME_CHARS] = {};
        EXPECT_EQ(LibOfdExtractPageImage(Wide(path).c_str(), Wide(folder).c_str(), 0, name),
                  c.extract)
            << c.pages;
    }
}

}  // namespace ofdcost
