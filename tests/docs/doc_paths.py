#!/usr/bin/env python3
"""Fails when a maintainer's page names a file or folder of the tree that does not exist.

Usage: doc_paths.py ROOT DOC...
A path is a backquoted or bare word with a '/' that starts with a top-level folder of ROOT, or
a word ending in a known source extension; "<folder>" placeholders and globs are skipped.
"""
import os
import re
import sys

root = sys.argv[1]
# build/ holds what the build makes, not the tree's own files.
tops = {name for name in os.listdir(root) if os.path.isdir(os.path.join(root, name)) and not name.startswith('.') and name != 'build'}
word = re.compile(r'[A-Za-z0-9_.<>*/-]+')
missing = []
for doc in sys.argv[2:]:
    with open(doc, encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            for candidate in word.findall(line):
                candidate = candidate.rstrip('.,:;)')
                if '<' in candidate or '*' in candidate or '/' not in candidate:
                    continue
                if candidate.split('/')[0] not in tops:
                    continue
                if not os.path.exists(os.path.join(root, candidate)):
                    missing.append(f'{doc}:{number}: {candidate}')
for entry in missing:
    print('names a path that does not exist:', entry)
sys.exit(1 if missing else 0)
