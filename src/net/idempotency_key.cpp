/*
 * Builds a random version-4 UUID as lower-case hex text from 16 random bytes.
 */
#include "net/idempotency_key.h"

#include <array>

#include "base/random.h"

namespace quenlor::net {

std::string new_idempotency_key() {
  std::array<unsigned char, 16> bytes{};
  base::fill_random(bytes);
  // Byte 6 keeps its low four bits under a high digit of 4; byte 8 keeps its low six bits under
  // the bits 10, so its first hex digit is 8, 9, a or b.
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // the RFC 9562 variant

  static constexpr char digits[] = "0123456789abcdef";
  std::string key;
  key.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A dash before bytes 4, 6, 8 and 10 gives groups of 8, 4, 4, 4 and 12 digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) key.push_back('-');
    key.push_back(digits[bytes[i] >> 4]);
    key.push_back(digits[bytes[i] & 0x0F]);
  }
  return key;
}

}  // namespace quenlor::net
