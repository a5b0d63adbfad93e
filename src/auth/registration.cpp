#include "auth/registration.h"

#include <fmt/format.h>

#include <optional>

#include "auth/answer.h"
#include "json/writer.h"

namespace quenlor::login {
namespace {

constexpr std::size_t longest_client_id = 2000;  // bytes

// The one member read from the answer; the others are skipped whatever they hold.
struct RegistrationAnswer {
  std::optional<boost::json::value> client_id;

  static const json::RecordLayout& json_layout();
};

constexpr json::FieldLayout registration_fields[] = {
    json::field<&RegistrationAnswer::client_id>("client_id"),
};

const json::RecordLayout& RegistrationAnswer::json_layout() {
  static constexpr json::RecordLayout layout{.name = "RegistrationAnswer", .fields = registration_fields};
  return layout;
}

// The "client_id" string of an answer that is one JSON object, or nothing.
std::optional<std::string> client_id_of(std::string_view body) {
  // Only the object form counts: look at the first token before reading the record.
  json::Tokenizer probe(body);
  if (probe.peek() != json::Token::begin_object) return std::nullopt;
  auto answer = read_answer<RegistrationAnswer>(body);
  if (!answer || !answer->client_id || !answer->client_id->is_string()) return std::nullopt;
  return std::string(answer->client_id->get_string());
}

}  // namespace

std::string registration_body(std::string_view client_name) {
  std::string body = R"({"client_name":)";
  json::write_string(body, client_name);
  body += R"(,"redirect_uris":["http://127.0.0.1/oauth/callback"],)"
          R"("token_endpoint_auth_method":"none",)"
          R"("grant_types":["authorization_code","refresh_token"],)"
          R"("response_types":["code"]})";
  return body;
}

std::expected<std::string, AuthError> registered_client(std::uint16_t status, std::string_view body) {
  if (is_success(status)) {
    auto id = client_id_of(body);
    if (id && !id->empty() && id->size() <= longest_client_id) return std::move(*id);
  }
  return unexpected_answer(
      fmt::format("registering this computer failed (HTTP {}); the firm may not allow custom AI apps "
                  "(Settings › Agent access)",
                  status));
}

}  // namespace quenlor::login
