#!/usr/bin/env bash
# Starts a private Firebird 3 server for the db tests: its own root folder (configuration, a
# copy of the security database with a random SYSDBA password, lock folder), loopback only, a
# free port. The system service is never touched. Leaves the login in <servers-dir>/fb.env.
# Usage: start-firebird.sh <servers-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

[ $# -eq 1 ] || die "usage: $0 <servers-dir>"
servers_dir=$1
fb_home=${FB_HOME:-/usr/lib/x86_64-linux-gnu/firebird/3.0}
fb_server=${FB_SERVER:-/usr/sbin/firebird}
packaged_security_db=${FB_SECURITY_DB:-/var/lib/firebird/3.0/system/security3.fdb}
# The log folder is fixed at build time too; a server we start writes here when it may.
fb_log=${FB_LOG:-/var/log/firebird/firebird3.0.log}
[ -x "$fb_server" ] || die "$fb_server not found (run scripts/install-deps.sh)"
command -v isql-fb >/dev/null || die "isql-fb not found (run scripts/install-deps.sh)"
[ -r "$packaged_security_db" ] \
  || die "cannot read $packaged_security_db (run as root or as a member of group firebird)"

mkdir -p "$servers_dir"
# A run that was interrupted may have left its server behind.
"$here/stop-firebird.sh" "$servers_dir"

root=$(mktemp -d /tmp/tillora-fb.XXXXXX)
echo "$root" >"$servers_dir/fb.run"

cleanup_on_failure() {
  local rc=$?
  if [ $rc -ne 0 ]; then
    if [ -s "$root/server.out" ]; then
      echo "---- Firebird server output ----" >&2
      cat "$root/server.out" >&2 || true
    fi
    if [ -r "$fb_log" ]; then
      echo "---- end of $fb_log ----" >&2
      tail -n 30 "$fb_log" >&2 || true
    fi
    "$here/stop-firebird.sh" "$servers_dir" || true
  fi
}
trap cleanup_on_failure EXIT

port=$(free_port)
password=$(random_secret)

mkdir "$root/lock" "$root/data"
# Debian's build fixes the plugin, intl and security folders at compile time; only the
# configuration and message folders follow $FIREBIRD. The links keep the folder complete either
# way, and the security database is redirected explicitly below.
for item in plugins intl UDF lib firebird.msg plugins.conf fbtrace.conf; do
  [ -e "$fb_home/$item" ] && ln -s "$fb_home/$item" "$root/$item"
done
cp "$packaged_security_db" "$root/security3.fdb"
chmod 600 "$root/security3.fdb"

# WireCrypt Enabled rather than the server default Required: libfbclient still encrypts the
# traffic, and a client configured with WireCrypt = Disabled can connect too.
cat >"$root/firebird.conf" <<CONF
RemoteServicePort = $port
RemoteBindAddress = 127.0.0.1
ServerMode = Super
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
SecurityDatabase = $root/security3.fdb
UdfAccess = None
CONF
cat >"$root/databases.conf" <<CONF
security.db = $root/security3.fdb
{
  RemoteAccess = false
}
CONF

export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock" FIREBIRD_MSG="$root"

# The embedded engine opens the private security database directly; no server runs yet.
isql_ok=true
isql-fb -q -user SYSDBA "$root/security3.fdb" >"$root/isql.out" 2>&1 <<SQL || isql_ok=false
set bail on;
create or alter user SYSDBA password '$password' using plugin Srp;
commit;
SQL
# isql reports some failures only as text, with exit status 0.
if ! $isql_ok || [ -s "$root/isql.out" ]; then
  cat "$root/isql.out" >&2
  die "could not set the SYSDBA password in the private security database"
fi

# The server inherits no descriptor of ours: ctest waits for its pipes to close. No "-p": that
# option makes the server listen on every address instead of RemoteBindAddress.
"$fb_server" </dev/null >"$root/server.out" 2>&1 &
pid=$!
echo "$pid" >"$root/server.pid"

for ((i = 0; i < SERVER_WAIT_SECONDS * 10; i++)); do
  kill -0 "$pid" 2>/dev/null || die "Firebird server exited during start"
  port_accepts "$port" && break
  sleep 0.1
done
port_accepts "$port" || die "Firebird did not accept connections on 127.0.0.1:$port within $SERVER_WAIT_SECONDS s"

write_env_file "$servers_dir/fb.env" \
  "FB_HOST=127.0.0.1" "FB_PORT=$port" "FB_USER=SYSDBA" "FB_PASSWORD=$password" \
  "FB_DIR=$root/data"
echo "Firebird listening on 127.0.0.1:$port (pid $pid, databases in $root/data)"
