// The built-in catalog's costs: what a command that runs one operation pays (taking in the index
// and one entry), and what a command over the whole catalog pays (every entry).
//
// Registry::builtin() happens once per process, so each iteration loads a fresh registry from the
// embedded texts: exactly the work of the first Registry::builtin() call.

#include <benchmark/benchmark.h>

#include "ops/embedded_catalog.h"
#include "ops/registry.h"

namespace {

using quenlor::ops::Registry;

void BM_BuiltinAndOneGet(benchmark::State& state) {
  const auto catalog = quenlor::ops::embedded_catalog();
  for (auto _ : state) {
    const auto registry = Registry::embedded(catalog);
    benchmark::DoNotOptimize(registry->get("clients.getClient"));
  }
}
BENCHMARK(BM_BuiltinAndOneGet)->Unit(benchmark::kMicrosecond);

void BM_IndexOnly(benchmark::State& state) {
  const auto catalog = quenlor::ops::embedded_catalog();
  for (auto _ : state) benchmark::DoNotOptimize(Registry::embedded(catalog));
}
BENCHMARK(BM_IndexOnly)->Unit(benchmark::kMicrosecond);

void BM_All(benchmark::State& state) {
  const auto catalog = quenlor::ops::embedded_catalog();
  for (auto _ : state) {
    const auto registry = Registry::embedded(catalog);
    benchmark::DoNotOptimize(registry->all().size());
  }
}
BENCHMARK(BM_All)->Unit(benchmark::kMillisecond);

void BM_GetWhenRead(benchmark::State& state) {
  const auto& registry = Registry::builtin();
  registry.all();
  for (auto _ : state) benchmark::DoNotOptimize(registry.get("time-tracking.updateTimer"));
}
BENCHMARK(BM_GetWhenRead);

}  // namespace

BENCHMARK_MAIN();
