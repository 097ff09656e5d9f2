// A word of drawn pieces divided by straight split paths, with the work record
// of a glyph path search over it: for the tests of the search's rules,
// verdicts and passes.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "glyphcore_latin/glyphs/candidates.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "test_state.h"

namespace glyphcore::testing {

// Pieces and cuts alternate at this pitch. Piece k spans columns 10k..10k+8, and cut c has its
// left column at 10c+9 and its right column at 10c+10. So piece k lies between cut k-1 and cut k.
// With n = 5 the pieces are 0..8, 10..18, …, 50..58 and the cuts fall at 9/10, 19/20, …, 49/50.
inline constexpr int kPathPitch = 10;  // cut c runs down column 10 (c + 1)

// One glyph or hypothesis: reading, score, best distance, ink rows, columns.
struct Glyph {
    // Fill copies this into codes[0]. A code of 0 leaves the candidate with a count of 0, so it
    // has no reading at all.
    int code = 0;
    // Tables give these fields in declaration order. {'.', 1, 2, 10, 12, 20, 32, 0, 0, 1} is a '.'
    // at score 1 and distance 2, inked on rows 10..12 and columns 20..32, with no flags, absorbed
    // 0 and left cut 1.
    int score = 50;
    // Fill copies this into distances[0].
    int d0 = 50;
    // These defaults match the default piece boxes, which also run from row 5 to row 24.
    int top = 5, bot = 24;
    int left = 0, right = 9;
    // Fill copies this into resultFlags[0], replacing any flags already there.
    int flags = 0;
    int absorbed = 0;
    // SetHyps copies this into the fixture's cut list, which ps.hypCuts points at.
    int cut = 0;  // a hypothesis's left cut
};

// One cut: natural (in a gap) or split with its touching rows.
struct Cut {
    // This is the split path index, 0..n-1, that SetCut looks up.
    int index;
    // A natural cut gets kPathInGap added to its flags in SetCut.
    bool natural = false;
    // SetCut copies these into topRow and bottomRow. The default 0..29 covers every row of the
    // default 30-row word. In the tables a third value such as {2, false, 12} sets only tt.
    int tt = 0, tb = 29;
    int flags = 0;
    // SetCut copies this into touchRows.
    int touch = 0;
};

// Owns a LatinState, a byte-per-pixel word bitmap, n straight split paths, n+1 piece boxes and the
// hypothesis lists. It wires all of them into the public PathSearch ps, so a rule can be called on
// ps directly.
class PathWord {
public:
    // When language is 0, the state is created with 101 and a final flag of 0. Any other language
    // passes itself and 1, as the acceptance and French tests do.
    explicit PathWord(int n = 5, int W = 60, int H = 30, int language = 0) : W_(W), H_(H) {
        EXPECT_EQ(CreateLatinState(&s_, language ? language : 101, 0, 0, language ? 1 : 0), 0);
        // The ink bounds and the binding band are both set to the full height 0..H-1.
        s_->word.inkBounds[0] = 0;
        s_->word.inkBounds[1] = static_cast<int16_t>(H - 1);
        s_->word.binding.bandTop = 0;
        s_->word.binding.bandBottom = static_cast<int16_t>(H - 1);
        s_->word.binding.height = static_cast<int16_t>(H);
        // Every line is set to -2. The rise test uses -2 for "lines unknown", and it sets its own
        // line hypothesis when it needs the lines.
        s_->word.lineHypothesis = LineHypothesis{-2, -2, -2, -2, 0};
        // Each pixel is one byte, zero for paper. Ink writes 255.
        bits_.assign(static_cast<size_t>(W) * H, 0);
        // word_ is built over bits_.data(). After this, bits_ is only written in place and is
        // never resized.
        latin_test::CandidateOver(bits_.data(), W, H, &word_);
        word_.splitPaths = static_cast<PtrVector*>(std::calloc(1, sizeof(PtrVector)));
        InitPtrVector(word_.splitPaths);
        // Each of the n paths is straight and full height. Every row has left column x-1 and right
        // column x, so minRight and maxLeft equal those columns.
        for (int c = 0; c < n; ++c) {
            SplitPath* p = NewSplitPath(H);
            const int x = kPathPitch * (c + 1);
            for (int y = 0; y < H; ++y) {
                p->leftCols[y] = static_cast<int16_t>(x - 1);
                p->rightCols[y] = static_cast<int16_t>(x);
            }
            p->minRight = static_cast<int16_t>(x);
            p->maxLeft = static_cast<int16_t>(x - 1);
            p->topRow = 0;
            p->bottomRow = static_cast<int16_t>(H - 1);
            PtrVectorPush(word_.splitPaths, p);
        }
        // There is one more piece than cuts. Every piece spans rows 5..24 and is 9 columns wide,
        // leaving one blank column at each cut's left column.
        pieces_.resize(n + 1);
        for (int k = 0; k <= n; ++k)
            pieces_[k] = PieceBox{static_cast<int16_t>(kPathPitch * k), 5,
                                  static_cast<int16_t>(kPathPitch * k + kPathPitch - 2), 24};
        // hyps_ and cuts_ hold n+1 entries. SetHyps writes into them by index, so it needs no more
        // hypotheses than that.
        hyps_.resize(n + 1);
        cuts_.resize(n + 1);
        InitPtrVector(&output_);
        ps.s = s_;
        ps.word = &word_;
        ps.n = n;
        ps.pieces = pieces_.data();
        ps.work = work_.data();
        ps.hyps = hyps_.data();
        ps.hypCuts = cuts_.data();
        // The candidate's right cut defaults to n, which is the word's right end. Tests that need
        // another end overwrite ps.S.
        ps.S = n;
        ps.output = &output_;
        // The work buffer is sized (W+1)×(H+1) and zeroed. Its pointer is taken again on the next
        // line, after the assign, because assign may move the storage.
        work_.assign(static_cast<size_t>(W + 1) * (H + 1), 0);
        ps.work = work_.data();
        // The pending alternative starts zeroed, with score 10000. AlternativesKeptByTheRules
        // checks that a rule replaced it with the saved candidate's score.
        std::memset(&ps.pending, 0, sizeof(ps.pending));
        ps.pending.score = 10000;
        std::memset(&N_, 0, sizeof(N_));
        InitGlyphCandidate(&N_);
    }
    // The hypotheses, the pending alternative, N_ and word_ are released first. Then each output
    // candidate and the output array are freed, and the state is destroyed last.
    ~PathWord() {
        for (auto& h : hyps_) FreeCandidateResult(&h);
        FreeCandidateResult(&ps.pending);
        ClearGlyphCandidate(&N_);
        ClearGlyphCandidate(&word_);
        for (int i = 0; i < output_.count; ++i)
            FreeGlyphCandidate(static_cast<GlyphCandidate*>(output_.items[i]));
        std::free(output_.items);
        DestroyLatinState(s_);
    }
    // Copying is disabled because ps holds pointers into this object's members and the object
    // frees raw resources.
    PathWord(const PathWord&) = delete;
    PathWord& operator=(const PathWord&) = delete;

