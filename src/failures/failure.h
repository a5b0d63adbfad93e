#pragma once
// The one failure record of the program.
//
// Every step that can fail returns its result or a `Failure`; failures travel back as values to
// the command-line core, which prints the single failure of a run and exits with its kind's
// status. Nothing here does input or output.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "failures/codes.h"
#include "failures/exit_kind.h"

namespace quenlor {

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

// A code of the program's table or the service's, with its classification. It is checked where
// it is written: a code that neither table holds does not compile.
class FailureCode {
public:
  // Not explicit: a code is written as a plain string literal.
  consteval FailureCode(const char* code) : text_(code), classification_(known(text_)) {}

  std::string_view text() const { return text_; }
  error::Classification classification() const { return classification_; }

private:
  static consteval error::Classification known(std::string_view code) {
    if (auto row = error::classify_own(code)) return *row;
    throw "a failure code that neither the program's table nor the service's holds";
  }

  std::string_view text_;
  error::Classification classification_;
};

struct Failure {
  std::string code;     // upper-case code, e.g. NOT_FOUND or HTTP_404
  std::string message;  // the complete sentence shown to the user
  ExitKind kind;
  bool retryable;                            // repeating the request unchanged may succeed
  std::optional<std::uint64_t> retry_after;  // seconds the service asked to wait
  std::vector<FieldError> fields;
  std::vector<Candidate> candidates;
  std::optional<std::string> request_id;  // the service's id of the failed request
  std::optional<std::string> docs_url;    // shown in the JSON form only

  // A failure without details; its kind and whether it is retryable are the code's row.
  Failure(FailureCode code, std::string message);

  // A failure without details under a code the service gave, classified by `error::classify`
  // with the HTTP status of the answer it came in, if any.
  static Failure from_service(std::string code, std::string message, std::optional<std::uint16_t> status);

  // CANCELLED "Stopped.": the end of a command that the interrupt (Ctrl-C) stopped.
  static Failure stopped();

  // MISSING_INPUT: "{what} needs {names joined by ", "}." with one field problem per name.
  static Failure missing_inputs(std::string_view what, const std::vector<std::string_view>& names);

  // The same failure with its candidates replaced.
  Failure with_candidates(std::vector<Candidate> list) &&;
  Failure with_candidates(std::vector<Candidate> list) const&;

  bool operator==(const Failure&) const = default;

private:
  Failure(std::string code, std::string message, error::Classification classification);
};

}  // namespace quenlor
