// The page's characters are counted once to tell its script, then each line
// holding Latin letters or figures is rewritten in place. Codes are the
// engine's GB ones: the lead byte low, the trail byte high.
#include "pipeline/latin_page.h"

#include <cstdint>

namespace {

// A page is Latin when under one character in kLatinPageShare is Chinese.
constexpr int64_t kLatinPageShare = 10;
// GB lead bytes: CJK punctuation, full-width forms, the two kana rows, the
// phonetic row, and the first ideograph row.
constexpr uint16_t kLeadPunctuation = 0xA1;
constexpr uint16_t kLeadFullWidth = 0xA3;
constexpr uint16_t kLeadHiragana = 0xA4;
constexpr uint16_t kLeadKatakana = 0xA5;
constexpr uint16_t kLeadPhonetic = 0xA8;
constexpr uint16_t kLeadFirstIdeograph = 0xB0;
constexpr uint16_t kFullWidthSpace = 0xA1A1;  // trail 0xA1, lead 0xA1
// The phonetic row opens with the accented letters of Pinyin, which the
// Latin recogniser writes for accented vowels.
constexpr uint16_t kLastAccentedTrail = 0xC0;
constexpr uint16_t kTrailToAscii = 0x80;

uint16_t Lead(uint16_t code) { return code & 0xFF; }
uint16_t Trail(uint16_t code) { return code >> 8; }

bool IsAccentedLetter(uint16_t code) {
    return code >= 0x80 && Lead(code) == kLeadPhonetic && Trail(code) >= 0xA1 &&
           Trail(code) <= kLastAccentedTrail;
}

bool IsChinese(uint16_t code) {
    if (code < 0x80 || Trail(code) < 0xA1 || IsAccentedLetter(code)) return false;
    const uint16_t lead = Lead(code);
    return lead == kLeadPunctuation || lead == kLeadFullWidth || lead == kLeadHiragana ||
           lead == kLeadKatakana || lead == kLeadPhonetic || lead >= kLeadFirstIdeograph;
}

bool IsLatinLetterOrFigure(uint16_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The line's characters; -1 when its boxes do not go one to a character.
int32_t Length(const OcrLine& line) {
    if (line.text == nullptr) return 0;
    int32_t n = 0;
    while (line.text[n] != 0) ++n;
    return line.boxes != nullptr && line.boxCount != n ? -1 : n;
}

bool IsLatinPage(OcrBlock* const* blocks, size_t count) {
    int64_t chars = 0, chinese = 0;
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b] == nullptr || blocks[b]->lines == nullptr) continue;
        for (int32_t l = 0; l < blocks[b]->lineCount; ++l) {
            const OcrLine& line = blocks[b]->lines[l];
            const int32_t n = Length(line);
            for (int32_t i = 0; i < n; ++i) {
                if (line.text[i] == ' ') continue;
                ++chars;
                if (IsChinese(line.text[i])) ++chinese;
            }
        }
    }
    return chinese > 0 && kLatinPageShare * chinese < chars;
}

void ClearLine(OcrLine* line) {
    const int32_t n = Length(*line);
    bool latin = false;  // also for a line whose boxes are out of step (n = -1)
    for (int32_t i = 0; i < n && !latin; ++i) latin = IsLatinLetterOrFigure(line->text[i]);
    if (!latin) return;
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        uint16_t c = line->text[i];
        if (c == kFullWidthSpace) {
            c = ' ';
        } else if (Lead(c) == kLeadFullWidth && IsChinese(c)) {
            c = static_cast<uint16_t>(Trail(c) - kTrailToAscii);
        } else if (IsChinese(c)) {
            continue;
        }
        line->text[out] = c;
        if (line->scores != nullptr) line->scores[out] = line->scores[i];
        if (line->boxes != nullptr) line->boxes[out] = line->boxes[i];
        ++out;
    }
    for (int32_t i = out; i < n; ++i) {
        line->text[i] = 0;
        if (line->scores != nullptr) line->scores[i] = 0;
    }
    if (line->boxes != nullptr) line->boxCount = out;
}

}  // namespace

void ClearChineseFromLatinLines(OcrBlock* const* blocks, size_t count) {
    if (blocks == nullptr || !IsLatinPage(blocks, count)) return;
    for (size_t b = 0; b < count; ++b) {
        if (blocks[b] == nullptr || blocks[b]->lines == nullptr) continue;
        for (int32_t l = 0; l < blocks[b]->lineCount; ++l) ClearLine(&blocks[b]->lines[l]);
    }
}
