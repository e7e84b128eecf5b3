#!/usr/bin/env bash
# Starts a throwaway PostgreSQL 15 cluster for the db tests: a fresh folder, loopback only, a
# free port, a password login for a test role, fsync off. Leaves the login in <servers-dir>/pg.env.
# Usage: start-postgres.sh <servers-dir>
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source-path=SCRIPTDIR source=common.sh
. "$here/common.sh"

[ $# -eq 1 ] || die "usage: $0 <servers-dir>"
servers_dir=$1
pg_bin=${PG_BIN:-/usr/lib/postgresql/15/bin}
[ -x "$pg_bin/pg_ctl" ] || die "PostgreSQL 15 not found in $pg_bin (run scripts/install-deps.sh)"

mkdir -p "$servers_dir"
# A run that was interrupted may have left its server behind.
"$here/stop-postgres.sh" "$servers_dir"

owner=$(pg_owner)
# Under /tmp rather than $TMPDIR: the unix socket path must stay short, and the postgres
# account must be able to reach the folder.
base=$(mktemp -d /tmp/tillora-pg.XXXXXX)
echo "$base" >"$servers_dir/pg.run"
chown "$owner" "$base"
chmod 700 "$base"

cleanup_on_failure() {
  local rc=$?
  if [ $rc -ne 0 ]; then
    if [ -f "$base/server.log" ]; then
      echo "---- PostgreSQL log ----" >&2
      cat "$base/server.log" >&2 || true
      echo "------------------------" >&2
    fi
    "$here/stop-postgres.sh" "$servers_dir" || true
  fi
}
trap cleanup_on_failure EXIT

port=$(free_port)
user=tillora_test
password=$(random_secret)
database=tillora_test

# The superuser logs in only through the private socket (peer); TCP logins need a password.
as_pg_owner "$pg_bin/initdb" -D "$base/data" -U "$owner" -E UTF8 --locale=C.UTF-8 \
  --auth-local=peer --auth-host=scram-sha-256 --no-sync >"$base/initdb.log" 2>&1 \
  || { cat "$base/initdb.log" >&2; die "initdb failed"; }

as_pg_owner tee -a "$base/data/postgresql.conf" >/dev/null <<CONF
listen_addresses = '127.0.0.1'
port = $port
unix_socket_directories = '$base'
password_encryption = 'scram-sha-256'
# Test data is thrown away with the folder; durability only costs time here.
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 40
CONF

as_pg_owner "$pg_bin/pg_ctl" -D "$base/data" -l "$base/server.log" -w -t "$SERVER_WAIT_SECONDS" start \
  >/dev/null || die "PostgreSQL did not start within $SERVER_WAIT_SECONDS s"

as_pg_owner "$pg_bin/psql" -X -q -v ON_ERROR_STOP=1 -h "$base" -p "$port" -U "$owner" -d postgres <<SQL
CREATE ROLE $user LOGIN CREATEDB PASSWORD '$password';
CREATE DATABASE $database OWNER $user;
SQL

write_env_file "$servers_dir/pg.env" \
  "PG_HOST=127.0.0.1" "PG_PORT=$port" "PG_USER=$user" "PG_PASSWORD=$password" \
  "PG_DATABASE=$database" "PG_DATA=$base/data"
echo "PostgreSQL listening on 127.0.0.1:$port (data in $base/data)"
