// Glyph class correction: character-level fixes of the first candidate with
// the glyph's geometry in its line and its neighbours' characters.
//
// Method: one walk over all glyphs of all blocks in reading order, carrying
// the previous glyph's character, its class (digit, letter, other) and size.
// Each glyph passes stage A (shape rules: colons, commas, dashes, the
// infinity sign split in two), stage B (the first neighbour rule that
// applies) and stage C (digits against letters, quotation-mark pairing).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "result_conversion.h"

namespace glyphcore {

namespace {

// Class ids of the model, compared with and written into the candidate slots.
constexpr uint16_t kIdComma = 9727;        // ，
constexpr uint16_t kIdNarrowComma = 9589;  // ,
constexpr uint16_t kIdFullStop = 9720;     // 。
constexpr uint16_t kIdOne = 3222;          // 一
constexpr uint16_t kIdLeftCorner = 9760;   // 「
constexpr uint16_t kIdRightCorner = 9761;  // 」
constexpr uint16_t kIdMiddleDot = 9826;    // ·
constexpr uint16_t kIdLeftQuote = 9674;    // “
constexpr uint16_t kIdRightQuote = 9675;   // ”
constexpr uint16_t kIdRightParenWide = 9585;
constexpr uint16_t kIdLeftLenticular = 9732;
constexpr uint16_t kIdRightLenticular = 9733;
constexpr uint16_t kIdIdeographicComma = 9723;
// Class ids 9593 to 9602 count as digits in IsDigitId, next to the ASCII digit ids.
constexpr uint16_t kFirstDigitClass = 9593;
constexpr uint16_t kLastDigitClass = 9602;
// symbolFlag value set on a closing quote once it has been paired, so that quote does not start a
// new pairing.
constexpr uint16_t kQuotationClassDone = 2;
// The search for a closing quote stops once a glyph lies more than three lines below the opening
// one.
constexpr int kQuoteLineReach = 3;
// Example: a previous glyph 20 high and 10 wide gives 2*20/5+3 = 11, so rule 1 accepts a full stop
// up to 11 pixels on its longer side.
constexpr int kDotSizeDivisor = 5;  // a full stop is at most 2/5 of its neighbour + 3

// Code points compared with the character that ClassChar gives for a class id.
constexpr uint32_t kLeftSingleQuote = 0x2018;
constexpr uint32_t kRightSingleQuote = 0x2019;
constexpr uint32_t kInfinity = 0x221E;
constexpr uint32_t kTen = 0x5341;
constexpr uint32_t kLeftLenticularChar = 0x3010;
constexpr uint32_t kRightLenticularChar = 0x3011;
constexpr uint32_t kParenthesizedThree = 0x3222;
constexpr uint32_t kFullColon = 0xFF1A;
constexpr uint32_t kFullComma = 0xFF0C;
constexpr uint32_t kFullLeftParen = 0xFF08;
constexpr uint32_t kRightCornerChar = 0x300D;
constexpr uint32_t kOneChar = 0x4E00;
constexpr uint32_t kYear = 0x5E74, kMonth = 0x6708, kDay = 0x65E5;
constexpr uint32_t kLeftDoubleQuote = 0x201C, kRightDoubleQuote = 0x201D;
constexpr uint32_t kMiddleDotChar = 0x00B7;
constexpr uint32_t kFullStopChar = 0x3002;
constexpr uint32_t kCommaChar = 0xFF0C;

uint16_t Ascii(char c) { return static_cast<uint16_t>(kAsciiIdBase + c); }

// Code points in these two ranges count as Chinese context for the rules below.
bool Cjk(uint32_t u) { return (u >= 0x3041 && u <= 0x32A3) || (u >= 0x4E00 && u <= 0xFA29); }
bool IsDigit(uint32_t u) { return u >= '0' && u <= '9'; }
// Code points 0x80 to 0xFF count as letters as well as A-Z and a-z.
bool IsLetter(uint32_t u) {
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= 0x80 && u <= 0xFF);
}
bool IsDigitId(uint16_t id) {
    return (id >= Ascii('0') && id <= Ascii('9')) ||
           (id >= kFirstDigitClass && id <= kLastDigitClass);
}
bool OneOf(uint32_t c, const char* set) {
    // Only ASCII codes can match; 0 is excluded because strchr would find the string's terminator.
    return c < 128 && c != 0 && std::strchr(set, static_cast<int>(c)) != nullptr;
}

// When x is the second candidate, the first two candidates and their distances swap. Otherwise x
// takes the first slot; if x was third, the old first candidate moves into that slot, and if x was
// absent the old first candidate is lost. Distances move only in the swap case.
void Promote(GlyphRecord& g, uint16_t x) {
    if (g.candidates[1] == x) {
        std::swap(g.candidates[0], g.candidates[1]);
        std::swap(g.distances[0], g.distances[1]);
        return;
    }
    if (g.candidates[2] == x) g.candidates[2] = g.candidates[0];
    g.candidates[0] = x;
}

// Like Promote, but only the second slot is checked and distances never move.
void Put(GlyphRecord& g, uint16_t x) {
    if (g.candidates[1] == x) g.candidates[1] = g.candidates[0];
    g.candidates[0] = x;
}

struct Walk {
    const ChineseModel& model;
    // Character, class (3 digit, 1 letter, 2 other, as ClassOf gives) and size of the glyph walked
    // before; none of these is reset between lines or blocks.
    uint32_t p = 0;
    int pc = 0;
    int prevH = 0, prevW = 65535;
    // Nodes added to the current line since its last FinishLine, and the line's first node.
    int splits = 0;
    GlyphNode* lineFirst = nullptr;
    uint32_t Char(uint16_t id) const { return ClassChar(model, id); }
};

// Kai faces set the comma in the middle of its cell and draw it taller than
// a Song comma: a quote mark hangs from the top fifth of the line, this one
// starts below it.
bool CentredComma(const GlyphRecord& g) {
    // Example, line height 40: the glyph is at most 20 high, narrower than tall, and its top lies
    // at least 8 below the line top.
    const int L = g.lineHeight;
    return 2 * g.height <= L && g.width < g.height && 5 * (g.top - g.lineTop) >= L;
}

// Example, line height 40: at most 10 high, with its top less than 30 below the line top, that is
// more than a quarter of the line above the bottom.
bool Flat(const GlyphRecord& g) {
    const int L = g.lineHeight;
    return 4 * g.height <= L && 4 * (g.lineTop + L - g.top) > L;
}

void DashCheck(GlyphRecord& g, uint32_t& c) {
    if (!Flat(g)) return;
    // Narrower than three quarters of the line is a hyphen, wider is 一.
    if (4 * g.width < 3 * g.lineHeight) {
        g.candidates[0] = Ascii('-');
        c = '-';
    } else {
        g.candidates[0] = kIdOne;
    }
}

// Character of the ids id1/id2 for rules 10 and 11: 0 for no class id.
uint32_t AltChar(const Walk& w, uint16_t id) {
    if (id == kEndOfCandidates || id >= kClassCount) return 0;
    return w.Char(id);
}

// Returns false when a split node could not be made (the walk stops).
bool StageA(Walk& w, GlyphNode* node, bool vertical, uint32_t& c, bool* toStageC) {
    GlyphRecord& g = node->glyph;
    const int h = g.height, wd = g.width, L = g.lineHeight;
    const int top = g.top, lineTop = g.lineTop;
    if (c == '=') {
        if ((!vertical && wd < h && wd < 10) || (vertical && h < wd && h < 10)) {
            g.candidates[0] = Ascii(':');
            c = ':';
        }
        return true;
    }
    if (!vertical && (c == kRightSingleQuote || OneOf(c, "1l|"))) {
        if (3 * h < L && wd < 2 * h && std::abs(top - lineTop - L + h) < std::abs(top - lineTop)) {
            g.candidates[0] = kIdComma;
            c = kCommaChar;
        } else if (c == kRightSingleQuote && Cjk(w.p) && CentredComma(g)) {
            Promote(g, kIdComma);
            c = kCommaChar;
        } else if (4 * h <= L && wd > 2 * h && 4 * (lineTop + L - top) > L) {
            if (4 * wd < 3 * L) {
                g.candidates[0] = Ascii('-');
                c = '-';
            } else {
                g.candidates[0] = kIdOne;
            }
        }
    } else if (!vertical && c == kLeftSingleQuote && Cjk(w.p)) {
        // An opening quote hangs at cap height; one on the base line after a
        // Chinese character is a comma whose blurred tail slants the wrong way.
        if ((3 * h < L && wd < 2 * h &&
             std::abs(top - lineTop - L + h) < std::abs(top - lineTop)) ||
            CentredComma(g)) {
            Promote(g, kIdComma);
            c = kCommaChar;
        }
    } else if (OneOf(c, "_JH") && Flat(g)) {
        DashCheck(g, c);
    } else if (vertical && c == kRightSingleQuote) {
        g.candidates[0] = kIdComma;
        c = kCommaChar;
    } else if (c == kInfinity) {
        *toStageC = true;
        char half = 0;
        if (w.p == ':' || w.p == kFullColon || IsDigit(w.p)) half = '0';
        if (IsLetter(w.p)) half = 'o';
        if (half != 0) {
            GlyphNode* copy = static_cast<GlyphNode*>(std::malloc(sizeof(GlyphNode)));
            if (copy == nullptr) return false;
            g.candidates[0] = Ascii(half);
            c = static_cast<uint32_t>(half);
            *copy = *node;
            copy->glyph.left = static_cast<uint16_t>(g.left + wd / 2);
            copy->glyph.width = static_cast<int16_t>(wd / 2);
            g.width = static_cast<int16_t>(wd - wd / 2);
            copy->next = node->next;
            node->next = copy;
            // Counted so FinishLine renumbers the line once it ends.
            ++w.splits;
        }
    }
    return true;
}

// A ']', a right corner or a 一 whose other candidates name a wide
// bracket or corner: that bracket, or 一 in a narrow vertical glyph.
void MendBracketLike(Walk& w, GlyphRecord& g, bool vertical) {
    const int h = g.height, wd = g.width;
    const uint32_t u1 = AltChar(w, g.candidates[1]);
    // The third candidate is read only when a second one exists.
    const uint32_t u2 = g.candidates[1] == kEndOfCandidates ? 0 : AltChar(w, g.candidates[2]);
    const bool narrowVertical = vertical && 4 * wd < h;
    // The tests run in order and only the first that matches acts; a narrow vertical glyph becomes
    // 一 instead of the bracket.
    if (u1 == kFullLeftParen || u2 == kFullLeftParen) {
        if (narrowVertical) {
            Promote(g, kIdOne);
        } else {
            Put(g, kIdRightParenWide);
        }
    } else if ((u1 == kRightCornerChar || u1 == kOneChar || u2 == kOneChar) && Cjk(w.p)) {
        if (narrowVertical) {
            Promote(g, kIdOne);
        } else {
            Put(g, kIdRightCorner);
        }
    } else if (u1 == kLeftLenticularChar) {
        if (narrowVertical) {
            Put(g, kIdOne);
        } else if (4 * wd > h) {
            Put(g, kIdLeftLenticular);
        }
    } else if (u1 == kRightLenticularChar) {
        if (narrowVertical) {
            Put(g, kIdOne);
        } else if (4 * wd > h) {
            Put(g, kIdRightLenticular);
        }
    }
}

// Stage B; returns the node the walk continues from (rule 3 skips two).
GlyphNode* StageB(Walk& w, GlyphNode* node, bool vertical, uint32_t& c) {
    GlyphRecord& g = node->glyph;
    const int h = g.height, wd = g.width, L = g.lineHeight;
    const int top = g.top, lineTop = g.lineTop;
    GlyphNode* next = node->next;
    GlyphNode* after = next != nullptr ? next->next : nullptr;
    const uint16_t nid = next != nullptr ? next->glyph.candidates[0] : kEndOfCandidates;
    const uint16_t aid = after != nullptr ? after->glyph.candidates[0] : kEndOfCandidates;
    const bool firstOfLine = g.indexInLine == 0;
    bool endOfB = false;
    // Rule 1: a full stop read as a round letter (a brush ring open at the top as 'u').
    if (w.p != 0 && OneOf(c, "0oanDqAQu") &&
        (Cjk(w.p) || next == nullptr || (nid < kClassCount && Cjk(w.Char(nid))) ||
         (nid == Ascii('J') && (after == nullptr || aid < kClassCount)))) {
        if (std::max(h, wd) <= 2 * std::max(w.prevH, w.prevW) / kDotSizeDivisor + 3) {
            Promote(g, kIdFullStop);
            c = kFullStopChar;
            return node;
        }
        endOfB = true;
    } else if ((w.p == ' ' || w.p == ':' || w.p == '(' || w.p == kFullColon) && c == kTen) {
        if (next != nullptr && IsDigitId(nid)) {
            g.candidates[0] = Ascii('+');
            c = '+';
        }
        return node;
    } else if (OneOf(c, "wW") && next != nullptr && after != nullptr &&
               after->glyph.lineIndex == g.lineIndex) {
        const uint32_t c1 = w.Char(nid), c2 = w.Char(aid);
        if (OneOf(c1, "wW") && OneOf(c2, "wW")) {
            const int capitals = (c == 'W') + (c1 == 'W') + (c2 == 'W');
            const char chosen = capitals >= 2 ? 'W' : 'w';
            g.candidates[0] = next->glyph.candidates[0] = after->glyph.candidates[0] =
                Ascii(chosen);
            w.prevH = next->glyph.height;
            w.prevW = next->glyph.width;
            c = static_cast<uint32_t>(chosen);
            return after;
        }
        endOfB = true;
    } else if (c == 'r') {
        if (5 * h <= L) {
            g.candidates[0] = kIdComma;
            c = kCommaChar;
        } else if (!(h <= 2 * L / 3 - 2 && std::abs(top - lineTop) >= L / 5)) {
            if (next != nullptr && nid < kFirstAsciiClass) {
                const bool wasCorner = g.candidates[1] == kIdLeftCorner;
                g.candidates[0] = kIdLeftCorner;
                c = 0x300C;
                // When 「 was the second candidate, r takes its place, so the candidates keep no
                // duplicate.
                if (wasCorner) g.candidates[1] = Ascii('r');
            }
        }
        return node;
    } else if (c == kLeftLenticularChar || c == 'F') {
        if (5 * h <= L) {
            // The narrow comma among the candidates gives way as well.
            if (g.candidates[1] == kIdNarrowComma) g.candidates[1] = g.candidates[0];
            Put(g, kIdComma);
            c = kCommaChar;
            return node;
        }
        endOfB = true;
    } else if (c == 'J') {
        // J becomes 」 after Chinese text when the next glyph is a Chinese class, the end, or an
        // 'o' followed by one of those, and the glyph is taller than two thirds of the line or its
        // bottom lies within a fifth of the line from the base line.
        if ((next == nullptr || nid < kClassCount ||
             (nid == Ascii('o') && (after == nullptr || aid < kClassCount))) &&
            Cjk(w.p) && (3 * h > 2 * L || std::abs(top - lineTop - L + h) < L / 5)) {
            const bool was = g.candidates[1] == kIdRightCorner;
            g.candidates[0] = kIdRightCorner;
            c = kRightCornerChar;
            if (was) g.candidates[1] = Ascii('J');
            return node;
        }
        DashCheck(g, c);
        return node;
    } else if (c == kParenthesizedThree) {
        if (3 * h <= L && 3 * wd <= L) {
            g.candidates[0] = kIdFullStop;
            c = kFullStopChar;
        }
        return node;
    } else if (c == '.') {
        const double off = static_cast<double>(top - lineTop) - 0.5 * L;
        if ((off < 0 ? -off : off) < 0.15 * L && firstOfLine) {
            g.candidates[0] = kIdMiddleDot;
            c = kMiddleDotChar;
        } else if (!firstOfLine && Cjk(w.p) && ((!vertical && h > wd) || (vertical && wd > h))) {
            // A dot longer along the text than across it is a comma whose
            // tail the scan blurred.
            Promote(g, kIdComma);
            c = kCommaChar;
        } else if (!firstOfLine && Cjk(w.p) && 5 * (top - lineTop) > L &&
                   9 * (top - lineTop) < 5 * L) {
            g.candidates[0] = kIdMiddleDot;
            c = kMiddleDotChar;
        }
        return node;
    } else if (c == '-') {
        // In vertical text a dash is wider than tall; after Chinese and before Chinese or the end,
        // such a glyph is a comma.
        if (vertical && wd > h && Cjk(w.p) && !firstOfLine &&
            (next == nullptr || nid >= kClassCount || Cjk(w.Char(nid)))) {
            g.candidates[0] = kIdComma;
            c = kCommaChar;
            return node;
        }
        DashCheck(g, c);
        return node;
    } else if (c == kFullColon) {
        const uint32_t u1 = AltChar(w, g.candidates[1]), u2 = AltChar(w, g.candidates[2]);
        // A full colon with a full comma among its alternates whose top is at least half a line
        // plus 2 below the line top is a comma; the alternate slot that held the full comma gets
        // the ideographic comma.
        if ((u1 == kFullComma || u2 == kFullComma) && top - lineTop >= L / 2 + 2) {
            g.candidates[0] = kIdComma;
            c = kCommaChar;
            if (u1 == kFullComma) {
                g.candidates[1] = kIdIdeographicComma;
            } else {
                g.candidates[2] = kIdIdeographicComma;
            }
        }
        return node;
    } else if (c == ']' || c == kRightCornerChar || c == kOneChar) {
        MendBracketLike(w, g, vertical);
        // c is re-read because MendBracketLike may have changed the first candidate.
        c = w.Char(g.candidates[0]);
        endOfB = true;
    } else {
        endOfB = true;
    }
    if (endOfB && OneOf(c, "_JH-")) DashCheck(g, c);
    return node;
}

// After a digit with no space between, o/O becomes 0 and i/I/l becomes 1; after a letter, 0
// becomes o and 1 becomes l unless the next glyph is a digit, '.' or id 9591.
void StageC(Walk& w, GlyphNode* node, uint32_t& c) {
    GlyphRecord& g = node->glyph;
    GlyphNode* next = node->next;
    GlyphNode* after = next != nullptr ? next->next : nullptr;
    const uint16_t nid = next != nullptr ? next->glyph.candidates[0] : kEndOfCandidates;
    const uint16_t aid = after != nullptr ? after->glyph.candidates[0] : kEndOfCandidates;
    if (w.pc == 3 && g.spaceCount == 0) {
        if (OneOf(c, "oO")) {
            g.candidates[0] = Ascii('0');
            c = '0';
        } else if (OneOf(c, "iIl")) {
            g.candidates[0] = Ascii('1');
            c = '1';
        }
    }
    if (w.pc == 1 && !(nid == 9591 || nid == Ascii('.') || IsDigitId(nid))) {
        if (c == '0') {
            g.candidates[0] = Ascii('o');
            c = 'o';
        } else if (c == '1') {
            g.candidates[0] = Ascii('l');
            c = 'l';
        }
    }
    // pairUp turns the pair into "10" or "50" when the next glyph reads as a zero-like letter.
    // Before 年, 月 or 日 only letters are fixed; before an ASCII o/O, or with the next glyph already
    // '0', digits count too, but only after a character above 0x8000.
    if (next != nullptr && nid >= kAsciiIdBase && nid != kEndOfCandidates) {
        const uint32_t n = w.Char(nid);
        auto pairUp = [&](const char* ones, const char* fives, const char* zeros) {
            if (!OneOf(n, zeros)) return;
            if (OneOf(c, ones)) {
                g.candidates[0] = Ascii('1');
                c = '1';
                next->glyph.candidates[0] = Ascii('0');
            } else if (OneOf(c, fives)) {
                g.candidates[0] = Ascii('5');
                c = '5';
                next->glyph.candidates[0] = Ascii('0');
            }
        };
        if (after != nullptr && aid < kClassCount) {
            const uint32_t m = w.Char(aid);
            if (m == kYear || m == kMonth || m == kDay) pairUp("iIl", "sS", "oO");
        } else if (after != nullptr && aid >= kAsciiIdBase && aid != kEndOfCandidates) {
            const uint32_t m = w.Char(aid);
            if ((OneOf(m, "oO") || n == '0') && w.p > 0x8000) pairUp("iIl1", "sS5", "oO0");
        }
    }
    // Looks ahead for the matching closing quote, stopping at another opening quote or beyond the
    // line reach. k counts as Chinese when any glyph seen on the way is a Chinese class or the
    // glyph after the closing quote is below the ASCII ids; Chinese context gives curly quotes,
    // other context straight ones. The closing quote found is marked paired.
    if ((c == '"' || c == kLeftDoubleQuote) && g.symbolFlag != kQuotationClassDone) {
        bool chinese = false;
        for (GlyphNode* s = next; s != nullptr; s = s->next) {
            const uint16_t sid = s->glyph.candidates[0];
            if (sid <= kLastChineseClass) chinese = true;
            const uint32_t sc = w.Char(sid);
            if (sc == kLeftDoubleQuote || s->glyph.lineIndex > g.lineIndex + kQuoteLineReach) break;
            if (sid != Ascii('"') && sc != kRightDoubleQuote) continue;
            const bool k =
                chinese || (s->next != nullptr && s->next->glyph.candidates[0] < kAsciiIdBase);
            if (c == '"' && sc == kRightDoubleQuote && sid != Ascii('"')) {
                if (k) {
                    g.candidates[0] = kIdLeftQuote;
                    c = kLeftDoubleQuote;
                } else {
                    s->glyph.candidates[0] = Ascii('"');
                }
            } else if (c == '"' && sid == Ascii('"')) {
                if (k) {
                    g.candidates[0] = kIdLeftQuote;
                    c = kLeftDoubleQuote;
                    s->glyph.candidates[0] = kIdRightQuote;
                }
            } else if (c == kLeftDoubleQuote && sid == Ascii('"')) {
                if (k) {
                    s->glyph.candidates[0] = kIdRightQuote;
                } else {
                    g.candidates[0] = Ascii('"');
                    c = '"';
                }
            } else if (c == kLeftDoubleQuote && sc == kRightDoubleQuote && !k) {
                g.candidates[0] = Ascii('"');
                s->glyph.candidates[0] = Ascii('"');
                c = '"';
            }
            s->glyph.symbolFlag = kQuotationClassDone;
            break;
        }
    }
}

// Digits, 年 and 月 count as digits (class 3), letters as class 1; characters 0x28 to 0x2F and space
// keep the previous class, and everything else is class 2.
int ClassOf(uint32_t c, int previous) {
    if (IsDigit(c) || c == kYear || c == kMonth) return 3;
    if (IsLetter(c)) return 1;
    if ((c >= 0x28 && c <= 0x2F) || c == ' ') return previous;
    return 2;
}

// Line in work after splits: counts and indices must match its nodes.
void FinishLine(Walk& w, GlyphNode* end) {
    if (w.splits == 0 || w.lineFirst == nullptr) return;
    int n = 0;
    for (GlyphNode* p = w.lineFirst; p != end; p = p->next) ++n;
    int k = 0;
    for (GlyphNode* p = w.lineFirst; p != end; p = p->next) {
        p->glyph.indexInLine = static_cast<uint8_t>(k++);
        p->glyph.lineGlyphCount = static_cast<uint16_t>(n);
    }
    w.splits = 0;
}

}  // namespace

