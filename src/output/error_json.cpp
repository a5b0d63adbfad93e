// The JSON form of a failure: the error object written on standard error.

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include "output/error.h"

namespace quenlor {

namespace {

// path, code and message are always written, even when empty; allowed is written only when it
// lists something.
boost::json::value field_json(const FieldError& field) {
  boost::json::object object;
  object.emplace("path", field.path);
  object.emplace("code", field.code);
  object.emplace("message", field.message);
  if (!field.allowed.empty()) {
    object.emplace("allowed", boost::json::array(field.allowed.begin(), field.allowed.end()));
  }
  return object;
}

boost::json::value candidate_json(const Candidate& candidate) {
  return boost::json::object{{"id", candidate.id}, {"label", candidate.label}};
}

}  // namespace

// Members go in a fixed order, since a boost::json::object keeps insertion order. Optional members
// and empty lists are left out, and exit_code is the process status, so cancelled gives 130.
boost::json::value Failure::to_json() const {
  boost::json::object error;
  error.emplace("code", code);
  error.emplace("message", message);
  error.emplace("exit_code", error::exit_status(kind));
  error.emplace("retryable", retryable);
  if (retry_after) error.emplace("retry_after", *retry_after);
  if (!fields.empty()) {
    boost::json::array list;
    list.reserve(fields.size());
    for (const auto& field : fields) list.push_back(field_json(field));
    error.emplace("fields", std::move(list));
  }
  if (!candidates.empty()) {
    boost::json::array list;
    list.reserve(candidates.size());
    for (const auto& candidate : candidates) list.push_back(candidate_json(candidate));
    error.emplace("candidates", std::move(list));
  }
  if (request_id) error.emplace("request_id", *request_id);
  if (docs_url) error.emplace("docs_url", *docs_url);
  // Texts go in unchanged; escaping control characters is left to the JSON writer.
  return boost::json::object{{"error", std::move(error)}};
}

}  // namespace quenlor
