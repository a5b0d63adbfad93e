// The per-command costs of the operation catalog: reading one large compact entry from its text
// (what the registry does on first use of an operation), writing it back as a value, coercing a
// typed value, and building a request.
//
//   cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUENLOR_BENCH=ON -DQUENLOR_TESTS=OFF
//   cmake --build build-bench && build-bench/bench/ops_bench
#include <string>

#include <benchmark/benchmark.h>

#include "ops/operation.h"

namespace {

// An entry of about 2.6 KB, the size of the largest built-in entries: 20 parameters of every
// kind, agent facts before the method as some entries have them.
const std::string& large_entry() {
  static const std::string text = [] {
    std::string params;
    const char* kinds[] = {"string", "integer", "boolean", "array", "object"};
    for (int i = 0; i < 20; ++i) {
      if (i > 0) params += ",";
      const std::string kind = kinds[i % 5];
      params += R"({"n":"field)" + std::to_string(i) + R"(","in":")" +
                (i == 0  ? "path"
                 : i < 6 ? "query"
                         : "body") +
                R"(","t":")" + kind + '"';
      if (i % 3 == 0) params += R"(,"req":true)";
      if (kind == "string") params += R"(,"fmt":"uuid","minLen":1.0,"maxLen":200.0)";
      if (kind == "integer") params += R"(,"min":1.0,"max":100.0,"def":25)";
      if (i % 7 == 0) params += R"(,"enum":["alpha","beta","gamma","delta"])";
      params += R"(,"d":"A description of this field that runs to a sentence or so."})";
    }
    return R"({"id":"clients.updateClient","summary":"Update a client",)"
           R"("agent":{"tool":"quenlor_update_client","rev":8,"risk":"sensitive",)"
           R"("approval":"confirm","idem":"optional_replay","exec":"inline","out":"inline"},)"
           R"("about":"Updates a client's profile, contacts and custom fields; only the )"
           R"(fields given change.","method":"PATCH","path":"/clients/{field0}",)"
           R"("class":"write","page":"none","body":"fields","params":[)" +
           params + "]}";
  }();
  return text;
}

void ReadEntry(benchmark::State& state) {
  const std::string& text = large_entry();
  for (auto _ : state) {
    auto op = quenlor::ops::Operation::from_json(std::string_view(text));
    benchmark::DoNotOptimize(op);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(ReadEntry);

void WriteEntryValue(benchmark::State& state) {
  const auto op = *quenlor::ops::Operation::from_json(std::string_view(large_entry()));
  for (auto _ : state) {
    auto value = op->to_value();
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(WriteEntryValue);

void CoerceAndBuildRequest(benchmark::State& state) {
  const auto op = *quenlor::ops::Operation::from_json(std::string_view(large_entry()));
  for (auto _ : state) {
    quenlor::ops::Inputs inputs;
    inputs["field0"] = op->coerce("field0", "alpha").value();
    inputs["field5"] = op->coerce("field5", "123e4567-e89b-12d3-a456-426614174000").value();
    inputs["field1"] = op->coerce("field1", "42").value();
    inputs["field8"] = op->coerce("field8", R"(["a","b"])").value();
    auto parts = op->http_parts(inputs);
    benchmark::DoNotOptimize(parts);
  }
}
BENCHMARK(CoerceAndBuildRequest);

}  // namespace

BENCHMARK_MAIN();
