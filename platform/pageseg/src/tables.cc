// Tables without rules: text blocks of short lines standing in columns, row
// by row on common baselines. Found as blocks, their cells would be read
// column by column (a gutter runs between every two columns); as one table
// the table analyser cuts them into cells, read row by row.
//
// Rows are the short lines (at most 12 text heights long) whose middles lie
// within half a line height of each other. Consecutive rows, each no more
// than two line heights below the last, make one table while every row has
// two or more lines in the columns found so far (each line over one column
// only). It counts when three rows hold lines in three columns or more;
// every block with a line in it must lie in it whole, and no other text may
// cross it.
#include <algorithm>

#include "analysis.h"
#include "pageseg.h"

namespace pageseg {

namespace {

constexpr int kCellMaxX = 12;      // a cell's line is at most 12 text heights long
constexpr double kRowSlack = 0.5;  // of a line's height, between middles of one row
constexpr double kRowGap = 2.0;    // of a line's height, between rows of one table
constexpr int kMinTableRows = 3;
constexpr int kMinTableColumns = 3;
constexpr double kTableMargin = 0.5;  // text heights of paper kept round the cells

struct Cell {
    Rect box;
    size_t block = 0;
};

struct Span {
    int left = 0, right = -1;
    int rows = 0;  // rows with a line in it
};

struct Table {
    std::vector<std::vector<Cell>> rows;
    std::vector<Span> columns;
};

int Middle(const Rect& r) { return (r.top + r.bottom) / 2; }

// The column a line falls in: -1 for none, -2 when it reaches over two.
int ColumnOf(const std::vector<Span>& columns, const Rect& r) {
    int found = -1;
    for (size_t k = 0; k < columns.size(); ++k) {
        if (r.left > columns[k].right || r.right < columns[k].left) continue;
        if (found >= 0) return -2;
        found = int(k);
    }
    return found;
}

// Whether `row` continues the table: close under its last row, with two or
// more of its lines in the table's columns and none over two of them.
bool Continues(const Table& t, const std::vector<Cell>& row) {
    const std::vector<Cell>& last = t.rows.back();
    int last_bottom = last[0].box.bottom, height = 0, row_top = row[0].box.top;
    for (const Cell& c : last) {
        last_bottom = std::max(last_bottom, c.box.bottom);
        height = std::max(height, c.box.height());
    }
    for (const Cell& c : row) row_top = std::min(row_top, c.box.top);
    if (row_top - last_bottom > kRowGap * height) return false;
    int matched = 0;
    for (const Cell& c : row) {
        const int k = ColumnOf(t.columns, c.box);
        if (k == -2) return false;
        matched += k >= 0;
    }
    return matched >= 2;
}

void AddRow(Table* t, const std::vector<Cell>& row) {
    for (const Cell& c : row) {
        const int k = ColumnOf(t->columns, c.box);
        if (k >= 0) {
            Span& s = t->columns[size_t(k)];
            s.left = std::min(s.left, c.box.left);
            s.right = std::max(s.right, c.box.right);
            ++s.rows;
        } else {
            t->columns.push_back(Span{c.box.left, c.box.right, 1});
        }
    }
    std::sort(t->columns.begin(), t->columns.end(),
              [](const Span& a, const Span& b) { return a.left < b.left; });
    t->rows.push_back(row);
}

bool IsTable(const Table& t) {
    if (int(t.rows.size()) < kMinTableRows) return false;
    int columns = 0;
    for (const Span& s : t.columns) columns += 2 * s.rows >= int(t.rows.size());
    return columns >= kMinTableColumns;
}

}  // namespace

void FindUnruledTables(std::vector<Block>* blocks, int text_height, int width, int height) {
    const int X = std::max(1, text_height);
    // Lines of blocks made of short lines only.
    std::vector<Cell> cells;
    for (size_t b = 0; b < blocks->size(); ++b) {
        const Block& block = (*blocks)[b];
        if (block.type != SEG_HORIZONTAL || block.line_boxes.empty()) continue;
        bool short_lines = true;
        for (const Rect& l : block.line_boxes) short_lines &= l.width() <= kCellMaxX * X;
        if (!short_lines) continue;
        for (const Rect& l : block.line_boxes) cells.push_back(Cell{l, b});
    }
    std::sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
        return Middle(a.box) != Middle(b.box) ? Middle(a.box) < Middle(b.box)
                                              : a.box.left < b.box.left;
    });
    std::vector<std::vector<Cell>> rows;
    for (const Cell& c : cells) {
        if (!rows.empty() && Middle(c.box) - Middle(rows.back()[0].box) <=
                                 kRowSlack * std::max(c.box.height(), rows.back()[0].box.height()))
            rows.back().push_back(c);
        else
            rows.push_back({c});
    }

    std::vector<Table> tables;
    Table current;
    auto finish = [&]() {
        if (IsTable(current)) tables.push_back(current);
        current = Table{};
    };
    for (std::vector<Cell>& row : rows) {
        std::sort(row.begin(), row.end(),
                  [](const Cell& a, const Cell& b) { return a.box.left < b.box.left; });
        if (row.size() < 2) {
            finish();
            continue;
        }
        if (current.rows.empty() || !Continues(current, row)) {
            finish();
            current.columns.clear();
        }
        AddRow(&current, row);
    }
    finish();

    std::vector<bool> dropped(blocks->size(), false);
    std::vector<Block> found;
    for (const Table& t : tables) {
        Rect box = t.rows[0][0].box;
        std::vector<size_t> members;
        size_t lines = 0;
        for (const auto& row : t.rows)
            for (const Cell& c : row) {
                box = Union(box, c.box);
                members.push_back(c.block);
                ++lines;
            }
        std::sort(members.begin(), members.end());
        members.erase(std::unique(members.begin(), members.end()), members.end());
        // Its blocks lie in it whole, and no other text crosses it.
        size_t member_lines = 0;
        bool clear = true;
        for (size_t b = 0; b < blocks->size(); ++b) {
            const Block& block = (*blocks)[b];
            if (std::binary_search(members.begin(), members.end(), b)) {
                member_lines += block.line_boxes.size();
                clear &= !dropped[b];
            } else if (Intersects(block.box, box)) {
                clear = false;
            }
        }
        if (!clear || member_lines != lines) continue;
        for (size_t b : members) dropped[b] = true;
        const int margin = int(kTableMargin * X);
        found.push_back(Block{Rect{std::max(0, box.left - margin), std::max(0, box.top - margin),
                                   std::min(width - 1, box.right + margin),
                                   std::min(height - 1, box.bottom + margin)},
                              SEG_TABLE,
                              X,
                              0,
                              {}});
    }
    if (found.empty()) return;
    std::vector<Block> kept;
    for (size_t b = 0; b < blocks->size(); ++b)
        if (!dropped[b]) kept.push_back(std::move((*blocks)[b]));
    kept.insert(kept.end(), found.begin(), found.end());
    *blocks = std::move(kept);
}

}  // namespace pageseg

