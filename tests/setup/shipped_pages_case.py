#!/usr/bin/env python3
"""Puts the pages the setup program ships into a case file's setup, so that its cases run the
shipped pages as an installed site has them.

    shipped_pages_case.py template.case setup/system_pages out.case

Every page and configuration file of the shipped private tree becomes a "--- file private/..."
section right after the template's "=== setup" line."""
import os
import sys


def shipped_files(pages):
    private = os.path.join(pages, "private")
    for folder, _, names in sorted(os.walk(private)):
        for name in sorted(names):
            if name.endswith((".html", ".conf")):
                path = os.path.join(folder, name)
                yield os.path.relpath(path, pages), open(path, encoding="utf-8").read()


def main():
    template, pages, out = sys.argv[1:4]
    sections = []
    for name, text in shipped_files(pages):
        for line in text.split("\n"):
            if line.startswith(("--- ", "=== ")):
                sys.exit("%s: a line reads as a case section: %s" % (name, line))
        sections.append("--- file %s%s\n%s" % (name, "" if text.endswith("\n") else " noeol",
                                                  text if text.endswith("\n") else text + "\n"))
    lines = open(template, encoding="utf-8").read().split("\n")
    if "=== setup" not in lines:
        sys.exit("%s has no setup" % template)
    at = lines.index("=== setup") + 1
    text = "\n".join(lines[:at]) + "\n" + "".join(sections) + "\n".join(lines[at:])
    open(out, "w", encoding="utf-8").write(text)


main()
