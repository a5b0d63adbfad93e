#pragma once
// Which class of transport failure a libcurl result code is.

#include "platform/http_message.h"

namespace quenlor::platform {

// `code` is a CURLcode other than CURLE_OK. `connected`: the connection was set up before the
// failure (libcurl's pre-transfer time is not 0). `head_received`: the answer's status line and
// headers had all arrived, so the failure came while reading its body.
HttpFailure classify_curl_failure(int code, bool connected, bool head_received);

}  // namespace quenlor::platform
