#!/usr/bin/env bash
# Checks the Debian package as it installs: unpacks it into a scratch root (dpkg -x) and runs the
# installed tillora-cli from there: its version, an import of the bundled sample statement into
# new stand-alone books (twice: the second adds nothing), and a Pastel company read through the
# record manager of the installed library folder. No file of the package may hold a path of this
# tree, and the installed desktop files must validate together.
#
#   bash scripts/check-package.sh [DEB]
#
# DEB defaults to the one scripts/package.sh made. The Pastel company is written by the fixture
# writer of the ci build (build/ci/tests/btrieve/btrvfix/btrvfix, or $TILLORA_BTRVFIX), which
# scripts/test.sh builds.
set -euo pipefail
cd "$(dirname "$0")/.."

say() { echo "check-package: $*"; }
fail() {
  echo "check-package: FAILED: $*" >&2
  exit 1
}

deb=${1:-}
if [ -z "$deb" ]; then
  debs=(build/release/package/tillora_*.deb)
  deb=${debs[0]}
fi
[ -f "$deb" ] || fail "no package at $deb: run bash scripts/package.sh first"
btrvfix=${TILLORA_BTRVFIX:-build/ci/tests/btrieve/btrvfix/btrvfix}
[ -x "$btrvfix" ] || fail "no fixture writer at $btrvfix: build the ci preset first (bash scripts/test.sh)"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root="$scratch/root"
dpkg -x "$deb" "$root"
cli="$root/usr/bin/tillora-cli"
libdir=$(realpath "$root/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/tillora")
say "unpacked $deb into $root"

# Nothing from the user's environment: fresh data folder, passwords in a file, no override of
# where the record manager is.
export TILLORA_DATA_DIR="$scratch/data"
export TILLORA_SECRET_STORE=file
unset TILLORA_BTRIEVE_LIB

version=$("$cli" --version)
[ "$version" = "$(dpkg-deb -f "$deb" Version)" ] ||
  fail "tillora-cli --version says $version, the package is $(dpkg-deb -f "$deb" Version)"
say "tillora-cli --version: $version"

# The sample statement into new stand-alone books, as scripts/run.sh gives a new user.
"$cli" books add --module 15 --name "Package Check" >/dev/null
"$cli" books select --module 15 --name "Package Check" --auto-open yes >/dev/null
books=$("$cli" books list | sed -n 's/^\* [^\t]*\t[^\t]*\t//p' | head -n 1)
[ -n "$books" ] || fail "the new stand-alone books are not in the books list"
target=(--module 15 --database "$books")
"$cli" upgrade "${target[@]}" >/dev/null
"$cli" banks link "${target[@]}" --account 62500012345 --cashbook 8400 >/dev/null
first=$("$cli" import "${target[@]}" samples/fnb-statement-sample.csv)
new=$(sed -n 's/.*, \([0-9]*\) new, .*/\1/p' <<<"$first")
[ -n "$new" ] && [ "$new" -gt 0 ] || fail "the sample statement imported no line: $first"
listed=$("$cli" list "${target[@]}" --account 62500012345 | tail -n +2 | grep -c . || true)
[ "$listed" -eq "$new" ] || fail "$new lines were imported, the books list $listed"
second=$("$cli" import "${target[@]}" samples/fnb-statement-sample.csv)
grep -q ", 0 new, $new already stored," <<<"$second" || fail "a second import of the sample stored again: $second"
say "sample statement: $new lines imported, none again the second time"

# A Pastel company is read through the record manager; the dynamic loader names the file it loads.
"$btrvfix" tests/data/btrieve/pastel-mini/pastel-mini.json "$scratch/pastel" >/dev/null
pastel=$(LD_DEBUG=libs "$cli" upgrade --module 1 --books "$scratch/pastel" 2>"$scratch/ld.log") ||
  fail "the Pastel company did not open: $(grep -v '^ *[0-9]*:' "$scratch/ld.log" | tail -n 3)"
grep -q "calling init: $libdir/libtillorabtrv.so\$" "$scratch/ld.log" ||
  fail "the record manager was not loaded from $libdir: $(grep -o 'calling init: .*btrv.*' "$scratch/ld.log" || echo none)"
say "Pastel company ($pastel) read through $libdir/libtillorabtrv.so"

# The programs find their files relative to themselves: no path of this tree is compiled in.
if leaked=$(grep -rlF "$PWD" "$root"); then
  fail "files of the package name $PWD: $leaked"
fi
say "no file of the package names $PWD"

if command -v appstreamcli >/dev/null; then
  out=$(appstreamcli validate-tree --no-net "$root" 2>&1) || fail "the installed desktop files do not validate: $out"
  say "appstreamcli validate-tree: the installed metadata, desktop entry and icon agree"
fi
say "ok"
