#!/usr/bin/env bash
# Builds the Debian package of Tillora from the release preset, installed under /usr, and prints
# the path of the .deb (build/release/package/tillora_VERSION_ARCH.deb). Install it with
# `sudo apt-get install ./build/release/package/tillora_*.deb`, which brings its dependencies;
# `sudo apt-get remove tillora` takes it off again.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

preset="${TILLORA_PACKAGE_PRESET:-release}"
build="build/$preset"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake --preset "$preset" -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_LIBDIR="lib/$multiarch" >/dev/null
cmake --build --preset "$preset"

rm -f "$build"/package/tillora_*.deb
cpack --config "$build/CPackConfig.cmake" -B "$build/package" >/dev/null
ls "$build"/package/tillora_*.deb
