// Joining letters that lost their hairlines. In a high-contrast face the thin
// joins are a pixel or two wide; a light 1-bit scan drops them and leaves the
// thick strokes as separate pieces, each of which reads as a narrow glyph or
// a speck. Apart, such pieces read as marks no word holds inside it ("c)",
// "l)", ";i") or read poorly; together their ink still has the letter's
// shape. Two real letters side by side ("cl", "li", "ll") each read well as
// what they are and are left alone, however their whole reads.
//
// The gap the pieces may leave is the stretch's counter width: the break of
// an 'o' leaves its counter between the pieces, and the counters of the same
// face are the measure of it, whatever the resolution.

#include "glyphcore_latin/glyphs/hairline_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <tuple>
#include <utility>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {
namespace hairline {
namespace {

// Readings a piece of a broken letter takes; a backslash is the thick stroke
// of a 'v' or 'w' whose thin one broke away.
constexpr const char* kPieceReadings = "()[]{}cliIj1!|;:'`-.,\\";
// Readings a piece takes only when it reads them poorly: the crescent of an
// 'e' or 'c' whose ends came loose reads as a worn 't'.
constexpr const char* kPoorPieceReadings = "t";
// Readings no word holds between two letters' pieces: a piece reading one of
// them is no letter of its own.
constexpr const char* kStrayReadings = "()[]{}!|;:'`-.,\\";
// Specks: a piece of a letter only above the other piece's middle (the end
// of an 'e''s bar); on the base line they are stops ("l." is no 'L').
constexpr const char* kSpecks = ".,";
// A piece reading worse than this is no sure letter either.
constexpr int kPoorScore = 40;
// The whole reads at least this well, and this much better than the pieces.
constexpr int kWholeScore = 40;
constexpr int kMargin = 10;
// Two stray marks side by side make no word at all: their whole need only
// read as a fair letter.
constexpr int kStrayWholeScore = 50;
// The score from which a candidate teaches the page's templates nothing.
constexpr int16_t kNoTemplateScore = 50;
// Pieces share at least this fraction of the shorter one's rows.
constexpr int kRowOverlapPercent = 50;
// Readings a piece beside a dotless stem may take: stems, marks, and the
// hooks and bowls of a broken arch or bowl.
constexpr const char* kRunPieceReadings = "il1I|()[]{};:'`.,tjJ";
// The bar that stands for a lost hairline is this many times thinner than
// the stems.
constexpr int kBarPerStem = 3;
// Readings of a stem whose hairlines broke off; an 'i' among them with no dot
// over it is the tell that it is no letter of its own.
constexpr const char* kStemReadings = "il1I|";
// Letters stems make joined at the top (an arch), and joined at the foot.
constexpr const char* kArchLetters = "nmh";
constexpr const char* kCupLetters = "u";
// Letters only stems make: a mark beside a stem is the top of an 'a' or the
// end of a bowl, which bridged at the foot or the top reads as them too.
constexpr const char* kStemLetters = "nmu";
// Dotless stems are no letters of their own: their whole need only read as a
// fair letter.
constexpr int kStemWholeScore = 60;
// One letter's width, in tenths of the dotless stem's height: an 'n' or 'u'
// of two stems, an 'm' of three.
constexpr int kTwoStemTenths = 13;
constexpr int kThreeStemTenths = 20;
// The tops of an arch letter's stems lie within a quarter of the stem's
// height of each other; an 'h''s first stem rises at least that far above.
constexpr int kStemTopSlackDiv = 4;
// An x-height stem's top lies at least a quarter of its foot's depth below
// the word's top.
constexpr int kStemDropDiv = 4;

struct Slot {
    PtrVector* group;
    int index;
    GlyphCandidate* at() const { return static_cast<GlyphCandidate*>(group->items[index]); }
};

// The median blank run between two ink runs of one row, over the main
// components: the counters of the face and the gaps between its letters.
int CounterWidth(const ComponentSet* set) {
    // All runs in one list, grouped by row (counted first, then placed) and
    // ordered across within a row: one allocation, not one a row, and no
    // sort of the whole word.
    struct Run {
        int x0, x1;
    };
    const int height = std::max<int>(set->height, 0);
    std::vector<int> first(size_t(height) + 1, 0);
    auto eachRun = [&](auto&& f) {
        for (int i = 0; i < set->components.count; ++i) {
            const WordComponent* c = ComponentAt(set, i);
            for (int k = 0; k < c->runs.count; ++k) {
                const auto* r = static_cast<const InkRun*>(c->runs.items[k]);
                if (r->row >= 0 && r->row < height) f(*r);
            }
        }
    };
    eachRun([&](const InkRun& r) { ++first[size_t(r.row) + 1]; });
    for (int y = 0; y < height; ++y) first[size_t(y) + 1] += first[size_t(y)];
    std::vector<Run> runs(static_cast<size_t>(first.back()));
    std::vector<int> next(first.begin(), first.end() - 1);
    eachRun([&](const InkRun& r) {
        runs[size_t(next[size_t(r.row)]++)] = Run{std::min(r.x0, r.x1), std::max(r.x0, r.x1)};
    });
    std::vector<int> gaps;
    for (int y = 0; y < height; ++y) {
        const auto begin = runs.begin() + first[size_t(y)],
                   end = runs.begin() + first[size_t(y) + 1];
        std::sort(begin, end, [](const Run& a, const Run& b) {
            return a.x0 != b.x0 ? a.x0 < b.x0 : a.x1 < b.x1;
        });
        for (auto it = begin; it != end && it + 1 != end; ++it)
            if (it[1].x0 > it[0].x1 + 1) gaps.push_back(it[1].x0 - it[0].x1 - 1);
    }
    if (gaps.empty()) return 0;
    return Median(gaps);
}

// A dot or accent over the piece: a dotted letter, whole as it is.
bool HasMarkAbove(const ComponentSet* set, const PieceExtent& e) {
    for (int i = 0; i < set->marks.count; ++i) {
        const auto* m = static_cast<const WordComponent*>(set->marks.items[i]);
        if (m->right >= e.left && m->left <= e.right && m->bottom < e.top) return true;
    }
    return false;
}

bool IsPiece(const GlyphCandidate* g) {
    if (g->count <= 0 || g->absorbed) return false;
    return CodeIn(g->codes[0], kPieceReadings) ||
           (CodeIn(g->codes[0], kPoorPieceReadings) && g->score >= kPoorScore);
}

// How well a piece reads as a glyph of its own: a stray mark inside a word
// reads no better than a poor letter.
int ApartScore(const GlyphCandidate* g) {
    if (CodeIn(g->codes[0], kStrayReadings)) return std::max<int>(g->score, kPoorScore);
    return g->score;
}

// The joined candidate of two pieces, or null when their whole is no letter
// that reads clearly better.
GlyphCandidate* JoinPair(const GlyphCandidate* a, const GlyphCandidate* b, const ComponentSet* set,
                         LatinState* s, int counter, int usePosition) {
    std::vector<int> pa, pb;
    PieceExtent ea, eb;
    if (!PieceComponents(set, a, &pa, &ea) || !PieceComponents(set, b, &pb, &eb)) return nullptr;
    if (eb.left - ea.right - 1 > counter) return nullptr;
    const int overlap = std::min(ea.bottom, eb.bottom) - std::max(ea.top, eb.top) + 1;
    const int shorter = std::min(ea.bottom - ea.top, eb.bottom - eb.top) + 1;
    if (100 * overlap < kRowOverlapPercent * shorter) return nullptr;
    if (HasMarkAbove(set, ea) || HasMarkAbove(set, eb)) return nullptr;
    if ((CodeIn(a->codes[0], kSpecks) && 2 * ea.bottom >= eb.top + eb.bottom) ||
        (CodeIn(b->codes[0], kSpecks) && 2 * eb.bottom >= ea.top + ea.bottom))
        return nullptr;
    // Two letter readings ("cl", "li") are pieces only when both read
    // poorly: a worn "cl" keeps one clean letter, a broken 'd' neither.
    const bool stray = CodeIn(a->codes[0], kStrayReadings) || CodeIn(b->codes[0], kStrayReadings);
    const bool bothStray =
        CodeIn(a->codes[0], kStrayReadings) && CodeIn(b->codes[0], kStrayReadings);
    const int apart = std::max(ApartScore(a), ApartScore(b));
    if ((stray ? apart : std::min<int>(a->score, b->score)) < kPoorScore) return nullptr;

    GlyphCandidate* J = NewGlyphCandidate();
    if (J == nullptr) return nullptr;
    // The pieces' box convention is the whole's: the rows they were read in.
    J->left = static_cast<int16_t>(std::min(ea.left, eb.left));
    J->right = static_cast<int16_t>(std::max(ea.right, eb.right));
    J->top = std::min(a->top, b->top);
    J->bottom = std::max(a->bottom, b->bottom);
    if (!AllocBlankBitmap(J, nullptr)) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    for (int k : pa) PaintComponentRuns(J, ComponentAt(set, k));
    for (int k : pb) PaintComponentRuns(J, ComponentAt(set, k));
    FindInkRows(J);
    ClassifyLatinGlyph(J, s, usePosition, 1);
    const bool letter = J->count > 0 && IsLetter(J->codes[0]) &&
                        !CodeIn(J->codes[0], kPieceReadings) &&
                        (bothStray ? J->score < kStrayWholeScore
                                   : J->score < kWholeScore && J->score + kMargin <= apart);
    if (!letter) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    // A mended letter is no sample of the page's clean print: the score the
    // template adaptation skips keeps it out of the templates.
    J->score = std::max<int16_t>(J->score, kNoTemplateScore);
    J->resultFlags[0] =
        static_cast<int16_t>(J->resultFlags[0] | (a->resultFlags[0] & kGlyphTouchLeft) |
                             (b->resultFlags[0] & kGlyphTouchRight));
    return J;
}

// A stem of x-height: its top lies nearer the line's x-line than its
// ascender line (or, that one not known, than a half x-height above it) or,
// the line's not known, clearly below the top of the word's ink (a quarter
// of the way down to its own foot). A stem read as 'l' or '1' may be as short
// as an 'i'.
bool XHeightStem(const LatinState* s, const PieceExtent& e) {
    const LineHypothesis& lh = s->word.lineHypothesis;
    const int top = s->word.origin[1] + e.top;
    if (lh.xLine >= 0 && lh.ascender >= 0 && lh.xLine > lh.ascender)
        return 2 * top > lh.xLine + lh.ascender;
    if (lh.xLine >= 0 && lh.base > lh.xLine) return 4 * (lh.xLine - top) < lh.base - lh.xLine;
    const int wordTop = s->word.inkBounds[0];
    return kStemDropDiv * (e.top - wordTop) >= e.bottom - wordTop;
}

// Paints the lost hairline back between the pieces as a bar: across their
// tops or across their feet.
void BridgePieces(GlyphCandidate* J, const std::vector<PieceExtent>& ext, bool atFoot, int bar) {
    for (size_t k = 0; k + 1 < ext.size(); ++k) {
        const PieceExtent& a = ext[k];
        const PieceExtent& b = ext[k + 1];
        const int x0 = (a.left + a.right) / 2 - J->left;
        const int x1 = (b.left + b.right) / 2 - J->left;
        const int y0 = atFoot ? std::min(a.bottom, b.bottom) - bar + 1 : std::max(a.top, b.top);
        for (int y = std::max(0, y0 - J->top); y < std::min(BoxHeight(J), y0 - J->top + bar); ++y)
            std::memset(J->bitmap + static_cast<size_t>(y) * J->stride + x0, kInk,
                        static_cast<size_t>(x1 - x0 + 1));
    }
}

// Makes `reading` (a code and its distance) a candidate's second reading,
// dropping a later repeat of it.
void PutSecond(GlyphCandidate* g, std::pair<int, int> reading) {
    int n = std::min<int>(g->count, kGlyphReadings - 1);
    for (int k = 1; k < n; ++k)
        if (g->codes[k] == reading.first) {
            for (int j = k; j + 1 < n; ++j) {
                g->codes[j] = g->codes[j + 1];
                g->distances[j] = g->distances[j + 1];
                g->resultFlags[j] = g->resultFlags[j + 1];
            }
            --n;
            break;
        }
    for (int j = n; j > 1; --j) {
        g->codes[j] = g->codes[j - 1];
        g->distances[j] = g->distances[j - 1];
        g->resultFlags[j] = g->resultFlags[j - 1];
    }
    g->codes[1] = static_cast<uint16_t>(reading.first);
    g->distances[1] = static_cast<uint16_t>(std::max<int>(reading.second, g->distances[0]));
    g->resultFlags[1] = 0;
    g->count = static_cast<int16_t>(n + 1);
}

// A blank candidate from left to right, as tall as the run's pieces together;
// null when it cannot be had.
GlyphCandidate* NewBlankOverRun(int left, int right, const std::vector<GlyphCandidate*>& run) {
    GlyphCandidate* J = NewGlyphCandidate();
    if (J == nullptr) return nullptr;
    J->left = static_cast<int16_t>(left);
    J->right = static_cast<int16_t>(right);
    J->top = run.front()->top;
    J->bottom = run.front()->bottom;
    for (const GlyphCandidate* g : run) {
        J->top = std::min(J->top, g->top);
        J->bottom = std::max(J->bottom, g->bottom);
    }
    if (!AllocBlankBitmap(J, nullptr)) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    return J;
}

// The pieces of a worn letter beside a dotless stem, joined. One piece at
// least is a stem with no dot over it that stands at x-height (an 'i' has a
// dot; an 'l' rises above the x-line), the others are stems too, or marks, or
// read poorly; they stand within one letter's width and a counter of each
// other, and their ink, as it is or with the lost hairline drawn back across
// the tops or the feet, reads as a letter. Stems alone make an arch letter
// (n, m, h) or a cup (u). Null when they are no such letter.
GlyphCandidate* JoinStemRun(const std::vector<GlyphCandidate*>& run, const ComponentSet* set,
                            LatinState* s, int counter, int usePosition) {
    std::vector<std::vector<int>> parts(run.size());
    std::vector<PieceExtent> ext(run.size());
    int tellHeight = 0;
    bool stemsOnly = true;
    for (size_t k = 0; k < run.size(); ++k) {
        const GlyphCandidate* g = run[k];
        if (g->count <= 0 || g->absorbed || !CodeIn(g->codes[0], kRunPieceReadings)) return nullptr;
        if (!PieceComponents(set, g, &parts[k], &ext[k]) || HasMarkAbove(set, ext[k]))
            return nullptr;
        if (k > 0 && ext[k].left - ext[k - 1].right - 1 > counter) return nullptr;
        const bool stem = CodeIn(g->codes[0], kStemReadings);
        if (stem && (g->codes[0] == 'i' || XHeightStem(s, ext[k])))
            tellHeight = std::max(tellHeight, ext[k].bottom - ext[k].top + 1);
        else if (!stem && !CodeIn(g->codes[0], kStrayReadings) && g->score < kPoorScore)
            return nullptr;
        stemsOnly = stemsOnly && stem;
    }
    // A stop or comma beside a stem is punctuation unless it stands high.
    for (size_t k = 0; k < run.size(); ++k) {
        const PieceExtent& other = ext[k == 0 ? 1 : k - 1];
        if (CodeIn(run[k]->codes[0], kSpecks) && 2 * ext[k].bottom >= other.top + other.bottom)
            return nullptr;
    }
    if (tellHeight == 0 || (!stemsOnly && run.size() > 2)) return nullptr;
    const PieceExtent& first = ext.front();
    const PieceExtent& last = ext.back();
    const int maxTenths = run.size() == 2 ? kTwoStemTenths : kThreeStemTenths;
    if (10 * (last.right - first.left + 1) > maxTenths * tellHeight) return nullptr;
    const int slack = tellHeight / kStemTopSlackDiv;
    bool level = true;
    for (size_t k = 1; k < run.size(); ++k)
        level = level && std::abs(ext[k].top - first.top) <= slack &&
                std::abs(ext[k].bottom - first.bottom) <= slack;
    const bool risesFirst = run.size() == 2 && first.top + slack < last.top &&
                            std::abs(first.bottom - last.bottom) <= slack;
    if (stemsOnly && !level && !risesFirst) return nullptr;
    // The hairline drawn back as a bar a third of a stem thick.
    int stem = last.right - last.left + 1;
    for (const PieceExtent& e : ext) stem = std::min(stem, e.right - e.left + 1);
    const int bar = std::max(1, stem / kBarPerStem);

    GlyphCandidate* best = nullptr;
    std::pair<int, int> other{0, 0};
    // Stems are read bridged only: apart, each is a stem and their whole
    // two. Other pieces may have lost no hairline between them.
    for (int way = stemsOnly ? 1 : 0; way < 4; ++way) {
        const bool atFoot = way == 2;
        if (atFoot && (!stemsOnly || !level)) continue;
        if (way == 3 && stemsOnly) break;
        GlyphCandidate* J = NewBlankOverRun(first.left, last.right, run);
        if (J == nullptr) break;
        for (const auto& part : parts)
            for (int k : part) PaintComponentRuns(J, ComponentAt(set, k));
        if (way == 1 || way == 3) BridgePieces(J, ext, false, bar);
        if (way >= 2) BridgePieces(J, ext, true, bar);
        FindInkRows(J);
        ClassifyLatinGlyph(J, s, usePosition, 1);
        const int c = J->count > 0 ? J->codes[0] : 0;
        const bool fits =
            J->score < kStemWholeScore &&
            (stemsOnly ? CodeIn(c, atFoot ? kCupLetters : kArchLetters) &&
                             (c == 'h') == risesFirst && (c == 'm') == (run.size() == 3)
                       : IsSmallLetter(c) && !CodeIn(c, kRunPieceReadings) &&
                             !CodeIn(c, kStemLetters) && (c != 'h' || risesFirst));
        if (fits && (best == nullptr || J->score < best->score)) {
            if (best != nullptr) other = {best->codes[0], best->distances[0]};
            FreeGlyphCandidate(best);
            best = J;
        } else {
            if (fits) other = {J->codes[0], J->distances[0]};
            FreeGlyphCandidate(J);
        }
    }
    if (best == nullptr) return nullptr;
    // Which side lost its hairline is a close call the shapes alone may not
    // settle: the other reading comes second, for the lexicon to weigh.
    if (other.first != 0 && other.first != best->codes[0]) PutSecond(best, other);
    best->score = std::max<int16_t>(best->score, kNoTemplateScore);
    best->resultFlags[0] = static_cast<int16_t>(best->resultFlags[0] |
                                                (run.front()->resultFlags[0] & kGlyphTouchLeft) |
                                                (run.back()->resultFlags[0] & kGlyphTouchRight));
    return best;
}

// A figure whose hairlines broke reads as its thick strokes apart ("()" or
// "l)" for a '0', "()" for a '6' or '9'). Its pieces together span no more
// than one figure: a real stop, colon or bracket beside a figure stands a
// side bearing away and makes the whole clearly wider than the figures
// around it. The letter joins above want a letter and leave these alone.
// Readings a piece of a broken figure takes; a '1' is a whole figure.
constexpr const char* kFigurePieceReadings = "()[]{}cliIjJ|!;:'`.,";
// A figure read this poorly may be the thick stroke of a broken one.
constexpr int kPoorFigureScore = 30;
// A figure's ink is at most this wide, in tenths: of the widest clean figure
// beside it, or, none there, of its own height.
constexpr int kFigureWidthTenths = 12;
constexpr int kFigureAspectTenths = 8;
// The pieces span at least this much of the whole's height, in tenths: a
// figure's thick strokes run most of its height.
constexpr int kFigureSpanTenths = 7;

bool IsFigurePiece(const GlyphCandidate* g) {
    if (g == nullptr || g->count <= 0 || g->absorbed) return false;
    const int c = g->codes[0];
    return CodeIn(c, kFigurePieceReadings) ||
           (IsDigit(c) && c != '1' && g->score >= kPoorFigureScore);
}

// Letters of a figure's shape may stand in a number read alone.
constexpr const char* kFigureLikeLetters = "lIoOSBZsz";

bool IsCleanLetter(const GlyphCandidate* g) {
    return g != nullptr && g->count > 0 && !g->absorbed && IsLetter(g->codes[0]) &&
           !CodeIn(g->codes[0], kFigureLikeLetters) && g->score < kPoorFigureScore;
}

bool IsCleanFigure(const GlyphCandidate* g) {
    return g != nullptr && g->count > 0 && !g->absorbed && IsDigit(g->codes[0]) &&
           g->codes[0] != '1' && g->score < kPoorFigureScore;
}

// The main components and marks within a candidate's columns, and their
// extent; false when a main component reaches out of them or none lies there.
bool FigureInk(const ComponentSet* set, const GlyphCandidate* g, std::vector<int>* parts,
               std::vector<int>* marks, PieceExtent* e) {
    if (!PieceComponents(set, g, parts, e)) {
        parts->clear();
        *e = PieceExtent{g->right + 1, g->left - 1, set->height, -1};
        for (int i = 0; i < set->components.count; ++i) {
            const WordComponent* c = ComponentAt(set, i);
            if (c->right >= g->left && c->left <= g->right) return false;
        }
    }
    marks->clear();
    for (int i = 0; i < set->marks.count; ++i) {
        const auto* m = static_cast<const WordComponent*>(set->marks.items[i]);
        if (m->left < g->left || m->right > g->right) continue;
        marks->push_back(i);
        e->left = std::min<int>(e->left, m->left);
        e->right = std::max<int>(e->right, m->right);
        e->top = std::min<int>(e->top, m->top);
        e->bottom = std::max<int>(e->bottom, m->bottom);
    }
    return e->right >= e->left;
}

// The joined figure of run[0..n), or null when its pieces make no figure
// that reads clearly better than they do apart.
GlyphCandidate* JoinFigureRun(const std::vector<GlyphCandidate*>& run, const ComponentSet* set,
                              LatinState* s, int counter, int widest, int usePosition) {
    std::vector<std::vector<int>> parts(run.size()), marks(run.size());
    PieceExtent whole{set->width, -1, set->height, -1};
    int apart = 0, tallest = 0;
    bool stray = false;
    for (size_t k = 0; k < run.size(); ++k) {
        if (!IsFigurePiece(run[k])) return nullptr;
        PieceExtent e;
        if (!FigureInk(set, run[k], &parts[k], &marks[k], &e)) return nullptr;
        if (k > 0 && e.left - whole.right - 1 > counter) return nullptr;
        whole.left = std::min(whole.left, e.left);
        whole.right = std::max(whole.right, e.right);
        whole.top = std::min(whole.top, e.top);
        whole.bottom = std::max(whole.bottom, e.bottom);
        tallest = std::max(tallest, e.bottom - e.top + 1);
        stray = stray || !IsDigit(run[k]->codes[0]);
        apart = std::max(apart, ApartScore(run[k]));
    }
    const int width = whole.right - whole.left + 1, height = whole.bottom - whole.top + 1;
    if (!stray || apart < kPoorScore) return nullptr;
    if (10 * tallest < kFigureSpanTenths * height) return nullptr;
    if (widest > 0 ? 10 * width > kFigureWidthTenths * widest
                   : 10 * width > kFigureAspectTenths * height)
        return nullptr;

    GlyphCandidate* J = NewBlankOverRun(whole.left, whole.right, run);
    if (J == nullptr) return nullptr;
    for (size_t k = 0; k < run.size(); ++k) {
        for (int i : parts[k]) PaintComponentRuns(J, ComponentAt(set, i));
        for (int i : marks[k])
            PaintComponentRuns(J, static_cast<const WordComponent*>(set->marks.items[i]));
    }
    FindInkRows(J);
    ClassifyLatinGlyph(J, s, usePosition, 1);
    // A round whole may read as the letter 'o'; the number's figure rules
    // make it a '0'.
    const bool figure =
        J->count > 0 && ((IsDigit(J->codes[0]) && J->codes[0] != '1') || CodeIn(J->codes[0], "oO"));
    if (!figure || J->score >= kWholeScore || J->score + kMargin > apart) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    J->score = std::max<int16_t>(J->score, kNoTemplateScore);
    J->resultFlags[0] =
        static_cast<int16_t>(J->resultFlags[0] | (run.front()->resultFlags[0] & kGlyphTouchLeft) |
                             (run.back()->resultFlags[0] & kGlyphTouchRight));
    return J;
}

// Joins the broken figures among the slots; the emptied slots go to
// `dropped`.
int JoinFigurePieces(std::vector<Slot>* slots, std::vector<Slot>* dropped, const ComponentSet* set,
                     LatinState* s, int counter, int usePosition) {
    std::vector<Slot> live;
    int widest = 0;
    for (const Slot& slot : *slots) {
        if (slot.at() == nullptr) continue;
        // Among letters read clearly the pieces are a word's, not a number's.
        if (IsCleanLetter(slot.at())) return 0;
        live.push_back(slot);
        std::vector<int> parts, marks;
        PieceExtent e;
        if (IsCleanFigure(slot.at()) && FigureInk(set, slot.at(), &parts, &marks, &e))
            widest = std::max(widest, e.right - e.left + 1);
    }
    int joins = 0;
    for (size_t i = 0; i + 1 < live.size(); ++i) {
        for (size_t len = 3; len >= 2; --len) {
            if (i + len > live.size()) continue;
            std::vector<GlyphCandidate*> run;
            for (size_t k = i; k < i + len; ++k) run.push_back(live[k].at());
            GlyphCandidate* J = JoinFigureRun(run, set, s, counter, widest, usePosition);
            if (J == nullptr) continue;
            for (GlyphCandidate* g : run) FreeGlyphCandidate(g);
            live[i].group->items[live[i].index] = J;
            for (size_t k = i + 1; k < i + len; ++k) {
                live[k].group->items[live[k].index] = nullptr;
                dropped->push_back(live[k]);
            }
            ++joins;
            i += len - 1;
            break;
        }
    }
    return joins;
}

}  // namespace
}  // namespace hairline

