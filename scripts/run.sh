#!/usr/bin/env bash
# Installs what is missing, builds Tillora and starts it on the embedded default: personal
# books in the program data folder, made for a new user and opened without asking. Without a
# display it says so and runs the headless tillora-cli on the same books instead: it imports
# the bundled sample statement and lists the bank transactions.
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

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/app/tillora" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless tillora-cli instead."
echo
"$cli" --version
"$cli" books list
books=$("$cli" books list | sed -n 's/^\* [^\t]*\t[^\t]*\t//p' | head -n 1)
if [ -n "$books" ] && "$cli" books list | head -n 1 | grep -q '^package 0 '; then
  "$cli" upgrade --module 0 --books "$books"
  # The bundled sample statement; importing it again adds nothing.
  echo
  "$cli" import --books "$books" samples/fnb-statement-sample.csv
  echo
  "$cli" list --books "$books"
fi
