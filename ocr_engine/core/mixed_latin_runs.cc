// Latin recognition of the runs of a mixed block: the run boxes go to the
// Latin recogniser as line boxes, its result is flattened into characters,
// unreliable characters are dropped, and the rest become Latin glyph nodes.
//
// Method: whole result lines of poor quality are skipped; per run, groups of
// characters that read as noise are deleted; characters over glyphs that run
// detection marked are weighed against the Chinese reading of those glyphs.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/engine/drivers.h"
#include "list_copy.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

constexpr int kUnreliableScore = 200;
constexpr int kWeakScore = 69;
constexpr int kPoorScore = 60;
constexpr int kGoodBracketScore = 40;
constexpr int kLatinFallbackDistance = 70;
constexpr int kLongLine = 20;
constexpr int kRunDashLike = 3222;  // 一
constexpr int kFullPercent = 9582;
constexpr int kWidthJump = 20;
constexpr int kWideDash = 24;
constexpr int kNeighbourReach = 20;
// A group this long with all but one character read poorly is the Latin
// reader's slicing of a Chinese character (日 as "($$)"), not a word.
constexpr int kSlicedGroupMin = 4;
// A shorter group sliced from one is told by its box instead: as tall as an
// ideograph (9/10 of the block's glyph height, which Latin letters of the
// line's size reach only with both ascenders and descenders) and no wider
// than one glyph cell.
constexpr int kCellHeightTenths = 9;
constexpr int kCellWidthTenths = 12;
// How close a letter among a symbol reading's candidates must come to it.
constexpr int kLetterMargin = 24;
// A dash the Latin reader reads this well is no piece of an ideograph.
constexpr int kCleanDashScore = 10;
// Capitals stand some 8 tenths of an ideograph's height, small letters 5 to 6
// (Song and Kai faces).
constexpr int kCapitalHeightTenths = 7;
// A dash as wide as this many tenths of the block's glyph width is an ideograph's 一.
constexpr int kDashCellTenths = 12;

LatinRegion* ReadWithEngine(void* context, const uint8_t* image, int width, int height,
                            const LineBox* boxes) {
    OcrEngine* engine = static_cast<OcrEngine*>(context);
    if (engine == nullptr || engine->latinState == nullptr) return nullptr;
    LatinState* state = engine->latinState;
    struct RunsOfLine {  // cleared however the reading ends
        LatinState* s;
        ~RunsOfLine() { s->call.runsOfChineseLine = 0; }
    } runs{state};
    state->call.runsOfChineseLine = 1;
    return RunLatinLines(state, width, height, image, boxes);
}

// Unlinks c from the list and frees it; returns the character after it.
LatinChar* DeleteChar(LatinChar** list, LatinChar* c) {
    LatinChar* next = c->next;
    if (c->prev != nullptr) {
        c->prev->next = next;
    } else {
        *list = next;
    }
    if (next != nullptr) next->prev = c->prev;
    std::free(c);
    return next;
}

int Right(const LatinChar* c) { return c->left + c->width; }

// A group of two or more characters, none read well, that fills one Chinese
// glyph cell: the Latin reader's slices of one character (日 as "Ea").
bool IsSlicedIdeograph(const std::vector<LatinChar*>& group, int glyphHeight, int glyphWidth) {
    if (group.size() < 2) return false;
    for (const LatinChar* c : group)
        if (c->score <= kPoorScore) return false;
    const RunBox box = LatinCharsBox(group.front(), group.back());
    return 10 * (box.bottom - box.top + 1) >= kCellHeightTenths * glyphHeight &&
           10 * (box.right - box.left + 1) <= kCellWidthTenths * glyphWidth;
}

// Whether the characters over a glyph leave a third of its rows or more
// outside their own: a reading of part of an ideograph (the top of 贴 as
// "1-n"), whatever one thin stroke of it scores.
bool LeavesGlyphRowsUnread(const std::vector<LatinChar*>& own, const MixedGlyph* g) {
    if (own.empty()) return false;
    int top = own.front()->top;
    int bottom = top + own.front()->height - 1;
    for (const LatinChar* c : own) {
        top = std::min<int>(top, c->top);
        bottom = std::max(bottom, c->top + c->height - 1);
    }
    return 3 * (bottom - top + 1) < 2 * (g->bottom - g->top + 1);
}

