#!/usr/bin/env python3
"""Whole pages read four ways, scored against their text.

    bench/pageseg/real_pages.py BUILD_DIR SET... [--step K] [--limit N] [--list]
                                [--readers sdk,one-region,engine,tesseract]

Readers: the SDK front (`ocr`, regions from pageseg), the SDK with the whole
page as one region (pageseg replaced by libpageseg_whole_page.so through
LD_PRELOAD), glyphcore's own layout (`chinese_page_tool --english`, that is
OcrLayoutPage + OcrRecognizeBoxes) and Tesseract (eng, --psm 3, one thread).

Sets (folders): a realscan folder (oldbooks: PAGE.png + PAGE.txt; sroie:
PAGE.jpg + PAGE.csv; funsd: PAGE.png + PAGE.json) or a folder of rendered
pages that `pageseg_eval --write DIR` wrote (PAGE.png + PAGE.txt). --step K
takes every K-th page of each set (sorted by name), --limit the first N of
those; --list prints every page's scores; --readers picks the readers.

Scores, pooled over each set's pages:
- word recall and precision, order-free: words are runs without white space,
  lower-cased, with leading and trailing punctuation taken off; matched as
  multisets;
- CER: Levenshtein distance over the text with every run of white space one
  space, divided by the length of the true text. It punishes order, which the
  receipts' and forms' truth (segment by segment) only roughly gives.
"""
import collections
import json
import os
import subprocess
import sys
import tempfile

PUNCT = '.,;:!?"\'()[]{}<>«»“”‘’-–—*#'


def truth_text(stem, ext):
    if os.path.exists(stem + '.txt'):
        return open(stem + '.txt', encoding='utf-8').read()
    if os.path.exists(stem + '.csv'):
        rows = []
        for line in open(stem + '.csv', encoding='utf-8', errors='replace'):
            parts = line.rstrip('\n').split(',', 8)
            if len(parts) == 9:
                rows.append(parts[8])
        return '\n'.join(rows)
    if os.path.exists(stem + '.json'):
        page = json.load(open(stem + '.json', encoding='utf-8'))
        form = page.get('form') or page.get('document') or []
        return '\n'.join(s['text'] for s in form if s.get('text') and s['text'] != '<unk>')
    raise FileNotFoundError(stem)


def words(text):
    out = []
    for w in text.split():
        w = w.strip(PUNCT).lower()
        if w:
            out.append(w)
    return collections.Counter(out)


def run(cmd, env=None):
    r = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env)
    return r.stdout.decode('utf-8', errors='replace')


def readers(build):
    bin_dir = os.path.join(build, 'bin')
    ocr = os.path.join(bin_dir, 'ocr')
    whole = dict(os.environ, LD_PRELOAD=os.path.join(bin_dir, 'libpageseg_whole_page.so'))
    tool = os.path.join(bin_dir, 'chinese_page_tool')
    tess = dict(os.environ, OMP_THREAD_LIMIT='1')

    def engine(image, tmp):
        pgm = os.path.join(tmp, 'page.pgm')
        subprocess.run(['convert', image, '-colorspace', 'gray', pgm], check=True)
        return run([tool, '--english', pgm])

    return [('sdk', lambda image, tmp: run([ocr, image])),
            ('one-region', lambda image, tmp: run([ocr, image], whole)),
            ('engine', engine),
            ('tesseract', lambda image, tmp: run(['tesseract', image, '-', '-l', 'eng'], tess))]


def distance(build, truth, read, tmp):
    a, b = os.path.join(tmp, 'a.txt'), os.path.join(tmp, 'b.txt')
    open(a, 'w', encoding='utf-8').write(' '.join(truth.split()))
    open(b, 'w', encoding='utf-8').write(' '.join(read.split()))
    out = run([os.path.join(build, 'bin', 'edit_distance'), a, b]).split()
    return int(out[0]), int(out[1])


def pages(folder, step, limit):
    found = []
    for name in sorted(os.listdir(folder)):
        stem, ext = os.path.splitext(name)
        if ext.lower() not in ('.png', '.jpg'):
            continue
        path = os.path.join(folder, stem)
        if any(os.path.exists(path + t) for t in ('.txt', '.csv', '.json')):
            found.append((os.path.join(folder, name), path, ext))
    found = found[::step]
    return found[:limit] if limit else found


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    build, sets, step, limit, listing = argv[1], [], 1, 0, False
    chosen = None
    i = 2
    while i < len(argv):
        if argv[i] in ('--limit', '--step', '--readers'):
            if argv[i] == '--readers':
                chosen = argv[i + 1].split(',')
            elif argv[i] == '--limit':
                limit = int(argv[i + 1])
            else:
                step = max(1, int(argv[i + 1]))
            i += 2
            continue
        if argv[i] == '--list':
            listing = True
        else:
            sets.append(argv[i])
        i += 1
    rs = [r for r in readers(build) if chosen is None or r[0] in chosen]
    print('%-28s %-11s %7s %7s %7s' % ('set', 'reader', 'recall', 'prec', 'CER'))
    with tempfile.TemporaryDirectory() as tmp:
        for folder in sets:
            tally = {name: [0, 0, 0, 0, 0] for name, _ in rs}  # hit, true, read, dist, len
            for image, stem, ext in pages(folder, step, limit):
                truth = truth_text(stem, ext)
                tw = words(truth)
                for name, read_page in rs:
                    text = read_page(image, tmp)
                    rw = words(text)
                    hit = sum((tw & rw).values())
                    d, n = distance(build, truth, text, tmp)
                    t = tally[name]
                    t[0] += hit
                    t[1] += sum(tw.values())
                    t[2] += sum(rw.values())
                    t[3] += d
                    t[4] += n
                    if listing:
                        print('  %-40s %-11s %6.1f%% %6.1f%% %6.1f%%' % (
                            os.path.basename(image), name,
                            100.0 * hit / max(1, sum(tw.values())),
                            100.0 * hit / max(1, sum(rw.values())), 100.0 * d / max(1, n)))
            label = os.path.basename(os.path.normpath(folder))
            for name, _ in rs:
                hit, true, read, d, n = tally[name]
                print('%-28s %-11s %6.1f%% %6.1f%% %6.1f%%' % (
                    label, name, 100.0 * hit / max(1, true), 100.0 * hit / max(1, read),
                    100.0 * d / max(1, n)))
            sys.stdout.flush()
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
