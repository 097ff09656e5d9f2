#!/usr/bin/env python3
"""Character error rate per face and degradation on face_pages_gen's pages,
beside Tesseract (chi_sim), with the recogniser's stage time per page and
the most frequent errors per face.

    bench/chinese_pages/face_bench.py BUILD_DIR PAGE_DIR [--tess] [--jobs N]

Pages without Latin words are read by the Chinese-only engine, pages with
them (`_latin_` in the name) with English beside Chinese (--mixed); a
face named with "-trad" (traditional text) is read with BIG5 output. CER is
the Levenshtein distance over the text with white space ignored, divided by
the true text's length. --tess also runs Tesseract 5 (chi_sim, --psm 3,
vertical pages --psm 5, one thread) and keeps its text in PAGE_DIR/tess/ for later runs (its
column is blank without it). The engine embeds its model: to measure
another model file, copy it over ocr_engine/models/chinese_model.bin and
rebuild.
"""
import collections
import concurrent.futures
import os
import re
import subprocess
import sys

sys.dont_write_bytecode = True  # no __pycache__ beside the sources
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from error_kinds import edit_runs, kind_of  # noqa: E402


def clean(text):
    return [c for c in text if not c.isspace()]


def read_ours(tool, page):
    flags = (['--mixed'] if '_latin_' in page else []) + \
        (['--big5'] if '-trad_' in os.path.basename(page) else [])
    out = subprocess.run([tool] + flags + [page],
                         capture_output=True, check=False)
    m = re.search(r'total ([0-9.]+) s', out.stderr.decode('utf-8', 'replace'))
    return out.stdout.decode('utf-8', 'replace'), float(m.group(1)) if m else float('nan')


def read_tess(page_dir, page):
    cache = os.path.join(page_dir, 'tess', os.path.basename(page)[:-4] + '.txt')
    if not os.path.exists(cache):
        os.makedirs(os.path.dirname(cache), exist_ok=True)
        lang = 'chi_tra' if '-trad_' in os.path.basename(page) else 'chi_sim'
        if not os.path.exists('/usr/share/tesseract-ocr/5/tessdata/%s.traineddata' % lang):
            lang = 'chi_sim'
        psm = '5' if '_vertical_' in page else '3'
        out = subprocess.run(['tesseract', page, '-', '-l', lang, '--psm', psm],
                             capture_output=True, check=False,
                             env=dict(os.environ, OMP_THREAD_LIMIT='1'))
        with open(cache, 'wb') as f:
            f.write(out.stdout)
    return open(cache, encoding='utf-8', errors='replace').read()


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    jobs = 3
    if '--jobs' in sys.argv:
        jobs = int(sys.argv[sys.argv.index('--jobs') + 1])
        args.remove(str(jobs))
    if len(args) != 2:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 2
    build, page_dir = args
    tool = os.path.join(build, 'bin', 'chinese_page_tool')
    tess = '--tess' in sys.argv
    pages = sorted(os.path.join(page_dir, p) for p in os.listdir(page_dir) if p.endswith('.pgm'))

    def one(page):
        truth = clean(open(page[:-4] + '.txt', encoding='utf-8').read())
        text, secs = read_ours(tool, page)
        runs, errors = edit_runs(truth, clean(text))
        tess_cer = None
        cached = os.path.join(page_dir, 'tess', os.path.basename(page)[:-4] + '.txt')
        if tess or os.path.exists(cached):
            _, t = edit_runs(truth, clean(read_tess(page_dir, page)))
            tess_cer = 100.0 * t / len(truth)
        return page, 100.0 * errors / len(truth), secs, tess_cer, runs

    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(one, pages))

    print('%-40s %9s %9s %9s' % ('page', 'ours CER%', 'stages s', 'tess CER%'))
    groups = collections.defaultdict(list)
    confusions = collections.defaultdict(collections.Counter)
    for page, cer, secs, tess_cer, runs in results:
        name = os.path.basename(page)[:-4]
        print('%-40s %9.2f %9.3f %9s' % (name, cer, secs,
                                          '' if tess_cer is None else '%.2f' % tess_cer))
        face = name.split('_')[0]
        latin = '_latin_' in name
        condition = 'vertical' if '_vertical_' in name else name.split('_')[-1]
        groups[(face, latin, condition)].append((cer, tess_cer, secs))
        for t, r, _ in runs:
            confusions[face][(t, r or '(nothing)', kind_of(t, r))] += 1
    print()
    columns = [(latin, c) for latin in (False, True)
               for c in ('clean300', 'scan300', 'scan200')] + [(False, 'vertical')]
    print('CER % ours (Tesseract) by face; "latin" pages hold Latin words')
    print('%-16s' % 'face' + ''.join('%17s' % (('latin ' if l else '') + c) for l, c in columns))
    for face in sorted({k[0] for k in groups}):
        cells = []
        for latin, c in columns:
            rows = groups.get((face, latin, c))
            if not rows:
                cells.append('%17s' % '-')
                continue
            ours, tess_cer, _ = rows[0]
            cells.append('%17s' % ('%.2f' % ours + ('' if tess_cer is None else
                                                     ' (%.2f)' % tess_cer)))
        print('%-16s' % face + ''.join(cells))
    times = [s for rows in groups.values() for _, _, s in rows]
    print('stages (layout + recognition, thread CPU) per page: mean %.3f s, max %.3f s' %
          (sum(times) / len(times), max(times)))
    print()
    for face in sorted(confusions):
        top = confusions[face].most_common(14)
        print('%s: %s' % (face, '  '.join('%s>%s %d' % (t, r, n) for (t, r, _), n in top)))
    return 0


if __name__ == '__main__':
    sys.exit(main())
