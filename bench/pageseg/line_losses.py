#!/usr/bin/env python3
"""Truth lines that the page segmentation lost or joined across columns.

    bench/pageseg/line_losses.py BUILD_DIR DIR... [--list]

DIR: folders that `pageseg_eval --write DIR` filled (PAGE.pbm + PAGE.lines).
Every page is segmented by the build's `pageseg_time --regions`. A text line
is lost when no text region holds half of its box; it is joined when a text
region holding half of it also holds half of a line of another block beside
it (the lines share over half the smaller height), so that the region runs
over a gutter. Prints each page's counts (with --list the lines themselves)
and the totals.
"""
import os
import subprocess
import sys

TEXT_TYPES = {0, 2, 3}  # SEG_TEXT, SEG_HORIZONTAL, SEG_VERTICAL
HOLDS = 0.5


def area(b):
    return max(0, b[2] - b[0] + 1) * max(0, b[3] - b[1] + 1)


def share(line, region):
    inter = (max(line[0], region[0]), max(line[1], region[1]), min(line[2], region[2]),
             min(line[3], region[3]))
    a = area(line)
    return area(inter) / a if a else 0.0


def holder(regions, line):
    best, best_share = -1, HOLDS
    for i, (kind, box) in enumerate(regions):
        if kind not in TEXT_TYPES:
            continue
        s = share(line, box)
        if s > best_share or (best < 0 and s >= best_share):
            best, best_share = i, s
    return best


def beside(a, b, vertical):
    if vertical:
        return min(a[2], b[2]) < max(a[0], b[0]) and min(a[3], b[3]) > max(a[1], b[1])
    return min(a[3], b[3]) - max(a[1], b[1]) > min(a[3] - a[1] + 1, b[3] - b[1] + 1) / 2


def read_lines(path):
    out = []
    for row in open(path):
        parts = row.split()
        if len(parts) == 6:
            out.append((int(parts[0]), parts[1], tuple(int(v) for v in parts[2:])))
    return out


def segment(build, pbms):
    tool = os.path.join(build, 'bin', 'pageseg_time')
    text = subprocess.run([tool, '--regions'] + pbms, check=True, capture_output=True,
                          text=True).stdout
    pages, current = {}, None
    for row in text.splitlines():
        if not row.startswith(' '):
            current = pages.setdefault(row.rsplit(' ', 1)[0], [])
            continue
        kind, left, top, right, bottom = (int(v) for v in row.split())
        current.append((kind, (left, top, right, bottom)))
    return pages


def main():
    args = [a for a in sys.argv[1:] if not a.startswith('--')]
    listing = '--list' in sys.argv
    if len(args) < 2:
        sys.exit(__doc__)
    build, dirs = args[0], args[1:]
    pbms = []
    for d in dirs:
        for name in sorted(os.listdir(d)):
            stem = os.path.join(d, name[:-4])
            if name.endswith('.pbm') and os.path.exists(stem + '.lines'):
                pbms.append(stem + '.pbm')
    regions = segment(build, pbms)
    total_lines = total_lost = total_joined = 0
    for pbm in pbms:
        lines = [l for l in read_lines(pbm[:-4] + '.lines') if l[1] in ('text', 'vertical')]
        regs = regions.get(pbm, [])
        held = [holder(regs, l[2]) for l in lines]
        lost = [i for i, h in enumerate(held) if h < 0]
        joined = set()
        for i, (bi, kind, a) in enumerate(lines):
            for j in range(i + 1, len(lines)):
                bj, _, b = lines[j]
                if bi != bj and held[i] >= 0 and held[i] == held[j] and beside(
                        a, b, kind == 'vertical'):
                    joined.update((i, j))
        total_lines += len(lines)
        total_lost += len(lost)
        total_joined += len(joined)
        print(f'{os.path.basename(pbm)[:-4]:40s} lines {len(lines):4d} lost {len(lost):3d} '
              f'joined {len(joined):3d}')
        if listing:
            for i in lost:
                print(f'    lost   block {lines[i][0]:3d} at {lines[i][2]}')
            for i in sorted(joined):
                print(f'    joined block {lines[i][0]:3d} at {lines[i][2]} in region {held[i]}')
    print(f'{"all":40s} lines {total_lines:4d} lost {total_lost:3d} joined {total_joined:3d}')


if __name__ == '__main__':
    main()
