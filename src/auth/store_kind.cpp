#include "auth/store_kind.h"

namespace quenlor {

std::string_view StoreKind::text() const noexcept {
  switch (value_) {
    case keyring: return "keyring";
    case file: return "file";
    case ephemeral: return "ephemeral";
  }
  return "keyring";
}

}  // namespace quenlor
