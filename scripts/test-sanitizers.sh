#!/usr/bin/env bash
# Builds everything once more with AddressSanitizer and
# UndefinedBehaviorSanitizer in a build directory of its own and runs every
# test there: the door and the launcher as the tests run them, the fuzz
# corpora and the hostile-input rows included. Every compiler warning is an
# error here too. The hardening flags stay out: AddressSanitizer does not
# work with the C library's checked calls (_FORTIFY_SOURCE). -O1 and line
# tables only (-g1), as the sanitizers' own guides suggest: reports keep
# their files and lines, and the heaviest file compiles in 40 % less time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${SANITIZER_BUILD_DIR:-build-asan}
jobs=${JOBS:-$(nproc)}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cmake -S . -B "$build" -G "Unix Makefiles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORAN_BENCH=OFF \
  -DVELMORAN_WERROR=ON -DVELMORAN_HARDENING=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" -j"$jobs"
# The end-to-end tests preload libfaketime into the programs, ahead of the
# sanitizer's runtime: the link order check is off for that. Leaks are
# looked for at every program's end (under libfaketime a leak report ends in
# an abort rather than the leak exit status: a failure either way). Children
# inherit these settings from the tests.
export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1:verify_asan_link_order=0"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
ctest --test-dir "$build" --output-on-failure -j"$jobs"