// The ASCII character a class or id stands for, 0 for any other.
int AsciiOfClass(int id) {
    id &= 0xFFFF;
    if (id >= kFirstAsciiClass && id <= kLastAsciiClass) return id - kFirstAsciiClass + '!';
    if (IsAsciiId(id)) return id - kAsciiIdBase;
    return 0;
}

// A mark the classifier takes for a bracket or symbol ('r' as 「, 'l' as 【,
// 'n' as ∏ in brush faces) that it nearly reads as a letter too: the letter
// of its candidates within kLetterMargin of its first reading, the Latin
// reader's own letter when it is one of them; 0 when no letter is that close.
int LetterReadingOf(const MixedGlyph* g, int latin) {
    int first = 0;
    for (int k = 1; k < g->candidateCount && k < kCandidateCount; ++k) {
        if (g->distances[k] > g->distances[0] + kLetterMargin) break;
        const int c = AsciiOfClass(g->ids[k]);
        if (!IsLetter(c)) continue;
        if (c == latin) return c;
        if (first == 0) first = c;
    }
    return first;
}

// A well-read dash that ends before the letter or digit after it, a fifth
// of its height above its foot and a quarter below its top: an option's
// hyphen ("-l"), which the Chinese segmenter took with its letter for one
// glyph (丁, 」, 4); not the foot of 」 nor the top bar of 下.
bool IsHyphenBefore(const LatinChar* dash, const LatinChar* next) {
    if (next == nullptr || dash->score > kCleanDashScore || !IsLatinAlnum(next->ch) ||
        next->score >= kUnreliableScore)
        return false;
    const int dashBottom = dash->top + dash->height;
    const int nextBottom = next->top + next->height;
    return Right(dash) <= next->left + 1 && 5 * (nextBottom - dashBottom) > next->height &&
           4 * (dash->top - next->top) > next->height;
}

// A glyph the classifier reads well as a slash, backslash, underscore or
// full stop, over which the Latin reader found no letter or digit (a brush
// slash left unread or cut into two quotes), with a letter or digit of the
// run right after it: a mark joining the parts of a path or name, which
// keeps its half-width form.
bool ReadsAsJoiningMark(const MixedGlyph* g, const std::vector<LatinChar*>& own, int reach) {
    const int mark = AsciiOfClass(g->ids[0]);
    if (mark == 0 || std::strchr("/\\_.", mark) == nullptr || g->distances[0] >= kPoorScore)
        return false;
    for (const LatinChar* c : own)
        if (IsLatinAlnum(c->ch)) return false;
    const LatinChar* next = own.back()->next;
    return next != nullptr && IsLatinAlnum(next->ch) && next->left - g->right <= reach;
}

// An option letter: a hyphen right before it ("-r").
bool AfterHyphen(const LatinChar* before, const LatinChar* c) {
    return before != nullptr && before->ch == '-' && c->wordSpaces == 0 &&
           c->left - Right(before) < kNeighbourReach;
}

}  // namespace

void LowerShortCapitals(LatinChar* chars, int glyphHeight) {
    for (LatinChar* c = chars; c != nullptr; c = c->next)
        if (std::strchr("COSUVWXZ", c->ch) != nullptr && c->ch != 0 &&
            10 * c->height < kCapitalHeightTenths * glyphHeight)
            c->ch = static_cast<uint8_t>(c->ch - 'A' + 'a');
}

void DropLetterFeet(LatinChar** chars) {
    for (LatinChar* c = *chars; c != nullptr;) {
        const LatinChar* p = c->prev;
        const bool foot = (c->ch == ',' || c->ch == '.') && p != nullptr && IsLetter(p->ch) &&
                          p->lineIndex == c->lineIndex && c->wordSpaces == 0 &&
                          c->left <= Right(p) && c->top + c->height <= p->top + p->height + 1;
        c = foot ? DeleteChar(chars, c) : c->next;
    }
}

