#!/usr/bin/env bash
# Installs what is missing for building the tool (none of the test-only
# packages), builds orv-localize alone (the `tool` preset) and looks texts up
# in the bundled examples (one folder per language, as a host lays them out),
# then checks them, compares the languages and exports one for translators.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset tool >/dev/null
cmake --build --preset tool --target orv-localize >/dev/null
tool=build/tool/tools/orv-localize

for language in en de fr; do
  echo "== $language"
  for key in Ok Cancel SaveChanges FileNotFound; do
    printf '  Dialogs %-13s %s\n' "$key" "$("$tool" get --dir "examples/$language" Dialogs "$key")"
  done
  printf '  Menu    %-13s %s\n' File "$("$tool" get --dir "examples/$language" Menu File)"
done
echo "== missing key with a fallback (fr has no FileNotFound)"
"$tool" get --dir examples/fr Dialogs FileNotFound --fallback "Le fichier %1 est introuvable."
echo "== does en have Dialogs/Save?"
if "$tool" has --dir examples/en Dialogs Save; then echo "  yes"; else echo "  no"; fi
echo "== check of every example file"
"$tool" check --dir examples
echo "== every language held against en (exit status 1: gaps found)"
status=0
"$tool" compare --dir examples --reference en || status=$?
[ "$status" -le 1 ] || exit "$status"
echo "== fr handed to translators as XLIFF 1.2 (first unit)"
xliff=$("$tool" export --dir examples --reference en --language fr --format xliff)
sed -n '/<trans-unit/,/<\/trans-unit>/{p;/<\/trans-unit>/q}' <<<"$xliff"
