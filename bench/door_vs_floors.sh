#!/usr/bin/env bash
# A returning caller's check run beside the floors it is measured against,
# at 10,000, 2,000,000 and 10,000,000 records (or the counts given):
#   door        VELMORAN on a copy of the sample node, the caller's record
#               the last in USERINFO.DAT (the scan reads the whole file and
#               matches at its end), from its start to the closing text
#               "Please Wait.." on the caller's line;
#   static      closing_floor: a static program that only writes the
#               closing text (the floor for the fixed cost of a call);
#   plain read  closing_floor USERINFO.DAT: the same after reading the file
#               in 256 KiB blocks (the floor for the scan);
#   grep        grep -c -x -F for the caller's data number (to its end).
# All four get the caller's line on a socket (descriptor 3) from call_timer.
# In each of $RUNS rounds (default 11) each runs once, in turn, so a change
# in the machine's load falls on all four; the table gives medians and
# their ratios. Every run is checked: status 0 and the closing text (grep:
# status 0, one line found), and for the door the log entry of a passed
# caller and a database left as it was. A run that failed ends the
# benchmark with status 1.
#
# The database is cached throughout, in two forms, each measured in its
# own rounds and verified from the kernel's page flags (bench/page_cache.py,
# as root): read back sequentially after it was dropped from the cache
# (large folios, up to 2 MiB, where the file system has them), and read
# back with POSIX_FADV_RANDOM (every page a 4 KiB folio of its own). The
# load (uptime) is printed before and after each size. Last, the system
# calls each program makes up to the write of the closing text, from one
# run under strace -f (grep: all of its run).
#   bench/door_vs_floors.sh [build-dir] [records ...]
set -euo pipefail
shopt -s inherit_errexit
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(10000 2000000 10000000)
runs=${RUNS:-11}
timer=$build/bench/call_timer
floor=$build/bench/closing_floor
for program in "$build/VELMORAN" "$timer" "$floor"; do
  [ -x "$program" ] || { echo "door_vs_floors: $program is missing: build the project first" >&2; exit 1; }
done
command -v strace >/dev/null || { echo "door_vs_floors: strace is missing: apt-get install -y strace" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "door_vs_floors: /usr/bin/time is missing: apt-get install -y time" >&2; exit 1; }
work=$(mktemp -d /tmp/velmoran-floors-XXXXXX)
trap 'rm -rf "$work"' EXIT
node=$work/node
text="Please Wait.."

fail() { echo "door_vs_floors: $*" >&2; exit 1; }

mkdir -p "$node"
cp -r "$here/examples/node/." "$node/"
cp "$build/VELMORAN" "$node/"
# A closing wait of 1 second (the shortest there is) after the closing text.
python3 - "$node/VELMORAN.CFG" <<'PY'
import sys
lines = open(sys.argv[1], "rb").read().split(b"\r\n")
lines[20] = b"1"
open(sys.argv[1], "wb").write(b"\r\n".join(lines))
PY
export VELMORAN_LINE=fd:3 VELMORAN_CONSOLE=none VELMODE_MODE=CHECK RA=$node

door_run() {  # [timer options]: one check run, timed; prints microseconds
  (cd "$node" && "$timer" --text "$text" --stderr "$work/door.err" "$@" -- ./VELMORAN "$node/DOOR.SYS") ||
    fail "a door run failed: $(cat "$work/door.err" 2>/dev/null)"
}

# The caller's own record, as the door stores it: one run as a new caller.
door_run >/dev/null
grep -q "New User - Adding User To The Database." "$node/VELMORAN.LOG" || fail "the first run stored no new user"
tail -n +5 "$node/USERINFO.DAT" >"$work/caller.rec"
[ -s "$work/caller.rec" ] || fail "the first run stored no record"

checked_door_run() {  # one timed run of the returning caller, checked
  local log_size db_size us
  log_size=$(stat -c %s "$node/VELMORAN.LOG")
  db_size=$(stat -c %s "$node/USERINFO.DAT")
  us=$(door_run)
  tail -c +$((log_size + 1)) "$node/VELMORAN.LOG" >"$work/run.log"
  grep -q "User Passed The Velmoran Checks." "$work/run.log" || fail "a door run did not pass the caller: $(cat "$work/run.log")"
  ! grep -q "New User" "$work/run.log" || fail "the caller was not found as a returning caller"
  [ "$(stat -c %s "$node/USERINFO.DAT")" = "$db_size" ] || fail "a returning caller's run changed USERINFO.DAT"
  [ ! -s "$work/door.err" ] || fail "the door wrote to stderr: $(cat "$work/door.err")"
  echo "$us"
}
static_run() { "$timer" --text "$text" -- "$floor" || fail "a run of the static program failed"; }
read_run() { "$timer" --text "$text" -- "$floor" "$node/USERINFO.DAT" || fail "a run of the plain read failed"; }
grep_run() {
  "$timer" -- /bin/grep -c -x -F $'91234567\r' "$node/USERINFO.DAT" || fail "grep did not find the caller's number"
}

