#!/usr/bin/env bash
# Builds the benchmarks (release), runs them and writes the report with its
# ratios to docs/benchmarks.md. Extra arguments go to the benchmark
# binary, e.g. --benchmark_filter=Lookup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
cmake --preset release >/dev/null
cmake --build --preset release --target orv_bench orv_command_bench orv-localize
mkdir -p docs build/release/bench
# The machine's speed may drift while the suite runs, so every benchmark runs
# several times, in an order shuffled across all of them, and the report takes
# medians: a ratio then compares figures taken over the same stretch of time.
build/release/bench/orv_bench --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" \
  --benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out=build/release/bench/run.json --benchmark_out_format=json "$@"
# Every command on one large file, against dump (the tool's own rooms).
build/release/bench/orv_command_bench --benchmark_min_time="${BENCH_MIN_TIME:-0.2}" \
  --benchmark_repetitions="${BENCH_REPETITIONS:-5}" --benchmark_enable_random_interleaving=true \
  --benchmark_report_aggregates_only=true \
  --benchmark_out=build/release/bench/commands.json --benchmark_out_format=json
# compare and check on one core and on eight, through the tool's command line
# (ORV_BENCH_SCALING=0 skips it; ORV_SCALING_CORES picks the eight cores).
if [ "${ORV_BENCH_SCALING:-1}" != 0 ]; then
  python3 bench/scaling.py build/release/tools/orv-localize build/release/bench/scaling.json
fi
python3 bench/report.py build/release/bench/run.json docs/benchmarks.md \
  build/release/bench/commands.json
