#!/usr/bin/env bash
# Builds the benchmarks (release), runs them once and writes the report with
# its ratios to docs/benchmarks.md. Extra arguments go to the benchmark
# binary, e.g. --benchmark_filter=Lookup.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset release >/dev/null
cmake --build --preset release --target orv_bench
mkdir -p docs build/release/bench
build/release/bench/orv_bench --benchmark_min_time="${BENCH_MIN_TIME:-0.5}" \
  --benchmark_out=build/release/bench/run.json --benchmark_out_format=json "$@"
python3 bench/report.py build/release/bench/run.json docs/benchmarks.md
