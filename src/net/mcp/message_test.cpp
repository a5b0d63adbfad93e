/*
 * Checks the pure helpers of one MCP exchange: header encoding of names, the choice of routing
 * name, the request body text, the HTTP request of an attempt, and how an answer becomes a result
 * or a failure. Fixtures are written as JSON text and parsed through tree and params, and answers
 * are built with answer. Each case table loops over its rows and streams the row's input into the
 * assertion, so a failing row is named in the output. result_of flattens either outcome into one
 * string, so every row compares a single expected text.
 */
#include <gtest/gtest.h>

#include "json/parse.h"
#include "json/writer.h"
#include "net/mcp/message.h"

namespace quenlor::net::mcp {
namespace {

// value() throws when the text does not parse, so a mistyped fixture stops the test loudly instead
// of comparing against an empty tree.
boost::json::value tree(std::string_view text) { return json::parse(text).value(); }
// as_object throws for text that is not a JSON object, because call_name and request_body only
// take objects.
boost::json::object params(std::string_view text) { return tree(text).as_object(); }

// The request id is left empty by default; only the failure-code test sets one, to check which
// failures keep it.
RawResponse answer(std::uint16_t status, std::string content_type, std::string body,
                   std::optional<std::string> request_id = std::nullopt) {
  RawResponse raw;
  raw.status = status;
  raw.content_type = std::move(content_type);
  raw.body = std::move(body);
  raw.request_id = std::move(request_id);
  return raw;
}

TEST(McpName, KeepsUnreservedBytesAndEncodesEveryOtherByte) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"quenlor_catalog_read", "quenlor_catalog_read"},
      {"AZaz09-._~", "AZaz09-._~"},
      {"quenlor://results/r 1", "quenlor%3A%2F%2Fresults%2Fr%201"},
      {"caf\xC3\xA9", "caf%C3%A9"},  // one escape per byte of the UTF-8 form
      {"%+?#\x7F\n", "%25%2B%3F%23%7F%0A"},
      {"", ""},
  };
  for (const auto& [name, encoded] : cases) EXPECT_EQ(encode_name(name), encoded) << name;
}

TEST(McpName, ComesFromANonEmptyNameElseFromTheUri) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"name":"quenlor_catalog_write","arguments":{}})", "quenlor_catalog_write"},
      {R"({"uri":"quenlor://results/1"})", "quenlor://results/1"},
      // A "name" that is there decides, even when it gives nothing.
      {R"({"name":"","uri":"quenlor://results/1"})", ""},
      {R"({"name":7,"uri":"quenlor://results/1"})", ""},
      {R"({"uri":5})", ""},
      {R"({})", ""},
  };
  for (const auto& [given, name] : cases) EXPECT_EQ(call_name(params(given)), name) << given;
}

// The expected text is exact, so key order matters: existing params keep their order and the
// client block follows them.
TEST(McpRequestBody, CarriesTheMetaBlockLastOrInThePlaceOfTheOldOne) {
  constexpr std::string_view meta =
      R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
      R"("io.modelcontextprotocol/clientCapabilities":{},)"
      R"("io.modelcontextprotocol/clientInfo":{"name":"quenlor","version":"0.1.0"}})";
  EXPECT_EQ(request_body(1, "tools/call", params(R"({"name":"quenlor_catalog_read","arguments":{"a":1}})")),
            std::string(R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"quenlor_catalog_read",)"
                        R"("arguments":{"a":1},)") +
                std::string(meta) + "}}");
  // The largest std::uint64_t id must come out as a full integer in the JSON text, with no
  // rounding.
  EXPECT_EQ(request_body(18446744073709551615u, "resources/read", params(R"({"uri":"quenlor://r/1"})")),
            std::string(R"({"jsonrpc":"2.0","id":18446744073709551615,"method":"resources/read",)"
                        R"("params":{"uri":"quenlor://r/1",)") +
                std::string(meta) + "}}");
  // An existing "_meta" is replaced whole in its own position, between "name" and "arguments"; its
  // old members are not merged in.
  EXPECT_EQ(request_body(2, "tools/call", params(R"({"name":"t","_meta":{"old":true},"arguments":{}})")),
            std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"t",)") +
                std::string(meta) + R"(,"arguments":{}}})");
}

// Headers are compared as an ordered list, so this also fixes the order in which attempt adds
// them.
TEST(McpAttempt, PostsTheBodyWithTheRoutingHeadersInOrder) {
  const platform::HttpRequest request =
      attempt("https://q.example/api/mcp", "resources/read", "quenlor://r/1", "{}");
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.url, "https://q.example/api/mcp");
  EXPECT_EQ(request.body, "{}");
  std::vector<std::pair<std::string, std::string>> headers;
  for (const auto& h : request.headers) headers.emplace_back(h.name, h.value);
  EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                         {"accept", "application/json, text/event-stream"},
                         {"content-type", "application/json"},
                         {"mcp-protocol-version", "2026-07-28"},
                         {"mcp-method", "resources/read"},
                         {"mcp-name", "quenlor%3A%2F%2Fr%2F1"},
                     }));
  // An empty routing name still sends mcp-name, as the last header, with an empty value.
  EXPECT_EQ(attempt("u", "tools/call", "", "{}").headers.back().value, "");
}

