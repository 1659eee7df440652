#!/bin/sh
# orv-localize where a redirection or the environment matters: output that
# cannot be written, a reader that goes away, a bad $ORV_LOCALIZATION_DIR,
# a folder without files; and the options whose effect shows only across
# runs or in the files written: short and long names, -o, import's flags,
# --config and the baselines.
# Usage: ToolOutputTest.sh TOOL EXAMPLES_DIR
tool=$1
examples=$2
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  echo "  stderr: $(cat "$work/err")"
  failures=$((failures + 1))
}

# expect NAME STATUS STDERR_TEXT: checks the status of the last run and that
# its standard error holds STDERR_TEXT (or is empty when that is "").
expect() {
  if [ "$status" != "$2" ]; then fail "$1: exit status $status, expected $2"; return; fi
  if [ -z "$3" ]; then
    if [ -s "$work/err" ]; then fail "$1: standard error is not empty"; fi
  elif ! grep -qF -- "$3" "$work/err"; then
    fail "$1: standard error does not hold: $3"
  fi
}

# Output that cannot be written: a full device, a closed descriptor.
full="cannot write standard output: No space left on device"
"$tool" dump --dir "$examples/en" Menu >/dev/full 2>"$work/err"; status=$?
expect "dump to a full device" 2 "$full"
"$tool" dump --dir "$examples/en" Menu --format json >/dev/full 2>"$work/err"; status=$?
expect "dump json to a full device" 2 "$full"
"$tool" check --dir "$examples" >/dev/full 2>"$work/err"; status=$?
expect "check to a full device" 2 "$full"
"$tool" check --dir "$examples" --format json >/dev/full 2>"$work/err"; status=$?
expect "check json to a full device" 2 "$full"
"$tool" get --dir "$examples/en" Menu About >/dev/full 2>"$work/err"; status=$?
expect "get to a full device" 2 "$full"
"$tool" compare --dir "$examples" --reference en >/dev/full 2>"$work/err"; status=$?
expect "compare to a full device" 2 "$full"
"$tool" export --dir "$examples" --reference en --language de >/dev/full 2>"$work/err"; status=$?
expect "export to a full device" 2 "$full"
"$tool" --help >/dev/full 2>"$work/err"; status=$?
expect "help to a full device" 2 "$full"
for command in "get --dir $examples/en Menu About" "dump --dir $examples/en Menu" \
               "check --dir $examples"; do
  # shellcheck disable=SC2086  # the words of the command are meant to split
  "$tool" $command >&- 2>"$work/err"; status=$?
  expect "$command with standard output closed" 2 "cannot write standard output"
done

# A reader that stops early: as quiet as a default SIGPIPE, also when the
# signal is ignored (the write then fails with EPIPE instead).
awk 'BEGIN { print "<L><Entries>"
             for (i = 0; i < 100000; i++) printf "<S Id=\"k%d\">text %d</S>\n", i, i
             print "</Entries></L>" }' >"$work/Big.localize"
{ "$tool" dump --dir "$work" Big 2>"$work/err"; echo $? >"$work/status"; } | head -c 1 >/dev/null
status=$(cat "$work/status")
expect "dump into a closed pipe" 141 ""
( trap '' PIPE
  { "$tool" dump --dir "$work" Big 2>"$work/err"; echo $? >"$work/status"; } |
    head -c 1 >/dev/null )
status=$(cat "$work/status")
expect "dump into a closed pipe with SIGPIPE ignored" 141 ""

# An empty -o names no file: bad use, not standard output or a failed rename.
"$tool" compare --dir "$examples" --reference en -o "" >"$work/out" 2>"$work/err"; status=$?
expect "compare -o \"\"" 2 "--output: an empty name"
[ -s "$work/out" ] && fail "compare -o \"\" wrote to standard output"
"$tool" export --dir "$examples" --reference en --language de -o "" >"$work/out" 2>"$work/err"
status=$?
expect "export -o \"\"" 2 "--output: an empty name"

# -o FILE (--output FILE) writes there what standard output would get, and
# nothing to standard output.
for command in "check --dir $examples --format json" "compare --dir $examples -r en --format json" \
               "export --dir $examples -r en --language de"; do
  # shellcheck disable=SC2086  # the words of the command are meant to split
  "$tool" $command >"$work/expected" 2>/dev/null; want=$?
  for option in -o --output; do
    rm -f "$work/written"
    # shellcheck disable=SC2086
    "$tool" $command "$option" "$work/written" >"$work/out" 2>"$work/err"; status=$?
    [ "$status" = "$want" ] || fail "$command $option FILE: exit status $status, expected $want"
    [ -s "$work/out" ] && fail "$command $option FILE wrote to standard output"
    cmp -s "$work/written" "$work/expected" || fail "$command $option FILE: not what standard output gets"
  done
