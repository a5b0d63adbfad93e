// JSON throughput on a generated list answer of about 50 MB: our tree builder and writer next to
// Boost.JSON's own parse and serialize, in one run.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
//   cmake --build build-bench && build-bench/bench/json_bench
#include <string>

#include <benchmark/benchmark.h>
#include <boost/json.hpp>

#include "json/parse.h"
#include "json/writer.h"

namespace {

// A list answer as the service gives it: {"data":[records...],"page":{...}}.
const std::string& list_answer() {
  static const std::string text = [] {
    boost::json::array data;
    std::size_t size = 0;
    for (int i = 0; size < 50'000'000; ++i) {
      boost::json::object client;
      client["id"] = "8c6f1f0e-3c2b-4d5e-9f7a-" + std::to_string(100000000000 + i);
      client["name"] = "Client \"" + std::to_string(i) + "\" & Sons\tLtd \xC3\xA9";
      client["kind"] = i % 3 == 0 ? "business" : "individual";
      client["balance"] = i * 1.25 + 0.1;
      client["openTasks"] = i % 17;
      client["active"] = i % 5 != 0;
      client["tags"] = boost::json::array{"vip", "tax-2026", "monthly"};
      client["address"] = boost::json::object{{"street", "12 Long Road"}, {"city", "Springfield"},
                                              {"zip", "12345"}, {"country", nullptr}};
      client["notes"] = "Line one\nLine two with \\ backslash and unicode \xE2\x82\xAC";
      size += quenlor::json::to_text(client).size() + 1;
      data.push_back(std::move(client));
    }
    boost::json::object answer{{"data", std::move(data)},
                               {"page", boost::json::object{{"nextCursor", "abc"}, {"limit", 100}}}};
    return quenlor::json::to_text(answer);
  }();
  return text;
}

void BM_ParseOurs(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    auto v = quenlor::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_ParseBoost(benchmark::State& state) {
  const auto& text = list_answer();
  for (auto _ : state) {
    auto v = boost::json::parse(text);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WriteOurs(benchmark::State& state) {
  const auto tree = *quenlor::json::parse(list_answer());
  for (auto _ : state) {
    auto text = quenlor::json::to_text(tree);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list_answer().size()));
}

void BM_WriteBoost(benchmark::State& state) {
  const auto tree = *quenlor::json::parse(list_answer());
  for (auto _ : state) {
    auto text = boost::json::serialize(tree);
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * list_answer().size()));
}

BENCHMARK(BM_ParseOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ParseBoost)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteOurs)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_WriteBoost)->Unit(benchmark::kMillisecond)->MinTime(3);

}  // namespace

BENCHMARK_MAIN();
