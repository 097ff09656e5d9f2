// A word space is set alike across a line, so a gap well under the line's
// usual one is a letter's own gap, not a space. Such a gap alone says too
// little (a space after a stop or a kerned pair runs narrow), so the lexicon
// must take the joined word, and a pair of lexicon words stays apart. The
// other way, a word space set tight (a crowded line, an 'f' whose arm
// reaches into it) can still stand out inside the word it leaves behind.
#include "glyphcore_latin/words/worn_gaps.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "latin_shared.h"
#include "list_copy.h"

namespace glyphcore {
namespace {

constexpr int kMinLineWords = 3;
// A split gap is under this fraction of the line's median word gap.
constexpr int kSplitGapNum = 7, kSplitGapDen = 10;
constexpr int kNarrowGapNum = 1, kNarrowGapDen = 2;
constexpr int kMaxJoinedWords = 3;
constexpr size_t kMinJoinedLetters = 3;
// A run-together pair parts where its gap is at least half the line's
// median word gap and a quarter wider than any other gap of the word, or a
// third of the median and twice any other.
constexpr int kPartGapDen = 2, kPartWiderNum = 5, kPartWiderDen = 4;
constexpr int kFarPartGapDen = 3, kFarPartWider = 2;

// Letters whose right side is a hairline or an open end: the arm of a 'y',
// 'v' or 'w', the hook of an 'r' or 'f', the bar of an 'e' or 't', the
// terminal of a 'c'. A light scan loses it, and the gap after the letter
// widens by what it lost inside its words and at their ends alike.
constexpr char kOpenRightLetters[] = "cefrtvwy";
constexpr int kMinSamples = 3;
constexpr int kMaxLostDen = 2;
constexpr char kThickStrokeReadings[] = "A\\";
constexpr int kStrokeBandEighths = 9, kStrokeBandDen = 8;

int GapAfter(const LatinWord* w) { return w->next->left - w->right - 1; }

// The letters measured together: a 'v', 'w' and 'y' end in the same arm,
// and one is seldom seen often enough inside words alone.
size_t SpacingKind(int c) { return static_cast<size_t>((std::strchr("wy", c) ? 'v' : c) - 'a'); }

// What word w's last letter, open on its right, lost there: by how much it
// is narrower than usual (its fellows whole) or the gaps after its kind run
// wider than the letter gaps of their words (all of them worn alike).
int LostOnRight(LatinWord* w, const LetterMeasures& usual, int xHeight) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    if (gs.empty() || gs.back()->right != w->right) return 0;
    int c = Code(gs.back());
    // The thick stroke left of a 'v', 'w' or 'y' reads as a capital 'A' or
    // a backslash, though it spans no more than the x band.
    if (CodeIn(c, kThickStrokeReadings) && xHeight > 0 &&
        kStrokeBandDen * Height(gs.back()) <= kStrokeBandEighths * xHeight)
        c = 'v';
    if (!IsSmallLetter(c) || std::strchr(kOpenRightLetters, c) == nullptr) return 0;
    const size_t k = static_cast<size_t>(c - 'a');
    int narrower = usual.width[k] - Width(gs.back());
    // A letter of half its width or less is some other misread.
    if (kMaxLostDen * narrower > usual.width[k]) narrower = 0;
    return std::max({0, narrower, static_cast<int>(usual.spacing[k])});
}

int MedianGap(const LatinLine* line) {
    std::vector<int> gaps;
    for (const LatinWord* w = line->words; w != nullptr && w->next != nullptr; w = w->next)
        gaps.push_back(GapAfter(w));
    if (static_cast<int>(gaps.size()) + 1 < kMinLineWords) return -1;
    return Median(gaps);
}

// The word's letters between its opening and closing marks, lower-cased;
// empty when anything else stands among them. `left` and `right` take the
// columns the letters span.
std::string CoreLetters(LatinWord* w, int* left = nullptr, int* right = nullptr) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    const auto [first, end] = LettersBetweenMarks(gs);
    std::string text;
    for (size_t i = first; i < end; ++i) {
        if (!IsLetter(Code(gs[i]))) return std::string();
        text += static_cast<char>(LowerLetter(Code(gs[i])));
    }
    if (left != nullptr && !text.empty()) *left = gs[first]->left, *right = gs[end - 1]->right;
    return text;
}

bool Known(const std::string& t, const LatinLexicon* lexicon) {
    return !t.empty() && LexiconLookup(t.data(), lexicon, static_cast<int>(t.size())) == 1;
}

