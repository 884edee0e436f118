#!/usr/bin/env bash
# Installs what building and testing the door needs, from Debian's packages.
# As root it runs apt-get; otherwise it prints the exact command to run.
set -euo pipefail

# Besides the build: the callers' clients and the services the wrapper
# recipes run behind (openssh, socat, telnet), tmux for the console's
# tests, the package's checks (lintian, and hardening-check from
# devscripts), and ccache, which the builds compile through.
packages=(g++ cmake pkg-config python3 libgtest-dev libbenchmark-dev libncurses-dev faketime socat telnet tmux
          openssh-client openssh-server lintian devscripts strace ccache)
[ "${1:-}" = "--extras" ] && packages+=(ansilove clang libclang-rt-14-dev time)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Missing packages: ${missing[*]}" >&2
  echo "Run: sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
