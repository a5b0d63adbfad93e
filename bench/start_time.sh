#!/usr/bin/env bash
# Start-up time of a program linked to the platform layer that sends no request, and of one
# linked to the Unicode case-mapping tables that maps nothing, against an empty C++ program, in
# one hyperfine run. Needs a build with -DQUENLOR_BENCH=ON (default folder
# build-bench).
set -euo pipefail
dir=${1:-build-bench}/bench
hyperfine -N --warmup 50 --runs 1000 \
  "$dir/trivial_start" \
  "$dir/unicode_start" \
  "$dir/platform_start" \
  "$dir/platform_start --client"
