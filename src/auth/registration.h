#pragma once
// Dynamic client registration of an agent client for this computer: the request body, and the
// reading of the server's answer.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "auth/auth_error.h"

namespace quenlor::login {

// The registration request, compact JSON: client_name, redirect_uris (the loopback callback
// address without a port), token_endpoint_auth_method "none", grant_types and response_types.
std::string registration_body(std::string_view client_name);

// The client id of a registration answer: a 2xx status and a JSON object whose "client_id" is a
// string of 1 to 2000 bytes. Anything else fails with one text naming the status.
std::expected<std::string, AuthError> registered_client(std::uint16_t status, std::string_view body);

}  // namespace quenlor::login
