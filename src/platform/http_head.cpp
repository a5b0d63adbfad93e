/*
 * Fills an HttpResponse's status and headers from head lines given one at a time. All state lives
 * in the response, so the lines must come in the order they arrived.
 */
#include "platform/http_head.h"

#include <charconv>

namespace quenlor::platform {

namespace {

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

bool take_head_line(std::string_view line, HttpResponse& response) {
  if (line.starts_with("HTTP/")) {
    // A new head (after a 1xx answer) replaces what came before.
    response.headers.clear();
    response.status = 0;
    std::size_t space = line.find(' ');
    // The status is the three characters after the first space: for "HTTP/1.1 204 No Content"
    // from_chars reads 204. A line too short leaves the status at 0.
    if (space != std::string_view::npos && line.size() >= space + 4) {
      unsigned status = 0;
      std::from_chars(line.data() + space + 1, line.data() + space + 4, status);
      response.status = static_cast<std::uint16_t>(status);
    }
    return false;
  }
  std::string_view content = trim(line);
  // Only a line blank from its first byte ends the head. A line of just spaces or tabs falls
  // through to the continuation case below.
  if (content.empty() && (line.empty() || line.front() == '\r' || line.front() == '\n')) {
    return response.status >= 200;
  }
  if (line.front() == ' ' || line.front() == '\t') {
    // An obsolete folded continuation line belongs to the header before it.
    if (!response.headers.empty()) {
      response.headers.back().second += ' ';
      response.headers.back().second += content;
    }
    return false;
  }
  std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim(line.substr(colon + 1))));
  return false;
}

}  // namespace quenlor::platform
