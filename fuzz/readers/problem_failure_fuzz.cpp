// A REST answer read as the call's value, or, outside 2xx, as the failure its problem body
// describes; the failure as it is shown, in text and in JSON.
#include "harness.h"
#include "output/failure_forms.h"
#include "json/parse.h"
#include "net/rest/rest.h"

namespace quenlor::fuzz {

namespace {

void show(const Failure& failure) {
  (void)failure_text(failure);
  (void)failure_json(failure);
}

}  // namespace

void read_one(std::string_view input) {
  const Answer parts = split_answer(input);
  for (const bool safe : {true, false}) {
    for (const char* request_id : {"req-1", static_cast<const char*>(nullptr)}) {
      const net::RawResponse answer{
          .status = parts.status,
          .content_type = std::string(parts.content_type),
          .request_id = request_id ? std::optional<std::string>(request_id) : std::nullopt,
          .body = std::string(parts.body)};
      const auto value = net::rest::read(answer, safe);
      if (!value) show(value.error());
    }
  }
  const auto body = json::parse(parts.body);
  show(net::rest::problem_failure(parts.status, body ? *body : boost::json::value()));
}

}  // namespace quenlor::fuzz
