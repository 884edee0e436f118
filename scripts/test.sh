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
