#pragma once
// One sign-in: who issued it, which resource its tokens are for, the access token, and, when it
// can be renewed, the refresh token with the client id and token endpoint a refresh needs.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/auth_error.h"
#include "auth/profile.h"
#include "auth/secret_text.h"

namespace quenlor {

// The principal of a credential.
enum class CredentialKind : std::uint8_t {
  agent,    // an AI agent's own grant; its calls go to the service's MCP endpoint
  person,   // a person's sign-in; its calls go to the REST API
  service,  // a service token from the environment; REST, never stored
};

// "agent", "person" or "service".
std::string_view to_text(CredentialKind kind);

class Credential {
public:
  // The longest stored record that is read, in bytes.
  static constexpr std::size_t longest_record = 65536;

  // A checked credential without refresh data, client id, token endpoint, scopes or expiry.
  // The resource must be an http(s) URL on the issuer's origin (its trailing "/" are dropped);
  // the access token 1 to 32768 bytes of UTF-8 with no white space or control character. Else
  // `AuthError::Invalid` for the field "resource" or "token" (the token is wiped).
  static std::expected<Credential, AuthError> create(CredentialKind kind, Issuer issuer, std::string_view resource,
                                                     SecretText access_token);

  // The same credential with this refresh token, client id and token endpoint (an earlier
  // refresh token is wiped). Checks nothing: the endpoint is checked before a refresh is sent.
  Credential with_refresh(SecretText refresh_token, std::string_view client_id,
                          std::string_view token_endpoint) &&;

  // The same credential with the tokens of a renewal (the old ones are wiped). Checks nothing:
  // the access token is taken as the sign-in server gave it.
  Credential with_tokens(SecretText access_token, SecretText refresh_token) &&;

  // An independent copy; its secrets sit in holders of their own.
  Credential clone() const;

  // Whether the bearer token may go to `url`: same origin as the resource (scheme and host in
  // any case, the port as written), and a path equal to the resource's path or below it.
  bool may_send_to(std::string_view url) const;

  // The stored record: compact JSON, ten members in a fixed order. It holds both tokens.
  SecretText to_record() const;

  // The record, when it would read back as this credential; otherwise (it would exceed the
  // longest record that is read) `AuthError::Unexpected`, so that a sign-in or refresh fails
  // where it is written instead of leaving a record the next command cannot read.
  std::expected<SecretText, AuthError> to_storable_record() const;

  // Reads a stored record as strictly as a fresh sign-in is checked. Any fault gives
  // `AuthError::SignedOut` for `profile` with the reason unreadable, and nothing more.
  static std::expected<Credential, AuthError> from_record(std::string_view text, std::string_view profile);

  CredentialKind kind() const noexcept { return kind_; }
  const Issuer& issuer() const noexcept { return issuer_; }
  const std::string& resource() const noexcept { return resource_; }
  const std::optional<std::string>& client_id() const noexcept { return client_id_; }
  const std::vector<std::string>& scope() const noexcept { return scope_; }
  std::optional<std::uint64_t> expires_at() const noexcept { return expires_at_; }
  const std::optional<std::string>& token_endpoint() const noexcept { return token_endpoint_; }
  const SecretText& access_token() const noexcept { return access_token_; }
  const std::optional<SecretText>& refresh_token() const noexcept { return refresh_token_; }

  void set_scope(std::vector<std::string> scope) { scope_ = std::move(scope); }
  void set_expires_at(std::optional<std::uint64_t> expires_at) { expires_at_ = expires_at; }

  bool operator==(const Credential&) const = default;

private:
  Credential(CredentialKind kind, Issuer issuer, std::string resource, SecretText access_token)
      : kind_(kind),
        issuer_(std::move(issuer)),
        resource_(std::move(resource)),
        access_token_(std::move(access_token)) {}

  CredentialKind kind_;
  Issuer issuer_;
  std::string resource_;  // on the issuer's origin, without trailing "/"
  std::optional<std::string> client_id_;
  std::vector<std::string> scope_;
  std::optional<std::uint64_t> expires_at_;  // Unix time in whole seconds
  std::optional<std::string> token_endpoint_;
  SecretText access_token_;
  std::optional<SecretText> refresh_token_;
};

namespace credential {

// The Unix time `seconds` after `now`, held at the largest value instead of wrapping.
constexpr std::uint64_t time_after(std::uint64_t now, std::uint64_t seconds) {
  return seconds > UINT64_MAX - now ? UINT64_MAX : now + seconds;
}

// The pieces of `text` between runs of white space, in order; none for an empty or blank text.
std::vector<std::string> split_scope(std::string_view text);

// Whether `token` can be an access token: 1 to 32768 bytes of well-formed UTF-8 with no white
// space and no control character, so that it goes into an authorization header as it is.
bool is_bearer_token(std::string_view token);

}  // namespace credential
}  // namespace quenlor