int JoinHairlinePieces(PtrVector* groups, const ComponentSet* set, LatinState* s, int usePosition) {
    using namespace hairline;
    if (groups == nullptr || set == nullptr || s == nullptr) return 0;
    std::vector<Slot> slots;
    for (int i = 0; i < groups->count; ++i) {
        auto* group = static_cast<PtrVector*>(groups->items[i]);
        for (int j = 0; group != nullptr && j < group->count; ++j)
            if (group->items[j] != nullptr) slots.push_back(Slot{group, j});
    }
    if (slots.size() < 2) return 0;
    const int counter = CounterWidth(set);
    if (counter <= 0) return 0;
    std::vector<Slot> dropped;
    int joins = 0;
    std::vector<Slot> kept;
    for (size_t i = 0; i < slots.size(); ++i) {
        // Three stems before two: any two of an 'm''s read as an 'n'.
        GlyphCandidate* J = nullptr;
        size_t len = 3;
        for (; len >= 2 && J == nullptr; --len) {
            if (i + len > slots.size()) continue;
            std::vector<GlyphCandidate*> run;
            for (size_t k = i; k < i + len; ++k) run.push_back(slots[k].at());
            J = JoinStemRun(run, set, s, counter, usePosition);
            if (J == nullptr) continue;
            for (GlyphCandidate* g : run) FreeGlyphCandidate(g);
            slots[i].group->items[slots[i].index] = J;
            for (size_t k = i + 1; k < i + len; ++k) {
                slots[k].group->items[slots[k].index] = nullptr;
                dropped.push_back(slots[k]);
            }
            ++joins;
            kept.push_back(slots[i]);
            i += len - 1;
            break;
        }
        if (J == nullptr) kept.push_back(slots[i]);
    }
    slots.swap(kept);
    for (size_t i = 0; i + 1 < slots.size(); ++i) {
        GlyphCandidate* a = slots[i].at();
        GlyphCandidate* b = slots[i + 1].at();
        if (!IsPiece(a) || !IsPiece(b)) continue;
        GlyphCandidate* J = JoinPair(a, b, set, s, counter, usePosition);
        if (J == nullptr) continue;
        FreeGlyphCandidate(a);
        FreeGlyphCandidate(b);
        slots[i].group->items[slots[i].index] = J;
        slots[i + 1].group->items[slots[i + 1].index] = nullptr;
        dropped.push_back(slots[i + 1]);
        ++i;
        ++joins;
    }
    joins += JoinFigurePieces(&slots, &dropped, set, s, counter, usePosition);
    // Emptied places leave their vectors last, so the slots above stay valid.
    std::sort(dropped.begin(), dropped.end(), [](const Slot& a, const Slot& b) {
        return a.group != b.group ? std::less<PtrVector*>()(a.group, b.group) : a.index < b.index;
    });
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        PtrVector* g = it->group;
        for (int k = it->index; k + 1 < g->count; ++k) g->items[k] = g->items[k + 1];
        --g->count;
    }
    return joins;
}

}  // namespace glyphcore
