/*
 * Runs one browser sign-in. `create` draws a random state and PKCE verifier and writes the
 * authorization address; `finish` checks the returned address against that state and the issuer
 * before taking the code; `token_form` writes the form that trades the code and verifier for
 * tokens. The state and verifier live in the `Authorization` between these calls, so `finish` and
 * `token_form` need the object that `create` returned.
 */
#include "auth/authorization.h"

#include "auth/answer.h"
#include "auth/form.h"
#include "auth/pkce.h"
#include "auth/random.h"
#include "base/wipe.h"

namespace quenlor {
namespace {

// Random bytes behind the state and the verifier; as base64url they come to 32 and 43 characters.
constexpr std::size_t state_bytes = 24;
constexpr std::size_t verifier_bytes = 32;

// A random verifier straight into its wiping holder.
SecretText new_verifier() {
  std::string text = login::random_text(verifier_bytes);
  SecretText verifier(text);
  // The plain string is wiped once the holder is built from it, so the verifier does not stay
  // behind in ordinary memory.
  base::wipe(text);
  return verifier;
}

// Whether the "iss" of a callback names `issuer` (letter case of scheme and host and a lone
// trailing "/" aside).
bool names_issuer(std::optional<std::string_view> iss, const Issuer& issuer) {
  // A callback with no "iss", or with one that doesn't parse as an issuer, never matches.
  if (!iss) return false;
  const auto named = Issuer::parse(*iss);
  return named && *named == issuer;
}

}  // namespace

std::expected<Authorization, AuthError> Authorization::create(const Metadata& metadata, std::string_view client_id,
                                                              std::string_view redirect_uri,
                                                              std::string_view scope, std::string_view resource,
                                                              std::span<const ExtraPair> extra) {
  std::string state = login::random_text(state_bytes);
  SecretText verifier = new_verifier();
  auto challenge = login::pkce_challenge(verifier.expose());
  if (!challenge) return std::unexpected(std::move(challenge.error()));

  std::string url = metadata.authorization_endpoint;
  // Only an endpoint with no "?" at all gets one. An endpoint that already has a query keeps it,
  // and the added pairs follow after "&".
  if (url.find('?') == std::string::npos) url += '?';
  login::pair(url, "response_type", "code");
  login::pair(url, "client_id", client_id);
  login::pair(url, "redirect_uri", redirect_uri);
  login::pair(url, "scope", scope);
  login::pair(url, "state", state);
  login::pair(url, "code_challenge", *challenge);
  login::pair(url, "code_challenge_method", "S256");
  login::pair(url, "resource", resource);
  for (const auto& [key, value] : extra) login::pair(url, key, value);

  return Authorization(std::move(url), std::string(client_id), std::string(redirect_uri), std::string(resource),
                       metadata.issuer, std::move(state), std::move(verifier));
}

std::expected<std::string, AuthError> Authorization::finish(std::string_view callback) const {
  const auto pairs = login::query_params(callback);

  // The state first: an answer that is not this sign-in's tells nothing else.
  const auto state = login::first_param(pairs, "state");
  // `first_param` takes the first "state", so a wrong state listed before the right one still
  // fails.
  if (!state || *state != state_) {
    return login::unexpected_answer("the sign-in answer doesn't belong to this sign-in (state mismatch)");
  }
  if (!names_issuer(login::first_param(pairs, "iss"), issuer_)) {
    return login::unexpected_answer("the sign-in answer came from another server (issuer mismatch)");
  }
  if (const auto error = login::first_param(pairs, "error")) {
    // Only the exact lowercase "access_denied" counts as a refusal. Any other error code becomes
    // an unexpected answer that names the code and nothing from its description.
    if (*error == "access_denied") return std::unexpected(AuthError(AuthError::Denied{}));
    return login::unexpected_answer("sign-in failed: " + std::string(*error));
  }
  const auto code = login::code_param(pairs);
  if (!code || code->empty()) return login::unexpected_answer("the sign-in answer has no code");
  return std::string(*code);
}

SecretText Authorization::token_form(std::string_view code) const {
  SecretText form;
  login::pair(form, "grant_type", "authorization_code");
  login::pair(form, "client_id", client_id_);
  login::pair(form, "code", code);
  login::pair(form, "redirect_uri", redirect_uri_);
  login::pair(form, "code_verifier", verifier_.expose());
  login::pair(form, "resource", resource_);
  return form;
}

namespace login {

std::string resource_for(const Issuer& issuer, Channel channel) {
  return issuer.text() + (channel == Channel::rest ? "/api/v1" : "/api/mcp");
}

}  // namespace login
}  // namespace quenlor