LatinReader EngineLatinReader(OcrEngine* engine) { return LatinReader{ReadWithEngine, engine}; }

void FreeLatinChars(LatinChar* chars) { FreeNodeList(chars); }

RunBox LatinCharsBox(const LatinChar* first, const LatinChar* last) {
    RunBox b{first->left, first->top, first->left + first->width - 1,
             first->top + first->height - 1};
    for (const LatinChar* c = first; c != nullptr; c = c->next) {
        b.left = std::min<int>(b.left, c->left);
        b.top = std::min<int>(b.top, c->top);
        b.right = std::max(b.right, c->left + c->width - 1);
        b.bottom = std::max(b.bottom, c->top + c->height - 1);
        if (c == last) break;
    }
    return b;
}

int LatinResultsToChars(const LatinRegion* regions, LatinChar** out) {
    *out = nullptr;
    LatinChar* tail = nullptr;
    for (const LatinRegion* region = regions; region != nullptr; region = region->next) {
        int kept = 0;
        bool firstLine = true;
        for (const LatinLine* line = region->lines; line != nullptr; line = line->next) {
            int n = 0, c200 = 0, c70 = 0, odd = 0;
            for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
                n += w->glyphCount;
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    const int c = g->codes[0];
                    const int s = static_cast<uint16_t>(g->scores[0]);
                    if (s >= kUnreliableScore) ++c200;
                    if (s > kWeakScore) ++c70;
                    if (!IsLatinAlnum(c) && c != '/' && c != '-' && c != '.' &&
                        !((c == '[' || c == ']') && s < kGoodBracketScore))
                        ++odd;
                }
            }
            const bool skip = n == 0 || (n >= 4 && 2 * n < 3 * c200) || (n <= 3 && c200 > 0) ||
                              c70 == n || (2 * odd >= n && n > 6) ||
                              (n > kLongLine && c70 > (9 * n) / 10);
            if (skip) continue;
            int index = 0;
            for (const LatinWord* w = line->words; w != nullptr; w = w->next) {
                bool wordStart = true;
                for (const LatinGlyph* g = w->glyphs; g != nullptr; g = g->next) {
                    LatinChar* c = static_cast<LatinChar*>(std::calloc(1, sizeof(LatinChar)));
                    if (c == nullptr) {
                        FreeLatinChars(*out);
                        *out = nullptr;
                        return kErrNoMemory;
                    }
                    const int code = g->codes[0];
                    const int score = static_cast<uint16_t>(g->scores[0]);
                    c->lineIndex = static_cast<uint8_t>(kept);
                    c->lineChars = static_cast<uint8_t>(std::min(n, 255));
                    c->indexInLine = static_cast<uint8_t>(std::min(index++, 255));
                    c->ch = code >= 0 && (code < 128 || IsAccentedSmall(code)) &&
                                    score < kUnreliableScore
                                ? static_cast<uint8_t>(code)
                                : '~';
                    c->top = static_cast<uint16_t>(g->top);
                    c->left = static_cast<uint16_t>(g->left);
                    c->height = static_cast<uint16_t>(g->bottom - g->top + 1);
                    c->width = static_cast<uint16_t>(g->right - g->left + 1);
                    c->wordSpaces = wordStart ? w->spacesBefore : 0;
                    c->spacesBefore =
                        wordStart ? (firstLine && index == 1 ? -1 : w->spacesBefore) : 0;
                    c->score = static_cast<uint16_t>(score);
                    c->secondaryCode = static_cast<int16_t>(
                        score >= kUnreliableScore && code >= 0 && code < 128 ? code : 0);
                    for (int k = 0; k < kCandidateCount; ++k) {
                        c->codes[k] = g->codes[k];
                        c->scores[k] = g->scores[k];
                    }
                    c->prev = tail;
                    AppendNode(out, &tail, c);
                    wordStart = false;
                }
            }
            ++kept;
            firstLine = false;
        }
    }
    return 0;
}

