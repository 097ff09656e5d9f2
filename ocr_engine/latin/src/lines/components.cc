// Connected components of a word image.
//
// One pass over the rows turns the ink into horizontal runs and joins each
// run to the components of the runs above that touch it (8-connected),
// merging components that a run connects. An underline or rule under the
// letters (a run in the bottom third much longer than the letters are tall)
// is found before labelling when it touches them, or while labelling when it
// lies below them or comes as a row of flat dashes; labelling then starts
// again above it and cuts it away run by run, keeping only the feet of the
// letters that sit on it. Afterwards small pieces become marks or are thrown
// away, and pieces of one broken letter are joined by a thin stroke between
// their nearest points.
#include "glyphcore_latin/lines/components.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bit_tables.h"
#include "box_union.h"
#include "latin_shared.h"

namespace glyphcore {
namespace {

constexpr int kRunsPerRowLimit = 256;
constexpr int kRunTableRowRuns = 256;
constexpr int kRunTableMax = 80000;
constexpr int kMaxComponents = 500;
constexpr int kSpeckSweepAbove = 100;  // components before specks are swept while labelling
constexpr int kMaxJoinPasses = 11;
constexpr int kFlatBandRows = 4;  // bounds at most this tall: no joins
constexpr int kBoxRunHalf = 256;  // boxes-only labelling: runs per row half
constexpr int kBoxRunsPerRow = 249;
constexpr int kBoxComponentLimit = 1001;
constexpr int16_t kMarkedAway = -1;
// A speck is one pixel thick and at most this long, a tiny piece the same at
// most this long.
constexpr int kSpeckLength = 4, kTinyLength = 3;
// Divisors of the ink height: an underline lies below two thirds of it; gaps
// in it up to a tenth are bridged (at most a few columns); flat pieces and
// the flat dashes of a broken rule are under a tenth tall; a foot under a
// fifteenth is dropped; pieces and runs under a quarter are small.
constexpr int kRuleZoneNum = 2, kRuleZoneDen = 3;
constexpr int kFlatDiv = 10, kMaxBridge = 3, kMaxFlat = 5, kMaxFlatDash = 4;
constexpr int kTinyFootDiv = 15, kSmallPartDiv = 4;
// Flat pieces ending on one row that make a rule of dashes.
constexpr int kMinFlatPieces = 4;
// Labelling is rewound to this many rows above the flat pieces' top.
constexpr int kRestartAbove = 3;

int W(const WordComponent* c) { return c->right - c->left + 1; }
int H(const WordComponent* c) { return c->bottom - c->top + 1; }
bool MarkedAway(const WordComponent* c) { return c->extremes[0] == kMarkedAway; }
WordComponent* ComponentAt(const PtrVector& v, int i) {
    return static_cast<WordComponent*>(v.items[i]);
}

struct Span {
    int x0, x1;
};

// Ink runs of one packed row, at most `limit`.
int RowRuns(const uint8_t* row, int width, Span* out, int limit) {
    int n = 0;
    int x = 0;
    while (x < width && n < limit) {
        const int start = NextPixelOfKind(row, x, width, true);
        if (start >= width) break;
        x = NextPixelOfKind(row, start, width, false);
        out[n++] = Span{start, x - 1};
    }
    return n;
}

WordComponent* NewComponent() {
    WordComponent* c = static_cast<WordComponent*>(std::calloc(1, sizeof(WordComponent)));
    if (c == nullptr) return nullptr;
    if (InitPtrVector(&c->runs) == 0) {
        std::free(c);
        return nullptr;
    }
    return c;
}

void ClearRuns(ComponentSet* set, WordComponent* c) {
    for (int i = 0; i < c->runs.count; ++i) {
        InkRun* r = static_cast<InkRun*>(c->runs.items[i]);
        if (set->image != nullptr && r->x0 <= r->x1)
            ClearRowBits(set->image + static_cast<size_t>(r->row) * set->bytesPerRow, r->x0, r->x1);
        r->owner = nullptr;
    }
}

void DeleteAt(PtrVector* v, int index) {
    std::memmove(&v->items[index], &v->items[index + 1], sizeof(void*) * (v->count - index - 1));
    --v->count;
}

void DropFinishedSpecks(ComponentSet* set, int row) {
    PtrVector& v = set->components;
    for (int i = v.count - 1; i >= 0; --i) {
        WordComponent* c = ComponentAt(v, i);
        if (MarkedAway(c) || c->bottom >= row - 1) continue;
        if ((W(c) <= 1 && H(c) <= kSpeckLength) || (H(c) <= 1 && W(c) <= kSpeckLength)) {
            ClearRuns(set, c);
            DeleteAt(&v, i);
            FreeWordComponent(c);
        }
    }
}

// An underline or rule under the letters as labelling knows it.
struct Underline {
    bool mode = false;    // a rule is suspected or found
    int row = -1;         // where labelling restarted for it; -1 while not found
    int top = -1;         // first row whose runs are taken as the rule's
    int x0 = 0, x1 = -1;  // its columns (none while x1 < x0)
};

// A rule touching the feet of the letters: the first row in the bottom third
// whose longest run, with short gaps bridged, is longer than the ink above it
// is tall (twice its height above, at least), when the row above has ink over
// it. Found before labelling: once the rule has merged the letters no piece
// ends above it, so the check made while labelling never sees it. A rule
// with paper above it is left to that check.
Underline FindTouchingUnderline(const ComponentSet* set, int top, int bottom) {
    Underline u;
    const int inkH = bottom - top + 1;
    const int bridge = std::min(inkH / kFlatDiv, kMaxBridge);
    std::vector<Span> spans(kRunsPerRowLimit);
    for (int y = top + kRuleZoneNum * inkH / kRuleZoneDen + 1; y <= bottom && y < set->height - 1;
         ++y) {
        const int n = RowRuns(set->image + static_cast<size_t>(y) * set->bytesPerRow, set->width,
                              spans.data(), kRunsPerRowLimit);
        int k = 0;
        while (k < n) {
            int x0 = spans[k].x0, x1 = spans[k].x1;
            while (k + 1 < n && spans[k + 1].x0 - x1 - 1 <= bridge) x1 = spans[++k].x1;
            ++k;
            if (x1 - x0 + 1 <= std::max(2 * (y - top) + 2, inkH)) continue;
            const uint8_t* above = set->image + static_cast<size_t>(y - 1) * set->bytesPerRow;
            const int from = std::max(x0 - 1, 0);
            if (NextPixelOfKind(above, from, set->width, true) > std::min(x1 + 1, set->width - 1))
                return u;
            u.mode = true;
            u.row = u.top = y;
            u.x0 = x0;
            u.x1 = x1;
            return u;
        }
    }
    return u;
}

// Labels the rows of a word image into the set's components, cutting away an
// underline run by run once it is known.
class Labeller {
public:
    Labeller(ComponentSet* set, int top, int bottom)
        : set_(set),
          comps_(set->components),
          top_(top),
          bottom_(bottom),
          inkH_(bottom - top + 1),
          spans_(kRunsPerRowLimit),
          merged_(kRunsPerRowLimit),
          union_(static_cast<size_t>(set->bytesPerRow)) {}

