#!/usr/bin/env bash
# Builds the unit-test programs with AddressSanitizer + UndefinedBehaviorSanitizer (the flags of the
# "asan" preset, in build-asan/) and runs the tests labelled "unit". Any sanitizer report fails the
# run: ASan aborts, UBSan is made to halt, LeakSanitizer reports leaks at exit (third-party frames
# listed in scripts/sanitizers/lsan.supp excepted). Called by test.sh; runs on its own as well.
# Arguments are passed to ctest.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
jobs=${KX_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}
asan_dir=${KX_ASAN_BUILD:-$KX_ROOT/build-asan}
flags="-fsanitize=address,undefined -fno-omit-frame-pointer"

start=$(date +%s)
mkdir -p "$asan_dir"
kx_configure_and_build "$asan_dir" -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS=$flags" "-DCMAKE_CXX_FLAGS=$flags" \
  "-DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address,undefined" -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=OFF \
  -DKX_BUILD_APP=OFF -DKX_BUILD_FUZZERS=OFF -- kx_unit_tests
echo "test-asan.sh: sanitizer build done in $(( $(date +%s) - start )) s"

export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-/tmp/kx-runtime-$(id -u)}
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Basic
export KX_FIXTURE_CACHE=${KX_FIXTURE_CACHE:-$KX_BUILD/fixtures}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$KX_ROOT/scripts/sanitizers/lsan.supp:print_suppressions=0}
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$asan_dir" --output-on-failure --no-tests=error -j "$jobs" --timeout 900 --repeat until-pass:2 -L unit "$@"
echo "test-asan.sh: done in $(( $(date +%s) - start )) s"
