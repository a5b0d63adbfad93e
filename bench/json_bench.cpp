// JSON throughput on a generated list answer of about 50 MB: our tree builder and writer next to
// Boost.JSON's own parse and serialize, in one run. Both readers build their trees with the
// default allocator, and again in one arena (a monotonic resource) each, as answers are read.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
//   cmake --build build-bench && build-bench/bench/json_bench
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>
#include <boost/json/monotonic_resource.hpp>

#include "json/parse.h"
#include "json/tree.h"
#include "json/writer.h"
#include "list_answer.h"

namespace {

const std::string& list_answer() {
  static const std::string text = quenlor::bench::list_answer(50'000'000);
  return text;
}

void BM_ParseOurs(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    auto v = quenlor::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseBoost(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    auto v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseOursArena(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    const auto arena = boost::json::make_shared_resource<boost::json::monotonic_resource>();
    boost::json::value v(arena);
    std::string error;
    benchmark::DoNotOptimize(quenlor::json::build_tree(text, v, error, arena));
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_ParseBoostArena(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    auto v = boost::json::parse(text, boost::json::make_shared_resource<boost::json::monotonic_resource>());
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_WriteOurs(benchmark::State& state) {
  const auto tree = *quenlor::json::parse(list_answer());
  for (auto _ : state) {
    auto text = quenlor::json::to_text(tree);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(list_answer().size()));
}

void BM_WriteBoost(benchmark::State& state) {
  const auto tree = *quenlor::json::parse(list_answer());
  for (auto _ : state) {
    auto text = boost::json::serialize(tree);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(list_answer().size()));
}

BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseBoost)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseOursArena)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseBoostArena)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteBoost)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
