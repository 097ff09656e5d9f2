// Small capitals read as capitals on a page without running text.
#include "pipeline/small_capitals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A line given as its text and, per character, the height of its box: 'T' a
// capital or an ascender (25 px), 'x' the x band (18 px), 'm' a mark (5 px).
struct SizedLine {
    const char* text;
    const char* heights;
};

int32_t HeightOf(char h) { return h == 'T' ? 25 : h == 'x' ? 18 : 5; }

OcrBlock* SizedBlock(const std::vector<SizedLine>& lines) {
    auto* block = static_cast<OcrBlock*>(std::calloc(1, sizeof(OcrBlock)));
    block->lines = static_cast<OcrLine*>(std::calloc(lines.size(), sizeof(OcrLine)));
    block->lineCount = static_cast<int32_t>(lines.size());
    for (size_t l = 0; l < lines.size(); ++l) {
        const std::string text = lines[l].text, heights = lines[l].heights;
        OcrLine& line = block->lines[l];
        line.text = static_cast<uint16_t*>(std::calloc(text.size() + 1, sizeof(uint16_t)));
        line.boxes = static_cast<OcrCharBox*>(std::calloc(text.size() + 1, sizeof(OcrCharBox)));
        for (size_t i = 0; i < text.size(); ++i) {
            line.text[i] = static_cast<uint8_t>(text[i]);
            const int32_t x = static_cast<int32_t>(10 * i);
            line.boxes[i] = OcrCharBox{x, 40 - HeightOf(heights[i]), x + 8, 39};
        }
        line.boxCount = static_cast<int32_t>(text.size());
    }
    return block;
}

std::string PageText(const std::vector<OcrBlock*>& blocks) {
    std::string s;
    for (const OcrBlock* b : blocks) {
        if (b == nullptr) continue;
        for (int32_t l = 0; l < b->lineCount; ++l) {
            if (!s.empty()) s += '|';
            for (const uint16_t* c = b->lines[l].text; *c != 0; ++c) s += static_cast<char>(*c);
        }
    }
    return s;
}

void FreeSizedBlock(OcrBlock* block) {
    if (block == nullptr) return;
    for (int32_t l = 0; l < block->lineCount; ++l) {
        std::free(block->lines[l].text);
        std::free(block->lines[l].boxes);
    }
    std::free(block->lines);
    std::free(block);
}

TEST(SmallCapitals, OnlyAPageWithoutRunningTextReadsInCapitals) {
    const SizedLine heading{"Rate. Subject L was", "Txxxm Txxxxxx T xxx"};
    const SizedLine names{"B. N. Semenov and", "Tm Tm Txxxxxx xxx"};
    const SizedLine running{"the sea", "TTx xxx"};
    const struct {
        std::vector<std::vector<SizedLine>> blocks;  // an empty block stands for a null slot
        const char* page;
    } cases[] = {
        {{{heading}}, "RATE. SUBJECT L WAS"},
        // Lines of capitals alone say nothing against the small capitals.
        {{{names, {"1992, VOL. 8", "TTTTm TTTm T"}}, {}}, "B. N. SEMENOV AND|1992, VOL. 8"},
        // A heading above running text is title case, as the recogniser set it.
        {{{heading}, {running}}, "Rate. Subject L was|the sea"},
        {{{names, running}}, "B. N. Semenov and|the sea"},
        // Small letters of the x band alone after a capital: a short line of
        // running text as likely as small capitals.
        {{{{"Mr. Carson", "Txm Txxxxx"}}}, "Mr. Carson"},
        // One height but nothing taller over it: small letters.
        {{{{"was seen on", "xxx xxxx xx"}}}, "was seen on"},
        // Too few small letters to tell.
        {{{{"No. 5", "Txm T"}}}, "No. 5"},
    };
    for (const auto& c : cases) {
        std::vector<OcrBlock*> blocks;
        for (const auto& lines : c.blocks)
            blocks.push_back(lines.empty() ? nullptr : SizedBlock(lines));
        RaiseSmallCapitalPage(blocks.data(), blocks.size());
        EXPECT_EQ(PageText(blocks), c.page) << PageText(blocks);
        for (OcrBlock* b : blocks) FreeSizedBlock(b);
    }
}

}  // namespace
