#!/usr/bin/env bash
# Formats the C++ sources with the house style of .clang-format; with --check it changes nothing
# and lists the files the formatter would change (exit status 1 when there are any).
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--check" ]; then
  changed=()
  for f in "${files[@]}"; do
    if ! clang-format --dry-run -Werror "$f" >/dev/null 2>&1; then
      changed+=("$f")
    fi
  done
  if [ ${#changed[@]} -gt 0 ]; then
    printf 'format: would change %s\n' "${changed[@]}"
    exit 1
  fi
  echo "format: no change in ${#files[@]} files"
  exit 0
fi
clang-format -i "${files[@]}"
