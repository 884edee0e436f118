#!/usr/bin/env bash
# Processor time of the real door while it waits 10 seconds: at a prompt
# (the lamer password), at the lamer manager's menu, and in a timed wait
# (a closing wait of 10 seconds). The caller is a socket that sends nothing.
# Prints the share of one core each wait used (target: at most 0.5%).
#   bench/waiting_cpu.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/velmoran-wait-XXXXXX)
trap 'rm -rf "$work"; [ -n "${peer:-}" ] && kill $peer 2>/dev/null || true' EXIT
hz=$(getconf CLK_TCK)

measure() {  # name mode setup-function keys-to-send
  local name=$1 mode=$2 setup=$3 keys=$4 dir="$work/$1"
  mkdir -p "$dir"
  cp -r "$here/examples/node/." "$dir/"
  $setup "$dir"
  # The caller: socat holds the other end of a socket pair open and sends
  # the keys, then nothing.
  (cd "$dir" && printf '%b' "$keys" | (cat; sleep 30) | \
    socat - EXEC:"env VELMORAN_LINE=stdio VELMORAN_CONSOLE=none VELMODE_MODE=$mode RA=$dir $build/VELMORAN $dir/DOOR.SYS" >/dev/null 2>&1) &
  peer=$!
  local pid=""
  for _ in $(seq 100); do
    pid=$(pgrep -f "$build/VELMORAN $dir/DOOR.SYS" | head -1 || true)
    [ -n "$pid" ] && break
    sleep 0.05
  done
  sleep 2  # settle at the prompt
  local t0 w0 t1 w1
  t0=$(awk '{print $14+$15}' /proc/$pid/stat); w0=$(date +%s%N)
  sleep 10
  t1=$(awk '{print $14+$15}' /proc/$pid/stat); w1=$(date +%s%N)
  kill "$pid" 2>/dev/null || true
  wait $peer 2>/dev/null || true
  awk -v c=$((t1 - t0)) -v hz="$hz" -v w=$((w1 - w0)) -v n="$name" \
    'BEGIN{printf "%-22s %6.3f%% of one core (%d ticks of CPU in %.2f s)\n", n, 100*c/hz/(w/1e9), c, w/1e9}'
}

at_prompt() { printf 'Sam Sample\r\n' >> "$1/LAMERS.CTL"; }
at_menu() { :; }
in_timed_wait() {
  python3 - "$1/VELMORAN.CFG" <<'PY'
import sys
p = sys.argv[1]
lines = open(p, "rb").read().split(b"\r\n")
lines[20] = b"30"
open(p, "wb").write(b"\r\n".join(lines))
PY
}

measure prompt CHECK at_prompt ""
measure menu LAMER at_menu " "
measure timed_wait CHECK in_timed_wait ""