    int Run() {
        rule_ = FindTouchingUnderline(set_, top_, bottom_);
        // One row past the ink, when the image has it: pieces of a rule in
        // the last ink rows are counted on the row after them.
        const int last = std::min(bottom_ + 1, set_->height - 1);
        for (int y = top_; y <= last; ++y) {
            if (set_->runFill > set_->runCapacity - kRunTableRowRuns && y < bottom_) return 0;
            if (!Row(y)) return 0;
            if (rule_.row < 0 && y - top_ > kRuleZoneNum * inkH_ / kRuleZoneDen) {
                int m = y, px0 = set_->width, px1 = -1;
                const int count = FlatPiecesEnded(y, &m, &px0, &px1);
                if ((count >= kMinFlatPieces || rule_.mode) &&
                    (count + remembered_ > static_cast<int>(prev_.size()) / 2 || rule_.mode)) {
                    // The rule is labelled again from above it with its columns
                    // known. The pieces give the columns when no run did.
                    rule_.mode = true;
                    rule_.row = rule_.top = m - 2;
                    rule_.x0 = std::min(rule_.x0 <= rule_.x1 ? rule_.x0 : px0, px0);
                    rule_.x1 = std::max(rule_.x1, px1);
                    const int r = std::max(m - kRestartAbove, top_ - 1);
                    if (!TruncateComponentsAt(r)) return 0;
                    y = r;
                    continue;
                }
                remembered_ = count;
            }
            prev_.swap(cur_);
        }
        return 1;
    }

private:
    bool BelowHasInk(int y, int x0, int x1) const {
        if (y + 1 >= set_->height) return false;
        const uint8_t* row = set_->image + static_cast<size_t>(y + 1) * set_->bytesPerRow;
        return NextPixelOfKind(row, x0, set_->width, true) <= x1;
    }

    // Null when the table is full: pieces of a cut rule can outnumber the
    // row's runs, past the room kept for a row.
    InkRun* AddRun(int y, int x0, int x1, WordComponent* owner) {
        if (set_->runFill >= set_->runCapacity) return nullptr;
        InkRun* r = &set_->runTable[set_->runFill++];
        *r = InkRun{static_cast<int16_t>(x0), static_cast<int16_t>(x1), static_cast<int16_t>(y),
                    owner};
        return r;
    }

    bool Attach(WordComponent* c, InkRun* r) {
        if (PtrVectorPush(&c->runs, r) < 0) return false;
        r->owner = c;
        c->left = static_cast<int16_t>(std::min<int>(c->left, r->x0));
        c->right = static_cast<int16_t>(std::max<int>(c->right, r->x1));
        c->bottom = static_cast<int16_t>(std::max<int>(c->bottom, r->row));
        c->pixelCount = static_cast<int16_t>(c->pixelCount + r->x1 - r->x0 + 1);
        lastGrown_ = r->row;
        return true;
    }

    bool MakeComponent(InkRun* r) {
        if (comps_.count > kSpeckSweepAbove) DropFinishedSpecks(set_, r->row);
        WordComponent* c = NewComponent();
        if (c == nullptr) return false;
        c->left = r->x0;
        c->right = r->x1;
        c->top = c->bottom = r->row;
        if (!Attach(c, r) || PtrVectorPush(&comps_, c) < 0) {
            FreeWordComponent(c);
            return false;
        }
        c->pixelCount = static_cast<int16_t>(r->x1 - r->x0 + 1);
        return true;
    }

