#!/usr/bin/env bash
# Times `orv-localize check` and `compare` over a generated root of 200
# languages x 10,000 entries at -j1, -j2, -j4 and -j8 (best of 3) and prints
# the speedups. The root is generated once into build/scale-bench/ (about
# 190 MB) and kept for the next run. Extra arguments go to bench/scale.py,
# e.g. --jobs 1,8 --rounds 5. Pin the run to 8 cores with
#   taskset -c 0-7 scripts/bench-scale.sh
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset release >/dev/null
cmake --build --preset release --target orv-localize
python3 bench/scale.py build/release/tools/orv-localize build/scale-bench/tree "$@"
