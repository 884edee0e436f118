#!/usr/bin/env bash
# Builds the Debian package as the guide does (tests off, every compiler
# warning an error) in build-deb, checks that no test or fuzz program was
# built, and looks the .deb over with hardening-check and lintian: any
# hardening item missing or any lintian tag (pedantic and informational
# ones too) fails.
#   VELMORAN_MAINTAINER="Name <address>" scripts/check-package.sh
# Debian 12's C library start files carry no CET marks, so no program linked
# there passes hardening-check's "Control flow integrity": that item is left
# out while hardening-check finds the same gap in /bin/ls.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${PACKAGE_BUILD_DIR:-build-deb}
jobs=${JOBS:-$(nproc)}
maintainer=${VELMORAN_MAINTAINER:-"Velmoran developers <velmoran@example.org>"}
for tool in hardening-check lintian dpkg-deb; do
  command -v "$tool" >/dev/null || { echo "$tool is missing: run scripts/setup.sh" >&2; exit 1; }
done

cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_TESTS=OFF \
  -DVELMORAN_BENCH=OFF -DVELMORAN_WERROR=ON -DVELMORAN_MAINTAINER="$maintainer" >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null
stray=$(find "$build" -type f -perm -u+x \( -name '*_replay' -o -name '*_tests' -o -name '*_bench' \) -print)
if [ -n "$stray" ]; then
  echo "the package build built programs it does not ship:" >&2
  echo "$stray" >&2
  exit 1
fi
rm -f "$build"/velmoran_*.deb
(cd "$build" && cpack >/dev/null)
deb=$(echo "$build"/velmoran_*.deb)

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$deb" "$unpacked"
cf=()
platform=$(hardening-check /bin/ls || true)
if grep -q 'Control flow integrity: no' <<<"$platform"; then cf=(--nocfprotection); fi
hardening-check "${cf[@]}" "$unpacked/usr/bin/VELMODE" "$unpacked/usr/bin/VELMORAN"
status=0
tags=$(lintian --pedantic -I -E --fail-on error,warning,info,pedantic "$deb" 2>&1) || status=$?
# lintian says it should not run as root; as root it still checks the same.
grep -v '^running with root privileges is not recommended!$' <<<"$tags" || true
[ "$status" -eq 0 ] || { echo "lintian: $deb has tags to mend" >&2; exit 1; }
echo "$deb: hardening-check and lintian find nothing to mend"
