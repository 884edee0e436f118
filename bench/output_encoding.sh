#!/usr/bin/env bash
# What the door sends its caller in the sample check run, for an ANSI
# caller (DOOR.SYS, line 20 "GR") and an AVATAR caller (DORINFO1.DEF,
# graphics 2), each on a socket (VELMORAN_LINE=fd:N), headless:
#  - the bytes the caller received;
#  - the colour codes sent, and the redundant ones: a colour change (a
#    run of writes holding nothing but colour codes) after which the
#    attribute is what it was before; pieces of a change that leave the
#    attribute as it is are counted apart (ANSI "bold, then the colour":
#    ESC [1m ESC [37m from white is one piece too many by attribute, but
#    the ANSI colour encoding sends both);
#  - show_text calls (a uprobe on vel::show_text, counted by perf stat;
#    needs root) against write() system calls on the caller's line
#    (strace -f -e trace=write).
# The attribute is followed as the door's screen follows it: ANSI SGR 0, 1,
# 5, 7, 30-37, 40-47, AVATAR ^V^A and ^V^B, and a form feed (attribute 3).
# Each run must pass the caller (exit status 0, the log's entry); a run that
# failed ends the benchmark with status 1.
#   bench/output_encoding.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/velmoran-output-XXXXXX)
event=vel_show_text_$$
probe=""
cleanup() {
  [ -n "$probe" ] && perf probe -q -d "probe_VELMORAN:$event" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
command -v strace >/dev/null || { echo "strace is missing: apt-get install -y strace" >&2; exit 1; }
if [ "$(id -u)" = 0 ] && command -v perf >/dev/null &&
   perf probe -q -x "$build/VELMORAN" -a "$event=show_text" >/dev/null 2>&1; then
  probe="probe_VELMORAN:$event"
else
  echo "(no uprobe on show_text: run as root with perf installed to count show_text calls)" >&2
fi

python3 - "$here" "$build" "$work" "$probe" <<'PY'
import os, re, shutil, socket, subprocess, sys

here, build, work, probe = sys.argv[1:5]
door = os.path.join(build, "VELMORAN")

def set_line(path, index, value):
    lines = open(path, "rb").read().split(b"\r\n")
    lines[index] = value
    open(path, "wb").write(b"\r\n".join(lines))

def run(name, drop, setup):
    node = os.path.join(work, name)
    shutil.copytree(os.path.join(here, "examples", "node"), node)
    set_line(os.path.join(node, "VELMORAN.CFG"), 20, b"1")  # the shortest closing wait
    setup(node)
    caller, line = socket.socketpair()
    fd = line.fileno()
    trace, stat = os.path.join(work, name + ".strace"), os.path.join(work, name + ".stat")
    command = ["strace", "-f", "-qq", "-s", "0", "-e", "trace=write", "-e", "signal=none", "-o", trace,
               door, os.path.join(node, drop)]
    if probe:
        command = ["perf", "stat", "-x", ",", "-e", probe, "-o", stat, "--"] + command
    env = dict(os.environ, VELMORAN_LINE=f"fd:{fd}", VELMORAN_CONSOLE="none", VELMODE_MODE="CHECK", RA=node)
    with open(os.devnull, "rb+") as null:
        proc = subprocess.Popen(command, cwd=node, env=env, stdin=null, stdout=null, stderr=null, pass_fds=[fd])
    line.close()
    caller.settimeout(60)
    received = b""
    while True:
        chunk = caller.recv(65536)
        if not chunk:
            break
        received += chunk
    status = proc.wait()
    log = open(os.path.join(node, "VELMORAN.LOG"), "rb").read().decode("cp437")
    if status != 0 or "User Passed The Velmoran Checks." not in log:
        sys.exit(f"output_encoding: the {name} run failed (exit status {status}); its log:\n{log}")
    sizes = []
    for entry in open(trace):
        m = re.search(r"write\((\d+), .*\)\s*=\s*(\d+)", entry)
        if m and int(m.group(1)) == fd:
            sizes.append(int(m.group(2)))
    calls = None
    if probe and os.path.exists(stat):
        for entry in open(stat):
            fields = entry.strip().split(",")
            if len(fields) > 2 and fields[2].endswith(probe.split(":")[1]):
                calls = int(fields[0]) if fields[0].isdigit() else None
    return received, sizes, calls

ansi_to_pc = [0, 4, 2, 6, 1, 5, 3, 7]

def sgr(attr, p):
    if p == 0: return 7
    if p == 1: return attr | 8
    if p == 5: return attr | 128
    if p == 7: return (attr & 136) | ((attr & 7) * 16) | ((attr & 112) // 16)
    if 30 <= p <= 37: return (attr & 248) | ansi_to_pc[p - 30]
    if 40 <= p <= 47: return (attr & 143) | (ansi_to_pc[p - 40] * 16)
    return attr

# One token: (kind, bytes, attribute after); kind "colour" or "other".
avatar_lengths = {1: 1, 2: 0, 3: 0, 4: 0, 5: 0, 6: 0, 7: 0, 8: 2, 9: 0, 10: 5, 11: 5, 12: 3, 13: 4, 14: 0}
def tokens(data, attr):
    i = 0
    while i < len(data):
        b = data[i]
        if b == 27 and i + 1 < len(data) and data[i + 1] == ord("["):
            j = i + 2
            while j < len(data) and not (64 <= data[j] <= 126):
                j += 1
            body = data[i + 2:j].decode("latin-1")
            final = chr(data[j]) if j < len(data) else ""
            if final == "m":
                params = [int(x) if x.isdigit() else 0 for x in body.split(";")] if body else [0]
                for p in params:
                    attr = sgr(attr, p)
                yield "colour", data[i:j + 1], attr
            else:
                yield "other", data[i:j + 1], attr
            i = j + 1
        elif b == 22 and i + 1 < len(data):
            command = data[i + 1]
            n = avatar_lengths.get(command, 0)
            piece = data[i:i + 2 + n]
            if command == 1 and len(piece) == 3:
                attr = piece[2]
                yield "colour", piece, attr
            elif command == 2:
                attr |= 128
                yield "colour", piece, attr
            else:
                yield "other", piece, attr
            i += 2 + n
        elif b == 25:
            yield "other", data[i:i + 3], attr
            i += 3
        else:
            if b == 12:
                attr = 3
            yield "other", data[i:i + 1], attr
            i += 1

def analyse(name, received, sizes, calls):
    attr, at = 7, 0
    colour_codes = 0
    changes = redundant_changes = idle_pieces = 0
    in_change, change_start = False, 7
    for size in sizes:
        piece = received[at:at + size]
        at += size
        before = attr
        parts = list(tokens(piece, attr))
        attr = parts[-1][2] if parts else attr
        colour_codes += sum(1 for kind, _, _ in parts if kind == "colour")
        only_colour = parts and all(kind == "colour" for kind, _, _ in parts)
        if only_colour:
            if not in_change:
                in_change, change_start = True, before
            if attr == before:
                idle_pieces += 1
        elif in_change:
            in_change = False
            changes += 1
            redundant_changes += change_start == before
    if in_change:
        changes += 1
        redundant_changes += change_start == attr
    writes = len(sizes)
    # door_exit sends the closing terminal reset (ESC [0m) straight to the
    # line, outside show_text: one write more than show_text calls.
    closing = 1 if received.endswith(b"\x1b[0m") and sizes and sizes[-1] == 4 else 0
    per_call = f"{(writes - closing) / calls:.2f}" if calls else "n/a"
    print(f"{name:<7} {len(received):>7} bytes  {colour_codes:>4} colour codes  {changes:>4} colour changes  "
          f"{redundant_changes} redundant  {idle_pieces} idle pieces  "
          f"{calls if calls is not None else 'n/a':>5} show_text  {writes:>5} write() ({closing} closing reset)  "
          f"{per_call} write() per show_text")
    if at != len(received):
        print(f"  (the writes traced add up to {at} bytes, the caller received {len(received)})")

def ansi_caller(node):
    pass  # the sample DOOR.SYS: line 20 "GR"

def avatar_caller(node):
    set_line(os.path.join(node, "DORINFO1.DEF"), 9, b"2")

print("caller   received         colour codes sent                                        show_text / write()")
analyse("ANSI", *run("ansi", "DOOR.SYS", ansi_caller))
analyse("AVATAR", *run("avatar", "DORINFO1.DEF", avatar_caller))
PY
