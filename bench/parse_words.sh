#!/usr/bin/env bash
# Whole-process time of the `quenlor` program given many words that name no command: 40,000 and
# 150,000 times "foo", once as a command line (UNKNOWN_COMMAND) and once as a completion request.
# The words go through xargs in one command line, in an empty environment so that they fit under
# the system's argument limit. Takes the folder of a build (default build).
set -euo pipefail
quenlor=$(realpath "${1:-build}/quenlor")
words=$(mktemp)
config=$(mktemp -d)
trap 'rm -rf "$words" "$config"' EXIT

# Runs quenlor with the words after the given leading words; prints the seconds it took.
seconds() {
  local start end
  start=$(date +%s.%N)
  env -i QUENLOR_CONFIG_DIR="$config" xargs -a "$words" -x -s 2090000 "$quenlor" "$@" \
    >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$end - $start" | bc
}

for count in 40000 150000; do
  (yes foo || true) | head -n "$count" >"$words"
  echo "$count words: command line $(seconds --json) s, completion answer $(seconds __complete) s"
done
