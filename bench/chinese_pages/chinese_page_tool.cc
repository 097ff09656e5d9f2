// Reads a page image (binary PGM or PBM), lays it out and recognises it with
// glyphcore, prints the text (UTF-8) on stdout and the thread CPU time of
// each stage on stderr.
//
//   chinese_page_tool [--english|--mixed] [--region] [--big5] [--orient] [--truth FILE] IMAGE
//
// --english reads with the Latin recogniser alone (English); --mixed with the
// Chinese recogniser and English beside it, as the SDK sets the engine; --region reads
// every laid-out block with OcrRecognizeRegion instead of OcrRecognizeBoxes;
// --orient tests the orientation first; --truth prints the character error
// rate against a UTF-8 text file.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "glyphcore.h"
#include "page_fixture.h"

namespace {

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Binary PGM (P5, 8 bit) as grey, or PBM (P4) expanded to grey.
bool ReadImage(const std::string& path, std::vector<uint8_t>* grey, int* w, int* h) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string magic;
    in >> magic;
    auto skip = [&in]() {
        while (in >> std::ws && in.peek() == '#') {
            std::string line;
            std::getline(in, line);
        }
    };
    skip();
    in >> *w;
    skip();
    in >> *h;
    int maxval = 1;
    if (magic == "P5") {
        skip();
        in >> maxval;
    }
    in.get();
    if (*w <= 0 || *h <= 0) return false;
    grey->assign(static_cast<size_t>(*w) * *h, 255);
    if (magic == "P5" && maxval == 255) {
        in.read(reinterpret_cast<char*>(grey->data()), static_cast<std::streamsize>(grey->size()));
        return static_cast<bool>(in);
    }
    if (magic == "P4") {
        const int rowBytes = (*w + 7) / 8;
        std::vector<uint8_t> row(rowBytes);
        for (int y = 0; y < *h; ++y) {
            in.read(reinterpret_cast<char*>(row.data()), rowBytes);
            for (int x = 0; x < *w; ++x)
                if ((row[x / 8] >> (7 - x % 8)) & 1) (*grey)[static_cast<size_t>(y) * *w + x] = 0;
        }
        return static_cast<bool>(in);
    }
    return false;
}

std::vector<std::vector<uint16_t>> BlockCodes(const OcrBlock& block) {
    std::vector<std::vector<uint16_t>> lines;
    for (int l = 0; l < block.lineCount; ++l) {
        std::vector<uint16_t> codes;
        for (const uint16_t* p = block.lines[l].text; p != nullptr && *p != 0; ++p)
            codes.push_back(*p);
        lines.push_back(codes);
    }
    return lines;
}