done

# The folder from the environment is named as such when it is wrong.
ORV_LOCALIZATION_DIR="$work/none" "$tool" get Dialogs Ok >/dev/null 2>"$work/err"; status=$?
expect "a bad \$ORV_LOCALIZATION_DIR" 2 "\$ORV_LOCALIZATION_DIR: not a folder: $work/none"
ORV_LOCALIZATION_DIR="$work/none" "$tool" --dir "$examples/de" get Dialogs Cancel \
  >"$work/out" 2>"$work/err"; status=$?
expect "--dir before the command wins over the environment" 0 ""
[ "$(cat "$work/out")" = "Abbrechen" ] || fail "--dir before the command: $(cat "$work/out")"

# Every command that reads the folder refuses a --dir that is not one (a
# missing path, a file), naming it, and does nothing else.
for command in "get Dialogs Ok" "has Dialogs Ok" "dump Dialogs" "check Dialogs" "compare -r en" \
               "export -r en --language de" "import --language de none.xlf" "accept -r en de"; do
  for dir in "$work/none" "$examples/en/Dialogs.localize"; do
    # shellcheck disable=SC2086  # the words of the command are meant to split
    "$tool" $command --dir "$dir" >"$work/out" 2>"$work/err"; status=$?
    expect "$command --dir $dir" 2 "orv-localize: --dir: not a folder: $dir"
    [ -s "$work/out" ] && fail "$command --dir $dir: $(cat "$work/out")"
  done
done

# Which folder wins: --dir after the command, else --dir before it, else
# the environment, else the current directory; an empty variable is unset.
ORV_LOCALIZATION_DIR="$examples/fr" "$tool" --dir "$examples/en" get --dir "$examples/de" \
  Dialogs Cancel >"$work/out" 2>"$work/err"; status=$?
expect "--dir after the command wins over the one before it" 0 ""
[ "$(cat "$work/out")" = "Abbrechen" ] || fail "--dir after the command: $(cat "$work/out")"
ORV_LOCALIZATION_DIR="$examples/de" "$tool" get Dialogs Cancel >"$work/out" 2>"$work/err"
status=$?
expect "the folder from the environment" 0 ""
[ "$(cat "$work/out")" = "Abbrechen" ] || fail "the environment's folder: $(cat "$work/out")"
( cd "$examples/de" && ORV_LOCALIZATION_DIR="" "$tool" get Dialogs Cancel ) >"$work/out" \
  2>"$work/err"; status=$?
expect "an empty \$ORV_LOCALIZATION_DIR is the current directory" 0 ""
[ "$(cat "$work/out")" = "Abbrechen" ] || fail "an empty variable: $(cat "$work/out")"
( cd "$examples/de" && env -u ORV_LOCALIZATION_DIR "$tool" has Dialogs Cancel ) 2>"$work/err"
status=$?
expect "no \$ORV_LOCALIZATION_DIR is the current directory" 0 ""

# Each short option is its long one: the same status and output, which is
# the right one.
fixtures=$(dirname "$0")/fixtures/compare
for pair in "get -d $examples/de -n -f FB Dialogs None|get --dir $examples/de --no-newline --fallback FB Dialogs None|FB" \
            "-d $examples/de get Dialogs Cancel|--dir $examples/de get Dialogs Cancel|Abbrechen" \
            "compare -d $fixtures -r en -j 2 --only missing-file ja|compare --dir $fixtures --reference en --jobs 2 --only missing-file ja|$fixtures/ja/Menu.localize: error: " \
            "check -d $examples/en -j 1 -o $work/short.txt|check --dir $examples/en --jobs 1 --output $work/long.txt|" \
            "export -d $examples -r en --language de|export --dir $examples --reference en --language de|<?xml"; do
  short=${pair%%|*}; rest=${pair#*|}; long=${rest%%|*}; start=${rest#*|}
  # shellcheck disable=SC2086  # the words are meant to split
  "$tool" $short >"$work/short" 2>"$work/err"; status=$?
  # shellcheck disable=SC2086
  "$tool" $long >"$work/long" 2>/dev/null; want=$?
  if [ "$status" != "$want" ] || [ "$status" = 2 ]; then
    fail "$short: exit status $status, $long: $want"
  fi
  cmp -s "$work/short" "$work/long" || fail "$short: not the output of $long"
  case $(cat "$work/short") in "$start"*) ;; *) fail "$short: output does not start with $start" ;; esac
