// Start-up of a program linked to the platform layer.
//
//   platform_start            builds the runtime and runs a trivial task: no request, no libcurl
//   platform_start --client   also builds an HTTP client, which loads libcurl and its libraries
//
// Timed against trivial_start (an empty C++ program) by bench/start_time.sh.

#include <cstring>

#include "platform/http_client.h"
#include "platform/runtime.h"

int main(int argc, char** argv) {
  auto runtime = quenlor::platform::Runtime::create();
  if (!runtime) return 1;
  if (argc > 1 && std::strcmp(argv[1], "--client") == 0) {
    if (!quenlor::platform::HttpClient::create(**runtime)) return 1;
  }
  auto trivial = []() -> quenlor::platform::Task<int> { co_return 0; };
  return (*runtime)->run(trivial());
}
