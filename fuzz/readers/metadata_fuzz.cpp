// A sign-in server's metadata document, read for the issuer that was asked for.
#include "auth/metadata.h"
#include "harness.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  static const Issuer issuers[] = {*Issuer::parse("https://h"), *Issuer::parse("http://127.0.0.1:9")};
  for (const Issuer& issuer : issuers) {
    const auto read = Metadata::parse(input, issuer);
    if (!read) continue;
    check(read->issuer == issuer, "the metadata names the issuer asked for");
    check(!read->grant_types_supported.empty(), "the metadata lists at least one grant type");
    (void)read->supports_device_code();
  }
}

}  // namespace quenlor::fuzz
