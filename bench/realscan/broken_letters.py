#!/usr/bin/env python3
"""Count the book pages' "broken letter" errors: one letter of the truth read
as two or three narrow glyphs ("n" -> "ii"/"ri", "h" -> "li", "H" -> "II",
"m" -> "rn", "d" -> "cl"), the pieces of a worn letter taken one by one.

Each page's output is aligned with its truth (whitespace collapsed, typographic
quotes, dashes and ligatures folded); every replacement of a single letter by
two or three glyphs from the narrow set counts once, per book (the page name's
first letter) and per kind.

usage: broken_letters.py WORK [--engine glyph] [--data DIR] [--examples N]

WORK is realscan_bench's work folder (out/ENGINE/oldbooks/NAME.txt); DIR the
real-scan data (default ../shared/data/realscan beside the source tree).
"""

import argparse
import collections
import difflib
import os
import re

from realscan_data import data_folder

FOLD = {
    "\u2018": "'", "\u2019": "'", "\u201c": '"', "\u201d": '"',
    "\u2013": "-", "\u2014": "-",
    "\ufb00": "ff", "\ufb01": "fi", "\ufb02": "fl", "\ufb03": "ffi", "\ufb04": "ffl",
}

# Letters whose worn print falls apart into strokes, and the narrow glyphs
# such strokes read as on their own.
BROKEN = set("nhHmudbUMNwk")
NARROW = set("ilrI1!|jJ.,:;'`]c")


def norm(text):
    for a, b in FOLD.items():
        text = text.replace(a, b)
    return re.sub(r"\s+", " ", text).strip()


def is_family(truth, read):
    if len(truth) != 1 or truth not in BROKEN or not 2 <= len(read) <= 3:
        return False
    # An 'm' falls into a stem and an 'n' ("rn", "in").
    allowed = NARROW | ({"n"} if truth == "m" else set())
    return all(ch in allowed for ch in read)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("work")
    ap.add_argument("--engine", default="glyph")
    ap.add_argument("--data", default=None)
    ap.add_argument("--examples", type=int, default=0)
    args = ap.parse_args()

    data = data_folder(args.data)
    out_dir = os.path.join(args.work, "out", args.engine, "oldbooks")
    truth_dir = os.path.join(data, "oldbooks")
    per_book = collections.Counter()
    kinds = collections.Counter()
    examples = collections.defaultdict(list)
    for name in sorted(os.listdir(out_dir)):
        if not name.endswith(".txt"):
            continue
        truth = norm(open(os.path.join(truth_dir, name), encoding="utf-8").read())
        read = norm(open(os.path.join(out_dir, name), encoding="utf-8", errors="replace").read())
        per_book.setdefault(name[0], 0)
        matcher = difflib.SequenceMatcher(None, truth, read, autojunk=False)
        for op, a1, a2, b1, b2 in matcher.get_opcodes():
            if op != "replace" or not is_family(truth[a1:a2], read[b1:b2]):
                continue
            key = (truth[a1:a2], read[b1:b2])
            per_book[name[0]] += 1
            kinds[key] += 1
            if len(examples[key]) < args.examples:
                examples[key].append((name, truth[max(0, a1 - 10):a2 + 10], read[max(0, b1 - 10):b2 + 10]))

    print("book  broken letters")
    for book in sorted(per_book):
        print(f"  {book}   {per_book[book]:5d}")
    print(f"  all {sum(per_book.values()):5d}")
    print("kinds:")
    for (a, b), n in kinds.most_common(25):
        print(f"  {n:5d}  {a!r} -> {b!r}")
        for ex in examples[(a, b)]:
            print(f"         {ex[0]}: {ex[1]!r} -> {ex[2]!r}")


if __name__ == "__main__":
    main()