MixedGlyph* LatinCharsToGlyphs(const LatinChar* chars) {
    MixedGlyph* head = nullptr;
    MixedGlyph** tail = &head;
    for (const LatinChar* c = chars; c != nullptr; c = c->next) {
        MixedGlyph* g = static_cast<MixedGlyph*>(std::calloc(1, sizeof(MixedGlyph)));
        if (g == nullptr) break;
        g->flags = kFromLatin;
        g->ids[0] = c->ch;
        g->distances[0] = c->score > kPoorScore ? kLatinFallbackDistance : c->score;
        for (int k = 1; k < kCandidateCount; ++k) {
            g->ids[k] = c->codes[k];
            g->distances[k] = static_cast<uint16_t>(c->scores[k]);
        }
        if (c->ch == '~' && c->secondaryCode != 0) {
            g->candidateCount = 2;
            g->ids[1] = c->secondaryCode;
        } else {
            int count = 1;
            while (count < kCandidateCount && g->ids[count] != 0) ++count;
            g->candidateCount = static_cast<int16_t>(count);
        }
        g->spacesBefore = static_cast<int16_t>(c->spacesBefore);
        g->top = c->top;
        g->left = c->left;
        g->bottom = c->top + c->height - 1;
        g->right = c->left + c->width - 1;
        *tail = g;
        tail = &g->next;
    }
    return head;
}

void FilterLatinRunChars(const TextLine* runs, LatinChar** chars, int glyphHeight, int glyphWidth) {
    LatinChar* c = *chars;
    for (const TextLine* run = runs; run != nullptr && c != nullptr; run = run->next) {
        if (run->top == run->bottom) continue;
        for (;;) {
            std::vector<LatinChar*> group;
            bool closedByWord = false;
            while (c != nullptr) {
                const bool fits = c->left >= run->left && c->left <= run->right &&
                                  c->top + c->height / 2 <= run->bottom;
                if (!fits) {
                    if (group.empty() && c->left <= run->right) {
                        c = c->next;
                        continue;
                    }
                    break;
                }
                if (c->wordSpaces > 0 && !group.empty()) {
                    closedByWord = true;
                    break;
                }
                group.push_back(c);
                c = c->next;
            }
            if (group.empty()) break;
            const LatinChar* last = group.back();
            const int t = closedByWord ? Right(last) - run->left : run->right - run->left;
            const int i = static_cast<int>(group.size());
            int k = 0, l = 0, j = 0, os = 0, poor = 0;
            for (const LatinChar* g : group) {
                const int ch = g->ch;
                if (g->score > kPoorScore) ++poor;
                if (IsLatinAlnum(ch) || (ch >= '!' && ch <= '/') || ch == '\\') {
                    ++k;
                    if (g->score > kPoorScore) ++l;
                }
                if (ch == '~') ++j;
                if (ch == 'o') ++os;
            }
            const int gw = glyphWidth;
            const bool drop =
                (i == 1 && group[0]->ch != '-' && group[0]->ch != '\\' && group[0]->score > 40) ||
                (j > 0 && t < gw + 3) || (l > 0 && t < std::min(gw, 40) && i > 1) ||
                (i >= 1 && i <= 3 && os == 1 && l >= i - 1) ||
                (i >= 5 && k < i &&
                 (l == k || j + l >= std::max(i - 2, 4) || j + l >= std::max((8 * i) / 10, 4) ||
                  k < i / 2)) ||
                (i >= 2 && i <= 4 && k < i && (j + l >= k || t < gw + 3)) ||
                (i >= kSlicedGroupMin && poor >= i - 1) ||
                IsSlicedIdeograph(group, glyphHeight, glyphWidth);
            if (drop) {
                for (LatinChar* g : group) DeleteChar(chars, g);
            } else {
                auto wideM = [&](const LatinChar* g) {
                    return g->ch == 'm' && g->score > kPoorScore &&
                           g->height > (5 * glyphHeight) / 6 && g->width > (5 * glyphWidth) / 6;
                };
                const LatinChar* f = group.front();
                const int fc = f->ch;
                const bool dropFirst =
                    fc == ';' || fc == ':' ||
                    ((fc == '[' || fc == ']' || fc == '{' || fc == '}') && f->score > kPoorScore) ||
                    wideM(f);
                if (dropFirst) {
                    DeleteChar(chars, group.front());
                } else if (last->ch == '{' || last->ch == '}' || wideM(last)) {
                    DeleteChar(chars, group.back());
                }
            }
            if (!closedByWord) break;
        }
    }
}

