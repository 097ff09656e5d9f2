// Result conversion of the Chinese recogniser: traditional folding, column
// order of vertical blocks, space glyphs and class-to-code conversion.
//
// Method: all steps work in place on the GlyphNode lists; only the space step
// adds nodes. Space widths come from the block's mean glyph height, the
// smallest gap between Latin letters and the last Chinese character's size.
#include "result_conversion.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "list_copy.h"

namespace glyphcore {

namespace {

constexpr int kFoldMaxTraditional = 10;  // more traditional forms: a traditional text
constexpr int kFoldRatio = 15;           // fold while traditional forms are 1 in 15 or fewer
constexpr int kSpaceMinBlockHeight = 18;
constexpr int kMaxSpacedLineGlyphs = 240;
constexpr int kLeadingMin = 7;
constexpr int kLeadingMax = 20;
constexpr uint16_t kLeadingSpaceMark = 400;
constexpr int kGapWidthCap = 20;  // a gap above 20 thresholds sets the threshold
constexpr double kPunctuationWidth = 1.6;
constexpr int kFirstCjkPunctuation = 9672;
constexpr int kLastCjkPunctuation = 9755;
constexpr uint16_t kFullWidthSymbols[] = {9578, 9582, 9585, 9586, 9589, 9591,
                                          9592, 9603, 9604, 9608, 9641};
constexpr uint16_t kTilde = 0x007E;

// The four one-byte symbol codes the Latin recogniser reports, and their
// double-byte codes (lead byte in the low byte) per kind.
struct SymbolCode {
    uint16_t id, gb, big5;
};
// GB codes of the GB 18030 set: euro A2E3, per mille A1EB, yen A3A4, numero A1ED.
constexpr SymbolCode kSymbolCodes[] = {
    {0x8080, 0xE3A2, 0xE1A3},
    {0x8089, 0xEBA1, 0x4DA2},
    {0x8081, 0xA4A3, 0x44A2},
    {0x808D, 0xEDA1, 0xD2C8},
};

// The accented small letters of the Latin recogniser (Latin-1 codes): GB
// holds those of Pinyin in its phonetic row (lead byte in the low byte);
// the others, and all of them in BIG5, fall back to the bare letter.
struct AccentedCode {
    uint8_t latin1;
    char bare;
    uint16_t gb;
};
constexpr AccentedCode kAccentedCodes[] = {
    {0xE0, 'a', 0xA4A8}, {0xE1, 'a', 0xA2A8}, {0xE2, 'a', 0},      {0xE4, 'a', 0},
    {0xE8, 'e', 0xA8A8}, {0xE9, 'e', 0xA6A8}, {0xEA, 'e', 0xBAA8}, {0xEB, 'e', 0},
    {0xEC, 'i', 0xACA8}, {0xED, 'i', 0xAAA8}, {0xEE, 'i', 0},      {0xEF, 'i', 0},
    {0xF2, 'o', 0xB0A8}, {0xF3, 'o', 0xAEA8}, {0xF4, 'o', 0},      {0xF6, 'o', 0},
    {0xF9, 'u', 0xB4A8}, {0xFA, 'u', 0xB2A8}, {0xFB, 'u', 0},      {0xFC, 'u', 0xB9A8},
};

bool IsAsciiAlnum(uint32_t c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

GlyphNode* NewSpaceNode(const GlyphRecord& near, int left, int width, bool vertical, int minLeft) {
    GlyphNode* node = static_cast<GlyphNode*>(std::calloc(1, sizeof(GlyphNode)));
    if (node == nullptr) return nullptr;
    GlyphRecord& g = node->glyph;
    for (int k = 0; k < kCandidateCount; ++k) g.candidates[k] = kEndOfCandidates;
    g.candidates[0] = kSpaceGlyphId;
    g.distances[0] = 0;
    g.shapeFlags = vertical ? 0x80 : 0;
    g.top = near.top;
    g.height = near.height;
    g.lineTop = near.lineTop;
    g.lineHeight = near.lineHeight;
    g.lineIndex = near.lineIndex;
    g.lineLeft = static_cast<uint16_t>(minLeft);
    g.left = static_cast<uint16_t>(left);
    g.width = static_cast<int16_t>(width);
    g.spaceCount = -1;
    return node;
}

void RenumberLine(GlyphNode* first, GlyphNode* end) {
    int n = 0;
    for (GlyphNode* p = first; p != end; p = p->next) ++n;
    int k = 0;
    for (GlyphNode* p = first; p != end; p = p->next) {
        p->glyph.indexInLine = static_cast<uint8_t>(k++);
        p->glyph.lineGlyphCount = static_cast<uint16_t>(n);
    }
}

// Carried from block to block, as the walk of the whole list does.
struct SpaceWalk {
    double lastPairS = 0.0;
    int lastChineseWidth = 0;  // 0: none known yet
};

// A block's glyph measures that decide its spaces.
struct BlockSpacing {
    int minLeft = 0x7FFFFFFF;
    double avg = 0.0;   // mean height of the glyphs over a third of the tallest
    int letterGap = 0;  // the gap that parts Latin words
    // A glyph's space scale: its line height, held to the block's mean.
    double ScaleOf(const GlyphRecord& g) const {
        return std::max(std::min<double>(g.lineHeight, avg), static_cast<double>(g.lineHeight / 2));
    }
};

// False when the block is too small to take spaces.
bool MeasureBlockSpacing(GlyphNode* nodes, SpaceWalk* walk, BlockSpacing* out) {
    BlockSpacing& m = *out;
    int maxH = 0;
    for (GlyphNode* p = nodes; p != nullptr; p = p->next) {
        maxH = std::max<int>(maxH, p->glyph.height);
        m.minLeft = std::min<int>(m.minLeft, p->glyph.left);
    }
    if (maxH < kSpaceMinBlockHeight) return false;
    double sum = 0.0;
    int cnt = 0;
    for (GlyphNode* p = nodes; p != nullptr; p = p->next) {
        if (p->glyph.height > maxH / 3) {
            sum += p->glyph.height;
            ++cnt;
        }
    }
    m.avg = cnt > 0 ? sum / cnt : 0.0;
    const int defaultGap = static_cast<int>(5 * m.avg);
    auto latinish = [](uint16_t id) {
        if (id < kAsciiIdBase || id > kAsciiIdBase + 0x7F) return false;
        const int c = id - kAsciiIdBase;
        return IsAsciiAlnum(c) || c == '-';
    };
    int smallest = defaultGap;
    for (GlyphNode* a = nodes; a != nullptr && a->next != nullptr; a = a->next) {
        GlyphNode* b = a->next;
        walk->lastPairS = m.ScaleOf(a->glyph);
        if (!latinish(a->glyph.candidates[0]) || !latinish(b->glyph.candidates[0])) continue;
        const int g = b->glyph.left - a->glyph.left - a->glyph.width;
        if (walk->lastPairS / 3 < g && g < smallest) smallest = g;
    }
    m.letterGap = smallest;
    if (smallest == defaultGap) {
        GlyphNode* last = nodes;
        while (last->next != nullptr) last = last->next;
        const int size = std::max<int>(last->glyph.height, last->glyph.width);
        m.letterGap = static_cast<int>(std::max<double>(walk->lastPairS, size));
    }
    return true;
}

// Leading spaces before an indented line's first glyph, inserted after
// `prevOfLine` (the block's head when null); `lineFirst` becomes the first
// of them and `count` counts them.
void InsertLeadingSpaces(GlyphBlock* block, GlyphNode* prevOfLine, const GlyphRecord& first,
                         int minLeft, bool vertical, GlyphNode** lineFirst, int* count) {
    const int indent = first.left - minLeft;
    int n = 2 * indent / first.lineHeight;
    if (n < kLeadingMin || n > kLeadingMax) n = 1;
    const int each = indent / n;
    GlyphNode* insertAfter = prevOfLine;
    for (int k = 0; k < n && *count < kMaxSpacedLineGlyphs; ++k) {
        GlyphNode* s = NewSpaceNode(first, minLeft + k * each, each, vertical, minLeft);
        if (s == nullptr) break;
        s->glyph.distances[1] = kLeadingSpaceMark;
        if (insertAfter == nullptr) {
            s->next = block->nodes;
            block->nodes = s;
        } else {
            s->next = insertAfter->next;
            insertAfter->next = s;
        }
        if (k == 0) *lineFirst = s;
        insertAfter = s;
        ++*count;
    }
}

void InsertBlockSpaces(GlyphBlock* block, const ChineseModel& model, SpaceWalk* walk) {
    GlyphNode* nodes = block->nodes;
    if (nodes == nullptr) return;
    BlockSpacing m;
    if (!MeasureBlockSpacing(nodes, walk, &m)) return;
    const int minLeft = m.minLeft, letterGap = m.letterGap;
    auto sOf = [&m](const GlyphRecord& g) { return m.ScaleOf(g); };

    const bool vertical = block->vertical != 0;
    GlyphNode* prevOfLine = nullptr;  // node before the current line's first
    GlyphNode* p = nodes;
    int e = letterGap, t = letterGap;
    bool outOfMemory = false;
    while (p != nullptr) {
        // One line: p .. before `end`.
        GlyphNode* lineFirst = p;
        int count = 0;
        {
            GlyphNode* q = p;
            while (q != nullptr && q->glyph.lineIndex == p->glyph.lineIndex) {
                ++count;
                q = q->next;
            }
        }
        const GlyphRecord& first = p->glyph;
        if (!outOfMemory && count < kMaxSpacedLineGlyphs && first.lineHeight > 0 &&
            first.left - minLeft > first.lineHeight) {
            InsertLeadingSpaces(block, prevOfLine, first, minLeft, vertical, &lineFirst, &count);
        }
        const int lineIndex = p->glyph.lineIndex;
        bool firstOfLine = true;
        GlyphNode* end = nullptr;
        while (p != nullptr && p->glyph.lineIndex == lineIndex) {
            GlyphRecord& g = p->glyph;
            const uint16_t id = g.candidates[0];
            const uint32_t ch = ClassChar(model, id);
            if (ch < 128 && IsAsciiAlnum(ch)) {
                e = t = letterGap;
            } else if (id <= kLastChineseClass) {
                const int m = std::max<int>(g.height, g.width);
                e = static_cast<int>(std::max<double>(sOf(g), m));
                t = e / 2;
                walk->lastChineseWidth = e;
            } else if (firstOfLine) {
                e = t = letterGap;
            } else if ((id >= kFirstCjkPunctuation && id <= kLastCjkPunctuation) ||
                       std::find(std::begin(kFullWidthSymbols), std::end(kFullWidthSymbols), id) !=
                           std::end(kFullWidthSymbols)) {
                if (walk->lastChineseWidth > 0) {
                    e = static_cast<int>(kPunctuationWidth * walk->lastChineseWidth);
                    t = e / 2;
                }
            }
            firstOfLine = false;
            GlyphNode* next = p->next;
            if (next != nullptr && next->glyph.lineIndex == lineIndex && !outOfMemory &&
                count < kMaxSpacedLineGlyphs) {
                const GlyphRecord& ng = next->glyph;
                const int g0 = ng.left - g.left - g.width;
                const bool due =
                    ng.spaceCount > 0 || (ng.spaceCount == -1 && ng.left >= g.left + g.width + e);
                if (due) {
                    int spaceLeft = 0, spaceWidth = 0;
                    bool make = true;
                    if (g0 <= 0) {
                        spaceLeft = g.left + g.width - 1;
                        spaceWidth = 2;
                    } else {
                        if (g0 > kGapWidthCap * t) t = g0 / kGapWidthCap;
                        spaceLeft = g.left + g.width;
                        if (ng.spaceCount > 0) {
                            spaceWidth = std::max(g0 / ng.spaceCount, 1);
                            t = std::min(t, g0);
                        } else if (g0 < t) {
                            make = false;
                        } else {
                            spaceWidth = std::min(2 * t, g0);
                        }
                    }
                    if (make) {
                        GlyphNode* s = NewSpaceNode(g, spaceLeft, spaceWidth, vertical, minLeft);
                        if (s == nullptr) {
                            outOfMemory = true;  // no more spaces in this block
                        } else {
                            s->next = next;
                            p->next = s;
                            ++count;
                        }
                    }
                }
            }
            GlyphNode* after = p->next;
            // Skip over an inserted space to the glyph that followed before.
            if (after != next) after = next;
            if (after == nullptr || after->glyph.lineIndex != lineIndex) {
                end = after;
                GlyphNode* lastOfLine = lineFirst;
                while (lastOfLine->next != end) lastOfLine = lastOfLine->next;
                prevOfLine = lastOfLine;
                RenumberLine(lineFirst, end);
            }
            p = after;
        }
    }
}

}  // namespace

uint32_t ClassChar(const ChineseModel& model, uint32_t id) {
    if (id < static_cast<uint32_t>(kClassCount))
        return model.unicode != nullptr ? model.unicode[id] : 0;
    if (id >= static_cast<uint32_t>(kAsciiIdBase) && id <= 0x80FF) return id - kAsciiIdBase;
    return 0;
}

GlyphBlock* FoldTraditionalIds(GlyphBlock* blocks, const ChineseModel& model) {
    if (model.traditionalFold == nullptr) return blocks;
    for (GlyphBlock* b = blocks; b != nullptr; b = b->next) {
        int i = 0, j = 0;
        for (GlyphNode* p = b->nodes; p != nullptr; p = p->next) {
            const uint16_t id = p->glyph.candidates[0];
            if (id <= kLastChineseClass) {
                ++i;
                if (id >= kTraditionalFoldFirst) ++j;
            }
        }
        if (j > kFoldMaxTraditional || (kFoldRatio * j > i && i >= kFoldRatio) ||
            (j > 1 && i < kFoldRatio))
            continue;
        for (GlyphNode* p = b->nodes; p != nullptr; p = p->next) {
            uint16_t& id = p->glyph.candidates[0];
            if (id >= kTraditionalFoldFirst && id <= kLastChineseClass)
                id = model.traditionalFold[id - kTraditionalFoldFirst];
        }
    }
    return blocks;
}

void ReverseLineOrder(GlyphNode** nodes) {
    if (nodes == nullptr || *nodes == nullptr) return;
    // Lines are runs of consecutive nodes with one line index.
    std::vector<std::pair<GlyphNode*, GlyphNode*>> lines;
    for (GlyphNode* p = *nodes; p != nullptr;) {
        GlyphNode* first = p;
        while (p->next != nullptr && p->next->glyph.lineIndex == first->glyph.lineIndex)
            p = p->next;
        lines.emplace_back(first, p);
        p = p->next;
    }
    GlyphNode* head = nullptr;
    GlyphNode* tail = nullptr;
    int k = 0;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it, ++k) {
        for (GlyphNode* p = it->first;; p = p->next) {
            p->glyph.lineIndex = static_cast<uint8_t>(k);
            if (p == it->second) break;
        }
        AppendChain(&head, &tail, it->first, it->second);
    }
    tail->next = nullptr;
    *nodes = head;
}

GlyphBlock* InsertSpaceGlyphs(GlyphBlock* blocks, const ChineseModel& model) {
    SpaceWalk walk;
    for (GlyphBlock* b = blocks; b != nullptr; b = b->next) InsertBlockSpaces(b, model, &walk);
    return blocks;
}

uint16_t AccentedLetterCode(int kind, int code) {
    for (const AccentedCode& a : kAccentedCodes)
        if (a.latin1 == code)
            return kind != OCR_KIND_CHINESE_BIG5 && a.gb != 0 ? a.gb
                                                              : static_cast<uint16_t>(a.bare);
    return 0;
}

uint16_t IdToCode(const ChineseModel& model, int kind, uint16_t id) {
    if (id < kClassCount) {
        const uint16_t* table = kind == OCR_KIND_CHINESE_BIG5 ? model.big5Codes : model.gbCodes;
        uint16_t v = table != nullptr ? table[id] : 0;
        if ((v & 0x80) == 0) v = static_cast<uint16_t>(v >> 8);
        // An id without a code reads as unknown rather than as its class number.
        return v != 0 ? v : kTilde;
    }
    if (id < kAsciiIdBase) return kTilde;
    for (const SymbolCode& s : kSymbolCodes)
        if (s.id == id) return kind == OCR_KIND_CHINESE_BIG5 ? s.big5 : s.gb;
    if (const uint16_t a = AccentedLetterCode(kind, id - kAsciiIdBase); a != 0) return a;
    return static_cast<uint16_t>(id - kAsciiIdBase);
}

void IdsToCodes(GlyphBlock* blocks, const OcrEngine* engine) {
    const ChineseModel& model = engine != nullptr && engine->chineseModel != nullptr
                                    ? *engine->chineseModel
                                    : BuiltinChineseModel();
    const int kind = engine != nullptr ? engine->chineseKind : OCR_KIND_CHINESE_GB;
    for (GlyphBlock* b = blocks; b != nullptr; b = b->next)
        for (GlyphNode* p = b->nodes; p != nullptr; p = p->next)
            for (int k = 0; k < kCandidateCount && p->glyph.candidates[k] != kEndOfCandidates; ++k)
                p->glyph.candidates[k] = IdToCode(model, kind, p->glyph.candidates[k]);
}

}  // namespace glyphcore
