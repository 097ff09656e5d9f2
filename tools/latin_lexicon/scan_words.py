#!/usr/bin/env python3
"""Writes the lexicon's list of business words learnt from real scans' text.

    tools/latin_lexicon/scan_words.py DATA OUT [--sets sroie,funsd]
                                      [--min-docs K] [--half 0|1]
                                      [--dict /usr/share/dict/american-english]

DATA is the real-scan folder (../shared/data/realscan). A word is a run of
three letters a-z or more in a document's true text, case-folded; it is kept
when it stands in at least K documents of the sets read (so a shop's or a
form's own names stay out), is not in the dictionary already and does not
turn into a dictionary word when one i and l are swapped. Documents are the images of
each set, in the bench's name order; --half keeps those of even (0) or odd
(1) place. The output is sorted, one word a line, and depends only on its
inputs.
"""
import argparse
import collections
import json
import os
import re
import sys

LETTER_RUN = re.compile(r'[a-z]+')
# Two-letter codes (bc, gl) would pass misread small words of book text
# ("bc" for "be").
MIN_LETTERS = 3
# Roman numerals of thin strokes: the generator leaves them out of the trie.
STROKE_NUMERAL = re.compile(r'(xl|l?x{0,3})(ix|iv|v?i{0,3})')


def receipt_text(path):
    lines = []
    with open(path, encoding='utf-8', errors='replace') as f:
        for line in f:
            parts = line.rstrip('\n').split(',', 8)
            if len(parts) == 9:
                lines.append(parts[8])
    return '\n'.join(lines)


def form_text(path):
    with open(path, encoding='utf-8') as f:
        page = json.load(f)
    segments = page.get('form') or page.get('document') or []
    # "<unk>" marks a logo or an unreadable run, never a word of the page.
    return '\n'.join((s.get('text') or '').replace('<unk>', ' ') for s in segments)


# Set: (image extension, truth extension, reader of the truth file).
SETS = {
    'sroie': ('.jpg', '.csv', receipt_text),
    'funsd': ('.png', '.json', form_text),
}


def documents(data, name, half):
    image_ext, truth_ext, read = SETS[name]
    folder = os.path.join(data, name)
    images = sorted(f for f in os.listdir(folder) if f.endswith(image_ext))
    for index, image in enumerate(images):
        if half is not None and index % 2 != half:
            continue
        truth = os.path.join(folder, image[:-len(image_ext)] + truth_ext)
        if os.path.exists(truth):
            yield read(truth)


def shadows(word, known):
    """True when a stem read the other way (i for l, l for i) makes a word
    of the dictionary: both would then be words, and a mend of the stem could
    go to the rarer business word ("lts" for "its")."""
    swap = {'i': 'l', 'l': 'i'}
    return any(word[:k] + swap[c] + word[k + 1:] in known
               for k, c in enumerate(word) if c in swap)


def usable(word, known):
    return (len(word) >= MIN_LETTERS and not STROKE_NUMERAL.fullmatch(word)
            and word not in known and not shadows(word, known))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('data')
    ap.add_argument('out')
    ap.add_argument('--sets', default='sroie,funsd')
    ap.add_argument('--min-docs', type=int, default=3)
    ap.add_argument('--half', type=int, choices=(0, 1))
    ap.add_argument('--dict', default='/usr/share/dict/american-english')
    args = ap.parse_args()

    with open(args.dict, encoding='utf-8', errors='replace') as f:
        known = {w.strip() for w in f}
    docs = collections.Counter()
    for name in args.sets.split(','):
        if name not in SETS:
            sys.exit(f'unknown set {name}')
        for text in documents(args.data, name, args.half):
            docs.update(set(LETTER_RUN.findall(text.lower())))
    words = sorted(w for w, n in docs.items() if n >= args.min_docs and usable(w, known))
    with open(args.out, 'w', encoding='ascii') as f:
        f.writelines(w + '\n' for w in words)
    print(f'{len(words)} words in {args.out}')


if __name__ == '__main__':
    main()
