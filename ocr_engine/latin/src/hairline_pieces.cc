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

#include "glyphcore_latin/hairline_pieces.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "glyphcore_latin/candidates.h"
#include "glyphcore_latin/glyph_rules.h"
#include "glyphcore_latin/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {
namespace hairline {
namespace {

// Readings a piece of a broken letter takes.
constexpr const char* kPieceReadings = "()[]{}cliIj1!|;:'`-.,";
// Readings no word holds between two letters' pieces: a piece reading one of
// them is no letter of its own.
constexpr const char* kStrayReadings = "()[]{}!|;:'`-.,";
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

struct Slot {
    PtrVector* group;
    int index;
    GlyphCandidate* at() const { return static_cast<GlyphCandidate*>(group->items[index]); }
};

// The median blank run between two ink runs of one row, over the main
// components: the counters of the face and the gaps between its letters.
int CounterWidth(const ComponentSet* set) {
    std::vector<std::vector<std::pair<int, int>>> rows(static_cast<size_t>(set->height));
    for (int i = 0; i < set->components.count; ++i) {
        const WordComponent* c = ComponentAt(set, i);
        for (int k = 0; k < c->runs.count; ++k) {
            const auto* r = static_cast<const InkRun*>(c->runs.items[k]);
            if (r->row < 0 || r->row >= set->height) continue;
            rows[static_cast<size_t>(r->row)].emplace_back(std::min(r->x0, r->x1),
                                                           std::max(r->x0, r->x1));
        }
    }
    std::vector<int> gaps;
    for (auto& row : rows) {
        std::sort(row.begin(), row.end());
        for (size_t k = 1; k < row.size(); ++k)
            if (row[k].first > row[k - 1].second + 1)
                gaps.push_back(row[k].first - row[k - 1].second - 1);
    }
    if (gaps.empty()) return 0;
    std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
    return gaps[gaps.size() / 2];
}

struct Extent {
    int left = 0, right = -1, top = 0, bottom = -1;
};

// The main components lying within a candidate's columns, and their extent;
// false when one reaches out of them (the candidate was cut from touching
// ink) or none lies there.
bool PieceComponents(const ComponentSet* set, const GlyphCandidate* g, std::vector<int>* out,
                     Extent* e) {
    out->clear();
    for (int i = 0; i < set->components.count; ++i) {
        const WordComponent* c = ComponentAt(set, i);
        if (c->right < g->left || c->left > g->right) continue;
        if (c->left < g->left || c->right > g->right) return false;
        if (out->empty()) *e = Extent{c->left, c->right, c->top, c->bottom};
        e->left = std::min<int>(e->left, c->left);
        e->right = std::max<int>(e->right, c->right);
        e->top = std::min<int>(e->top, c->top);
        e->bottom = std::max<int>(e->bottom, c->bottom);
        out->push_back(i);
    }
    return !out->empty();
}

// A dot or accent over the piece: a dotted letter, whole as it is.
bool HasMarkAbove(const ComponentSet* set, const Extent& e) {
    for (int i = 0; i < set->marks.count; ++i) {
        const auto* m = static_cast<const WordComponent*>(set->marks.items[i]);
        if (m->right >= e.left && m->left <= e.right && m->bottom < e.top) return true;
    }
    return false;
}

bool IsPiece(const GlyphCandidate* g) {
    return g->count > 0 && !g->absorbed && CodeIn(g->codes[0], kPieceReadings);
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
    Extent ea, eb;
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
    J->resultFlags[0] = static_cast<int16_t>(J->resultFlags[0] | (a->resultFlags[0] & kTouchLeft) |
                                             (b->resultFlags[0] & kTouchRight));
    return J;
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
    // Emptied places leave their vectors last, so the slots above stay valid.
    for (auto it = dropped.rbegin(); it != dropped.rend(); ++it) {
        PtrVector* g = it->group;
        for (int k = it->index; k + 1 < g->count; ++k) g->items[k] = g->items[k + 1];
        --g->count;
    }
    return joins;
}

}  // namespace glyphcore
