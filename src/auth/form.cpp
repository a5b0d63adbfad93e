/*
 * Builds form-encoded request bodies and query strings, and reads query pairs back from a callback
 * address. The templates encode_into and append_pair serve both the std::string and SecretText
 * overloads, so the two encode alike. text_of lets append_pair see what has already been built.
 * Reading first cuts the query out of the text, then splits it at each "&" and at the first "=" of
 * each piece, and percent-decodes both sides.
 */
#include "auth/form.h"

#include <cstdint>

#include "base/number_text.h"
#include "unicode/utf8.h"

namespace quenlor::login {
namespace {

// Only these bytes pass through form encoding unchanged; every other byte, a space included, is
// replaced.
bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || base::is_digit(c) || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// Gives a hexadecimal digit's value in either case, or -1 so that percent_decode can reject the
// escape.
int hex_value(char c) {
  if (base::is_digit(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string_view text_of(const std::string& out) { return out; }
std::string_view text_of(const SecretText& out) { return out.expose(); }

// Appends runs of kept characters whole, and each other byte as its replacement.
template <class Out>
void encode_into(std::string_view value, Out& out) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::size_t kept = 0;  // start of the current run of kept characters
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (is_unreserved(c)) continue;
    // Flushes the run of kept characters before byte i; for "a b" at i=1 this appends "a" and
    // moves kept to 2.
    out.append(value.substr(kept, i - kept));
    kept = i + 1;
    if (c == ' ') {
      out.append("+");
    } else {
      // The high and low four bits index the table: '*' (0x2A) becomes "%2A".
      const char triple[] = {'%', digits[c >> 4], digits[c & 0xF]};
      out.append(std::string_view(triple, 3));
    }
  }
  // Appends the run after the last replaced byte; for "a b" that is "b", which gives "a+b".
  out.append(value.substr(kept));
}

template <class Out>
void append_pair(Out& out, std::string_view key, std::string_view value) {
  const std::string_view text = text_of(out);
  // Reads what is already built, so the first pair after an empty text or a trailing "?" gets no
  // "&".
  if (!text.empty() && text.back() != '?') out.append("&");
  out.append(key);
  out.append("=");
  encode_into(value, out);
}

}  // namespace

void form_encode(std::string_view value, std::string& out) { encode_into(value, out); }
void form_encode(std::string_view value, SecretText& out) { encode_into(value, out); }

void pair(std::string& out, std::string_view key, std::string_view value) { append_pair(out, key, value); }
void pair(SecretText& out, std::string_view key, std::string_view value) { append_pair(out, key, value); }

std::string percent_decode(std::string_view component) {
  std::string bytes;
  bytes.reserve(component.size());
  for (std::size_t i = 0; i < component.size(); ++i) {
    const char c = component[i];
    if (c == '+') {
      bytes.push_back(' ');
    } else if (c == '%' && i + 2 < component.size() && hex_value(component[i + 1]) >= 0 &&
               hex_value(component[i + 2]) >= 0) {
      // Both digits were checked above, so the value lies in 0 to 255; i then skips the two
      // digits.
      bytes.push_back(static_cast<char>(hex_value(component[i + 1]) * 16 + hex_value(component[i + 2])));
      i += 2;
    } else {
      bytes.push_back(c);
    }
  }
  // Decoding works on raw bytes first, so a character split across several escapes is joined
  // before it is checked as UTF-8.
  return unicode::lossy_utf8(bytes);
}

QueryPair split_query(std::string_view piece) {
  const std::size_t eq = piece.find('=');
  if (eq == std::string_view::npos) return {percent_decode(piece), std::string()};
  return {percent_decode(piece.substr(0, eq)), percent_decode(piece.substr(eq + 1))};
}

std::vector<QueryPair> query_params(std::string_view text) {
  // The "?" is found before the "#" is cut, so only the text after the first "?" is searched for a
  // fragment.
  if (const std::size_t q = text.find('?'); q != std::string_view::npos) text.remove_prefix(q + 1);
  if (const std::size_t h = text.find('#'); h != std::string_view::npos) text = text.substr(0, h);
  std::vector<QueryPair> pairs;
  // The loop pushes before it looks for "&", so every text, even an empty one, gives at least one
  // pair.
  while (true) {
    const std::size_t amp = text.find('&');
    pairs.push_back(split_query(text.substr(0, amp)));
    if (amp == std::string_view::npos) break;
    text.remove_prefix(amp + 1);
  }
  return pairs;
}

std::optional<std::string_view> first_param(std::span<const QueryPair> pairs, std::string_view key) {
  for (const auto& [k, v] : pairs) {
    // The view points into `pairs`, so it stays valid only while that storage lives.
    if (k == key) return std::string_view(v);
  }
  return std::nullopt;
}

std::optional<std::string_view> code_param(std::span<const QueryPair> pairs) { return first_param(pairs, "code"); }

}  // namespace quenlor::login
