// The specks and scraps of rules that a scan at 100 dpi holds come out of the
// enlarged page at the size of a stop, a comma or a quote, and are read as
// words of their own; true stops and quotes stand against the letters of
// their word. A scrap the recogniser cannot read at all comes out as its
// unread mark, alone or beside a letter or two it took for one.
#include "pipeline/lone_marks.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint16_t kSpace = ' ';
constexpr uint16_t kUnread = '~';
// Words up to this long holding an unread glyph are mostly unread.
constexpr int32_t kMaxScrapWord = 3;

bool IsSpeckMark(uint16_t c) {
    return c != 0 && c < 0x80 && std::strchr(".,'\"_~`", static_cast<char>(c)) != nullptr;
}

// Characters of a line: one per box, as far as the text holds codes.
int32_t LineLength(const OcrLine& line) {
    if (line.text == nullptr || line.boxes == nullptr || line.boxCount <= 0) return 0;
    int32_t n = 0;
    while (n < line.boxCount && line.text[n] != 0) ++n;
    return n;
}

// Drops the marked characters of a line, moving the rest down.
void Compact(OcrLine* line, int32_t n, const bool* drop) {
    int32_t out = 0;
    for (int32_t i = 0; i < n; ++i) {
        if (drop[i]) continue;
        line->text[out] = line->text[i];
        if (line->scores != nullptr) line->scores[out] = line->scores[i];
        line->boxes[out] = line->boxes[i];
        ++out;
    }
    line->text[out] = 0;
    if (line->scores != nullptr) line->scores[out] = 0;
    line->boxCount = out;
}

void DropInLine(OcrLine* line) {
    const int32_t n = LineLength(*line);
    if (n == 0) return;
    bool* drop = static_cast<bool*>(std::calloc(static_cast<size_t>(n), sizeof(bool)));
    if (drop == nullptr) return;
    bool any = false;
    int32_t i = 0;
    while (i < n) {
        if (line->text[i] == kSpace) {
            ++i;
            continue;
        }
        int32_t end = i;
        bool marks = true, unread = false;
        for (; end < n && line->text[end] != kSpace; ++end) {
            marks = marks && IsSpeckMark(line->text[end]);
            unread = unread || line->text[end] == kUnread;
        }
        if (marks || (unread && end - i <= kMaxScrapWord)) {
            for (int32_t k = i; k < end; ++k) drop[k] = true;
            // One space goes with it: the one before, or at a line's start the one after.
            if (i > 0 && !drop[i - 1])
                drop[i - 1] = true;
            else if (end < n)
                drop[end] = true;
            any = true;
        }
        i = end;
    }
    if (any) Compact(line, n, drop);
    std::free(drop);
}

// Keeps the lines for which `keep` holds, in order; the others' buffers,
// glyphcore's, go back to it.
template <class Keep>
void KeepLines(OcrBlock* block, Keep keep) {
    if (block == nullptr || block->lines == nullptr) return;
    int32_t kept = 0;
    for (int32_t l = 0; l < block->lineCount; ++l) {
        OcrLine& line = block->lines[l];
        if (keep(line)) {
            block->lines[kept++] = line;
            continue;
        }
        OcrFree(line.text);
        OcrFree(line.scores);
        OcrFree(line.boxes);
    }
    block->lineCount = kept;
}

// Marks alone, not one letter, figure, ideograph or sign that stands for a
// word (& % # $) among them: what a scan's black border, a drawing or a
// photograph leaves when taken for text (", ~~", "~ .-").
constexpr uint16_t kUnrecognised = 0x8020;
constexpr char kWordSigns[] = "&%#$";

bool HoldsText(const OcrLine& line) {
    if (line.text == nullptr) return false;
    for (const uint16_t* c = line.text; *c != 0; ++c) {
        if (*c >= 0x80) {
            if (*c != kUnrecognised) return true;
            continue;
        }
        const char ch = static_cast<char>(*c);
        if ((ch >= '0' && ch <= '9') || ((ch | 0x20) >= 'a' && (ch | 0x20) <= 'z') ||
            std::strchr(kWordSigns, ch) != nullptr)
            return true;
    }
    return false;
}

}  // namespace

void DropLoneMarks(OcrBlock* block) {
    KeepLines(block, [](OcrLine& line) {
        const bool had = LineLength(line) > 0;
        DropInLine(&line);
        return !had || LineLength(line) > 0;
    });
}

void DropMarkOnlyLines(OcrBlock* block) {
    KeepLines(block, [](const OcrLine& line) { return HoldsText(line); });
}