void AppendUtf8(uint32_t c, std::string* out) {
    if (c < 0x80) {
        *out += static_cast<char>(c);
    } else if (c < 0x800) {
        *out += static_cast<char>(0xC0 | (c >> 6));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        *out += static_cast<char>(0xE0 | (c >> 12));
        *out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        *out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Latin codes: ASCII and Latin-1 as they stand, the few symbols the writer
// maps (euro, per mille, yen, numero) as Unicode; lines end with a newline.
std::string LatinToUtf8(const std::vector<std::vector<uint16_t>>& lines) {
    std::string out;
    for (const auto& line : lines) {
        for (uint16_t code : line) AppendUtf8(code >= 0x80 && code < 0xA0 ? '?' : code, &out);
        out += '\n';
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    bool region = false, big5 = false, orient = false, english = false, mixed = false;
    std::string truthPath, imagePath;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--english") == 0) {
            english = true;
        } else if (std::strcmp(argv[i], "--mixed") == 0) {
            mixed = true;
        } else if (std::strcmp(argv[i], "--region") == 0) {
            region = true;
        } else if (std::strcmp(argv[i], "--big5") == 0) {
            big5 = true;
        } else if (std::strcmp(argv[i], "--orient") == 0) {
            orient = true;
        } else if (std::strcmp(argv[i], "--truth") == 0 && i + 1 < argc) {
            truthPath = argv[++i];
        } else {
            imagePath = argv[i];
        }
    }
    if (imagePath.empty()) {
        std::fprintf(stderr,
                     "usage: chinese_page_tool [--english|--mixed] [--region] [--big5] [--orient] "
                     "[--truth FILE] "
                     "IMAGE.pgm|IMAGE.pbm\n");
        return 2;
    }
    std::vector<uint8_t> grey;
    int w = 0, h = 0;
    if (!ReadImage(imagePath, &grey, &w, &h)) {
        std::fprintf(stderr, "cannot read %s (binary PGM or PBM expected)\n", imagePath.c_str());
        return 1;
    }
    const int kind = big5 ? OCR_KIND_CHINESE_BIG5 : OCR_KIND_CHINESE_GB;
    OcrEngine* engine = nullptr;
    int kinds[] = {english ? OCR_LATIN_ENGLISH : kind, mixed ? OCR_LATIN_ENGLISH : OCR_KINDS_END,
                   OCR_KINDS_END};
    auto toUtf8 = [english, kind](const OcrBlock& b) {
        return english ? LatinToUtf8(BlockCodes(b))
                       : glyphcore::pages::CodesToUtf8(BlockCodes(b), kind);
    };
    if (OcrCreate(&engine, nullptr) != 0 || OcrSetKinds(engine, kinds) != 0) return 1;
    const double t0 = CpuSeconds();
    PackedBitmap* page = nullptr;
    OcrLayoutBox* boxes = nullptr;
    int count = 0;
    int rc = OcrLayoutPage(engine, grey.data(), w, h, 1, 1, 0, &page, &boxes, &count);
    const double t1 = CpuSeconds();
    if (rc != 0) {
        std::fprintf(stderr, "layout: %d\n", rc);
        OcrDestroy(engine);
        return 1;
    }
    std::string text;
    int orientation = 0;
    if (!region) {
        OcrBlock* blocks = nullptr;
        rc = OcrRecognizeBoxes(engine, page, orient ? 1 : 0, 0, boxes, &count, &blocks,
                               &orientation, nullptr);
        if (rc == 0)
            for (int b = 0; b < count; ++b) text += toUtf8(blocks[b]);
        OcrFreeBlocks(blocks, count);
    } else {
        // Each block of the laid-out page read as a region of the 1-bit page.
        const int pw = (page[0] << 8) | page[1], ph = (page[2] << 8) | page[3];
        const int rowBytes = (pw + 7) / 8;
        std::vector<uint8_t> kind0(page + 4, page + 4 + static_cast<size_t>(rowBytes) * ph);
        for (uint8_t& b : kind0) b = static_cast<uint8_t>(~b);  // kind 0: 0 is ink
        for (int i = 0; i < count && rc == 0; ++i) {
            OcrRegion r{boxes[i].left,
                        boxes[i].top,
                        boxes[i].right,
                        boxes[i].bottom,
                        boxes[i].direction,
                        0,
                        0};
            OcrBlock* block = nullptr;
            int o = 0;
            rc = OcrRecognizeRegion(engine, kind0.data(), pw, ph, 0, r, orient ? 1 : 0, &block, &o,
                                    nullptr);
            if (rc == 0 && block != nullptr) text += toUtf8(*block);
            if (o != 0) orientation = o;
            OcrFreeBlocks(block, 1);
        }
    }
    const double t2 = CpuSeconds();
    OcrFree(page);
    OcrFree(boxes);
    OcrDestroy(engine);
    if (rc != 0) {
        std::fprintf(stderr, "recognition: %d\n", rc);
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fprintf(stderr,
                 "blocks %d  orientation %d  layout %.3f s  recognition %.3f s  total %.3f s\n",
                 count, orientation, t1 - t0, t2 - t1, t2 - t0);
    if (!truthPath.empty()) {
        std::ifstream in(truthPath);
        std::stringstream ss;
        ss << in.rdbuf();
        std::fprintf(stderr, "CER %.2f %%\n", glyphcore::pages::CharacterErrorRate(ss.str(), text));
    }
    return 0;
}
