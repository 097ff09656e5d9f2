// Letter rules of the glyph path search, each over a table of small word
// fixtures set at the rule's own thresholds: a new candidate N between two
// cuts, the narrower hypotheses already listed, and the cuts' touching rows.
#include "glyphcore_latin/touching/path_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "glyphcore_latin/glyphs/classify.h"
#include "glyphcore_latin/glyphs/glyph_rules.h"
#include "kvtest/installed_fonts.h"
#include "kvtest/render.h"
#include "path_fixture.h"
#include "test_pages.h"

// Names of this file stay apart from those of the files compiled with it.
namespace path_rules_test {

using namespace glyphcore;
using namespace glyphcore::testing;

namespace {

using RuleFn = int (*)(PathSearch&, GlyphCandidate*, int);
// Adapts a rule that returns nothing to RuleFn by calling it and returning 0. The unary + turns
// the captureless lambda into a plain function pointer, so the table can hold it. Cases built with
// it keep wantResult at kAny.
#define VOID_RULE(f)                               \
    +[](PathSearch& p, GlyphCandidate* n, int l) { \
        f(p, n, l);                                \
        return 0;                                  \
    }

// The punctuation penalty as a rule of the table.
int PunctuationPenalty(PathSearch& p, GlyphCandidate* n, int) {
    PenalizePunctuation(p, n);
    return 0;
}

constexpr int kRej = kScoreRejected;
// A wantResult of kAny means the rule's return value is not checked.
constexpr int kAny = -1;

// One table row. L is the candidate's left cut and S its right cut, with -1 and the fixture's n
// (5) standing for the word's ends. For example, "')' before a split cut" uses S = 3, and cut 3 is
// split by default.
struct RuleCase {
    const char* what;
    RuleFn rule;
    Glyph n;
    int L;
    int S;
    std::vector<Glyph> hyps;
    std::vector<Cut> cuts;
    // Only the hypotheses listed in wantH are checked, counted from hypothesis 0.
    int wantN;               // N's score afterwards
    std::vector<int> wantH;  // the hypotheses' scores afterwards
    int wantResult = kAny;
    // Each pair gives a piece index and the box that replaces that piece's default, e.g. {3, {34,
    // 5, 38, 24}} moves piece 3 to columns 34..38.
    std::vector<std::pair<int, PieceBox>> pieces = {};  // piece boxes other than the default
    std::vector<std::array<int, 4>> ink = {};  // inked rectangles x0, y0, x1, y1 of the word
};

// gtest prints a parameter through this, so a failure shows the case's description.
void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.what; }

// Letters and classes spelled out for the table.
constexpr int kLigFl = 21, kLigFF = 20, kUUml = 252;

// Fields follow RuleCase order: description, rule, N, L, S, hypotheses, cuts, N's score and the
// hypotheses' scores, then optionally the result, piece boxes and ink. The first row reads a ':'
// at 39 with no cuts set, so every cut is split. It expects kRuleTake with the score unchanged,
// while the same ':' at 40 gives kRuleContinue.
std::vector<RuleCase> Cases() {
    return {
        // Colons and marks.
        {"colon read at 39 between natural cuts is taken",
         &RuleColonsAndMarks,
         {':', 39},
         -1,
         5,
         {},
         {},
         39,
         {},
         kRuleTake},
        {"colon read at 40 is not taken",
         &RuleColonsAndMarks,
         {':', 40},
         -1,
         5,
         {},
         {},
         40,
         {},
         kRuleContinue},
        {"')' before a split cut is rejected",
         &RuleColonsAndMarks,
         {')', 30},
         -1,
         3,
         {},
         {},
         30,
         {},
         kVerdictReject},
        {"'=' over a dot 3w < 2W is rejected",
         &RuleColonsAndMarks,
         {'=', 30, 50, 10, 12, 10, 29},
         -1,
         5,
         {{'.', 1, 2, 10, 12, 20, 32, 0, 0, 1}},
         {{1, true}},
         kRej,
         {1}},
        {"'=' over a split dot stays",
         &RuleColonsAndMarks,
         {'=', 30, 50, 10, 12, 10, 29},
         -1,
         5,
         {{'.', 1, 2, 10, 12, 20, 32, 0, 0, 1}},
         {},
         30,
         {1}},
        {"double quote inside the word taller than half the word is rejected",
         &RuleColonsAndMarks,
         {'"', 30, 50, 5, 24},
         0,
         5,
         {},
         {{0, true}},
         kRej,
         {}},
        {"double quote over a split dot takes the dot's score - 1",
         &RuleColonsAndMarks,
         {'"', 70, 50, 2, 6},
         -1,
         5,
         {{'.', 30, 40, 2, 6, 20, 29, 0, 0, 2}},
         {},
         29,
         {30}},
        {"punctuation over a natural cut is rejected",
         &RuleColonsAndMarks,
         {'!', 30},
         -1,
         5,
         {},
         {{2, true}},
         kRej,
         {}},
        {"punctuation between two split cuts is rejected with verdict 4",
         &RuleColonsAndMarks,
         {'!', 30},
         1,
         3,
         {},
         {},
         kRej,
         {},
         kVerdictReject},
        {"stroke below 40 lifts a split dot and halves a 't'",
         &RuleColonsAndMarks,
         {'l', 30},
         -1,
         5,
         {{'.', 1, 2, 20, 22, 40, 42, 0, 0, 3}, {'t', 100, 50, 5, 24, 40, 49, 0, 0, 3}},
         {},
         30,
         {31, 50}},
        // Ligatures.
        {"ligature over a natural cut is rejected",
         VOID_RULE(RuleLigatureSpan),
         {kLigFl, 30},
         -1,
         5,
         {},
         {{2, true}},
         kRej,
         {}},
        {"ligature over split cuts stays",
         VOID_RULE(RuleLigatureSpan),
         {kLigFl, 30},
         -1,
         5,
         {},
         {},
         30,
         {}},
        // 'n'.
        {"'n' rejects an 'L' hypothesis within 20",
         VOID_RULE(RuleShapeN),
         {'n', 40},
         -1,
         5,
         {{'L', 30, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         40,
         {kRej}},
        {"'n' keeps an 'L' hypothesis 20 better",
         VOID_RULE(RuleShapeN),
         {'n', 50},
         -1,
         5,
         {{'L', 30, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         50,
         {30}},
        {"'n' gives way to an 'i' within 50",
         VOID_RULE(RuleShapeN),
         {'n', 30},
         -1,
         5,
         {{'i', 79, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         kRej,
         {79}},
        {"'n' keeps against an 'i' 50 worse",
         VOID_RULE(RuleShapeN),
         {'n', 30},
         -1,
         5,
         {{'i', 80, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         30,
         {80}},
        // A natural cut has no rows; only a split cut joined at the top of
        // the 't' makes it a piece of the 'n'.
        {"'n' rejects a 't' hanging from the top of a split cut",
         VOID_RULE(RuleShapeN),
         {'n', 40},
         -1,
         5,
         {{'t', 50, 40, 0, 24, 40, 49, 0, 0, 3}},
         {{3, false, 0, 1}},
         40,
         {kRej}},
        {"'n' gives way to a 't' across a natural cut",
         VOID_RULE(RuleShapeN),
         {'n', 40},
         -1,
         5,
         {{'t', 50, 40, 0, 24, 40, 49, 0, 0, 3}},
         {{3, true, 0, 0}},
         kRej,
         {50}},
        // 'm'.
        {"'m' with tall strokes either side of a low split is rejected",
         &RuleLetterM,
         {'m', 50},
         -1,
         5,
         {},
         {{2, false, 12}},
         kRej,
         {},
         kRuleSkip},
        {"'m' whose split touches in its upper third stays",
         &RuleLetterM,
         {'m', 50},
         -1,
         5,
         {},
         {{2, false, 11}},
         50,
         {},
         kRuleContinue},
        {"'m' gives way to a rounder 'o'",
         &RuleLetterM,
         {'m', 50, 50},
         -1,
         5,
         {{'o', 60, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, false, 3}},
         kRej,
         {60},
         kRuleSkip},
        {"'m' 21 worse than an 'n' is kept as the alternative",
         &RuleLetterM,
         {'m', 121},
         -1,
         5,
         {{'n', 100, 150, 5, 24, 30, 49, 0, 0, 2}},
         {{2, false, 3}},
         kRej,
         {100},
         kRuleSkip},
        // 'u'.
        {"'u' split low at its left is rejected",
         &RuleLetterU,
         {'u', 60},
         1,
         5,
         {},
         {{1, false, 20}},
         kRej,
         {},
         kRuleSkip},
        {"'u' gives way to a good 'r'",
         &RuleLetterU,
         {'u', 30},
         -1,
         5,
         {{'r', 40, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {40},
         kRuleSkip},
        {"'u' at 20 keeps against an 'r'",
         &RuleLetterU,
         {'u', 20},
         -1,
         5,
         {{'r', 40, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         20,
         {40},
         kRuleContinue},
        // 'w'.
        {"'w' after a split cut gives way to a 'y'",
         VOID_RULE(RuleShapeW),
         {'w', 50},
         0,
         5,
         {{'y', 60, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {60}},
        {"'w' gives way to a 'v' behind a natural cut",
         VOID_RULE(RuleShapeW),
         {'w', 50},
         -1,
         5,
         {{'v', 69, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {69},
         kAny,
         {{3, {34, 5, 38, 24}}}},
        {"'w' whose first stroke stands a column from the 'v' stays",
         VOID_RULE(RuleShapeW),
         {'w', 50},
         -1,
         5,
         {{'v', 69, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         50,
         {69}},
        // Capitals N, D, T.
        {"'N' lifts a split 'v'",
         VOID_RULE(RuleCapitalN),
         {'N', 50},
         -1,
         5,
         {{'v', 40, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {51}},
        {"'D' lifts a split ')'",
         VOID_RULE(RuleCapitalD),
         {'D', 50},
         -1,
         5,
         {{')', 40, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {51}},
        {"'T' after a natural cut rejects an 'r'",
         VOID_RULE(RuleCapitalT),
         {'T', 40},
         -1,
         5,
         {{'r', 30, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         40,
         {kRej}},
        {"'T' whose left split touches low is rejected",
         VOID_RULE(RuleCapitalT),
         {'T', 40},
         0,
         5,
         {},
         {{0, false, 12}},
         kRej,
         {}},
        {"'T' whose left split touches at a third stays",
         VOID_RULE(RuleCapitalT),
         {'T', 40},
         0,
         5,
         {},
         {{0, false, 11}},
         40,
         {}},
        // 'g', 'G', 'i'.
        {"'g' rejects a 'J' that its left piece overhangs",
         VOID_RULE(RuleLetterG),
         {'g', 50},
         -1,
         5,
         {{'J', 30, 40, 5, 24, 20, 35, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'g' keeps a 'J' beside its left piece",
         VOID_RULE(RuleLetterG),
         {'g', 50},
         -1,
         5,
         {{'J', 30, 40, 5, 24, 20, 36, 0, 0, 2}},
         {},
         50,
         {30}},
        {"'G' rejects a low split hypothesis",
         VOID_RULE(RuleCapitalG),
         {'G', 50},
         -1,
         5,
         {{'c', 30, 40, 15, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'G' keeps a hypothesis that starts high enough",
         VOID_RULE(RuleCapitalG),
         {'G', 50},
         -1,
         5,
         {{'c', 30, 40, 14, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {30}},
        {"'i' whose left split starts at its top is rejected",
         VOID_RULE(RuleLetterI),
         {'i', 50},
         1,
         5,
         {},
         {{1, false, 6}},
         kRej,
         {}},
        {"'i' keeps when its left split starts well below",
         VOID_RULE(RuleLetterI),
         {'i', 50},
         1,
         5,
         {},
         {{1, false, 16}},
         50,
         {}},
        // Dots, k, 6/B, o, p.
        {"a good dot rejects a split dot",
         VOID_RULE(RuleShapeDot),
         {'.', 30},
         -1,
         5,
         {{',', 30, 40, 20, 24, 40, 49, 0, 0, 3}},
         {},
         30,
         {kRej}},
        {"'k' gives way to an 'e' behind a natural cut",
         VOID_RULE(RuleLetterK),
         {'k', 50},
         -1,
         5,
         {{'e', 60, 40, 10, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {60}},
        {"'B' rejects a '3' split in its upper half",
         VOID_RULE(RuleSixBEszett),
         {'B', 50},
         -1,
         5,
         {{'3', 30, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, false, 13}},
         50,
         {kRej}},
        {"'B' keeps a '3' split at its middle",
         VOID_RULE(RuleSixBEszett),
         {'B', 50},
         -1,
         5,
         {{'3', 30, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, false, 14}},
         50,
         {30}},
        {"'o' rejects a split ')'",
         VOID_RULE(RuleShapeO),
         {'o', 50},
         -1,
         5,
         {{')', 30, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'p' gives way to an 'o' behind a natural cut",
         VOID_RULE(RuleLetterP),
         {'p', 50},
         -1,
         5,
         {{'o', 60, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {60}},
        // 'h', 'H'.
        {"'h' gives way to an 'n' behind a natural cut",
         VOID_RULE(RuleLetterH),
         {'h', 50},
         -1,
         5,
         {{'n', 60, 40, 10, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {60},
         kAny,
         {{3, {34, 5, 38, 24}}}},
        {"'h' whose arch stands a column from the stem stays",
         VOID_RULE(RuleLetterH),
         {'h', 50},
         -1,
         5,
         {{'n', 60, 40, 10, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         50,
         {60}},
        {"'h' over a low split 'j' makes it an 'i'",
         VOID_RULE(RuleLetterH),
         {'h', 50},
         -1,
         5,
         {{'j', 60, 40, 10, 24, 30, 49, 0, 0, 2}},
         {{2, false, 20}},
         kRej,
         {60}},
        {"'H' gives way to a stroke within 20",
         VOID_RULE(RuleCapitalH),
         {'H', 50},
         -1,
         5,
         {{'l', 69, 40, 5, 24, 40, 49, 0, 0, 3}},
         {{3, true}},
         kRej,
         {69}},
        {"'H' below 31 is left alone",
         VOID_RULE(RuleCapitalH),
         {'H', 30},
         -1,
         5,
         {{'l', 40, 40, 5, 24, 40, 49, 0, 0, 3}},
         {{3, true}},
         30,
         {40}},
        // Second set.
        {"'r' rejects a split dot touching high",
         VOID_RULE(RuleLettersRF),
         {'r', 50},
         -1,
         5,
         {{'.', 30, 40, 20, 24, 30, 49, 0, 0, 2}},
         {{2, false, 9}},
         50,
         {kRej}},
        {"'r' keeps a split dot touching lower",
         VOID_RULE(RuleLettersRF),
         {'r', 50},
         -1,
         5,
         {{'.', 30, 40, 20, 24, 30, 49, 0, 0, 2}},
         {{2, false, 10}},
         50,
         {30}},
        {"'y' rejects a dot level with its top",
         VOID_RULE(RuleShapeY),
         {'y', 50},
         -1,
         5,
         {{'.', 30, 40, 6, 8, 30, 49, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'y' is rejected under a dot below its upper third",
         VOID_RULE(RuleShapeY),
         {'y', 50},
         -1,
         5,
         {{'.', 30, 40, 12, 14, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {30}},
        {"'v' at 40 rejects a shorter 'r'",
         VOID_RULE(RuleShapeV),
         {'v', 40},
         -1,
         5,
         {{'r', 30, 40, 7, 24, 30, 49, 0, 0, 2}},
         {},
         40,
         {kRej}},
        {"ligature ff gives way to a good 'r'",
         VOID_RULE(RuleLigature20),
         {kLigFF, 40},
         -1,
         5,
         {{'r', 49, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {49}},
        {"ligature ff gives way to a good 't'",
         VOID_RULE(RuleLigature20),
         {kLigFF, 40},
         -1,
         5,
         {{'t', 49, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {49}},
        {"ligature ff keeps a poor 't'",
         VOID_RULE(RuleLigature20),
         {kLigFF, 40},
         -1,
         5,
         {{'t', 50, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         40,
         {50}},
        {"'t' after a split gives way to a split 't' within 30",
         VOID_RULE(RuleLetterT),
         {'t', 50},
         0,
         5,
         {{'t', 79, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {79}},
        {"'t' rejects a split colon",
         VOID_RULE(RuleLetterT),
         {'t', 50},
         -1,
         5,
         {{':', 30, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'x' gives way to an 'r' as tall",
         VOID_RULE(RuleShapeX),
         {'x', 40},
         -1,
         5,
         {{'r', 49, 40, 5, 22, 30, 49, 0, 0, 2}},
         {},
         kRej,
         {49}},
        {"'x' keeps against a shorter 'r'",
         VOID_RULE(RuleShapeX),
         {'x', 40},
         -1,
         5,
         {{'r', 49, 40, 5, 21, 30, 49, 0, 0, 2}},
         {},
         40,
         {49}},
        {"'a' gives way to an 'r' behind a natural cut",
         VOID_RULE(RuleLetterA),
         {'a', 50},
         -1,
         5,
         {{'r', 50, 40, 5, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {50}},
        {"'a' rejects an 'L' within 20",
         VOID_RULE(RuleLetterA),
         {'a', 50},
         -1,
         5,
         {{'L', 31, 40, 5, 24, 30, 49, 0, 0, 2}},
         {},
         50,
         {kRej}},
        {"'J' gives way to a stroke within 20",
         VOID_RULE(RuleCapitalJ),
         {'J', 50},
         -1,
         5,
         {{'l', 69, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         kRej,
         {69}},
        {"'M' rejects a stroke split in its upper half",
         VOID_RULE(RuleCapitalM),
         {'M', 50},
         -1,
         5,
         {{'l', 30, 40, 5, 24, 40, 49, 0, 0, 3}},
         {{3, false, 14}},
         50,
         {kRej}},
        {"'M' keeps a stroke split below its middle",
         VOID_RULE(RuleCapitalM),
         {'M', 50},
         -1,
         5,
         {{'l', 30, 40, 5, 24, 40, 49, 0, 0, 3}},
         {{3, false, 15}},
         50,
         {30}},
        {"'F' rejects a split '=' in its upper half",
         VOID_RULE(RuleCapitalF),
         {'F', 50},
         -1,
         5,
         {{'=', 30, 40, 10, 14, 40, 49, 0, 0, 3}},
         {{3, false, 13}},
         50,
         {kRej}},
        {"'b' halves an 'o' behind a natural cut and gives way",
         VOID_RULE(RuleShapeB),
         {'b', 50},
         -1,
         5,
         {{'o', 60, 40, 10, 24, 30, 49, 0, 0, 2}},
         {{2, true}},
         kRej,
         {30}},
        {"a clean 'b' keeps its bowl when the stem left of it is the ascender alone",
         VOID_RULE(RuleShapeB),
         {'b', 21, 50, 5, 24, 2, 29},
         -1,
         2,
         {{'o', 8, 21, 12, 24, 10, 29, 0, 0, 0}},
         {{0, false, 12, 24}},
         21,
         {8},
         kAny,
         {},
         {{2, 5, 8, 12}, {12, 12, 28, 24}}},
        {"'b' gives way to an 'o' beside a full-height stem (\"lo\")",
         VOID_RULE(RuleShapeB),
         {'b', 21, 50, 5, 24, 2, 29},
         -1,
         2,
         {{'o', 8, 21, 12, 24, 10, 29, 0, 0, 0}},
         {{0, false, 12, 24}},
         kRej,
         {4},
         kAny,
         {},
         {{2, 5, 8, 24}, {12, 12, 28, 24}}},
        {"'h' spanning a natural cut before a split is rejected",
         VOID_RULE(RuleShapeB),
         {'h', 40},
         -1,
         4,
         {},
         {{1, true}},
         kRej,
         {}},
        {"'7' spanning a natural cut after a split is rejected",
         VOID_RULE(RuleDigitSeven),
         {'7', 40},
         0,
         5,
         {},
         {{2, true}},
         kRej,
         {}},
        {"'d' spanning a natural cut after a split is rejected",
         VOID_RULE(RuleLetterD),
         {'d', 40},
         0,
         5,
         {},
         {{2, true}},
         kRej,
         {}},
        {"'d' gives way to a dotted 'i'",
         VOID_RULE(RuleLetterD),
         {'d', 40},
         -1,
         5,
         {{'i', 40, 40, 5, 24, 40, 49, 0, 1, 3}},
         {},
         kRej,
         {40}},
        {"'d' rejects a split 'j' without a dot",
         VOID_RULE(RuleLetterD),
         {'d', 30},
         -1,
         5,
         {{'j', 40, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         30,
         {kRej}},
        {"'U' over a good stroke is kept as the alternative",
         VOID_RULE(RuleCapitalU),
         {'U', 50},
         -1,
         5,
         {{'l', 59, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         kRej,
         {59}},
        {"narrow 'L' after a split is rejected",
         VOID_RULE(RuleCapitalL),
         {'L', 50, 50, 5, 24, 20, 28},
         1,
         5,
         {},
         {},
         kRej,
         {}},
        {"'L' of two pieces with its right piece apart is rejected",
         VOID_RULE(RuleCapitalL),
         {'L', 50, 50, 5, 24, 30, 59},
         3,
         5,
         {},
         {{3, true}},
         kRej,
         {},
         kAny,
         {{5, {54, 5, 58, 24}}}},
        {"'L' of two pieces close together stays",
         VOID_RULE(RuleCapitalL),
         {'L', 50, 50, 5, 24, 30, 59},
         3,
         5,
         {},
         {{3, true}},
         50,
         {},
         kAny,
         {{5, {51, 5, 58, 24}}}},
        {"'l' whose left split touches at a tenth is rejected",
         VOID_RULE(RuleLetterL),
         {'l', 50},
         1,
         2,
         {},
         {{1, false, 7}},
         kRej,
         {}},
        {"'l' whose left split touches at its top stays",
         VOID_RULE(RuleLetterL),
         {'l', 50},
         1,
         2,
         {},
         {{1, false, 6}},
         50,
         {}},
        {"umlaut 'u' with no mark over its 'i' part is rejected",
         VOID_RULE(RuleGermanUmlautU),
         {kUUml, 50},
         -1,
         5,
         {{'i', 30, 40, 5, 24, 40, 49, 0, 0, 3}},
         {},
         kRej,
         {30}},
        {"the penalty drops a tiny dot after a good letter",
         &PunctuationPenalty,
         {'a', 30},
         -1,
         5,
         {{'.', 1, 2, 22, 23, 40, 49, 0, 0, 3}},
         {{3, true}},
         30,
         {kRej}},
        {"the penalty spares a dot before 'y'",
         &PunctuationPenalty,
         {'y', 30},
         -1,
         5,
         {{'.', 1, 2, 22, 23, 40, 49, 0, 0, 3}},
         {{3, true}},
         30,
         {1}},
    };
}

// Parameterised by RuleCase. Each instance builds its own default five-cut word.
class LetterRules : public ::testing::TestWithParam<RuleCase> {};

// Cuts, piece boxes and ink are set before N and the hypotheses, so the word is complete when the
// rule runs.
TEST_P(LetterRules, Scores) {
    const RuleCase& c = GetParam();
    PathWord w;
    for (const Cut& cut : c.cuts) w.SetCut(cut);
    for (const auto& [k, box] : c.pieces) w.piece(k) = box;
    for (const auto& r : c.ink) w.Ink(r[0], r[1], r[2], r[3]);
    w.SetN(c.n);
    w.SetHyps(c.hyps);
    // This replaces the fixture's default right cut of n with the case's S.
    w.ps.S = c.S;
    // The rule gets the case's left cut. N's score and the hypotheses' scores are read afterwards,
    // because the rules change them in place.
    const int r = c.rule(w.ps, w.N(), c.L);
    EXPECT_EQ(w.N()->score, c.wantN);
    for (size_t k = 0; k < c.wantH.size(); ++k)
        EXPECT_EQ(w.hyp(static_cast<int>(k)).score, c.wantH[k]) << "hypothesis " << k;
    // Rules wrapped by VOID_RULE always return 0. Those cases leave wantResult at kAny, so this
    // check is skipped.
    if (c.wantResult != kAny) {
        EXPECT_EQ(r, c.wantResult);
    }
}

// Each case is named case0, case1, … by its index, since gtest names allow no spaces or quotes.
// The description comes through PrintTo instead.
INSTANTIATE_TEST_SUITE_P(Table, LetterRules, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<RuleCase>& i) {
                             return "case" + std::to_string(i.index);
                         });

// Each block builds a fresh word, so the pending alternative from one rule does not carry into the
// next.
TEST(LetterRules, AlternativesKeptByTheRules) {
    {
        PathWord w;
        w.SetN({'U', 50});
        w.SetHyps({{'l', 59, 40, 5, 24, 40, 49, 0, 0, 3}});
        // Called with left cut 1, which is expected back in pendingCut next to the 'U' reading.
        RuleCapitalU(w.ps, w.N(), 1);
        EXPECT_EQ(w.ps.pendingCut, 1);
        EXPECT_EQ(w.ps.pending.codes[0], 'U');
        EXPECT_EQ(w.ps.pending.score, 50);  // saved before the rejection
    }
    {
        // An 'n' clearly better than a wide 'm' keeps the 'm' as alternative.
        PathWord w;
        w.SetCut({2, false, 3});
        w.SetN({'m', 121});
        w.SetHyps({{'n', 100, 150, 5, 24, 30, 49, 0, 0, 2}});
        // With left cut -1, pendingCut is expected to record -1 as well.
        EXPECT_EQ(RuleLetterM(w.ps, w.N(), -1), kRuleSkip);
        EXPECT_EQ(w.ps.pendingCut, -1);
        EXPECT_EQ(w.ps.pending.codes[0], 'm');
    }
    {
        // A wide 'n' flags the flat-piece step.
        PathWord w;
        // This 'n' spans columns 0..20, which makes it 21 columns wide.
        w.SetN({'n', 40, 50, 5, 24, 0, 20});
        RuleShapeN(w.ps, w.N(), -1);
        EXPECT_TRUE(w.ps.wideN);
    }
}

// Puts a reading of the part between cuts a and b into the line's result
// cache, so that the rules read it so whatever its drawn shape.
void StorePartReading(PathWord& w, int a, int b, int code, int distance) {
    GlyphCandidate* part = CutPart(w.ps, a, b);
    ASSERT_NE(part, nullptr);
    // FindInkRows runs before the count because the loop below walks firstInkRow..lastInkRow.
    const int h = FindInkRows(part);
    int ink = 0;
    // Any non-zero byte counts as ink.
    for (int y = part->firstInkRow; y <= part->lastInkRow; ++y)
        for (int x = 0; x < part->stride; ++x) ink += part->bitmap[y * part->stride + x] != 0;
    const LatinState* s = w.s();
    // The left column and top row have the word's origin added, so the key uses page coordinates
    // rather than word coordinates.
    const ClassResultKey key{h, part->right - part->left + 1, part->left + s->word.origin[0],
                             part->firstInkRow + part->top + s->word.origin[1], ink};
    uint16_t codes[kGlyphReadings] = {static_cast<uint16_t>(code)};
    uint16_t distances[kGlyphReadings] = {static_cast<uint16_t>(distance)};
    uint16_t flags[kGlyphReadings] = {};
    uint8_t projected[kLatinVectorBytes] = {};
    StoreClassResult(key, codes, distances, flags, projected, 1, w.s());
    FreeGlyphCandidate(part);
}

// In "m" the stems stand at columns 2-4, 18-20 and 34-36 under one bar on rows 5-7. That leaves
// counters on columns 5..17 and 21..33, 13 columns each. In "rn" the middle stem moves to 21-23
// and the bar breaks after column 20. The 'n' counter is then columns 24..33, 10 wide, with
// nothing closing the 'r' on its right.
TEST(LetterRules, SplitNOfLikeCountersLeavesTheM) {
    // Cut 1 (column 20) splits the glyph between cuts -1 and 3; the part left
    // of it reads 'r', the part right of it 'n', clearly better than the 'm'.
    // Two counters of one size make one letter, whatever the scores say; a
    // wide counter beside a narrow one makes "rn".
    struct Case {
        const char* what;
        std::vector<std::array<int, 4>> ink;
        int wantN;
        int wantResult;
    } cases[] = {
        {"m", {{2, 5, 4, 24}, {18, 5, 20, 24}, {34, 5, 36, 24}, {2, 5, 36, 7}}, 33, kRuleContinue},
        {"rn",
         {{2, 5, 4, 24}, {2, 5, 20, 7}, {21, 5, 23, 24}, {34, 5, 36, 24}, {21, 5, 36, 7}},
         kRej,
         kRuleSkip},
    };
    for (const Case& c : cases) {
        PathWord w;
        for (const auto& r : c.ink) w.Ink(r[0], r[1], r[2], r[3]);
        // Cut 1 is split and touches rows 6..8, inside the top bar on rows 5-7.
        w.SetCut({1, false, 6, 8});
        // The 'm' ends at cut 3, columns 0..39.
        w.ps.S = 3;
        // The part between the word's left end and cut 1 reads 'r' at distance 40, whatever its
        // drawn shape.
        StorePartReading(w, -1, 1, 'r', 40);
        w.SetN({'m', 33, 76, 5, 24, 0, 39});
        // The 'n' hypothesis starts at cut 1 and scores 11 against the 'm's 33.
        w.SetHyps({{'n', 11, 36, 5, 24, 20, 39, 0, 0, 1}});
        EXPECT_EQ(RuleLetterM(w.ps, w.N(), -1), c.wantResult) << c.what;
        EXPECT_EQ(w.N()->score, c.wantN) << c.what;
    }
}

// splitLeft picks a left cut of 1, a split cut, instead of -1, the word's left end. A language of
// 0 keeps the fixture's default state.
struct AcceptCase {
    int code, score, d0;
    bool splitLeft;
    int language;
    int want;
};

// Each pair differs in one value at a threshold. 'e' passes at score 39 and fails at 40. With a
// split left cut, 'e' at 39 fails in language 103 but passes in language 0. 'l' passes at distance
// 19 and fails at 20, and also fails at 19 once its left cut is split.
TEST(LetterRules, AcceptanceTest) {
    const AcceptCase cases[] = {
        {'e', 39, 30, false, 0, 1}, {'e', 40, 30, false, 0, 0},  {'e', 39, 30, true, 103, 0},
        {'e', 39, 30, true, 0, 1},  {'l', 30, 19, false, 0, 1},  {'l', 30, 20, false, 0, 0},
        {'l', 30, 19, true, 0, 0},  {'r', 30, 39, false, 0, 1},  {'r', 30, 40, false, 0, 0},
        {'i', 30, 90, true, 0, 1},  {'i', 30, 90, true, 104, 0}, {'T', 9, 90, true, 0, 1},
        {'T', 10, 90, true, 0, 0},  {'o', 39, 90, true, 0, 1},   {'m', 30, 10, false, 0, 0},
        {'w', 32, 99, false, 0, 1}, {'w', 32, 100, false, 0, 0},
    };
    for (const AcceptCase& c : cases) {
        // A new word for each case, because the language is fixed when the state is created.
        PathWord w(5, 60, 30, c.language);
        w.SetN({c.code, c.score, c.d0});
        const int L = c.splitLeft ? 1 : -1;
        EXPECT_EQ(AcceptHypothesis(w.N(), w.ps, L), c.want)
            << static_cast<char>(c.code) << " score " << c.score << " d0 " << c.d0;
    }
}

TEST(LetterRules, CounterMeasuredAcrossItsRows) {
    // A ring 12 wide and 10 tall with a 6 x 6 hole from row 2 to row 7.
    PathWord w;
    // g is zeroed before it is initialised, so every field the test does not set starts at zero.
    GlyphCandidate g;
    std::memset(&g, 0, sizeof(g));
    InitGlyphCandidate(&g);
    std::vector<uint8_t> px(12 * 10, 255);
    for (int y = 2; y <= 7; ++y)
        for (int x = 3; x <= 8; ++x) px[y * 12 + x] = 0;
    g.left = g.top = 0;
    g.right = 11;
    g.bottom = 9;
    g.stride = 12;
    // The bitmap is borrowed from px, and ownsBitmap 0 marks it as not owned by g. The pointer is
    // cleared at the end, before px goes out of scope.
    g.bitmap = px.data();
    g.ownsBitmap = 0;
    // Run before measuring so g's ink rows are set.
    FindInkRows(&g);
    CounterBox box;
    int area = 0;
    // Every pixel is 255 except the hole, so the area is 6 × 6 = 36. The arguments 3, 8 and 4 lie
    // inside the hole's columns 3..8 and rows 2..7.
    MeasureCounter(&box, &area, &g, 3, 8, 4);
    EXPECT_EQ(area, 36);
    EXPECT_EQ(box.left, 3);
    EXPECT_EQ(box.right, 8);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(box.bottom, 7);
    // An open bowl: the run widens past 1.5 times its start at the open top,
    // which does not count.
    for (int x = 3; x <= 8; ++x) px[0 * 12 + x] = 0;
    for (int x = 0; x <= 11; ++x) px[1 * 12 + x] = 0;
    MeasureCounter(&box, &area, &g, 3, 8, 4);
    EXPECT_EQ(box.top, 2);
    EXPECT_EQ(area, 36);
    g.bitmap = nullptr;
}

TEST(LetterRules, AlternativeReadingFlags) {
    // An 'm' at score 30 on columns 20..49 whose left cut is 1. Most cases list it after a
    // narrower candidate.
    const Glyph m{'m', 30, 40, 5, 24, 20, 49, 0, 0, 1};
    struct Case {
        const char* what;
        std::vector<Glyph> hyps;
        int at;        // the reading looked at
        int16_t flag;  // the flag (or flags) in question
        bool marked;
    };
    const Case cases[] = {
        {"an 'm' without narrower entries may be narrower all the same",
         {m},
         0,
         kNarrowerPlausible,
         true},
        {"not when the only narrower entry is a poor rejected one",
         {{'r', 200, 300, 5, 24, 40, 49, 0, 0, 3}, m},
         1,
         kNarrowerPlausible,
         false},
        {"a good narrower reading marks it too",
         {{'n', 40, 50, 5, 24, 30, 49, 0, 0, 2}, m},
         1,
         kNarrowerPlausible,
         true},
        {"a rejected poor narrower reading does not",
         {{'n', 200, 150, 5, 24, 30, 49, 0, 0, 2}, m},
         1,
         kNarrowerPlausible,
         false},
        {"a wider reading further left than the margin marks 0x200",
         {{'n', 30, 40, 5, 24, 30, 49, 0, 0, 2}, {'m', 60, 40, 5, 24, 20, 49, 0, 0, 1}},
         0,
         kWiderPlausible,
         true},
        {"a dotted 'i' that reads well is never marked",
         {{'i', 30, 40, 5, 24, 40, 49, 0, 1, 3}, {'h', 20, 40, 5, 24, 20, 49, 0, 0, 1}},
         0,
         kDoubtful,
         false},
    };
    // Each case builds a fresh word, lists the hypotheses, marks the one at index `at`, and then
    // checks only the flag bits in question.
    for (const Case& c : cases) {
        PathWord w;
        w.SetHyps(c.hyps);
        MarkAlternativeReadings(w.ps, c.at);
        EXPECT_EQ((w.hyp(c.at).resultFlags[0] & c.flag) != 0, c.marked) << c.what;
    }
}

// A blurred "rt" read as one 'n' over a poorly read 't' right part: the part
// rising above the x line makes the narrower reading plausible. Lines in line
// rows, the word image starting at row `origin`; x height 23.
struct RiseCase {
    const char* name;
    int code;  // the whole's reading
    int partTop, partScore;
    int xLine, base, origin;
    bool marked;
};

TEST(LetterRules, NarrowerPartRisingAboveTheXLine) {
    const RiseCase cases[] = {
        {"a sixth of the x height above it", 'n', 2, 100, 6, 28, 0, true},
        {"the same in a word lower on the page", 'n', 2, 100, 106, 128, 100, true},
        {"a round overshoot", 'n', 3, 100, 6, 28, 0, false},
        {"lines unknown", 'n', 2, 100, -2, -2, 0, false},
        {"the part rejected by a rule", 'n', 2, kScoreRejected, 6, 28, 0, false},
        {"an ascender letter", 'h', 2, 100, 6, 28, 0, false},
        {"a letter with a top mark", 224, 2, 100, 6, 28, 0, false},
    };
    for (const RiseCase& c : cases) {
        SCOPED_TRACE(c.name);
        PathWord w;
        // Line rows are page rows, so the word's origin is set first and the rule relates them to
        // word rows.
        w.s()->word.origin[1] = static_cast<int16_t>(c.origin);
        w.s()->word.lineHypothesis = LineHypothesis{-2, c.xLine, c.base, -2, 0};
        // Hypothesis 0 is the 't' part on columns 35..49 from cut 3. Hypothesis 1 is the whole on
        // columns 20..49 from cut 1, which is the one marked and checked.
        w.SetHyps({{'t', c.partScore, 121, c.partTop, 28, 35, 49, 0, 0, 3},
                   {c.code, 32, 81, c.partTop, 28, 20, 49, 0, 0, 1}});
        MarkAlternativeReadings(w.ps, 1);
        EXPECT_EQ((w.hyp(1).resultFlags[0] & kNarrowerPlausible) != 0, c.marked);
    }
}

}  // namespace

TEST(LetterRules, FrenchOERejectsAnEWhoseLeftPartReadsC) {
    // The test needs the installed font and fails, rather than skipping, when the font is missing.
    ASSERT_TRUE(kvtest::tex_gyre_installed("texgyretermes-regular.otf"));
    const std::string font = kvtest::tex_gyre_font("texgyretermes-regular.otf");
    for (bool split : {true, false}) {
        // Built in language 103. The shape of the 'c' comes from a rendered font glyph rather than
        // from rectangles.
        PathWord w(5, 60, 30, 103);
        // A 'c' left of cut 2 (columns 0..29).
        kvtest::Page page(200, 120);
        const kvtest::Box b = page.text(20, 80, "c", kvtest::TextStyle{font, 10.0});
        const kvtest::Image img = page.to_image(kvtest::PixelFormat::Bit1);
        // The glyph is copied pixel by pixel at offset (4, 5). It is clipped so it stays in rows
        // below 30 and columns 4..29, left of cut 2's right column 30.
        for (int y = 0; y < b.height() && y + 5 < 30; ++y)
            for (int x = 0; x < b.width() && x + 4 < 30; ++x)
                if (img.ink(b.left + x, b.top + y)) w.Ink(x + 4, y + 5, x + 4, y + 5);
        // In the split case cut 2 is split and touches rows 2..27. Otherwise it is natural.
        w.SetCut({2, !split, 2, 27});
        // The part left of cut 2 is cut out only to learn the 'c's ink rows, so that N and the 'e'
        // hypothesis share its height. It is freed at once.
        GlyphCandidate* part = CutPart(w.ps, -1, 2);
        ASSERT_NE(part, nullptr);
        const int top = part->firstInkRow, bot = part->lastInkRow;
        FreeGlyphCandidate(part);
        // N carries code 156 across columns 0..49, with the 'e' hypothesis beginning at column 30,
        // just right of cut 2.
        w.SetN({156, 50, 50, top, bot, 0, 49});
        w.SetHyps({{'e', 40, 50, top, bot, 30, 49, 0, 0, 2}});
        RuleFrenchOE(w.ps, w.N(), -1);
        // The 'e' is rejected only when cut 2 is split. Across the natural cut it keeps its 40.
        EXPECT_EQ(w.hyp(0).score, split ? kRej : 40) << (split ? "split" : "natural");
    }
}

// "cl" drawn apart: a 'c' left of cut 2 and a full-height stroke right of it.
TEST(LetterRules, DGivesWayToACAndAStrokeApart) {
    // A 'c' of 12 columns and 14 rows. It is placed at column 12 and row 10, so it covers columns
    // 12..23 and rows 10..23, and cut 1 at column 19/20 runs through it.
    const char* c[] = {
        "....#####...",  //
        "..########..",  //
        ".###....###.",  //
        ".##......##.",  //
        "###.......#.",  //
        "##..........",  //
        "##..........",  //
        "##..........",  //
        "##..........",  //
        "###.......#.",  //
        ".##......##.",  //
        ".###....###.",  //
        "..########..",  //
        "....#####...",  //
    };
    struct Case {
        const char* what;
        int stroke;  // the reading of the stroke right of cut 2
        bool apart;  // cut 2 natural
        bool rejected;
    } cases[] = {
        {"stroke read as 'l', apart", 'l', true, true},
        {"stroke read as a backslash, apart", '\\', true, true},
        {"stroke read as a backslash, touching", '\\', false, false},
    };
    for (const Case& k : cases) {
        // Cuts 0, 2 and 3 natural (columns 10, 30, 40); cut 1 runs through the 'c'.
        PathWord w(4, 50, 30);
        for (int y = 0; y < 14; ++y)
            for (int x = 0; x < 12; ++x)
                if (c[y][x] == '#') w.Ink(x + 12, y + 10, x + 12, y + 10);
        // The stroke on columns 33..35 and rows 2..23 sits between cut 2 (column 30) and cut 3
        // (column 40).
        w.Ink(33, 2, 35, 23);
        w.SetCut({0, true});
        w.SetCut({1, false, 10, 23});
        w.SetCut({2, k.apart, 2, 23});
        w.SetCut({3, true});
        w.ps.S = 3;
        GlyphCandidate* part = CutPart(w.ps, 0, 2);
        ASSERT_NE(part, nullptr);
        // The part between cuts 0 and 2 is read on its own first. The check below stops the test
        // if the drawn 'c' does not read as a 'c' under 50, since the rule's outcome rests on that
        // reading.
        ClassifyLatinGlyph(part, w.s(), 1, 1);
        // 'c' and 'C' differ only in size, which a lone drawn glyph cannot tell.
        const bool readsC =
            part->count > 0 && (part->codes[0] == 'c' || part->codes[0] == 'C') && part->score < 50;
        FreeGlyphCandidate(part);
        ASSERT_TRUE(readsC) << "the drawn 'c' reads well on its own";
        // The 'd' spans columns 12..35, covering both the 'c' and the stroke. The stroke
        // hypothesis starts at cut 2 with score 94.
        w.SetN({'d', 32, 75, 2, 23, 12, 35});
        w.SetHyps({{k.stroke, 94, 103, 2, 23, 33, 35, 0, 0, 2}});
        RuleLetterD(w.ps, w.N(), 0);
        // The outcome differs only with the cut: apart, either reading of the stroke rejects the
        // 'd', while a backslash touching the 'c' leaves it.
        EXPECT_EQ(w.N()->score == kRej, k.rejected) << k.what;
    }
}

TEST(LetterRules, LooseJoinWholeMustBeatASurePartByAMargin) {
    // Pieces 1 and 2 with one blank column between them (columns 10-18 and
    // 20-28), read as one glyph of ink height 24 or the part left of cut 1.
    struct Case {
        const char* what;
        int whole, part;
        int gap;  // blank columns between the pieces
        bool whole_wins;
    } const cases[] = {
        {"near tie with a sure part: a clean 'c' before an 'l' stays", 15, 16, 1, false},
        {"whole clearly better than a sure part", 4, 16, 1, true},
        {"poorly read part: any better whole", 40, 45, 1, true},
        {"a tie is no gain", 45, 45, 1, false},
        {"paper between the pieces", 4, 45, 3, false},
    };
    // With three cuts the pieces are 0..8, 10..18, 20..28 and 30..38. Piece 2 is moved to start at
    // 18 + 1 + gap, which is 20 (its default) for a gap of 1 and 22 for a gap of 3.
    for (const Case& k : cases) {
        PathWord w(3, 50, 30);
        w.piece(2).x0 = static_cast<int16_t>(w.piece(1).x1 + 1 + k.gap);
        // Scores by case: whole 4 beats a sure part at 16, but whole 15 against part 16 does not.
        // Against a poor part at 45 the whole 40 wins, while an equal 45 does not. Three blank
        // columns keep the whole from winning even at 4 against 45.
        EXPECT_EQ(LooseJoinReadsWhole(w.ps, 0, 1, 2, 24, k.whole, k.part), k.whole_wins) << k.what;
    }
}

}  // namespace path_rules_test
