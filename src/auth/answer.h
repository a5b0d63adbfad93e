#pragma once
// Shared pieces of the readers of sign-in server answers.
//
// Answers are read strictly with the record reader: straight from the text (so a member given
// twice is refused), with only white space around the value. The reader's own message is never
// passed on: each reader gives its fixed text for an answer it cannot read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "auth/auth_error.h"
#include "auth/secret_text_json.h"
#include "json/record.h"

namespace quenlor::login {

// The record `R` read from an answer body, or nothing when the body is not one.
template <class R>
std::optional<R> read_answer(std::string_view body) {
  auto read = json::read_text<R>(body);
  if (!read) return std::nullopt;
  return std::move(*read);
}

// A status from 200 to 299.
inline bool is_success(std::uint16_t status) { return status >= 200 && status <= 299; }

// `AuthError::Unexpected` with `text`, as the failure of a reader.
inline std::unexpected<AuthError> unexpected_answer(std::string text) {
  return std::unexpected(AuthError(AuthError::Unexpected{std::move(text)}));
}

}  // namespace quenlor::login
