#pragma once
// The one failure record of the program, its exit kinds, and the classification of the
// service's error codes.
//
// Every step that can fail returns its result or a `Failure`; failures travel back as values to
// the command-line core, which prints the single failure of a run and exits with its kind's
// status. Nothing here does input or output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/value.hpp>

namespace quenlor {

namespace ops {
struct InputProblem;
}

// Defined by the sign-in library, which also defines `Failure::from_auth_error`.
class AuthError;

// How a run ends. The process exit status is the kind's value, except `cancelled` (130).
enum class ExitKind : std::uint8_t {
  ok = 0,
  failure = 1,
  usage = 2,
  not_found = 3,
  sign_in = 4,
  denied = 5,
  conflict = 6,
  pending_approval = 7,
  rate_limited = 8,
  unavailable = 9,
  cancelled = 10,
};

// One problem with one input field.
struct FieldError {
  std::string path;                  // field name or the service's dotted path; may be empty
  std::string code;                  // "unknown_field", "invalid_value", "missing", or the service's
  std::string message;               // what is wrong with this field
  std::vector<std::string> allowed;  // accepted values; empty when there is nothing to list

  bool operator==(const FieldError&) const = default;
};

// One possible meaning of an ambiguous reference.
struct Candidate {
  std::string id;
  std::string label;

  bool operator==(const Candidate&) const = default;
};

struct Failure {
  std::string code;                         // upper-case code, e.g. NOT_FOUND or HTTP_404
  std::string message;                      // the complete sentence shown to the user
  ExitKind kind;
  bool retryable;                           // repeating the request unchanged may succeed
  std::optional<std::uint64_t> retry_after; // seconds the service asked to wait
  std::vector<FieldError> fields;
  std::vector<Candidate> candidates;
  std::optional<std::string> request_id;    // the service's id of the failed request
  std::optional<std::string> docs_url;      // shown in the JSON form only

  // A failure without details.
  Failure(std::string code, std::string message, ExitKind kind, bool retryable);

  // An input problem of the operation catalog, as a usage failure: UNKNOWN_FLAG, INVALID_INPUT
  // or MISSING_INPUT by its kind, with one field problem when it names a field.
  static Failure from_input(ops::InputProblem problem);

  // A REST answer with a status outside 2xx; `body` is its parsed JSON, or null when the body
  // is not JSON.
  static Failure from_problem(std::uint16_t status, const boost::json::value& body);

  // MISSING_INPUT: "{what} needs {names joined by ", "}." with one field problem per name.
  static Failure missing_inputs(std::string_view what, const std::vector<std::string_view>& names);

  // A sign-in error at the boundary of the sign-in library (defined there).
  static Failure from_auth_error(AuthError error);

  // The same failure with its candidates replaced.
  Failure with_candidates(std::vector<Candidate> list) &&;
  Failure with_candidates(std::vector<Candidate> list) const&;

  // The error object: {"error": {"code", "message", "exit_code", "retryable", ...}}.
  boost::json::value to_json() const;

  // The text for a terminal: "error: " and the message, field problems, candidates, a hint and
  // the request id; every line ends with LF and every outside value is sanitized.
  std::string human() const;

  bool operator==(const Failure&) const = default;
};

namespace error {

// The process exit status of a kind: 0 to 9, or 130 for cancelled.
int exit_status(ExitKind kind);

// The kind's word: "ok", "failure", "usage", "not_found", "sign_in", "denied", "conflict",
// "pending_approval", "rate_limited", "unavailable", "cancelled".
std::string_view kind_word(ExitKind kind);

struct Classification {
  ExitKind kind;
  bool retryable;

  bool operator==(const Classification&) const = default;
};

// The row of the service's code table whose code equals `code` byte for byte, if any.
std::optional<Classification> lookup(std::string_view code);

// The service's code table first (a match ignores the status), then the HTTP status; without a
// match and without a status: failure, not retryable.
Classification classify(std::string_view code, std::optional<std::uint16_t> status);

// The HTTP status alone: 400, 405, 413, 415, 422 usage; 401 sign_in; 403 denied; 404, 410
// not_found; 409, 412 conflict; 429 rate_limited (retryable); 502 to 504 unavailable
// (retryable); anything else failure.
Classification classify_status(std::uint16_t status);

}  // namespace error
}  // namespace quenlor
