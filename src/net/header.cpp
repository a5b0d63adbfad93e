/*
 * Implements the header helpers. Answer headers are read only when every byte is visible ASCII or
 * a tab, and retry-after is read as whole seconds. Secret header values are wiped when a wiper
 * goes out of scope, and the failures for headers that can't be sent are built here.
 */
#include "net/header.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/ascii.h"
#include "base/number_text.h"
#include "base/wipe.h"
#include "net/network_failure.h"
#include "unicode/white_space.h"

namespace quenlor::net {

namespace {

// DEL (0x7F) and every byte from 0x80 up fail, so a UTF-8 value reads as absent.
bool is_visible_or_tab(char ch) {
  const auto c = static_cast<unsigned char>(ch);
  return (c >= 0x20 && c <= 0x7E) || c == '\t';
}

}  // namespace

std::optional<std::string> header(const platform::HttpResponse& answer, std::string_view name) {
  // An invalid name is turned away before the lookup, so it never matches a stored header.
  if (!platform::is_header_name(name)) return std::nullopt;
  const auto value = answer.header(name);
  if (!value || !std::all_of(value->begin(), value->end(), is_visible_or_tab)) return std::nullopt;
  return std::string(*value);
}

std::optional<std::uint64_t> read_retry_after(std::string_view text) {
  // Trimming uses Unicode white space, so a non-ASCII space around the digits is dropped too.
  return base::whole_number(unicode::trim(text));
}

std::optional<std::uint64_t> retry_after(const platform::HttpResponse& answer) {
  const auto text = header(answer, "retry-after");
  if (!text) return std::nullopt;
  return read_retry_after(*text);
}

bool is_secret_header(std::string_view name) {
  return base::equals_ignoring_ascii_case(name, "authorization") ||
         base::equals_ignoring_ascii_case(name, "quenlor-step-up");
}

SecretHeadersWipe::~SecretHeadersWipe() {
  // Names stay as they are; only the secret values are overwritten in place, in the caller's
  // vector, which must outlive this object.
  for (auto& [name, value] : headers_) {
    if (is_secret_header(name)) base::wipe(value.data(), value.size());
  }
}

std::optional<Failure> refuse_header(const platform::HttpHeader& h) {
  if (!platform::is_header_name(h.name)) {
    return Failure("INVALID_INPUT", fmt::format("{} is not a valid HTTP header name.", h.name));
  }
  if (!platform::is_header_value(h.value)) {
    return Failure(
        "INVALID_INPUT",
        fmt::format("The {} header holds a line break or another control character, so it can't be sent.",
                    h.name));
  }
  return std::nullopt;
}

Failure unsendable_service_value(std::string_view what) {
  return protocol_error(fmt::format(
      "Quenlor sent a {} that can't be sent back: it holds a line break or another control character.", what));
}

}  // namespace quenlor::net
