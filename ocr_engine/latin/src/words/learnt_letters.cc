// Letters learnt from the page's own words. The clean prototypes lie far
// from a letter whose hairlines are gone ('n' as two bare stems, 'e' as a
// bracket and a dot), but the same letter wears alike all over the page, and
// the words the page reads as lexicon words give each such shape with its
// letter. Method: every glyph of those words is a sample (its projected
// features, its box's size and place against its line); every run of one to
// three glyphs of a word the lexicon does not know reads as the letters whose
// samples it lies near; a search over the word's glyphs, pruned by the
// lexicon's prefixes, finds the cheapest lexicon word.
#include "glyphcore_latin/words/learnt_letters.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/words/word_rules.h"
#include "latin_shared.h"

namespace glyphcore {
namespace learnt_letters {

// Samples kept of one letter: the page's first ones, which are enough to
// cover its wear and keep the comparisons few.
constexpr size_t kMaxSamplesPerLetter = 24;
constexpr size_t kMinSamples = 8;
constexpr size_t kMinLearntLetters = 3;  // shorter lexicon words are often misreadings
constexpr size_t kMaxGroup = 3;          // glyphs of one letter at most
constexpr size_t kMaxWordGlyphs = 24;
// A group reads as a letter within this many times the page's median
// distance of a sample from its nearest sample of the same letter.
constexpr int kNearNum = 2, kNearDen = 1;
constexpr size_t kMinLetterSpread = 3;  // samples of a letter that tell its own spread
// A group's box and a sample's agree within a quarter of the x height on each
// edge of its line place, and within a third in width.
constexpr int kPlaceQuarters = 1;
constexpr int kWidthThirds = 1;
// Search steps of one word at most; past it nothing is taken.
constexpr int kMaxSteps = 20000;

struct Place {
    int top, bottom, width;  // edges against the line's base, in pixels
};

struct Sample {
    std::array<uint8_t, kLatinVectorBytes> v;
    Place place;
    int letter;
};

struct LineMetrics {
    int base = 0, xHeight = 1;
};

int MedianOrZero(std::vector<int> v) { return v.empty() ? 0 : Median(v); }

// The line's base is its glyphs' median foot; its x height the median height
// of its small letters without ascender or descender.
LineMetrics MeasureLine(LatinLine* line) {
    std::vector<int> feet, heights;
    for (LatinWord* w = line->words; w != nullptr; w = w->next)
        for (LatinGlyph* g : WordGlyphs(w)) {
            feet.push_back(g->bottom);
            if (CodeIn(Code(g), kXHeightLetters)) heights.push_back(Height(g));
        }
    LineMetrics m;
    m.base = MedianOrZero(feet);
    m.xHeight = std::max(1, MedianOrZero(heights));
    return m;
}

struct Box {
    int left, top, right, bottom;
};

Box GroupBox(const std::vector<LatinGlyph*>& gs, size_t from, size_t n) {
    Box b{gs[from]->left, gs[from]->top, gs[from]->right, gs[from]->bottom};
    for (size_t k = from + 1; k < from + n; ++k) {
        b.left = std::min<int>(b.left, gs[k]->left);
        b.top = std::min<int>(b.top, gs[k]->top);
        b.right = std::max<int>(b.right, gs[k]->right);
        b.bottom = std::max<int>(b.bottom, gs[k]->bottom);
    }
    return b;
}

Place PlaceOf(const Box& b, const LineMetrics& m) {
    return {b.top - m.base, b.bottom - m.base, b.right - b.left + 1};
}

bool SamePlace(const Place& a, const Place& b, int xHeight) {
    const int edge = std::max(2, kPlaceQuarters * xHeight / 4);
    const int width = std::max(a.width, b.width);
    return std::abs(a.top - b.top) <= edge && std::abs(a.bottom - b.bottom) <= edge &&
           3 * std::abs(a.width - b.width) <= kWidthThirds * width;
}

bool KnownWord(const std::string& text, const LatinLexicon* lexicon) {
    return !text.empty() && LexiconLookup(text.data(), lexicon, static_cast<int>(text.size())) == 1;
}

// The letters a run of glyphs may be: each learnt letter whose nearest
// sample in place lies within the limit, with that distance.
struct GroupReading {
    int letter;
    int distance;
};

struct WordSearch {
    const LatinLexicon* lexicon;
    const std::map<std::string, int>* seen;
    const std::vector<LatinGlyph*>* gs;
    size_t first, end;
    // readings[i][n - 1]: what glyphs i .. i + n - 1 may be.
    std::vector<std::array<std::vector<GroupReading>, kMaxGroup>> readings;
    std::string text;
    struct Step {
        size_t at, n;
        int letter;  // 0: the glyph read as itself
    };
    std::vector<Step> steps;
    int learnt = 0;
    int limit = 0;
    long cost = 0;
    int visits = 0;
    long best = -1, second = -1;  // the two cheapest words' costs
    std::string word;
    std::vector<Step> taken;

