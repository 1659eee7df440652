#!/usr/bin/env bash
# Builds the libFuzzer target and fuzzes XmlDocument::read for SECONDS
# (default 60) on JOBS parallel workers (default 1), starting from the seed
# corpus and the kept regression inputs. New inputs go to fuzz-out/corpus,
# crashes to fuzz-out/. Longer runs: scripts/fuzz.sh 3600 4
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
fuzzer=build/fuzz/fuzz/orv_fuzz_read
mkdir -p fuzz-out/corpus

# Every kept input first: each once, with no mutation.
"$fuzzer" -runs=0 fuzz/seeds fuzz/regressions

fork=()
if [ "$jobs" -gt 1 ]; then fork=(-fork="$jobs"); fi
"$fuzzer" "${fork[@]}" -dict=fuzz/xml.dict -max_len=8192 -max_total_time="$seconds" \
  -artifact_prefix=fuzz-out/ -print_final_stats=1 fuzz-out/corpus fuzz/seeds fuzz/regressions
