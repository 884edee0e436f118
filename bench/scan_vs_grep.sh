#!/usr/bin/env bash
# The USERINFO.DAT scan beside grep and wc -l, on databases of 10,000 to
# 10,000,000 records: a check run of a new caller (the scan reads the whole
# file) minus the same run against an empty database, beside
# `grep -c -x -F` for one of the caller's numbers and `wc -l` on the same
# file. The four are run interleaved, one of each in turn, so that a change
# in the machine's load falls on all of them; medians of $runs rounds.
# Also the door's peak resident memory, which must not grow with the file.
#
# Before each door run the database is cut back to its generated size and
# synced, outside the timing: every run is of a new caller, and the fsync of
# the record the door appends writes only that record. The file stays in the
# page cache throughout (the figures are of a cached file, as a busy board
# has it). The closing wait is set to 0 seconds, which ends the run at once.
#   bench/scan_vs_grep.sh [build-dir] [records ...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 10000000)
runs=${RUNS:-15}
work=$(mktemp -d /tmp/velmoran-scan-XXXXXX)
trap 'rm -rf "$work"' EXIT

make_node() {  # dir records
  local dir=$1 records=$2
  mkdir -p "$dir"
  cp -r "$here/examples/node/." "$dir/"
  cp "$build/VELMORAN" "$dir/"
  # The sample caller's numbers are 98765432 and 91234567; the records'
  # numbers begin with 7 and 6, so no record matches and the scan reads the
  # whole file.
  python3 - "$dir" "$records" <<'PY'
import sys
d, n = sys.argv[1], int(sys.argv[2])
cfg = open(f"{d}/VELMORAN.CFG", "rb").read().split(b"\r\n")
cfg[20] = b"0"
open(f"{d}/VELMORAN.CFG", "wb").write(b"\r\n".join(cfg))
with open(f"{d}/USERINFO.DAT", "wb") as f:
    f.write(b"USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n")
    for start in range(0, n, 10000):
        f.write(b"".join(b"User%d\r\nNumber%d\r\n7%07d\r\n6%07d\r\n" % (i, i, i, i)
                         for i in range(start, min(n, start + 10000))))
PY
  stat -c %s "$dir/USERINFO.DAT" >"$dir/USERINFO.SIZE"
}

restore() {  # dir: the database as generated, on disk
  truncate -s "$(cat "$1/USERINFO.SIZE")" "$1/USERINFO.DAT"
  sync "$1/USERINFO.DAT"
}

run_door() {  # dir
  (cd "$1" && env -u VELMORAN_LINE VELMORAN_CONSOLE=none VELMODE_MODE=CHECK RA="$1" ./VELMORAN "$1/DOOR.SYS" \
    </dev/null >/dev/null 2>&1) || true
}

elapsed_us() {  # command...: wall time in microseconds
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s%N)
  echo $(( (t1 - t0) / 1000 ))
}

median_ms() {  # microseconds...
  printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p" | awk '{printf "%.2f", $1/1000}'
}

make_node "$work/empty" 0
printf '%-9s %8s %9s %9s %9s %9s %9s %7s %7s %11s\n' \
  records MB door_ms empty_ms scan_ms grep_ms wc_ms scan/grep wc/grep peak_rss_kb
for n in "${sizes[@]}"; do
  node="$work/n$n"
  make_node "$node" "$n"
  grep -c -x -F 91234567 "$node/USERINFO.DAT" >/dev/null || true  # into the page cache
  door=() empty=() grep_times=() wc_times=()
  for _ in $(seq "$runs"); do
    restore "$work/empty"
    empty+=("$(elapsed_us run_door "$work/empty")")
    restore "$node"
    door+=("$(elapsed_us run_door "$node")")
    grep_times+=("$(elapsed_us grep -c -x -F 91234567 "$node/USERINFO.DAT")")
    wc_times+=("$(elapsed_us wc -l "$node/USERINFO.DAT")")
  done
  restore "$node"
  rss=$( { /usr/bin/time -f %M bash -c "cd '$node' && env -u VELMORAN_LINE VELMORAN_CONSOLE=none VELMODE_MODE=CHECK \
    RA='$node' ./VELMORAN '$node/DOOR.SYS' </dev/null >/dev/null 2>&1" || true; } 2>&1 | tail -1)
  door_ms=$(median_ms "${door[@]}")
  empty_ms=$(median_ms "${empty[@]}")
  grep_ms=$(median_ms "${grep_times[@]}")
  wc_ms=$(median_ms "${wc_times[@]}")
  mb=$(awk -v b="$(cat "$node/USERINFO.SIZE")" 'BEGIN{printf "%.1f", b/1e6}')
  scan_ms=$(awk -v a="$door_ms" -v b="$empty_ms" 'BEGIN{printf "%.2f", a-b}')
  awk -v n="$n" -v mb="$mb" -v d="$door_ms" -v e="$empty_ms" -v s="$scan_ms" -v g="$grep_ms" -v w="$wc_ms" -v r="$rss" \
    'BEGIN{printf "%-9s %8s %9s %9s %9s %9s %9s %7.2f %7.2f %11s\n", n, mb, d, e, s, g, w, s/g, w/g, r}'
  rm -rf "$node"
done
