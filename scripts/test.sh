#!/usr/bin/env bash
# Installs what is missing, builds the whole tree with the ci preset and runs every test:
# unit, window (offscreen) and database tests. The database tests start their own throwaway
# PostgreSQL and Firebird servers on loopback ports and stop them again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset="${TILLORA_PRESET:-ci}"
cmake --preset "$preset"
cmake --build --preset "$preset"

servers="build/$preset/test-servers"
cleanup() {
  # Should ctest itself be killed, its cleanup fixtures never ran: stop what is left.
  bash scripts/test-servers/stop-postgres.sh "$servers" >/dev/null 2>&1 || true
  bash scripts/test-servers/stop-firebird.sh "$servers" >/dev/null 2>&1 || true
}
trap cleanup EXIT

ctest --preset "$preset" "$@"
