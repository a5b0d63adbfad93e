#pragma once
// Percent-encoding of a value placed in one path segment of a request.
//
// This is not the query or form encoding of the transport, nor the encoding of sign-in
// addresses: a value here must stay inside its segment, so "/" and every other byte outside the
// unreserved characters A-Z a-z 0-9 - . _ ~ are encoded, byte by byte, with upper-case hex.

#include <string>
#include <string_view>

namespace quenlor::ops {

// Appends `value` to `out`, every byte but the unreserved ones as %XX.
void append_path_segment_encoded(std::string& out, std::string_view value);

}  // namespace quenlor::ops
