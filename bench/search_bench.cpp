// Local search over the built-in catalog: one whole search (every operation scored afresh over
// the search texts packed at build time), and the first search of a process, which also reads
// the index and the packed texts.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
//   cmake --build build-bench && build-bench/bench/search_bench
#include <benchmark/benchmark.h>

#include "ops/embedded_catalog.h"
#include "ops/registry.h"
#include "unicode/case.h"

namespace {

using quenlor::ops::Registry;

void search(benchmark::State& state, const char* query) {
  const Registry& registry = Registry::builtin();
  registry.all();  // read every entry once, outside the measurement
  for (auto _ : state) benchmark::DoNotOptimize(registry.search(query, 10));
}
BENCHMARK_CAPTURE(search, one_word, "invoice");
BENCHMARK_CAPTURE(search, three_words, "invite a contact");
BENCHMARK_CAPTURE(search, whole_summary, "List clients");
BENCHMARK_CAPTURE(search, no_match, "zzzz");
BENCHMARK_CAPTURE(search, non_ascii, "\u0130ndex \u03A3\u03A3");

// A fresh registry over the built-in texts each time: the index, the packed search texts, one
// search, which reads the entries it finds.
void first_search(benchmark::State& state) {
  const auto embedded = quenlor::ops::embedded_catalog();
  for (auto _ : state) {
    const auto registry = Registry::embedded(embedded);
    benchmark::DoNotOptimize(registry->search("invite a contact", 10));
  }
}
BENCHMARK(first_search);

// The lower-casing alone, over every searched text of the catalog.
void lower_case_all_texts(benchmark::State& state) {
  const auto& operations = Registry::builtin().all();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& op : operations) {
      bytes += quenlor::unicode::to_lower(op->id).size() + quenlor::unicode::to_lower(op->summary).size();
      if (op->about) bytes += quenlor::unicode::to_lower(*op->about).size();
      if (op->agent) bytes += quenlor::unicode::to_lower(op->agent->tool).size();
    }
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(lower_case_all_texts);

}  // namespace

BENCHMARK_MAIN();
