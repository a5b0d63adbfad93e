#pragma once
// Headers at the edge of the transport: reading the few answer headers the client relies on,
// and refusing request headers that can't be sent as they are.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "failures/failure.h"
#include "platform/http_message.h"

namespace quenlor::net {

// The first value of the header `name` of `answer` (ASCII case ignored) when every byte of it is
// visible ASCII (0x20 to 0x7E) or a tab; none when the header is missing, when its value holds
// any other byte, or when `name` is not a valid header name.
std::optional<std::string> header(const platform::HttpResponse& answer, std::string_view name);

// A "retry-after" text as whole seconds: white space around it is ignored, then an optional "+"
// and one or more ASCII digits whose value fits in 64 bits. Anything else (an HTTP date, a sign,
// a fraction, a unit, an overflow) counts as absent.
std::optional<std::uint64_t> read_retry_after(std::string_view text);

// The "retry-after" header of `answer` read by `read_retry_after`.
std::optional<std::uint64_t> retry_after(const platform::HttpResponse& answer);

// Whether a request header carries a secret: "authorization" and the step-up token's
// "Quenlor-Step-Up" (ASCII case ignored). Their values are wiped with the request.
bool is_secret_header(std::string_view name);

// Wipes the values of the secret headers of a list of (name, value) pairs when it goes out of
// scope: for the copies of a caller's headers that the transport makes on the way.
class SecretHeadersWipe {
public:
  explicit SecretHeadersWipe(std::vector<std::pair<std::string, std::string>>& headers) : headers_(headers) {}
  SecretHeadersWipe(const SecretHeadersWipe&) = delete;
  SecretHeadersWipe& operator=(const SecretHeadersWipe&) = delete;
  ~SecretHeadersWipe();

private:
  std::vector<std::pair<std::string, std::string>>& headers_;
};

// INVALID_INPUT (usage) when `h` can't go on the wire as it is: its name is not a header name,
// or its value holds a line break, NUL or another control character, which would end the header
// early or smuggle in another one. The message names the header, never its value (a header may
// carry a token).
std::optional<Failure> refuse_header(const platform::HttpHeader& h);

// PROTOCOL_ERROR for a value that Quenlor gave the client to send back in a header (a step-up
// token, an access token) and that holds a line break or another control character: nobody typed
// it wrong, and nothing is sent with it. `what` names the value; the value is never shown.
Failure unsendable_service_value(std::string_view what);

}  // namespace quenlor::net
