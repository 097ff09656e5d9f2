// Whole-block Latin recognition: a block found Latin as a whole is replaced
// by the Latin recogniser's reading of its image, after which three repairs
// bring back parts of the Chinese reading (unreadable stretches, Chinese
// characters read as bad letters, and enumeration commas).
//
// Method: ranges of glyphs overlapping a box are found in the old and the new
// block alike, and an old range is spliced into the new line in place of the
// new range it overlaps.
#include <algorithm>
#include <cstdlib>

#include "box_union.h"
#include "mixed_pass.h"

namespace glyphcore {

namespace {

// A Latin character is suspect when it is not a letter or digit, or when its score is 60 or more.
constexpr int kSuspectScore = 60;
constexpr int kMaxStretchSide = 5;
// The smallest width of a tilde stretch when the glyph height and width both equal glyphSize.
constexpr int kMinStretchWidth = 20;
// Only Chinese glyphs whose best distance is below 69 are candidates for restoring.
constexpr int kGoodChineseDistance = 69;
// A Latin glyph counts as bad when its best distance is above 60 or it is not a letter or digit.
constexpr int kBadLatinDistance = 60;
// Both glyphs of an f-i pair must be closer than 100 for the pair to be tested as a ligature.
constexpr int kLigatureDistance = 100;

bool IsComma(int id) { return id == kEnumerationCommaClass; }

RunBox GlyphBox(const MixedGlyph* g) { return RunBox{g->left, g->top, g->right, g->bottom}; }

// Walks from first along next, stopping at last, and returns the union of the glyph boxes.
RunBox RangeBox(const GlyphRange& r) {
    RunBox b = GlyphBox(r.first);
    for (const MixedGlyph* g = r.first; g != nullptr; g = g->next) {
        b.left = std::min(b.left, g->left);
        b.top = std::min(b.top, g->top);
        b.right = std::max(b.right, g->right);
        b.bottom = std::max(b.bottom, g->bottom);
        if (g == r.last) break;
    }
    return b;
}

// Replaces the new range by the old one (moved out of its line).
void SpliceRange(const GlyphRange& fresh, const GlyphRange& old) {
    // Unlink the old range.
    MixedGlyph* afterOld = old.last->next;
    // A null `before` means the old range opens its line, so the line's head moves past it.
    if (old.before != nullptr) {
        old.before->next = afterOld;
    } else {
        old.line->glyphs = afterOld;
    }
    // Free the new range and put the old one in its place.
    MixedGlyph* afterNew = fresh.last->next;
    // The new range is cut off at its end, so only its own glyphs go to FreeMixedGlyphs.
    fresh.last->next = nullptr;
    FreeMixedGlyphs(fresh.first);
    if (fresh.before != nullptr) {
        fresh.before->next = old.first;
    } else {
        fresh.line->glyphs = old.first;
    }
    old.last->next = afterNew;
    // Both counts are recounted by walking the lines, since the ranges may differ in length.
    fresh.line->glyphCount = static_cast<int16_t>(CountGlyphs(fresh.line->glyphs));
    old.line->glyphCount = static_cast<int16_t>(CountGlyphs(old.line->glyphs));
}

// Shifts every glyph by `top` down and `dx` across, and rebuilds each line box from its glyphs;
// the first glyph of a line supplies the starting box.
void MoveIntoBlock(MixedBlock* block, int top, int dx) {
    for (MixedLine* l = block->lines; l != nullptr; l = l->next) {
        bool first = true;
        for (MixedGlyph* g = l->glyphs; g != nullptr; g = g->next) {
            g->top += top;
            g->bottom += top;
            g->left += dx;
            g->right += dx;
            TakeOrGrowBox(l, *g, first);
            first = false;
        }
    }
}

}  // namespace

// Picks the first line whose vertical span holds the box's middle row, then takes the first glyph
// that overlaps the box horizontally through the last glyph whose left edge is not past the box.
bool FindGlyphRange(const MixedBlock* block, const RunBox& box, GlyphRange* range) {
    *range = GlyphRange{};
    const int middle = (box.top + box.bottom) / 2;
    for (MixedLine* l = block->lines; l != nullptr; l = l->next) {
        if (middle < l->top || middle > l->bottom) continue;
        range->line = l;
        MixedGlyph* before = nullptr;
        for (MixedGlyph* g = l->glyphs; g != nullptr; before = g, g = g->next) {
            if (range->first == nullptr) {
                if (g->right >= box.left && g->left <= box.right) {
                    range->first = g;
                    range->before = before;
                    range->last = g;
                }
            } else if (g->left > box.right) {
                break;
            } else {
                range->last = g;
            }
        }
        // When a line matches but no glyph overlaps, the result is false with range->line still
        // set; RestoreChineseGlyphs relies on this.
        return range->first != nullptr;
    }
    return false;
}

MixedBlock* BuildBlockFromLatinChars(const MixedBlock* old, const LatinChar* chars) {
    // calloc leaves every count and link at zero.
    MixedBlock* block = static_cast<MixedBlock*>(std::calloc(1, sizeof(MixedBlock)));
    if (block == nullptr) return nullptr;
    CopyBox(block, *old);
    block->vertical = old->vertical;
    MixedLine** lineTail = &block->lines;
    MixedLine* line = nullptr;
    MixedGlyph** glyphTail = nullptr;
    int lineIndex = -1;
    for (const LatinChar* c = chars; c != nullptr; c = c->next) {
        // A new line starts whenever lineIndex changes, so characters are expected to be grouped
        // by line.
        if (line == nullptr || c->lineIndex != lineIndex) {
            line = static_cast<MixedLine*>(std::calloc(1, sizeof(MixedLine)));
            if (line == nullptr) {
                FreeMixedBlocks(block);
                return nullptr;
            }
            *lineTail = line;
            lineTail = &line->next;
            glyphTail = &line->glyphs;
            ++block->lineCount;
            lineIndex = c->lineIndex;
        }
        // Each character is converted on its own, with next cleared, so exactly one glyph is
        // appended per character.
        LatinChar one = *c;
        one.next = nullptr;
        // Codes from 128 up, other than small accented letters, become '~', which
        // ReplaceTildeStretches looks for.
        if (one.ch >= 128 && !IsAccentedSmall(one.ch)) one.ch = '~';
        MixedGlyph* g = LatinCharsToGlyphs(&one);
        if (g == nullptr) {
            FreeMixedBlocks(block);
            return nullptr;
        }
        *glyphTail = g;
        glyphTail = &g->next;
        ++line->glyphCount;
    }
    return block;
}

// Adds kAsciiIdBase to every candidate id of every glyph.
void ToggleAsciiIds(MixedBlock* block) {
    for (MixedLine* l = block->lines; l != nullptr; l = l->next)
        for (MixedGlyph* g = l->glyphs; g != nullptr; g = g->next)
            for (int k = 0; k < g->candidateCount; ++k)
                g->ids[k] = static_cast<int16_t>(g->ids[k] + kAsciiIdBase);
}

void ReplaceTildeStretches(const LatinChar* chars, MixedBlock* latin, MixedBlock* old,
                           int glyphSize, int glyphHeight, int glyphWidth) {
    auto suspect = [](const LatinChar* c) {
        return !IsLatinAlnum(c->ch) || c->score >= kSuspectScore;
    };
    // The gap from a's right edge to b's left edge: a at left 10, width 8 (right 17), and b at
    // left 20 give 3.
    auto gap = [](const LatinChar* a, const LatinChar* b) {
        return b->left - a->left - a->width + 1;
    };
    // For example, with glyphWidth 36, unequal to glyphSize, the minimum width is max(24, 20) =
    // 24.
    const int minWidth = glyphHeight == glyphSize && glyphWidth == glyphSize
                             ? kMinStretchWidth
                             : std::max((2 * glyphWidth) / 3, kMinStretchWidth);
    const int clearance = std::min(glyphHeight / 5, 5);
    const int dx = (old->left / 8) * 8;
    for (const LatinChar* c = chars; c != nullptr; c = c->next) {
        if (c->ch != '~') continue;
        // The stretch takes in up to kMaxStretchSide close suspect neighbours each side.
        auto grow = [&](const LatinChar* end, bool forward) {
            for (int k = 0; k < kMaxStretchSide; ++k) {
                const LatinChar* n = forward ? end->next : end->prev;
                if (n == nullptr || n->lineIndex != c->lineIndex || !suspect(n) ||
                    (forward ? gap(end, n) : gap(n, end)) > glyphHeight / 6)
                    break;
                end = n;
            }
            return end;
        };
        const LatinChar* first = grow(c, false);
        const LatinChar* last = grow(c, true);
        RunBox box = LatinCharsBox(first, last);
        const LatinChar* before = first->prev;
        const LatinChar* after = last->next;
        // A stretch is crowded when a character just outside it on the same line lies closer than
        // `clearance`, which is at most 5.
        const bool crowded = (before != nullptr && before->lineIndex == c->lineIndex &&
                              box.left - (before->left + before->width - 1) < clearance) ||
                             (after != nullptr && after->lineIndex == c->lineIndex &&
                              after->left - box.right < clearance);
        if (box.right - box.left >= minWidth && !crowded) {
            // The box is in the reader's coordinates and is shifted the same way as MoveIntoBlock,
            // so it can be matched against both blocks.
            box.left += dx;
            box.right += dx;
            box.top += old->top;
            box.bottom += old->top;
            GlyphRange fresh, kept;
            if (FindGlyphRange(latin, box, &fresh) && FindGlyphRange(old, box, &kept))
                SpliceRange(fresh, kept);
        }
        // The loop continues after the stretch, so its characters are not treated again.
        c = last;
    }
}

int RestoreChineseGlyphs(MixedBlock* latin, MixedBlock* old) {
    for (MixedLine* ol = old->lines; ol != nullptr; ol = ol->next) {
        for (MixedGlyph* G = ol->glyphs; G != nullptr;) {
            MixedGlyph* nextG = G->next;
            const int w = G->right - G->left;
            const int h = G->bottom - G->top;
            // Keeps only Chinese classes with distance below 69 and width-to-height ratios between
            // 5/8 and 5/3; w = 20, h = 24 pass, since 60 < 120 < 160.
            if (IdOf(G->ids[0]) > kLastChineseClass || G->distances[0] >= kGoodChineseDistance ||
                !(3 * w < 5 * h && 5 * h < 8 * w)) {
                G = nextG;
                continue;
            }
            GlyphRange fresh;
            const bool found = FindGlyphRange(latin, GlyphBox(G), &fresh);
            if (found) {
                // n counts the glyphs of the Latin range, i the bad ones, and j the glyphs
                // overlapping their successor by more than one pixel.
                int n = 0, i = 0, j = 0;
                for (MixedGlyph* g = fresh.first; g != nullptr; g = g->next) {
                    ++n;
                    const int id = IdOf(g->ids[0]);
                    const bool alnum = IsAsciiId(id) && IsLatinAlnum(id - kAsciiIdBase);
                    if (g->distances[0] > kBadLatinDistance || !alnum) ++i;
                    if (g->next != nullptr && g->next->left < g->right - 1) ++j;
                    if (g == fresh.last) break;
                }
                bool restore;
                // Two bad glyphs are restored, unless they read as an "f" followed by an "i" under
                // 100 in a box taller than 6/5 of its width; such a pair is restored only if the
                // two glyphs overlap.
                if (n == 2 && i == 2) {
                    const MixedGlyph* a = fresh.first;
                    const MixedGlyph* b = fresh.last;
                    const bool fi = IdOf(a->ids[0]) == AsciiId('f') &&
                                    IdOf(b->ids[0]) == AsciiId('i') &&
                                    a->distances[0] < kLigatureDistance &&
                                    b->distances[0] < kLigatureDistance && 5 * h > 6 * w;
                    restore = fi ? j > 0 : true;
                } else if (n != 2 && (i == n || (n >= 3 && i >= n - 1))) {
                    restore = true;
                } else {
                    restore = j > 0;
                }
                if (restore) {
                    GlyphRange kept, target;
                    // The old range covering the Latin range is found again, then the Latin range
                    // covering that, so both sides of the splice span the same place.
                    if (FindGlyphRange(old, RangeBox(fresh), &kept) &&
                        FindGlyphRange(latin, RangeBox(kept), &target)) {
                        // The old range may hold glyphs after G: go on after it.
                        nextG = kept.last->next;
                        SpliceRange(target, kept);
                    }
                }
            } else if (fresh.line != nullptr) {
                // With no overlapping Latin glyph, G is copied in only when it opens or closes its
                // old line; it is added at the head or the tail of the matching Latin line.
                const bool firstOfLine = ol->glyphs == G;
                const bool lastOfLine = G->next == nullptr;
                if (firstOfLine || lastOfLine) {
                    MixedGlyph* copy = CopyMixedGlyph(G);
                    // Returns 0 when the copy fails and 1 otherwise.
                    if (copy == nullptr) return 0;
                    if (firstOfLine) {
                        copy->next = fresh.line->glyphs;
                        fresh.line->glyphs = copy;
                    } else {
                        MixedGlyph** tail = &fresh.line->glyphs;
                        while (*tail != nullptr) tail = &(*tail)->next;
                        *tail = copy;
                    }
                    ++fresh.line->glyphCount;
                }
            }
            G = nextG;
        }
    }
    return 1;
}

int RestoreEnumerationCommas(MixedBlock* latin, const MixedBlock* old) {
    if (latin == nullptr || old == nullptr) return kErrNullArgument;
    // Only the first line of each block is compared.
    if (old->lines == nullptr || latin->lines == nullptr) return 0;
    const MixedLine* ol = old->lines;
    MixedLine* nl = latin->lines;
    const int H = ol->bottom - ol->top + 1;
    MixedGlyph* before = nullptr;
    MixedGlyph* pos = nl->glyphs;
    for (MixedGlyph* G = ol->glyphs; G != nullptr; G = G->next) {
        // An old glyph whose top candidate is neither a comma nor CJK punctuation, but whose
        // second to fourth candidate is the comma, is relabelled as a comma in the old block.
        if (!IsComma(IdOf(G->ids[0])) && !IsCjkPunctuation(IdOf(G->ids[0])) &&
            (IsComma(IdOf(G->ids[1])) || IsComma(IdOf(G->ids[2])) || IsComma(IdOf(G->ids[3]))))
            G->ids[0] = kEnumerationCommaClass;
        if (!IsComma(IdOf(G->ids[0]))) continue;
        // Keeps only small marks: with H = 30, the height must be at most 8 and the width at most
        // 9.
        if (!(3 * (G->bottom - G->top) + 6 <= H && 3 * (G->right - G->left) + 3 <= H)) continue;
        // The cursor only moves forward, so each Latin glyph is passed once across all the commas
        // of the line.
        while (pos != nullptr && (before == nullptr || before->left < G->left) &&
               pos->left <= G->right) {
            before = pos;
            pos = pos->next;
        }
        // A Latin glyph that horizontally overlaps the comma is relabelled instead of a new glyph
        // being inserted.
        if (before != nullptr && G->left <= before->right) {
            before->ids[0] = kEnumerationCommaClass;
            continue;
        }
        // Otherwise a one-candidate comma with G's box is inserted before `pos` and becomes
        // `before`, so a later comma goes after it.
        MixedGlyph* g = static_cast<MixedGlyph*>(std::calloc(1, sizeof(MixedGlyph)));
        if (g == nullptr) return kErrNoMemory;
        g->candidateCount = 1;
        g->ids[0] = kEnumerationCommaClass;
        g->ids[1] = -1;
        g->distances[0] = G->distances[0];
        CopyBox(g, *G);
        g->flags = G->flags;
        g->spacesBefore = G->spacesBefore;
        g->next = pos;
        if (before != nullptr) {
            before->next = g;
        } else {
            nl->glyphs = g;
        }
        before = g;
        ++nl->glyphCount;
    }
    return 0;
}

void RecognizeBlockAsLatin(const LatinReader& reader, const uint8_t* image, int imageWidth,
                           int imageRows, MixedBlock** block, LatinRegion* kept,
                           const BlockScript* script) {
    // A reading passed in is used as is; otherwise the reader reads the whole image as one line
    // box. Either way the reading is freed here.
    LatinRegion* result = kept;
    if (result == nullptr) {
        LineBox whole{0, static_cast<int16_t>(imageRows - 1), 0,
                      static_cast<int16_t>(imageWidth - 1), nullptr};
        result = reader.read(reader.context, image, imageWidth, imageRows, &whole);
    }
    LatinChar* chars = nullptr;
    MixedBlock* fresh = nullptr;
    MixedBlock* old = *block;
    try {
        LatinResultsToChars(result, &chars);
        // A new block is built only when the reading produced characters and lines.
        if (chars != nullptr && result != nullptr && result->lines != nullptr)
            fresh = BuildBlockFromLatinChars(old, chars);
        if (fresh != nullptr) {
            ToggleAsciiIds(fresh);
            // Ids are shifted and glyphs moved into page coordinates before the repairs, since the
            // repairs match boxes against the old block.
            MoveIntoBlock(fresh, old->top, (old->left / 8) * 8);
            ReplaceTildeStretches(chars, fresh, old, script->glyphSize, script->glyphHeight,
                                  script->glyphWidth);
            RestoreChineseGlyphs(fresh, old);
            RestoreEnumerationCommas(fresh, old);
            RestoreTildeCandidates(fresh);
        }
    } catch (...) {  // out of memory: the block stays as it was
        FreeMixedBlocks(fresh);
        FreeLatinChars(chars);
        FreeLatinRegions(result);
        throw;
    }
    FreeLatinChars(chars);
    FreeLatinRegions(result);
    // Without a new block the old one stays in place.
    if (fresh == nullptr) return;
    // The old block is freed only after the repairs have moved the glyphs they need out of it.
    FreeMixedBlocks(old);
    *block = fresh;
}

}  // namespace glyphcore
