// Writes the seed corpus of the reader's fuzz target with fixdoc's own writer:
//   fixdoc_make_seeds <folder>
// Seeds: one page with an image and characters, two pages of which one has no
// image, one page without characters. Images are tiny so the seeds stay small.
#include <cstdio>
#include <string>

#include "fixdoc/fixdoc.h"
#include "ofd_test_files.h"

namespace {

int Write(const std::string& path, const std::u16string& image, int pages, int items) {
    char16_t text[] = u"中";
    char16_t latin[] = u"A";
    char16_t font[] = u"simsun";
    OfdTextItem item[2] = {{text, 2.54, 5.08, 2.54, 2.54, font, {0, 0, 0, 255}},
                           {latin, 5.2, 5.08, 1.5, 2.4, font, {0, 0, 0, 255}}};
    OfdPage page[2] = {{209.97, 297.01, const_cast<char16_t*>(image.c_str()), item, items, 0},
                       {100, 50, nullptr, item, 1, 0}};
    char header[28] = {};
    int32_t kind = 2;
    OfdDocument document = {header, page, pages, {0, 0}, &kind};
    return LibOfdMakeOfd(&document, ofdtest::Wide(path).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    kvtest::TempDir work;
    kvtest::write_text(work.file("p.jpg"), ofdtest::MakeJpeg(8, 8));
    const std::u16string image = ofdtest::Wide(work.file("p.jpg"));
    const bool ok = Write(folder + "/one_page.ofd", image, 1, 2) == OFD_WRITTEN &&
                    Write(folder + "/two_pages.ofd", image, 2, 2) == OFD_WRITTEN &&
                    Write(folder + "/no_text.ofd", image, 1, 0) == OFD_WRITTEN;
    return ok ? 0 : 1;
}
