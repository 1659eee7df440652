#!/usr/bin/env python3
"""Reads an XLIFF 1.2 file with the translate-toolkit's PO-XLIFF reader and
prints each plural unit as JSON, one object per line: its forms' sources and
targets, as PO editors fed from XLIFF see them."""
import json
import sys

from translate.storage import poxliff

with open(sys.argv[1], "rb") as stream:
    store = poxliff.PoXliffFile.parsefile(stream)
for unit in store.units:
    if unit.hasplural():
        print(json.dumps({"sources": [str(s) for s in unit.source.strings],
                          "targets": [str(s) for s in unit.target.strings]}, ensure_ascii=True))
