#!/usr/bin/env bash
# Cross-builds both programs and every test for 64-bit ARM Linux (the small
# boards many BBSes run on get the plain, vector-free duplicate scan) with
# Debian's cross compiler, and runs the unit tests under qemu-user.
#
# Left out: the tests that start the real programs (every suite of the
# *_e2e_test.cpp files, and launcher_test.cpp's Launcher suite). They exec
# VELMORAN and VELMODE, which on this host would need the kernel set up to
# hand ARM programs to qemu (binfmt_misc, a machine-wide setting), and they
# lean on host tools that would then see qemu rather than the door: the
# x86-64 libfaketime preloaded into the programs, ptrace and strace, socat
# and telnet. The same tests run natively in scripts/test.sh.
#
# As root it installs what is missing (the host's build tools as
# scripts/setup.sh does, arm64 added as a foreign dpkg architecture, then
# apt-get); otherwise it prints the commands to run.
#   scripts/test-arm64.sh            (build in build-arm64, or $ARM64_BUILD_DIR)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ARM64_BUILD_DIR:-build-arm64}
scripts/setup.sh  # cmake, pkg-config and the rest of the host's build tools

packages=(g++-aarch64-linux-gnu qemu-user libstdc++6:arm64 libncurses-dev:arm64 libgtest-dev:arm64)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  foreign=$(dpkg --print-foreign-architectures)
  if [ "$(id -u)" -eq 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    grep -qx arm64 <<<"$foreign" || dpkg --add-architecture arm64
    apt-get update -qq
    apt-get install -y -qq "${missing[@]}"
  else
    echo "Missing packages: ${missing[*]}" >&2
    grep -qx arm64 <<<"$foreign" || echo "Run: sudo dpkg --add-architecture arm64" >&2
    echo "Run: sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
    exit 1
  fi
fi

# A warning only the ARM compiler gives (the code it builds differs) is an
# error, as in the other builds.
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DVELMORAN_BENCH=OFF -DVELMORAN_WERROR=ON >/dev/null
cmake --build "$build" -j"${JOBS:-$(nproc)}"

suites=$(grep -ohE '^(TEST|TEST_F|TEST_P)\([A-Za-z0-9_]+' $(find tests -name '*_e2e_test.cpp') |
         sed 's/.*(//' | sort -u | paste -sd'|')
ctest --test-dir "$build" --output-on-failure -j"${JOBS:-$(nproc)}" -E "^([A-Za-z0-9_]+/)?(${suites}|Launcher)\\."
