#!/usr/bin/env python3
"""Why the receipts' truth words are missed: each line of a receipt's truth is
aligned, character by character, to the stretch of our output that reads it
best, and every truth word the order-free count misses gets one kind:

  lost      the line (or the word's part of it) is not in the output at all
  joined    read right but run together with a neighbour ("No:" for "No :")
  split     read right but cut by a space ("TOT AL")
  misread   in its place, read with wrong characters (split further below by
            what differs: digits, letters, punctuation, case-free CJK)

usage: receipt_misses.py WORK [--engine sdk] [--data DIR] [--show KIND] [--only NAME]

WORK is realscan_bench's work folder (out/ENGINE/sroie/NAME.txt); DIR the
real-scan data (default ../shared/data/realscan beside the source tree).
"""

import argparse
import collections
import os
import unicodedata

from realscan_data import data_folder

FOLD = {
    0x2018: "'", 0x2019: "'", 0x201A: "'", 0x201B: "'", 0x2032: "'", 0xB4: "'",
    0x201C: '"', 0x201D: '"', 0x201E: '"', 0x201F: '"', 0x2033: '"',
    0x2010: "-", 0x2011: "-", 0x2012: "-", 0x2013: "-", 0x2014: "-", 0x2212: "-",
    0xFB00: "ff", 0xFB01: "fi", 0xFB02: "fl", 0xFB03: "ffi", 0xFB04: "ffl",
}


def fold(text):
    """The bench's normalisation and case folding, white space kept as one space."""
    out = []
    for c in text:
        o = ord(c)
        if c.isspace() or o == 0xA0:
            out.append(" ")
        elif "A" <= c <= "Z" or (0xC0 <= o <= 0xDE and o != 0xD7):
            out.append(chr(o + 32))
        else:
            out.append(FOLD.get(o, c))
    return " ".join("".join(out).split())


def receipt_truth(path):
    lines = []
    with open(path, encoding="utf-8", errors="replace") as f:
        for row in f:
            parts = row.rstrip("\r\n").split(",", 8)
            if len(parts) == 9:
                line = fold(parts[8])
                if line:
                    lines.append(line)
    return lines


def semi_global(pattern, text):
    """Alignment of all of `pattern` to the best substring of `text`: the
    distance and, for every pattern character, the text index it is read
    as (None where the output left it out)."""
    n, m = len(pattern), len(text)
    # Rows over the pattern, columns over the text; a free start anywhere.
    prev = [0] * (m + 1)
    back = []
    for i in range(1, n + 1):
        cur = [i] + [0] * m
        trace = [2] + [0] * m  # 0 diagonal, 1 text skipped, 2 pattern skipped
        p = pattern[i - 1]
        for j in range(1, m + 1):
            d = prev[j - 1] + (p != text[j - 1])
            u = prev[j] + 1
            left = cur[j - 1] + 1
            if d <= u and d <= left:
                cur[j], trace[j] = d, 0
            elif u <= left:
                cur[j], trace[j] = u, 2
            else:
                cur[j], trace[j] = left, 1
        back.append(trace)
        prev = cur
    end = min(range(m + 1), key=lambda j: prev[j])
    dist = prev[end]
    where = [None] * n
    i, j = n, end
    while i > 0:
        t = back[i - 1][j] if j > 0 else 2
        if t == 0:
            where[i - 1] = j - 1
            i, j = i - 1, j - 1
        elif t == 2:
            i -= 1
        else:
            j -= 1
    return dist, where


