#!/usr/bin/env bash
# Installs what is missing, builds Tillora and starts it on the embedded default: personal
# books in the program data folder, made for a new user and opened without asking. Without a
# display it says so and runs the headless tillora-cli on the same books instead. Either way the
# personal books get the bundled sample statement first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

bin="build/release/src"
cli="$bin/cli/tillora-cli"

# A new user (no package chosen, no personal books yet) gets personal books to start with.
cfg=$("$cli" config show | head -n 1)
data_dir=$(dirname "$cfg")
if "$cli" books list | head -n 1 | grep -q '^package 0 ' \
   && ! "$cli" books list --module 0 | grep -q '^[* ] '; then
  "$cli" books add --module 0 --name "Personal" --books "$data_dir/dbData/Personal"
  "$cli" books select --module 0 --name "Personal" --auto-open yes
fi

# The personal books get the bundled sample statement (importing it again adds nothing), so a
# new user sees a working window at once.
books=$("$cli" books list | sed -n 's/^\* [^\t]*\t[^\t]*\t//p' | head -n 1)
personal=
if [ -n "$books" ] && "$cli" books list | head -n 1 | grep -q '^package 0 '; then
  personal=yes
  "$cli" upgrade --module 0 --books "$books" >/dev/null
  "$cli" import --books "$books" samples/fnb-statement-sample.csv
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/app/tillora" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless tillora-cli instead."
echo
"$cli" --version
"$cli" books list
if [ -n "$personal" ]; then
  echo
  "$cli" list --books "$books"
fi
