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
# examples/node afresh into this user's sample folder
# (${TMPDIR:-/tmp}/velmoran-sample-<uid>, the same one on every run, so
# runs leave no folders behind), runs VELMODE there and shows the end of the
# folder's activity log. The folder stays until the next run, for trying
# things in it by hand.
#
# In a UTF-8 terminal (locale charmap UTF-8) VELMORAN_CHARSET is set to
# utf-8, so a caller in a terminal like this one sees the line art; set it
# to cp437 yourself for a BBS terminal program.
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

# One folder per user, refilled on each run. It sits in a directory others
# can write to, so it is made private and used only when it is this user's
# own real directory (not a link someone else planted).
node="${TMPDIR:-/tmp}/velmoran-sample-$(id -u)"
if [ -e "$node" ] || [ -L "$node" ]; then
  if [ -L "$node" ] || [ ! -d "$node" ] || [ ! -O "$node" ]; then
    echo "$node is not a directory of yours; remove it or set TMPDIR." >&2
    exit 1
  fi
  chmod 700 "$node"
  find "$node" -mindepth 1 -delete
else
  mkdir -m 700 "$node"
fi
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
  if [ -z "${VELMORAN_CHARSET:-}" ] && [ "$(locale charmap 2>/dev/null)" = "UTF-8" ]; then
    export VELMORAN_CHARSET=utf-8
  fi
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
