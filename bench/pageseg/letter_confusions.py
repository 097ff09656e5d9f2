#!/usr/bin/env python3
"""Letter confusions between the page text and what the SDK read.

    bench/pageseg/letter_confusions.py BUILD_DIR SET... [--cache DIR] [--jobs N]
                                       [--top N] [--words]

Aligns the read words with the true ones as word_breaks.py does; every true
word set against one read word (a one-for-one replacement) is aligned letter
by letter, and each differing stretch counted as truth -> read ("y" -> "v'",
"s" -> "."), by where it stands in the word: first letter, middle, last.
--words lists each misread word pair too; --top the number of confusions
shown for each place (25).
"""
import collections
import difflib
import sys

from word_breaks import differing_blocks, read_sets

PLACES = ('first', 'middle', 'last')


def place(i1, i2, n):
    if i2 >= n and i1 > 0:
        return 'last'
    if i1 == 0 and n > 1:
        return 'first'
    return 'middle'


def main(argv):
    args, rest, cache, jobs, top, listing = argv[1:], [], None, 2, 25, False
    i = 0
    while i < len(args):
        if args[i] in ('--cache', '--jobs', '--top'):
            value = args[i + 1]
            if args[i] == '--cache':
                cache = value
            elif args[i] == '--jobs':
                jobs = int(value)
            else:
                top = int(value)
            i += 2
        elif args[i] == '--words':
            listing, i = True, i + 1
        else:
            rest.append(args[i])
            i += 1
    if len(rest) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build, sets = rest[0], rest[1:]
    counts = {p: collections.Counter() for p in PLACES}
    examples = collections.defaultdict(list)
    pairs = 0
    for label, page, truth, read in read_sets(build, sets, cache, jobs):
        for i1, i2, j1, j2 in differing_blocks(truth, read):
            if i2 - i1 != j2 - j1:
                continue
            for t, r in zip(truth[i1:i2], read[j1:j2]):
                pairs += 1
                if listing:
                    print('%s/%s: %s -> %s' % (label, page, t, r))
                sm = difflib.SequenceMatcher(None, t, r, autojunk=False)
                for op, a1, a2, b1, b2 in sm.get_opcodes():
                    if op == 'equal':
                        continue
                    key = '%s -> %s' % (t[a1:a2] or '_', r[b1:b2] or '_')
                    p = place(a1, a2, len(t))
                    counts[p][key] += 1
                    if len(examples[(p, key)]) < 4:
                        examples[(p, key)].append('%s/%s' % (t, r))
    print('%d misread word pairs' % pairs)
    for p in PLACES:
        print('%s letter (%d):' % (p, sum(counts[p].values())))
        for key, n in counts[p].most_common(top):
            print('  %5d  %-14s %s' % (n, key, ' '.join(examples[(p, key)])))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
