/*
 * Helpers for executor tests. `fixture_operations` holds one JSON text per made-up operation.
 * `fixture_registry` joins those texts into one string, builds an index of ids and byte spans, and
 * loads a Registry from them once. `ExecutorTest` puts a Catalog over that registry, starts a
 * FakeService, and makes sessions whose issuer is the service's origin. `executor_for` then builds
 * the Executor with the fixture's clock and sleeper, and the `get`, `post` and `execute` helpers
 * run calls through it on the runtime. `executor_for` must run before any of those helpers or
 * `call_get`, because they dereference `executor`.
 */
#pragma once
// Tests of the executor: a small catalog of made-up operations, a fake service, a clock that
// reads a set time and a sleeper that records each wait instead of sleeping, and sessions signed
// in to the fake service.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "auth/memory_store.h"
#include "auth/session.h"
#include "fake_service.h"
#include "manual_clock.h"
#include "net/executor.h"
#include "net/rest/rest.h"
#include "ops/catalog.h"
#include "ops/registry.h"
#include "platform/runtime.h"

namespace quenlor::test {

using namespace std::chrono_literals;

// The operations, by id in byte order.
inline const std::vector<std::pair<std::string, std::string>>& fixture_operations() {
  // Built on first call. Only `t.addNote`, `t.findNotes` and `t.pair` carry an "agent" block, and
  // `t.pair`'s optional "c" has the default "x".
  static const std::vector<std::pair<std::string, std::string>> ops = {
      {"t.addNote",
       R"({"id":"t.addNote","summary":"Add a note","method":"POST","path":"/things/{thingId}/notes",)"
       R"("class":"write","page":"none","body":"fields","params":[)"
       R"({"n":"thingId","in":"path","t":"string","req":true},)"
       R"({"n":"x-quenlor-request-grant","in":"header","t":"string"},)"
       R"({"n":"body","in":"body","t":"string","req":true},{"n":"pinned","in":"body","t":"boolean"}],)"
       R"("agent":{"tool":"quenlor_add_note","rev":3,"risk":"routine_write","approval":"allow",)"
       R"("idem":"optional_replay","exec":"inline","out":"inline"}})"},
      {"t.agentOnly",
       R"({"id":"t.agentOnly","summary":"Runs only for agents","method":"TOOL","path":"/x","class":"run",)"
       R"("page":"none","params":[]})"},
      {"t.archiveThing",
       R"({"id":"t.archiveThing","summary":"Archive a thing","method":"POST","path":"/things/{thingId}/archive",)"
       R"("class":"write","page":"none","params":[{"n":"thingId","in":"path","t":"string","req":true}]})"},
      {"t.findNotes",
       R"({"id":"t.findNotes","summary":"Find notes on a thing","method":"GET","path":"/things/{thingId}/notes",)"
       R"("class":"read","page":"none","params":[{"n":"thingId","in":"path","t":"string","req":true}],)"
       R"("agent":{"tool":"quenlor_find_notes","rev":2,"risk":"read","approval":"allow",)"
       R"("idem":"not_applicable","exec":"inline","out":"inline"}})"},
      {"t.getThing",
       R"({"id":"t.getThing","summary":"Get a thing","method":"GET","path":"/things/{thingId}","class":"read",)"
       R"("page":"none","params":[{"n":"thingId","in":"path","t":"string","req":true}]})"},
      {"t.listThings",
       R"({"id":"t.listThings","summary":"List things","method":"GET","path":"/things","class":"read",)"
       R"("page":"cursor","params":[{"n":"q","in":"query","t":"string"},{"n":"tag","in":"query","t":"array"},)"
       R"({"n":"limit","in":"query","t":"integer"}]})"},
      {"t.pair", R"({"id":"t.pair","summary":"Pair two things","method":"PUT","path":"/pairs","class":"write",)"
                 R"("page":"none","body":"fields","params":[{"n":"a","in":"body","t":"string","req":true},)"
                 R"({"n":"b","in":"body","t":"string","req":true},{"n":"c","in":"body","t":"string","def":"x"}],)"
                 R"("agent":{"tool":"quenlor_pair","rev":1,"risk":"routine_write","approval":"allow",)"
                 R"("idem":"not_applicable","exec":"inline","out":"inline"}})"},
  };
  return ops;
}

// The fixture catalog's registry, made once for the test program.
inline const ops::Registry& fixture_registry() {
  // Builds the index text and the joined text together, so each span's offset matches where its
  // entry lands in `text`.
  static const auto texts = [] {
    std::string ids, spans, text;
    for (const auto& [id, entry] : fixture_operations()) {
      // The comma goes only before ids after the first, so two entries give
      // `"t.addNote","t.agentOnly"`.
      ids += fmt::format("{}\"{}\"", ids.empty() ? "" : ",", id);
      // `text.size()` is read before the entry is appended, so it is the entry's start. If the
      // first entry is 300 bytes, the first span is [0,300] and the second starts at 300.
      spans += fmt::format("{}[{},{}]", spans.empty() ? "" : ",", text.size(), entry.size());
      text += entry;
    }
    // The doubled braces are fmt escapes for literal `{` and `}` in the index object.
    return std::make_pair(
        fmt::format(R"({{"catalogRevision":"r1","apiVersion":"1.0.0","ids":[{}],"spans":[{}],"commands":[]}})",
                    ids, spans),
        text);
  }();
  // Static, so the Registry lives for the whole test program and the reference handed to each
  // Catalog stays valid.
  static const std::unique_ptr<ops::Registry> registry = ops::Registry::load(texts.first, texts.second);
  return *registry;
}

// Members initialise in declaration order, so `service` exists before `token_endpoint` reads its
// URL, and `clock` exists before `sleeper` takes it.
class ExecutorTest : public ::testing::Test {
protected:
  std::string origin() const { return service.url(); }
  // The origin with "/api/v1" appended, used as a person session's base.
  std::string resource() const { return service.url("/api/v1"); }