// The result of a read that succeeds, written as text for easy comparison.
std::string result_of(const RawResponse& raw, std::uint64_t id) {
  // A failure becomes "failure: " plus its message, so an empty JSON-RPC error message reads as
  // "failure: " with nothing after it.
  auto read = read_message(raw, id);
  if (!read) return "failure: " + read.error().message;
  return json::to_text(*read);
}

// Every row asks for id 3, so answers to other ids and notifications without an id must be passed
// over.
TEST(McpReadMessage, FindsTheAnswerToItsIdInAnEventStream) {
  struct Case {
    std::string_view body;
    std::string_view result;
  };
  const Case cases[] = {
      // A progress notification and an answer for another id come first.
      {"event: message\ndata: {\"jsonrpc\":\"2.0\",\"method\":\"notifications/progress\",\"params\":{}}\n\n"
       "data: {\"jsonrpc\":\"2.0\",\"id\":2,\"result\":\"other\"}\n\n"
       "id: 7\ndata: {\"jsonrpc\":\"2.0\",\"id\":3,\"result\":{\"ok\":true}}\n\n",
       R"({"ok":true})"},
      // CRLF line ends, no blank after "data:", white space around the JSON, a comment line.
      {": keep-alive\r\ndata:{\"id\":3,\"result\":1}\r\n\r\n", "1"},
      {"data: \t {\"id\":3,\"result\":[1]}  \r\n", "[1]"},
      // The last line needs no line end; the first match wins.
      {"data: {\"id\":3,\"result\":\"first\"}\ndata: {\"id\":3,\"result\":\"second\"}", R"("first")"},
      // Ids that are no unsigned whole number equal to ours, lists and broken data are skipped.
      {"data: {\"id\":\"3\",\"result\":0}\ndata: {\"id\":3.0,\"result\":0}\ndata: [{\"id\":3}]\n"
       "data: {\"id\":3,\ndata: {\"id\":-3,\"result\":0}\ndata: {\"id\":3}\n",
       "null"},
      // A message without a result gives null; an error in the matching message is its failure.
      {"data: {\"id\":3,\"error\":{\"code\":-32602,\"message\":\"Unknown tool\"}}\n", "failure: Unknown tool"},
      // A message split over two data lines is never joined.
      {"data: {\"id\":3,\ndata: \"result\":1}\n\n",
       "failure: The MCP endpoint answered HTTP 200 without a JSON-RPC message."},
      // "data:" must start the line, exactly so.
      {" data: {\"id\":3,\"result\":1}\nDATA: {\"id\":3,\"result\":1}\n",
       "failure: The MCP endpoint answered HTTP 200 without a JSON-RPC message."},
      // A lone CR is no line end.
      {"data: {\"id\":2,\"result\":0}\rdata: {\"id\":3,\"result\":1}\n",
       "failure: The MCP endpoint answered HTTP 200 without a JSON-RPC message."},
      {"", "failure: The MCP endpoint answered HTTP 200 without a JSON-RPC message."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result_of(answer(200, "text/event-stream", std::string(c.body)), 3), c.result) << c.body;
  }
  // The content type is matched as a prefix, so parameters after the media type are allowed, but
  // the match is case-sensitive.
  EXPECT_EQ(result_of(answer(200, "text/event-stream; charset=utf-8", "data: {\"id\":3,\"result\":2}\n"), 3), "2");
  // Another spelling of the type is read as one JSON text, which an event stream is not.
  EXPECT_EQ(result_of(answer(200, "Text/Event-Stream", "data: {\"id\":3,\"result\":2}\n"), 3),
            "failure: The MCP endpoint answered HTTP 200 without a JSON-RPC message.");
}

