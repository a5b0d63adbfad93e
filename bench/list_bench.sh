#!/usr/bin/env bash
# Whole-process runs of `quenlor clients list` against a loopback service, next to `curl | jq`
# doing the same work, in one hyperfine run, with each command's peak memory (/usr/bin/time -v).
#
# bench/list_service serves, from memory, one answer of 200,000 generated clients (about 46 MB:
# nested objects, arrays, nulls, non-ASCII text, escaped line breaks and quotes) and a walk of 50
# pages of 1,000 clients linked by cursors. Timed: that answer as NDJSON, CSV, JSON and a table
# (the program's output and the jq equivalent, output to a pipe), one page of the walk, and the
# whole walk with --all. Each command first runs once on its own to show that it prints every
# record; that run gives its peak memory (of the largest process, for a pipeline).
#
#   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
#   cmake --build build-bench && bench/list_bench.sh build-bench
#
# QUENLOR_BENCH_RUNS sets the timed runs of each command (default 5).
set -euo pipefail
build=$(realpath "${1:-build-bench}")
runs=${QUENLOR_BENCH_RUNS:-5}
records=200000 pages=50 page_size=1000

work=$(mktemp -d)
service=
finish() {
  if [ -n "$service" ]; then
    kill "$service" 2>/dev/null || true
    wait "$service" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

# The service prints its ports once it serves: the whole list's, then the walk's.
"$build/bench/list_service" "$records" "$pages" "$page_size" >"$work/ports" &
service=$!
while [ "$(wc -l <"$work/ports")" -lt 2 ]; do
  kill -0 "$service" 2>/dev/null || { echo "list_bench: list_service did not start" >&2; exit 1; }
  sleep 0.1
done
{ read -r list_port; read -r pages_port; } <"$work/ports"
url=http://127.0.0.1:$list_port/api/v1/clients
answer_bytes=$(curl -s "$url" | wc -c)

# Every command runs with no proxy, no settings or sign-in of the user's and no agent detection.
clean=(env -i PATH="$PATH" HOME="$work" LANG=C.UTF-8 QUENLOR_CONFIG_DIR="$work/config" QUENLOR_TOKEN=bench-token)
list="QUENLOR_HOST=http://127.0.0.1:$list_port $build/quenlor clients list"
walk="QUENLOR_HOST=http://127.0.0.1:$pages_port $build/quenlor clients list"

# jq's @csv quotes every string where the program quotes only where needed; same columns.
jq_csv='(["id","name","kind","email","balance","openTasks","tags","address","notes"] | @csv),
  (.data[] | [.id, .name, .kind, .email, .balance, .openTasks, (.tags | tojson), (.address | tojson), .notes] | @csv)'
# The program's table columns (a nested object gets none), aligned by column(1).
jq_table='(["ID","NAME","KIND","EMAIL","BALANCE","OPENTASKS","TAGS","NOTES"] | @tsv),
  (.data[] | [.id, .name, .kind, .email // "—", .balance, .openTasks, (.tags | join(", ")), .notes // "—"] | @tsv)'

# The first eight commands read the whole list, in pairs: the program's, then its jq equivalent.
whole_list=8
names=(
  "quenlor ndjson" "curl | jq ndjson"
  "quenlor csv" "curl | jq csv"
  "quenlor json" "curl | jq json"
  "quenlor table" "curl | jq | column table"
  "quenlor one page" "quenlor --all"
)
commands=(
  "$list --output ndjson" "curl -s $url | jq -c '.data[]'"
  "$list --output csv" "curl -s $url | jq -r '$jq_csv'"
  "$list --output json" "curl -s $url | jq -c ."
  "$list --output table" "curl -s $url | jq -r '$jq_table' | column -t -s \$'\\t'"
  "$walk --output ndjson" "$walk --all --output ndjson"
)
# How each command's records are counted, and how many there must be.
lines='wc -l'
rows="grep -Ec '^\"?[0-9a-f]{8}-'"  # a CSV or table row starts with the client's id, perhaps quoted
listed="jq '.data | length'"
counters=("$lines" "$lines" "$rows" "$rows" "$listed" "$listed" "$rows" "$rows" "$lines" "$lines")
expected=("$records" "$records" "$records" "$records" "$records" "$records" "$records" "$records"
  "$page_size" "$((pages * page_size))")

echo "answer: $answer_bytes bytes, $records clients; walk: $pages pages of $page_size"
peak_kb=()
for i in "${!names[@]}"; do
  count=$("${clean[@]}" /usr/bin/time -v -o "$work/time" bash -c "${commands[$i]}" | bash -c "${counters[$i]}") || true
  if [ "$count" != "${expected[$i]}" ]; then
    echo "list_bench: \"${names[$i]}\" printed $count records, not ${expected[$i]}" >&2
    exit 1
  fi
  peak_kb[i]=$(awk '/Maximum resident set size/ { print $NF }' "$work/time")
done

timed=()
for i in "${!names[@]}"; do timed+=(-n "${names[$i]}" "${commands[$i]}"); done
"${clean[@]}" hyperfine --shell=bash --output=pipe --warmup 1 --runs "$runs" \
  --export-json "$work/times.json" "${timed[@]}"

# One line a command: median time, peak memory in MB (10^6 bytes) and, for the whole list, as a
# multiple of the answer; then each program command's speed against the jq command after it.
mapfile -t medians < <(jq -r '.results[].median' "$work/times.json")
echo
printf '%-26s %10s %12s\n' command median "peak memory"
for i in "${!names[@]}"; do
  awk -v n="${names[$i]}" -v s="${medians[$i]}" -v kb="${peak_kb[$i]}" -v a="$answer_bytes" -v whole=$((i < whole_list)) \
    'BEGIN { printf "%-26s %8.3f s %7.0f MB", n, s, kb * 1024 / 1e6
             if (whole) printf " %5.1fx the answer", kb * 1024 / a
             printf "\n" }'
done
echo
for ((i = 0; i < whole_list; i += 2)); do
  awk -v n="${names[$i]}" -v q="${medians[$i]}" -v j="${medians[$((i + 1))]}" \
    'BEGIN { printf "%-15s is %.2fx as fast as its jq equivalent\n", n, j / q }'
done
