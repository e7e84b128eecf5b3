#!/usr/bin/env bash
# Stops the throwaway PostgreSQL cluster of start-postgres.sh and removes its folder and login.
# Safe to run when nothing runs, or when start stopped halfway.
# Usage: stop-postgres.sh <servers-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

[ $# -eq 1 ] || die "usage: $0 <servers-dir>"
servers_dir=$1
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
state="$servers_dir/pg.run"

if [ -f "$state" ]; then
  base=$(cat "$state")
  if is_our_temp_dir "$base"; then
    pidfile="$base/data/postmaster.pid"
    if [ -f "$pidfile" ]; then
      pid=$(head -n 1 "$pidfile")
      as_pg_owner "$pg_bin/pg_ctl" -D "$base/data" -m immediate -w -t "$SERVER_WAIT_SECONDS" stop \
        >/dev/null 2>&1 || true
      end_process "$pid" "$pg_bin/postgres" 5 || die "PostgreSQL (pid $pid) would not stop"
    fi
    rm -rf "$base"
  else
    echo "stop-postgres.sh: ignoring unexpected folder '$base' in $state" >&2
  fi
fi
rm -f "$servers_dir/pg.env" "$servers_dir/pg.env.tmp" "$state"
