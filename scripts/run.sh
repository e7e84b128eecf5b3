#!/usr/bin/env bash
# Installs what is missing, builds Tillora and starts it on the embedded default (personal
# books in the program data folder). Without a display it says so and runs the headless
# tillora-cli instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release

bin="build/release/src"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$bin/app/tillora" "$@"
fi

echo "No display found (neither DISPLAY nor WAYLAND_DISPLAY is set): running the headless tillora-cli instead."
echo
"$bin/cli/tillora-cli" --version
"$bin/cli/tillora-cli" config show
