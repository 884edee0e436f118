#!/usr/bin/env bash
# Runs the door on a fresh copy of the sample node, in this terminal, in
# local mode (the sample DOOR.SYS names COM0:).
#
#   scripts/run-sample.sh            a check run (CHECK mode)
#   scripts/run-sample.sh LAMER      the lamer list manager
#   scripts/run-sample.sh CONFIG     the configuration dialogue
#   scripts/run-sample.sh CHECK listen:127.0.0.1:2323
#                                    the same, with the caller on the first
#                                    telnet connection to that address
#                                    (`telnet 127.0.0.1 2323` in a second
#                                    terminal); any VELMORAN_LINE value works
#
# Installs what is missing, builds VELMORAN and VELMODE in build/, copies
# examples/node to a new temporary folder, runs VELMODE there and shows the
# end of that folder's activity log.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD

mode=${1:-CHECK}
mode=${mode^^}
line=${2:-}
case "$mode" in
  CHECK|LAMER|CONFIG) ;;
  *) echo "Usage: $0 [CHECK|LAMER|CONFIG] [caller line, e.g. listen:127.0.0.1:2323]" >&2; exit 2 ;;
esac

scripts/setup.sh
# The same generator as scripts/test.sh, so that both can share build/.
if [ -f build/CMakeCache.txt ]; then
  cmake -S . -B build >/dev/null
else
  cmake -S . -B build -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build --target VELMORAN VELMODE -j"$(nproc)"

node=$(mktemp -d "${TMPDIR:-/tmp}/velmoran-sample.XXXXXX")
cp -R "$source_dir/examples/node/." "$node/"
# The settings file holds the passwords.
chmod 600 "$node/VELMORAN.CFG"
cp "$source_dir/build/VELMORAN" "$source_dir/build/VELMODE" "$node/"

if [ ! -t 0 ] || [ ! -t 1 ]; then
  echo "Note: this is not a terminal, so the door runs without a local screen or keyboard." >&2
fi
case "$line" in
  listen:*) echo "Waiting for the caller: connect with  telnet ${line#listen:}" | sed 's/:\([0-9]*\)$/ \1/' ;;
esac

status=0
(
  cd "$node"
  # Local mode unless a line was named: the calling environment has no say.
  unset VELMORAN_LINE VELMODE_MODE
  if [ -n "$line" ]; then export VELMORAN_LINE="$line"; fi
  RA="$node" ./VELMODE "$mode" "$node/DOOR.SYS"
) || status=$?

echo
echo "Sample node folder: $node"
if [ -f "$node/VELMORAN.LOG" ]; then
  echo "End of $node/VELMORAN.LOG:"
  tail -n 20 "$node/VELMORAN.LOG" | tr -d '\r'
else
  echo "No VELMORAN.LOG was written."
fi
exit "$status"