namespace {

struct MarkedSpan {
    int left, right;
};

// The runs of marked glyphs (symbols to the Chinese reader) of each line.
std::vector<MarkedSpan> MarkedSpans(const MixedBlock* block) {
    std::vector<MarkedSpan> spans;
    for (const MixedLine* l = block->lines; l != nullptr; l = l->next) {
        const MixedGlyph* start = nullptr;
        const MixedGlyph* prev = nullptr;
        for (const MixedGlyph* g = l->glyphs;; g = g->next) {
            const bool marked = g != nullptr && g->symbolFlag != 0;
            if (marked && start == nullptr) start = g;
            if (!marked && start != nullptr) {
                spans.push_back({start->left, prev->right});
                start = nullptr;
            }
            if (g == nullptr) break;
            prev = g;
        }
    }
    return spans;
}

// How well the Latin reader read the characters under one marked glyph.
struct OwnReading {
    int n = 0;
    int unread = 0;             // '~' or never read
    int middling = 0;           // scores between weak and unreliable
    int notLetters = 0;         // neither letters, digits, brackets nor a full stop
    int overlapping = 0;        // reaching into the next character
    int lowest = kUnreadScore;  // best score, dashes and stops aside
    bool widthJump = false;     // overlapping neighbours of very different widths
};

OwnReading ReadingOf(const std::vector<LatinChar*>& own) {
    OwnReading r;
    r.n = static_cast<int>(own.size());
    for (int q = 0; q < r.n; ++q) {
        const LatinChar* c = own[q];
        if (c->ch == '~' || c->score == kUnreadScore) {
            ++r.unread;
        } else if (c->score > kWeakScore && c->score < kUnreliableScore) {
            ++r.middling;
        }
        const int ch = c->ch;
        if (!IsLatinAlnum(ch) && ch != '(' && ch != ')' && ch != '[' && ch != ']' && ch != '<' &&
            ch != '>' && ch != '.')
            ++r.notLetters;
        if (c->next != nullptr && c->next->left < Right(c) - 1) ++r.overlapping;
        if (ch != '-' && ch != '.') r.lowest = std::min<int>(r.lowest, c->score);
        if (q > 0 && std::abs(c->width - own[q - 1]->width) > kWidthJump &&
            Right(own[q - 1]) > c->left)
            r.widthJump = true;
    }
    return r;
}

// What becomes of the Latin reading under a marked glyph.
enum Arbitration { kUndecided = -1, kKeepLatin = 0, kDropLatin = 1, kHalfWidthMark = 2 };

// The verdict on a marked glyph that the Latin reader read as one character
// c1 (whose reading it may mend); kUndecided when no rule speaks.
int ArbitrateOneCharacter(const MixedGlyph* G, const OwnReading& r, LatinChar* c1, int glyphWidth) {
    const int m = r.middling, d = G->distances[0], id = IdOf(G->ids[0]);
    LatinChar* c0 = c1->prev;
    LatinChar* c2 = c1->next;
    const int ch1 = c1->ch;
    const bool c2Near =
        c2 != nullptr && IsLatinAlnum(c2->ch) && c2->left - Right(c1) < kNeighbourReach;
    const bool c0Near =
        c0 != nullptr && IsLatinAlnum(c0->ch) && c1->left - Right(c0) < kNeighbourReach;
    const int letter =
        id > kLastChineseClass && AsciiOfClass(id) == 0 ? LetterReadingOf(G, ch1) : 0;
    if (AsciiOfClass(id) == ch1 && c2Near) {
        return kKeepLatin;  // both readers see it, a word goes on: its half-width form
    }
    if (AsciiOfClass(id) == '.' && ch1 == ',' && c2Near) {
        c1->ch = '.';  // a brush full stop, slanted like a comma, inside a word
        return kKeepLatin;
    }
    if (letter != 0 && (c0Near || c2Near || AfterHyphen(c0, c1))) {
        if (letter != ch1 && c1->score > kWeakScore) c1->ch = static_cast<uint8_t>(letter);
        return kKeepLatin;
    }
    if (ch1 == '-' && c2Near && c2->wordSpaces == 0 &&
        kDashCellTenths * c1->width < 10 * glyphWidth) {
        return kKeepLatin;  // a hyphen of a word, narrower than an ideograph's 一
    }
    if (m == 1 && IsLatinAlnum(ch1) && id < kFirstAsciiClass) return kDropLatin;
    if ((IsLetter(ch1) || ch1 == '+' || ch1 == '-') && id < kFirstAsciiClass &&
        !(c2Near || c0Near)) {
        return kDropLatin;
    }
    if (ch1 == '-' ? c1->width - c1->height > kWideDash
                   : (c1->width - c1->height > kWidthJump &&
                      !(ch1 == '_' && 3 * G->top > 2 * (G->bottom - G->top)))) {
        return kDropLatin;
    }
    if (m == 1 && d < c1->score) {
        return ch1 == '%' && id == kFullPercent && c0 != nullptr && IsDigit(c0->ch) ? kKeepLatin
                                                                                    : kDropLatin;
    }
    return kKeepLatin;
}

// The verdict on one marked glyph G, whose columns the Latin reader read as
// `own` (c1 the first character from G's left on, may be null).
int ArbitrateGlyph(const MixedGlyph* G, const std::vector<LatinChar*>& own, LatinChar* c1,
                   int glyphWidth) {
    const OwnReading r = ReadingOf(own);
    const int n = r.n, t = r.unread, m = r.middling, o = r.notLetters;
    const int d = G->distances[0];
    const int id = IdOf(G->ids[0]);
    const int gw = G->right - G->left + 1;
    const int gh = G->bottom - G->top + 1;
    const int L = std::max(r.lowest, kPoorScore);
    LatinChar* c0 = c1 != nullptr ? c1->prev : nullptr;
    LatinChar* c2 = c1 != nullptr ? c1->next : nullptr;
    const int ch1 = c1 != nullptr ? c1->ch : 0;
    int decision = kUndecided;
    bool toRule5 = false;
    if (n == 0) decision = kKeepLatin;
    if (n > 0 && ReadsAsJoiningMark(G, own, kNeighbourReach)) {
        decision = kHalfWidthMark;  // the classifier's half-width mark over the Latin reader's
    }
    if (decision < 0 && LeavesGlyphRowsUnread(own, G)) decision = kDropLatin;
    if (decision < 0 && n == 1 && id == kRunDashLike && (ch1 == 'l' || ch1 == 'I' || ch1 == 'i')) {
        const int glyphGap = G->next != nullptr ? G->next->left - G->right : 0;
        if (c2 != nullptr && G->next != nullptr && c2->left - Right(c1) < glyphGap &&
            IsLetter(c2->ch))
            decision = kKeepLatin;
        else if (c0 != nullptr && G->next != nullptr && c1->left - Right(c0) < glyphGap - 3 &&
                 IsLetter(c0->ch))
            decision = kKeepLatin;
        else
            toRule5 = true;
    }
    if (decision < 0 && !toRule5 && n == 2) {
        bool bracket = false;
        for (int q = 0; q < 3; ++q)
            if (IdOf(G->ids[q]) == kClosingCornerClass) bracket = true;
        const int ch2 = c2 != nullptr ? c2->ch : 0;
        if (ch1 == '-' && IsHyphenBefore(c1, c2)) {
            decision = kKeepLatin;
        } else if ((bracket && (ch1 == '-' || ch1 == '_') && (ch2 == 'l' || ch2 == '1')) ||
                   (ch1 == '.' && ch2 == '.') || (ch1 == '-' && ch2 == '.' && d < kWeakScore))
            decision = kDropLatin;
    }
    if (decision < 0 && !toRule5 && n >= 2) {
        if ((t + m >= std::max(n - 2, 1) && d < L) || (t + m == n && d < L) ||
            (n > 4 && gw - gh < 5))
            decision = kDropLatin;
    }
    if (decision < 0) {
        if ((t > 0 && d < L) || t == n || (t + m > std::max(n - 2, 0) && r.widthJump))
            decision = kDropLatin;
    }
    if (decision < 0 && n == 1) decision = ArbitrateOneCharacter(G, r, c1, glyphWidth);
    if (decision < 0) {
        if ((n == 2 && o == 2 && d < L) || (n > 2 && o >= n - 2 && d < L)) decision = kDropLatin;
    }
    if (decision < 0) decision = r.overlapping > 0 && d < L ? kDropLatin : kKeepLatin;
    return decision;
}

// Deletes the characters from `from` to `last`, keeping the search cursor on
// a character that stays.
void DeleteRun(LatinChar** chars, LatinChar* from, const LatinChar* last, LatinChar*& search) {
    for (LatinChar* c = from; c != nullptr;) {
        const bool end = c == last;
        if (search == c) search = c->next;
        c = DeleteChar(chars, c);
        if (end) break;
    }
}

}  // namespace

