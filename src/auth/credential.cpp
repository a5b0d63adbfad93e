/*
 * Checks and builds credentials. `create` accepts a resource only on the issuer's origin and a
 * token only when it can go into a bearer header unchanged. The `&&` methods add refresh data or
 * renewed tokens to a credential being moved, and `may_send_to` limits where the token goes.
 * Tokens and scopes are read by code point, so Unicode white space counts, not only ASCII.
 */
#include "auth/credential.h"

#include "auth/url.h"
#include "unicode/control.h"
#include "unicode/utf8.h"
#include "unicode/white_space.h"

namespace quenlor {

namespace {

constexpr std::size_t max_access_token_size = 32768;

std::string_view without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return text;
}

}  // namespace

bool credential::is_bearer_token(std::string_view token) {
  if (token.empty() || token.size() > max_access_token_size) return false;
  for (std::size_t i = 0; i < token.size();) {
    const auto c = unicode::decode(token, i);
    // A malformed sequence decodes as `not_scalar` and rejects the token, just as a space or a
    // control character does.
    if (c.cp == unicode::not_scalar || unicode::is_white_space(c.cp) || unicode::is_control(c.cp)) {
      return false;
    }
    i += c.length;
  }
  return true;
}

std::string_view to_text(CredentialKind kind) {
  switch (kind) {
    case CredentialKind::agent:
      return "agent";
    case CredentialKind::person:
      return "person";
    case CredentialKind::service:
      return "service";
  }
  // Reached only for a value outside the three enumerators.
  return "person";
}

std::expected<Credential, AuthError> Credential::create(CredentialKind kind, Issuer issuer,
                                                        std::string_view resource, SecretText access_token) {
  const auto split = credential::split_url(resource);
  if (!split) {
    return std::unexpected(AuthError::Invalid{"resource", fmt::format("{}: not an http(s) URL", resource)});
  }
  if (split->origin != issuer.text()) {
    return std::unexpected(
        AuthError::Invalid{"resource", fmt::format("{} is not on the issuer's origin {}", resource, issuer)});
  }
  if (!credential::is_bearer_token(access_token.expose())) {
    return std::unexpected(AuthError::Invalid{"token", "empty, too long, or not a bearer token"});
  }
  return Credential(kind, std::move(issuer), std::string(without_trailing_slashes(resource)),
                    std::move(access_token));
}

Credential Credential::with_refresh(SecretText refresh_token, std::string_view client_id,
                                    std::string_view token_endpoint) && {
  refresh_token_ = std::move(refresh_token);
  client_id_ = std::string(client_id);
  token_endpoint_ = std::string(token_endpoint);
  // The method works on an rvalue: it fills in the fields of the object being moved and moves that
  // object into the result.
  return std::move(*this);
}

Credential Credential::with_tokens(SecretText access_token, SecretText refresh_token) && {
  access_token_ = std::move(access_token);
  refresh_token_ = std::move(refresh_token);
  return std::move(*this);
}

Credential Credential::clone() const {
  Credential copy(kind_, issuer_, resource_, access_token_.clone());
  copy.client_id_ = client_id_;
  copy.scope_ = scope_;
  copy.expires_at_ = expires_at_;
  copy.token_endpoint_ = token_endpoint_;
  if (refresh_token_) copy.refresh_token_ = refresh_token_->clone();
  return copy;
}

bool Credential::may_send_to(std::string_view url) const {
  const auto target = credential::split_url(url);
  const auto own = credential::split_url(resource_);
  if (!target || !own || target->origin != own->origin) return false;
  // Trailing slashes are dropped before comparing. With resource path /api/v1, the paths /api/v1
  // and /api/v1/clients pass, while /api/v1x fails because what follows the base doesn't begin
  // with "/". A root path "/" becomes empty, which lets through any path that begins with "/".
  const std::string_view base = without_trailing_slashes(own->path);
  if (target->path == base) return true;
  return target->path.starts_with(base) && target->path.substr(base.size()).starts_with('/');
}

namespace credential {

std::vector<std::string> split_scope(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = unicode::decode(text, i);
    const std::size_t next = i + c.length;
    if (unicode::is_white_space(c.cp)) {
      // The `i > start` check skips the empty piece between two white-space characters or before
      // leading white space; for "a  b" the pieces are "a" and "b".
      if (i > start) pieces.emplace_back(text.substr(start, i - start));
      start = next;
    }
    i = next;
  }
  // The last piece has no white space after it, so it is added here.
  if (text.size() > start) pieces.emplace_back(text.substr(start));
  return pieces;
}

}  // namespace credential
}  // namespace quenlor
