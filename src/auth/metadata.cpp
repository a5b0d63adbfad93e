/*
 * Reads a sign-in server's metadata document into `MetadataDocument` through the JSON layout
 * below, then checks it in a fixed order and moves the fields into a `Metadata`. The order is: the
 * body must be readable, the issuer it names must equal the expected one, and then the two
 * required endpoints and the three optional ones must each pass `credential::is_safe_endpoint`.
 * The first failing check is the error returned. Endpoint texts are never rewritten, and
 * `login::optional_endpoint` is shared with callers that check one optional endpoint on its own.
 */
#include "auth/metadata.h"

#include <fmt/format.h>

#include <algorithm>

#include "auth/answer.h"
#include "auth/url.h"

namespace quenlor {
namespace {

// Compared byte for byte with each listed grant type, so a grant written in upper case does not
// count.
constexpr std::string_view device_code_grant = "urn:ietf:params:oauth:grant-type:device_code";

// The document as it is read, before any check.
struct MetadataDocument {
  std::string issuer;
  std::string authorization_endpoint;
  std::string token_endpoint;
  // Absent and null both read as no value; a present text is checked only after the issuer.
  std::optional<std::string> registration_endpoint;
  std::optional<std::string> revocation_endpoint;
  std::optional<std::string> device_authorization_endpoint;
  std::vector<std::string> grant_types_supported;  // absent reads as empty; null is refused

  // Names the members in object form and gives their positions in array form.
  static const json::RecordLayout& json_layout();
};

using json::field;
using json::Presence;
// The order here is also the position of each value in the array form: issuer first, grant types
// seventh.
constexpr json::FieldLayout metadata_fields[] = {
    field<&MetadataDocument::issuer>("issuer", Presence::required),
    field<&MetadataDocument::authorization_endpoint>("authorization_endpoint", Presence::required),
    field<&MetadataDocument::token_endpoint>("token_endpoint", Presence::required),
    field<&MetadataDocument::registration_endpoint>("registration_endpoint"),
    field<&MetadataDocument::revocation_endpoint>("revocation_endpoint"),
    field<&MetadataDocument::device_authorization_endpoint>("device_authorization_endpoint"),
    field<&MetadataDocument::grant_types_supported>("grant_types_supported"),
};

// Six is the three required endpoints plus the three nullable ones, so an array may leave out only
// the grant types; five or eight values are refused.
const json::RecordLayout& MetadataDocument::json_layout() {
  // In array form the first six values must be there, null where a member may be null.
  static constexpr json::RecordLayout layout{.name = "Metadata", .fields = metadata_fields, .min_array_length = 6};
  return layout;
}

std::unexpected<AuthError> unsafe_endpoint(std::string_view endpoint) {
  return login::unexpected_answer(fmt::format("unsafe endpoint {}", endpoint));
}

}  // namespace

// Every step after reading returns on its first failure, so one error names one broken rule.
std::expected<Metadata, AuthError> Metadata::parse(std::string_view body, const Issuer& expected) {
  auto document = login::read_answer<MetadataDocument>(body);
  // Every way of being unreadable gives this one message, whether the body is empty, null, missing
  // a required member, has a duplicate member, has a wrong type or has text after the value.
  if (!document) return login::unexpected_answer("the sign-in metadata isn't readable");

  const auto named = Issuer::parse(document->issuer);
  if (!named || *named != expected) {
    return login::unexpected_answer(
        fmt::format("the sign-in metadata names another issuer ({})", document->issuer));
  }
  // An explicit empty list is filled with the same default as an absent one, which keeps the
  // "never empty" rule.
  if (document->grant_types_supported.empty()) {
    document->grant_types_supported.emplace_back("authorization_code");
  }
  // The authorization endpoint is checked before the token endpoint, so when both are http the
  // first one is named.
  for (const std::string* endpoint : {&document->authorization_endpoint, &document->token_endpoint}) {
    if (!credential::is_safe_endpoint(*endpoint)) return unsafe_endpoint(*endpoint);
  }
  // Registration, revocation and device endpoints are checked in this order. Each text is moved
  // out and moved back unchanged when it passes.
  for (auto* endpoint : {&document->registration_endpoint, &document->revocation_endpoint,
                         &document->device_authorization_endpoint}) {
    auto checked = login::optional_endpoint(std::move(*endpoint));
    if (!checked) return std::unexpected(std::move(checked.error()));
    *endpoint = std::move(*checked);
  }
  // The expected issuer is stored rather than the document's spelling, so the result always holds
  // the normal form.
  return Metadata{
      .issuer = expected,
      .authorization_endpoint = std::move(document->authorization_endpoint),
      .token_endpoint = std::move(document->token_endpoint),
      .registration_endpoint = std::move(document->registration_endpoint),
      .revocation_endpoint = std::move(document->revocation_endpoint),
      .device_authorization_endpoint = std::move(document->device_authorization_endpoint),
      .grant_types_supported = std::move(document->grant_types_supported),
  };
}

// Both parts are needed: an endpoint with the default grant list is false, and so is the grant
// without an endpoint.
bool Metadata::supports_device_code() const {
  return device_authorization_endpoint.has_value() &&
         std::ranges::find(grant_types_supported, device_code_grant) != grant_types_supported.end();
}

namespace login {

// The endpoint is passed by value so a checked text can be returned without a copy.
std::expected<std::optional<std::string>, AuthError> optional_endpoint(std::optional<std::string> endpoint) {
  if (endpoint && !credential::is_safe_endpoint(*endpoint)) return unsafe_endpoint(*endpoint);
  return endpoint;
}

}  // namespace login
}  // namespace quenlor
