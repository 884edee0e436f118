#!/usr/bin/env python3
"""The layers of VELMORAN's code: each library may include only itself and
the libraries below it, and no files include each other in a circle.

Reads the #include "app/..." and "door/..." lines of every file under app/
and door/, maps each file to its library and fails (exit status 1) on an
include that points up or sideways, or on a cycle. --graph prints which
library includes which.
"""
import os
import re
import sys

# The stack from the bottom up. Libraries on one level stand side by side
# and may not use each other.
STACK = [
    ["door/types"],
    ["door/posix"],
    ["door"],
    ["app/frame"],
    ["app/config", "app/lamers", "app/verdict"],
    ["app/check"],
    ["app/start"],
]
# Headers of door/ that hold plain types only (the ways out and exit
# statuses, the screen's cells): they stand below the platform, which may
# use them, and may include nothing but each other.
PLAIN_TYPES = {
    "door/errors.h",
    "door/screen_cells.h",
}
LEVEL = {library: level for level, libraries in enumerate(STACK) for library in libraries}
INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:app|door)/[^"]+)"')


def library_of(path):
    """The library a file belongs to: its folder; app/main.cpp stands on top."""
    if path in PLAIN_TYPES:
        return "door/types"
    folder = os.path.dirname(path)
    if folder == "app":
        return "app/start"
    return folder


def read_includes(root):
    includes = {}
    for top in ("app", "door"):
        for folder, _, names in os.walk(os.path.join(root, top)):
            for name in sorted(names):
                if not name.endswith((".h", ".cpp")):
                    continue
                path = os.path.relpath(os.path.join(folder, name), root)
                with open(os.path.join(root, path), encoding="utf-8", errors="replace") as source:
                    includes[path] = [m.group(1) for line in source if (m := INCLUDE.match(line))]
    return includes


def find_cycle(graph):
    """One cycle of the graph as a list of nodes, or None."""
    state = {}
    for start in sorted(graph):
        if state.get(start):
            continue
        stack = [(start, iter(sorted(graph[start])))]
        path = [start]
        state[start] = "open"
        while stack:
            node, successors = stack[-1]
            step = next(successors, None)
            if step is None:
                state[node] = "done"
                stack.pop()
                path.pop()
                continue
            if state.get(step) == "open":
                return path[path.index(step):] + [step]
            if step not in state and step in graph:
                state[step] = "open"
                stack.append((step, iter(sorted(graph[step]))))
                path.append(step)
    return None


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    includes = read_includes(root)
    problems = []
    uses = {}
    for path, targets in sorted(includes.items()):
        library = library_of(path)
        if library not in LEVEL:
            problems.append(f"{path}: the folder {library} has no place in the stack (add it to scripts/check-layers.py)")
            continue
        for target in targets:
            if target not in includes:
                problems.append(f"{path} includes {target}, which does not exist")
                continue
            used = library_of(target)
            if used == library:
                continue
            uses.setdefault(library, set()).add(used)
            if used not in LEVEL:
                continue
            if LEVEL[used] >= LEVEL[library]:
                where = "beside" if LEVEL[used] == LEVEL[library] else "above"
                problems.append(f"{path} includes {target}: {used} stands {where} {library}, not below it")

    library_cycle = find_cycle({library: uses.get(library, set()) for library in LEVEL})
    if library_cycle:
        problems.append("the libraries include each other in a circle: " + " -> ".join(library_cycle))
    file_cycle = find_cycle({path: set(targets) for path, targets in includes.items()})
    if file_cycle:
        problems.append("files include each other in a circle: " + " -> ".join(file_cycle))

    if "--graph" in sys.argv[1:]:
        for level in reversed(STACK):
            for library in level:
                below = sorted(uses.get(library, set()), key=lambda used: (-LEVEL.get(used, -1), used))
                print(f"{library}: {', '.join(below) if below else '(nothing)'}")
    for problem in problems:
        print(f"check-layers: {problem}", file=sys.stderr)
    if problems:
        return 1
    if "--graph" not in sys.argv[1:]:
        print(f"check-layers: {len(includes)} files in {len(LEVEL)} libraries, every include points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