done
if [ ! -s "$work/short.txt" ] || ! cmp -s "$work/short.txt" "$work/long.txt"; then
  fail "check -o: not the file --output writes"
fi
# -n leaves out the line end, and without it there is one.
"$tool" get -d "$examples/de" -n Dialogs Cancel >"$work/out"; printf 'Abbrechen' | cmp -s - "$work/out" ||
  fail "get -n: $(od -c "$work/out")"
"$tool" get -d "$examples/de" -f FB Dialogs Cancel >"$work/out"; printf 'Abbrechen\n' | cmp -s - "$work/out" ||
  fail "get -f of a key that is there: $(od -c "$work/out")"

# Standard error that cannot be written: a note the command had to give is
# lost, so the command cannot end as a success.
"$tool" get --dir "$examples/en" Mneu About >/dev/null 2>/dev/full; status=$?
[ "$status" = 2 ] || fail "a note to a full standard error: exit status $status, expected 2"
"$tool" get --dir "$examples/en" Mneu About >/dev/null 2>&-; status=$?
[ "$status" = 2 ] || fail "a note to a closed standard error: exit status $status, expected 2"
"$tool" frob >/dev/null 2>/dev/full; status=$?
[ "$status" = 2 ] || fail "bad use with a full standard error: exit status $status, expected 2"
# Nothing to say is no failure, and progress is for terminals only.
mkdir "$work/many"
for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25; do
  cp "$examples/de/Menu.localize" "$work/many/Menu$i.localize"
done
"$tool" check --dir "$work/many" >/dev/null 2>"$work/err"; status=$?
expect "check of many files with standard error not a terminal says nothing there" 0 ""
# On a terminal, standard error shows the progress; standard output being
# one does not.
if script -qec true /dev/null </dev/null >/dev/null 2>&1; then
  script -qec "\"$tool\" check --dir \"$work/many\" >/dev/null" /dev/null </dev/null >"$work/tty" 2>&1
  grep -q "checking 25/25 files" "$work/tty" || fail "check with standard error a terminal: $(cat "$work/tty")"
  script -qec "\"$tool\" check --dir \"$work/many\" 2>\"$work/err\"" /dev/null </dev/null >/dev/null 2>&1
  status=$?
  expect "check with standard output a terminal, standard error not" 0 ""
else
  echo "skipped: progress on a terminal (no script(1) from util-linux)"
fi
"$tool" get --dir "$examples/en" Menu About >/dev/null 2>/dev/full; status=$?
[ "$status" = 0 ] || fail "get with nothing to say on a full standard error: exit status $status"

# Every message is the program's own, CLI11's parse errors included, with
# the program's name (not the path it was run by) in usage.
"$tool" get Dialogs >/dev/null 2>"$work/err"; status=$?
expect "a missing argument" 2 "orv-localize: KEY is required; see orv-localize get --help"
# Each required argument and option is named when it is missing.
for pair in "get|FILE" "has|FILE" "dump|FILE" "has Dialogs|KEY" "export --language de|--reference" \
            "export -r en|--language" "import --language de|FILE" "import x.po|--language" \
            "accept de|--reference" "accept -r en|LANG"; do
  words=${pair%|*}
  # shellcheck disable=SC2086  # the words are meant to split
  "$tool" $words >/dev/null 2>"$work/err"; status=$?
  expect "$words" 2 "orv-localize: ${pair#*|} is required; see orv-localize ${words%% *} --help"
done
"$tool" frob >/dev/null 2>"$work/err"; status=$?
expect "an unknown command" 2 \
  "orv-localize: unknown command: frob (commands: get, has, check, dump, compare, export, import, accept); see"
# One command a time: a second one is bad use, and neither runs.
"$tool" has -d "$examples/de" Dialogs Save get Dialogs Cancel >"$work/out" 2>"$work/err"; status=$?
expect "two commands" 2 "orv-localize: The following arguments were not expected: "
[ -s "$work/out" ] && fail "two commands: $(cat "$work/out")"
"$tool" export --dir "$examples" -r en --language de --format xml >/dev/null 2>"$work/err"
status=$?
expect "a bad --format" 2 "orv-localize: --format: xml not in {xliff,xliff2,po}"
"$tool" --help >"$work/out" 2>"$work/err"; status=$?
expect "--help" 0 ""
grep -q "^Usage: orv-localize \[OPTIONS\]" "$work/out" || fail "usage: $(grep Usage "$work/out")"
"$tool" import --help >"$work/out" 2>"$work/err"; status=$?
grep -q "^Usage: orv-localize import \[OPTIONS\] FILE" "$work/out" ||
  fail "import usage: $(grep Usage "$work/out")"
