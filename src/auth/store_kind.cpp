/*
 * Converts `StoreKind` values to their words and back.
 */
#include "auth/store_kind.h"

#include "auth/auth_error.h"
#include "output/text.h"

namespace quenlor {

std::string_view StoreKind::text() const noexcept {
  switch (value_) {
    case keyring: return "keyring";
    case file: return "file";
    case ephemeral: return "ephemeral";
  }
  // A value outside the enum reads as "keyring".
  return "keyring";
}

std::expected<StoreKind, AuthError> StoreKind::parse(std::string_view text) {
  // Parsing compares against `text()` of each kind, so only the exact words `text()` returns are
  // accepted. Anything else is `Invalid`, with the input quoted and the three choices listed.
  for (const Value kind : {keyring, file, ephemeral}) {
    if (StoreKind(kind).text() == text) return StoreKind(kind);
  }
  return std::unexpected(AuthError::Invalid{
      "credential store", text::debug_quote(text) + "; use keyring, file or ephemeral"});
}

}  // namespace quenlor