    // `o` passes its box, pixels and runs to `into` and is marked away.
    bool Absorb(WordComponent* into, WordComponent* o) {
        GrowBoxOver(into, *o);
        into->pixelCount = static_cast<int16_t>(into->pixelCount + o->pixelCount);
        for (int i = 0; i < o->runs.count; ++i) {
            InkRun* moved = static_cast<InkRun*>(o->runs.items[i]);
            moved->owner = into;
            if (PtrVectorPush(&into->runs, moved) < 0) return false;
        }
        o->runs.count = 0;
        o->extremes[0] = kMarkedAway;
        return true;
    }

    void Empty(WordComponent* c) {
        ClearRuns(set_, c);
        c->runs.count = 0;
        c->extremes[0] = kMarkedAway;
    }

    // A long run low in the word may be a rule under letters that ended just
    // above it: widened over its neighbour rows and short gaps, it must be
    // longer than the ink above it is tall, under a letter that ended less
    // than its own height ago.
    void DetectRule(int y, int x0, int x1) {
        const int stride = set_->bytesPerRow;
        for (int b = 0; b < stride; ++b) {
            const size_t at = static_cast<size_t>(y) * stride + b;
            union_[b] = set_->image[at - stride] | set_->image[at] | set_->image[at + stride];
        }
        const int n = RowRuns(union_.data(), set_->width, merged_.data(), kRunsPerRowLimit);
        const int bridge = std::min(inkH_ / kFlatDiv, kMaxBridge);
        int wx0 = x0, wx1 = x1;
        for (int k = 0; k < n;) {
            const int a = merged_[k].x0;
            int b = merged_[k].x1;
            while (k + 1 < n && merged_[k + 1].x0 - b - 1 <= bridge) b = merged_[++k].x1;
            ++k;
            if (a <= x0 && b >= x1) {
                wx0 = a;
                wx1 = b;
                break;
            }
        }
        if (wx1 - wx0 + 1 <= std::max(2 * (lastGrown_ - top_) + 2, inkH_)) return;
        for (int i = 0; i < comps_.count; ++i) {
            const WordComponent* c = ComponentAt(comps_, i);
            if (c->runs.count == 0 || MarkedAway(c) || H(c) <= inkH_ / kSmallPartDiv) continue;
            if (c->bottom >= y - 1 || y - c->bottom >= H(c)) continue;
            if (c->right < wx0 || c->left > wx1) continue;
            // The rule's columns are taken here: without them no run could
            // ever be taken as the rule's.
            rule_.mode = true;
            rule_.x0 = rule_.x0 <= rule_.x1 ? std::min(rule_.x0, wx0) : wx0;
            rule_.x1 = std::max(rule_.x1, wx1);
            return;
        }
    }

    // Flat pieces that ended on the row before `y` (consecutive runs of one
    // piece count once): their number, least top and columns.
    int FlatPiecesEnded(int y, int* m, int* x0, int* x1) const {
        const int flat = std::min(inkH_ / kFlatDiv, kMaxFlat);
        int count = 0;
        const WordComponent* last = nullptr;
        for (const InkRun* p : prev_) {
            const WordComponent* c = p->owner;
            if (c == nullptr || c == last) continue;
            last = c;
            if (MarkedAway(c) || H(c) > flat || W(c) <= flat || c->bottom != y - 1) continue;
            ++count;
            *m = std::min<int>(*m, c->top);
            *x0 = std::min<int>(*x0, c->left);
            *x1 = std::max<int>(*x1, c->right);
        }
        return count;
    }

    // Back to the components as they were after row r. They are labelled
    // again rather than cut back: a rule merges the letters it touches, and
    // cutting the merged piece at r would keep them one piece.
    bool TruncateComponentsAt(int r) {
        for (int i = 0; i < comps_.count; ++i) FreeWordComponent(ComponentAt(comps_, i));
        comps_.count = 0;
        set_->runFill = 0;
        prev_.clear();
        lastGrown_ = -1;
        for (int y = top_; y <= r; ++y) {
            if (!Row(y)) return false;
            prev_.swap(cur_);
        }
        return true;
    }

