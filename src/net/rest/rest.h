#pragma once
// The REST road: a person's or a service's calls to the service's REST API, the credential's
// resource (the host and /api/v1) followed by an operation's path, through the transport.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

#include "net/request.h"
#include "net/transport.h"
#include "ops/operation.h"
#include "failures/failure.h"
#include "platform/runtime_task.h"

namespace quenlor::net::rest {

// The REST branch of `Executor::execute`: the operation's request built from the call's input,
// with the extra headers in the order header parameters, the call's own headers, then
// "Idempotency-Key" with `key` when there is one; sent and read (a list page as its text when
// the request asks for that).
platform::Task<std::expected<Outcome, Failure>> execute(Transport& transport, const ops::Operation& op,
                                                        const Request& request,
                                                        const std::optional<std::string>& key);

// A raw REST call by method and path below /api/v1, for a person's or a service's sign-in.
// GET and HEAD are safe to repeat; every other method is not.
platform::Task<std::expected<boost::json::value, Failure>> call_path(
    Transport& transport, std::string_view method, std::string_view path, const std::vector<NameValue>& query,
    const std::vector<NameValue>& headers, const std::optional<boost::json::value>& body);

// Sends one request through the transport's send loop: `method` (a valid method token) to the
// credential's resource followed by `path` (starting with "/") and the query, with the headers
// accept "application/json", each extra header in order, and content-type "application/json"
// when there is a body, written once as compact JSON. A path that makes no URL and a method that
// is no method fail before anything is sent.
platform::Task<std::expected<RawResponse, Failure>> send(Transport& transport, std::string_view method,
                                                         std::string_view path,
                                                         const std::vector<NameValue>& query,
                                                         const std::vector<NameValue>& headers,
                                                         const std::optional<boost::json::value>& body, bool safe);

// The failure a problem answer describes: its "code" (else HTTP_ and the status) classified with
// the status, its "detail" (else its "title", else "Quenlor answered HTTP {status}."), its
// "requestId", its "type" as the documentation address and one field problem per element of its
// "errors". `body` is the parsed answer, or null when it is no JSON object.
Failure problem_failure(std::uint16_t status, const boost::json::value& body);

// The meaning of a REST answer: a 2xx body as JSON (null when empty), anything else as the
// failure its problem body describes, with the answer's request id when the problem names none.
// A 5xx answer to a call that is not safe to repeat adds that the request may have run and is
// not retryable.
std::expected<boost::json::value, Failure> read(const RawResponse& answer, bool safe);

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
