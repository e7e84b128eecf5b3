#!/usr/bin/env bash
# validate.sh desktop|metainfo|mime FILE: checks one of the files installed for the desktop with
# the tool the desktops trust. Exits 77 (a skipped test) when the tool is not installed;
# scripts/install-deps.sh installs them all.
set -uo pipefail
kind=$1
file=$2

need() {
  if ! command -v "$1" >/dev/null 2>&1; then
    echo "skipped: $1 is not installed (Debian package $2)"
    exit 77
  fi
}

case "$kind" in
  desktop)
    need desktop-file-validate desktop-file-utils
    # Warnings and hints leave the exit status at 0: the entry must draw none.
    out=$(desktop-file-validate "$file" 2>&1)
    rc=$?
    if [ -n "$out" ]; then echo "$out"; exit 1; fi
    exit $rc
    ;;
  metainfo)
    need appstreamcli appstream
    exec appstreamcli validate --no-net "$file"
    ;;
  mime)
    need update-mime-database shared-mime-info
    dir=$(mktemp -d)
    trap 'rm -rf "$dir"' EXIT
    mkdir -p "$dir/mime/packages"
    cp "$file" "$dir/mime/packages/"
    # A file it cannot read is named on standard error, and the exit status is still 0.
    err=$(XDG_DATA_DIRS="$dir" update-mime-database "$dir/mime" 2>&1 >/dev/null)
    if [ -n "$err" ]; then echo "$err"; exit 1; fi
    for type in application/x-ofx application/vnd.intu.qfx application/x-ofc; do
      if [ ! -s "$dir/mime/$type.xml" ]; then echo "$file: no type $type was compiled"; exit 1; fi
    done
    ;;
  *)
    echo "usage: validate.sh desktop|metainfo|mime FILE" >&2
    exit 2
    ;;
esac
