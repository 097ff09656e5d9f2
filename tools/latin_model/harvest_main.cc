// latin_harvest: real glyphs with known labels for the Latin model (see
// README.md). Reads the training half of the real sets whose text is placed
// (journal lines, one per image; receipt lines with their boxes; form words
// with theirs), reads every line or word with the Latin reader of the model
// given, aligns the glyphs read with the true text and writes the glyphs whose
// label the alignment vouches for, cropped to their ink, in a fixed order.
//
// usage: latin_harvest --data DIR --model FILE --out FILE [--sets uw3,sroie,funsd]
//                      [--half 0|1] [--threads N] [--report FILE]
#include <json/json.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "crop.h"
#include "glyphcore.h"
#include "harvest.h"
#include "image/image_files.h"
#include "model_from_file.h"
#include "options.h"
#include "tall_components.h"

namespace fs = std::filesystem;

namespace {

using latin_model::RealGlyph;

// The sets, numbered as the glyph file's source byte.
const char* const kSets[] = {"uw3", "sroie", "funsd"};

// A line or word with its place on the image (inclusive) and its text.
struct Item {
    int left, top, right, bottom;
    std::string text;
};

struct Page {
    int source;
    fs::path image, truth;
};

struct Grey {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

bool LoadGrey(const fs::path& path, Grey* out) {
    uint8_t* pixels = nullptr;
    int w = 0, h = 0, kind = 1, dpi = 300;
    if (LoadImageFile(&pixels, &w, &h, &kind, &dpi, path.c_str()) != 0 || pixels == nullptr) {
        std::free(pixels);
        return false;
    }
    out->width = w;
    out->height = h;
    out->pixels.resize(static_cast<size_t>(w) * h);
    for (size_t at = 0; at < out->pixels.size(); ++at) {
        if (kind == 2) {
            const uint8_t* p = pixels + 3 * at;
            out->pixels[at] = static_cast<uint8_t>((299 * p[0] + 587 * p[1] + 114 * p[2]) / 1000);
        } else if (kind == 1) {
            out->pixels[at] = pixels[at];
        } else {
            out->pixels[at] = (pixels[at / 8] >> (7 - at % 8)) & 1 ? 255 : 0;
        }
    }
    std::free(pixels);
    return true;
}

std::string ReadText(const fs::path& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Receipt lines: x1,y1,...,x4,y4,text; the text may hold commas.
std::vector<Item> ReceiptItems(const std::string& csv) {
    std::vector<Item> items;
    std::istringstream in(csv);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        int v[8];
        size_t at = 0;
        bool ok = true;
        for (int k = 0; k < 8 && ok; ++k) {
            const size_t comma = line.find(',', at);
            ok = comma != std::string::npos;
            if (ok) v[k] = std::atoi(line.substr(at, comma - at).c_str());
            at = comma + 1;
        }
        if (!ok) continue;
        Item it{std::min({v[0], v[2], v[4], v[6]}), std::min({v[1], v[3], v[5], v[7]}),
                std::max({v[0], v[2], v[4], v[6]}), std::max({v[1], v[3], v[5], v[7]}),
                line.substr(at)};
        items.push_back(it);
    }
    return items;
}

// Form words; logos ("<unk>") and empty words have no text to learn from.
std::vector<Item> FormItems(const std::string& json) {
    std::vector<Item> items;
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::string errors;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    if (!reader->parse(json.data(), json.data() + json.size(), &root, &errors)) return items;
    for (const Json::Value& segment : root["document"])
        for (const Json::Value& word : segment["words"]) {
            const std::string text = word["text"].asString();
            const Json::Value& box = word["box"];
            if (text.empty() || text.find("<unk>") != std::string::npos || box.size() != 4)
                continue;
            items.push_back({box[0].asInt(), box[1].asInt(), box[2].asInt(), box[3].asInt(), text});
        }
    return items;
}

// The pages of a set in name order (the bench's order), one half of them.
std::vector<Page> ListPages(const fs::path& folder, int source, int half) {
    const std::string ext = source == 1 ? ".jpg" : ".png";
    std::vector<fs::path> images;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        if (e.is_regular_file() && e.path().extension() == ext) images.push_back(e.path());
    std::sort(images.begin(), images.end());
    std::vector<Page> pages;
    for (size_t i = 0; i < images.size(); ++i) {
        if (static_cast<int>(i % 2) != half) continue;
        std::string stem = images[i].string();
        stem.resize(stem.size() - ext.size());
        if (source == 0 && stem.ends_with(".bin")) stem.resize(stem.size() - 4);
        const char* truthExt = source == 0 ? ".gt.txt" : source == 1 ? ".csv" : ".json";
        pages.push_back({source, images[i], stem + truthExt});
    }
    return pages;
}

// 8-connected ink components of a 1-bit image: a label per pixel (-1 paper)
// and the pixel count of each label.
void LabelInk(const uint8_t* bits, int w, int h, std::vector<int>* label, std::vector<int>* size) {
    const int stride = (w + 7) / 8;
    label->assign(static_cast<size_t>(w) * h, -1);
    size->clear();
    std::vector<int> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            const size_t at0 = static_cast<size_t>(y0) * w + x0;
            if ((*label)[at0] >= 0 || !((bits[y0 * stride + x0 / 8] >> (7 - x0 % 8)) & 1)) continue;
            const int id = static_cast<int>(size->size());
            size->push_back(0);
            (*label)[at0] = id;
            stack.assign(1, static_cast<int>(at0));
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                ++(*size)[id];
                const int x = at % w, y = at / w;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const size_t n = static_cast<size_t>(ny) * w + nx;
                        if ((*label)[n] >= 0 || !((bits[ny * stride + nx / 8] >> (7 - nx % 8)) & 1))
                            continue;
                        (*label)[n] = id;
                        stack.push_back(static_cast<int>(n));
                    }
            }
        }
}

