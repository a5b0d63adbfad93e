/*
 * Maps failure codes and HTTP statuses to an exit kind and a retry flag, and checks at compile
 * time that the code tables never contradict each other. `classify` consults the service's table
 * through `lookup` first and falls back to `classify_status` only when the code is unknown and a
 * status was given. The program's own table is never consulted here; `classify_own` in the header
 * does that.
 */
#include "failures/codes.h"

namespace quenlor::error {
namespace {

// Whether no code stands twice, in one table or across both: a code has one meaning.
consteval bool codes_are_unique() {
  // Each program code is checked against the whole service table and against every later program
  // code. Pairs run with i < j, so each pair is compared once.
  for (std::size_t i = 0; i < program_codes.size(); ++i) {
    if (find_code(service_codes, program_codes[i].code)) return false;
    for (std::size_t j = i + 1; j < program_codes.size(); ++j) {
      if (program_codes[i].code == program_codes[j].code) return false;
    }
  }
  for (std::size_t i = 0; i < service_codes.size(); ++i) {
    for (std::size_t j = i + 1; j < service_codes.size(); ++j) {
      if (service_codes[i].code == service_codes[j].code) return false;
    }
  }
  return true;
}
// A duplicate code fails the build; otherwise `find_code` would quietly return whichever row came
// first.
static_assert(codes_are_unique());

}  // namespace

// For example, 429 gives rate_limited and retryable, while 500 and 501 are not listed and fall to
// the default: failure, not retryable.
Classification classify_status(std::uint16_t status) {
  using enum ExitKind;
  switch (status) {
    case 400:
    case 405:
    case 413:
    case 415:
    case 422:
      return {usage, false};
    case 401:
      return {sign_in, false};
    case 403:
      return {denied, false};
    case 404:
    case 410:
      return {not_found, false};
    case 409:
    case 412:
      return {conflict, false};
    case 429:
      return {rate_limited, true};
    case 502:
    case 503:
    case 504:
      return {unavailable, true};
    default:
      return {failure, false};
  }
}

std::optional<Classification> lookup(std::string_view code) { return find_code(service_codes, code); }

// For example, ("NOT_FOUND", 500) gives not_found, because a table match ignores the status. ("X",
// 503) gives unavailable and retryable. ("X", no status) gives failure.
Classification classify(std::string_view code, std::optional<std::uint16_t> status) {
  if (auto row = lookup(code)) return *row;
  if (!status) return {ExitKind::failure, false};
  return classify_status(*status);
}

}  // namespace quenlor::error
