// The specks and scraps of rules that a scan at 100 dpi holds come out of the
// enlarged page at the size of a stop, a comma or a quote, and are read as
// words of their own; true stops and quotes stand against the letters of
// their word. A scrap the recogniser cannot read at all comes out as its
// unread mark, alone or beside a letter or two it took for one.
#include "pipeline/lone_marks.h"

#include <algorithm>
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

// Drops from a line each word (a run of codes between spaces) that `scrap`
// takes for no word, given the line's length and the word's first and end
// index, with one space beside it.
template <class Scrap>
void DropWords(OcrLine* line, Scrap scrap) {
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
        while (end < n && line->text[end] != kSpace) ++end;
        if (scrap(*line, n, i, end)) {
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

bool IsSpeckWord(const OcrLine& line, int32_t, int32_t from, int32_t end) {
    bool marks = true, unread = false;
    for (int32_t k = from; k < end; ++k) {
        marks = marks && IsSpeckMark(line.text[k]);
        unread = unread || line.text[k] == kUnread;
    }
    return marks || (unread && end - from <= kMaxScrapWord);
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

// A form's or a table's rule read as text: a run of dashes, underscores or
// equals signs along it (with the specks beside it read as stops, commas or
// quotes), or one stroke letter where a rule crosses the line.
// Printed I, l and 1 are wider than a rule's piece and no taller than the
// tallest letters beside them; a stroke letter that thin is taken for a rule
// when nothing else stands on its line or it stands out above and below
// every other character of its line.
constexpr char kRuleMarks[] = "-_=";
constexpr char kStrokeLetters[] = "Iil1|";
// A rule's piece is at least this many times as tall as it is wide; read as
// a 1, more: a printed 1 carries a flag, often a foot.
constexpr int32_t kThinStroke = 3;
constexpr int32_t kThinOne = 4;
// ... and, beside other characters, at least 17/16 as tall as the tallest.
constexpr int32_t kTallerNum = 17, kTallerDen = 16;
// A stroke letter alone on its line under 2/3 of the page's glyph height is
// a speck or a tick mark, however wide.
constexpr int32_t kSpeckNum = 2, kSpeckDen = 3;

bool IsAsciiIn(uint16_t c, const char* set) {
    return c != 0 && c < 0x80 && std::strchr(set, static_cast<char>(c)) != nullptr;
}

int32_t HeightOf(const OcrCharBox& b) { return b.bottom - b.top + 1; }

// A one-letter word at `k` that a rule could have drawn.
bool IsThinStrokeWord(const OcrLine& line, int32_t n, int32_t k) {
    if (!IsAsciiIn(line.text[k], kStrokeLetters)) return false;
    if ((k > 0 && line.text[k - 1] != kSpace) || (k + 1 < n && line.text[k + 1] != kSpace))
        return false;
    const OcrCharBox& b = line.boxes[k];
    return (b.right - b.left + 1) * (line.text[k] == '1' ? kThinOne : kThinStroke) <= HeightOf(b);
}

bool IsRuleScrap(const OcrLine& line, int32_t n, int32_t from, int32_t end, int32_t glyph) {
    if (end - from >= 2) {
        bool rule = false;
        for (int32_t k = from; k < end; ++k) {
            if (IsAsciiIn(line.text[k], kRuleMarks))
                rule = true;
            else if (!IsSpeckMark(line.text[k]))
                return false;
        }
        return rule;
    }
    if (!IsAsciiIn(line.text[from], kStrokeLetters)) return false;
    // Measured against the line's other characters but the rule's other
    // pieces: the two sides of a box stand on one line.
    int32_t tallest = 0;
    bool alone = true;
    for (int32_t k = 0; k < n; ++k) {
        if (k == from || line.text[k] == kSpace) continue;
        alone = false;
        if (!IsThinStrokeWord(line, n, k)) tallest = std::max(tallest, HeightOf(line.boxes[k]));
    }
    const int32_t height = HeightOf(line.boxes[from]);
    if (alone && height * kSpeckDen < glyph * kSpeckNum) return true;
    if (!IsThinStrokeWord(line, n, from)) return false;
    return height * kTallerDen >= tallest * kTallerNum;
}

// Print turned a quarter (a file number up a margin) read across comes out
// as a stack of lines of a letter or two each, every one a rotated letter
// taken for something else and read with little trust. A stack of short
// lines with the letters or figures of one read well is a column of figures
// or check marks, and stays, whatever marks a rule beside them is read as.
constexpr int32_t kTurnedLineChars = 3;
constexpr int32_t kTurnedMinLines = 2;
// Scores are distances (0 is a sure reading): the mean score of a line's
// letters and figures under which they are read well, and the least mean
// score of the stack's characters for turned print.
constexpr int32_t kReadWellScore = 50;
constexpr int32_t kTurnedMeanScore = 100;

bool IsLetterOrFigure(uint16_t c) {
    return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
}

bool IsTurnedPrint(const OcrBlock& block) {
    int32_t lines = 0, chars = 0;
    int64_t score = 0;
    for (int32_t l = 0; l < block.lineCount; ++l) {
        const OcrLine& line = block.lines[l];
        const int32_t n = LineLength(line);
        int32_t inLine = 0, letters = 0;
        int64_t letterScore = 0;
        for (int32_t k = 0; k < n; ++k) {
            const uint16_t c = line.text[k];
            if (c == kSpace) continue;
            // Ideographs are scored on a scale of their own.
            if (c >= 0x80 && c != kUnrecognised) return false;
            if (++inLine > kTurnedLineChars || line.scores == nullptr) return false;
            score += line.scores[k];
            if (IsLetterOrFigure(c)) {
                ++letters;
                letterScore += line.scores[k];
            }
        }
        if (letters > 0 && letterScore < static_cast<int64_t>(kReadWellScore) * letters)
            return false;
        if (inLine == 0) continue;
        ++lines;
        chars += inLine;
    }
    return lines >= kTurnedMinLines && score >= static_cast<int64_t>(kTurnedMeanScore) * chars;
}

}  // namespace

void DropLoneMarks(OcrBlock* block) {
    KeepLines(block, [](OcrLine& line) {
        const bool had = LineLength(line) > 0;
        DropWords(&line, IsSpeckWord);
        return !had || LineLength(line) > 0;
    });
}

void DropMarkOnlyLines(OcrBlock* block) {
    KeepLines(block, [](const OcrLine& line) { return HoldsText(line); });
}

void DropRuleScraps(OcrBlock* block, int32_t glyphHeight) {
    KeepLines(block, [glyphHeight](OcrLine& line) {
        const bool had = LineLength(line) > 0;
        DropWords(&line, [glyphHeight](const OcrLine& l, int32_t n, int32_t from, int32_t end) {
            return IsRuleScrap(l, n, from, end, glyphHeight);
        });
        return !had || LineLength(line) > 0;
    });
}

void DropTurnedPrint(OcrBlock* block) {
    if (block == nullptr || !IsTurnedPrint(*block)) return;
    KeepLines(block, [](const OcrLine&) { return false; });
}