struct Tally {
    long items = 0, unread = 0, poor = 0, glyphs = 0, truthChars = 0, touching = 0;
};

// One item read on its own: the place cut out (with `grow` pixels of the
// page around it) onto white paper, read as one line, and the glyphs whose
// label the alignment vouches for cropped from the engine's own 1-bit image.
void HarvestItem(OcrEngine* engine, const Grey& page, const Item& item, int source, int grow,
                 std::vector<RealGlyph>* out, Tally* tally) {
    const std::vector<int> truth = latin_model::TruthCodes(item.text);
    if (truth.empty()) return;
    ++tally->items;
    const int l = std::max(0, item.left - grow), t = std::max(0, item.top - grow);
    const int r = std::min(page.width - 1, item.right + grow),
              b = std::min(page.height - 1, item.bottom + grow);
    if (r - l < 4 || b - t < 4) {
        ++tally->unread;
        return;
    }
    // White paper round the cut: glyphs at an image edge read worse.
    const int pad = std::max(10, b - t + 1);
    Grey cut;
    cut.width = r - l + 1 + 2 * pad;
    cut.height = b - t + 1 + 2 * pad;
    cut.pixels.assign(static_cast<size_t>(cut.width) * cut.height, 255);
    for (int y = t; y <= b; ++y)
        std::copy_n(&page.pixels[static_cast<size_t>(y) * page.width + l], r - l + 1,
                    &cut.pixels[static_cast<size_t>(y - t + pad) * cut.width + pad]);
    const OcrRegion region{0, 0, cut.width - 1, cut.height - 1, 0, 1, 0};
    OcrBlock* block = nullptr;
    int turn = 0;
    if (OcrRecognizeRegion(engine, cut.pixels.data(), cut.width, cut.height, 1, region, 0, &block,
                           &turn, nullptr) != 0 ||
        block == nullptr) {
        ++tally->unread;
        return;
    }
    struct Owned {
        OcrBlock* b;
        ~Owned() { OcrFreeBlocks(b, 1); }
    } owned{block};
    // One line, one box per code, or the boxes cannot be matched to the text.
    if (block->lineCount != 1) {
        ++tally->unread;
        return;
    }
    const OcrLine& line = block->lines[0];
    std::vector<int> read, boxOf;
    int k = 0;
    for (const uint16_t* p = line.text; p != nullptr && *p != 0; ++p, ++k) {
        if (*p == ' ') continue;
        read.push_back(*p < 0x100 ? *p : latin_model::UnicodeToCp1252(*p));
        boxOf.push_back(k);
    }
    if (k != line.boxCount || read.empty()) {
        ++tally->unread;
        return;
    }
    // A reading this far from the text (handwriting, a logo, a cut through
    // another line) vouches for no label.
    if (3 * latin_model::EditDistance(read, truth) > static_cast<int>(truth.size())) {
        ++tally->poor;
        return;
    }
    tally->truthChars += static_cast<long>(truth.size());
    uint8_t* bin = nullptr;
    uint16_t bw = 0, bh = 0;
    if (glyphcore::CropToBinary(&bin, nullptr, cut.pixels.data(), cut.width, cut.height, 1, 0, 0,
                                cut.width - 1, cut.height - 1, 0, &bw, &bh) != 0)
        return;
    glyphcore::StripTallComponents(bin, bw, bh);
    std::vector<int> label, size;
    LabelInk(bin, bw, bh, &label, &size);
    for (const auto& [index, code] : latin_model::AlignedLabels(read, truth)) {
        const OcrCharBox& box = line.boxes[boxOf[index]];
        latin_model::GlyphImage img;
        img.width = std::min<int>(box.right, bw - 1) - std::max(0, box.left) + 1;
        img.height = std::min<int>(box.bottom, bh - 1) - std::max(0, box.top) + 1;
        if (img.width <= 0 || img.height <= 0) continue;
        // A box of a slanted or kerned glyph holds corners of its
        // neighbours: only the components mostly inside the box are its own.
        // A component shared in earnest (two glyphs touching, cut apart by
        // the reader) leaves no crop that is the glyph alone.
        std::map<int, int> inside;
        auto at = [&](int x, int y) {
            return static_cast<size_t>(std::max(0, box.top) + y) * bw + std::max(0, box.left) + x;
        };
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x)
                if (label[at(x, y)] >= 0) ++inside[label[at(x, y)]];
        bool shared = false;
        for (const auto& [id, n] : inside) shared |= 8 * n > size[id] && 8 * n < 7 * size[id];
        if (shared) {
            ++tally->touching;
            continue;
        }
        img.pixels.assign(static_cast<size_t>(img.width) * img.height, 0);
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width; ++x) {
                const int id = label[at(x, y)];
                img.pixels[static_cast<size_t>(y) * img.width + x] =
                    id >= 0 && 2 * inside[id] >= size[id];
            }
        RealGlyph g;
        g.code = code;
        g.source = source;
        if (!latin_model::PackInkBox(img, &g.glyph)) continue;
        out->push_back(std::move(g));
        ++tally->glyphs;
    }
    std::free(bin);
}

