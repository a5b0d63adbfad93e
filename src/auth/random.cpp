/*
 * Encodes bytes as unpadded base64url and makes random texts from entropy bytes.
 */
#include "auth/random.h"

#include <memory>

#include "base/random.h"
#include "base/wipe.h"

namespace quenlor::login {

std::string base64url(std::span<const unsigned char> bytes) {
  static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  // The reserve is 4n/3 rounded up; for example 32 bytes reserve 43 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Three bytes become 24 bits, read as four 6-bit indices from the top.
    const unsigned v = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8 | unsigned{bytes[i + 2]};
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
    out.push_back(alphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  // One left-over byte gives 12 bits, of which two characters are written; two bytes give three
  // characters.
  if (rest == 1) {
    const unsigned v = unsigned{bytes[i]} << 16;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
  } else if (rest == 2) {
    const unsigned v = unsigned{bytes[i]} << 16 | unsigned{bytes[i + 1]} << 8;
    out.push_back(alphabet[v >> 18 & 63]);
    out.push_back(alphabet[v >> 12 & 63]);
    out.push_back(alphabet[v >> 6 & 63]);
  }
  return out;
}

std::string random_text(std::size_t n) {
  // With n of 0 the text is empty.
  auto bytes = std::make_unique<unsigned char[]>(n);
  base::fill_random({bytes.get(), n});
  std::string text = base64url({bytes.get(), n});
  // Only the raw bytes are wiped; the returned text still encodes them.
  base::wipe(bytes.get(), n);
  return text;
}

}  // namespace quenlor::login
