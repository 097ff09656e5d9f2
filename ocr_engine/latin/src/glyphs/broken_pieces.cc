// Joining the pieces of a worn letter. Thin print breaks where a stroke runs
// thinnest (an arch, the foot of a 'u', the bar of an 'H'); each piece then
// reads as a stem or a hook on its own, and the path search, which only cuts,
// keeps them apart. Two real letters side by side ("rn", "li", "ri") keep a
// side bearing, each reads cleanly as what it is, and their whole reads
// poorly as one letter. Pieces of a broken letter lie closer (no blank column
// between them, or a break no wider than two strokes, measured by the
// stretch's own stroke width), at least one of them reads poorly, and the
// whole reads well as the letter. A 'd' wears through where its bowl meets
// the stem: the bowl left reads a poor 'c' or '(' and the stem an 'l', and
// the whole reads 'd' better than the bowl does alone, where a clean 'c'
// before an 'l' reads better by itself.

#include "glyphcore_latin/glyphs/broken_pieces.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/engine/records.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

// Readings a lone piece of a worn letter takes.
constexpr const char* kPieceReadings = "ilrI1jJ!|[]().,:;'`";
// Readings of a 'd''s bowl come loose from its stem, and of the stem.
constexpr const char* kBowlReadings = "c([<";
constexpr const char* kStemReadings = "lI1|]!i";
// What the whole 'd' must read better than a bowl read 'c' by.
constexpr int kBowlMargin = 10;
// Letters whose strokes wear into such pieces; a 'd' only from a bowl and a
// stem. An 'a''s bowl hangs on its stem by hairlines, and small print loses
// them first: the bowl reads as a stop beside the stem's 'l'.
constexpr const char* kWornLetters = "nhHmuUda";
// The widest break, in half strokes.
constexpr int kBreakHalfStrokes = 4;
// At least one piece reads this poorly (first distance).
constexpr int kPoorPiece = 40;
// The whole reads at least this well.
constexpr int kJoinScore = 40;
constexpr int kJoinDistance = 80;
// A 'd' whose bowl came loose reads less well whole than a worn arch letter
// does: the break leaves a gap where bowl meets stem. The margin over the
// bowl alone guards the clean "cl".
constexpr int kBowlJoinScore = 50;
constexpr int kBowlJoinDistance = 100;

GlyphCandidate* GroupItem(PtrVector* group, int i) {
    return static_cast<GlyphCandidate*>(group->items[i]);
}

// The stroke width of the stretch: the median length of its horizontal ink
// runs (stems dominate them in running text).
int StrokeWidth(const ComponentSet* set) {
    std::vector<int> lengths;
    for (int i = 0; i < set->components.count; ++i) {
        const WordComponent* c = ComponentAt(set, i);
        for (int k = 0; k < c->runs.count; ++k) {
            const auto* r = static_cast<const InkRun*>(c->runs.items[k]);
            lengths.push_back(std::abs(r->x1 - r->x0) + 1);
        }
    }
    if (lengths.empty()) return 0;
    return Median(lengths);
}

// A dot or accent over the glyph's ink: a dotted letter, not a piece.
bool HasMarkAbove(const ComponentSet* set, const GlyphCandidate* g, int inkTop) {
    for (int i = 0; i < set->marks.count; ++i) {
        const auto* m = static_cast<const WordComponent*>(set->marks.items[i]);
        if (m->right >= g->left && m->left <= g->right && m->bottom < inkTop) return true;
    }
    return false;
}

bool IsPiece(const GlyphCandidate* g, bool allowN) {
    if (g->count <= 0 || g->absorbed) return false;
    const int r = g->codes[0];
    return CodeIn(r, kPieceReadings) || (allowN && r == 'n');
}

bool IsBowl(const GlyphCandidate* g) {
    return g->count > 0 && !g->absorbed && CodeIn(g->codes[0], kBowlReadings);
}

bool IsStem(const GlyphCandidate* g) {
    return g->count > 0 && !g->absorbed && CodeIn(g->codes[0], kStemReadings);
}

