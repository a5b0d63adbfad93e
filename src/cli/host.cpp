/*
 * Chooses the service address in order: the `--host` flag, then a non-empty QUENLOR_HOST, then a
 * string "host" in the settings, then the default endpoint. It then strips trailing slashes and
 * parses the rest as an Issuer origin. A refusal quotes the chosen text as given.
 */
#include "cli/host.h"

#include <string>

#include <fmt/format.h>

#include "auth/auth_error.h"
#include "cli/command_table.h"
#include "output/text.h"

namespace quenlor::cli {

std::expected<Issuer, Failure> resolve_issuer(const Invocation& invocation) {
  std::string text(default_service_endpoint);
  // A present flag wins even when empty, so `--host=` is refused rather than falling through.
  if (const auto& host = invocation.line.globals.host) {
    text = *host;
  } else if (auto env = non_empty_var(invocation.env, "QUENLOR_HOST")) {
    text = std::move(*env);
  } else if (const auto* saved = invocation.settings.doc.if_contains("host"); saved && saved->is_string()) {
    text = std::string(saved->as_string());
  }

  std::string_view origin = text;
  while (origin.ends_with('/')) origin.remove_suffix(1);
  if (auto issuer = Issuer::parse(origin)) return std::move(*issuer);
  return std::unexpected(
      Failure("INVALID_INPUT", fmt::format("--host must be a Quenlor address such as {} (https), not {}.",
                                           default_service_endpoint, text::debug_quote(text))));
}

}  // namespace quenlor::cli