    void Found() {
        if (learnt == 0 || !KnownWord(text, lexicon)) return;
        // A word the page already printed is the likelier: one letter's worth.
        const auto it = seen->find(text);
        const int count = it == seen->end() ? 0 : it->second;
        const long cost = this->cost - (count != 0 ? limit : 0);
        if (best < 0 || cost < best) {
            if (text != word) second = best;
            best = cost, word = text, taken = steps;
        } else if (text != word && (second < 0 || cost < second)) {
            second = cost;
        }
    }

    void Push(size_t at, size_t n, int letter, int c, long add) {
        const size_t before = text.size();
        text += static_cast<char>(LowerLetter(c));
        if (LexiconHasPrefix(text.data(), lexicon, static_cast<int>(text.size()))) {
            steps.push_back({at, n, letter});
            learnt += letter != 0 ? 1 : 0;
            cost += add;
            From(at + n);
            cost -= add;
            learnt -= letter != 0 ? 1 : 0;
            steps.pop_back();
        }
        text.resize(before);
    }

    void From(size_t at) {
        if (++visits > kMaxSteps) return;
        if (best >= 0 && second >= 0 && cost > second) return;
        if (at == end) {
            Found();
            return;
        }
        const int own = Code((*gs)[at]);
        if (IsLetter(own)) {
            // A glyph as itself costs its distance from its letter's samples,
            // the limit when none lies near.
            long add = limit;
            for (const GroupReading& r : readings[at - first][0])
                if (r.letter == own) add = r.distance;
            Push(at, 1, 0, own, add);
        }
        for (size_t n = 1; n <= kMaxGroup && at + n <= end; ++n)
            for (const GroupReading& r : readings[at - first][n - 1])
                if (!(n == 1 && r.letter == own)) Push(at, n, r.letter, r.letter, r.distance);
    }
};

class LearntLetters {
public:
    explicit LearntLetters(const BoxProjector& project) : project_(project) {}

    void Learn(LatinWord* w, const LineMetrics& m, const LatinLexicon* lexicon) {
        const std::vector<LatinGlyph*> gs = WordGlyphs(w);
        const auto [first, end] = WordCore(gs);
        if (end - first < kMinLearntLetters) return;
        std::string text;
        for (size_t i = first; i < end; ++i) {
            // A sheared glyph's page box is no picture of its letter.
            if (!IsLetter(Code(gs[i])) || (gs[i]->flags & kGlyphSheared) != 0) return;
            text += static_cast<char>(LowerLetter(Code(gs[i])));
        }
        if (!KnownWord(text, lexicon)) return;
        ++words_[text];
        for (size_t i = first; i < end; ++i) {
            const int letter = Code(gs[i]);
            if (counts_[letter] >= kMaxSamplesPerLetter) continue;
            Sample s;
            const Box b = GroupBox(gs, i, 1);
            if (!project_(b.left, b.top, b.right, b.bottom, s.v.data())) continue;
            s.place = PlaceOf(b, m);
            s.letter = letter;
            samples_.push_back(s);
            ++counts_[letter];
        }
    }

    // The limit of a reading's distance from the samples' spread; false when
    // there are too few samples to tell it.
    bool Settle(int xHeight) {
        if (samples_.size() < kMinSamples) return false;
        // By width, so that a reading looks only at the samples its width allows.
        std::sort(samples_.begin(), samples_.end(),
                  [](const Sample& a, const Sample& b) { return a.place.width < b.place.width; });
        std::vector<int> nearest;
        std::array<std::vector<int>, 256> ofLetter;
        for (size_t i = 0; i < samples_.size(); ++i) {
            int d = -1;
            for (size_t j = 0; j < samples_.size(); ++j) {
                if (j == i || samples_[j].letter != samples_[i].letter ||
                    !SamePlace(samples_[i].place, samples_[j].place, xHeight))
                    continue;
                const int e = FeatureDistance(samples_[i].v.data(), samples_[j].v.data());
                if (d < 0 || e < d) d = e;
            }
            if (d >= 0) nearest.push_back(d), ofLetter[samples_[i].letter].push_back(d);
        }
        if (nearest.size() < kMinSamples) return false;
        limit_ = kNearNum * MedianOrZero(nearest) / kNearDen;
        // A letter whose wear varies more than most takes its own wider limit.
        for (int c = 0; c < 256; ++c) {
            letterLimit_[c] = limit_;
            if (ofLetter[c].size() >= kMinLetterSpread)
                letterLimit_[c] = std::max(limit_, kNearNum * MedianOrZero(ofLetter[c]) / kNearDen);
        }
        return limit_ > 0;
    }

