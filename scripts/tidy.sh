#!/usr/bin/env bash
# Runs clang-tidy's naming checks (.clang-tidy) over the sources, or over the files given.
# Needs a configured ci build (cmake --preset ci). The build's precompiled headers are gcc's,
# which clang cannot read, so the checks run on a copy of the compile commands without them.
set -euo pipefail
cd "$(dirname "$0")/.."
commands=build/ci/compile_commands.json
if [ ! -f "$commands" ]; then
  echo "tidy: configure the ci build first (cmake --preset ci)" >&2
  exit 2
fi
db=build/tidy
mkdir -p "$db"
sed -E 's# -include [^ ]*cmake_pch\.hxx##g; s# -Winvalid-pch##g' "$commands" > "$db/compile_commands.json"
if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files 'src/*.cpp' 'tests/*.cpp' 'bench/*.cpp')
else
  files=("$@")
fi
out=$(printf '%s\n' "${files[@]}" | xargs -P"$(nproc)" -n8 clang-tidy -p "$db" --quiet 2>/dev/null | grep -E 'warning:|error:' || true)
if [ -n "$out" ]; then
  printf '%s\n' "$out" | sort -u
  exit 1
fi
echo "tidy: no findings in ${#files[@]} files"