// Every glyph list ends with its word (a list running on into the next word
// is not spliced).
bool OwnGlyphs(LatinWord* w) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    return !gs.empty() && gs.back()->next == nullptr;
}

// One new word holding copies of the glyphs of `count` words from `w` on;
// null when memory runs out.
LatinWord* JoinedCopy(LatinWord* w, int count) {
    auto* joined = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
    if (joined == nullptr) return nullptr;
    *joined = *w;
    // The first part's lexicon word ("I") says nothing of the whole.
    joined->flags &= ~static_cast<uint32_t>(kWordInLexicon);
    joined->glyphs = nullptr;
    joined->glyphCount = 0;
    joined->next = nullptr;
    LatinGlyph** tail = &joined->glyphs;
    LatinWord* part = w;
    for (int k = 0; k < count; ++k, part = part->next) {
        for (LatinGlyph* g : WordGlyphs(part)) {
            auto* c = static_cast<LatinGlyph*>(std::malloc(sizeof(LatinGlyph)));
            if (c == nullptr) {
                FreeLatinWords(joined);
                return nullptr;
            }
            *c = *g;
            c->next = nullptr;
            *tail = c;
            tail = &c->next;
            ++joined->glyphCount;
        }
        joined->right = std::max(joined->right, part->right);
        joined->top = std::min(joined->top, part->top);
        joined->bottom = std::max(joined->bottom, part->bottom);
    }
    return joined;
}

// The joined word when it reads as a lexicon word, as read or mended, whose
// letters run across every gap between the parts (a piece left out as a mark
// at either end joins nothing); null otherwise.
LatinWord* JoinedWord(LatinWord* w, int count, const LatinLexicon* lexicon,
                      const WordMender& mend) {
    LatinWord* joined = JoinedCopy(w, count);
    if (joined == nullptr) return nullptr;
    LatinWord* last = w;
    for (int k = 1; k < count; ++k) last = last->next;
    int left = 0, right = 0;
    std::string text = CoreLetters(joined, &left, &right);
    if (!Known(text, lexicon)) {
        mend(joined);
        text = CoreLetters(joined, &left, &right);
    }
    if (text.size() < kMinJoinedLetters || !Known(text, lexicon) || left > w->right ||
        right < last->left) {
        FreeLatinWords(joined);
        return nullptr;
    }
    return joined;
}

// Puts the joined word's glyphs in place of the `count` words from `w` on.
void TakeJoined(LatinLine* line, LatinWord* w, int count, LatinWord* joined) {
    LatinWord* after = w;
    for (int k = 0; k < count; ++k) after = after->next;
    LatinWord* rest = w->next;
    LatinWord* last = rest;
    while (last->next != after) last = last->next;
    last->next = nullptr;
    FreeLatinWords(rest);
    FreeNodeList(w->glyphs);
    w->glyphs = joined->glyphs;
    w->glyphCount = joined->glyphCount;
    w->flags = joined->flags | kWordInLexicon;
    CopyBox(w, joined);
    w->next = after;
    line->wordCount = static_cast<int16_t>(line->wordCount - (count - 1));
    joined->glyphs = nullptr;
    std::free(joined);
}

// A lexicon word on its own: two letters or more, or "a" or "I".
bool KnownPart(const std::string& t, const LatinLexicon* lexicon) {
    return (t.size() >= 2 || t == "a" || t == "i") && Known(t, lexicon);
}

// Where the letters gs[first..first + text.size()) (`text`, lower-cased)
// part into two lexicon words: the index of the first glyph of the second,
// or 0.
size_t PartingAt(const std::vector<LatinGlyph*>& gs, size_t first, const std::string& text,
                 int median, const LatinLexicon* lexicon) {
    if (text.empty() || Known(text, lexicon)) return 0;
    const size_t end = first + text.size();
    size_t at = 0;
    int widest = -1, other = 0;
    for (size_t i = first + 1; i < end; ++i) {
        const int gap = gs[i]->left - gs[i - 1]->right - 1;
        if (gap > widest) {
            other = std::max(other, widest);
            widest = gap;
            at = i;
        } else {
            other = std::max(other, gap);
        }
    }
    if (at == 0) return 0;
    other = std::max(other, 1);
    const bool near =
        widest * kPartGapDen >= median && widest * kPartWiderDen >= other * kPartWiderNum;
    const bool far = widest * kFarPartGapDen >= median && widest >= other * kFarPartWider;
    if (!near && !far) return 0;
    const size_t k = at - first;
    if (!KnownPart(text.substr(0, k), lexicon) || !KnownPart(text.substr(k), lexicon)) return 0;
    return at;
}

