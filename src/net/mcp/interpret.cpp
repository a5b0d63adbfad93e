// Reading catalog tool results.

#include "net/mcp/interpret.h"

#include <string>
#include <utility>

#include <fmt/format.h>

#include "json/access.h"
#include "net/mcp/catalog_tools.h"
#include "net/network_failure.h"
#include "unicode/white_space.h"

namespace quenlor::net::mcp {
namespace {

// The marker starts with a space. After the code's text is trimmed, a message that begins with
// "Request ID:" therefore does not split, as in "[NOT_FOUND] Request ID: r".
constexpr std::string_view request_id_marker = " Request ID: ";

// The failure of an error result, from the "text" of the first element of its "content".
Failure error_failure(const boost::json::value& tool_result) {
  // These defaults remain when the first content element has no text "text", whatever the later
  // elements hold.
  std::string code = "REQUEST_FAILED";
  std::string message = "The request failed.";
  std::optional<std::string> request_id;

  const auto* content = json::array_member(tool_result, "content");
  // Only the first element of "content" is read. A non-text first element means later texts are
  // never looked at.
  const auto* text =
      content != nullptr && !content->empty() ? json::string_member(content->front(), "text") : nullptr;
  if (text != nullptr) {
    const std::string_view whole = *text;
    // A code is taken only when the text starts with "[" and a "]" follows. A leading blank or a
    // missing close bracket leaves the whole text as the message, untrimmed.
    const std::size_t close = whole.starts_with('[') ? whole.find(']', 1) : std::string_view::npos;
    std::string_view words = whole;
    if (close != std::string_view::npos) {
      // The code runs up to the first "]". For "[A]B] rest" the code is "A", and "B] rest" is left
      // over. For "[]" the code is empty.
      code = std::string(whole.substr(1, close - 1));
      // Only text after a bracketed code is trimmed. For example, "[RATE_LIMITED]   Slow down,
      // please.  " gives "Slow down, please.".
      words = unicode::trim(whole.substr(close + 1));
    }
    // rfind splits at the last marker, so earlier markers stay inside the message.
    if (const std::size_t at = words.rfind(request_id_marker); at != std::string_view::npos) {
      std::string_view id = words.substr(at + request_id_marker.size());
      while (id.ends_with('.')) id.remove_suffix(1);
      request_id = std::string(id);
      words = words.substr(0, at);
    }
    message = std::string(words);
  }

  Failure failure = Failure::from_service(std::move(code), std::move(message), std::nullopt);
  // The id is set after from_service, which was given none.
  failure.request_id = std::move(request_id);
  return failure;
}

// Yields nullopt for an absent or non-string member, so numbers or objects read as missing.
std::optional<std::string> text_member(const boost::json::object& object, std::string_view key) {
  const auto* value = object.if_contains(key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return std::string(value->get_string());
}

// A result object whose status asks for a person's approval.
std::expected<Outcome, Failure> approval(const boost::json::object& result, std::string_view operation_id) {
  // A "confirmationId" that is not text counts as absent.
  const auto approval_id = text_member(result, "confirmationId");
  if (!approval_id) {
    std::string message =
        text_member(result, "nextStep").value_or("This action needs a person to do it in Quenlor.");
    return std::unexpected(Failure("APPROVAL_UNAVAILABLE", std::move(message)));
  }
  PendingApproval pending;
  pending.status = "pending_approval";
  pending.approval_id = *approval_id;
  pending.operation_id = std::string(operation_id);
  // Comparing the optional with the literal makes an absent ceremony unequal to it. Only exactly
  // "confirm" avoids a fresh sign-in.
  pending.fresh_sign_in = text_member(result, "ceremony") != "confirm";
  pending.approve_url = text_member(result, "approvalUrl");
  // "url" is used only when "approvalUrl" is missing or not text.
  if (!pending.approve_url) pending.approve_url = text_member(result, "url");
  pending.expires_at = text_member(result, "expiresAt");
  if (const auto* reasons = result.if_contains("reasons"); reasons != nullptr && reasons->is_array()) {
    for (const auto& reason : reasons->get_array()) {
      // Non-string entries in "reasons" are skipped, not stringified.
      if (reason.is_string()) pending.reasons.emplace_back(reason.get_string());
    }
  }
  return Outcome(std::move(pending));
}

}  // namespace

bool is_error(const boost::json::value& tool_result) {
  const auto* flag = json::member(tool_result, "isError");
  // The flag counts only when it is the JSON boolean true. "true", 1 and null all read as not an
  // error.
  return flag != nullptr && flag->is_bool() && flag->get_bool();
}

std::expected<Outcome, Failure> interpret(const boost::json::value& tool_result, std::string_view operation_id) {
  // The error check comes before any look at the content, so an error's content is never read.
  if (is_error(tool_result)) return std::unexpected(error_failure(tool_result));

  const CatalogResult structured(tool_result);
  switch (structured.form()) {
    case CatalogResult::Form::missing:
      return std::unexpected(protocol_error("Quenlor sent a tool result without structured content."));
    case CatalogResult::Form::resource:
    case CatalogResult::Form::unknown:
      // A link is followed by the callers before they get here.
      return std::unexpected(
          protocol_error(fmt::format("Quenlor sent a result this version can't read ({}).", structured.kind())));
    case CatalogResult::Form::inline_:
    case CatalogResult::Form::plain:
      break;
  }
  const boost::json::object* result = structured.result_object();
  // For the inline form only: its non-object value, including the null given for an absent value,
  // is returned as it stands.
  if (result == nullptr) return Outcome(structured.value());  // an inline value that is no object

  // Only these two exact words ask for approval. Other statuses, approval_pending included, fall
  // through to the plain value.
  if (const auto status = text_member(*result, "status");
      status == "confirmation_required" || status == "fresh_sign_in_required") {
    return approval(*result, operation_id);
  }
  // The whole result object is the value, with "status" and "kind" kept.
  return Outcome(boost::json::value(*result));
}

}  // namespace quenlor::net::mcp
