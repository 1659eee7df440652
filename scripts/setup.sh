#!/usr/bin/env bash
# Installs the Debian packages this project needs, running apt-get only for
# what is missing. `setup.sh` installs what building the libraries and the
# orv-localize tool takes; `setup.sh --tests` adds what the tests, the
# sanitizer and clang builds, clang-tidy, fuzzing and the benchmarks take.
# Works as root, through sudo when not root, and otherwise prints the command
# to run and stops.
set -euo pipefail

packages=(
  cmake ninja-build g++
  libpugixml-dev libboost-dev libicu-dev
  libcli11-dev nlohmann-json3-dev libxml2-dev libgettextpo-dev libtomlplusplus-dev
)
tests=false
case "${1:-}" in
  "") ;;
  --tests)
    tests=true
    packages+=(
      libgtest-dev libgmock-dev libbenchmark-dev
      clang libclang-rt-dev clang-tidy
      gettext locales python3 translate-toolkit chromium
    )
    # npm installs the SARIF validator; a Node.js that brings its own npm is fine.
    command -v npm >/dev/null 2>&1 || packages+=(npm)
    ;;
  *) echo "setup: the only option is --tests, not '$1'" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# The test suite checks SARIF output with Microsoft's validator, from npm,
# kept in build/npm beside the builds.
install_sarif_validator() {
  [ "$tests" = true ] || return 0
  local prefix
  prefix="$(dirname "$0")/../build/npm"
  if [ ! -x "$prefix/node_modules/.bin/sarif-multitool" ]; then
    echo "setup: installing @microsoft/sarif-multitool into build/npm"
    mkdir -p "$prefix"
    npm install --prefix "$prefix" --no-audit --no-fund --silent @microsoft/sarif-multitool
  fi
}

if [ ${#missing[@]} -eq 0 ]; then
  install_sarif_validator
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1; then
  run=(sudo)
else
  echo "setup: these packages are missing: ${missing[*]}" >&2
  echo "setup: install them as root with:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${run[@]}" apt-get update -qq
"${run[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_sarif_validator
