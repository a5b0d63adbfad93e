/*
 * Rewrites an http or https URL into a normal form. The scheme is lowered and the authority is
 * checked for blanks and control characters but otherwise kept. The fragment is dropped. Path and
 * query are percent-encoded, backslashes in the path become slashes, and dot segments are removed.
 */
#include "platform/http_url.h"

#include <vector>

#include "base/ascii.h"

namespace quenlor::platform {

namespace {

bool is_single_dot(std::string_view segment) {
  return segment == "." || base::equals_ignoring_ascii_case(segment, "%2e");
}

// Either dot may be written as %2e in any case, so "%2E%2e" also climbs a level.
bool is_double_dot(std::string_view segment) {
  return segment == ".." || base::equals_ignoring_ascii_case(segment, ".%2e") ||
         base::equals_ignoring_ascii_case(segment, "%2e.") || base::equals_ignoring_ascii_case(segment, "%2e%2e");
}

void append_encoded(std::string& out, std::string_view text, std::string_view also_encode) {
  static constexpr char hex[] = "0123456789ABCDEF";
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    // Encodes space, control bytes, DEL, every byte of 0x80 or more and the extra characters
    // listed. '%' is left alone, so existing escapes stay as written.
    if (c <= 0x20 || c >= 0x7F || also_encode.find(ch) != std::string_view::npos) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 0xF];
    } else {
      out += ch;
    }
  }
}

std::string remove_dot_segments(std::string_view path) {
  // `path` starts with "/"; split what follows into segments.
  std::vector<std::string_view> kept;
  std::string_view rest = path.substr(1);
  for (;;) {
    std::size_t slash = rest.find('/');
    std::string_view segment = rest.substr(0, slash);
    bool last = slash == std::string_view::npos;
    // A ".." drops the last kept segment, and at the root there is nothing to drop. As the final
    // segment it also leaves an empty one so the path ends in "/": "/a/b/.." gives "/a/".
    if (is_double_dot(segment)) {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (is_single_dot(segment)) {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    rest.remove_prefix(slash + 1);
  }
  std::string out;
  for (std::string_view segment : kept) {
    out += '/';
    out += segment;
  }
  return out.empty() ? "/" : out;
}

}  // namespace

std::expected<std::string, std::string> normalize_url(std::string_view url) {
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return std::unexpected("the URL has no scheme");
  const std::string scheme = base::ascii_lower(url.substr(0, colon));
  if (scheme != "http" && scheme != "https") return std::unexpected("the URL scheme is not http or https");
  std::string_view rest = url.substr(colon + 1);
  if (!rest.starts_with("//")) return std::unexpected("the URL has no host");
  rest.remove_prefix(2);

  std::size_t authority_end = rest.find_first_of("/\\?#");
  std::string_view authority = rest.substr(0, authority_end);
  if (authority.empty()) return std::unexpected("the URL has no host");
  for (char ch : authority) {
    auto c = static_cast<unsigned char>(ch);
    if (c <= 0x20 || c == 0x7F) return std::unexpected("the URL's host holds a blank or a control character");
  }
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::size_t fragment = rest.find('#');
  if (fragment != std::string_view::npos) rest = rest.substr(0, fragment);
  std::size_t query_start = rest.find('?');
  std::string_view raw_path = rest.substr(0, query_start);

  std::string path;
  // Backslashes are swapped only after encoding, which leaves them as they are because they are
  // neither listed nor out of range.
  append_encoded(path, raw_path, "\"<>`{}");
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');

  std::string out = scheme;
  out += "://";
  out += authority;
  out += remove_dot_segments(path);
  if (query_start != std::string_view::npos) {
    out += '?';
    append_encoded(out, rest.substr(query_start + 1), "\"<>");
  }
  return out;
}

}  // namespace quenlor::platform
