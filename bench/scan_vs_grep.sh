#!/usr/bin/env bash
# The USERINFO.DAT scan beside grep, on databases of 10,000, 100,000 and
# 1,000,000 records: a check run of a new caller (the scan reads the whole
# file) minus the same run against an empty database, against
# `grep -c -x -F` for one number on the same file, in the same run.
# Prints milliseconds (median of 15) and the ratio, and the door's peak
# resident memory, which must not grow with the file. Before each door run
# the database is put back as generated (so every run is of a new caller)
# and synced, outside the timing: the door fsyncs the record it appends,
# and a freshly copied file would otherwise be written out whole by it.
#   bench/scan_vs_grep.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/velmoran-scan-XXXXXX)
trap 'rm -rf "$work"' EXIT

runs=15
median_ms() {  # command... : median wall time of $runs runs in ms
  local times=()
  for _ in $(seq $runs); do
    local t0 t1
    [ -n "${restore:-}" ] && $restore
    t0=$(date +%s%N)
    "$@" >/dev/null 2>&1 || true
    t1=$(date +%s%N)
    times+=($(( (t1 - t0) / 1000 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p" | awk '{printf "%.2f", $1/1000}'
}

make_node() {  # dir records
  local dir=$1 records=$2
  mkdir -p "$dir"
  cp -r "$here/examples/node/." "$dir/"
  cp "$build/VELMORAN" "$dir/"
  # exit_delay 0 ends the run right at the exit path: no closing wait.
  python3 - "$dir" "$records" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
cfg = open(f"{d}/VELMORAN.CFG", "rb").read().split(b"\r\n")
cfg[20] = b"0"
open(f"{d}/VELMORAN.CFG", "wb").write(b"\r\n".join(cfg))
with open(f"{d}/USERINFO.DAT", "wb") as f:
    f.write(b"USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n")
    chunk = []
    for i in range(n):
        chunk.append(b"User%d\r\nNumber%d\r\n9%07d\r\n8%07d\r\n" % (i, i, i, i))
        if len(chunk) == 10000:
            f.write(b"".join(chunk)); chunk = []
    f.write(b"".join(chunk))
PY
}

run_door() {  # dir
  (cd "$1" && env -u VELMORAN_LINE VELMORAN_CONSOLE=none VELMODE_MODE=CHECK RA="$1" ./VELMORAN "$1/DOOR.SYS" </dev/null)
}

restore_node() {  # the database as generated, on disk
  cp "$node/USERINFO.ORIG" "$node/USERINFO.DAT"
  sync "$node/USERINFO.DAT"
}

make_node "$work/empty" 0
cp "$work/empty/USERINFO.DAT" "$work/empty/USERINFO.ORIG" 2>/dev/null || : >"$work/empty/USERINFO.ORIG"
node="$work/empty" restore=restore_node
base=$(median_ms run_door "$work/empty")
printf '%-10s %12s %12s %12s %8s %12s\n' records door_ms scan_ms grep_ms ratio peak_rss_kb
for n in 10000 100000 1000000; do
  make_node "$work/n$n" "$n"
  cp "$work/n$n/USERINFO.DAT" "$work/n$n/USERINFO.ORIG"
  node="$work/n$n" restore=restore_node
  door=$(median_ms run_door "$work/n$n")
  restore=""
  grep_ms=$(median_ms grep -c -x -F 91234567 "$work/n$n/USERINFO.DAT")
  restore_node
  rss=$( { /usr/bin/time -f %M bash -c "cd '$work/n$n' && env -u VELMORAN_LINE VELMORAN_CONSOLE=none VELMODE_MODE=CHECK RA='$work/n$n' ./VELMORAN '$work/n$n/DOOR.SYS' </dev/null >/dev/null 2>&1"; } 2>&1 | tail -1)
  scan=$(awk -v a="$door" -v b="$base" 'BEGIN{printf "%.2f", a-b}')
  ratio=$(awk -v a="$scan" -v b="$grep_ms" 'BEGIN{printf "%.2f", a/b}')
  printf '%-10s %12s %12s %12s %8s %12s\n' "$n" "$door" "$scan" "$grep_ms" "$ratio" "$rss"
done
echo "empty database run: $base ms"