# --help names each --format's default, the one used without --format.
for pair in "check text" "dump tsv" "compare text" "export xliff"; do
  command=${pair% *}; default=${pair#* }
  "$tool" "$command" --help >"$work/out" 2>"$work/err"; status=$?
  expect "$command --help" 0 ""
  grep -q -- "--format TEXT:{$default,[a-z0-9,]*}=$default\$" "$work/out" ||
    fail "$command --help: $(grep -e --format "$work/out")"
done
for words in "compare --dir $examples -r EN de" "compare --dir $examples -r en/ de/" \
             "export --dir $examples -r EN --language de --include-fragments" \
             "export --dir $examples --reference en/ --language DE/ --include-fragments"; do
  # shellcheck disable=SC2086  # the words are meant to split
  "$tool" $words >/dev/null 2>"$work/err"; status=$?
  case $words in compare*) want=1 ;; *) want=0 ;; esac  # de lacks an entry
  expect "$words: one rule for language folders" $want ""
done

# import writes what changed; --dry-run only says so. A unit whose source is
# no longer the reference's is stale: skipped, with exit status 1, unless
# --accept-stale. A unit in a state not accepted by default is skipped
# unless --accept-state names it (names separated by commas; an empty one
# between them is no name).
"$tool" export --dir "$examples" -r en --language de >"$work/de.xlf" 2>/dev/null
sed -e 's|>Abbrechen<|>Abbruch<|' -e 's|<source>Save</source>|<source>Save it</source>|' \
    -e 's|>Speichern<|>Sichern<|' \
    -e 's|<target state="translated">OK</target>|<target state="needs-review-translation">Okay</target>|' \
    "$work/de.xlf" >"$work/new.xlf"
for case in "|1|Abbruch Speichern OK" "--dry-run|1|Abbrechen Speichern OK" \
            "--accept-stale|0|Abbruch Sichern OK" "--accept-stale --dry-run|0|Abbrechen Speichern OK" \
            "--accept-state fuzzy,needs-review-translation|1|Abbruch Speichern Okay" \
            "--accept-state ,needs-review-translation,|1|Abbruch Speichern Okay" \
            "-r en --accept-stale --accept-state final,needs-review-translation|0|Abbruch Sichern Okay"; do
  flags=${case%%|*}; rest=${case#*|}; want=${rest%%|*}; texts=${rest#*|}
  rm -rf "$work/tree"; cp -R "$examples" "$work/tree"
  # shellcheck disable=SC2086  # the flags are meant to split
  "$tool" import --dir "$work/tree" --language de $flags "$work/new.xlf" >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = "$want" ] || fail "import $flags: exit status $status, expected $want"
  # shellcheck disable=SC2086  # one word per Id
  set -- $texts
  for id in Cancel Save Ok; do
    grep -qF "<String Id=\"$id\">$1</String>" "$work/tree/de/Dialogs.localize" ||
      fail "import $flags: $id is not $1: $(grep "Id=\"$id\"" "$work/tree/de/Dialogs.localize")"
    shift
  done
  case $flags in
    *--dry-run*) grep -q "^dry run: nothing written" "$work/out" || fail "import $flags: $(cat "$work/out")"
                 [ -e "$work/tree/de/translated-from.tsv" ] && fail "import $flags wrote translated-from.tsv" ;;
  esac
done

# --config FILE is read (its reference and severities); --write-baseline
# FILE records today's findings and --baseline FILE leaves them out.
printf 'reference = "en"\n[severity]\nplaceholder = "off"\nmissing-file = "off"\n' >"$work/rules.toml"
"$tool" compare --dir "$fixtures" --config "$work/rules.toml" ja >"$work/out" 2>"$work/err"; status=$?
expect "compare --config" 0 ""
grep -q "^compared 1 language with en: 0 errors, " "$work/out" || fail "compare --config: $(cat "$work/out")"
for command in "compare --dir $fixtures -r en ja" "check --dir $examples/en --strict"; do
  rm -f "$work/baseline"
  # shellcheck disable=SC2086  # the words are meant to split
  "$tool" $command --write-baseline "$work/baseline" >/dev/null 2>"$work/err"; status=$?
  expect "$command --write-baseline" 1 ""
  cp "$work/baseline" "$work/recorded" || fail "$command --write-baseline wrote no file"
  # shellcheck disable=SC2086
  "$tool" $command --baseline "$work/baseline" >/dev/null 2>"$work/err"; status=$?
  expect "$command --baseline" 0 ""
  cmp -s "$work/baseline" "$work/recorded" || fail "$command --baseline changed the baseline"