  // A service token for the fake service: it can't be renewed.
  Session::Shared token_session(std::string_view token = "tok-1") {
    // `.value()` throws if the origin does not parse, which fails the test rather than returning
    // an empty session.
    auto issuer = Issuer::parse(origin()).value();
    return Session::from_token(std::move(issuer), SecretText(token)).value();
  }

  // A stored sign-in of `kind` that can be renewed at the fake service's "/oauth/token".
  Session::Shared stored_session(CredentialKind kind = CredentialKind::person, std::string_view access = "tok-1",
                                 std::optional<std::uint64_t> expires_at = std::nullopt) {
    auto issuer = Issuer::parse(origin()).value();
    // Agent credentials point at "/api/mcp" on the service; every other kind uses `resource()`.
    const std::string base = kind == CredentialKind::agent ? service.url("/api/mcp") : resource();
    Credential credential = Credential::create(kind, issuer, base, SecretText(access))
                                .value()
                                .with_refresh(SecretText("refresh-1"), "client-1", token_endpoint);
    // With the default nullopt, no expiry time is set on the credential.
    credential.set_expires_at(expires_at);
    auto key = ProfileKey::create(issuer, "default").value();
    // Signs in through the fixture's MemoryStore under the profile "default" of this issuer.
    return Session::sign_in(store, std::move(key), std::move(credential)).value();
  }

  net::Executor& executor_for(Session::Shared session, net::RetryPolicy policy = {}) {
    // Replaces any earlier executor. Passing `&clock` and `&sleeper` lets retries read the set
    // time and record their waits without sleeping.
    executor = net::Executor::with_policy(*runtime, std::move(session), catalog, policy, &clock, &sleeper).value();
    return *executor;
  }

  // A GET of `path` on the REST road, to run or to join with another call. A coroutine, so that
  // the empty query, headers and body it passes live as long as the call.
  platform::Task<std::expected<boost::json::value, Failure>> call_get(std::string_view path) {
    co_return co_await net::rest::call_path(executor->transport(), "GET", path, {}, {}, std::nullopt);
  }
  // `get` runs `call_get` to completion on the runtime; `post` sends an empty JSON object as the
  // body.
  std::expected<boost::json::value, Failure> get(std::string_view path) { return runtime->run(call_get(path)); }
  std::expected<boost::json::value, Failure> post(std::string_view path) {
    return runtime->run(net::rest::call_path(executor->transport(), "POST", path, {}, {},
                                             boost::json::value(boost::json::object())));
  }
  std::expected<net::Executed, Failure> execute(const net::Request& request) {
    // Runs one request through the executor and returns its outcome or failure.
    return runtime->run(executor->execute(request));
  }

  // Compares `path()`, which drops the query, so "/things?q=a" counts as a request to "/things".
  std::vector<RecordedRequest> requests_to(std::string_view path) const {
    std::vector<RecordedRequest> found;
    for (auto& r : service.requests()) {
      if (r.path() == path) found.push_back(r);
    }
    return found;
  }

  // The sleeper's waits.
  const std::vector<std::chrono::milliseconds>& waits() const { return sleeper.waits; }

  // `.value()` throws if the runtime cannot be created.
  std::unique_ptr<platform::Runtime> runtime = std::move(platform::Runtime::create().value());
  FakeService service;
  ManualClock clock;
  RecordingSleeper sleeper{clock};
  std::shared_ptr<Store> store = std::make_shared<MemoryStore>();
  // Each test gets its own Catalog, but all of them share the one static registry.
  std::shared_ptr<ops::Catalog> catalog = std::make_shared<ops::Catalog>(fixture_registry());
  std::string token_endpoint = service.url("/oauth/token");
  // Empty until `executor_for` is called.
  std::unique_ptr<net::Executor> executor;
};

// A token answer with a rotated refresh token.
inline Reply token_answer(std::string_view access, std::string_view refresh, int expires_in = 3600) {
  // For example, `token_answer("a2", "r2")` gives status 200 with
  // `{"access_token":"a2","token_type":"Bearer","expires_in":3600,"refresh_token":"r2"}`.
  return Reply::json(200, fmt::format(R"({{"access_token":"{}","token_type":"Bearer","expires_in":{},)"
                                      R"("refresh_token":"{}"}})",
                                      access, expires_in, refresh));
}

}  // namespace quenlor::test
