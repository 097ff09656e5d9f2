// Builders of Latin result records for tests: words whose glyphs are read from
// a string, laid out left to right, allocated as the recogniser allocates them.
#pragma once

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/words/word_rules.h"

namespace glyphcore::testing {

inline constexpr int kGlyphTop = 10, kGlyphBottom = 30, kGlyphWidth = 10, kGlyphPitch = 12;
inline constexpr int kFirstScore = 20, kSecondScore = 60;

inline LatinGlyph* NewGlyph(int code, int left) {
    auto* g = static_cast<LatinGlyph*>(std::calloc(1, sizeof(LatinGlyph)));
    g->count = 1;
    g->codes[0] = static_cast<int16_t>(code);
    g->scores[0] = kFirstScore;
    g->top = kGlyphTop;
    g->bottom = kGlyphBottom;
    g->left = static_cast<int16_t>(left);
    g->right = static_cast<int16_t>(left + kGlyphWidth - 1);
    return g;
}

// One glyph per character of `text` from column `left` on; `gaps` adds extra
// space before the glyph at each position where it holds a digit 1..9 (x 10).
inline LatinWord* NewWord(const std::string& text, int left = 0, const std::string& gaps = "") {
    auto* w = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    LatinGlyph** tail = &w->glyphs;
    int x = left;
    for (size_t i = 0; i < text.size(); ++i) {
        if (i < gaps.size() && gaps[i] >= '1' && gaps[i] <= '9') x += (gaps[i] - '0') * 10;
        *tail = NewGlyph(static_cast<uint8_t>(text[i]), x);
        tail = &(*tail)->next;
        x += kGlyphPitch;
    }
    w->glyphCount = static_cast<int16_t>(text.size());
    w->top = kGlyphTop;
    w->bottom = kGlyphBottom;
    w->left = static_cast<int16_t>(left);
    w->right = static_cast<int16_t>(x - 1);
    return w;
}

inline LatinGlyph* GlyphAt(const LatinWord* w, int i) {
    LatinGlyph* g = w->glyphs;
    while (i-- > 0 && g != nullptr) g = g->next;
    return g;
}

// Gives glyph i a second candidate (and optionally a third).
inline void AddAlternative(LatinWord* w, int i, int code, int third = 0) {
    LatinGlyph* g = GlyphAt(w, i);
    g->count = 2;
    g->codes[1] = static_cast<int16_t>(code);
    g->scores[1] = kSecondScore;
    if (third != 0) {
        g->count = 3;
        g->codes[2] = static_cast<int16_t>(third);
        g->scores[2] = kSecondScore + 1;
    }
}

// The first codes of the glyph list (all of it, whatever glyphCount says).
inline std::string Reading(const LatinWord* w) {
    std::string s;
    for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next)
        s += static_cast<char>(g->codes[0] & 0xff);
    return s;
}

// A line of words separated by wide gaps; words given space-separated.
inline LatinLine* NewLine(const std::string& words, int top = kGlyphTop) {
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    LatinWord** tail = &line->words;
    size_t start = 0;
    int x = 0;
    while (start <= words.size()) {
        size_t end = words.find(' ', start);
        if (end == std::string::npos) end = words.size();
        if (end > start) {
            *tail = NewWord(words.substr(start, end - start), x);
            x = (*tail)->right + 3 * kGlyphPitch;
            tail = &(*tail)->next;
            ++line->wordCount;
        }
        start = end + 1;
    }
    line->top = static_cast<int16_t>(top);
    line->bottom = static_cast<int16_t>(top + kGlyphBottom - kGlyphTop);
    return line;
}

// A region of `lines`, chained in order, allocated as the recogniser allocates
// them: FreeLatinRegions frees all of it.
inline LatinRegion* RegionOfLines(std::initializer_list<LatinLine*> lines) {
    auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
    LatinLine** tail = &region->lines;
    for (LatinLine* line : lines) {
        *tail = line;
        tail = &line->next;
        ++region->lineCount;
    }
    return region;
}

// A region of one line, rows top..bottom, holding `word` (a new empty word
// when null), allocated as the recogniser allocates them: FreeLatinRegions
// frees all of it.
inline LatinRegion* NewLineRegion(LatinWord* word = nullptr, int top = 0, int bottom = 0) {
    auto* region = static_cast<LatinRegion*>(std::calloc(1, sizeof(LatinRegion)));
    auto* line = static_cast<LatinLine*>(std::calloc(1, sizeof(LatinLine)));
    if (word == nullptr) word = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    region->lines = line;
    region->lineCount = 1;
    line->words = word;
    line->wordCount = 1;
    line->top = static_cast<int16_t>(top);
    line->bottom = static_cast<int16_t>(bottom);
    return region;
}

inline LatinWord* WordAt(const LatinLine* line, int i) {
    LatinWord* w = line->words;
    while (i-- > 0 && w != nullptr) w = w->next;
    return w;
}

// Sets each glyph's rows from `profile`, one letter per glyph of the line:
// 'a' capital or ascender height, 'x' the x band, 's' a small capital (a
// little above the x band), 'j' from there below the base line, 'd' from the
// x line below the base line, 'q' from the capital line below the base line,
// 'r' raised off the base line, '.' a mark on the base line.
inline void ShapeLine(LatinLine* line, const std::string& profile) {
    struct Rows {
        char letter;
        int16_t top, bottom;
    };
    static constexpr Rows kRows[] = {{'a', 0, 30}, {'s', 8, 30}, {'j', 8, 36}, {'d', 10, 38},
                                     {'q', 0, 38}, {'r', 0, 20}, {'.', 26, 30}};
    size_t at = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        while (at < profile.size() && profile[at] == ' ') ++at;
        for (LatinGlyph* g = w->glyphs; g != nullptr; g = g->next, ++at) {
            const char p = at < profile.size() ? profile[at] : 'x';
            // 'x', and any letter not in the table: the x band.
            g->top = 10, g->bottom = 30;
            for (const Rows& r : kRows)
                if (r.letter == p) g->top = r.top, g->bottom = r.bottom;
        }
    }
}

// Rereads a glyph as lying `near` the prototypes of `letters` and `far` from
// any other letter's, the nearest prototype of any class at 100.
inline LetterRereader NearLetters(const char* letters, int near, int far) {
    return [=](const LatinGlyph*, const char* codes) {
        return PrototypeReread{std::strchr(letters, codes[0]) != nullptr ? near : far, 100};
    };
}

}  // namespace glyphcore::testing