done

# A folder without any localization file: said, and a failure under --strict.
mkdir "$work/empty"
echo "not a localization file" >"$work/empty/notes.txt"
"$tool" check --dir "$work/empty" >/dev/null 2>"$work/err"; status=$?
expect "check of a folder without files" 0 "no .localize file below"
"$tool" check --strict --dir "$work/empty" >/dev/null 2>"$work/err"; status=$?
expect "check --strict of a folder without files" 1 "no .localize file below"

# What this process may not read answers as an empty file, and get, has
# and dump say why. Root reads everything: it runs these as nobody.
as_user=""
if [ "$(id -u)" -eq 0 ]; then
  as_user="setpriv --reuid=65534 --regid=65534 --clear-groups"
  command -v setpriv >/dev/null || as_user="skip"
  # The build may sit where nobody cannot reach it.
  [ "$as_user" != "skip" ] && ! $as_user "$tool" --version >/dev/null 2>&1 && as_user="skip"
  [ "$as_user" = "skip" ] && echo "skipped: files this user may not read (no way to run as nobody)"
fi
if [ "$as_user" != "skip" ]; then
  chmod 755 "$work"
  mkdir "$work/denied" "$work/locked"
  cp "$examples/en/Menu.localize" "$work/denied/Menu.localize"
  cp "$examples/en/Menu.localize" "$work/locked/Menu.localize"
  chmod 000 "$work/denied/Menu.localize" "$work/locked"
  for command in "get -n Menu File" "has Menu File" "dump Menu"; do
    # shellcheck disable=SC2086  # the words are meant to split
    $as_user "$tool" --dir "$work/denied" $command >/dev/null 2>"$work/err"
    status=$?
    case $command in has*) want=1 ;; *) want=0 ;; esac
    expect "$command of a file that may not be read" $want \
      "cannot read $work/denied/Menu.localize (Permission denied)"
    # shellcheck disable=SC2086
    $as_user "$tool" --dir "$work/locked" $command >/dev/null 2>"$work/err"
    status=$?
    expect "$command in a folder that may not be searched" $want \
      "no regular file $work/locked/Menu.localize (Permission denied)"
  done
  $as_user "$tool" check "$work/denied/Menu.localize" >"$work/out" 2>"$work/err"; status=$?
  expect "check of a file that may not be read" 1 ""
  grep -qF "no regular file can be read here (Permission denied)" "$work/out" ||
    fail "check of a file that may not be read: $(cat "$work/out")"
  $as_user "$tool" get --dir "$work/locked/sub" Menu File >/dev/null 2>"$work/err"; status=$?
  expect "--dir below a folder that may not be searched" 2 \
    "--dir: cannot reach the folder $work/locked/sub (Permission denied)"
  # A reference subfolder that cannot be listed: its files are not left out
  # of an export without a word.
  mkdir -p "$work/root/en/sub" "$work/root/de"
  cp "$examples/en/Menu.localize" "$work/root/en/Menu.localize"
  cp "$examples/en/Menu.localize" "$work/root/en/sub/Menu.localize"
  chmod 000 "$work/root/en/sub"
  $as_user "$tool" export --dir "$work/root" --reference en --language de >/dev/null \
    2>"$work/err"; status=$?
  expect "export of a reference with a folder that cannot be listed" 2 \
    "$work/root/en/sub: a folder that cannot be listed (Permission denied)"
  # compare says so too, as an error, instead of comparing fewer files.
  $as_user "$tool" compare --dir "$work/root" --reference en de >"$work/out" 2>"$work/err"
  status=$?
  expect "compare of a reference with a folder that cannot be listed" 1 ""
  grep -qF "$work/root/en/sub: error: is a folder that cannot be listed" "$work/out" ||
    fail "compare of a reference with a folder that cannot be listed: $(cat "$work/out")"
  chmod 755 "$work/locked" "$work/root/en/sub"
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "all passed"