int ArbitrateMarkedGlyphs(LatinChar** chars, const MixedBlock* block, int glyphWidth) {
    if (chars == nullptr || block == nullptr) return kErrNullArgument;
    const std::vector<MarkedSpan> spans = MarkedSpans(block);
    LatinChar* search = *chars;
    LatinChar* current = nullptr;
    const MixedLine* gLine = block->lines;
    const MixedGlyph* gPos = gLine != nullptr ? gLine->glyphs : nullptr;
    for (const MarkedSpan& span : spans) {
        while (search != nullptr) {
            if (search->left + search->width / 3 >= span.left &&
                search->left + (2 * search->width) / 3 <= span.right)
                break;
            if (search->left > span.right) break;
            search = search->next;
        }
        if (search != nullptr && search->left + search->width / 3 >= span.left &&
            search->left + (2 * search->width) / 3 <= span.right)
            current = search;
        if (current == nullptr) continue;
        // The glyph whose left is the span's left, from the glyph position on.
        const MixedGlyph* found = nullptr;
        for (const MixedLine* l = gLine; l != nullptr && found == nullptr; l = l->next) {
            for (const MixedGlyph* g = (l == gLine ? gPos : l->glyphs); g != nullptr; g = g->next)
                if (g->left == span.left) {
                    found = g;
                    gLine = l;
                    break;
                }
        }
        if (found == nullptr) break;
        gPos = found;
        for (const MixedGlyph* G = gPos; G != nullptr && G->right <= span.right; G = G->next) {
            LatinChar* c1 = current;
            while (c1 != nullptr && Right(c1) < G->left) c1 = c1->next;
            std::vector<LatinChar*> own;
            for (LatinChar* c = c1; c != nullptr && c->left < G->right && Right(c) >= G->left;
                 c = c->next)
                own.push_back(c);
            const int decision = ArbitrateGlyph(G, own, c1, glyphWidth);
            LatinChar* after = !own.empty() ? own.back()->next : c1;
            if (decision == kHalfWidthMark) {
                c1->ch = static_cast<uint8_t>(AsciiOfClass(IdOf(G->ids[0])));
                c1->score = static_cast<uint16_t>(G->distances[0]);
                if (own.size() > 1) DeleteRun(chars, c1->next, own.back(), search);
            } else if (decision == kDropLatin && !own.empty()) {
                DeleteRun(chars, c1, own.back(), search);
            }
            current = after;
            search = after;
            gPos = G->next;
            if (current == nullptr) break;
        }
        if (current == nullptr) break;
    }
    return 0;
}

