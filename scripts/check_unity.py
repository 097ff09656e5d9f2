#!/usr/bin/env python3
"""Checks that files compiled together in one unit (CMake unity builds) cannot
change one another silently.

    check_unity.py BUILD_DIR [EXEMPT_LIST]

Reads the batches of a configured build (CMakeFiles/*/Unity/unity_*.c, .cxx) and
names, for each file that shares its batch with others:
  - a macro it defines and does not #undef before its end: the next files of
    the batch would see it;
  - a using-directive or using-declaration at namespace scope whose namespace
    another file of the batch also opens without a using of its own for the
    same (for a declaration: and names the declared name): lookup in that file could pick
    another function or type than it does alone.
Clashing definitions are left to the compiler, which rejects them.
Files named in EXEMPT_LIST (one path a line, relative to the repository) are
known cases not yet mended. Exit 1 when anything is named.

Method: comments, string and character literals are blanked, then a scan of
the braces keeps the stack of open scopes; a `namespace` keyword before a
brace makes a namespace scope (an unnamed one is "(anonymous)", which is one
namespace across the whole unit).
"""
import glob
import os
import re
import sys

ANONYMOUS = "(anonymous)"
INCLUDE = re.compile(r'^#include\s+"([^"]+)"', re.M)
DEFINE = re.compile(r"^[ \t]*#[ \t]*define[ \t]+([A-Za-z_]\w*)", re.M)
UNDEF = re.compile(r"^[ \t]*#[ \t]*undef[ \t]+([A-Za-z_]\w*)", re.M)
USING = re.compile(r"\busing\s+(namespace\s+)?([A-Za-z_:][\w:]*)\s*;")
NAMESPACE = re.compile(r"\bnamespace\s+([A-Za-z_][\w:]*)?\s*$")


def blank_literals(text):
    """Comments and literals replaced by spaces; line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not text[i - 1].isalnum()):
            open_end = text.find("(", i)
            delim = text[i + 2 : open_end]
            j = text.find(")" + delim + '"', open_end)
            j = n if j < 0 else j + len(delim) + 2
        elif c in "\"'" and not (c == "'" and i > 0 and text[i - 1].isalnum()):
            # A quote after a digit or letter is a digit separator, not a literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j += 1
        else:
            out.append(c)
            i += 1
            continue
        out.append(re.sub(r"[^\n]", " ", text[i:j]))
        i = j
    return "".join(out)


def scan(path):
    """(leaked macros, namespace paths opened, namespace-scope usings)."""
    with open(path, encoding="utf-8", errors="replace") as f:
        raw = f.read()
    defined = {}
    for m in DEFINE.finditer(raw):
        defined[m.group(1)] = raw.count("\n", 0, m.start()) + 1
    for m in UNDEF.finditer(raw):
        defined.pop(m.group(1), None)
    text = blank_literals(raw)
    # Preprocessor lines hold no scopes or usings that matter here.
    text = re.sub(r"^[ \t]*#.*$", "", text, flags=re.M)
    stack = []  # namespace path parts, or None for any other scope
    opened = set()
    usings = []  # (namespace path, what, line)
    pos = 0
    for m in re.finditer(r"[{};]", text):
        chunk = text[pos : m.start()]
        pos = m.end()
        tok = m.group(0)
        if tok == "{":
            ns = NAMESPACE.search(chunk)
            if ns and not re.search(r"\busing\s+namespace\s*$", chunk):
                parts = (ns.group(1) or ANONYMOUS).split("::")
                stack.append(parts)
                opened.add(tuple(p for s in stack for p in s))
            else:
                stack.append(None)
        elif tok == "}":
            if stack:
                stack.pop()
        elif all(s is not None for s in stack):
            u = USING.search(chunk + ";")
            if u:
                where = tuple(p for s in stack for p in s)
                what = ("namespace " if u.group(1) else "") + u.group(2)
                line = text.count("\n", 0, m.start()) + 1
                usings.append((where, what, line))
    identifiers = set(re.findall(r"[A-Za-z_]\w*", text))
    return defined, opened, usings, identifiers


def check_batch(files):
    scanned = {f: scan(f) for f in files}
    problems = []
    for f in files:
        defined, _, usings, _ = scanned[f]
        for name, line in sorted(defined.items(), key=lambda x: x[1]):
            problems.append(f"{f}:{line}: macro {name} is not #undef'd at the end of the file")
        for where, what, line in usings:
            for other in files:
                if other == f:
                    continue
                _, opened, their, names = scanned[other]
                reaches = any(p[: len(where)] == where for p in opened) or not where
                has_own = any(t == what for _, t, _ in their)
                # A declaration of one name matters only where that name is used.
                used = what.startswith("namespace ") or what.split("::")[-1] in names
                if reaches and not has_own and used:
                    scope = "::".join(where) or "the global namespace"
                    problems.append(
                        f"{f}:{line}: 'using {what}' in {scope} reaches {other}, "
                        "compiled in the same unit"
                    )
                    break
    return problems


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    build = sys.argv[1]
    # Only the batches the build compiles: a target taken out of unity builds
    # leaves its old batch files behind.
    with open(os.path.join(build, "build.ninja")) as f:
        compiled = set(re.findall(r"(\S*/Unity/unity_\d+_(?:c|cxx)\.(?:c|cxx))\b(?!\.o)", f.read()))
    batches = [
        u
        for u in glob.glob(os.path.join(build, "**", "Unity", "unity_*"), recursive=True)
        if u.endswith((".c", ".cxx")) and (u in compiled or os.path.abspath(u) in compiled)
    ]
    build_abs = os.path.abspath(build) + os.sep
    problems = []
    for unit in sorted(batches):
        with open(unit) as f:
            # Generated files (Qt's moc and rcc) are left out.
            files = [i for i in INCLUDE.findall(f.read()) if not i.startswith(build_abs)]
        if len(files) > 1:
            problems += check_batch(files)
    exempt = set()
    if len(sys.argv) > 2:
        with open(sys.argv[2]) as f:
            exempt = {l.strip() for l in f if l.strip() and not l.startswith("#")}
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__))) + os.sep
    problems = [p for p in set(problems) if p.split(":")[0].replace(root, "") not in exempt]
    for p in sorted(problems):
        print(p.replace(root, ""))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
