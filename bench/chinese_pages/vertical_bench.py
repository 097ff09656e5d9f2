#!/usr/bin/env python3
"""Character error rate of vertical_pages_gen's pages through both roads:
the SDK (`ocr`, which reads pageseg's regions) and glyphcore's own layout
(`chinese_page_tool`: OcrLayoutPage + OcrRecognizeBoxes), beside Tesseract
(chi_sim, --psm 5).

    bench/chinese_pages/vertical_bench.py BUILD_DIR PAGE_DIR [--tess] [--jobs N] [--list]

CER is the Levenshtein distance over the text with white space ignored,
divided by the true text's length, so a page read out of column order
scores badly. Pages with Latin (`_latin_`) are read by the page tool with
--mixed, as the SDK sets the engine. --tess runs Tesseract once (one
thread) and keeps its text in PAGE_DIR/tess/; --list prints each error of
our two roads with the true text around it.
"""
import concurrent.futures
import glob
import os
import subprocess
import sys

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from error_kinds import edit_runs  # noqa: E402


def clean(text):
    return [c for c in text if not c.isspace()]


def cer(truth, read):
    a, b = clean(truth), clean(read)
    prev = list(range(len(b) + 1))
    for i in range(1, len(a) + 1):
        cur = [i] + [0] * len(b)
        for j in range(1, len(b) + 1):
            cur[j] = min(prev[j - 1] + (a[i - 1] != b[j - 1]), prev[j] + 1, cur[j - 1] + 1)
        prev = cur
    return 100.0 * prev[-1] / max(1, len(a))


def run(cmd, env=None):
    out = subprocess.run(cmd, capture_output=True, check=False, env=env)
    return out.stdout.decode('utf-8', 'replace')


def read_page(build, page_dir, base, tess):
    pgm, png = os.path.join(page_dir, base + '.pgm'), os.path.join(page_dir, base + '.png')
    tool = os.path.join(build, 'bin', 'chinese_page_tool')
    flags = ['--mixed'] if '_latin_' in base else []
    layout = run([tool] + flags + [pgm])
    sdk = run([os.path.join(build, 'bin', 'ocr'), png])
    tess_text = None
    cache = os.path.join(page_dir, 'tess', base + '.txt')
    if tess and not os.path.exists(cache):
        os.makedirs(os.path.dirname(cache), exist_ok=True)
        text = run(['tesseract', png, '-', '-l', 'chi_sim', '--psm', '5'],
                   env=dict(os.environ, OMP_THREAD_LIMIT='1'))
        with open(cache, 'w', encoding='utf-8') as f:
            f.write(text)
    if os.path.exists(cache):
        tess_text = open(cache, encoding='utf-8').read()
    return sdk, layout, tess_text


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    jobs = 2
    if '--jobs' in sys.argv:
        jobs = int(sys.argv[sys.argv.index('--jobs') + 1])
        args.remove(str(jobs))
    build, page_dir = args[0], args[1]
    tess, listing = '--tess' in sys.argv, '--list' in sys.argv
    bases = sorted(os.path.basename(p)[:-4] for p in glob.glob(os.path.join(page_dir, '*.pgm')))
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        results = list(pool.map(lambda b: read_page(build, page_dir, b, tess), bases))
    print('| page | SDK CER % | OcrLayoutPage CER % | Tesseract --psm 5 CER % |')
    print('|---|---|---|---|')
    sums = [0.0, 0.0, 0.0]
    for base, (sdk, layout, tess_text) in zip(bases, results):
        truth = open(os.path.join(page_dir, base + '.txt'), encoding='utf-8').read()
        row = [cer(truth, sdk), cer(truth, layout)]
        sums[0] += row[0]
        sums[1] += row[1]
        t = '-'
        if tess_text is not None:
            sums[2] += cer(truth, tess_text)
            t = '%.2f' % cer(truth, tess_text)
        print('| %s | %.2f | %.2f | %s |' % (base, row[0], row[1], t))
        if listing:
            for name, text in (('sdk', sdk), ('layout', layout)):
                a, b = ''.join(clean(truth)), ''.join(clean(text))
                for want, got, at in edit_runs(a, b)[0]:
                    print('    %s: %s [%s > %s] %s' % (name, a[max(0, at - 4):at], want, got,
                                                    a[at + len(want):at + len(want) + 4]))
    n = max(1, len(bases))
    print('| mean (%d pages) | %.2f | %.2f | %s |' % (
        len(bases), sums[0] / n, sums[1] / n, '%.2f' % (sums[2] / n) if tess else '-'))


if __name__ == '__main__':
    main()
