// Verdicts on the narrow and accented candidates of the glyph path search.
// Small pieces are read as dots, quotes, commas or dashes from their size and
// place in the word, without the classifier; flat pieces become dashes;
// everything else is classified and then offered the dots and accents that
// lie over it, keeping the reading with the marks only when it is better (or
// is the accented letter that the bound languages expect).
#include <algorithm>
#include <cstdlib>

#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "glyphcore_latin/glyphs/shape_tests.h"
#include "glyphcore_latin/touching/path_rules.h"
#include "glyphcore_latin/touching/split_paths.h"
#include "latin_shared.h"
#include "reading_access.h"

namespace glyphcore {
namespace {

// JudgeNarrowCandidate sends each candidate N between cut Y and cut S of the PathSearch down one
// route. Small pieces go to JudgeSmallPiece, flat wide ones are read as dashes, and the rest are
// classified and passed through AbsorbMarksAfterClassify, RetryAccentsByLanguage and FixGraveI in
// that order. Steps that may take marks first save N's result with SaveCandidateResult, then
// restore it, weigh it with RestoreBetterResult or free it. AbsorbAndRead sets N->absorbed, which
// later steps read to tell whether marks are part of the current reading.
constexpr int kColonScore = 40;  // a ':' read below this is taken
// A candidate whose score equals this after all reading steps is rejected.
constexpr int kNoReadingScore = 10000;
// Codes checked by IsGraveIAboveCut; FixGraveI replaces them with 'i'.
constexpr int kGraveI = 204, kGraveSmallI = 236;
constexpr int kFirstRowAboveLanguage = 110;  // languages whose marks may stand a row above
// A high mark beside a split cut: at most this many columns and rows.
constexpr int kMarkSide = 5, kMarkSideBeforeSplit = 6;
// Readings that take the marks over them: weak ones, and a 'd' read that far.
constexpr int kAbsorbScore = 41;
// For scores strictly between these two, AbsorbMarksAfterClassify halves a 'd' read as 'a' or an
// 'L' read as class 'i' instead of restoring it.
constexpr int kMidScoreLow = 40, kMidScoreHigh = 100;
// An 'i' or 'j' over a split cut touching under a quarter of its ink rows,
// under a quarter of them (and two columns) wide, reads surer.
constexpr int kStemShare = 4;
constexpr int kStemSlack = 8;

// Compares v with each byte of the set read as unsigned, so values above 255 never match.
bool In(int v, const char* set) {
    for (const char* p = set; *p != 0; ++p)
        if (v == static_cast<uint8_t>(*p)) return true;
    return false;
}

void ReadAsDash(GlyphCandidate* N) { ReadDirect(N, '-'); }

// Classifies N and then marks the cuts from Y for that reading; callers read codes and scores only
// after this.
void ClassifyFull(PathSearch& ps, GlyphCandidate* N, int Y) {
    ClassifyLatinGlyph(N, ps.s, 1, 1);
    MarkCandidateCuts(Y, ps.word, ps.S, N, ps.s);
}

// Absorbs unclaimed marks; when any came, reads N again. Returns the count.
int AbsorbAndRead(PathSearch& ps, GlyphCandidate* N, int Y) {
    // When nothing is absorbed, N keeps both its reading and its absorbed flag.
    const int k = AbsorbOverlappingComponents(ps.s, N, 1);
    if (k <= 0) return k;
    N->absorbed = 1;
    ClassifyFull(ps, N, Y);
    return k;
}

// Only the first mark index is used; a missing index array, a missing mark list or an index out of
// range gives null, which callers treat as width zero.
const WordComponent* FirstMark(const PathSearch& ps, const GlyphCandidate* N) {
    const PtrVector* marks = ps.s->word.marks;
    if (N->markIndexes == nullptr || marks == nullptr) return nullptr;
    const int k = N->markIndexes[0];
    if (k < 0 || k >= marks->count) return nullptr;
    return static_cast<const WordComponent*>(marks->items[k]);
}

// Also clears absorbed, so later steps treat the reading as markless.
void Restore(CandidateResult* saved, GlyphCandidate* N) {
    RestoreCandidateResult(saved, N);
    N->absorbed = 0;
}

// A two-dot letter that came from one mark that is too narrow for two dots
// (or ü that was ü already) is not an improvement to keep.
bool FalseTwoDots(const PathSearch& ps, const GlyphCandidate* N, const CandidateResult& saved) {
    const bool twoDots = N->count > 0 && IsDiaeresis(N->codes[0]);
    const WordComponent* mark = FirstMark(ps, N);
    const int markWidth = mark != nullptr ? mark->right - mark->left + 1 : 0;
    if (twoDots && ps.s->engine.tables.hasTopMark[saved.codes[0] & 0xFF] == 0 &&
        kTwoDotsShare * markWidth < reading::Wd(N))
        return true;
    return reading::Reads(N, kCodeUUmlaut) && saved.count > 0 && saved.codes[0] == kCodeUUmlaut;
}

void DashTail(GlyphCandidate* N, PathSearch& ps, int Y) {
    // A split cut at Y leaves the dash as it is. Otherwise an '=' whose mark width differs from
    // N's by less than Wd / kEqualsWidthShare is kept. Any other absorbed reading competes with
    // the saved dash.
    if (Split(ps, Y)) return;
    CandidateResult saved{};
    SaveCandidateResult(N, &saved);
    if (AbsorbAndRead(ps, N, Y) <= 0) {
        FreeCandidateResult(&saved);
        return;
    }
    const WordComponent* mark = FirstMark(ps, N);
    const int markWidth = mark != nullptr ? mark->right - mark->left + 1 : 0;
    if (reading::Reads(N, '=') &&
        std::abs(markWidth - reading::Wd(N)) < reading::Wd(N) / kEqualsWidthShare) {
        FreeCandidateResult(&saved);
        return;
    }
    RestoreBetterResult(N, saved);
}

}  // namespace

// Both sides must fit within a, the band height over kSmallBandShare but never under
// kMinSmallSide. On a reread with both lines set (not -2), they must also fit within half the
// x-height; for example, xLine 20 and base 40 give 10.
bool IsSmallCandidate(const LatinState* s, const GlyphCandidate* N) {
    const int B = s->word.binding.bandBottom - s->word.binding.bandTop;
    const int a = std::max((B + 1) / kSmallBandShare, kMinSmallSide);
    if (reading::Wd(N) > a || reading::InkH(N) > a) return false;
    const LineHypothesis& lh = s->word.lineHypothesis;
    if (s->call.rereadFlag && lh.xLine != -2 && lh.base != -2) {
        const int b = std::max((lh.base - lh.xLine + 1) / 2, kMinSmallSide);
        if (reading::Wd(N) > b || reading::InkH(N) > b) return false;
    }
    return true;
}

bool IsSplinterOffMarkPlace(const LatinState* s, const GlyphCandidate* N) {
    const LineHypothesis& lh = s->word.lineHypothesis;
    const int pageTop = s->word.origin[1] + N->firstInkRow;
    const int pageBottom = s->word.origin[1] + N->lastInkRow;
    return lh.ascender == kUnknownLine || lh.xLine == kUnknownLine ||
           2 * reading::InkH(N) <= reading::Wd(N) ||
           std::abs(pageTop - lh.ascender) >= (lh.xLine - lh.ascender + 1) / 2 ||
           lh.xLine < pageBottom;
}

// A piece more than two columns wider than tall that is not spread over the word's ink rows reads
// as a dash; otherwise its lean picks comma or dot.
int SmallPieceCode(const LatinState* s, GlyphCandidate* N) {
    const int wt = s->word.inkBounds[0], wb = s->word.inkBounds[1];
    if (reading::InkH(N) + 2 < reading::Wd(N) && !reading::SpreadPoint(N, wt, wb)) return '-';
    return GlyphLeansRight(N) ? ',' : '.';
}

// The mark must be under half the word's ink height and start in its top part. A split at Y allows
// kMarkSide, and a split at S allows kMarkSideBeforeSplit, each limiting both width and height.
bool IsHighMarkBesideSplit(const LatinState* s, const GlyphCandidate* N, bool splitBefore,
                           bool splitAfter) {
    const int wt = s->word.inkBounds[0];
    const int d = s->word.inkBounds[1] - wt;
    const int h = reading::InkH(N), w = reading::Wd(N);
    if (2 * h >= d + 1 || N->firstInkRow >= wt + d / kRowThirds) return false;
    return (splitBefore && w <= kMarkSide && h <= kMarkSide) ||
           (splitAfter && w <= kMarkSideBeforeSplit && h <= kMarkSideBeforeSplit);
}

// The first ink row must lie strictly between one and two kRowThirds parts of the word's ink
// height below its top.
bool IsMidRowDash(const LatinState* s, const GlyphCandidate* N) {
    const int wt = s->word.inkBounds[0];
    const int wh = s->word.inkBounds[1] - wt + 1;
    return N->firstInkRow > wt + wh / kRowThirds && N->firstInkRow < wt + 2 * wh / kRowThirds &&
           reading::InkH(N) + 2 < reading::Wd(N);
}

// True for the listed classes of g0 or codes of c0, and for a 'd' with first distance at least
// kAbsorbScore. It is also true for any reading scoring at least kAbsorbScore or with first
// distance above kWeakScore.
bool TakesMarksAfterReading(int c0, int g0, const GlyphCandidate* N) {
    return In(g0, "vl!Jz][).") || In(c0, "Ltrcij") ||
           (c0 == 'd' && N->distances[0] >= kAbsorbScore) || N->score >= kAbsorbScore ||
           N->distances[0] > kWeakScore;
}

// Example: ink height 20, width 6 and 4 touch rows give 16 < 20 and 4 * 6 - 8 = 16 < 20, so the
// piece counts as a thin stem.
bool IsThinStemBesideCut(const GlyphCandidate* N, int touchRows) {
    return touchRows * kStemShare < reading::InkH(N) &&
           kStemShare * reading::Wd(N) - kStemSlack < reading::InkH(N);
}

// The cut must end above the last ink row by more than two kRowThirds parts of the ink height.
bool IsGraveIAboveCut(const GlyphCandidate* N, int cutBottom) {
    return (reading::Reads(N, kGraveI) || reading::Reads(N, kGraveSmallI)) &&
           cutBottom < N->lastInkRow - (2 * reading::InkH(N)) / kRowThirds;
}

// Both cuts must be natural, and the dash's first ink row must lie below one kRowThirds part of
// the word's ink height.
bool IsLowDash(const PathSearch& ps, int Y, const GlyphCandidate* N) {
    const int wh = ps.s->word.inkBounds[1] - ps.s->word.inkBounds[0] + 1;
    return reading::Reads(N, '-') && Natural(ps, ps.S) && Natural(ps, Y) &&
           N->firstInkRow > wh / kRowThirds;
}

bool IsMarkBesideSplit(const PathSearch& ps, int Y, const GlyphCandidate* N) {
    return IsHighMarkBesideSplit(ps.s, N, Split(ps, Y), ps.S < ps.n && Split(ps, ps.S));
}

// Order matters: the mark test for high pieces at a split runs before the piece is read from its
// shape, and each later check reads the code set by ReadDirect.
int JudgeSmallPiece(GlyphCandidate* N, PathSearch& ps, int Y) {
    const LatinState* s = ps.s;
    const int wt = s->word.inkBounds[0], wb = s->word.inkBounds[1];
    const int wh = wb - wt + 1, mid = (wt + wb) / 2;
    // For a high piece at a split, a ':' scoring under kColonScore whose top did not rise is
    // taken. If no mark was absorbed and the piece is off the mark place, it is rejected.
    if (N->firstInkRow < wt + wh / kRowThirds && Split(ps, Y)) {
        const int topBefore = N->top + N->firstInkRow;
        if (AbsorbAndRead(ps, N, Y) > 0) {
            if (reading::Reads(N, ':') && N->score < kColonScore &&
                N->top + N->firstInkRow == topBefore)
                return kVerdictTake;
        } else if (IsSplinterOffMarkPlace(s, N)) {
            return kVerdictReject;
        }
    }
    ReadDirect(N, SmallPieceCode(s, N));
    if (IsLowDash(ps, Y, N)) return kVerdictTake;
    if (IsMarkBesideSplit(ps, Y, N)) return kVerdictReject;
    // Pieces starting below the middle row try marks first. They are taken when both cuts are
    // natural and they do not read as a quote, or when they read as a good ':' at a natural Y.
    if (N->firstInkRow > mid) {
        AbsorbAndRead(ps, N, Y);
        if (Natural(ps, ps.S) && Natural(ps, Y) && !reading::Reads(N, '\'')) return kVerdictTake;
        if (reading::Reads(N, ':') && N->score < kColonScore && Natural(ps, Y)) return kVerdictTake;
        return kVerdictKeep;
    }
    // A dot at the word's very top that takes no mark gets two readings: the quote first, then the
    // dot one distance worse.
    if (N->firstInkRow == wt && reading::Reads(N, '.')) {
        if (AbsorbAndRead(ps, N, Y) <= 0) {
            const uint16_t d = N->distances[0];
            N->codes[0] = '\'';
            N->codes[1] = '.';
            N->distances[1] = static_cast<uint16_t>(d + 1);
            N->resultFlags[1] = 0;
            N->count = 2;
        }
    } else if (IsMidRowDash(s, N)) {
        ReadAsDash(N);
    } else if (N->lastInkRow < mid) {
        const bool wasDot = reading::Reads(N, '.');
        ReadDirect(N, '\'', N->distances[0]);
        if (wasDot) {
            N->codes[1] = '.';
            N->distances[1] = kQuoteDistance;
            N->resultFlags[1] = 0;
            N->count = 2;
        }
    }
    return kVerdictKeep;
}

void AbsorbMarksAfterClassify(GlyphCandidate* N, PathSearch& ps, int Y) {
    const LatinState* s = ps.s;
    // c0 and g0 come from the reading before absorbing, so the tests below compare the old reading
    // with the new one.
    const int c0 = N->count > 0 ? N->codes[0] : 0;
    const int g0 = Cls(s, N);
    CandidateResult saved{};
    SaveCandidateResult(N, &saved);
    if (!TakesMarksAfterReading(c0, g0, N)) {
        FreeCandidateResult(&saved);
        return;
    }
    const int k = AbsorbAndRead(ps, N, Y);
    if (k <= 0) {
        FreeCandidateResult(&saved);
        return;
    }
    // An 'r' that still reads 'r' but scores worse by more than kRestoreMargin goes back to the
    // saved reading.
    if (c0 == 'r' && reading::Reads(N, 'r') && N->score > saved.score + kRestoreMargin)
        Restore(&saved, N);
    // A 'v' that becomes a sure 'y' is favoured by halving its score; otherwise it is restored
    // when it is worse by the margin or by the factor kRestoreTimes.
    if (g0 == 'v') {
        if (Cls(s, N) == 'y' && N->score < kSureY)
            N->score = static_cast<int16_t>(N->score / 2);
        else if (N->score > saved.score + kRestoreMargin || N->score > kRestoreTimes * saved.score)
            Restore(&saved, N);
    } else if (N->score > kMidScoreLow && N->score < kMidScoreHigh) {
        if (c0 == 'd' && reading::Reads(N, 'a'))
            N->score = static_cast<int16_t>(N->score / 2);
        else if (c0 == 'L' && Cls(s, N) == 'i')
            N->score = static_cast<int16_t>(N->score / 2);
        else if (N->score > saved.score + kRestoreMargin)
            Restore(&saved, N);
    }
    const int tr = CutTouchRows(ps, Y);
    // An 'i' or 'j' is favoured at a natural cut or beside a thin split touching few rows.
    if ((reading::Reads(N, 'i') || reading::Reads(N, 'j')) &&
        (Natural(ps, Y) || IsThinStemBesideCut(N, tr)))
        N->score = static_cast<int16_t>(N->score / 2);
    if (c0 == 'c') {
        if (reading::Reads(N, 'e') && N->score < kMidScoreHigh)
            N->score = static_cast<int16_t>(N->score / 2);
        else if (N->score > saved.score + kRestoreMargin)
            Restore(&saved, N);
    } else if ((N->count > 0 && IsLigatureCode(N->codes[0])) ||
               (k == 1 && FalseTwoDots(ps, N, saved))) {
        Restore(&saved, N);
    }
    // A reading that still holds marks stands without comparison only on a reread, with score
    // within kWeakScore and a first code that has a top mark; otherwise it competes with the saved
    // reading.
    const bool markless = N->count < 1 || s->engine.tables.hasTopMark[N->codes[0] & 0xFF] == 0;
    if (N->absorbed && (!s->call.rereadFlag || N->score > kWeakScore || markless))
        RestoreBetterResult(N, saved);
    else
        FreeCandidateResult(&saved);
}

void RetryAccentsByLanguage(GlyphCandidate* N, PathSearch& ps, int Y) {
    // Each entry pairs a language code with the classes it lets absorb marks; the loaded languages
    // are tried in table order.
    static constexpr LanguageMarkClasses kTable[] = {
        {102, "oA"},  {103, "oAEelu"}, {104, "Aou"},  {105, "NnAEeluo"}, {106, "eiouAEl"},
        {107, "Aoe"}, {108, "Ao"},     {109, "AEeo"}, {110, "AEeoliu"},  {111, "AEeoliu"},
    };
    const LatinState* s = ps.s;
    CandidateResult saved{};
    SaveCandidateResult(N, &saved);
    int k = -1;
    bool rowAboveApplied = false;
    for (const LanguageMarkClasses& lang : kTable) {
        if (!s->engine.loadedLanguages[lang.code]) continue;
        // Cls is read again for each entry, so an absorb for one language can change which later
        // entries apply; k keeps only the latest count.
        const bool applies = In(Cls(s, N), lang.classes);
        if (lang.code >= kFirstRowAboveLanguage) rowAboveApplied |= applies;
        if (applies) k = AbsorbAndRead(ps, N, Y);
    }
    // Pinyin is tried only when no language from kFirstRowAboveLanguage on matched.
    if (s->engine.loadedLanguages[kPinyin] && !rowAboveApplied &&
        (In(Cls(s, N), "aoeu") || reading::Reads(N, 30)))
        k = AbsorbAndRead(ps, N, Y);
    if (!N->absorbed) {
        FreeCandidateResult(&saved);
        return;
    }
    if (k == 1 && FalseTwoDots(ps, N, saved)) {
        Restore(&saved, N);
        FreeCandidateResult(&saved);
        return;
    }
    RestoreBetterResult(N, saved);
}

void FixGraveI(const PathSearch& ps, int Y, GlyphCandidate* N) {
    if (Split(ps, Y) && IsGraveIAboveCut(N, CutBottom(ps, Y))) N->codes[0] = 'i';
}

int JudgeNarrowCandidate(int Y, GlyphCandidate* N, PathSearch& ps) {
    const LatinState* s = ps.s;
    const int S = ps.S;
    const int H = s->word.binding.height;
    const int h = reading::InkH(N), w = reading::Wd(N);
    // Pieces no taller than m, at least twice as wide as tall and not between two split cuts are
    // read as dashes.
    const int m = std::max(H / kSmallBandShare, kMinSmallSide);
    if (IsSmallCandidate(s, N)) {
        const int v = JudgeSmallPiece(N, ps, Y);
        MarkCandidateCuts(Y, ps.word, S, N, s);
        return v;
    }
    if (h <= m && w >= 2 * h && !(Split(ps, S) && Split(ps, Y))) {
        ReadAsDash(N);
        MarkCandidateCuts(Y, ps.word, S, N, s);
        // The verdict is fixed before DashTail, so marks absorbed there change the reading but not
        // the verdict.
        const int v = Natural(ps, S) && Natural(ps, Y) && H / kRowThirds < N->firstInkRow
                          ? kVerdictTake
                          : kVerdictKeep;
        DashTail(N, ps, Y);
        return v;
    }
    const int32_t fy = CutFlags(ps, Y), fs = CutFlags(ps, S);
    const auto pieceRows = [&](int k) { return ps.pieces[k].y1 - ps.pieces[k].y0; };
    // A wide piece after a band-left cut at Y, closed by a natural cut or a band-right cut at S,
    // and shorter than the next piece's rows plus kBandRowsSlack.
    const bool flatBand = w >= 2 * h && Y >= 0 && (fy & kPathBandLeft) &&
                          (Natural(ps, S) || (S < ps.n && (fs & kPathBandRight))) &&
                          h < pieceRows(Y + 1) + kBandRowsSlack;
    // A wide piece before a band-right cut S that lies within the pieces, not after a split Y
    // lacking band-left, and shorter than piece S's rows plus kBandRowsSlack.
    const bool noneHolds = !(w < 2 * h) && !(Split(ps, Y) && !(fy & kPathBandLeft)) &&
                           !(S >= ps.n) && (fs & kPathBandRight) &&
                           !(pieceRows(S) + kBandRowsSlack <= h);
    if (flatBand || noneHolds) {
        ReadAsDash(N);
        DashTail(N, ps, Y);
        return kVerdictKeep;
    }
    ClassifyFull(ps, N, Y);
    AbsorbMarksAfterClassify(N, ps, Y);
    if (!N->absorbed) RetryAccentsByLanguage(N, ps, Y);
    FixGraveI(ps, Y, N);
    // An 'l' at a split is rejected when its ink span less kStemRowsSlack is shorter than the
    // cut's row span.
    if (reading::Reads(N, 'l') && Split(ps, Y) &&
        N->lastInkRow - N->firstInkRow - kStemRowsSlack < CutBottom(ps, Y) - CutTop(ps, Y))
        return kVerdictReject;
    if (N->score == kNoReadingScore) return kVerdictReject;
    return kVerdictKeep;
}

}  // namespace glyphcore
