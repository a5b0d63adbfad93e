// The device authorization answer of a device-code sign-in.
#include "auth/device.h"
#include "harness.h"

namespace quenlor::fuzz {

void read_one(std::string_view input) {
  // Parsed once per process and reused for each input.
  static const Issuer issuer = *Issuer::parse("https://h");
  const auto read = DeviceAuthorization::parse(input, issuer);
  // An answer the parser refuses passes, and only an accepted one must meet the bounds below. A
  // parser that lets an empty code, or an expiry or interval out of range, through aborts the run.
  if (!read) return;
  check(!read->device_code.expose().empty(), "the device code is never empty");
  check(!read->user_code.empty(), "the user code is never empty");
  check(read->expires_in >= 1 && read->expires_in <= 1800, "the answer expires within 1 s to 30 min");
  check(read->interval >= 1 && read->interval <= 60, "the poll interval is 1 s to 60 s");
}

}  // namespace quenlor::fuzz
