#pragma once
// A write that became a request for a person's approval, and its JSON and text forms.

#include <optional>
#include <string>
#include <vector>

#include <boost/json/value.hpp>

namespace quenlor {

struct PendingApproval {
  std::string status;                      // the state word; the transport sets "pending_approval"
  std::string approval_id;                 // the service's id of the approval request
  std::string operation_id;                // the operation whose call waits
  bool fresh_sign_in = true;               // the approver must sign in again first
  std::optional<std::string> approve_url;  // where the person approves
  std::optional<std::string> expires_at;   // when the request lapses, as the service wrote it
  std::vector<std::string> reasons;        // why approval is needed

  // {"status", "approval_id", "operation_id", "ceremony", "approve_url"?, "expires_at"?,
  // "reasons"?}; "ceremony" is "fresh_sign_in" or "confirm".
  boost::json::value to_json() const;

  // The lines a person reads: what happens next, the approval id, where and until when to
  // approve, and how to wait for it. Every line ends with LF.
  std::string human() const;

  bool operator==(const PendingApproval&) const = default;
};

}  // namespace quenlor
