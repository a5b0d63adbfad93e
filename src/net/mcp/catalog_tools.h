#pragma once
// The service's catalog tools: the arguments a call of one of them carries, the structured
// content of their results, and the step one pass of an agent's approval wait comes to.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "failures/failure.h"

namespace quenlor::net::mcp {

// The tools, by what they are used for.
inline constexpr std::string_view read_tool = "quenlor_catalog_read";        // runs reads
inline constexpr std::string_view write_tool = "quenlor_catalog_write";      // runs everything else
inline constexpr std::string_view preview_tool = "quenlor_catalog_preview";  // the policy check of a dry run
inline constexpr std::string_view search_tool = "quenlor_catalog_search";    // the live agent catalog

// The most entries one live search asks for.
inline constexpr std::uint64_t max_search_limit = 50;

// The "arguments" object of one catalog tool call, keys in the order the tools take them.
class CatalogToolArgs {
public:
  // Running an operation: "operationId", "revision", "args", then "idempotencyKey" when the call
  // has a key.
  static CatalogToolArgs run(std::string_view operation_id, std::uint32_t revision,
                             const boost::json::object& args, const std::optional<std::string>& key);
  // Waiting on an approval: "operationId", "revision", "confirmationId", "waitSeconds".
  static CatalogToolArgs wait(std::string_view operation_id, std::uint32_t revision, std::string_view approval_id,
                              std::uint32_t wait_seconds);
  // The policy check of a dry run: "operationId", "revision", "args".
  static CatalogToolArgs preview(std::string_view operation_id, std::uint32_t revision,
                                 const boost::json::object& args);
  // A live search: "query", "limit" (at most 50).
  static CatalogToolArgs search(std::string_view query, std::uint64_t limit);

  const boost::json::object& object() const& { return object_; }
  boost::json::object object() && { return std::move(object_); }

private:
  explicit CatalogToolArgs(boost::json::object object) : object_(std::move(object)) {}
  boost::json::object object_;
};

// The "structuredContent" of a tool result, read in place (the result must outlive it).
class CatalogResult {
public:
  enum class Form {
    missing,   // not an object, or absent
    inline_,   // "kind" "inline": the result is its "value"
    resource,  // "kind" "resource": the result lies behind the link's "uri"
    plain,     // no text "kind": the object itself is the result
    unknown,   // any other "kind" text
  };

  explicit CatalogResult(const boost::json::value& tool_result);

  Form form() const { return form_; }
  // The structured content, or null when it is missing.
  const boost::json::object* object() const { return object_; }
  // The "kind" text (empty when there is none).
  std::string_view kind() const { return kind_; }
  // The "value" member, or null when absent (or when there is no structured content).
  const boost::json::value& value() const;
  // The object whose "status" tells what the call came to: the "value" of an inline result when
  // it is an object, or the structured content itself when it has no "kind"; none otherwise.
  const boost::json::object* result_object() const;
  // The "uri" of the "resource" object; empty when either is missing or of another type.
  std::string_view resource_uri() const;
  // The "entries" list, or null when it is missing or not a list.
  const boost::json::array* entries() const;

private:
  const boost::json::object* object_ = nullptr;
  std::string_view kind_;
  Form form_ = Form::missing;
};

// One pass of an agent's approval wait.
struct WaitStep {
  // The operation ran; its result.
  struct Decided {
    boost::json::value value;
    bool operator==(const Decided&) const = default;
  };
  // Still waiting for a person; ask again after this many seconds (1 to 30).
  struct Pending {
    std::uint32_t retry_after = 2;
    bool operator==(const Pending&) const = default;
  };
  // Ended without running: declined, expired or another end, with the service's next step.
  struct Ended {
    std::string reason;
    std::optional<std::string> message;
    bool operator==(const Ended&) const = default;
  };

  std::variant<Decided, Pending, Ended> state;
  bool operator==(const WaitStep&) const = default;
};

// What one wait call's tool result (a resource link already followed) comes to. A result that
// is an error, or that has no result object (an inline value that is no object, a missing or
// unknown form), is read as any tool result is (a failure, or the value); otherwise the result
// object's "status" decides, whether it came inline or plain: a pending word waits its
// "retryAfterSeconds" (1 to 30, 2 when unusable), an "approval_" word ends, anything else is
// the decided value.
std::expected<WaitStep, Failure> wait_step(const boost::json::value& tool_result, std::string_view operation_id);

}  // namespace quenlor::net::mcp
