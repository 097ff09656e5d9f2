#!/usr/bin/env python3
"""Words of the page text that the SDK read split in two, or run together.

    bench/pageseg/word_breaks.py BUILD_DIR SET... [--cache DIR] [--jobs N] [--quiet]

Reads every page of each set (PAGE.png + PAGE.txt, as real_pages.py takes
them) with BUILD_DIR/bin/ocr, aligns the read words with the true ones
(lower-cased, leading and trailing punctuation off) and lists, per page:

- split: a true word read as two neighbouring words whose letters, joined,
  give it back ("wor|ld"), exactly or within one letter ("~"), with the
  letters either side of the split;
- joined: two neighbouring true words read as one.

Totals per set, and the letters before a split counted, close the listing.
--cache DIR keeps each page's reading (DIR/SET/PAGE.txt) and reuses it when
newer than the build's ocr; --quiet prints totals only.
"""
import collections
import concurrent.futures
import difflib
import os
import subprocess
import sys

PUNCT = '.,;:!?"\'()[]{}<>«»“”‘’-–—*#'


def norm(word):
    return word.strip(PUNCT).lower()


def tokens(text):
    return [n for n in (norm(w) for w in text.split()) if n]


def pages(folder):
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if ext.lower() == '.png' and os.path.exists(os.path.join(folder, stem + '.txt')):
            yield os.path.join(folder, name), os.path.join(folder, stem + '.txt')


def read_page(build, image, cache):
    ocr = os.path.join(build, 'bin', 'ocr')
    if cache:
        path = os.path.join(cache, os.path.basename(os.path.dirname(image)),
                            os.path.splitext(os.path.basename(image))[0] + '.txt')
        if os.path.exists(path) and os.path.getmtime(path) > os.path.getmtime(ocr):
            return open(path, encoding='utf-8').read()
    r = subprocess.run([ocr, image], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    text = r.stdout.decode('utf-8', errors='replace')
    if cache:
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, 'w', encoding='utf-8').write(text)
    return text


def read_sets(build, sets, cache, jobs):
    """(set label, page name, truth tokens, read tokens) for every page."""
    work = [(folder, image, txt) for folder in sets for image, txt in pages(folder)]
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        texts = list(pool.map(lambda w: read_page(build, w[1], cache), work))
    for (folder, image, txt), text in zip(work, texts):
        truth = open(txt, encoding='utf-8').read()
        yield (os.path.basename(os.path.normpath(folder)), os.path.basename(image),
               tokens(truth), tokens(text))


def levenshtein(a, b):
    row = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        prev, row[0] = row[0], i
        for j, cb in enumerate(b, 1):
            prev, row[j] = row[j], min(row[j] + 1, row[j - 1] + 1, prev + (ca != cb))
    return row[-1]


def near(joined, word):
    if joined == word:
        return True
    return len(word) >= 4 and abs(len(joined) - len(word)) <= 1 and levenshtein(joined, word) <= 1


def differing_blocks(truth, read):
    sm = difflib.SequenceMatcher(None, truth, read, autojunk=False)
    for op, i1, i2, j1, j2 in sm.get_opcodes():
        if op != 'equal':
            yield i1, i2, j1, j2


def splits_and_joins(truth, read):
    """Split true words as (word, left, right, exact) and joined pairs as
    (first, second, read)."""
    splits, joins = [], []
    for i1, i2, j1, j2 in differing_blocks(truth, read):
        # Widen by one word each side: a split piece may itself match.
        lo, hi = max(0, j1 - 1), min(len(read), j2 + 1)
        used = set()
        for i in range(i1, i2):
            for j in range(lo, hi - 1):
                if j in used or j + 1 in used:
                    continue
                if near(read[j] + read[j + 1], truth[i]):
                    splits.append((truth[i], read[j], read[j + 1], read[j] + read[j + 1] == truth[i]))
                    used.update((j, j + 1))
                    break
        tlo, thi = max(0, i1 - 1), min(len(truth), i2 + 1)
        for j in range(j1, j2):
            for i in range(tlo, thi - 1):
                if near(truth[i] + truth[i + 1], read[j]) and len(truth[i + 1]) > 0:
                    joins.append((truth[i], truth[i + 1], read[j]))
                    break
    return splits, joins


def main(argv):
    args, sets, cache, jobs, quiet = argv[1:], [], None, 2, False
    i = 0
    while i < len(args):
        if args[i] == '--cache':
            cache, i = args[i + 1], i + 2
        elif args[i] == '--jobs':
            jobs, i = int(args[i + 1]), i + 2
        elif args[i] == '--quiet':
            quiet, i = True, i + 1
        else:
            sets.append(args[i])
            i += 1
    if len(sets) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build, sets = sets[0], sets[1:]
    totals = collections.OrderedDict()
    before = collections.Counter()
    for label, page, truth, read in read_sets(build, sets, cache, jobs):
        splits, joins = splits_and_joins(truth, read)
        t = totals.setdefault(label, [0, 0, 0, 0])
        t[0] += len(truth)
        t[1] += sum(1 for s in splits if s[3])
        t[2] += sum(1 for s in splits if not s[3])
        t[3] += len(joins)
        for word, left, right, exact in splits:
            before[left[-1:]] += 1
        if quiet:
            continue
        print('%s/%s: %d split, %d joined' % (label, page, len(splits), len(joins)))
        for word, left, right, exact in splits:
            print('  split  %-20s %s|%s%s  [%s|%s]' % (word, left, right, '' if exact else ' ~',
                                                     left[-1:], right[:1]))
        for first, second, joined in joins:
            print('  joined %-20s %s %s' % (joined, first, second))
    print('%-12s %8s %8s %8s %8s' % ('set', 'words', 'split', 'split~', 'joined'))
    for label, (n, exact, approx, joined) in totals.items():
        print('%-12s %8d %8d %8d %8d' % (label, n, exact, approx, joined))
    print('letter before a split: ' + ' '.join('%s:%d' % kv for kv in before.most_common(20)))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
