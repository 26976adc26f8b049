#!/usr/bin/env bash
# run-fuzzer.sh <fuzzer> <seed-corpus-dir> <seconds>: runs a libFuzzer target for a bounded time.
# New inputs go to a temporary folder, so the committed seed corpus stays as it is.
set -euo pipefail
fuzzer=$1 seeds=$2 seconds=${3:-4}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/new"
dirs=("$work/new")
[[ -d "$seeds" ]] && dirs+=("$seeds")
cd "$work"
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dirs[@]}"
