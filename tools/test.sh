#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the main build (unit, page-script and
# end-to-end tests), the unit tests again under ASan+UBSan and under TSan, and a bounded fuzz run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

bash tools/install-deps.sh

step() { printf '\n=== %s ===\n' "$*"; }

step "build"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORIN_WERROR=ON >/dev/null
cmake --build build -j "$jobs"

step "unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_WERROR=ON -DQUORIN_SANITIZE=ON \
  -DQUORIN_BUILD_SHELL=OFF -DQUORIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan -L unit --output-on-failure -j "$jobs"

step "unit tests under ThreadSanitizer"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUORIN_WERROR=ON -DQUORIN_TSAN=ON \
  -DQUORIN_BUILD_SHELL=OFF -DQUORIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-tsan -j "$jobs"
ctest --test-dir build-tsan -L unit --output-on-failure -j "$jobs"

step "URL parser fuzzing (bounded)"
cmake -S . -B build-fuzz -G Ninja -DQUORIN_FUZZ=ON \
  -DQUORIN_BUILD_SHELL=OFF -DQUORIN_BUILD_TESTS=OFF -DQUORIN_BUILD_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target url_fuzz
# New inputs go to the scratch folder listed first; the committed seeds stay as they are.
fuzz_scratch=$(mktemp -d)
build-fuzz/fuzz/url_fuzz -max_total_time="${QUORIN_FUZZ_SECONDS:-60}" -print_final_stats=1 \
  "$fuzz_scratch" fuzz/corpus/url 2>&1 | tail -n 12
rm -rf "$fuzz_scratch"

# --- Windows layer: cross build with MinGW-w64 (clang 16) and its unit tests under Wine -------
step "Windows cross build and unit tests under Wine"
# Debug: a third less compile time than with optimisation and debug information, asserts kept.
cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/toolchain-mingw64.cmake" \
  -DCMAKE_BUILD_TYPE=Debug -DQUORIN_WERROR=ON >/dev/null
cmake --build build-windows -j "$jobs"
# Wine's window driver needs a display for the window-region tests: a private Xvfb.
xvfb-run -a ctest --test-dir build-windows --output-on-failure -j "$jobs"
# --- end of the Windows step ----------------------------------------------------------------

step "all tests (unit, page scripts, end to end)"
ctest --test-dir build --output-on-failure -j "$jobs"
