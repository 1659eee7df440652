#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy once over every C++ file of
# the tree, JOBS files at a time (default: all cores), and prints the
# findings, then their count per check and per folder. Exit status 1 when
# there is any finding (or a file does not compile), else 0. Further
# arguments are regular expressions that pick files by path:
# scripts/tidy.sh 4 /tools/ checks only the tool's files.
#
# The compile commands come from the two clang builds, which it builds
# first when they are not up to date (CI has built them already): `tsan`
# holds the libraries, the tool, the tests and the benchmarks, `fuzz` the
# fuzz targets. Each file is checked once, with the first build's flags.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${1:-$(nproc)}"
picked=("${@:2}")
bash scripts/setup.sh --tests
presets=(tsan fuzz)
for preset in "${presets[@]}"; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

root="$PWD"
out=build/tidy
mkdir -p "$out"
# One database over both builds, holding only the tree's own files.
python3 - "$root" "$out/compile_commands.json" "${presets[@]/#/build/}" <<'EOF'
import json, os, sys
root, target, builds = sys.argv[1], sys.argv[2], sys.argv[3:]
seen, merged = set(), []
for build in builds:
    with open(os.path.join(build, "compile_commands.json")) as f:
        for entry in json.load(f):
            path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
            inside = os.path.relpath(path, root)
            if inside.startswith(("..", "build" + os.sep)) or path in seen:
                continue
            seen.add(path)
            merged.append(entry)
with open(target + ".tmp", "w") as f:
    json.dump(merged, f, indent=1)
os.replace(target + ".tmp", target)
print(f"tidy: {len(merged)} files from {', '.join(builds)}")
EOF

# Headers are checked where the tree's own files include them; a finding in
# a header shows once per file that includes it, so findings are counted once.
folders='include|Source|utilities|resource|platform|tools|tests|bench|fuzz'
status=0
run-clang-tidy -quiet -j "$jobs" -p "$out" -header-filter="^$root/($folders)/" \
  "${picked[@]}" >"$out/raw.log" 2>"$out/stderr.log" || status=$?
sed 's/\x1b\[[0-9;]*m//g' "$out/raw.log" | grep -v '^clang-tidy-[0-9]* ' >"$out/findings.log" || true
grep -vE '^[0-9]+ (warnings?|errors?)( and [0-9]+ errors?)? generated\.$|^Suppressed [0-9]+ warnings|^Use -header-filter|^Error while processing' \
  "$out/stderr.log" >&2 || true
cat "$out/findings.log"

grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error): .*\[[a-z0-9.,-]+\]$' "$out/findings.log" |
  sort -u >"$out/unique.log" || true
count=$(wc -l <"$out/unique.log")
echo "tidy: $count findings"
if [ "$count" -gt 0 ]; then
  echo "tidy: per check"
  grep -oE '\[[a-z0-9.,-]+\]$' "$out/unique.log" | tr -d '[]' | sort | uniq -c | sort -rn
  echo "tidy: per folder"
  sed "s|^$root/||" "$out/unique.log" | cut -d/ -f1 | sort | uniq -c | sort -rn
  exit 1
fi
if [ "$status" -ne 0 ]; then
  echo "tidy: clang-tidy failed (status $status)" >&2
  exit 1
fi
