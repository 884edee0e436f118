#!/usr/bin/env bash
# Time from the door's hang-up to the door's end, on each kind of caller
# line, with the real clock: the sample node with the caller's voice number
# on NUMBERS.CTL, so he fails and is hung up on (hang_up_duplicates Y, after
# HANGUP.ANS and its 5-second wait). The hang-up is the moment the caller's
# end of the line reads end of file (EIO on a pty); the end is the moment
# the door's process has ended. Prints one row per kind, in seconds, with
# the exit status. A serial line cannot be had here: it keeps its three
# DTR drops of 55 ticks, the two waits of 2 seconds and the closing wait.
#   bench/hang_up_times.sh [build-dir]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
work=$(mktemp -d /tmp/velmoran-hang-up-XXXXXX)
trap 'rm -rf "$work"' EXIT

python3 - "$here" "$build" "$work" <<'PY'
import fcntl, os, select, shutil, socket, subprocess, sys, termios, time

here, build, work = sys.argv[1:4]
door = os.path.join(build, "VELMORAN")
DOOR32 = b"2\n3\n38400\nTest BBS\n1\nSam Sample\nSam\n30\n60\n1\n1\n"


def node_for(name):
    node = os.path.join(work, name)
    shutil.copytree(os.path.join(here, "examples", "node"), node)
    with open(os.path.join(node, "NUMBERS.CTL"), "ab") as f:
        f.write(b"(03) 9876-5432\r\n")
    return node


def environment(node, line):
    env = {k: v for k, v in os.environ.items() if k not in ("VELMORAN_LINE", "LD_PRELOAD", "FAKETIME")}
    env.update(RA=node, VELMODE_MODE="CHECK", VELMORAN_CONSOLE="none", TERM="xterm")
    if line:
        env["VELMORAN_LINE"] = line
    return env


def read_to_end(fd):
    """Reads until end of file (or EIO); returns the moment it came."""
    while True:
        select.select([fd], [], [])
        try:
            data = os.read(fd, 65536)
        except OSError:
            return time.monotonic()
        if not data:
            return time.monotonic()


def finish(proc, hung_up_at):
    proc.wait()
    return time.monotonic() - hung_up_at, proc.returncode


def on_pty(node):
    master, slave = os.openpty()
    def child():
        os.setsid()
        fcntl.ioctl(0, termios.TIOCSCTTY, 0)
    proc = subprocess.Popen([door, "DOOR.SYS"], cwd=node, env=environment(node, "stdio"),
                            stdin=slave, stdout=slave, stderr=slave, preexec_fn=child)
    os.close(slave)
    return finish(proc, read_to_end(master))


def on_pipes(node):
    to_door, from_door = os.pipe(), os.pipe()
    proc = subprocess.Popen([door, "DOOR.SYS"], cwd=node, env=environment(node, "stdio"),
                            stdin=to_door[0], stdout=from_door[1], stderr=subprocess.DEVNULL)
    os.close(to_door[0])
    os.close(from_door[1])
    return finish(proc, read_to_end(from_door[0]))


def on_socket(node, line, drop_file="DOOR.SYS", as_stdio=False):
    """line names the door's descriptor as {fd}; DOOR32.SYS gets it too."""
    caller, door_end = socket.socketpair()
    fd = door_end.fileno()
    with open(os.path.join(node, "DOOR32.SYS"), "wb") as f:
        f.write(DOOR32.replace(b"\n3\n", b"\n%d\n" % fd, 1))
    if as_stdio:
        fds = dict(stdin=fd, stdout=fd)
    else:
        fds = dict(stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, pass_fds=(fd,))
    proc = subprocess.Popen([door, drop_file], cwd=node, env=environment(node, line and line.format(fd=fd)),
                            stderr=subprocess.DEVNULL, **fds)
    door_end.close()
    return finish(proc, read_to_end(caller.fileno()))


def listening(node):
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    proc = subprocess.Popen([door, "DOOR.SYS"], cwd=node, env=environment(node, "listen:127.0.0.1:%d" % port),
                            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    while True:
        try:
            caller = socket.create_connection(("127.0.0.1", port))
            break
        except ConnectionRefusedError:
            time.sleep(0.01)
    return finish(proc, read_to_end(caller.fileno()))


kinds = [
    ("stdio on a pty", on_pty),
    ("stdio on pipes", on_pipes),
    ("stdio on a socket", lambda n: on_socket(n, "stdio", as_stdio=True)),
    ("fd:N (a socket)", lambda n: on_socket(n, "fd:{fd}")),
    ("telnet:N", lambda n: on_socket(n, "telnet:{fd}")),
    ("DOOR32.SYS (telnet handle)", lambda n: on_socket(n, None, "DOOR32.SYS")),
    ("listen:HOST:PORT", listening),
]
print("%-28s %18s %7s" % ("line", "hang-up to end (s)", "status"))
for i, (name, run) in enumerate(kinds):
    seconds, status = run(node_for("node%d" % i))
    print("%-28s %18.3f %7d" % (name, seconds, status))
PY
