#!/usr/bin/env bash
# Processor time of the real door while it waits 10 seconds: at a prompt
# (the lamer password), at the lamer manager's menu, and in a timed wait
# (a closing wait of 30 seconds). The caller is one end of a socket pair
# (VELMORAN_LINE=fd:N) that sends the keys given and then nothing. Once the
# door has sent nothing for a second it is taken to be waiting; its
# processor time (from /proc/<pid>/schedstat, in nanoseconds) is read
# before and after 10 seconds of the real clock, and the door must still be
# running at the end. Prints the share of one core each wait used (target:
# at most 0.5%) and the last text the caller saw, to show where it waits.
#   bench/waiting_cpu.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/velmoran-wait-XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$here" "$build" "$work" <<'PY'
import os, re, shutil, socket, subprocess, sys, time

here, build, work = sys.argv[1:4]
door = os.path.join(build, "VELMORAN")

def settings_line(node, index, value):
    path = os.path.join(node, "VELMORAN.CFG")
    lines = open(path, "rb").read().split(b"\r\n")
    lines[index] = value
    open(path, "wb").write(b"\r\n".join(lines))

def at_prompt(node):  # the caller is a listed lamer: the lamer password
    with open(os.path.join(node, "LAMERS.CTL"), "ab") as f:
        f.write(b"Sam Sample\r\n")

def at_menu(node):
    pass

def in_timed_wait(node):  # the closing wait of a passed caller
    settings_line(node, 20, b"30")

def cpu_ns(pid):
    with open(f"/proc/{pid}/schedstat") as f:
        return int(f.read().split()[0])

def measure(name, mode, setup, keys, expected):
    node = os.path.join(work, name)
    shutil.copytree(os.path.join(here, "examples", "node"), node)
    setup(node)
    caller, line = socket.socketpair()
    env = dict(os.environ, VELMORAN_LINE=f"fd:{line.fileno()}", VELMORAN_CONSOLE="none", VELMODE_MODE=mode, RA=node)
    with open(os.devnull, "rb+") as null:
        proc = subprocess.Popen([door, os.path.join(node, "DOOR.SYS")], cwd=node, env=env,
                                stdin=null, stdout=null, stderr=null,
                                pass_fds=[line.fileno()])
    line.close()
    received = b""
    def drain(timeout):
        nonlocal received
        caller.settimeout(timeout)
        try:
            while True:
                chunk = caller.recv(65536)
                if not chunk:
                    return False
                received += chunk
        except socket.timeout:
            return True
    # Until the door has been quiet for a second (at most 30 s).
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        before = len(received)
        if not drain(1.0):
            break
        if len(received) == before:
            break
    if keys:
        caller.sendall(keys)
        drain(1.0)
    if proc.poll() is not None:
        sys.exit(f"waiting_cpu: {name}: the door ended before it waited (exit status {proc.returncode})")
    c0, w0 = cpu_ns(proc.pid), time.monotonic_ns()
    drain(10.0)
    c1, w1 = cpu_ns(proc.pid), time.monotonic_ns()
    alive = proc.poll() is None
    proc.terminate()
    status = proc.wait()
    caller.close()
    text = re.sub(rb"\x1b\[[0-9;]*[A-Za-z]|\x16.[\x00-\xff]?|[\x00-\x1f]", b" ", received[-400:])
    last = re.sub(rb" +", b" ", text).strip()[-50:].decode("cp437")
    share = 100.0 * (c1 - c0) / (w1 - w0)
    print(f"{name:<12} {share:7.3f}% of one core ({(c1 - c0) / 1e6:.2f} ms of CPU in {(w1 - w0) / 1e9:.2f} s)"
          f"  last text: {last!r}")
    # The wait measured must be the one meant, and the door must still be in
    # it at the end and then end in order on the BBS's SIGTERM (status 2).
    if not alive:
        sys.exit(f"waiting_cpu: {name}: the door ended during the measurement (exit status {status})")
    if expected not in last:
        sys.exit(f"waiting_cpu: {name}: the door waited elsewhere than at {expected!r}")
    if status != 2:
        sys.exit(f"waiting_cpu: {name}: the door ended with exit status {status} on SIGTERM, not 2")

measure("prompt", "CHECK", at_prompt, b"", "Enter Password:")
measure("menu", "LAMER", at_menu, b" ", "your choice: [1-5, Q]")
measure("timed_wait", "CHECK", in_timed_wait, b"", "Please Wait..")
PY
