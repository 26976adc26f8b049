#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test (unit, GL, Qt GL, QML, fuzz), then
# the unit tests once more under AddressSanitizer + UndefinedBehaviorSanitizer (scripts/test-asan.sh).
# Arguments are passed to the main ctest run (e.g. -L unit, -R Zip).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
"$KX_ROOT/scripts/install-deps.sh"
jobs=${KX_JOBS:-$(nproc)}
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}

export XDG_RUNTIME_DIR=/tmp/kx-runtime-$(id -u)
mkdir -p -m 0700 "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb QT_QUICK_CONTROLS_STYLE=Basic
export KX_FIXTURE_CACHE=${KX_FIXTURE_CACHE:-$KX_BUILD/fixtures}

start=$(date +%s)
mkdir -p "$KX_BUILD"
kx_configure_and_build "$KX_BUILD" -DKX_BUILD_TESTS=ON -DKX_BUILD_BENCH=ON -DKX_BUILD_APP=ON -DKX_BUILD_FUZZERS=OFF
echo "test.sh: main build done in $(( $(date +%s) - start )) s"

# Fuzz targets: a clang build of the libraries they need, each target run briefly on its seeds.
fuzz_dir=${KX_FUZZ_BUILD:-$KX_ROOT/build-fuzz}
if [[ "${KX_SKIP_FUZZ:-0}" != 1 ]]; then
  mkdir -p "$fuzz_dir"
  CC=clang-14 CXX=clang++-14 kx_configure_and_build "$fuzz_dir" -DKX_BUILD_FUZZERS=ON -DKX_BUILD_TESTS=OFF \
    -DKX_BUILD_BENCH=OFF -DKX_BUILD_APP=OFF -- kx_fuzzers
  echo "test.sh: fuzz build done in $(( $(date +%s) - start )) s"
  ctest --test-dir "$fuzz_dir" --output-on-failure --no-tests=error -j "$jobs" -L fuzz
fi

# A test that fails is run once more before it counts: under heavy load the virtual display now and
# then refuses a connection ("could not connect to display"), which aborts a test before it starts.
# A real fault fails both runs.
xvfb-run -a -s "-screen 0 1920x1080x24" \
  ctest --test-dir "$KX_BUILD" --output-on-failure --no-tests=error -j "$jobs" --timeout 600 \
  --repeat until-pass:2 "$@"

# The unit tests once more, built with AddressSanitizer + UndefinedBehaviorSanitizer in build-asan/
# (skip with KX_SKIP_ASAN=1). A sanitizer report fails the run.
if [[ "${KX_SKIP_ASAN:-0}" != 1 ]]; then
  "$KX_ROOT/scripts/test-asan.sh"
  echo "test.sh: sanitizer pass done in $(( $(date +%s) - start )) s"
fi
