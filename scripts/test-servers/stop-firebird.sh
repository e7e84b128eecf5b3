#!/usr/bin/env bash
# Stops the private Firebird server of start-firebird.sh and removes its folder and login.
# Safe to run when nothing runs, or when start stopped halfway.
# Usage: stop-firebird.sh <servers-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

[ $# -eq 1 ] || die "usage: $0 <servers-dir>"
servers_dir=$1
fb_server=${FB_SERVER:-/usr/sbin/firebird}
state="$servers_dir/fb.run"

if [ -f "$state" ]; then
  root=$(cat "$state")
  if is_our_temp_dir "$root"; then
    if [ -f "$root/server.pid" ]; then
      pid=$(cat "$root/server.pid")
      # A TERM that arrives while the server is still settling after start can leave it hanging
      # in its shutdown, so the grace period is short.
      end_process "$pid" "$fb_server" 5 || die "Firebird server (pid $pid) would not stop"
    fi
    rm -rf "$root"
  else
    echo "stop-firebird.sh: ignoring unexpected folder '$root' in $state" >&2
  fi
fi
rm -f "$servers_dir/fb.env" "$servers_dir/fb.env.tmp" "$state"