    // A run of the rule: cut away, or kept only where a letter stands on it.
    // `*handled` is false when the run is to be labelled as any other; the
    // answer is false when memory or the run table runs out.
    bool RuleRun(int y, int x0, int x1, bool* handled) {
        *handled = true;
        const int len = x1 - x0 + 1;
        if (touched_.empty()) {
            if (!BelowHasInk(y, x0, x1) || len >= inkH_ / kSmallPartDiv) return true;
            *handled = false;
            return true;
        }
        if (len < inkH_ / 2) {
            // The last rows of a short dash of the rule: the flat pieces above
            // it go with it.
            const int flatDash = std::min(inkH_ / kFlatDiv, kMaxFlatDash);
            const bool flat = std::all_of(touched_.begin(), touched_.end(),
                                          [&](const WordComponent* c) { return H(c) < flatDash; });
            if (flat && !BelowHasInk(y, x0, x1)) {
                for (WordComponent* c : touched_) Empty(c);
                return true;
            }
            *handled = false;
            return true;
        }
        // Keep each letter's foot: the run clipped to the columns of the
        // letter's own run above it.
        const int tinyFoot = std::min(inkH_ / kTinyFootDiv, 2);
        for (size_t i = 0; i < touching_.size(); ++i) {
            const InkRun* p = touching_[i];
            WordComponent* c = p->owner;
            if (c == nullptr || MarkedAway(c)) continue;
            if (H(c) <= tinyFoot) {
                Empty(c);
                continue;
            }
            const int a = std::max(x0, static_cast<int>(p->x0));
            int b = std::min(x1, static_cast<int>(p->x1));
            WordComponent* into = c;
            if (H(c) <= inkH_ / kSmallPartDiv && W(c) <= inkH_ / kSmallPartDiv) {
                // A small piece under a tall letter that reaches over it is
                // that letter's: the rule between them joins them.
                size_t j = i + 1;
                while (j < touching_.size() &&
                       (touching_[j]->owner == nullptr || H(touching_[j]->owner) <= H(c)))
                    ++j;
                if (j < touching_.size()) {
                    WordComponent* d = touching_[j]->owner;
                    if (d->left <= c->right && H(d) >= inkH_ / 2) {
                        b = std::min(x1, static_cast<int>(touching_[j]->x1));
                        if (!Absorb(d, c)) return false;
                        into = d;
                        i = j;
                    }
                }
            }
            if (a > b) continue;
            InkRun* r = AddRun(y, a, b, into);
            if (r == nullptr || !Attach(into, r)) return false;
            cur_.push_back(r);
        }
        return true;
    }

    bool Row(int y) {
        const int n = RowRuns(set_->image + static_cast<size_t>(y) * set_->bytesPerRow, set_->width,
                              spans_.data(), kRunsPerRowLimit);
        cur_.clear();
        // The runs above lie left to right, apart, as this row's do: those
        // touching a run are the ones from the first that reaches its left
        // edge, and that first one only moves right. A row found otherwise
        // is searched whole.
        bool ordered = true;
        for (size_t i = 1; i < prev_.size() && ordered; ++i)
            ordered = prev_[i - 1]->x1 < prev_[i]->x0;
        size_t reach = 0;
        for (int k = 0; k < n; ++k) {
            const int x0 = spans_[k].x0, x1 = spans_[k].x1;
            touched_.clear();
            touching_.clear();
            if (ordered) {
                while (reach < prev_.size() && prev_[reach]->x1 < x0 - 1) ++reach;
            }
            for (size_t i = ordered ? reach : 0; i < prev_.size(); ++i) {
                InkRun* p = prev_[i];
                if (ordered && p->x0 > x1 + 1) break;
                if (p->owner == nullptr || p->x0 > x1 + 1 || p->x1 < x0 - 1) continue;
                touching_.push_back(p);
                if (std::find(touched_.begin(), touched_.end(), p->owner) == touched_.end())
                    touched_.push_back(p->owner);
            }
            if (rule_.row < 0 && y - top_ > kRuleZoneNum * inkH_ / kRuleZoneDen &&
                y < set_->height - 1 && x1 - x0 + 1 > inkH_ / 2)
                DetectRule(y, x0, x1);
            if (rule_.row >= 0 && y >= rule_.top && x1 >= rule_.x0 && x0 <= rule_.x1) {
                // A broken rule has several runs a row: the columns take in
                // each of them, where keeping only the last run's would let
                // the pieces beside it escape.
                rule_.x0 = std::min(rule_.x0, x0);
                rule_.x1 = std::max(rule_.x1, x1);
                rule_.mode = true;
                bool handled = false;
                if (!RuleRun(y, x0, x1, &handled)) return false;
                if (handled) continue;
            }
            InkRun* r = AddRun(y, x0, x1, nullptr);
            if (r == nullptr) return false;
            if (touched_.empty()) {
                if (!MakeComponent(r)) return false;
                if (comps_.count > kMaxComponents) return false;
            } else {
                // The last touched component that still has runs and is not
                // marked absorbs the others.
                WordComponent* survivor = nullptr;
                for (auto it = touched_.rbegin(); it != touched_.rend(); ++it)
                    if ((*it)->runs.count > 0 && !MarkedAway(*it)) {
                        survivor = *it;
                        break;
                    }
                if (survivor == nullptr) survivor = touched_.back();
                for (WordComponent* o : touched_)
                    if (o != survivor && !Absorb(survivor, o)) return false;
                if (!Attach(survivor, r)) return false;
            }
            cur_.push_back(r);
        }
        return true;
    }

