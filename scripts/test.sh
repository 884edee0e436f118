#!/usr/bin/env bash
# Installs what is missing, checks that the code's includes keep to its
# layers, configures, builds and runs every test; then runs them all once
# more under AddressSanitizer and UndefinedBehaviorSanitizer
# (scripts/test-sanitizers.sh, in build-asan).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
python3 scripts/check-layers.py
build=${BUILD_DIR:-build}
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)"
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
scripts/test-sanitizers.sh
