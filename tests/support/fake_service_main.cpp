// The fake service as a program of its own, for tests that run the built binary.
//
//   quenlor-fake-service SCRIPT.json [RECORD.ndjson]
//
// Prints the port it listens on (127.0.0.1) as one line on standard output, then serves until
// SIGTERM or SIGINT. Each request is appended to RECORD as one JSON line when it arrives:
// {"method", "target", "headers": [[name, value]...], "body", "connection"}.
//
// The script is one JSON object: {"routes": [{"method", "path", "replies": [REPLY...],
// "always": REPLY}]}. "replies" are used one per request, in order; then "always" answers every
// further request (without it, 404). A REPLY holds "status" (200 when absent), "headers" (an
// object, kept in order), one of "body" (text), "json" (any value, sent compact) or "events"
// (an array; each element becomes one data line of an event stream, strings as they are, other
// values as compact JSON), "fault" ("stall", "close_before_answer", "close_mid_body",
// "half_body") and "close" (true: "Connection: close").

#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include <boost/json.hpp>

#include "fake_service.h"
#include "json/parse.h"
#include "json/writer.h"
#include "stop_signals.h"

namespace {

using quenlor::test::Fault;
using quenlor::test::Reply;

std::optional<Fault> fault_named(std::string_view name) {
  if (name == "stall") return Fault::stall;
  if (name == "close_before_answer") return Fault::close_before_answer;
  if (name == "close_mid_body") return Fault::close_mid_body;
  if (name == "half_body") return Fault::half_body;
  return std::nullopt;
}

std::string value_text(const boost::json::value& value) {
  if (const auto* text = value.if_string()) return std::string(*text);
  return quenlor::json::to_text(value);
}

std::expected<Reply, std::string> read_reply(const boost::json::value& value) {
  const auto* object = value.if_object();
  if (object == nullptr) return std::unexpected("a reply is not an object");
  Reply reply;
  if (const auto* status = object->if_contains("status")) {
    boost::system::error_code ec;
    reply.status = status->to_number<int>(ec);
    if (ec) return std::unexpected("\"status\" is not a whole number");
  }
  if (const auto* body = object->if_contains("body")) {
    reply = Reply::text(reply.status, value_text(*body));
  } else if (const auto* json = object->if_contains("json")) {
    reply = Reply::json(reply.status, quenlor::json::to_text(*json));
  } else if (const auto* events = object->if_contains("events")) {
    if (!events->is_array()) return std::unexpected("\"events\" is not an array");
    std::vector<std::string> data;
    for (const auto& event : events->as_array()) data.push_back(value_text(event));
    int status = reply.status;
    reply = Reply::events(data);
    reply.status = status;
  }
  if (const auto* headers = object->if_contains("headers")) {
    if (!headers->is_object()) return std::unexpected("\"headers\" is not an object");
    for (const auto& [name, header_value] : headers->as_object()) {
      reply.with_header(std::string(name), value_text(header_value));
    }
  }
  if (const auto* fault = object->if_contains("fault")) {
    auto named = fault->is_string() ? fault_named(fault->as_string()) : std::nullopt;
    if (!named) return std::unexpected("unknown \"fault\"");
    reply.fault = *named;
  }
  if (const auto* close = object->if_contains("close")) reply.close = close->is_bool() && close->as_bool();
  return reply;
}

std::expected<void, std::string> load_script(quenlor::test::FakeService& service,
                                             const boost::json::value& script) {
  const auto* routes = script.is_object() ? script.as_object().if_contains("routes") : nullptr;
  if (routes == nullptr || !routes->is_array()) return std::unexpected("the script has no \"routes\" array");
  for (const auto& route : routes->as_array()) {
    const auto* r = route.if_object();
    if (r == nullptr || !r->contains("method") || !r->contains("path") || !r->at("method").is_string() ||
        !r->at("path").is_string()) {
      return std::unexpected("a route needs \"method\" and \"path\" texts");
    }
    std::string method(r->at("method").as_string());
    std::string path(r->at("path").as_string());
    if (const auto* replies = r->if_contains("replies")) {
      if (!replies->is_array()) return std::unexpected("\"replies\" is not an array");
      for (const auto& reply : replies->as_array()) {
        auto read = read_reply(reply);
        if (!read) return std::unexpected(read.error());
        service.script(method, path, std::move(*read));
      }
    }
    if (const auto* always = r->if_contains("always")) {
      auto read = read_reply(*always);
      if (!read) return std::unexpected(read.error());
      service.handle(method, path,
                     [reply = std::move(*read)](const quenlor::test::RecordedRequest&) { return reply; });
    }
  }
  return {};
}

std::string record_line(const quenlor::test::RecordedRequest& request) {
  boost::json::object line;
  line["method"] = request.method;
  line["target"] = request.target;
  boost::json::array headers;
  for (const auto& [name, value] : request.headers) headers.push_back(boost::json::array{name, value});
  line["headers"] = std::move(headers);
  line["body"] = request.body;
  line["connection"] = request.connection;
  return quenlor::json::to_text(line) + "\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: quenlor-fake-service SCRIPT.json [RECORD.ndjson]\n");
    return 2;
  }
  std::ifstream script_file(argv[1]);
  std::stringstream script_text;
  script_text << script_file.rdbuf();
  auto script = quenlor::json::parse(script_text.str());
  if (!script_file || !script) {
    std::fprintf(stderr, "quenlor-fake-service: the script %s can't be read\n", argv[1]);
    return 2;
  }

  // Before the service's thread starts, so only the wait below sees the stop signals.
  const quenlor::test::StopSignals stop_signals;

  // The record outlives the service, whose thread writes to it.
  std::ofstream record;
  std::mutex record_mutex;
  quenlor::test::FakeService service;
  if (auto loaded = load_script(service, *script); !loaded) {
    std::fprintf(stderr, "quenlor-fake-service: %s\n", loaded.error().c_str());
    return 2;
  }
  if (argc == 3) {
    record.open(argv[2], std::ios::app);
    service.observe([&](const quenlor::test::RecordedRequest& request) {
      std::lock_guard lock(record_mutex);
      record << record_line(request) << std::flush;
    });
  }
  std::printf("%u\n", static_cast<unsigned>(service.port()));
  std::fflush(stdout);

  stop_signals.wait();
  return 0;
}