    ComponentSet* set_;
    PtrVector& comps_;
    const int top_, bottom_, inkH_;
    Underline rule_;
    int lastGrown_ = -1;  // last row in which a component was made or grown
    int remembered_ = 0;  // flat pieces counted on the row before
    std::vector<Span> spans_, merged_;
    std::vector<uint8_t> union_;
    std::vector<InkRun*> prev_, cur_;
    std::vector<WordComponent*> touched_;
    std::vector<InkRun*> touching_;  // runs of the row above touching the current run
};

}  // namespace

void FreeWordComponent(WordComponent* c) {
    if (c == nullptr) return;
    std::free(c->runs.items);
    std::free(c);
}

int InitComponentSet(ComponentSet* set) {
    std::memset(set, 0, sizeof(*set));
    if (InitPtrVector(&set->components) == 0 || InitPtrVector(&set->marks) == 0 ||
        InitPtrVector(&set->extra) == 0) {
        std::free(set->components.items);
        std::free(set->marks.items);
        std::free(set->extra.items);
        std::memset(set, 0, sizeof(*set));
        return 0;
    }
    return 1;
}

void FreeComponentSet(ComponentSet* set) {
    if (set == nullptr) return;
    for (PtrVector* v : {&set->components, &set->marks}) {
        for (int i = 0; i < v->count; ++i) FreeWordComponent(ComponentAt(*v, i));
        v->count = 0;
    }
    for (int i = 0; i < set->extra.count; ++i) std::free(set->extra.items[i]);
    set->extra.count = 0;
    std::free(set->components.items);
    std::free(set->marks.items);
    std::free(set->extra.items);
    set->components = set->marks = set->extra = PtrVector{};
    std::free(set->image);
    set->image = nullptr;
    std::free(set->runTable);
    set->runTable = nullptr;
    set->runCapacity = set->runFill = 0;
}

WordComponent* RemoveComponent(ComponentSet* set, int index) {
    WordComponent* c = ComponentAt(set->components, index);
    ClearRuns(set, c);
    DeleteAt(&set->components, index);
    return c;
}

int LabelWordComponents(ComponentSet* set) {
    const int height = set->height, stride = set->bytesPerRow;
    const int capacity = std::min(kRunTableRowRuns * height, kRunTableMax);
    // Every run is written whole when taken, so the table is not cleared first.
    set->runTable = static_cast<InkRun*>(
        std::malloc(static_cast<size_t>(std::max(capacity, 1)) * sizeof(InkRun)));
    if (set->runTable == nullptr) return 0;
    set->runCapacity = capacity;
    set->runFill = 0;
    int top = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = set->image + static_cast<size_t>(y) * stride;
        for (int b = 0; b < stride; ++b)
            if (row[b]) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
    }
    if (top < 0) return 1;
    Labeller labeller(set, top, bottom);
    if (labeller.Run() == 0) return 0;
    PtrVector& comps = set->components;
    // Components merged away or emptied leave the list.
    for (int i = comps.count - 1; i >= 0; --i) {
        WordComponent* c = ComponentAt(comps, i);
        if (MarkedAway(c) || c->runs.count == 0) {
            DeleteAt(&comps, i);
            FreeWordComponent(c);
        } else {
            // Run lists stay in row order after merges.
            std::stable_sort(reinterpret_cast<InkRun**>(c->runs.items),
                             reinterpret_cast<InkRun**>(c->runs.items) + c->runs.count,
                             [](const InkRun* a, const InkRun* b) { return a->row < b->row; });
            c->top = static_cast<InkRun*>(c->runs.items[0])->row;
        }
    }
    return 1;
}

void SortComponentsByLeft(ComponentSet* set) {
    PtrVector& v = set->components;
    std::stable_sort(
        reinterpret_cast<WordComponent**>(v.items),
        reinterpret_cast<WordComponent**>(v.items) + v.count,
        [](const WordComponent* a, const WordComponent* b) { return a->left < b->left; });
}

namespace {

void ComputeBounds(ComponentSet* set) {
    int l = set->width, t = set->height, r = -1, b = -1;
    for (int i = 0; i < set->components.count; ++i) {
        const WordComponent* c = ComponentAt(set->components, i);
        l = std::min<int>(l, c->left);
        t = std::min<int>(t, c->top);
        r = std::max<int>(r, c->right);
        b = std::max<int>(b, c->bottom);
    }
    set->bounds[0] = static_cast<int16_t>(l);
    set->bounds[1] = static_cast<int16_t>(t);
    set->bounds[2] = static_cast<int16_t>(r);
    set->bounds[3] = static_cast<int16_t>(b);
}

bool Small(const WordComponent* c, int maxW, int maxH) {
    return W(c) <= maxW && H(c) <= maxH && W(c) <= std::max(2 * H(c), kTinyLength) &&
           H(c) <= std::max(2 * W(c), kTinyLength);
}

bool Tiny(const WordComponent* c) {
    return (W(c) <= 1 && H(c) <= kTinyLength) || (H(c) <= 1 && W(c) <= kTinyLength);
}

// A light 1-bit scan wears the dot of an 'i' or 'j' down to two pixels, no
// bigger than a speck; it still stands centred over an upright stem, one
// to two stem widths above it (what a broken arch leaves lies right on its
// stem). Dropped, it leaves a bare stem that joins its neighbours ("in" read
// 'm', "li" 'h').
bool WornDotOverStem(const PtrVector& v, const WordComponent* c) {
    constexpr int kMinDotSpan = 3;                // width plus height of two pixels
    if (W(c) + H(c) < kMinDotSpan) return false;  // a lone pixel is a speck wherever it lies
    const int middle2 = c->left + c->right;
    for (int j = 0; j < v.count; ++j) {
        const WordComponent* o = ComponentAt(v, j);
        if (o == c || H(o) < 2 * W(o) || middle2 < 2 * o->left || middle2 > 2 * o->right) continue;
        const int gap = o->top - c->bottom - 1;
        if (gap >= W(o) && gap <= 2 * W(o) + 1) return true;
    }
    return false;
}

// What wear leaves of a letter's hook or flag (an 'f', an 'r') still touches
// the top of its stem: it reaches right of the stem's top row, starting no
// more than a stem width past it, and lies within a stem width above or
// below that row. Dropped, it leaves a bare stem read as another letter.
bool WornHookAtStemTop(const PtrVector& v, const WordComponent* c) {
    constexpr int kMinHookSpan = 3;  // width plus height of two pixels
    if (W(c) + H(c) < kMinHookSpan) return false;
    for (int j = 0; j < v.count; ++j) {
        const WordComponent* o = ComponentAt(v, j);
        if (o == c || o->runs.count == 0 || H(o) < 2 * W(o)) continue;
        // The stem's columns: the runs of the piece's top row.
        int a = 1 << 30, b = -1;
        for (int k = 0; k < o->runs.count; ++k) {
            const InkRun* r = static_cast<const InkRun*>(o->runs.items[k]);
            if (r->row != o->top) continue;
            a = std::min<int>(a, r->x0);
            b = std::max<int>(b, r->x1);
        }
        if (b < a) continue;
        const int stem = b - a + 1;
        if (c->right <= b || c->left > b + stem + 1) continue;
        if (c->bottom >= o->top - stem - 1 && c->top <= o->top + stem) return true;
    }
    return false;
}

}  // namespace

