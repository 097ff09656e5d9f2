// Reading order of the text and table blocks.
//
// Running headers (short blocks clear above everything else) come first and
// running footers (short blocks clear below) last, each left to right. The
// rest follow a precedence graph: of two horizontal blocks whose columns
// overlap, the upper one comes first; among the blocks free to come next the
// leftmost is taken. So a page reads down each column, then across, and a
// heading over several columns precedes all of them. Vertical text does the
// same turned a quarter: right to left, each column top to bottom. The
// dominant direction, by area, comes first.
#include <algorithm>

#include "analysis.h"
#include "pageseg.h"

namespace pageseg {

namespace {

constexpr int kShortLines = 2;      // headers and footers have at most two lines
constexpr double kClearance = 1.5;  // in glyph sizes, between them and the body

bool SpanOverlap(int a0, int a1, int b0, int b1) { return a0 <= b1 && b0 <= a1; }

// Topological order; `vertical` turns the rules a quarter.
std::vector<Block> Precedence(std::vector<Block> in, bool vertical) {
    const size_t n = in.size();
    std::vector<std::vector<int>> after(n);
    std::vector<int> pending(n, 0);
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j) {
            const Rect &a = in[i].box, &b = in[j].box;
            int first = -1;
            if (!vertical && SpanOverlap(a.left, a.right, b.left, b.right))
                first = a.top != b.top ? (a.top < b.top ? int(i) : int(j))
                                       : (a.left <= b.left ? int(i) : int(j));
            if (vertical && SpanOverlap(a.top, a.bottom, b.top, b.bottom))
                first = a.right != b.right ? (a.right > b.right ? int(i) : int(j))
                                           : (a.top <= b.top ? int(i) : int(j));
            if (first < 0) continue;
            const int second = first == int(i) ? int(j) : int(i);
            after[first].push_back(second);
            ++pending[second];
        }
    std::vector<Block> out;
    std::vector<bool> done(n, false);
    for (size_t step = 0; step < n; ++step) {
        int pick = -1;
        for (size_t i = 0; i < n; ++i) {
            if (done[i] || pending[i] != 0) continue;
            if (pick < 0) {
                pick = int(i);
                continue;
            }
            const Rect &a = in[i].box, &p = in[pick].box;
            const bool better = vertical ? (a.top != p.top ? a.top < p.top : a.right > p.right)
                                         : (a.left != p.left ? a.left < p.left : a.top < p.top);
            if (better) pick = int(i);
        }
        if (pick < 0) break;  // cannot happen: the graph has no cycle
        done[pick] = true;
        out.push_back(in[pick]);
        for (int k : after[pick]) --pending[k];
    }
    return out;
}

std::vector<Block> OrderHorizontal(const std::vector<Block>& in) {
    int body_top = 1 << 30, body_bottom = -(1 << 30);
    for (const Block& b : in)
        if (b.type == SEG_TABLE || b.lines > kShortLines) {
            body_top = std::min(body_top, b.box.top);
            body_bottom = std::max(body_bottom, b.box.bottom);
        }
    std::vector<Block> head, body, foot;
    for (const Block& b : in) {
        const bool is_short = b.type != SEG_TABLE && b.lines <= kShortLines;
        if (is_short && body_bottom >= body_top && b.box.bottom < body_top - kClearance * b.size)
            head.push_back(b);
        else if (is_short && body_bottom >= body_top &&
                 b.box.top > body_bottom + kClearance * b.size)
            foot.push_back(b);
        else
            body.push_back(b);
    }
    auto by_row = [](std::vector<Block>* v) {
        std::stable_sort(v->begin(), v->end(), [](const Block& a, const Block& b) {
            if (a.box.bottom < b.box.top) return true;
            if (b.box.bottom < a.box.top) return false;
            return a.box.left < b.box.left;
        });
    };
    by_row(&head);
    by_row(&foot);
    std::vector<Block> out = head;
    for (const Block& b : Precedence(body, false)) out.push_back(b);
    out.insert(out.end(), foot.begin(), foot.end());
    return out;
}

}  // namespace

void OrderBlocks(std::vector<Block>* blocks) {
    std::vector<Block> horizontal, vertical;
    long h_area = 0, v_area = 0;
    for (const Block& b : *blocks) {
        const long area = long(b.box.width()) * b.box.height();
        if (b.type == SEG_VERTICAL) {
            vertical.push_back(b);
            v_area += area;
        } else {
            horizontal.push_back(b);
            if (b.type != SEG_TABLE) h_area += area;
        }
    }
    std::vector<Block> first = OrderHorizontal(horizontal);
    std::vector<Block> second = Precedence(vertical, true);
    if (v_area > h_area) std::swap(first, second);
    first.insert(first.end(), second.begin(), second.end());
    *blocks = std::move(first);
}

}  // namespace pageseg