median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }
ms() { awk -v u="$1" 'BEGIN{printf "%.2f", u/1000}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN{printf "%.2f", a/b}'; }

make_database() {  # records: the caller's record the last of them
  python3 - "$node/USERINFO.DAT" "$1" "$work/caller.rec" <<'PY'
import sys
path, n, caller = sys.argv[1], int(sys.argv[2]), open(sys.argv[3], "rb").read()
with open(path, "wb") as f:
    f.write(b"USERINFO.DAT File\r\n00000\r\n00000\r\n00000\r\n")
    # Numbers beginning with 7 and 6: none is the caller's (9...), and no
    # record before his is named like him.
    for start in range(0, n - 1, 10000):
        f.write(b"".join(b"User%d\r\nNumber%d\r\n7%07d\r\n6%07d\r\n" % (i, i, i, i)
                         for i in range(start, min(n - 1, start + 10000))))
    f.write(caller)
PY
}

syscalls() {  # name command...: system calls up to the closing text
  local name=$1
  shift
  "$timer" ${text:+--text "$text"} -- /usr/bin/strace -f -qq -s 256 -o "$work/$name.trace" -- "$@" >/dev/null ||
    fail "the traced run of $name failed"
  python3 - "$work/$name.trace" "$name" "$text" <<'PY'
import collections, re, sys
path, name, text = sys.argv[1:4]
counts = collections.Counter()
for line in open(path, errors="replace"):
    line = re.sub(r"^\d+ +", "", line)
    if line.startswith(("<...", "---", "+++")):
        continue
    m = re.match(r"([a-z0-9_]+)\(", line)
    if not m:
        continue
    counts[m.group(1)] += 1
    if text and m.group(1) in ("write", "writev", "sendto", "sendmsg") and text in line:
        break
else:
    if text:
        sys.exit(f"{name}: the closing text is not in the trace")
top = ", ".join(f"{k} {v}" for k, v in counts.most_common(8))
print(f"| {name} | {sum(counts.values())} | {top} |")
PY
}

echo "load before: $(uptime)"
for n in "${sizes[@]}"; do
  make_database "$n"
  mb=$(awk -v b="$(stat -c %s "$node/USERINFO.DAT")" 'BEGIN{printf "%.1f", b/1e6}')
  echo
  echo "## $n records ($mb MB): load $(uptime | sed 's/.*load average: //')"
  echo
  echo "| cache | door ms | static ms | plain read ms | grep ms | door/static | door/plain read | door/grep |"
  echo "|---|---|---|---|---|---|---|---|"
  notes=()
  for form in large small; do
    state=$(python3 "$here/bench/page_cache.py" load "$node/USERINFO.DAT" "$form")
    door=() static=() plain=() grep_us=()
    for _ in $(seq "$runs"); do
      door+=("$(checked_door_run)")
      static+=("$(static_run)")
      plain+=("$(read_run)")
      grep_us+=("$(grep_run)")
    done
    after=$(python3 "$here/bench/page_cache.py" show "$node/USERINFO.DAT")
    d=$(median "${door[@]}") s=$(median "${static[@]}") p=$(median "${plain[@]}") g=$(median "${grep_us[@]}")
    label=$([ "$form" = large ] && echo "read back sequentially" || echo "read back with FADV_RANDOM")
    # Pages evicted and read again during the rounds change the form: the
    # row is marked, and the notes give both states.
    [ "$state" = "$after" ] || label="$label (changed during the rounds)"
    echo "| $label | $(ms "$d") | $(ms "$s") | $(ms "$p") | $(ms "$g") | $(ratio "$d" "$s") | $(ratio "$d" "$p") | $(ratio "$d" "$g") |"
    notes+=("$label: before the rounds $state; after them $after")
  done
  echo
  printf -- '- %s\n' "${notes[@]}"
  (cd "$node" && /usr/bin/time -f %M -o "$work/rss" "$timer" --text "$text" -- ./VELMORAN "$node/DOOR.SYS" >/dev/null) ||
    fail "the door run for its peak memory failed"
  echo "- the door's peak resident memory (/usr/bin/time -f %M, one more run): $(cat "$work/rss") KB"
  echo "- load after: $(uptime | sed 's/.*load average: //')"
  echo
  echo "| program | system calls to the closing text | the most frequent |"
  echo "|---|---|---|"
  (cd "$node" && syscalls door ./VELMORAN "$node/DOOR.SYS")
  syscalls static "$floor"
  syscalls "plain read" "$floor" "$node/USERINFO.DAT"
  text="" syscalls grep /bin/grep -c -x -F $'91234567\r' "$node/USERINFO.DAT"
done
