// The catalog tools' arguments and results.

#include "net/mcp/catalog_tools.h"

#include <algorithm>
#include <utility>

#include "json/access.h"
#include "net/mcp/interpret.h"

namespace quenlor::net::mcp {
namespace {

// Used both when the service gives no usable "retryAfterSeconds" and when wait_step falls back to
// interpret and gets an outcome that is not a value.
constexpr std::uint32_t default_wait_interval = 2;
// Upper bound of a pending interval. The largest 64-bit integer, for example, still comes out as
// 30.
constexpr std::uint32_t longest_wait_interval = 30;

// The interval of a pending wait: the service's "retryAfterSeconds" between 1 and 30, or 2 when
// it gave none that is a whole number of seconds.
std::uint32_t wait_interval(const boost::json::object& value) {
  const auto* asked = value.if_contains("retryAfterSeconds");
  // Only a member that json::non_negative_integer accepts counts. Per the tests, -5, 5.0 and the
  // string "5" all fall to the default of 2.
  const auto seconds = asked != nullptr ? json::non_negative_integer(*asked) : std::nullopt;
  if (!seconds) return default_wait_interval;
  // Clamping in 64 bits before narrowing stops a huge value from wrapping when cast to 32 bits.
  // For example, 0 becomes 1, 45 becomes 30, and 7 stays 7.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(*seconds, 1, longest_wait_interval));
}

// These words mean a person has not acted yet. wait_step tests them before ended(), because
// "approval_pending" also carries the "approval_" prefix.
bool still_pending(std::string_view status) {
  return status == "confirmation_required" || status == "fresh_sign_in_required" || status == "approval_pending";
}

// "approval_declined", "approval_expired" and every other word of the "approval_" family (the
// pending one aside) end the request.
bool ended(std::string_view status) { return status.starts_with("approval_"); }

}  // namespace

// The members are emplaced one by one in a fixed order, and the serialised text keeps that order.
// The args object is copied in as a nested value.
CatalogToolArgs CatalogToolArgs::run(std::string_view operation_id, std::uint32_t revision,
                                     const boost::json::object& args, const std::optional<std::string>& key) {
  boost::json::object o;
  o.emplace("operationId", operation_id);
  o.emplace("revision", revision);
  o.emplace("args", args);
  // An absent key leaves the member out rather than writing a null.
  if (key) o.emplace("idempotencyKey", *key);
  return CatalogToolArgs(std::move(o));
}

CatalogToolArgs CatalogToolArgs::wait(std::string_view operation_id, std::uint32_t revision,
                                      std::string_view approval_id, std::uint32_t wait_seconds) {
  boost::json::object o;
  o.emplace("operationId", operation_id);
  o.emplace("revision", revision);
  // The approval id travels under the name "confirmationId".
  o.emplace("confirmationId", approval_id);
  o.emplace("waitSeconds", wait_seconds);
  return CatalogToolArgs(std::move(o));
}

CatalogToolArgs CatalogToolArgs::preview(std::string_view operation_id, std::uint32_t revision,
                                         const boost::json::object& args) {
  // Shares run's layout with no key, so a preview never carries "idempotencyKey".
  return run(operation_id, revision, args, std::nullopt);
}

CatalogToolArgs CatalogToolArgs::search(std::string_view query, std::uint64_t limit) {
  boost::json::object o;
  o.emplace("query", query);
  // Larger limits are cut to max_search_limit: 200 becomes 50, and 3 stays 3.
  o.emplace("limit", std::min(limit, max_search_limit));
  return CatalogToolArgs(std::move(o));
}

CatalogResult::CatalogResult(const boost::json::value& tool_result)
    : object_(json::object_member(tool_result, "structuredContent")) {
  // Without an object, form_ stays missing and kind_ stays empty.
  if (object_ == nullptr) return;
  const auto* kind = object_->if_contains("kind");
  // A "kind" that is absent or not text, such as null or 7, makes the content itself the result.
  if (kind == nullptr || !kind->is_string()) {
    form_ = Form::plain;
    return;
  }
  kind_ = kind->get_string();
  // The match is exact and case-sensitive, so "Resource", "Inline" or "" is unknown.
  form_ = kind_ == "inline" ? Form::inline_ : kind_ == "resource" ? Form::resource : Form::unknown;
}

const boost::json::value& CatalogResult::value() const {
  // A function-local static gives absent members a null to refer to that outlives every call.
  static const boost::json::value null;
  const auto* value = object_ != nullptr ? object_->if_contains("value") : nullptr;
  return value != nullptr ? *value : null;
}

const boost::json::object* CatalogResult::result_object() const {
  switch (form_) {
    case Form::plain:
      return object_;
    case Form::inline_: {
      const boost::json::value& inline_value = value();
      // An inline value that is not an object yields no result object, which sends wait_step to
      // interpret. interpret then returns that value as it is.
      return inline_value.is_object() ? &inline_value.get_object() : nullptr;
    }
    case Form::missing:
    case Form::resource:
    case Form::unknown:
      break;
  }
  return nullptr;
}

std::string_view CatalogResult::resource_uri() const {
  const auto* link = object_ != nullptr ? object_->if_contains("resource") : nullptr;
  // string_member yields null when "resource" is not an object or its "uri" is not text. Either
  // way the result is an empty view.
  const auto* uri = link != nullptr ? json::string_member(*link, "uri") : nullptr;
  return uri != nullptr ? std::string_view(*uri) : std::string_view();
}

const boost::json::array* CatalogResult::entries() const {
  const auto* entries = object_ != nullptr ? object_->if_contains("entries") : nullptr;
  return entries != nullptr && entries->is_array() ? &entries->get_array() : nullptr;
}

std::expected<WaitStep, Failure> wait_step(const boost::json::value& tool_result, std::string_view operation_id) {
  // The temporary CatalogResult may go away. The pointer it returns stays valid because it points
  // into tool_result, not into the temporary.
  const boost::json::object* result = CatalogResult(tool_result).result_object();
  // Error results are handed to interpret even when their content holds a status, so the error's
  // own failure wins.
  if (result == nullptr || is_error(tool_result)) {
    auto outcome = interpret(tool_result, operation_id);
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (auto* decided = std::get_if<boost::json::value>(&*outcome))
      return WaitStep{WaitStep::Decided{std::move(*decided)}};
    // Any outcome that is not a value is read as still pending, at the default 2 seconds.
    return WaitStep{WaitStep::Pending{default_wait_interval}};
  }

  // The object is copied into a value so that string_member can read it and Decided can own it.
  const boost::json::value value(*result);  // the decided value, when it comes to that
  const auto* status = json::string_member(value, "status");
  if (status == nullptr) return WaitStep{WaitStep::Decided{value}};
  // The pending check must come first, since "approval_pending" would otherwise match ended().
  if (still_pending(*status)) return WaitStep{WaitStep::Pending{wait_interval(*result)}};
  if (ended(*status)) {
    const auto* next = json::string_member(value, "nextStep");
    std::optional<std::string> message;
    // An empty or non-text "nextStep" leaves the message absent rather than empty.
    if (next != nullptr && !next->empty()) message = std::string(*next);
    return WaitStep{WaitStep::Ended{std::string(*status), std::move(message)}};
  }
  return WaitStep{WaitStep::Decided{value}};
}

}  // namespace quenlor::net::mcp
