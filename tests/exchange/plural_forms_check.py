#!/usr/bin/env python3
"""Evaluates Plural-Forms headers as gettext does (Python's gettext.c2py)
and compares each with the forms expected for n = 0, 1, 2, ...

Input: one line per language, tab-separated: the language, the header
("nplurals=N; plural=EXPR;") and the expected msgstr index of each n,
comma-separated. Prints the first n that differs per language and exits 1
when one does."""
import gettext
import re
import sys

bad = 0
with open(sys.argv[1], encoding="utf-8") as cases:
    for line in cases:
        language, header, expected = line.rstrip("\n").split("\t")
        nplurals = int(re.search(r"nplurals=(\d+)", header).group(1))
        expression = re.search(r"plural=(.*);", header).group(1)
        # c2py reads "!" as Python's "not", which binds looser than C's "!":
        # "!n % 10 == 1" is "not (n % 10 == 1)" here and "(!n) % 10 == 1" to
        # gettext. Only a "!" before a parenthesis means the same to both.
        if re.search(r"!(?![=(])", expression):
            print(language, header, "has a '!' whose operand is not parenthesized")
            bad += 1
            continue
        plural = gettext.c2py(expression)
        for n, index in enumerate(expected.split(",")):
            if plural(n) != int(index) or plural(n) >= nplurals:
                print(language, header, "n =", n, "gives", plural(n), "not", index)
                bad += 1
                break
sys.exit(1 if bad else 0)