void Usage() {
    std::cerr << "usage: latin_harvest --data DIR --model FILE --out FILE "
                 "[--sets uw3,sroie,funsd] [--half 0|1] [--threads N] [--report FILE]\n";
}

}  // namespace

int main(int argc, char** argv) {
    using namespace chinese_model;
    std::string data, model, output, sets = "uw3,sroie,funsd", reportPath;
    int half = 0, threads = 3;
    const std::vector<Option> options = {
        TextOption("--data", &data),         TextOption("--model", &model),
        TextOption("--out", &output),        TextOption("--sets", &sets),
        IntOption("--half", &half),          IntOption("--threads", &threads),
        TextOption("--report", &reportPath),
    };
    if (!ReadOptions(argc, argv, options) || data.empty() || model.empty() || output.empty() ||
        (half != 0 && half != 1)) {
        Usage();
        return 2;
    }
    if (!latin_model::LoadReadingModel(model)) {
        std::cerr << "latin_harvest: cannot read the model " << model << "\n";
        return 1;
    }
    std::vector<Page> pages;
    for (int s = 0; s < static_cast<int>(std::size(kSets)); ++s) {
        if (("," + sets + ",").find(std::string(",") + kSets[s] + ",") == std::string::npos)
            continue;
        const fs::path folder = fs::path(data) / kSets[s];
        if (!fs::is_directory(folder)) {
            std::cerr << "latin_harvest: no folder " << folder << "\n";
            return 1;
        }
        const std::vector<Page> part = ListPages(folder, s, half);
        if (part.empty()) {
            std::cerr << "latin_harvest: no images in " << folder << "\n";
            return 1;
        }
        pages.insert(pages.end(), part.begin(), part.end());
    }
    std::vector<std::vector<RealGlyph>> found(pages.size());
    std::vector<Tally> tallies(pages.size());
    std::vector<uint8_t> failed(pages.size(), 0);
    std::atomic<size_t> next{0};
    std::vector<std::thread> pool;
    for (int t = 0; t < std::max(1, threads); ++t)
        pool.emplace_back([&] {
            OcrEngine* engine = nullptr;
            const int kinds[] = {OCR_LATIN_ENGLISH, OCR_KINDS_END};
            if (OcrCreate(&engine, nullptr) != 0 || OcrSetKinds(engine, kinds) != 0) {
                OcrDestroy(engine);
                for (size_t i = next++; i < pages.size(); i = next++) failed[i] = 1;
                return;
            }
            for (size_t i = next++; i < pages.size(); i = next++) {
                const Page& p = pages[i];
                Grey grey;
                if (!LoadGrey(p.image, &grey)) {
                    failed[i] = 1;
                    continue;
                }
                const std::string text = ReadText(p.truth);
                std::vector<Item> items;
                if (p.source == 0) {
                    items.push_back({0, 0, grey.width - 1, grey.height - 1, text});
                } else {
                    items = p.source == 1 ? ReceiptItems(text) : FormItems(text);
                }
                // Lines cut tight keep their own paper; boxes drawn round
                // printed words may clip a pixel of ink.
                const int grow = p.source == 0 ? 0 : 2;
                for (const Item& item : items)
                    HarvestItem(engine, grey, item, p.source, grow, &found[i], &tallies[i]);
            }
            OcrDestroy(engine);
        });
    for (auto& th : pool) th.join();

    std::ofstream reportFile;
    if (!reportPath.empty()) reportFile.open(reportPath);
    std::ostream& report = reportPath.empty() ? std::cout : reportFile;
    std::vector<RealGlyph> all;
    std::map<int, Tally> bySet;
    std::map<int, std::map<int, long>> codes;  // set -> code -> glyphs
    for (size_t i = 0; i < pages.size(); ++i) {
        if (failed[i]) {
            std::cerr << "latin_harvest: cannot read " << pages[i].image << "\n";
            return 1;
        }
        Tally& s = bySet[pages[i].source];
        s.items += tallies[i].items;
        s.unread += tallies[i].unread;
        s.poor += tallies[i].poor;
        s.glyphs += tallies[i].glyphs;
        s.truthChars += tallies[i].truthChars;
        s.touching += tallies[i].touching;
        for (RealGlyph& g : found[i]) {
            ++codes[g.source][g.code];
            all.push_back(std::move(g));
        }
    }
    for (const auto& [source, s] : bySet) {
        report << kSets[source] << ": " << s.items << " lines or words, " << s.unread
               << " not read as one line, " << s.poor << " read too far from the text; " << s.glyphs
               << " glyphs kept of " << s.truthChars << " true characters\n  by code:";
        for (const auto& [code, n] : codes[source]) report << ' ' << code << ':' << n;
        report << "\n";
    }
    if (!latin_model::WriteRealGlyphs(output, all)) {
        std::cerr << "latin_harvest: cannot write " << output << "\n";
        return 1;
    }
    report << "wrote " << output << ": " << all.size() << " glyphs\n";
    return 0;
}
