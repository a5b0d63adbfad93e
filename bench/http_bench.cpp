// 1,000 sequential small requests on loopback: through the platform layer (multi interface on
// the runtime's loop, one coroutine per request) and through libcurl's easy interface used
// directly, against the same in-process fake service. Both reuse one kept-alive connection; the
// difference per request is what the layer adds.

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include "fake_service.h"
#include "platform/http_client.h"

namespace {

using quenlor::test::FakeService;
using quenlor::test::Reply;

constexpr int requests = 1000;

void serve_small_answers(FakeService& service) {
  service.handle("GET", "/api/v1/ping", [](const quenlor::test::RecordedRequest&) {
    return Reply::json(200, R"({"data":{"id":"a1b2c3","ok":true}})");
  });
}

// Each iteration runs one request to completion on the runtime's loop before the next starts, so
// requests are strictly sequential. A missing answer or any status other than 200 marks the run as
// failed.
void through_the_layer(benchmark::State& state) {
  FakeService service;
  serve_small_answers(service);
  auto runtime = quenlor::platform::Runtime::create().value();
  auto client = quenlor::platform::HttpClient::create(*runtime).value();
  const std::string url = service.url("/api/v1/ping");
  for (auto _ : state) {
    auto answer = runtime->run(client.send(quenlor::platform::HttpRequest("GET", url)));
    if (!answer || answer->status != 200) state.SkipWithError("request failed");
    benchmark::DoNotOptimize(answer);
  }
  // Reported after the loop, the fake service's count of accepted connections shows whether the
  // requests shared a connection.
  state.counters["connections"] = static_cast<double>(service.connections_accepted());
}

// libcurl write callback: appends each chunk to the std::string passed as CURLOPT_WRITEDATA.
// Returning anything other than size * count would make libcurl abort the transfer with a write
// error.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

void easy_interface_directly(benchmark::State& state) {
  FakeService service;
  serve_small_answers(service);
  const std::string url = service.url("/api/v1/ping");
  CURL* easy = curl_easy_init();
  std::string body;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_USERAGENT, std::string(quenlor::base::user_agent).c_str());
  // Stops libcurl from using signals, matching a process that has other threads running.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &body);
  for (auto _ : state) {
    // The same buffer is reused, so it is emptied before each request to hold only the current
    // body.
    body.clear();
    long status = 0;
    if (curl_easy_perform(easy) != CURLE_OK) state.SkipWithError("request failed");
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status != 200) state.SkipWithError("unexpected status");
    benchmark::DoNotOptimize(body);
  }
  curl_easy_cleanup(easy);
  state.counters["connections"] = static_cast<double>(service.connections_accepted());
}

// Fixed at `requests` iterations so both variants make exactly the same number of calls. Real time
// is used so that waiting on the loopback answer counts, not only this thread's CPU time.
BENCHMARK(through_the_layer)->Iterations(requests)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(easy_interface_directly)->Iterations(requests)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