// The joined candidate of glyphs first..last, or null when they are not the
// pieces of one broken letter.
GlyphCandidate* JoinRun(PtrVector* group, int first, int last, const ComponentSet* set,
                        LatinState* s, int stroke, int maxScore, int maxDistance) {
    std::vector<int> members, piece;
    int prevRight = -1, poorest = 0;
    for (int i = first; i <= last; ++i) {
        const GlyphCandidate* g = GroupItem(group, i);
        PieceExtent e;
        if (!PieceComponents(set, g, &piece, &e)) return nullptr;
        if (HasMarkAbove(set, g, e.top)) return nullptr;
        if (i > first && 2 * (e.left - prevRight - 1) > kBreakHalfStrokes * stroke) return nullptr;
        prevRight = e.right;
        poorest = std::max<int>(poorest, g->distances[0]);
        members.insert(members.end(), piece.begin(), piece.end());
    }
    if (poorest < kPoorPiece) return nullptr;
    GlyphCandidate* J = NewGlyphCandidate();
    if (J == nullptr) return nullptr;
    J->left = ComponentAt(set, members.front())->left;
    J->right = J->left;
    J->top = 0;
    J->bottom = static_cast<int16_t>(set->height - 1);
    for (int k : members) {
        J->left = std::min(J->left, ComponentAt(set, k)->left);
        J->right = std::max(J->right, ComponentAt(set, k)->right);
    }
    if (!AllocBlankBitmap(J, nullptr)) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    for (int k : members) PaintComponentRuns(J, ComponentAt(set, k));
    FindInkRows(J);
    ClassifyLatinGlyph(J, s, 1, 1);
    const bool letter = J->count > 0 && CodeIn(J->codes[0], kWornLetters) && J->score < maxScore &&
                        J->distances[0] < maxDistance;
    if (!letter) {
        FreeGlyphCandidate(J);
        return nullptr;
    }
    return J;
}

}  // namespace

int JoinBrokenPieces(PtrVector* group, const ComponentSet* set, LatinState* s) {
    if (group == nullptr || group->count < 2 || set == nullptr) return 0;
    const int stroke = StrokeWidth(set);
    if (stroke <= 0) return 0;
    int joins = 0;
    for (int i = 0; i + 1 < group->count; ++i) {
        GlyphCandidate* J = nullptr;
        int last = i;
        // Three pieces before two: an 'm' worn into stems reads as a
        // narrower letter from any two of them.
        for (int len = 3; len >= 2 && J == nullptr; --len) {
            if (i + len > group->count) continue;
            const GlyphCandidate* head = GroupItem(group, i);
            bool pieces = true;
            for (int k = i; k < i + len && pieces; ++k)
                pieces = IsPiece(GroupItem(group, k), len == 2);
            // A bowl beside an 'n' is a worn 'd''s, not an 'm''s last stem.
            if (len == 2 && IsBowl(GroupItem(group, i + 1)) && head->codes[0] == 'n')
                pieces = false;
            const bool bowl = len == 2 && IsBowl(head) && IsStem(GroupItem(group, i + 1));
            if (!pieces && !bowl) continue;
            J = JoinRun(group, i, i + len - 1, set, s, stroke, bowl ? kBowlJoinScore : kJoinScore,
                        bowl ? kBowlJoinDistance : kJoinDistance);
            // Only a bowl and a stem make a 'd'; a bowl read as 'c' only when
            // the whole reads better than it (a clean 'c' before an 'l' reads
            // better by itself). Other letters keep the pieces' own bounds.
            if (J != nullptr &&
                (J->codes[0] == 'd'
                     ? !bowl || (head->codes[0] == 'c' &&
                                 J->distances[0] + kBowlMargin > head->distances[0])
                     : !pieces || J->score >= kJoinScore || J->distances[0] >= kJoinDistance)) {
                FreeGlyphCandidate(J);
                J = nullptr;
            }
            // Joined with an 'n', the whole must be an 'm'.
            if (J != nullptr && len == 2 && J->codes[0] != 'm' &&
                (GroupItem(group, i)->codes[0] == 'n' ||
                 GroupItem(group, i + 1)->codes[0] == 'n')) {
                FreeGlyphCandidate(J);
                J = nullptr;
            }
            if (J != nullptr) last = i + len - 1;
        }
        if (J == nullptr) continue;
        // The outer pieces' touch flags are the whole's.
        J->resultFlags[0] = static_cast<int16_t>(
            J->resultFlags[0] | (GroupItem(group, i)->resultFlags[0] & kGlyphTouchLeft) |
            (GroupItem(group, last)->resultFlags[0] & kGlyphTouchRight));
        for (int k = i; k <= last; ++k) FreeGlyphCandidate(GroupItem(group, k));
        group->items[i] = J;
        const int removed = last - i;
        for (int k = i + 1; k + removed < group->count; ++k)
            group->items[k] = group->items[k + removed];
        group->count -= removed;
        ++joins;
    }
    return joins;
}

}  // namespace glyphcore
