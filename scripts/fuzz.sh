#!/usr/bin/env bash
# Builds the statement fuzz target with clang and libFuzzer and runs it.
#   scripts/fuzz.sh [SECONDS]   (default 300)
# The seed corpus is the statement fixtures; new inputs go to build/fuzz/corpus, findings to
# build/fuzz/findings.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-300}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
mkdir -p build/fuzz/corpus build/fuzz/findings
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
export TILLORA_DATA_DIR="$PWD/build/fuzz/data"
build/fuzz/fuzz/fuzz_statement build/fuzz/corpus tests/data/import \
  -max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -artifact_prefix=build/fuzz/findings/ -print_final_stats=1
