#!/usr/bin/env python3
"""How `orv-localize check` and `compare` scale with threads.

Generates a root of LANGUAGES language folders beside the reference "en",
each with ENTRIES entries split over FILES files (texts with printf and
brace placeholders, a few plural messages, a few faults for compare to
find), then times both commands at each --jobs count, best of ROUNDS, and
prints the times and the speedups over -j1.

usage: scale.py TOOL ROOT [--languages N] [--entries N] [--files N]
                [--jobs 1,2,4,8] [--rounds 3]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import time

# Tags with CLDR plural rules of every shape: one/other, one/few/many/other,
# zero..other, other alone; regions make up the rest of the count.
BASES = ["de", "fr", "es", "it", "pt", "nl", "sv", "da", "nb", "fi", "pl", "cs", "sk", "ru",
         "uk", "hr", "sr", "sl", "lt", "lv", "et", "hu", "ro", "bg", "el", "tr", "ar", "he",
         "ja", "ko", "zh", "vi", "th", "id", "ms", "hi", "bn", "ta", "ga", "cy", "mt", "is"]
REGIONS = ["", "-AT", "-CH", "-BE", "-CA", "-BR", "-MX", "-US", "-GB", "-IN"]

WORDS = ("file folder window document page item message account setting device network "
         "server user group picture record report project task change update").split()
PLACEHOLDER_OR_WORD = re.compile(r"(\{[^}]*\}|%[0-9.$]*[a-z%])|([A-Za-z]+)")
VERBS = "Open Close Save Delete Copy Move Share Rename Print Restore Send Sync".split()


def language_tags(count):
    tags = []
    for region in REGIONS:
        for base in BASES:
            if len(tags) == count:
                return tags
            tags.append(base + region)
    for n in range(len(tags), count):  # beyond the table: private-use tags
        tags.append("x-l%03d" % n)
    return tags


def xml_escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def reference_texts(entries, rng):
    """(Id, text) pairs; every 50th entry is a plural message in two forms."""
    texts = []
    n = 0
    while len(texts) < entries:
        verb, word, other = rng.choice(VERBS), rng.choice(WORDS), rng.choice(WORDS)
        if n % 50 == 49 and len(texts) + 2 <= entries:
            base = "Area%d.%sSelected.%d" % (n % 97, word.capitalize(), n)
            texts.append((base + "#one", "%d " + word + " selected in {0}"))
            texts.append((base + "#other", "%d " + word + "s selected in {0}"))
        else:
            shape = n % 4
            text = [verb + " the " + word + " \"%1$s\" in %2$d " + other + "s",
                    verb + " {name} to the " + word + " of {owner}",
                    "The " + word + " could not be " + verb.lower() + "d: %s (%.2f%% done)",
                    verb + " every " + word + " below this " + other][shape]
            texts.append(("Area%d.%s%s.%d" % (n % 97, verb, word.capitalize(), n), text))
        n += 1
    return texts


def translate(text, language, rng):
    """A text that looks translated; now and then a dropped placeholder."""
    if rng.random() < 0.002:
        text = text.replace("%1$s", "").replace("{name}", "")
    # Words change, placeholders stay: "%1$s", "{name}" and "%.2f%%" are kept.
    words = lambda m: m.group(1) or m.group(2)[::-1].capitalize() + "\u00e9"
    return language + ": " + PLACEHOLDER_OR_WORD.sub(words, text)


def write_file(path, pairs):
    lines = ['<?xml version="1.0" encoding="utf-8"?>', "<Localization>", "  <Entries>"]
    for key, text in pairs:
        tag = "Plural" if "#" in key else "String"
        lines.append('    <%s Id="%s">%s</%s>' % (tag, xml_escape(key), xml_escape(text), tag))
    lines += ["  </Entries>", "</Localization>", ""]
    with open(path, "w", encoding="utf-8") as out:
        out.write("\n".join(lines))


def generate(root, languages, entries, files):
    stamp = os.path.join(root, ".generated")
    want = "%d %d %d\n" % (languages, entries, files)
    if os.path.exists(stamp) and open(stamp).read() == want:
        return
    shutil.rmtree(root, ignore_errors=True)
    rng = random.Random(21)
    texts = reference_texts(entries, rng)
    per_file = (len(texts) + files - 1) // files
    chunks = [texts[i:i + per_file] for i in range(0, len(texts), per_file)]
    for language in ["en"] + language_tags(languages):
        folder = os.path.join(root, language)
        os.makedirs(folder)
        for index, chunk in enumerate(chunks):
            pairs = chunk if language == "en" else [
                (key, translate(text, language, rng)) for key, text in chunk
                if rng.random() > 0.003]  # a few missing entries
            write_file(os.path.join(folder, "Screen%02d.localize" % index), pairs)
    with open(stamp, "w") as out:
        out.write(want)


def best_time(command, rounds):
    best = None
    for _ in range(rounds):
        start = time.perf_counter()
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        elapsed = time.perf_counter() - start
        if result.returncode not in (0, 1):
            sys.exit("failed (%d): %s" % (result.returncode, " ".join(command)))
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("tool")
    parser.add_argument("root")
    parser.add_argument("--languages", type=int, default=200)
    parser.add_argument("--entries", type=int, default=10000)
    parser.add_argument("--files", type=int, default=10)
    parser.add_argument("--jobs", default="1,2,4,8")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    generate(args.root, args.languages, args.entries, args.files)
    jobs = [int(j) for j in args.jobs.split(",")]
    commands = {
        "check": [args.tool, "check", "--dir", args.root],
        "compare": [args.tool, "compare", "--dir", args.root, "-r", "en"],
        "compare json": [args.tool, "compare", "--dir", args.root, "-r", "en", "--format", "json"],
    }
    print("%d languages x %d entries in %d files each; best of %d; load before: %s" %
          (args.languages, args.entries, args.files, args.rounds,
           " ".join("%.2f" % x for x in os.getloadavg())))
    print("| command | " + " | ".join("-j%d" % j for j in jobs) + " | " +
          " | ".join("speedup -j%d" % j for j in jobs[1:]) + " |")
    print("|---|" + "---:|" * (2 * len(jobs) - 1))
    for name, command in commands.items():
        times = [best_time(command + ["--jobs", str(j)], args.rounds) for j in jobs]
        print("| %s | " % name + " | ".join("%.2f s" % t for t in times) + " | " +
              " | ".join("%.2fx" % (times[0] / t) for t in times[1:]) + " |", flush=True)
    print("load after: %s" % " ".join("%.2f" % x for x in os.getloadavg()))


if __name__ == "__main__":
    main()
