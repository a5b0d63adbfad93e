// The head of an HTTP answer, fed line by line as libcurl hands it over, and the few answer
// headers the transport reads from it.
#include "harness.h"
#include "net/header.h"
#include "platform/http_head.h"

namespace quenlor::fuzz {

namespace {

bool printable(std::string_view value) {
  for (const char c : value) {
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  }
  return true;
}

}  // namespace

void read_one(std::string_view input) {
  platform::HttpResponse response;
  bool ended = false;
  while (!input.empty() && !ended) {
    const std::size_t end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    ended = platform::take_head_line(input.substr(0, length), response);
    input.remove_prefix(length);
  }
  if (ended) check(response.status >= 200, "only a final answer's head ends");
  check(response.status <= 999, "a status has three digits");

  for (const std::string_view name : {"content-type", "x-request-id", "retry-after"}) {
    const auto value = net::header(response, name);
    if (value) check(printable(*value), "a header read is visible ASCII or tabs");
  }
  (void)net::retry_after(response);
  (void)response.content_type();
}

}  // namespace quenlor::fuzz