def candidate_windows(line, page, width):
    """Stretches of the page worth aligning `line` to: those sharing the most
    character pairs with it."""
    pairs = {line[k : k + 2] for k in range(len(line) - 1)}
    if not pairs:
        return [(0, len(page))]
    hits = [0] * (len(page) + 1)
    for k in range(len(page) - 1):
        hits[k + 1] = hits[k] + (page[k : k + 2] in pairs)
    hits[len(page)] = hits[len(page) - 1] if page else 0
    step = max(1, width // 4)
    scored = []
    for s in range(0, max(1, len(page) - width + 1), step):
        e = min(len(page), s + width)
        scored.append((hits[e] - hits[s], s, e))
    scored.sort(reverse=True)
    return [(s, e) for _, s, e in scored[:3]]


def cjk(c):
    return unicodedata.east_asian_width(c) in ("W", "F")


def misread_kind(word, read):
    if any(cjk(c) for c in read):
        return "misread-cjk"
    # What the wrong characters are, on the truth's side.
    dist, where = semi_global(word, read)
    wrong = [word[k] for k in range(len(word)) if where[k] is None or read[where[k]] != word[k]]
    if any(c.isdigit() for c in word) and all(not c.isalpha() for c in wrong):
        return "misread-number"
    if wrong and all(not c.isalnum() for c in wrong):
        return "misread-punct"
    return "misread-letters"


def classify_line(line, page):
    width = 2 * len(line) + 8
    best = None
    for s, e in candidate_windows(line, page, width):
        lo, hi = max(0, s - len(line)), min(len(page), e + len(line))
        dist, where = semi_global(line, page[lo:hi])
        if best is None or dist < best[0]:
            best = (dist, [None if w is None else w + lo for w in where])
    dist, where = best
    words = []
    at = 0
    for w in line.split(" "):
        a = line.index(w, at)
        b = a + len(w)
        at = b
        words.append((w, a, b))
    kinds = []
    line_lost = dist > 0.6 * len(line)
    # Which truth word each output character is read for.
    owner = {}
    for n, (w, a, b) in enumerate(words):
        for k in range(a, b):
            if where[k] is not None:
                owner[where[k]] = n
    for n, (w, a, b) in enumerate(words):
        read = [where[k] for k in range(a, b) if where[k] is not None]
        if line_lost or len(read) * 2 < len(w):
            kinds.append((w, "lost", ""))
            continue
        s, e = min(read), max(read) + 1
        # Widen to the whole output words it touches.
        ws, we = s, e
        while ws > 0 and page[ws - 1] not in " \n":
            ws -= 1
        while we < len(page) and page[we] not in " \n":
            we += 1
        inside = page[s:e]
        token = page[ws:we]
        others = any(owner.get(k, n) != n for k in range(ws, we))
        if inside.replace(" ", "").replace("\n", "") == w and (" " in inside or "\n" in inside):
            kinds.append((w, "split", token))
        elif token == w:
            kinds.append((w, "read", token))
        elif inside == w and others:
            kinds.append((w, "joined", token))
        elif others:
            kinds.append((w, "joined+misread", token))
        elif inside == w:
            kinds.append((w, "misread-extra", token))
        else:
            _, at = semi_global(w, token)
            right = sum(1 for k in range(len(w)) if at[k] is not None and token[at[k]] == w[k])
            if right * 2 < len(w):
                kinds.append((w, "lost", token))
            else:
                kinds.append((w, misread_kind(w, token.replace("\n", " ")), token))
    return kinds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("work")
    ap.add_argument("--engine", default="sdk")
    ap.add_argument("--data", default=None)
    ap.add_argument("--show", default=None, help="print every miss of this kind")
    ap.add_argument("--only", default=None)
    args = ap.parse_args()
    data = data_folder(args.data)
    sroie = os.path.join(data, "sroie")
    outdir = os.path.join(args.work, "out", args.engine, "sroie")
    totals = collections.Counter()
    by_word = collections.defaultdict(collections.Counter)
    truth_words = 0
    for name in sorted(os.listdir(sroie)):
        if not name.endswith(".csv") or (args.only and args.only not in name):
            continue
        stem = name[:-4]
        lines = receipt_truth(os.path.join(sroie, name))
        try:
            with open(os.path.join(outdir, stem + ".txt"), encoding="utf-8", errors="replace") as f:
                raw = f.read()
        except FileNotFoundError:
            continue
        page = "\n".join(fold(l) for l in raw.split("\n") if fold(l))
        # The order-free count: which truth words the page misses, how often.
        missing = collections.Counter(w for l in lines for w in l.split(" "))
        missing.subtract(collections.Counter(page.split()))
        truth_words += sum(len(l.split(" ")) for l in lines)
        instances = []
        for line in lines:
            instances.extend((line, k) for k in classify_line(line, page))
        # Misses go to the instances read worst; the rest were read somewhere.
        rank = {"lost": 0, "misread-cjk": 1, "misread-letters": 1, "misread-number": 1,
                "misread-punct": 1, "misread-extra": 1, "joined+misread": 1, "split": 2, "joined": 2,
                "read": 3}
        instances.sort(key=lambda x: rank[x[1][1]])
        for line, (w, kind, token) in instances:
            if missing[w] <= 0:
                continue
            missing[w] -= 1
            if kind == "read":
                kind = "elsewhere"
            totals[kind] += 1
            by_word[kind][w] += 1
            if args.show and kind.startswith(args.show):
                print(f"{stem}  {kind:16} {w!r:24} -> {token!r:24}  | {line}")
    missed = sum(totals.values())
    print(f"{args.engine}: {truth_words} truth words, {missed} missed "
          f"(recall {100 * (truth_words - missed) / max(1, truth_words):.2f} %)")
    for kind, n in totals.most_common():
        common = ", ".join(f"{w!r} {c}" for w, c in by_word[kind].most_common(8))
        print(f"  {kind:16} {n:5}  {100 * n / max(1, truth_words):5.2f} pts   {common}")


if __name__ == "__main__":
    main()
