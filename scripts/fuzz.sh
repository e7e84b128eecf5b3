#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs one of them.
#   scripts/fuzz.sh [SECONDS] [TARGET]   (default 300 seconds of "statement")
# TARGET is statement (detection and every reader; seeds: the statement fixtures), rules (the
# rule engine; seeds: fuzz/seeds/rules) or zip (workbook containers and statement archives;
# seeds: fuzz/seeds/zip). New inputs go to build/fuzz/corpus/TARGET, findings to
# build/fuzz/findings/TARGET; add a finding to the target's seeds once its fault is fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
target="${2:-statement}"
case "$target" in
  statement) seeds=tests/data/import ;;
  rules) seeds=fuzz/seeds/rules ;;
  zip) seeds=fuzz/seeds/zip ;;
  *) echo "unknown fuzz target $target (statement, rules or zip)" >&2; exit 2 ;;
esac
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p "build/fuzz/corpus/$target" "build/fuzz/findings/$target"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export TILLORA_DATA_DIR="$PWD/build/fuzz/data"
"build/fuzz/fuzz/fuzz_$target" "build/fuzz/corpus/$target" "$seeds" \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix="build/fuzz/findings/$target/" -print_final_stats=1
