// Help and descriptions built from the command table and the built-in catalog: the whole help
// contract, the top-level help, every operation's brief description (`op list`) and the
// completion answer after `op run` (every operation id). The table and the catalog are warmed
// first, as a run pays for them once.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cli/command_table.h"
#include "cli/help/complete.h"
#include "cli/help/contract.h"
#include "cli/help/describe.h"
#include "cli/help/help_text.h"
#include "ops/registry.h"

namespace {

using namespace quenlor;

void warm() {
  (void)cli::command_table();
  (void)ops::Registry::builtin().all();
}

void BM_HelpContract(benchmark::State& state) {
  warm();
  for (auto _ : state) {
    benchmark::DoNotOptimize(cli::help::json_line(cli::help::help_contract(), false));
  }
}
BENCHMARK(BM_HelpContract);

void BM_TopLevelHelp(benchmark::State& state) {
  warm();
  for (auto _ : state) benchmark::DoNotOptimize(cli::help::top_level_text());
}
BENCHMARK(BM_TopLevelHelp);

void BM_OpListDescriptions(benchmark::State& state) {
  warm();
  for (auto _ : state) {
    std::size_t members = 0;
    for (const auto& operation : ops::Registry::builtin().all()) {
      members += cli::help::operation_json(*operation, false).size();
    }
    benchmark::DoNotOptimize(members);
  }
}
BENCHMARK(BM_OpListDescriptions);

void BM_CompleteOperationIds(benchmark::State& state) {
  warm();
  const std::vector<std::string> words = {"op", "run", ""};
  for (auto _ : state) benchmark::DoNotOptimize(cli::help::complete(words));
}
BENCHMARK(BM_CompleteOperationIds);

}  // namespace

BENCHMARK_MAIN();
