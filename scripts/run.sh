#!/usr/bin/env bash
# Installs what is missing, builds Tillora and starts it on the embedded default: stand-alone
# books (an embedded Firebird database with a starter chart of accounts) in the program data
# folder, made for a new user and opened without asking. Without a display it says so and runs
# the headless tillora-cli on the same books instead. Either way the books get the bundled sample
# statement first, linked to the starter bank account. A user who already keeps personal books
# stays on them.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

bin="build/release/bin"
cli="$bin/tillora-cli"

# A new user (no package chosen, no companies yet) gets stand-alone books to start with.
has_companies() { "$cli" books list --module "$1" | grep -q '^[* ] '; }
if "$cli" books list | head -n 1 | grep -q '^package 0 ' && ! has_companies 0 && ! has_companies 15; then
  "$cli" books add --module 15 --name "My Company"
  "$cli" books select --module 15 --name "My Company" --auto-open yes
fi

# The open books get the bundled sample statement (importing it again adds nothing), so a new
# user sees a working window at once.
package=$("$cli" books list | head -n 1 | cut -d ' ' -f 2)
books=$("$cli" books list | sed -n 's/^\* [^\t]*\t[^\t]*\t//p' | head -n 1)
target=()
if [ -n "$books" ] && [ "$package" = 15 ]; then
  target=(--module 15 --database "$books")
  "$cli" upgrade "${target[@]}" >/dev/null
  # The statement's account is booked to the starter chart's bank account.
  if ! "$cli" banks list "${target[@]}" | grep -q '^62500012345'; then
    "$cli" banks link "${target[@]}" --account 62500012345 --cashbook 8400
  fi
  "$cli" import "${target[@]}" samples/fnb-statement-sample.csv
elif [ -n "$books" ] && [ "$package" = 0 ]; then
  target=(--books "$books")
  "$cli" upgrade --module 0 --books "$books" >/dev/null
  "$cli" import "${target[@]}" samples/fnb-statement-sample.csv
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/tillora" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless tillora-cli instead."
echo
"$cli" --version
"$cli" books list
if [ ${#target[@]} -gt 0 ]; then
  echo
  "$cli" list "${target[@]}"
fi
