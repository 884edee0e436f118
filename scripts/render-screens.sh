#!/usr/bin/env bash
# Renders the sample node's screens to PNG pictures for the sysop's guide
# (ansilove draws code page 437 ANSI with the PC font):
#   docs/images/check-screen.png         VELMORAN.ANS as shipped
#   docs/images/check-screen-passed.png  VELMORAN.ANS with the results of a
#                                        passed check run written over it
#   docs/images/lamer-menu.png           MAIN.ANS with the manager's title
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --extras

node=examples/node
out=docs/images
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

esc=$'\e'
# at ROW COL FG BG TEXT: a cell the program writes, in PC colours.
at() {
  local ansi=(0 4 2 6 1 5 3 7) bold=""
  [ "$3" -ge 8 ] && bold="1;"
  printf '%s[%d;%dH%s[0;%s3%d;4%dm%s' "$esc" "$1" "$2" "$esc" "$bold" "${ansi[$3 & 7]}" "${ansi[$4 & 7]}" "$5"
}

render() {  # render FILE.ANS OUT.png
  ansilove -q -c 80 -o "$2" "$1" >/dev/null
}

render "$node/VELMORAN.ANS" "$out/check-screen.png"

# A new caller who passes: the title line, each check's result and the
# closing line written over the screen.
python3 scripts/make-screens.py --passed-example "$work/passed.ans"
render "$work/passed.ans" "$out/check-screen-passed.png"

{
  cat "$node/MAIN.ANS"
  at 2 26 14 0 "Velmoran 2.72/Professional"
  printf '%s[0m' "$esc"
} > "$work/menu.ans"
render "$work/menu.ans" "$out/lamer-menu.png"

ls -l "$out"