    LatinState* s() { return s_; }
    GlyphCandidate* word() { return &word_; }
    // c is a cut index 0..n-1. -1 and n stand for the word's ends and have no path here.
    SplitPath* path(int c) { return PathAt(word_.splitPaths, c); }
    PieceBox& piece(int k) { return pieces_[k]; }
    GlyphCandidate* N() { return &N_; }
    CandidateResult& hyp(int k) { return hyps_[k]; }

    // This replaces the path's flags rather than OR-ing into them. Only the rows given in c are
    // set; the columns stay straight.
    void SetCut(const Cut& c) {
        SplitPath* p = path(c.index);
        p->flags = c.flags | (c.natural ? kPathInGap : 0);
        p->topRow = static_cast<int16_t>(c.tt);
        p->bottomRow = static_cast<int16_t>(c.tb);
        p->touchRows = static_cast<int16_t>(c.touch);
    }
    // A template so one body fills both the GlyphCandidate N_ and the CandidateResult hypotheses.
    // The vertical box always spans 0..H-1, while the ink rows come from v.
    template <class G>
    static void Fill(G* g, const Glyph& v, int H) {
        g->codes[0] = static_cast<uint16_t>(v.code);
        // The count is 1 only for a non-zero code.
        g->count = v.code != 0 ? 1 : 0;
        g->score = static_cast<int16_t>(v.score);
        g->distances[0] = static_cast<uint16_t>(v.d0);
        g->resultFlags[0] = static_cast<int16_t>(v.flags);
        g->firstInkRow = static_cast<int16_t>(v.top);
        g->lastInkRow = static_cast<int16_t>(v.bot);
        g->left = static_cast<int16_t>(v.left);
        g->right = static_cast<int16_t>(v.right);
        g->top = 0;
        g->bottom = static_cast<int16_t>(H - 1);
        g->absorbed = static_cast<uint8_t>(v.absorbed);
    }
    // The stride is set to the glyph's width. For example, left 0 and right 9 give a stride of 10.
    void SetN(const Glyph& v) {
        Fill(&N_, v, H_);
        N_.stride = static_cast<int16_t>(v.right - v.left + 1);
    }
    // ps.V becomes the number of hypotheses given. Each slot is zeroed before Fill, so nothing
    // from an earlier call or an earlier fill remains.
    void SetHyps(const std::vector<Glyph>& hs) {
        ps.V = static_cast<int>(hs.size());
        for (size_t k = 0; k < hs.size(); ++k) {
            std::memset(&hyps_[k], 0, sizeof(CandidateResult));
            Fill(&hyps_[k], hs[k], H_);
            cuts_[k] = hs[k].cut;
        }
    }
    // Ink rectangle in the word bitmap.
    void Ink(int x0, int y0, int x1, int y1) {
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) bits_[y * W_ + x] = 255;
    }
    bool IsInk(int x, int y) const { return bits_[y * W_ + x] != 0; }

    // This is public so tests can set S and read pending, pendingCut and wideN after a rule has
    // run.
    PathSearch ps;

private:
    int W_, H_;
    LatinState* s_ = nullptr;
    // This is the word image Ink writes into and word_ is built over.
    std::vector<uint8_t> bits_;
    std::vector<uint8_t> work_;
    GlyphCandidate word_;
    GlyphCandidate N_;
    std::vector<PieceBox> pieces_;
    std::vector<CandidateResult> hyps_;
    // The left cut of each hypothesis, read through ps.hypCuts.
    std::vector<int> cuts_;
    // Candidates in the output are freed one by one in the destructor, along with the array.
    PtrVector output_{};
};

}  // namespace glyphcore::testing
