#!/usr/bin/env python3
"""Writes bench/chinese_lines/prose_texts.h: running Chinese prose for the
line bench, taken from the simplified-Chinese manual pages of Debian's
manpages-zh package (technical prose by many translators, none of it the
model's training text).

Regenerate (Debian 12, manpages-zh 1.6.4.0-1):

    apt-get install manpages-zh
    tools/chinese_line_texts/gen_line_texts.py > bench/chinese_lines/prose_texts.h

Method: the pages of /usr/share/man/zh_CN are read in path order; roff
requests and font escapes are dropped and each paragraph is cut into
sentences after 。！？. A sentence is kept when it is at least
MIN_SENTENCE characters of GB 2312 hanzi and the punctuation the bench's
first lines use (，。、；：？！), and was not seen before; every STEP-th kept
sentence is written, MAX_CHARACTERS characters in all. Same package, same
bytes.
"""
import gzip
import re
import subprocess

MIN_SENTENCE = 10
STEP = 11
MAX_CHARACTERS = 182 * 38  # 182 lines of 38 characters beside the first 18
PACKAGE = "manpages-zh"

ALLOWED = re.compile(r"^[\u4e00-\u9fff，、；：？！]+[。！？]$")
ESCAPES = re.compile(r"\\f[A-Z0-9PR]|\\f\(..|\\\(..|\\&|\\-|\\e")


def page_paths():
    listing = subprocess.run(["dpkg", "-L", PACKAGE], capture_output=True, text=True, check=True)
    return sorted(p for p in listing.stdout.split("\n") if "/zh_CN/" in p and p.endswith(".gz"))


def sentences(path):
    text = gzip.open(path).read().decode("utf-8", "replace")
    parts = []
    for line in text.split("\n"):
        if line.startswith(".") or line.startswith("'"):
            parts.append("\n")  # a request ends the running text
        else:
            parts.append(ESCAPES.sub("", line).strip())
    for paragraph in "".join(parts).split("\n"):
        for s in re.split(r"(?<=[。！？])", paragraph):
            yield s.strip()


def in_gb2312(s):
    try:
        s.encode("gb2312")
        return True
    except UnicodeEncodeError:
        return False


def main():
    seen, kept = set(), []
    for path in page_paths():
        for s in sentences(path):
            if len(s) >= MIN_SENTENCE and ALLOWED.match(s) and in_gb2312(s) and s not in seen:
                seen.add(s)
                kept.append(s)
    chosen, total = [], 0
    for s in kept[::STEP]:
        if total >= MAX_CHARACTERS:
            break
        chosen.append(s)
        total += len(s)
    print("// Chinese prose for the line bench: sentences of the simplified-Chinese")
    print("// manual pages (Debian manpages-zh), written by")
    print("// tools/chinese_line_texts/gen_line_texts.py; do not edit.")
    print("#pragma once")
    print()
    print("namespace chinese_lines {")
    print()
    print("// One sentence a line, as generated.")
    print("// clang-format off")
    print("inline constexpr const char* kProseTexts[] = {")
    for s in chosen:
        print(f'    "{s}",')
    print("};")
    print("// clang-format on")
    print()
    print("}  // namespace chinese_lines")


if __name__ == "__main__":
    main()
