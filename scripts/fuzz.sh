#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs one of them.
#   scripts/fuzz.sh [SECONDS] [TARGET]   (default 300 seconds of "statement")
# TARGET is one of (fuzz/CMakeLists.txt says what each reads and checks):
#   statement  detection and every reader; seeds: the statement fixtures, each behind its
#              selector bytes (its extension's number, then 0: the layout detection finds)
#   rules      the rule engine;                  seeds: fuzz/seeds/rules
#   zip        workbook containers and archives; seeds: fuzz/seeds/zip
#   rulefile   the rule file import;             seeds: fuzz/seeds/rulefile
#   masters    the master-file import;           seeds: fuzz/seeds/masters
#   btrieve    a Pastel company's Btrieve files; seeds: fuzz/seeds/btrieve
#   update     the update description;           seeds: fuzz/seeds/update
#   pallad     the Palladium reply;              seeds: fuzz/seeds/pallad
#   config     bostand.cfg;                      seeds: fuzz/seeds/config
#   ledgerini  the Corvan ledger settings file;  seeds: fuzz/seeds/ledgerini
#   report     the report templates;             seeds: fuzz/seeds/report
# New inputs go to build/fuzz/corpus/TARGET, findings to build/fuzz/findings/TARGET; add a
# finding to the target's seeds once its fault is fixed. FUZZ_ARGS adds libFuzzer options.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
target="${2:-statement}"
targets="statement rules zip rulefile masters btrieve update pallad config ledgerini report"
if [[ " $targets " != *" $target "* ]]; then
  echo "unknown fuzz target $target ($targets)" >&2
  exit 2
fi
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"

seeds="fuzz/seeds/$target"
if [ "$target" = statement ]; then
  # The statement target reads two selector bytes before the file (fuzz/fuzz_statement.cpp):
  # the extension's number in this order, and the reader, 0 for the one detection finds.
  seeds=build/fuzz/seeds/statement
  rm -rf "$seeds"
  mkdir -p "$seeds"
  extensions=(csv txt ofx ofc xls xlsx ods)
  while IFS= read -r -d '' file; do
    name=$(basename "$file")
    suffix="${name##*.}"
    [ "$suffix" = "$name" ] && suffix=""
    case "${suffix,,}" in json | expected | py) continue ;; esac
    own=7
    for i in "${!extensions[@]}"; do
      [ "${suffix,,}" = "${extensions[$i]}" ] && own=$i
    done
    { printf "\\x$(printf %02x "$own")\\x00"; cat "$file"; } >"$seeds/${file//\//_}"
  done < <(find tests/data/import -type f -print0)
fi

export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export TILLORA_DATA_DIR="$PWD/build/fuzz/data"
# shellcheck disable=SC2086
"build/fuzz/fuzz/fuzz_$target" "build/fuzz/corpus/$target" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="build/fuzz/findings/$target/" -print_final_stats=1 ${FUZZ_ARGS:-}
