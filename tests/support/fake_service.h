#pragma once
// A fake of the service for tests: an HTTP/1.1 server on 127.0.0.1 at a port the system picks,
// running on a thread of its own.
//
// Routes (a method and a path without the query) answer from a queue of scripted replies, or
// from a handler function; a request that matches neither gets 404. Every request is recorded as
// it arrives: method, raw target, headers in order with their names as sent, body, and the
// number of the connection it came on (1 for the first connection accepted). Replies can be
// JSON, text/event-stream or any text, and can fail on demand: stall, close before answering,
// close in the middle of the body, or send half the body and then stall. A reply can also wait
// for a Gate that the test (or another route's handler) opens.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quenlor::test {

struct RecordedRequest {
  std::string method;
  std::string target;  // exactly as it came on the request line
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  int connection = 0;

  // The target up to its "?".
  std::string_view path() const;
  // The first value of the header `name` (ASCII case ignored).
  std::optional<std::string> header(std::string_view name) const;
};

enum class Fault {
  none,
  stall,                // never answer; keep the connection open until the client goes
  close_before_answer,  // close the connection without a byte of answer
  close_mid_body,       // send the head and half the body, then close
  half_body,            // send the head and half the body, then stall
};

// Opened once; every reply waiting for it then goes out. Safe to open from any thread.
class Gate {
public:
  virtual ~Gate() = default;
  virtual void open() = 0;
};

struct Reply {
  Reply() = default;
  Reply(int status_code, std::string body_text, std::string content_type);

  static Reply json(int status, std::string json_text);
  static Reply text(int status, std::string text);
  // An event stream whose events each carry one data line.
  static Reply events(const std::vector<std::string>& data);
  static Reply redirect(int status, std::string location);
  static Reply failing(Fault fault);

  Reply& with_header(std::string name, std::string value);
  Reply& after(std::shared_ptr<Gate> gate);
  Reply& closing();  // answer with "Connection: close" and close afterwards

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  // Shared, so a large reply given to many requests (a benchmark's answer) is never copied.
  std::shared_ptr<const std::string> body = std::make_shared<const std::string>();
  Fault fault = Fault::none;
  std::shared_ptr<Gate> gate;
  bool close = false;
};

using Handler = std::function<Reply(const RecordedRequest&)>;

class FakeService {
public:
  struct Impl;  // internal

  FakeService();  // listening when it returns
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;
  ~FakeService();  // closes every connection and stops the thread

  std::uint16_t port() const;
  // "http://127.0.0.1:{port}" followed by `path_and_query`.
  std::string url(std::string_view path_and_query = "") const;

  // Queues `reply` for the next request of `method` and `path`. Queued replies go first; an
  // empty queue leaves the route to its handler.
  void script(std::string method, std::string path, Reply reply);
  // Answers every request of `method` and `path` that no queued reply takes. The handler runs on
  // the service's thread.
  void handle(std::string method, std::string path, Handler handler);
  // A closed gate of this service.
  std::shared_ptr<Gate> gate();

  // Calls `observer` on the service's thread with each request as it is recorded.
  void observe(std::function<void(const RecordedRequest&)> observer);

  std::vector<RecordedRequest> requests() const;
  std::size_t connections_accepted() const;
  // Waits until every accepted connection is closed; false when that takes longer than
  // `patience` (a guard against a hanging test, not a measurement).
  bool wait_until_idle(std::chrono::milliseconds patience = std::chrono::seconds(10)) const;

private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace quenlor::test
