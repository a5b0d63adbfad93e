/*
 * Stands in for the service's catalog tools on a fake service's POST route: the constructor
 * registers answer, which parses each JSON-RPC body into a ReceivedCall, records it and picks a
 * result under the one mutex that also guards the state the setters fill. result_for routes by
 * method, tool name or a confirmationId argument to resource links, searches, preview, wait or run
 * queues. run checks the operation against the live catalog and its revision before any queued
 * answer is given. Replies are plain JSON or, when events_ is set, an event stream with extra
 * messages ahead of the real answer.
 */
#include "catalog_simulator.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "json/access.h"
#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::test {
namespace {

using boost::json::object;
using boost::json::value;

// An absent member, or one string_member does not return, reads as the empty string, so later
// lookups compare against "".
std::string text_of(const value& v, std::string_view key) {
  const auto* s = json::string_member(v, key);
  return s != nullptr ? std::string(*s) : std::string();
}

// The next answer of a queue. An answer that was given once makes way for the next one queued;
// the last one stays for every later call.
value next(std::deque<Queued>& queue) {
  while (queue.front().given && queue.size() > 1) queue.pop_front();
  queue.front().given = true;
  return queue.front().result;
}

// The summary of a live entry: its input schema's.
std::string summary_of(const value& entry) {
  // An entry without an inputSchema has an empty summary, so search matches it only by
  // operationId.
  const auto* schema = json::member(entry, "inputSchema");
  return schema != nullptr ? text_of(*schema, "summary") : std::string();
}

}  // namespace

value inline_result(value v) {
  // The tool result carries both a text block reading "done" and the structured value, wrapped
  // with kind "inline".
  object structured{{"kind", "inline"}, {"value", std::move(v)}};
  return object{{"content", boost::json::array{object{{"type", "text"}, {"text", "done"}}}},
                {"structuredContent", std::move(structured)}};
}

value plain_result(object structured) {
  return object{{"content", boost::json::array()}, {"structuredContent", std::move(structured)}};
}

value link_result(std::string_view uri) {
  return object{{"structuredContent", object{{"kind", "resource"}, {"resource", object{{"uri", uri}}}}}};
}

value error_result(std::string_view text) {
  return object{{"isError", true}, {"content", boost::json::array{object{{"type", "text"}, {"text", text}}}}};
}

value live_entry(std::string_view operation_id, std::uint32_t revision, std::string_view summary,
                 std::string_view risk) {
  return object{{"operationId", operation_id},
                {"revision", revision},
                {"toolName", fmt::format("quenlor_{}", operation_id)},
                {"risk", risk},
                {"approval", "confirm"},
                {"idempotency", "optional_replay"},
                {"executionMode", "inline"},
                {"outputStrategy", "inline"},
                {"inputSchema", object{{"summary", summary}}}};
}

CatalogSimulator::CatalogSimulator(FakeService& service, std::string path) {
  service.handle("POST", std::move(path), [this](const RecordedRequest& request) { return answer(request); });
}

// The replacement goes to the end of live_, so publishing again moves an entry behind the others
// in search order.
void CatalogSimulator::publish(value entry) {
  std::lock_guard lock(mutex_);
  const std::string id = text_of(entry, "operationId");
  std::erase_if(live_, [&](const value& e) { return text_of(e, "operationId") == id; });
  live_.push_back(std::move(entry));
}

void CatalogSimulator::on_run(std::string operation_id, value tool_result) {
  std::lock_guard lock(mutex_);
  // Each call queues one more answer rather than replacing, so several calls give answers in that
  // order.
  runs_[std::move(operation_id)].push_back({std::move(tool_result)});
}

void CatalogSimulator::on_preview(std::string operation_id, value tool_result) {
  std::lock_guard lock(mutex_);
  previews_[std::move(operation_id)].push_back({std::move(tool_result)});
}

void CatalogSimulator::on_wait(std::string approval_id, std::vector<value> tool_results) {
  std::lock_guard lock(mutex_);
  auto& queue = waits_[std::move(approval_id)];
  for (auto& result : tool_results) queue.push_back({std::move(result)});
}

void CatalogSimulator::on_search(std::string query, value tool_result) {
  std::lock_guard lock(mutex_);
  // A later call for the same query replaces the earlier result.
  searches_[std::move(query)] = std::move(tool_result);
}

void CatalogSimulator::link(std::string uri, std::optional<std::string> text) {
  std::lock_guard lock(mutex_);
  links_[std::move(uri)] = std::move(text);
}

