#pragma once
// The head of an HTTP answer, read from the lines libcurl hands over one at a time.

#include <string_view>

#include "platform/http_message.h"

namespace quenlor::platform {

// Takes one line of an answer's head, as received (CR LF included), into `response`: a status
// line starts a new head (the head of a 1xx answer is replaced by the next one), a header line
// adds a header with its value trimmed, an obsolete folded line continues the header before it,
// and any other line is ignored. True for the empty line that ends a final head (status 200 or
// more): the lines after it (trailers) are not part of the head.
bool take_head_line(std::string_view line, HttpResponse& response);

}  // namespace quenlor::platform