// Changes glyphs in place and returns the same list. The previous character, class and size carry
// over across line and block boundaries.
GlyphBlock* CorrectGlyphClasses(GlyphBlock* blocks, const ChineseModel& model) {
    Walk w{model};
    for (GlyphBlock* b = blocks; b != nullptr; b = b->next) {
        const bool vertical = b->vertical != 0;
        w.lineFirst = b->nodes;
        for (GlyphNode* node = b->nodes; node != nullptr;) {
            GlyphRecord& g = node->glyph;
            uint32_t c = w.Char(g.candidates[0]);
            const int h = g.height, wd = g.width;
            bool toStageC = false;
            if (!StageA(w, node, vertical, c, &toStageC)) {
                // No memory for a split: the walk ends with consistent counts.
                GlyphNode* end = w.lineFirst;
                while (end != nullptr && end->glyph.lineIndex == w.lineFirst->glyph.lineIndex)
                    end = end->next;
                FinishLine(w, end);
                return blocks;
            }
            GlyphNode* current = node;
            if (!toStageC) current = StageB(w, node, vertical, c);
            StageC(w, current, c);
            w.pc = ClassOf(c, w.pc);
            w.p = c;
            // The size taken before the stages is kept, so after an infinity split the next glyph
            // is compared with the unsplit width.
            if (current == node) {
                w.prevH = h;
                w.prevW = wd;
            } else {
                w.prevH = current->glyph.height;
                w.prevW = current->glyph.width;
            }
            GlyphNode* next = current->next;
            // A split node is visited on its own as the next glyph.
            if (next == nullptr || next->glyph.lineIndex != current->glyph.lineIndex) {
                FinishLine(w, next);
                w.lineFirst = next;
            }
            node = next;
        }
    }
    return blocks;
}

}  // namespace glyphcore
