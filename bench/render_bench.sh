#!/usr/bin/env bash
# Rendering a large list answer (about 50 MB) as NDJSON and as CSV, whole process (read, parse,
# render, write), next to jq doing the same on the same file, in one hyperfine run.
#
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
#   cmake --build build-bench && bench/render_bench.sh build-bench
set -euo pipefail
build=${1:-build-bench}
tool=$build/bench/render_tool
bytes=${QUENLOR_BENCH_BYTES:-50000000}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tool" generate "$bytes" >"$work/list.json"
echo "input: $(stat -c %s "$work/list.json") bytes, $(jq '.data | length' "$work/list.json") records"

# CSV of scalar columns: jq's @csv cannot write nested values.
fields=id,name,kind,balance,openTasks,active
jq_csv="([\"$(echo "$fields" | sed 's/,/","/g')\"] | @csv), (.data[] | [$(echo ".$fields" | sed 's/,/,./g')] | @csv)"

hyperfine --warmup 1 --runs "${QUENLOR_BENCH_RUNS:-5}" --shell=none \
  -n "quenlor ndjson" "$tool ndjson $work/list.json" \
  -n "jq ndjson" "jq -c .data[] $work/list.json" \
  -n "quenlor csv" "$tool csv $work/list.json $fields" \
  -n "jq csv" "jq -r '$jq_csv' $work/list.json" \
  -n "quenlor json" "$tool json $work/list.json" \
  -n "jq json" "jq -c . $work/list.json"
