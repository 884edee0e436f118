#!/usr/bin/env bash
# Installs what is missing, checks that the code's includes keep to its
# layers, configures, builds (every compiler warning an error) and runs every
# test; then runs them all once more under AddressSanitizer and
# UndefinedBehaviorSanitizer (scripts/test-sanitizers.sh, in build-asan).
# JOBS sets how many compilers and tests run at once (default: one a CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 scripts/check-layers.py
build=${BUILD_DIR:-build}
export JOBS=${JOBS:-$(nproc)}
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_WERROR=ON >/dev/null
cmake --build "$build" -j"$JOBS"
ctest --test-dir "$build" --output-on-failure -j"$JOBS"
scripts/test-sanitizers.sh
# With VELMORAN_TEST_ARM64=1 (CI sets it): the arm64 cross-build and its
# unit tests under qemu-user (scripts/test-arm64.sh, in build-arm64).
if [ "${VELMORAN_TEST_ARM64:-0}" = 1 ]; then
  scripts/test-arm64.sh
fi
