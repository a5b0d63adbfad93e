/*
 * Turns a device authorization answer into a checked DeviceAuthorization and sorts the answer to
 * each poll of the token endpoint. DeviceAuthorization::parse reads the body into DeviceDocument
 * through login::read_answer with the layout below. It checks the device pages against the issuer
 * first, then the codes, and last holds the two times within their ranges; it returns at the first
 * failed check. login::device_poll reads a successful status as a token response and any other
 * status by its OAuth error code.
 */
#include "auth/device.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "auth/answer.h"
#include "auth/url.h"
#include "unicode/control.h"
#include "unicode/utf8.h"

namespace quenlor {
namespace {

// Upper bounds in seconds for expires_in and interval, and the interval used when the answer gives
// none; a 0 in either is raised to 1.
constexpr std::uint64_t longest_life = 1800;
constexpr std::uint64_t default_interval = 5;
constexpr std::uint64_t longest_interval = 60;

// The answer as it is read, before any check.
struct DeviceDocument {
  SecretText device_code;
  std::string user_code;
  std::string verification_uri;
  std::optional<std::string> verification_uri_complete;
  std::uint64_t expires_in = 0;
  std::optional<std::uint64_t> interval;

  static const json::RecordLayout& json_layout();
};

using json::field;
using json::Presence;
// The order of these entries fixes where each value sits in the array form of the answer: the
// device code first, the interval last.
constexpr json::FieldLayout device_fields[] = {
    field<&DeviceDocument::device_code>("device_code", Presence::required),
    field<&DeviceDocument::user_code>("user_code", Presence::required),
    field<&DeviceDocument::verification_uri>("verification_uri", Presence::required),
    field<&DeviceDocument::verification_uri_complete>("verification_uri_complete"),
    field<&DeviceDocument::expires_in>("expires_in", Presence::required),
    field<&DeviceDocument::interval>("interval"),
};

const json::RecordLayout& DeviceDocument::json_layout() {
  // In array form the first five values must be there; the interval may be left out.
  static constexpr json::RecordLayout layout{
      .name = "DeviceAuthorization", .fields = device_fields, .min_array_length = 5};
  return layout;
}

// A device page must lie under the issuer (compared byte for byte) and be safe for secrets.
bool is_on_issuer(std::string_view page, const Issuer& issuer) {
  const std::string prefix = issuer.text() + "/";
  return page.starts_with(prefix) && credential::is_safe_endpoint(page);
}

// Whether `text` holds a control character: U+0000 to U+001F or U+007F to U+009F.
bool has_control_character(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const unicode::Decoded d = unicode::decode(text, i);
    if (unicode::is_control(d.cp)) return true;
    i += d.length;
  }
  return false;
}

}  // namespace

std::expected<DeviceAuthorization, AuthError> DeviceAuthorization::parse(std::string_view body,
                                                                         const Issuer& issuer) {
  auto document = login::read_answer<DeviceDocument>(body);
  if (!document) return login::unexpected_answer("the device code answer isn't readable");

  // The pages are checked first, so an off-issuer page is reported even when a code is also empty.
  if (!is_on_issuer(document->verification_uri, issuer) ||
      (document->verification_uri_complete && !is_on_issuer(*document->verification_uri_complete, issuer))) {
    return login::unexpected_answer("the device code page isn't on the sign-in server");
  }
  if (document->device_code.empty() || document->user_code.empty() || has_control_character(document->user_code)) {
    return login::unexpected_answer("the device code answer is incomplete");
  }
  return DeviceAuthorization{
      .device_code = std::move(document->device_code),
      .user_code = std::move(document->user_code),
      .verification_uri = std::move(document->verification_uri),
      .verification_uri_complete = std::move(document->verification_uri_complete),
      .expires_in = std::clamp<std::uint64_t>(document->expires_in, 1, longest_life),
      .interval = std::clamp<std::uint64_t>(document->interval.value_or(default_interval), 1, longest_interval),
  };
}

namespace login {

std::expected<DevicePoll, AuthError> device_poll(std::uint16_t status, std::string_view body) {
  if (is_success(status)) {
    // A failure to read the token answer is passed on unchanged, so a success status with an error
    // body fails with the token parser's message.
    auto answer = TokenResponse::parse(body);
    if (!answer) return std::unexpected(std::move(answer.error()));
    return DevicePoll::approved(std::move(*answer));
  }
  const auto code = token_error(body);
  // Without a readable error code, the message can only name the HTTP status.
  if (!code) return unexpected_answer(fmt::format("the token endpoint answered HTTP {}", status));
  // Codes are compared exactly, case included. Any code not listed here, such as invalid_grant or
  // Slow_Down, reaches the last line and is shown in brackets.
  if (*code == "authorization_pending") return DevicePoll::pending();
  if (*code == "slow_down") return DevicePoll::slow_down();
  if (*code == "access_denied") return std::unexpected(AuthError(AuthError::Denied{}));
  if (*code == "expired_token") return std::unexpected(AuthError(AuthError::TimedOut{}));
  return unexpected_answer(fmt::format("the device code was refused ({})", *code));
}

}  // namespace login
}  // namespace quenlor
