#!/usr/bin/env bash
# Installs what is missing, then configures, builds and runs the whole test
# suite with one CMake preset: `ci` (warnings are errors) under CI, else
# `debug`; a preset name as the first argument overrides.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --tests
preset="${1:-${CI:+ci}}"
preset="${preset:-debug}"
cmake --workflow --preset "$preset"
