#!/usr/bin/env bash
# Whole-process time of the `quenlor` program on the roads that need no network: the version, a
# usage error, and a completion answer (which builds no async runtime), in one hyperfine run.
# Takes the folder of a Release build (default build-run, as scripts/run makes it).
set -euo pipefail
quenlor=${1:-build-run}/quenlor
export QUENLOR_CONFIG_DIR=$(mktemp -d)
trap 'rm -rf "$QUENLOR_CONFIG_DIR"' EXIT
hyperfine -N --warmup 50 --runs 500 -i \
  "$quenlor version" \
  "$quenlor version --json" \
  "$quenlor --bogus" \
  "$quenlor __complete auth l"
