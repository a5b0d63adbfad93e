#pragma once
// Tests of the MCP road: a small stand-in for the service's catalog tools behind the fake
// service's MCP route. It keeps a live agent catalog (entries in the live form, each with its
// current revision), answers runs of current revisions with the tool results a test gives and
// runs of other revisions with REVISION_STALE, searches the live entries, answers dry runs and
// approval waits from queues, and serves result links. Every JSON-RPC request is recorded.

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "fake_service.h"

namespace quenlor::test {

// One JSON-RPC request as the simulator read it.
struct ReceivedCall {
  boost::json::value id;
  std::string method;
  std::string tool;               // "name" of a tools/call
  boost::json::object arguments;  // "arguments" of a tools/call
  std::string uri;                // "uri" of a resources/read
};

// Tool results the simulator answers with.
boost::json::value inline_result(boost::json::value value);
boost::json::value plain_result(boost::json::object structured);
boost::json::value link_result(std::string_view uri);
boost::json::value error_result(std::string_view text);

// A live catalog entry: id, revision, summary, facts, and an input schema.
boost::json::value live_entry(std::string_view operation_id, std::uint32_t revision, std::string_view summary,
                              std::string_view risk = "sensitive");

// A queued answer, and whether it was given yet.
struct Queued {
  boost::json::value result;
  bool given = false;
};

class CatalogSimulator {
public:
  // Answers every POST of `path` on `service`, which must outlive the simulator.
  explicit CatalogSimulator(FakeService& service, std::string path = "/api/mcp");

  // Puts a live entry (with "operationId" and "revision") in the live catalog, in place of the
  // entry of the same operation.
  void publish(boost::json::value entry);
  // What a run of a current revision of `operation_id` answers, one result per run (the last
  // one stays). A run of an operation that the live catalog lacks answers NOT_FOUND.
  void on_run(std::string operation_id, boost::json::value tool_result);
  // What a dry run answers.
  void on_preview(std::string operation_id, boost::json::value tool_result);
  // What the waits on `approval_id` answer, one per call (the last one stays).
  void on_wait(std::string approval_id, std::vector<boost::json::value> tool_results);
  // What a search of exactly `query` answers, in place of a search of the live catalog.
  void on_search(std::string query, boost::json::value tool_result);
  // The result of a resources/read of `uri`: its contents hold `text`, or nothing.
  void link(std::string uri, std::optional<std::string> text);
  // Answers as an event stream: a progress notification, an answer to another id, then the
  // answer, with CRLF line ends.
  void answer_as_events(bool on) { events_ = on; }

  std::vector<ReceivedCall> calls() const;
  // The tools called, in order ("resources/read" for a resource read).
  std::vector<std::string> called() const;

private:
  Reply answer(const RecordedRequest& request);
  boost::json::value result_for(const ReceivedCall& call);
  boost::json::value run(const ReceivedCall& call, std::map<std::string, std::deque<Queued>>& answers);
  boost::json::value search(std::string_view query, std::uint64_t limit) const;

  mutable std::mutex mutex_;
  std::vector<boost::json::value> live_;
  std::map<std::string, std::deque<Queued>> runs_;
  std::map<std::string, std::deque<Queued>> previews_;
  std::map<std::string, std::deque<Queued>> waits_;
  std::map<std::string, boost::json::value> searches_;
  std::map<std::string, std::optional<std::string>> links_;
  std::vector<ReceivedCall> calls_;
  bool events_ = false;
};

}  // namespace quenlor::test
