// Accents over small vowels, read on the page once the words stand.
//
// The vowel's body is the ink rising from its foot to the first blank row of
// its columns; over it, within most of an x height, lie the marks: the ink
// components that stay inside that band and do not reach past the fill's
// bounds. One mark is told by how its ink moves from its top rows to its
// bottom rows (an acute leans right, a grave left) or by a roof open below
// (a circumflex); two compact marks side by side on the same rows are a
// diaeresis. A round dot moves neither way and is no accent.
#include "glyphcore_latin/words/accents.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "latin_shared.h"

namespace glyphcore {
namespace {

// Below this x height (pixels) an accent is a few pixels and its shape is lost.
constexpr int kMinAccentXHeight = 12;
// The body of a vowel is 3/4 to 5/4 of the line's x height.
constexpr int kBodyMinQuarters = 3, kBodyMaxQuarters = 5;
// The band searched for marks: this many fifths of the x height over the body.
constexpr int kMarkBandFifths = 4;
// A mark's bottom stands at most half an x height over the body.
constexpr int kMarkGapHalves = 1;
// An accent is a fifth to a half of the x height tall.
constexpr int kMinMarkFifths = 1;
constexpr int kMaxMarkHalves = 1;
// A roof is half again as wide as it is tall and fills at most 7/10 of its
// box (a worn dot notched below fills it).
constexpr int kRoofWidthHalves = 3;
constexpr int kRoofFillTenths = 7;
// A stroke's ink moves at least a third of its height (and two pixels) from its
// top rows to its bottom rows; a thin stroke fills at most 3/4 of its box's
// width on the mean row.
constexpr int kMinLeanThirds = 1, kMinLeanPixels = 2;
constexpr int kStrokeFillQuarters = 3;
// A dot of a diaeresis: at most half the x height either way; the two have
// ink counts within a factor of three.
constexpr int kDotMaxHalves = 1;
constexpr int kDotInkRatio = 3;
constexpr int kMinMarkInk = 3;

struct AccentMark {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool clipped = false;                  // reached the fill's bounds: part of a larger shape
    std::vector<std::pair<int, int>> ink;  // (x, y)
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
    int Ink() const { return static_cast<int>(ink.size()); }
};

struct MarkBounds {
    int left, top, right, bottom;
    bool Holds(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

// The 8-connected ink component through (x, y) within `limits`; `seen` spans
// the limits.
AccentMark FillAccentMark(const uint8_t* image, int stride, const MarkBounds& limits, int x, int y,
                          std::vector<uint8_t>* seen) {
    const int w = limits.right - limits.left + 1;
    auto at = [&](int px, int py) -> uint8_t& {
        return (*seen)[static_cast<size_t>(py - limits.top) * w + (px - limits.left)];
    };
    AccentMark m;
    m.left = m.right = x;
    m.top = m.bottom = y;
    std::vector<std::pair<int, int>> todo{{x, y}};
    at(x, y) = 1;
    while (!todo.empty()) {
        const auto [cx, cy] = todo.back();
        todo.pop_back();
        m.ink.emplace_back(cx, cy);
        m.left = std::min(m.left, cx);
        m.right = std::max(m.right, cx);
        m.top = std::min(m.top, cy);
        m.bottom = std::max(m.bottom, cy);
        if (cx == limits.left || cx == limits.right || cy == limits.top || cy == limits.bottom)
            m.clipped = true;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int nx = cx + dx, ny = cy + dy;
                if (!limits.Holds(nx, ny) || at(nx, ny) || !Pixel(image, stride, ny, nx)) continue;
                at(nx, ny) = 1;
                todo.emplace_back(nx, ny);
            }
    }
    return m;
}

// Mean ink column of the mark's rows top..bottom, times two.
int DoubledMeanColumn(const AccentMark& m, int top, int bottom) {
    long sum = 0, n = 0;
    for (const auto& [x, y] : m.ink)
        if (y >= top && y <= bottom) {
            sum += 2 * x;
            ++n;
        }
    return n > 0 ? static_cast<int>(sum / n) : 0;
}

// Runs of ink on row y of the mark.
int MarkRowRuns(const AccentMark& m, int y) {
    std::vector<int> xs;
    for (const auto& [x, py] : m.ink)
        if (py == y) xs.push_back(x);
    std::sort(xs.begin(), xs.end());
    int runs = 0;
    for (size_t i = 0; i < xs.size(); ++i)
        if (i == 0 || xs[i] > xs[i - 1] + 1) ++runs;
    return runs;
}

AccentKind OneMarkKind(const AccentMark& m, int xHeight) {
    const int w = m.Width(), h = m.Height();
    if (m.Ink() < kMinMarkInk || 5 * h < kMinMarkFifths * xHeight ||
        2 * h > kMaxMarkHalves * xHeight)
        return AccentKind::kNone;
    // A roof: one run on its top row near the middle, two runs lower down.
    bool open = false;
    for (int y = m.top + h / 2; y <= m.bottom && !open; ++y) open = MarkRowRuns(m, y) >= 2;
    if (open && 2 * w >= kRoofWidthHalves * h && 10 * m.Ink() <= kRoofFillTenths * w * h &&
        MarkRowRuns(m, m.top) == 1) {
        const int mid = DoubledMeanColumn(m, m.top, m.top);
        if (4 * std::abs(mid - (m.left + m.right)) <= 2 * w) return AccentKind::kCircumflex;
        return AccentKind::kNone;
    }
    if (open) return AccentKind::kNone;
    const int third = std::max(1, h / 3);
    const int lean = DoubledMeanColumn(m, m.top, m.top + third - 1) -
                     DoubledMeanColumn(m, m.bottom - third + 1, m.bottom);
    const int need = 2 * std::max(kMinLeanPixels, kMinLeanThirds * h / 3);
    if (std::abs(lean) < need) return AccentKind::kNone;
    if (4 * m.Ink() > kStrokeFillQuarters * w * h) return AccentKind::kNone;
    return lean > 0 ? AccentKind::kAcute : AccentKind::kGrave;
}

bool DiaeresisDot(const AccentMark& m, int xHeight) {
    return m.Ink() >= 2 && 2 * m.Width() <= kDotMaxHalves * xHeight &&
           2 * m.Height() <= kDotMaxHalves * xHeight && m.Width() <= 2 * m.Height() &&
           m.Height() <= 2 * m.Width();
}

// Two dots over the letter whose columns' middle is `middle`: they stand
// either side of it.
AccentKind TwoMarksKind(const AccentMark& a, const AccentMark& b, int xHeight, int middle) {
    const AccentMark& l = a.left <= b.left ? a : b;
    const AccentMark& r = a.left <= b.left ? b : a;
    if (!DiaeresisDot(l, xHeight) || !DiaeresisDot(r, xHeight) || r.left <= l.right + 1)
        return AccentKind::kNone;
    if (l.right > middle || r.left < middle) return AccentKind::kNone;
    const int overlap = std::min(l.bottom, r.bottom) - std::max(l.top, r.top) + 1;
    if (2 * overlap < std::min(l.Height(), r.Height())) return AccentKind::kNone;
    if (l.Ink() > kDotInkRatio * r.Ink() || r.Ink() > kDotInkRatio * l.Ink())
        return AccentKind::kNone;
    return AccentKind::kDiaeresis;
}

int AccentRowInk(const uint8_t* image, int stride, int y, int left, int right) {
    int n = 0;
    for (int x = left; x <= right; ++x) n += Pixel(image, stride, y, x);
    return n;
}

struct AccentReading {
    AccentKind kind = AccentKind::kNone;
    MarkBounds box{0, 0, -1, -1};  // the marks' ink box
};

// The accent over glyph g (a small vowel), with the box of its marks.
AccentReading AccentOver(const uint8_t* image, int width, int height, const LatinGlyph* g,
                         int xHeight) {
    AccentReading none;
    const int stride = (width + 7) / 8;
    if (g->left < 0 || g->right >= width || g->bottom >= height || g->top < 0) return none;
    int bottom = g->bottom;
    if (AccentRowInk(image, stride, bottom, g->left, g->right) == 0) --bottom;
    if (bottom < 0 || AccentRowInk(image, stride, bottom, g->left, g->right) == 0) return none;
    int bodyTop = bottom;
    while (bodyTop > 0 && AccentRowInk(image, stride, bodyTop - 1, g->left, g->right) > 0)
        --bodyTop;
    const int body = bottom - bodyTop + 1;
    if (4 * body < kBodyMinQuarters * xHeight || 4 * body > kBodyMaxQuarters * xHeight) return none;
    // An i's stem is narrower than its two dots; the others' marks lie over
    // them.
    const int pad = Code(g) == 'i' ? xHeight / 3 : 1;
    const MarkBounds band{std::max(0, g->left - pad),
                          std::max(0, bodyTop - kMarkBandFifths * xHeight / 5),
                          std::min(width - 1, g->right + pad), bodyTop - 1};
    if (band.bottom < band.top) return none;
    const MarkBounds limits{std::max(0, band.left - xHeight), std::max(0, band.top - xHeight),
                            std::min(width - 1, band.right + xHeight),
                            std::min(height - 1, bottom + 1)};
    std::vector<uint8_t> seen(
        static_cast<size_t>(limits.right - limits.left + 1) * (limits.bottom - limits.top + 1), 0);
    std::vector<AccentMark> marks;
    for (int y = band.top; y <= band.bottom; ++y)
        for (int x = band.left; x <= band.right; ++x) {
            const size_t i =
                static_cast<size_t>(y - limits.top) * (limits.right - limits.left + 1) +
                (x - limits.left);
            if (seen[i] || !Pixel(image, stride, y, x)) continue;
            AccentMark m = FillAccentMark(image, stride, limits, x, y, &seen);
            const int mid = (m.left + m.right) / 2;
            const bool inside = !m.clipped && m.top >= band.top && m.bottom <= band.bottom;
            // Ink of a larger shape over the letter itself leaves it unread,
            // but for the foot of a descender of the line above, which stays
            // in the band's top third.
            if (!inside) {
                const bool descender = 3 * (m.bottom - band.top) < band.bottom - band.top;
                if (!descender && m.right >= g->left && m.left <= g->right) return none;
                continue;
            }
            if (mid < band.left || mid > band.right) continue;
            if (2 * (bodyTop - 1 - m.bottom) > kMarkGapHalves * xHeight) return none;
            marks.push_back(std::move(m));
            if (marks.size() > 2) return none;
        }
    AccentReading r;
    if (marks.size() == 1) {
        // One mark stands over the letter's own columns.
        const int mid = (marks[0].left + marks[0].right) / 2;
        if (mid >= g->left - 1 && mid <= g->right + 1) r.kind = OneMarkKind(marks[0], xHeight);
    } else if (marks.size() == 2) {
        r.kind = TwoMarksKind(marks[0], marks[1], xHeight, (g->left + g->right) / 2);
    }
    if (r.kind == AccentKind::kNone) return none;
    r.box = MarkBounds{width, height, -1, -1};
    for (const AccentMark& m : marks) {
        r.box.left = std::min(r.box.left, m.left);
        r.box.top = std::min(r.box.top, m.top);
        r.box.right = std::max(r.box.right, m.right);
        r.box.bottom = std::max(r.box.bottom, m.bottom);
    }
    return r;
}

// Drops from the line every glyph but a vowel or c whose box lies within the
// marks' box (a pixel's slack): the mark read as a sign of its own. A word
// left without glyphs goes.
void DropMarkGlyphs(LatinLine* line, const MarkBounds& marks) {
    const MarkBounds near{marks.left - 1, marks.top - 1, marks.right + 1, marks.bottom + 1};
    for (LatinWord** at = &line->words; *at != nullptr;) {
        LatinWord* w = *at;
        for (LatinGlyph* g : WordGlyphs(w))
            if (!CodeIn(Code(g), "aeiouc") && Code(g) < 0x80 && near.Holds(g->left, g->top) &&
                near.Holds(g->right, g->bottom))
                RemoveLatinGlyph(w, g);
        if (w->glyphCount > 0 && w->glyphs != nullptr)
            at = &w->next;
        else
            DropLineWord(line, at);
    }
}

}  // namespace

int AccentedLetter(int vowel, AccentKind kind) {
    struct Row {
        char vowel;
        int acute, grave, circumflex, diaeresis;
    };
    static constexpr Row kRows[] = {{'a', 0xE1, 0xE0, 0xE2, 0xE4},
                                    {'e', 0xE9, 0xE8, 0xEA, 0xEB},
                                    {'i', 0, 0, 0xEE, 0xEF},
                                    {'o', 0xF3, 0xF2, 0xF4, 0xF6},
                                    {'u', 0xFA, 0xF9, 0xFB, 0xFC},
                                    // An e worn of its bar reads c.
                                    {'c', 0xE9, 0xE8, 0xEA, 0}};
    for (const Row& r : kRows) {
        if (r.vowel != vowel) continue;
        switch (kind) {
            case AccentKind::kAcute:
                return r.acute;
            case AccentKind::kGrave:
                return r.grave;
            case AccentKind::kCircumflex:
                return r.circumflex;
            case AccentKind::kDiaeresis:
                return r.diaeresis;
            case AccentKind::kNone:
                return 0;
        }
    }
    return 0;
}

void ReadAccentsOverVowels(LatinRegion* regions, const uint8_t* image, int width, int height) {
    if (image == nullptr) return;
    ForEachLineOfXHeight(regions, kMinAccentXHeight, [&](LatinLine* line, int xHeight) {
        // Each vowel with the glyph before it in its word (null first).
        std::vector<std::pair<LatinGlyph*, const LatinGlyph*>> vowels;
        for (LatinWord* w = line->words; w != nullptr; w = w->next) {
            const LatinGlyph* before = nullptr;
            for (LatinGlyph* g : WordGlyphs(w)) {
                if (CodeIn(Code(g), "aeiouc")) vowels.emplace_back(g, before);
                before = g;
            }
        }
        for (const auto& [g, before] : vowels) {
            const AccentReading r = AccentOver(image, width, height, g, xHeight);
            // The end of an f's hook or an F's arm that light print broke
            // off hangs over the next letter leaning as a grave does
            // ("coffee", "Followed").
            if (r.kind == AccentKind::kGrave && before != nullptr &&
                (Code(before) == 'f' || Code(before) == 'F'))
                continue;
            const int letter = AccentedLetter(Code(g), r.kind);
            if (letter == 0) continue;
            SetOnly(g, letter);
            g->top = static_cast<int16_t>(std::min<int>(g->top, r.box.top));
            DropMarkGlyphs(line, r.box);
        }
    });
}

}  // namespace glyphcore
