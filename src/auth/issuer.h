#pragma once
// The origin of a sign-in server (and of the service a command talks to), in one normal form:
// lower-case "https://host[:port]", or "http://" for a host that is this computer. `parse` is
// its only maker, so two issuers are the same exactly when their texts are equal.

#include <expected>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "auth/auth_error.h"

namespace quenlor {

class Issuer {
public:
  // The issuer of a text from a user, the settings, a stored record or a sign-in server: white
  // space around it is trimmed; it must be an http(s) URL with no path (a lone "/" is allowed),
  // query or fragment, and https unless the host is this computer. Else `AuthError::Invalid`
  // for the field "issuer", quoting `text` as given.
  static std::expected<Issuer, AuthError> parse(std::string_view text);

  const std::string& text() const noexcept { return text_; }

  bool operator==(const Issuer&) const = default;

private:
  explicit Issuer(std::string text) : text_(std::move(text)) {}

  std::string text_;
};

}  // namespace quenlor

// An issuer prints as its text, exactly; a width, fill or alignment asked of it is ignored.
template <>
struct fmt::formatter<quenlor::Issuer> {
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    while (it != ctx.end() && *it != '}') ++it;
    return it;
  }
  template <class Context>
  auto format(const quenlor::Issuer& issuer, Context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", std::string_view(issuer.text()));
  }
};
