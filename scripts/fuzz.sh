#!/usr/bin/env bash
# Builds the libFuzzer targets and fuzzes TARGET for SECONDS (default 60) on
# JOBS parallel workers (default 1); TARGET is "read" (fuzz/FuzzRead.cpp),
# "reads" (fuzz/FuzzReads.cpp), one of the exchange readers "xliff12",
# "xliff20", "po" (fuzz/FuzzExchange.cpp, through import --dry-run) or "all"
# (the default: each in turn, read and reads for SECONDS, each exchange
# reader for a third of it, at least 10 s). Each target starts from its seed corpus and kept regression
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
  xliff12 | xliff20 | po) targets=("$target") ;;
  all) targets=(read reads xliff12 xliff20 po) ;;
  *) echo "fuzz.sh: TARGET is read, reads, xliff12, xliff20, po or all, not '$target'" >&2; exit 2 ;;
esac
bash scripts/setup.sh --tests
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

# libgettextpo keeps some of what it allocates for a PO file: its leaks, not ours.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

for name in "${targets[@]}"; do
  fuzzer="build/fuzz/fuzz/orv_fuzz_$name"
  time="$seconds"
  if [ "$name" = read ]; then
    kept=(fuzz/seeds fuzz/regressions)
  elif [ -d "fuzz/seeds-$name" ]; then
    kept=("fuzz/seeds-$name")
    if [ -d "fuzz/regressions-$name" ]; then kept+=("fuzz/regressions-$name"); fi
    # Beside the two older targets, CI fuzzes each reader for a shorter time.
    if [ "$target" = all ]; then time=$(( seconds / 3 > 10 ? seconds / 3 : 10 )); fi
  else
    # The single-file inputs are good single reads for this target too.
    kept=(fuzz/seeds-reads fuzz/regressions-reads fuzz/seeds fuzz/regressions)
  fi
  corpus="fuzz-out/corpus-$name"
  mkdir -p "$corpus"
  echo "== orv_fuzz_$name: ${time}s on $jobs worker(s)"

  # Every kept input first: each once, with no mutation.
  "$fuzzer" -runs=0 "${kept[@]}"

  fork=()
  if [ "$jobs" -gt 1 ]; then fork=(-fork="$jobs"); fi
  "$fuzzer" "${fork[@]}" -dict=fuzz/xml.dict -max_len=8192 -max_total_time="$time" \
    -artifact_prefix="fuzz-out/$name-" -print_final_stats=1 "$corpus" "${kept[@]}"
done
