# shellcheck shell=bash
# Shared by the start and stop scripts of the throwaway test database servers.
# Everything here stays on the loopback interface and inside folders the scripts create.

# Debian's interpreter on purpose: the python3 found on PATH may be a different install.
DEBIAN_PYTHON=/usr/bin/python3

# Seconds a server gets to come up or go down before we give up and show its log.
# shellcheck disable=SC2034 # used by the scripts that source this file
SERVER_WAIT_SECONDS=30

# PostgreSQL refuses to run as root; as root its cluster belongs to the postgres account.
pg_owner() {
  if [ "$(id -u)" -eq 0 ]; then echo postgres; else id -un; fi
}

as_pg_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

die() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# A port nobody listens on right now, chosen by the kernel.
free_port() {
  "$DEBIAN_PYTHON" -c 'import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()'
}

# Hex keeps the secret free of quotes and shell characters wherever it is written.
random_secret() {
  od -An -tx1 -N16 /dev/urandom | tr -d ' \n'
}

port_accepts() {
  timeout 2 bash -c "exec 3<>/dev/tcp/127.0.0.1/$1" 2>/dev/null
}

# The folders we remove must be ones our start scripts made; a damaged state file must not
# turn into "rm -rf" of something else.
is_our_temp_dir() {
  case "$1" in
    /tmp/tillora-pg.??????|/tmp/tillora-fb.??????) [ -d "$1" ] ;;
    *) return 1 ;;
  esac
}

# True when pid is alive and its executable is the given program (guards against pid reuse).
# A server whose starting shell has gone is reaped late by init, so a zombie counts as ended.
pid_runs() {
  local pid=$1 exe=$2 stat
  [ -n "$pid" ] && [ -r "/proc/$pid/stat" ] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ] || return 1
  [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$exe" ]
}

# Sends TERM, gives the process grace_seconds, then KILLs it. Our servers hold only data that
# is thrown away, so a hard kill costs nothing but must never be skipped.
end_process() {
  local pid=$1 exe=$2 grace_seconds=$3 i
  pid_runs "$pid" "$exe" || return 0
  kill -TERM "$pid" 2>/dev/null || true
  for ((i = 0; i < grace_seconds * 10; i++)); do
    pid_runs "$pid" "$exe" || return 0
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  for ((i = 0; i < 50; i++)); do
    pid_runs "$pid" "$exe" || return 0
    sleep 0.1
  done
  return 1
}

# Writes name=value lines readable only by us: the file holds a password.
write_env_file() {
  local file=$1
  shift
  (umask 077 && printf '%s\n' "$@" >"$file.tmp")
  chmod 600 "$file.tmp"
  mv -f "$file.tmp" "$file"
}
