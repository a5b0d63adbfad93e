#pragma once
// The service a command talks to: `--host`, else QUENLOR_HOST, else "host" of config.json, else
// the default service endpoint.

#include <expected>

#include "auth/profile.h"
#include "cli/invocation.h"
#include "failures/failure.h"

namespace quenlor::cli {

// The issuer of the command. A `--host` value and a "host" text in config.json count even when
// empty; an empty QUENLOR_HOST is skipped. Trailing "/" characters are removed before the text
// is read as an origin; a text that is not one is INVALID_INPUT "--host must be a Quenlor
// address such as {default} (https), not {text}." with the text as given, quoted.
std::expected<Issuer, Failure> resolve_issuer(const Invocation& invocation);

}  // namespace quenlor::cli
