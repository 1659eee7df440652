#!/usr/bin/env python3
"""How `orv-localize compare` and `check` scale with cores.

Generates a tree of 200 languages x 10,000 entries (10 files of 1,000 each,
the reference "en" among them), then times each command pinned to one core
with --jobs 1 and to eight with --jobs 8 (taskset), several rounds
alternating, and writes the medians and their ratio as JSON. The tool is
driven as users drive it, through its command line, so this needs nothing
of its code.

usage: scaling.py TOOL OUT.json [--cores 0-7] [--rounds 3] [--dir FOLDER]
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

LANGUAGES = 200
FILES = 10
ENTRIES_PER_FILE = 1000


def language_names():
    names = ["en"]
    letters = "abcdefghijklmnopqrstuvwxyz"
    for a in letters:
        for b in letters:
            if len(names) == LANGUAGES:
                return names
            if a + b != "en":
                names.append(a + b)
    return names


def generate(root: Path) -> None:
    for number, language in enumerate(language_names()):
        folder = root / language
        folder.mkdir(parents=True)
        word = "Text" if language == "en" else f"Text{number}"
        for f in range(FILES):
            lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Localization>", "  <Entries>"]
            for e in range(ENTRIES_PER_FILE):
                lines.append(f'    <String Id="area{f}.part{e % 7}.name{e}">{word} {{0}} of {e}: '
                             f'%s and more words here</String>')
            lines += ["  </Entries>", "</Localization>", ""]
            (folder / f"File{f}.localize").write_text("\n".join(lines), encoding="utf-8")


def first_core(cores: str) -> str:
    return cores.split(",")[0].split("-")[0]


def timed(command, cores):
    start = time.perf_counter()
    done = subprocess.run(["taskset", "-c", cores] + command, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL)
    elapsed = time.perf_counter() - start
    if done.returncode not in (0, 1):
        sys.exit(f"failed ({done.returncode}): {' '.join(command)}")
    return elapsed


def main() -> None:
    parser = argparse.ArgumentParser()
    parser.add_argument("tool")
    parser.add_argument("out")
    parser.add_argument("--cores", default=os.environ.get("ORV_SCALING_CORES", "0-7"))
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--dir", help="where to generate the tree (removed afterwards)")
    args = parser.parse_args()

    scratch = Path(tempfile.mkdtemp(prefix="orv-scaling-", dir=args.dir))
    try:
        generate(scratch)
        commands = {
            "compare": [args.tool, "compare", "--dir", str(scratch), "-r", "en"],
            "check": [args.tool, "check", "--dir", str(scratch)],
        }
        one = first_core(args.cores)
        times = {name: {"1": [], "8": []} for name in commands}
        for _ in range(args.rounds):
            for name, command in commands.items():
                times[name]["1"].append(timed(command + ["--jobs", "1"], one))
                times[name]["8"].append(timed(command + ["--jobs", "8"], args.cores))
        result = {"languages": LANGUAGES, "entries_per_language": FILES * ENTRIES_PER_FILE,
                  "cores": args.cores, "rounds": args.rounds, "commands": {}}
        for name, by in times.items():
            m1, m8 = statistics.median(by["1"]), statistics.median(by["8"])
            result["commands"][name] = {"seconds_1": m1, "seconds_8": m8, "speedup": m1 / m8}
        text = json.dumps(result, indent=2) + "\n"
        temporary = Path(args.out).with_suffix(".tmp")
        temporary.write_text(text)
        temporary.replace(args.out)
        print(text, end="")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
