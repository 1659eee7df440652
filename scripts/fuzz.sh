#!/usr/bin/env bash
# Builds the libFuzzer targets and fuzzes TARGET for SECONDS (default 60) on
# JOBS parallel workers (default 1); TARGET is "read" (fuzz/FuzzRead.cpp),
# "reads" (fuzz/FuzzReads.cpp) or "all" (the default: each in turn, each for
# SECONDS). Each target starts from its seed corpus and kept regression
# inputs; new inputs go to fuzz-out/corpus-TARGET, crashes to
# fuzz-out/TARGET-*. Longer runs: scripts/fuzz.sh 3600 4 reads
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
jobs="${2:-1}"
target="${3:-all}"
case "$target" in
  read) targets=(read) ;;
  reads) targets=(reads) ;;
  all) targets=(read reads) ;;
  *) echo "fuzz.sh: TARGET is read, reads or all, not '$target'" >&2; exit 2 ;;
esac
bash scripts/setup.sh --tests
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

for name in "${targets[@]}"; do
  fuzzer="build/fuzz/fuzz/orv_fuzz_$name"
  if [ "$name" = read ]; then
    kept=(fuzz/seeds fuzz/regressions)
  else
    # The single-file inputs are good single reads for this target too.
    kept=(fuzz/seeds-reads fuzz/regressions-reads fuzz/seeds fuzz/regressions)
  fi
  corpus="fuzz-out/corpus-$name"
  mkdir -p "$corpus"
  echo "== orv_fuzz_$name: ${seconds}s on $jobs worker(s)"

  # Every kept input first: each once, with no mutation.
  "$fuzzer" -runs=0 "${kept[@]}"

  fork=()
  if [ "$jobs" -gt 1 ]; then fork=(-fork="$jobs"); fi
  "$fuzzer" "${fork[@]}" -dict=fuzz/xml.dict -max_len=8192 -max_total_time="$seconds" \
    -artifact_prefix="fuzz-out/$name-" -print_final_stats=1 "$corpus" "${kept[@]}"
done
