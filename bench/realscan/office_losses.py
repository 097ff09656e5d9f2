#!/usr/bin/env python3
"""Words of the office set that an engine missed, by the kind of loss.

    office_losses.py WORK OFFICE [ENGINE] [FILTER]

WORK is realscan_bench's work folder (our outputs in out/ENGINE/office, the
peers' in peers/ENGINE/office), OFFICE the folder of generated pages with
their truth; ENGINE is sdk (default), glyph, tess or ocrad; FILTER keeps the
pages whose name holds it (a kind, "court", or a version, "b300").

The truth's words are matched against the words read as the bench matches
them (case-folded multisets); what is left of each truth line is put down to:
  line lost     every word of a line of two or more words is missing
  merged        a word read starts or ends with it (a space lost, or a
                mark read beside it: "however,the", "2l")
  split         the word was read in pieces (a space too many)
  misread       a word read resembles it (half its letters or more in order)
  lost word     nothing read resembles it
  no GB code    a character the SDK's GB text cannot hold (the bullet)
The kinds point at a stage: lost lines at the page's regions, merged and
split words at word spacing, misreads at recognition. Examples follow each.
"""
import collections
import difflib
import os
import sys

NO_GB = {"\u2022"}


def read_words(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return [w.lower() for w in f.read().split()]


def read_in_pieces(word, read, left):
    """True when two to four consecutive words read, none of them matched
    elsewhere, spell `word`."""
    for i in range(len(read)):
        if not word.startswith(read[i]):
            continue
        for k in range(2, 5):
            piece = read[i:i + k]
            if len(piece) == k and "".join(piece) == word and all(left[t] > 0 for t in piece):
                return True
    return False


def kind_of(word, line_lost, left, read):
    if any(c in NO_GB for c in word):
        return "no GB code"
    if line_lost:
        return "line lost"
    if any(e != word and (e.startswith(word) or e.endswith(word)) for e, n in left.items()
           if n > 0):
        return "merged"
    if read_in_pieces(word, read, left):
        return "split"
    best = max((difflib.SequenceMatcher(None, word, e).ratio() for e, n in left.items() if n > 0),
               default=0)
    return "misread" if best >= 0.5 else "lost word"


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    work, office = sys.argv[1], sys.argv[2]
    engine = sys.argv[3] if len(sys.argv) > 3 else "sdk"
    only = sys.argv[4] if len(sys.argv) > 4 else ""
    ours = engine in ("sdk", "glyph")
    outs = os.path.join(work, "out" if ours else "peers", engine, "office")
    kinds = collections.Counter()
    examples = collections.defaultdict(list)
    words = 0
    for name in sorted(os.listdir(office)):
        if not name.endswith(".txt") or only not in name:
            continue
        read_path = os.path.join(outs, name)
        if not os.path.exists(read_path):
            continue
        with open(os.path.join(office, name), encoding="utf-8") as f:
            lines = [l.lower().split() for l in f.read().splitlines()]
        read = read_words(read_path)
        left = collections.Counter(read)
        for line in lines:
            missed = []
            for w in line:
                words += 1
                if left[w] > 0:
                    left[w] -= 1
                else:
                    missed.append(w)
            line_lost = len(line) >= 2 and len(missed) == len(line)
            for w in missed:
                k = kind_of(w, line_lost, left, read)
                kinds[k] += 1
                examples[k].append("%s:%s" % (name[:-4], w))
    missed = sum(kinds.values())
    print("%s%s: %d words, %d missed (%.2f %%)" %
          (engine, " " + only if only else "", words, missed, 100.0 * missed / max(words, 1)))
    for k, n in kinds.most_common():
        print("  %-10s %5d  %s" % (k, n, " ".join(examples[k][:5])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