void FilterSmallComponents(ComponentSet* set, int maxW, int maxH, int topRow) {
    // Tiny pieces go where small pieces are at least this tall; a piece is a
    // mark beside one over three times its larger side.
    constexpr int kMinSmallHeight = 8, kMarkBesideRatio = 3;
    PtrVector& v = set->components;
    for (int i = v.count - 1; i >= 0; --i) {
        WordComponent* c = ComponentAt(v, i);
        if (Tiny(c) && WornHookAtStemTop(v, c)) continue;
        if (maxH >= kMinSmallHeight && Tiny(c) && !WornDotOverStem(v, c)) {
            FreeWordComponent(RemoveComponent(set, i));
            continue;
        }
        if (c->bottom < topRow) {
            WordComponent* m = RemoveComponent(set, i);
            if (PtrVectorInsert(0, &set->marks, m) == 0) FreeWordComponent(m);
            continue;
        }
        if (H(c) > maxH) continue;
        bool mark = false;
        for (int j = 0; j < v.count && !mark; ++j) {
            const WordComponent* o = ComponentAt(v, j);
            if (o == c || Small(o, maxW, maxH)) continue;
            const int overlap = std::min(c->right, o->right) - std::max(c->left, o->left) + 1;
            if (overlap < std::max(std::min(W(c), W(o)) / 2, 1)) continue;
            const bool apart = o->bottom < c->top || o->top > c->bottom;
            if (apart || H(o) > kMarkBesideRatio * std::max(W(c), H(c))) mark = true;
        }
        if (mark) {
            WordComponent* m = RemoveComponent(set, i);
            if (PtrVectorPush(&set->marks, m) < 0) FreeWordComponent(m);
            continue;
        }
        if (Tiny(c) && c->bottom < set->height / 2) {
            bool near = false;
            for (int j = 0; j < v.count && !near; ++j) {
                const WordComponent* o = ComponentAt(v, j);
                if (o == c || !Small(o, maxW, maxH)) continue;
                const int far =
                    std::max(std::abs(c->left - o->right), std::abs(o->left - c->right));
                near = W(c) + W(o) - std::min(W(c), 2) >= far;
            }
            if (!near) FreeWordComponent(RemoveComponent(set, i));
        }
    }
}

void ComputeExtremePoints(WordComponent* c) {
    int leftCol = 1 << 30, rightCol = -1, lFirst = 0, lLast = 0, rFirst = 0, rLast = 0;
    for (int i = 0; i < c->runs.count; ++i) {
        const InkRun* r = static_cast<const InkRun*>(c->runs.items[i]);
        const int a = std::min(r->x0, r->x1), b = std::max(r->x0, r->x1);
        if (a < leftCol) {
            leftCol = a;
            lFirst = lLast = r->row;
        } else if (a == leftCol) {
            lFirst = std::min(lFirst, static_cast<int>(r->row));
            lLast = std::max(lLast, static_cast<int>(r->row));
        }
        if (b > rightCol) {
            rightCol = b;
            rFirst = rLast = r->row;
        } else if (b == rightCol) {
            rFirst = std::min(rFirst, static_cast<int>(r->row));
            rLast = std::max(rLast, static_cast<int>(r->row));
        }
    }
    const int16_t v[8] = {static_cast<int16_t>(leftCol),  static_cast<int16_t>(lFirst),
                          static_cast<int16_t>(leftCol),  static_cast<int16_t>(lLast),
                          static_cast<int16_t>(rightCol), static_cast<int16_t>(rFirst),
                          static_cast<int16_t>(rightCol), static_cast<int16_t>(rLast)};
    std::memcpy(c->extremes, v, sizeof(v));
}