int KeepEnumerationCommas(const MixedBlock* block, LatinChar** chars) {
    if (block == nullptr || chars == nullptr) return kErrNullArgument;
    if (block->lines == nullptr) return 0;
    LatinChar* pos = *chars;
    for (MixedGlyph* g = block->lines->glyphs; g != nullptr; g = g->next) {
        auto isComma = [](int id) { return id == kEnumerationCommaClass; };
        // A glyph the classifier read as other Chinese punctuation (a ， say)
        // keeps that reading: 、 among its lower candidates is no evidence.
        if (!isComma(IdOf(g->ids[0])) && !IsCjkPunctuation(IdOf(g->ids[0])) &&
            (isComma(IdOf(g->ids[1])) || isComma(IdOf(g->ids[2])) || isComma(IdOf(g->ids[3]))))
            g->ids[0] = kEnumerationCommaClass;
        if (!isComma(IdOf(g->ids[0]))) continue;
        while (pos != nullptr && pos->left < g->left) pos = pos->next;
        if (pos != nullptr && pos->left <= g->right && !IsLatinAlnum(pos->ch))
            pos = DeleteChar(chars, pos);
    }
    return 0;
}

void ZeroForOInNumbers(LatinChar** chars, int glyphWidth) {
    LatinChar* start = *chars;
    while (start != nullptr) {
        LatinChar* end = start->next;
        for (const LatinChar* prev = start; end != nullptr; prev = end, end = end->next) {
            if (end->top > prev->top + (4 * prev->height) / 5 || end->wordSpaces > 0 ||
                end->left - (prev->left + prev->width - 1) > glyphWidth + 5)
                break;
        }
        bool digit = false, onlyO = true, anyO = false;
        for (const LatinChar* c = start; c != end; c = c->next) {
            if (IsDigit(c->ch)) digit = true;
            if (IsLetter(c->ch)) {
                if (c->ch == 'o') {
                    anyO = true;
                } else {
                    onlyO = false;
                }
            }
        }
        if (digit && onlyO && anyO)
            for (LatinChar* c = start; c != end; c = c->next)
                if (c->ch == 'o') c->ch = '0';
        start = end;
    }
}