std::vector<ReceivedCall> CatalogSimulator::calls() const {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::vector<std::string> CatalogSimulator::called() const {
  std::vector<std::string> names;
  // A tools/call is listed by its tool name; any other method, such as resources/read, by the
  // method itself.
  for (const auto& call : calls()) names.push_back(call.method == "tools/call" ? call.tool : call.method);
  return names;
}

Reply CatalogSimulator::answer(const RecordedRequest& request) {
  auto body = json::parse(request.body);
  // A body that is not a JSON object gets HTTP 400 and is not recorded in calls_.
  if (!body || !body->is_object())
    return Reply::json(400, R"({"jsonrpc":"2.0","id":null,"error":{"message":"Parse error"}})");
  ReceivedCall call;
  // A request without "id" is answered with a null id.
  call.id = body->get_object().contains("id") ? body->at("id") : value();
  call.method = text_of(*body, "method");
  if (const auto* params = json::member(*body, "params")) {
    call.tool = text_of(*params, "name");
    call.uri = text_of(*params, "uri");
    if (const auto* arguments = json::object_member(*params, "arguments")) call.arguments = *arguments;
  }

  value result;
  {
    std::lock_guard lock(mutex_);
    calls_.push_back(call);
    // Recording and choosing the result share one lock, so the order in calls_ matches the order
    // answers were chosen.
    result = result_for(call);
  }
  const std::string message = json::to_text(object{{"jsonrpc", "2.0"}, {"id", call.id}, {"result", result}});
  if (!events_) return Reply::json(200, message);
  // The decoy answer uses id 0 and an empty result, so a reader that takes the first result, or
  // ignores the id, picks up the wrong one.
  const std::string other = json::to_text(object{{"jsonrpc", "2.0"}, {"id", 0}, {"result", object()}});
  return Reply(200,
               "event: message\r\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\"}\r\n\r\n"
               "event: message\r\ndata: " +
                   other + "\r\n\r\nevent: message\r\ndata: " + message + "\r\n\r\n",
               "text/event-stream");
}

value CatalogSimulator::result_for(const ReceivedCall& call) {
  if (call.method == "resources/read") {
    const auto found = links_.find(call.uri);
    // An unknown uri and a uri linked with no text both answer with an empty contents array.
    if (found == links_.end() || !found->second) return object{{"contents", boost::json::array()}};
    return object{
        {"contents", boost::json::array{
                         object{{"uri", call.uri}, {"mimeType", "application/json"}, {"text", *found->second}}}}};
  }
  if (call.tool == "quenlor_catalog_search") {
    const std::string query = text_of(call.arguments, "query");
    // An exact query set by on_search wins over the live search; otherwise a missing or unreadable
    // limit becomes 0, which returns no entries.
    if (const auto found = searches_.find(query); found != searches_.end()) return found->second;
    const auto* limit = call.arguments.if_contains("limit");
    return search(query, limit != nullptr ? json::non_negative_integer(*limit).value_or(0) : 0);
  }
  if (call.tool == "quenlor_catalog_preview") return run(call, previews_);
  // Any call with a confirmationId argument is treated as an approval wait, whatever tool it
  // names, as long as it is neither search nor preview.
  if (call.arguments.contains("confirmationId")) {
    auto found = waits_.find(text_of(call.arguments, "confirmationId"));
    if (found == waits_.end() || found->second.empty()) return error_result("[NOT_FOUND] No such approval.");
    return next(found->second);
  }
  return run(call, runs_);
}

value CatalogSimulator::run(const ReceivedCall& call, std::map<std::string, std::deque<Queued>>& answers) {
  const std::string id = text_of(call.arguments, "operationId");
  const auto live =
      std::find_if(live_.begin(), live_.end(), [&](const value& e) { return text_of(e, "operationId") == id; });
  if (live == live_.end()) {
    return error_result("[NOT_FOUND] The requested catalog operation was not found. Request ID: req_sim.");
  }
  const auto* sent = call.arguments.if_contains("revision");
  const auto current = json::non_negative_integer(live->at("revision"));
  // A missing revision counts as stale too; with revision 3 live and 2 sent, the error names
  // revision 3.
  if (sent == nullptr || json::non_negative_integer(*sent) != current) {
    return error_result(
        fmt::format("[REVISION_STALE] {} is at revision {} now. Request ID: req_stale.", id, *current));
  }
  auto found = answers.find(id);
  // With nothing queued for the operation, a run answers inline with {"ran": id}.
  if (found == answers.end() || found->second.empty()) return inline_result(object{{"ran", id}});
  return next(found->second);
}

value CatalogSimulator::search(std::string_view query, std::uint64_t limit) const {
  boost::json::array entries;
  for (const auto& entry : live_) {
    // The limit is checked before each entry, so a limit of 2 returns at most the first two
    // matches in live_ order.
    if (entries.size() >= limit) break;
    // An empty query matches nothing and yields an empty entries array.
    if (query.empty()) continue;
    if (text_of(entry, "operationId").find(query) != std::string::npos ||
        summary_of(entry).find(query) != std::string::npos) {
      entries.push_back(entry);
    }
  }
  return plain_result(object{{"entries", std::move(entries)}});
}

}  // namespace quenlor::test
