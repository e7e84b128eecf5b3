#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Tillora needs.
# Safe to run again: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config git
  # Qt 6 and its SQL drivers
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libqt6sql6-sqlite libqt6sql6-ibase libqt6sql6-odbc libqt6sql6-psql
  qtkeychain-qt6-dev
  # databases: SQLite, Firebird (client, embedded engine, server), PostgreSQL, ODBC
  libsqlite3-dev sqlite3
  libfbclient2 firebird-dev firebird3.0-server-core firebird3.0-server firebird3.0-utils
  postgresql libpq-dev libssl-dev unixodbc unixodbc-dev odbc-postgresql
  # statement files: ZIP, XLSX/ODS, XLS
  libzip-dev libfreexl-dev
  # tests and benchmarks (ofx: libofx's ofxdump, the peer our OFX reader is checked against;
  # aqbanking-tools: aqbanking-cli, the peer of the MT940, MT942 and camt readers;
  # clang-14 and libclang-rt-14-dev: the fuzz preset)
  libgtest-dev libgmock-dev libbenchmark-dev poppler-utils e2fsprogs python3-xlwt ofx aqbanking-tools
  clang-14 libclang-rt-14-dev
  # the Debian package (scripts/package.sh: dpkg-shlibdeps, dpkg-architecture) and the checks of
  # what it installs: desktop entry, AppStream metadata, MIME types, manual page
  dpkg-dev desktop-file-utils appstream shared-mime-info groff-base
)

# Debian registers the PostgreSQL ODBC driver with a communication log in /tmp for every
# connection; nothing of ours wants it.
odbc_logs_off() {
  if grep -q '^CommLog=1' /etc/odbcinst.ini 2>/dev/null; then
    ${SUDO:-} sed -i 's/^CommLog=1/CommLog=0/' /etc/odbcinst.ini
  fi
}

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  odbc_logs_off
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# The Firebird server package would otherwise start a system-wide service; tests start their own.
$SUDO mkdir -p /usr/sbin
if [ ! -e /usr/sbin/policy-rc.d ]; then
  printf '#!/bin/sh\nexit 101\n' | $SUDO tee /usr/sbin/policy-rc.d >/dev/null
  $SUDO chmod +x /usr/sbin/policy-rc.d
  trap '$SUDO rm -f /usr/sbin/policy-rc.d' EXIT
fi
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
odbc_logs_off