MixedGlyph* RecognizeLatinRuns(MixedBlock* block, const LatinReader& reader,
                               LatinRegion** rawResult, const uint8_t* image, int imageWidth,
                               int imageRows, const TextLine* runs, int glyphHeight,
                               int glyphWidth) {
    *rawResult = nullptr;
    std::vector<LineBox> boxes;
    for (const TextLine* r = runs; r != nullptr; r = r->next)
        boxes.push_back(LineBox{static_cast<int16_t>(r->top), static_cast<int16_t>(r->bottom),
                                static_cast<int16_t>(r->left), static_cast<int16_t>(r->right),
                                nullptr});
    if (boxes.empty()) return nullptr;
    for (size_t k = 0; k + 1 < boxes.size(); ++k) boxes[k].next = &boxes[k + 1];
    LatinRegion* result = reader.read(reader.context, image, imageWidth, imageRows, boxes.data());
    *rawResult = result;
    LatinChar* chars = nullptr;
    LatinResultsToChars(result, &chars);
    MixedGlyph* nodes = nullptr;
    if (chars != nullptr) {
        DropLetterFeet(&chars);
        FilterLatinRunChars(runs, &chars, glyphHeight, glyphWidth);
        ArbitrateMarkedGlyphs(&chars, block, glyphWidth);
        KeepEnumerationCommas(block, &chars);
        LowerShortCapitals(chars, glyphHeight);
        ZeroForOInNumbers(&chars, glyphWidth);
        nodes = LatinCharsToGlyphs(chars);
        FreeLatinChars(chars);
        const int dx = (block->left / 8) * 8;
        for (MixedGlyph* g = nodes; g != nullptr; g = g->next) {
            g->top += block->top;
            g->bottom += block->top;
            g->left += dx;
            g->right += dx;
        }
    }
    for (MixedGlyph* g = nodes; g != nullptr; g = g->next)
        for (int k = 0; k < g->candidateCount; ++k)
            g->ids[k] = static_cast<int16_t>(kAsciiIdBase + (g->ids[k] & 0x7FFF));
    return nodes;
}

}  // namespace glyphcore
