#!/usr/bin/env python3
"""Fails when a maintainer's page names a file or folder of the tree that does not exist, or a
function or type that the file it names beside it does not define.

Usage: doc_paths.py ROOT DOC...
A path is a backquoted or bare word with a '/' that starts with a top-level folder of ROOT, or
a word ending in a known source extension; "<folder>" placeholders and globs are skipped.
A name beside a path is a backquoted word followed by the path in parentheses, "`Name` (dir/file.cpp)",
or one with the path after it within the parentheses, "(`Name`, dir/file.cpp)". A .cpp or .y file
must define the name (a function body or a type); a header may declare it, or declare it as a
member or variable.
"""
import os
import re
import sys

root = sys.argv[1]
# build/ holds what the build makes, not the tree's own files.
tops = {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name)) and not name.startswith('.') and name != 'build'}
word = re.compile(r'[A-Za-z0-9_.<>*/-]+')
source = r'([a-z_]+/[A-Za-z0-9_./-]*\.(?:cpp|h|y))'
name_beside_path = [
    re.compile(r'`([A-Za-z_][A-Za-z0-9_]*)(?:\(\))?\*?`\s*\(' + source),
    re.compile(r'\(`([A-Za-z_][A-Za-z0-9_]*)(?:\(\))?\*?`,\s*' + source),
]


def without_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: re.sub(r'[^\n]', ' ', m.group(0)), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def defines(path, name):
    """True when the file at `path` defines `name`: a function whose parameter list, begun on a
    line that starts at the file's level, ends in a body (or, in a header, in a declaration),
    or a struct, class, enum or alias of that name."""
    with open(path, encoding='utf-8', errors='replace') as f:
        text = without_comments(f.read())
    header = path.endswith('.h')
    kind = r'(?:struct|class|union|enum(?:\s+class)?)\s+(?:\[\[[^\]]*\]\]\s*)?'
    if re.search(r'\b' + kind + re.escape(name) + r'\b[^;(]*\{', text):
        return True
    if re.search(r'\busing\s+' + re.escape(name) + r'\s*=', text):
        return True
    # A header's member or variable: a type, the name, then its end or its first value.
    if header and re.search(r'^[ \t]*[A-Za-z_][A-Za-z0-9_:<>, ]*[ \t*&]+' + re.escape(name) + r'\s*(?:;|=(?!=)|\{)', text, re.M):
        return True
    for match in re.finditer(r'(?<![A-Za-z0-9_.>])' + re.escape(name) + r'\s*\(', text):
        line_start = text.rfind('\n', 0, match.start()) + 1
        if text[line_start:line_start + 1] in (' ', '\t', '#', ''):
            continue
        rest = text[match.end():]
        end = re.search(r'[;{]', rest)
        if end and (rest[end.start()] == '{' or header):
            return True
    return False


missing = []
for doc in sys.argv[2:]:
    with open(doc, encoding='utf-8') as f:
        lines = f.readlines()
    for number, line in enumerate(lines, 1):
        for candidate in word.findall(line):
            candidate = candidate.rstrip('.,:;)')
            if '<' in candidate or '*' in candidate or '/' not in candidate:
                continue
            if candidate.split('/')[0] not in tops:
                continue
            if not os.path.exists(os.path.join(root, candidate)):
                missing.append(f'names a path that does not exist: {doc}:{number}: {candidate}')
    # A name and its path may stand on two lines.
    text = ''.join(lines)
    for pattern in name_beside_path:
        for match in pattern.finditer(text):
            name, path = match.group(1), match.group(2)
            full = os.path.join(root, path)
            number = text.count('\n', 0, match.start()) + 1
            if os.path.isfile(full) and not defines(full, name):
                missing.append(f'names a function or type its file does not define: {doc}:{number}: {name} ({path})')
for entry in missing:
    print(entry)
sys.exit(1 if missing else 0)
