#pragma once
// The URL of a REST request: the credential's resource, the path, and the query pairs.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "net/request.h"
#include "failures/failure.h"

namespace quenlor::net::rest {

// Appends `text` as the application/x-www-form-urlencoded serializer of the URL standard writes
// it: letters, digits and "*-._" kept, a space as "+", every other byte as "%" and two upper-case
// hexadecimal digits (so "~" becomes "%7E").
void append_form_encoded(std::string& out, std::string_view text);

// The resource immediately followed by the path, in the one normal form that is both checked
// against the sign-in and sent, then the query: "?" when the URL had no query (even with no
// pairs), "&" between pairs and after a query the path already carried, each pair written as
// its encoded name, "=" and its encoded value. A text that is no http(s) URL gives
// INVALID_INPUT "{path} does not make a valid URL."
std::expected<std::string, Failure> request_url(std::string_view resource, std::string_view path,
                                                const std::vector<NameValue>& query);

}  // namespace quenlor::net::rest