// A plain answer is taken as the message even though it answers id 99 and id 3 was asked for.
TEST(McpReadMessage, ReadsAPlainAnswerAsOneMessageWhateverItsId) {
  struct Case {
    std::uint16_t status;
    std::string_view body;
    std::string_view result;
  };
  // A top-level array parses but has no "result" member, so it reads as null. "error" is checked
  // before the status, and any "error" member counts, even null or a string; without a string
  // "message" inside it, the default text is used.
  const Case cases[] = {
      {200, R"({"jsonrpc":"2.0","id":99,"result":{"content":[]}})", R"({"content":[]})"},
      {200, R"([{"id":3,"result":1}])", "null"},
      {200, R"({"id":3})", "null"},
      {200, R"({"id":3,"error":{"message":""}})", "failure: "},
      {200, R"({"id":3,"error":{"code":1}})", "failure: The MCP request failed."},
      {200, R"({"id":3,"error":"bad","result":1})", "failure: The MCP request failed."},
      {200, R"({"id":3,"error":null})", "failure: The MCP request failed."},
      {404, R"({"id":3,"error":{"message":"No such tool."}})", "failure: No such tool."},
      {404, R"({"id":3,"result":1})", "failure: The MCP endpoint refused the request (HTTP 404)."},
      {400, "<html>", "failure: The MCP endpoint answered HTTP 400 without a JSON-RPC message."},
      {202, "", "failure: The MCP endpoint answered HTTP 202 without a JSON-RPC message."},
      // A string that is not UTF-8 still reads, with U+FFFD in place of the bad byte.
      {200, "{\"id\":1,\"result\":\"caf\xE9\"}", "\"caf\xEF\xBF\xBD\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(result_of(answer(c.status, "application/json", std::string(c.body)), 3), c.result) << c.body;
  }
}

// A 5xx answer fails before its body is read, so the body is never parsed and the 500 row with an
// empty body is still reported as unavailable.
TEST(McpReadMessage, FailuresCarryTheirCodesAndOnlyAnUnavailableServiceItsRequestId) {
  const auto unavailable = read_message(answer(503, "application/json", R"({"id":3,"result":1})", "req-5"), 3);
  ASSERT_FALSE(unavailable);
  EXPECT_EQ(unavailable.error().code, "SERVICE_UNAVAILABLE");
  EXPECT_EQ(unavailable.error().message, "Quenlor is unavailable (HTTP 503).");
  EXPECT_EQ(unavailable.error().kind, ExitKind::unavailable);
  EXPECT_TRUE(unavailable.error().retryable);
  EXPECT_EQ(unavailable.error().request_id, "req-5");
  EXPECT_EQ(read_message(answer(500, "", "", "req-6"), 3).error().message, "Quenlor is unavailable (HTTP 500).");

  // These rows reach the three protocol failures: a JSON-RPC error, a 4xx status, and a body that
  // does not parse. None of them keeps the answer's request id.
  for (const auto& [status, body] :
       {std::pair{200, R"({"error":{"message":"x"}})"}, std::pair{409, "{}"}, std::pair{200, "nope"}}) {
    const auto failed = read_message(answer(status, "application/json", body, "req-7"), 3);
    ASSERT_FALSE(failed) << body;
    EXPECT_EQ(failed.error().code, "PROTOCOL_ERROR");
    EXPECT_EQ(failed.error().kind, ExitKind::failure);
    EXPECT_FALSE(failed.error().retryable);
    EXPECT_EQ(failed.error().request_id, std::nullopt);
  }
}

}  // namespace
}  // namespace quenlor::net::mcp