namespace {

struct PointPair {
    int ax, ay, bx, by;
};

// The nearest pair of points between a run of a and a run of b.
PointPair ClosestRunPoints(const WordComponent* a, const WordComponent* b) {
    PointPair best{0, 0, 0, 0};
    long bestD = -1;
    for (int i = 0; i < a->runs.count; ++i) {
        const InkRun* ra = static_cast<const InkRun*>(a->runs.items[i]);
        const int a0 = std::min(ra->x0, ra->x1), a1 = std::max(ra->x0, ra->x1);
        for (int j = 0; j < b->runs.count; ++j) {
            const InkRun* rb = static_cast<const InkRun*>(b->runs.items[j]);
            const int b0 = std::min(rb->x0, rb->x1), b1 = std::max(rb->x0, rb->x1);
            PointPair p{0, ra->row, 0, rb->row};
            if (a1 < b0) {
                p.ax = a1;
                p.bx = b0;
            } else if (b1 < a0) {
                p.ax = a0;
                p.bx = b1;
            } else {
                p.ax = p.bx = std::max(a0, b0);  // overlapping columns: straight up or down
            }
            const long dx = p.ax - p.bx, dy = p.ay - p.by;
            const long d = dx * dx + dy * dy;
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = p;
            }
        }
    }
    return best;
}

// Draws the one-pixel line from (ax, ay) to (bx, by) as runs of `into`.
bool DrawJoin(ComponentSet* set, WordComponent* into, const PointPair& p) {
    const int y0 = std::min(p.ay, p.by), y1 = std::max(p.ay, p.by);
    const int xTop = p.ay <= p.by ? p.ax : p.bx, xBottom = p.ay <= p.by ? p.bx : p.ax;
    // All of the line or nothing: half a line would join nothing and waste runs.
    if (set->runCapacity - set->runFill < y1 - y0 + 1) return false;
    int xPrev = xTop;
    for (int y = y0; y <= y1; ++y) {
        const int x = y1 == y0 ? xBottom : xTop + (xBottom - xTop) * (y - y0) / (y1 - y0);
        const int from = y1 == y0 ? std::min(xTop, xBottom) : std::min(xPrev, x);
        const int to = y1 == y0 ? std::max(xTop, xBottom) : std::max(xPrev, x);
        InkRun* r = &set->runTable[set->runFill++];
        *r = InkRun{static_cast<int16_t>(from), static_cast<int16_t>(to), static_cast<int16_t>(y),
                    into};
        if (PtrVectorPush(&into->runs, r) < 0) return false;
        xPrev = x;
    }
    return true;
}

}  // namespace

int JoinBrokenComponents(ComponentSet* set, const LatinState* s) {
    // A flat wide piece is under a fifth of the word height tall. Pieces
    // overlap over four fifths of the narrower's width (the later one no more
    // than three times taller than wide); the earlier reaches past the later
    // by one and a half times the offset between their left edges.
    constexpr int kFlatWideDiv = 5, kOverlapNum = 4, kOverlapDen = 5, kUprightRatio = 3;
    constexpr int kReachNum = 3, kReachDen = 2;
    const int S = s->word.inkBounds[1] - s->word.inkBounds[0];
    const int S5 = S / kFlatWideDiv;
    auto flatWide = [&](const WordComponent* c) { return H(c) <= S5 && W(c) >= S; };
    PtrVector& v = set->components;
    int joined = 0;
    for (int i = v.count - 1; i >= 1 && i < v.count; --i) {
        WordComponent* prev = ComponentAt(v, i - 1);
        WordComponent* cur = ComponentAt(v, i);
        const int overlap = prev->right - cur->left + 1;
        const bool overlapping = kOverlapDen * overlap > kOverlapNum * std::min(W(prev), W(cur)) &&
                                 H(cur) <= kUprightRatio * W(cur);
        const bool reaching = kReachDen * (prev->right - cur->right) >
                              kReachNum * std::max(cur->left - prev->left, W(cur));
        if (!overlapping && !reaching) {
            if (set->runFill > set->runCapacity - (kRunTableRowRuns - 1)) break;
            continue;
        }
        if (flatWide(cur) && !flatWide(prev)) {
            FreeWordComponent(RemoveComponent(set, i));
            continue;
        }
        if (flatWide(prev) && !flatWide(cur)) {
            FreeWordComponent(RemoveComponent(set, i - 1));
            continue;
        }
        const PointPair p = ClosestRunPoints(prev, cur);
        if (!DrawJoin(set, prev, p)) break;
        GrowBoxOver(prev, *cur);
        prev->pixelCount = static_cast<int16_t>(prev->pixelCount + cur->pixelCount);
        for (int k = 0; k < cur->runs.count; ++k) {
            InkRun* r = static_cast<InkRun*>(cur->runs.items[k]);
            r->owner = prev;
            if (PtrVectorPush(&prev->runs, r) < 0) break;
        }
        std::stable_sort(reinterpret_cast<InkRun**>(prev->runs.items),
                         reinterpret_cast<InkRun**>(prev->runs.items) + prev->runs.count,
                         [](const InkRun* a, const InkRun* b) { return a->row < b->row; });
        ComputeExtremePoints(prev);
        DeleteAt(&v, i);
        FreeWordComponent(cur);
        joined = 1;
    }
    return joined;
}