// A word broken at the line's end is no word in its first part alone.
bool PartableGlyphs(const std::vector<LatinGlyph*>& gs) {
    return gs.size() >= 3 && gs.back()->next == nullptr && Code(gs.back()) != '-';
}

// Where word w parts into two lexicon words: the index of the first glyph of
// the second, or 0.
size_t PartingGlyph(LatinWord* w, int median, const LatinLexicon* lexicon) {
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    if (!PartableGlyphs(gs)) return 0;
    return PartingAt(gs, LettersBetweenMarks(gs).first, CoreLetters(w), median, lexicon);
}

// A speck in a word space reads as a stop and joins the words on either side
// ("his.turn"): the index of a lone stop between small letters where the
// word, the stop left out, parts there; or 0.
size_t StrayStop(LatinWord* w, int median, const LatinLexicon* lexicon) {
    std::vector<LatinGlyph*> gs = WordGlyphs(w);
    if (!PartableGlyphs(gs)) return 0;
    const auto [first, end] = LettersBetweenMarks(gs);
    size_t stop = 0;
    std::string text;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (c == '.' && stop == 0) {
            stop = i;
        } else if (IsLetter(c)) {
            text += static_cast<char>(LowerLetter(c));
        } else {
            return 0;
        }
    }
    if (stop == 0 || !IsSmallLetter(Code(gs[stop - 1])) || !IsSmallLetter(Code(gs[stop + 1])))
        return 0;
    // The speck stands off both words further than their letters stand
    // apart; a point set tight inside a name ("example.com") does not.
    auto gapAt = [&gs](size_t i) { return gs[i]->left - gs[i - 1]->right - 1; };
    int letterGap = 0;
    for (size_t i = first + 1; i < end; ++i)
        if (i != stop && i != stop + 1) letterGap = std::max(letterGap, gapAt(i));
    if (std::min(gapAt(stop), gapAt(stop + 1)) <= letterGap) return 0;
    gs.erase(gs.begin() + static_cast<std::ptrdiff_t>(stop));
    return PartingAt(gs, first, text, median, lexicon) == stop ? stop : 0;
}

}  // namespace

int PartRunTogetherWords(LatinLine* line, const LatinLexicon* lexicon, bool firstContinued) {
    if (lexicon == nullptr) return 0;
    const int median = MedianGap(line);
    if (median <= 0) return 0;
    int parts = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (firstContinued && w == line->words) continue;
        size_t at = PartingGlyph(w, median, lexicon);
        if (at == 0) {
            at = StrayStop(w, median, lexicon);
            if (at == 0) continue;
            const std::vector<LatinGlyph*> gs = WordGlyphs(w);
            DropNextGlyph(w, gs[at - 1]);
        }
        auto* second = static_cast<LatinWord*>(std::calloc(1, sizeof(LatinWord)));
        if (second == nullptr) return parts;
        const std::vector<LatinGlyph*> gs = WordGlyphs(w);
        gs[at - 1]->next = nullptr;
        second->glyphs = gs[at];
        second->glyphCount = static_cast<int16_t>(gs.size() - at);
        second->spacesBefore = 1;
        second->flags = w->flags | kWordInLexicon;
        second->left = gs[at]->left;
        second->right = w->right;
        second->top = gs[at]->top;
        second->bottom = gs[at]->bottom;
        for (size_t i = at; i < gs.size(); ++i) {
            second->top = std::min(second->top, gs[i]->top);
            second->bottom = std::max(second->bottom, gs[i]->bottom);
        }
        w->glyphCount = static_cast<int16_t>(at);
        w->flags |= kWordInLexicon;
        w->right = gs[at - 1]->right;
        w->top = gs[0]->top;
        w->bottom = gs[0]->bottom;
        for (size_t i = 0; i < at; ++i) {
            w->top = std::min(w->top, gs[i]->top);
            w->bottom = std::max(w->bottom, gs[i]->bottom);
            w->right = std::max(w->right, gs[i]->right);
        }
        second->next = w->next;
        w->next = second;
        ++line->wordCount;
        ++parts;
        w = second;
    }
    return parts;
}

