#!/usr/bin/env python3
"""Where glyphcore reads an SDK region worse than the same pixels with paper
round them.

    bench/realscan/region_probe.py BUILD_DIR SET_FOLDER WORK [--jobs N]
                                   [--only SUBSTRING] [--worst K]

Reads every page of a funsd or sroie folder with the `ocr` program and
libregion_probe.so preloaded: each region the SDK hands glyphcore is read as
the SDK reads it ("region"), grown by a margin ("grown") and as part of the
whole page read as one region ("whole"); of the last two only the
characters whose boxes centre inside the region count. The truth words whose
boxes centre inside a region (funsd word boxes; sroie line boxes cut in
proportion to the characters) are matched, order-free and case-folded, with
each reading. Prints the pooled hits and the regions where the region's own
reading loses most words; WORK/probe.tsv holds every region.
"""
import argparse
import collections
import json
import os
import subprocess
from concurrent.futures import ThreadPoolExecutor

PUNCT = '.,;:!?"\'()[]{}<>«»“”‘’-–—*#'
READINGS = ('region', 'grown', 'whole')


def norm(w):
    return w.strip(PUNCT).lower()


def truth_words(stem):
    """(word, cx, cy) in the image's pixels."""
    out = []
    if os.path.exists(stem + '.json'):
        page = json.load(open(stem + '.json', encoding='utf-8'))
        for seg in page.get('form') or page.get('document') or []:
            if seg.get('text') in (None, '', '<unk>'):
                continue
            for w in seg.get('words', []):
                l, t, r, b = w['box']
                out.append((w['text'], (l + r) / 2, (t + b) / 2))
    else:
        for line in open(stem + '.csv', encoding='utf-8', errors='replace'):
            parts = line.rstrip('\n').split(',', 8)
            if len(parts) != 9:
                continue
            xs = [int(v) for v in parts[0:8:2]]
            ys = [int(v) for v in parts[1:8:2]]
            text = parts[8]
            l, r = min(xs), max(xs)
            cy = (min(ys) + max(ys)) / 2
            pos = 0
            for w in text.split(' '):
                if w:
                    mid = (pos + len(w) / 2) / max(1, len(text))
                    out.append((w, l + mid * (r - l), cy))
                pos += len(w) + 1
    return out


def counter(text):
    return collections.Counter(n for n in (norm(w) for w in text.split()) if n)


def image_size(path):
    r = subprocess.run(['identify', '-format', '%w %h', path + '[0]'], stdout=subprocess.PIPE,
                       stderr=subprocess.DEVNULL, check=True)
    w, h = r.stdout.split()
    return int(w), int(h)


def probe(build, image, out):
    if os.path.exists(out):
        os.remove(out)
    env = dict(os.environ, LD_PRELOAD=os.path.join(build, 'bin', 'libregion_probe.so'),
               REGION_PROBE_OUT=out)
    subprocess.run([os.path.join(build, 'bin', 'ocr'), image], stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=env)
    if not os.path.exists(out):
        return []
    return [json.loads(line) for line in open(out, encoding='utf-8')]


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('build')
    ap.add_argument('folder')
    ap.add_argument('work')
    ap.add_argument('--jobs', type=int, default=2)
    ap.add_argument('--only', default='')
    ap.add_argument('--worst', type=int, default=25)
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    pages = []
    for name in sorted(os.listdir(a.folder)):
        stem, ext = os.path.splitext(name)
        if ext.lower() in ('.png', '.jpg') and a.only in stem:
            pages.append((os.path.join(a.folder, name), os.path.join(a.folder, stem), stem))

    def do(p):
        image, stem, name = p
        rows = probe(a.build, image, os.path.join(a.work, name + '.jsonl'))
        w, _ = image_size(image)
        truth = truth_words(stem)
        res = []
        for row in rows:
            k = row['page'][0] / w
            l, t, r, b = (v / k for v in row['rect'])
            tw = collections.Counter(
                n for n in (norm(x) for x, cx, cy in truth if l <= cx <= r and t <= cy <= b) if n)
            hits = [sum((tw & counter(row[x].replace('\\n', ' '))).values()) for x in READINGS]
            res.append((name, [round(v) for v in (l, t, r, b)], sum(tw.values()), hits, row))
        return res

    with ThreadPoolExecutor(a.jobs) as ex:
        regions = [r for page in ex.map(do, pages) for r in page]
    total = sum(r[2] for r in regions)
    sums = [sum(r[3][i] for r in regions) for i in range(3)]
    print('%d pages, %d regions, %d truth words inside them' % (len(pages), len(regions), total))
    for i, x in enumerate(READINGS):
        print('  %-7s %6d hits  %5.2f %%' % (x, sums[i], 100.0 * sums[i] / max(1, total)))
    with open(os.path.join(a.work, 'probe.tsv'), 'w', encoding='utf-8') as f:
        f.write('page\trect\ttruth\tregion\tgrown\twhole\n')
        for name, rect, n, hits, _ in regions:
            f.write('%s\t%s\t%d\t%d\t%d\t%d\n' % (name, ','.join(map(str, rect)), n, *hits))
    regions.sort(key=lambda r: r[3][0] - max(r[3][1], r[3][2]))
    print('regions losing most (region / grown / whole hits of truth):')
    for name, rect, n, hits, row in regions[:a.worst]:
        if hits[0] >= max(hits[1], hits[2]):
            break
        print('%-10s %-20s %3d  %3d %3d %3d' % (name, ','.join(map(str, rect)), n, *hits))
        for x in READINGS:
            print('      %-6s %s' % (x, ' | '.join(s.strip() for s in row[x].split('\n') if s.strip())[:150]))


if __name__ == '__main__':
    main()