namespace pageseg {

namespace {

// A list set in two columns, labels and their entries ("3. Sarah P.," then
// "born 4 August, 1778"): the entries start at one tab stop, so a gutter
// runs between the columns and each column becomes a block, read after the
// other. A narrow block of short lines whose lines nearly all stand on the
// baseline of a line of the blocks just right of it, and theirs on its, is
// one list with them. The tab stop may stand well clear of the longest label
// ("6. Jane Depuy;" then "married Evans."), as may the figures of a
// statement's rows.
constexpr int kLabelMaxX = 15;        // the label column is at most this many text heights wide
constexpr double kListGapX = 5.0;     // text heights between a label and its entry at most
constexpr double kPairedShare = 0.8;  // of the lines of either side with a partner
constexpr int kMinListLines = 3;

bool SameRow(const Rect& a, const Rect& b) {
    return std::abs(Middle(a) - Middle(b)) <= kRowSlack * std::max(a.height(), b.height());
}

}  // namespace

void JoinListColumns(std::vector<Block>* blocks, const std::vector<Rect>& obstacles,
                     int text_height) {
    const int X = std::max(1, text_height);
    std::vector<Block>& all = *blocks;
    std::vector<bool> gone(all.size(), false);
    for (size_t l = 0; l < all.size(); ++l) {
        const Block& label = all[l];
        if (gone[l] || label.type != SEG_HORIZONTAL || label.box.width() > kLabelMaxX * X ||
            int(label.line_boxes.size()) < kMinListLines)
            continue;
        // Blocks whose first line starts just right of the label column,
        // beside it; each must have its lines paired nearly all.
        std::vector<size_t> entries;
        int paired = 0;
        for (size_t e = 0; e < all.size(); ++e) {
            const Block& entry = all[e];
            if (e == l || gone[e] || entry.type != SEG_HORIZONTAL || entry.line_boxes.empty() ||
                entry.box.left <= label.box.right ||
                entry.box.left - label.box.right > kListGapX * X ||
                entry.box.bottom < label.box.top || entry.box.top > label.box.bottom)
                continue;
            int mine = 0;
            for (const Rect& r : entry.line_boxes)
                for (const Rect& q : label.line_boxes) {
                    if (!SameRow(q, r)) continue;
                    ++mine;
                    break;
                }
            if (mine < kPairedShare * double(entry.line_boxes.size())) {
                entries.clear();
                break;
            }
            entries.push_back(e);
        }
        if (entries.empty()) continue;
        for (const Rect& q : label.line_boxes) {
            bool found = false;
            for (size_t e : entries)
                for (const Rect& r : all[e].line_boxes) found |= SameRow(q, r);
            paired += found;
        }
        if (paired < kPairedShare * double(label.line_boxes.size())) continue;
        Block joined = label;
        for (size_t e : entries) {
            joined.box = Union(joined.box, all[e].box);
            joined.line_boxes.insert(joined.line_boxes.end(), all[e].line_boxes.begin(),
                                     all[e].line_boxes.end());
        }
        // Nothing else may stand in the list: no other text, and no rule or
        // picture between the columns (a margin's line numbers beside a rule).
        bool clear = true;
        for (size_t k = 0; k < all.size() && clear; ++k)
            clear = k == l || gone[k] ||
                    std::find(entries.begin(), entries.end(), k) != entries.end() ||
                    !Intersects(all[k].box, joined.box);
        for (const Rect& o : obstacles) clear = clear && !Intersects(o, joined.box);
        if (!clear) continue;
        // One line a row, as the recogniser reads it.
        std::sort(joined.line_boxes.begin(), joined.line_boxes.end(),
                  [](const Rect& a, const Rect& b) { return Middle(a) < Middle(b); });
        std::vector<Rect> rows;
        for (const Rect& r : joined.line_boxes) {
            if (!rows.empty() && SameRow(rows.back(), r))
                rows.back() = Union(rows.back(), r);
            else
                rows.push_back(r);
        }
        joined.line_boxes = std::move(rows);
        joined.lines = int(joined.line_boxes.size());
        all[l] = std::move(joined);
        for (size_t e : entries) gone[e] = true;
    }
    size_t n = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        if (gone[i]) continue;
        if (n != i) all[n] = std::move(all[i]);
        ++n;
    }
    all.resize(n);
}

}  // namespace pageseg
