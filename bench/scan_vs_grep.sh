#!/usr/bin/env bash
# The USERINFO.DAT scan beside grep and wc -l, on databases of 10,000 to
# 10,000,000 records: a check run of a new caller (the scan reads the whole
# file), from the door's start to the closing text "Please Wait.." on the
# caller's line, minus the same run against an empty database, beside
# `grep -c -x -F` for one of the caller's numbers and `wc -l` on the same
# file. The four are run interleaved, one of each in turn, so that a change
# in the machine's load falls on all of them; medians of $runs rounds.
# Also the door's peak resident memory, which must not grow with the file.
#
# Every run is checked: the door ends with status 0 and the closing text,
# its log holds the new user and the passed caller, USERINFO.DAT ends with
# the caller's new record; grep finds no line (status 1), wc ends with 0.
# A run that failed ends the benchmark with status 1.
#
# Before each door run (and after it, for grep and wc) the database is cut
# back to its generated size and synced, outside the timing: every run is of a new caller, and the fsync of
# the record the door appends writes only that record. The file stays in the
# page cache throughout (read once before the rounds; the figures are of a
# cached file, as a busy board has it). The closing wait is 1 second, after
# the closing text.
#   bench/scan_vs_grep.sh [build-dir] [records ...]
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 100000 1000000 10000000)
runs=${RUNS:-15}
timer=$build/bench/call_timer
[ -x "$timer" ] || { echo "scan_vs_grep: $timer is missing: build the project first" >&2; exit 1; }
work=$(mktemp -d /tmp/velmoran-scan-XXXXXX)
trap 'rm -rf "$work"' EXIT
export VELMORAN_LINE=fd:3 VELMORAN_CONSOLE=none VELMODE_MODE=CHECK

fail() { echo "scan_vs_grep: $*" >&2; exit 1; }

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
cfg[20] = b"1"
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

run_door() {  # dir: one check run of the new caller, timed and checked
  local dir=$1 log_size us
  log_size=$(stat -c %s "$dir/VELMORAN.LOG" 2>/dev/null || echo 0)
  us=$(cd "$dir" && RA=$dir "$timer" --text "Please Wait.." --stderr "$dir/door.err" -- ./VELMORAN "$dir/DOOR.SYS") ||
    fail "a door run on $(basename "$dir") failed: $(cat "$dir/door.err" 2>/dev/null)"
  tail -c +$((log_size + 1)) "$dir/VELMORAN.LOG" >"$dir/run.log"
  grep -q "New User - Adding User To The Database." "$dir/run.log" && grep -q "User Passed The Velmoran Checks." "$dir/run.log" ||
    fail "a door run on $(basename "$dir") did not store and pass the caller: $(cat "$dir/run.log")"
  [ "$(tail -c 40 "$dir/USERINFO.DAT" | tr -d '\r' | tail -n 2 | paste -sd' ')" = "98765432 91234567" ] ||
    fail "a door run on $(basename "$dir") appended no record"
  [ ! -s "$dir/door.err" ] || fail "the door wrote to stderr: $(cat "$dir/door.err")"
  echo "$us"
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
  cat "$node/USERINFO.DAT" >/dev/null  # into the page cache
  door=() empty=() grep_times=() wc_times=()
  for _ in $(seq "$runs"); do
    restore "$work/empty"
    empty+=("$(run_door "$work/empty")")
    restore "$node"
    door+=("$(run_door "$node")")
    restore "$node"  # grep and wc read the file without the new record
    # No line of the file is the caller's number: grep's status is 1.
    grep_times+=("$("$timer" --status 1 -- /bin/grep -c -x -F $'91234567\r' "$node/USERINFO.DAT")")
    wc_times+=("$("$timer" -- /usr/bin/wc -l "$node/USERINFO.DAT")")
  done
  restore "$node"
  # One more run under /usr/bin/time for the peak memory, checked as well.
  (cd "$node" && RA=$node /usr/bin/time -o "$work/rss" -f %M "$timer" --text "Please Wait.." -- ./VELMORAN "$node/DOOR.SYS" \
    >/dev/null) || fail "the door run for the peak memory failed"
  rss=$(tail -1 "$work/rss")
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