int FindWordComponents(int16_t width, ComponentSet* set, int16_t height, const uint8_t* image,
                       int minSize, LatinState* s, int topRow) {
    set->width = width;
    set->height = height;
    set->bytesPerRow = static_cast<int16_t>((width + 7) / 8);
    const size_t bytes = static_cast<size_t>(set->bytesPerRow) * std::max<int>(height, 0);
    set->image = static_cast<uint8_t*>(std::malloc(std::max<size_t>(bytes, 1)));
    if (set->image == nullptr) return 0;
    std::memcpy(set->image, image, bytes);
    if (LabelWordComponents(set) == 0) {
        for (int i = 0; i < set->components.count; ++i)
            FreeWordComponent(ComponentAt(set->components, i));
        set->components.count = 0;
        std::free(set->image);
        set->image = nullptr;
        return 0;
    }
    if (set->components.count == 0) return 0;
    ComputeBounds(set);
    SortComponentsByLeft(set);
    const int size = std::max((set->bounds[3] - set->bounds[1] + 1) / kSmallPartDiv + 1, minSize);
    FilterSmallComponents(set, size, size, topRow);
    if (set->components.count == 0) return 0;
    ComputeBounds(set);
    if (set->bounds[3] - set->bounds[1] <= kFlatBandRows) return 1;
    for (int i = 0; i < set->components.count; ++i)
        ComputeExtremePoints(ComponentAt(set->components, i));
    for (int pass = 0; pass < kMaxJoinPasses && JoinBrokenComponents(set, s); ++pass) {
    }
    std::free(set->image);
    set->image = nullptr;
    return 1;
}

void DropComponentsAbove(PtrVector* components, int row, int maxSize) {
    for (int i = components->count - 1; i >= 0; --i) {
        WordComponent* c = ComponentAt(*components, i);
        if (c->bottom >= row) continue;
        if (c->top != 0 && c->bottom >= row / 2 && H(c) <= maxSize && W(c) <= maxSize) continue;
        DeleteAt(components, i);
        FreeWordComponent(c);
    }
}

int FindTallestComponent(int16_t width, int16_t height, ComponentSet* set, const uint8_t* image,
                         ComponentBox* box) {
    (void)set;
    const int stride = (width + 7) / 8;
    std::vector<uint8_t> copy(image,
                              image + static_cast<size_t>(stride) * std::max<int>(height, 0));
    struct Box {
        int top, bottom, left, right;
        bool alive;
    };
    std::vector<Box> boxes;
    // The run table: two halves of 256 runs, previous and current row.
    std::vector<Span> runs(2 * kBoxRunHalf + kBoxRunHalf);
    std::vector<int> owner(2 * kBoxRunHalf, -1);
    Span* prevRuns = runs.data();
    Span* curRuns = runs.data() + kBoxRunHalf;
    int* prevOwner = owner.data();
    int* curOwner = owner.data() + kBoxRunHalf;
    int prevCount = 0;
    for (int y = 0; y < height; ++y) {
        const int n =
            RowRuns(copy.data() + static_cast<size_t>(y) * stride, width, curRuns, kBoxRunsPerRow);
        for (int k = 0; k < n; ++k) {
            int id = -1;
            for (int p = 0; p < prevCount; ++p) {
                if (prevRuns[p].x0 > curRuns[k].x1 + 1 || prevRuns[p].x1 < curRuns[k].x0 - 1)
                    continue;
                const int o = prevOwner[p];
                if (id < 0) {
                    id = o;
                } else if (o != id) {
                    Box& a = boxes[id];
                    const Box& b = boxes[o];
                    a.top = std::min(a.top, b.top);
                    a.bottom = std::max(a.bottom, b.bottom);
                    a.left = std::min(a.left, b.left);
                    a.right = std::max(a.right, b.right);
                    boxes[o].alive = false;
                    for (int q = 0; q < prevCount; ++q)
                        if (prevOwner[q] == o) prevOwner[q] = id;
                    for (int q = 0; q < k; ++q)
                        if (curOwner[q] == o) curOwner[q] = id;
                }
            }
            if (id < 0) {
                id = static_cast<int>(boxes.size());
                boxes.push_back(Box{y, y, curRuns[k].x0, curRuns[k].x1, true});
            }
            Box& b = boxes[id];
            b.bottom = std::max(b.bottom, y);
            b.left = std::min(b.left, curRuns[k].x0);
            b.right = std::max(b.right, curRuns[k].x1);
            curOwner[k] = id;
        }
        std::swap(prevRuns, curRuns);
        std::swap(prevOwner, curOwner);
        prevCount = n;
        if (static_cast<int>(boxes.size()) >= kBoxComponentLimit) break;
    }
    int best = -1;
    for (int i = 0; i < static_cast<int>(boxes.size()); ++i) {
        if (!boxes[i].alive) continue;
        const int h = boxes[i].bottom - boxes[i].top;
        if (best < 0) {
            best = i;
            continue;
        }
        const int bh = boxes[best].bottom - boxes[best].top;
        if (h > bh || (h == bh && best != 0)) best = i;
    }
    if (best < 0) return 0;
    *box = ComponentBox{
        static_cast<int16_t>(boxes[best].top), static_cast<int16_t>(boxes[best].bottom),
        static_cast<int16_t>(boxes[best].left), static_cast<int16_t>(boxes[best].right)};
    return 1;
}

}  // namespace glyphcore
