#!/usr/bin/env bash
# Whole-process start-up of the `quenlor` program on commands that need no network, next to an
# empty C++ program (bench/trivial_start), in one hyperfine run; then each command's median as a
# multiple of the empty program's. Takes the folder of a build with -DQUENLOR_BENCH=ON (default
# build-bench), which holds both programs.
#
# QUENLOR_BENCH_RUNS sets the timed runs of each command (default 500).
set -euo pipefail
build=${1:-build-bench}
quenlor=$build/quenlor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# No settings of the user's and no agent detection; the usage error exits 2, hence -i.
env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 QUENLOR_CONFIG_DIR="$work/config" \
  hyperfine -N -i --warmup 50 --runs "${QUENLOR_BENCH_RUNS:-500}" --export-json "$work/times.json" \
  -n "empty C++ program" "$build/bench/trivial_start" \
  "$quenlor version" \
  "$quenlor version --json" \
  "$quenlor --bogus" \
  "$quenlor help --json" \
  "$quenlor op describe clients.createClient" \
  "$quenlor __complete auth l" \
  "$quenlor op search 'create a client'"

echo
jq -r '.results[0].median as $empty | .results[] | [.command, .median * 1000, .median / $empty] | @tsv' \
  "$work/times.json" | awk -F'\t' '{ printf "%-60s %7.2f ms %5.2fx the empty program\n", $1, $2, $3 }'
