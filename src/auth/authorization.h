#pragma once
// One browser sign-in with the authorization-code grant and PKCE: the address the browser opens,
// the check of the address it is sent back to, and the form that exchanges the code for tokens.

#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "auth/auth_error.h"
#include "auth/channel.h"
#include "auth/metadata.h"
#include "auth/profile.h"
#include "auth/secret_text.h"

namespace quenlor {

class Authorization {
public:
  using ExtraPair = std::pair<std::string_view, std::string_view>;

  // Draws a fresh state and code verifier and builds the authorization address: the
  // authorization endpoint with the pairs response_type, client_id, redirect_uri, scope (sent
  // even when empty), state, code_challenge, code_challenge_method and resource, then the extra
  // pairs in the caller's order. A libcrypto that can't be loaded (for the code challenge) is
  // `AuthError::Installation`.
  static std::expected<Authorization, AuthError> create(const Metadata& metadata, std::string_view client_id,
                                                        std::string_view redirect_uri, std::string_view scope,
                                                        std::string_view resource,
                                                        std::span<const ExtraPair> extra = {});

  // The authorization code of the address the browser was sent back to (or a pasted query):
  // it must carry this sign-in's state, then the issuer's "iss", then no "error", then a code.
  std::expected<std::string, AuthError> finish(std::string_view callback) const;

  // The form that exchanges `code` for tokens; it holds the verifier and the code.
  SecretText token_form(std::string_view code) const;

  const std::string& url() const noexcept { return url_; }
  const std::string& client_id() const noexcept { return client_id_; }
  const std::string& redirect_uri() const noexcept { return redirect_uri_; }
  const std::string& resource() const noexcept { return resource_; }
  const Issuer& issuer() const noexcept { return issuer_; }
  const std::string& state() const noexcept { return state_; }

private:
  Authorization(std::string url, std::string client_id, std::string redirect_uri, std::string resource,
                Issuer issuer, std::string state, SecretText verifier)
      : url_(std::move(url)),
        client_id_(std::move(client_id)),
        redirect_uri_(std::move(redirect_uri)),
        resource_(std::move(resource)),
        issuer_(std::move(issuer)),
        state_(std::move(state)),
        verifier_(std::move(verifier)) {}

  std::string url_;
  std::string client_id_;
  std::string redirect_uri_;
  std::string resource_;
  Issuer issuer_;
  std::string state_;    // 32 characters of base64url (24 random bytes)
  SecretText verifier_;  // 43 characters of base64url (32 random bytes)
};

namespace login {

// The resource address of a service origin: "{issuer}/api/v1" for REST, "{issuer}/api/mcp" for
// MCP.
std::string resource_for(const Issuer& issuer, Channel channel);

}  // namespace login
}  // namespace quenlor
