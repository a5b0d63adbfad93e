// Its own program: it replaces pthread_create, so that a test can make this computer refuse new
// threads while a token renewal needs one for the store side of its work.

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>

#include <gtest/gtest.h>

#include "executor_fixture.h"
#include "expected_failure.h"

namespace {

std::atomic<bool> refuse_threads{false};

}  // namespace

extern "C" int pthread_create(pthread_t* __restrict thread, const pthread_attr_t* __restrict attributes,
                              void* (*start)(void*), void* __restrict argument) noexcept {
  using Create = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto real = reinterpret_cast<Create>(::dlsym(RTLD_NEXT, "pthread_create"));
  if (refuse_threads.load()) return EAGAIN;
  return real(thread, attributes, start, argument);
}

namespace quenlor::net {
namespace {

using test::ExecutorTest;
using test::token_answer;

class RenewalThread : public ExecutorTest {};

TEST_F(RenewalThread, OneThatCanNotStartIsAFailureOfThisComputer) {
  // The token ends within a minute, so the call renews it first.
  executor_for(stored_session(CredentialKind::person, "tok-1", platform::unix_seconds(clock) + 10));
  service.script("POST", "/oauth/token", token_answer("tok-2", "refresh-2"));
  service.script("GET", "/api/v1/things", test::Reply::json(200, "[]"));

  refuse_threads = true;
  const auto answer = get("/things");
  refuse_threads = false;

  ASSERT_FALSE(answer.has_value());
  EXPECT_EQ(answer.error(),
            test::expected_failure(
                "CREDENTIAL_STORE_UNAVAILABLE",
                "The saved sign-in can't be renewed: this computer couldn't start the work (Resource temporarily "
                "unavailable).",
                ExitKind::failure, false));
  EXPECT_TRUE(service.requests().empty()) << "nothing is sent";

  // With threads again, the same call renews the token and goes through.
  const auto again = get("/things");
  ASSERT_TRUE(again.has_value()) << again.error().message;
  EXPECT_EQ(requests_to("/api/v1/things").at(0).header("authorization"), "Bearer tok-2");
}

}  // namespace
}  // namespace quenlor::net