void SampleLetters(LatinRegion* regions, const LatinLexicon* lexicon, LetterSamples* into) {
    if (lexicon == nullptr) return;
    auto add = [](uint16_t* bins, int n, int at) {
        uint16_t& b = bins[std::clamp(at, 0, n - 1)];
        if (b < UINT16_MAX) ++b;
    };
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next)
            for (LatinWord* w = line->words; w != nullptr; w = w->next) {
                if (!Known(CoreLetters(w), lexicon)) continue;
                const std::vector<LatinGlyph*> gs = WordGlyphs(w);
                const auto [first, end] = LettersBetweenMarks(gs);
                for (size_t i = first; i < end; ++i)
                    if (IsSmallLetter(Code(gs[i])))
                        add(into->widths[Code(gs[i]) - 'a'], LetterSamples::kWidthBins,
                            Width(gs[i]));
                if (end < first + kMinJoinedLetters) continue;
                // Against the word's own letter gaps: faces and sizes differ.
                std::vector<int> gaps;
                for (size_t i = first + 1; i < end; ++i)
                    gaps.push_back(gs[i]->left - gs[i - 1]->right - 1);
                std::vector<int> sorted = gaps;
                const int middle = LowerMedian(sorted);
                for (size_t i = first + 1; i < end; ++i)
                    if (IsSmallLetter(Code(gs[i - 1])))
                        add(into->spacings[SpacingKind(Code(gs[i - 1]))],
                            LetterSamples::kSpacingBins,
                            gaps[i - first - 1] - middle + LetterSamples::kSpacingBins / 2);
            }
}

namespace {

// The value at sorted place `at` of the counts `bins`.
int CountedAt(const uint16_t* bins, int n, int at) {
    for (int v = 0; v < n; ++v) {
        at -= bins[v];
        if (at < 0) return v;
    }
    return n - 1;
}

int Counted(const uint16_t* bins, int n) {
    int total = 0;
    for (int v = 0; v < n; ++v) total += bins[v];
    return total;
}

}  // namespace

LetterMeasures MeasuresOf(const LetterSamples& samples) {
    LetterMeasures out{};
    constexpr int kW = LetterSamples::kWidthBins, kS = LetterSamples::kSpacingBins;
    for (int c = 'a'; c <= 'z'; ++c) {
        const size_t k = static_cast<size_t>(c - 'a');
        const uint16_t* widths = samples.widths[k];
        const int n = Counted(widths, kW);
        if (n >= kMinSamples) out.width[k] = static_cast<int16_t>(CountedAt(widths, kW, n / 2));
        const uint16_t* spacings = samples.spacings[SpacingKind(c)];
        const int m = Counted(spacings, kS);
        if (m >= kMinSamples)
            out.spacing[k] = static_cast<int16_t>(CountedAt(spacings, kS, (m - 1) / 2) - kS / 2);
    }
    return out;
}

LetterMeasures MeasureLetters(LatinRegion* regions, const LatinLexicon* lexicon) {
    LetterSamples samples{};
    SampleLetters(regions, lexicon, &samples);
    return MeasuresOf(samples);
}

int JoinWornSplitWords(LatinLine* line, const LatinLexicon* lexicon, const WordMender& mend,
                       bool firstContinued, const LetterMeasures& usual) {
    if (lexicon == nullptr) return 0;
    const int median = MedianGap(line);
    if (median <= 0) return 0;
    // The gap after a worn letter counts from where its lost side would end.
    const int xHeight = LineXHeight(line);
    auto gapAfter = [&](LatinWord* w) { return GapAfter(w) - LostOnRight(w, usual, xHeight); };
    auto splitGap = [&](LatinWord* w) {
        return w->next != nullptr && gapAfter(w) * kSplitGapDen < median * kSplitGapNum;
    };
    // Two lexicon words are one only across a gap under half the usual.
    auto narrowGap = [&](LatinWord* w) {
        return gapAfter(w) * kNarrowGapDen < median * kNarrowGapNum;
    };
    int joins = 0;
    for (LatinWord* w = line->words; w != nullptr; w = w->next) {
        if (firstContinued && w == line->words) continue;
        bool unknownPart = false;
        LatinWord* part = w;
        for (int count = 2; count <= kMaxJoinedWords; ++count, part = part->next) {
            if (!splitGap(part) || !OwnGlyphs(part) || !OwnGlyphs(part->next)) break;
            unknownPart = unknownPart || !Known(CoreLetters(part), lexicon) ||
                          !Known(CoreLetters(part->next), lexicon);
            if (!unknownPart && !narrowGap(part)) continue;
            LatinWord* joined = JoinedWord(w, count, lexicon, mend);
            if (joined == nullptr) continue;
            TakeJoined(line, w, count, joined);
            ++joins;
            break;
        }
    }
    return joins;
}

}  // namespace glyphcore