    std::vector<GroupReading> Read(const Box& b, const LineMetrics& m) const {
        std::vector<GroupReading> out;
        const Place p = PlaceOf(b, m);
        // Most runs of two or three glyphs are two letters wide: no sample
        // has their place, and they need no features.
        std::vector<const Sample*> inPlace;
        // SamePlace allows widths from two thirds to one and a half times.
        auto at =
            std::lower_bound(samples_.begin(), samples_.end(), p.width / 2,
                             [](const Sample& s, int width) { return s.place.width < width; });
        for (; at != samples_.end() && at->place.width <= 2 * p.width; ++at)
            if (SamePlace(at->place, p, m.xHeight)) inPlace.push_back(&*at);
        std::array<uint8_t, kLatinVectorBytes> v;
        if (inPlace.empty() || !project_(b.left, b.top, b.right, b.bottom, v.data())) return out;
        std::array<int, 256> nearest;
        nearest.fill(-1);
        for (const Sample* sample : inPlace) {
            const Sample& s = *sample;
            const int d = FeatureDistance(s.v.data(), v.data());
            if (d <= letterLimit_[s.letter] && (nearest[s.letter] < 0 || d < nearest[s.letter]))
                nearest[s.letter] = d;
        }
        for (int c = 0; c < 256; ++c)
            if (nearest[c] >= 0) out.push_back({c, nearest[c]});
        return out;
    }

    int Limit() const { return limit_; }
    const std::map<std::string, int>& Words() const { return words_; }

private:
    const BoxProjector& project_;
    std::vector<Sample> samples_;
    std::map<std::string, int> words_;  // the lexicon words learnt from, and how often
    std::array<size_t, 256> counts_{};
    int limit_ = 0;
    std::array<int, 256> letterLimit_{};
};

void Apply(LatinWord* word, const std::vector<LatinGlyph*>& gs,
           const std::vector<WordSearch::Step>& steps) {
    // From the last step back, so the glyphs ahead stay where they were.
    for (auto it = steps.rbegin(); it != steps.rend(); ++it) {
        if (it->letter == 0) continue;
        LatinGlyph* g = gs[it->at];
        SetOnly(g, it->letter);
        for (size_t k = 1; k < it->n; ++k) {
            const int16_t right = std::max(g->right, gs[it->at + k]->right);
            MergeInto(word, g, gs[it->at + k], true);
            g->right = right;
        }
    }
}

int ReadWord(LatinWord* w, const LineMetrics& m, const LearntLetters& letters,
             const LatinLexicon* lexicon) {
    if (w->flags & kWordInLexicon) return 0;
    const std::vector<LatinGlyph*> gs = WordGlyphs(w);
    const auto [first, end] = WordCore(gs);
    if (end - first < 2 || end - first > kMaxWordGlyphs) return 0;
    std::string core;
    int letterCount = 0;
    for (size_t i = first; i < end; ++i) {
        const int c = Code(gs[i]);
        if (IsDigit(c) && c != '1') return 0;
        letterCount += IsLetter(c) ? 1 : 0;
        core += static_cast<char>(LowerLetter(c));
    }
    if (letterCount == 0) return 0;
    if (KnownWord(core, lexicon)) return 0;
    WordSearch search;
    search.lexicon = lexicon;
    search.gs = &gs;
    search.first = first;
    search.end = end;
    search.limit = letters.Limit();
    search.seen = &letters.Words();
    search.readings.resize(end - first);
    for (size_t i = first; i < end; ++i)
        for (size_t n = 1; n <= kMaxGroup && i + n <= end; ++n)
            search.readings[i - first][n - 1] = letters.Read(GroupBox(gs, i, n), m);
    search.From(first);
    if (search.best < 0 || search.visits > kMaxSteps ||
        (search.second >= 0 && search.second <= search.best))
        return 0;
    Apply(w, gs, search.taken);
    return 1;
}

}  // namespace learnt_letters

int ReadWordsByLearntLetters(LatinRegion* regions, const LatinLexicon* lexicon,
                             const BoxProjector& project) {
    if (lexicon == nullptr) return 0;
    learnt_letters::LearntLetters letters(project);
    std::vector<int> xHeights;
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            const learnt_letters::LineMetrics m = learnt_letters::MeasureLine(line);
            xHeights.push_back(m.xHeight);
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                letters.Learn(w, m, lexicon);
        }
    if (!letters.Settle(learnt_letters::MedianOrZero(xHeights))) return 0;
    int changed = 0;
    for (LatinRegion* r = regions; r != nullptr; r = r->next)
        for (LatinLine* line = r->lines; line != nullptr; line = line->next) {
            const learnt_letters::LineMetrics m = learnt_letters::MeasureLine(line);
            for (LatinWord* w = line->words; w != nullptr; w = w->next)
                changed += learnt_letters::ReadWord(w, m, letters, lexicon);
        }
    return changed;
}

}  // namespace glyphcore
