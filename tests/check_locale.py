#!/usr/bin/env python3
"""Checks the English locale file against the code that uses it.

Every "lsk_..." key named in the program's sources must exist in
Annexes/locale/ls_EN.txt, and where the key's text is used as a printf format
(getLS("key", ...) as the first argument of a call, followed by arguments) the
number of placeholders must equal the number of arguments passed.
"""
import os
import re
import sys

LAYERS = ["toolkit", "core", "model", "io", "analyses", "gui", "video"]
CONVERSION = re.compile(r"%(?:%|[-+ #0]*(?:\*|\d+)?(?:\.(?:\*|\d+))?(?:hh|h|ll|l|L|z|j|t)?[diouxXeEfFgGaAcspn])")


def read_locale(path):
    with open(path, "rb") as f:
        data = f.read().decode("latin-1")
    pos = 0

    def token(open_c, close_c):
        nonlocal pos
        start = data.find(open_c, pos)
        if start < 0:
            return None
        end = data.find(close_c, start + 1)
        if end < 0:
            end = len(data)
        pos = end + 1
        return data[start + 1:end]

    header = token("<", ">")
    if header is None or header.lower() != "bq-locale-strings":
        raise SystemExit("%s: first tag is not BQ-locale-strings" % path)
    strings = {}
    while True:
        key = token("<", ">")
        if key is None or len(key) < 3:
            break
        text = token("|", "|")
        if text is None or len(text) < 2:
            break
        strings.setdefault(key, text)
    return strings


def placeholders(text):
    return [m for m in CONVERSION.findall(text) if m != "%%"]


def strip_comments(src):
    src = re.sub(r"/\*.*?\*/", lambda m: " " * len(m.group(0)), src, flags=re.S)
    return re.sub(r"//[^\n]*", lambda m: " " * len(m.group(0)), src)


def skip_string(src, i):
    quote = src[i]
    i += 1
    while i < len(src) and src[i] != quote:
        i += 2 if src[i] == "\\" else 1
    return i + 1


def matching_paren(src, i):
    """Index just past the ')' matching the '(' at i."""
    depth = 0
    while i < len(src):
        c = src[i]
        if c in "\"'":
            i = skip_string(src, i)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(src)


def count_following_args(src, i):
    """After getLS(...) ends at i: the number of further arguments of the enclosing
    call, or None when the text is not used as the format of a call."""
    while i < len(src) and src[i].isspace():
        i += 1
    if i >= len(src):
        return None
    if src[i] == ")":
        return 0
    if src[i] != ",":
        return None
    count, depth, j = 1, 0, i + 1
    while j < len(src):
        c = src[j]
        if c in "\"'":
            j = skip_string(src, j)
            continue
        if c in "([{":
            depth += 1
        elif c in ")]}":
            if depth == 0:
                return count
            depth -= 1
        elif c == "," and depth == 0:
            count += 1
        j += 1
    return None


def main(root):
    strings = read_locale(os.path.join(root, "Annexes", "locale", "ls_EN.txt"))
    failures = []
    uses = 0
    key_literal = re.compile(r'"(lsk_[A-Za-z0-9_]+)"')
    call = re.compile(r'getLS\s*\(\s*"(lsk_[A-Za-z0-9_]+)"')
    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".c")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="latin-1") as f:
                    src = strip_comments(f.read())
                rel = os.path.relpath(path, root)
                for m in key_literal.finditer(src):
                    uses += 1
                    if m.group(1) not in strings:
                        line = src.count("\n", 0, m.start()) + 1
                        failures.append("%s:%d: key %s is missing from ls_EN.txt" % (rel, line, m.group(1)))
                for m in call.finditer(src):
                    key = m.group(1)
                    if key not in strings:
                        continue
                    end = matching_paren(src, src.index("(", m.start()))
                    args = count_following_args(src, end)
                    if args is None:
                        continue
                    wanted = len(placeholders(strings[key]))
                    if wanted != args:
                        line = src.count("\n", 0, m.start()) + 1
                        failures.append("%s:%d: %s has %d placeholder(s) but the call passes %d argument(s)"
                                        % (rel, line, key, wanted, args))
    for f in failures:
        print(f)
    print("%d locale key uses checked against %d strings" % (uses, len(strings)))
    print("%d problem(s)" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")))
