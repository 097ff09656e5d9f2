#!/usr/bin/env python3
"""Where the character errors of the page road come from.

Runs chinese_page_tool on rendered pages, aligns its text with the page's
true text (Levenshtein over the text, whitespace ignored, as side_by_side.sh
counts CER) and sorts every run of differing characters by kind:

- one for one: one true character read as one other character (the glyph
  was cut right; classification or context chose the wrong class), split
  into punctuation and characters;
- split: fewer true characters than read ones (a character cut in pieces);
- merged or lost: more true characters than read ones.

    bench/chinese_pages/error_kinds.py BUILD_DIR PAGE.pgm... [--list]

--list prints every error run per page. Pages come from chinese_page_gen
or english_page_gen (each PAGE.pgm beside its PAGE.txt); English pages (named
en_*) are read with --english and, as side_by_side.sh --english counts them,
every run of white space is one space, so words run together or split apart
show as errors.
"""
import collections
import subprocess
import sys
import unicodedata


CONTEXT = 12  # true characters shown either side of an error with --list


def clean(text, english):
    if english:
        return list(' '.join(text.split()))
    return [c for c in text if not c.isspace()]


def edit_runs(truth, read):
    """Runs of differing characters as (true text, read text, where in the
    truth) triples."""
    n, m = len(truth), len(read)
    dist = [[0] * (m + 1) for _ in range(n + 1)]
    for i in range(n + 1):
        dist[i][0] = i
    for j in range(m + 1):
        dist[0][j] = j
    for i in range(1, n + 1):
        row, up, a = dist[i], dist[i - 1], truth[i - 1]
        for j in range(1, m + 1):
            row[j] = min(up[j] + 1, row[j - 1] + 1, up[j - 1] + (a != read[j - 1]))
    ops, i, j = [], n, m
    while i > 0 or j > 0:
        if i > 0 and j > 0 and dist[i][j] == dist[i - 1][j - 1] + (truth[i - 1] != read[j - 1]):
            ops.append((truth[i - 1], read[j - 1], i - 1))
            i, j = i - 1, j - 1
        elif i > 0 and dist[i][j] == dist[i - 1][j] + 1:
            ops.append((truth[i - 1], '', i - 1))
            i -= 1
        else:
            ops.append(('', read[j - 1], i))
            j -= 1
    ops.reverse()
    runs, current = [], None
    for a, b, at in ops:
        if a == b:
            if current:
                runs.append(current)
            current = None
        else:
            current = (current[0] + a, current[1] + b, current[2]) if current else (a, b, at)
    if current:
        runs.append(current)
    return runs, dist[n][m]


def kind_of(t, r):
    if len(t) == 1 and len(r) == 1:
        return 'one for one, punctuation' if unicodedata.category(t)[0] == 'P' else \
            'one for one, character'
    if len(r) > len(t):
        return 'split'
    if len(r) < len(t):
        return 'merged or lost'
    return 'several for several'


def main():
    args = [a for a in sys.argv[1:] if a != '--list']
    if len(args) < 2:
        print(__doc__.strip().split('\n\n')[-2], file=sys.stderr)
        return 2
    tool = args[0] + '/bin/chinese_page_tool'
    show = '--list' in sys.argv
    kinds, pairs = collections.Counter(), collections.Counter()
    errors = chars = 0
    for page in args[1:]:
        english = page.split('/')[-1].startswith('en_')
        truth = clean(open(page[:-4] + '.txt', encoding='utf-8').read(), english)
        out = subprocess.run([tool] + (['--english'] if english else []) + [page],
                             capture_output=True, check=False)
        read = clean(out.stdout.decode('utf-8', 'replace'), english)
        runs, e = edit_runs(truth, read)
        errors, chars = errors + e, chars + len(truth)
        print('%-34s CER %5.2f %%  (%d of %d)' % (page.split('/')[-1], 100.0 * e / len(truth), e,
                                                  len(truth)))
        for t, r, at in runs:
            kinds[kind_of(t, r)] += max(len(t), len(r))
            pairs[(t, r)] += 1
            if show:
                around = ''.join(truth[max(0, at - CONTEXT):at + len(t) + CONTEXT])
                print('    %s -> %s    in "%s"' % (t, r or '(nothing)', around))
    print('all pages: CER %.2f %% (%d of %d)' % (100.0 * errors / max(chars, 1), errors, chars))
    for k, v in kinds.most_common():
        print('  %-26s %4d' % (k, v))
    print('most frequent:')
    for (t, r), v in pairs.most_common(12):
        print('  %4d  %s -> %s' % (v, t, r or '(nothing)'))
    return 0


if __name__ == '__main__':
    sys.exit(main())
