/*
 * Runs network_failure over pairs of HTTP failure kind and safety, and checks the whole Failure
 * each case returns.
 */
#include "net/network_failure.h"

#include <gtest/gtest.h>

namespace quenlor::net {
namespace {

using platform::HttpError;
using platform::HttpFailure;

TEST(NetworkFailure, WordingByClassAndSafety) {
  struct Case {
    HttpFailure kind;
    bool timed_out;
    bool safe;
    const char* message;
    bool retryable;
  };
  // A connect failure stays retryable even when unsafe, while timeout, request and body failures
  // that are unsafe gain the may-have-run warning. "timed out" appears exactly when timed_out is
  // set, whatever the kind.
  const Case cases[] = {
      // Nothing was sent: a write may be tried again as well.
      {HttpFailure::connect, false, false, "Quenlor couldn't connect. Try again.", true},
      {HttpFailure::connect, false, true, "Quenlor couldn't connect. Try again.", true},
      {HttpFailure::timeout, true, true, "Quenlor timed out. Try again.", true},
      {HttpFailure::timeout, true, false,
       "Quenlor timed out. The request may have run, so check before trying again.", false},
      {HttpFailure::request, false, false,
       "Quenlor couldn't connect. The request may have run, so check before trying again.", false},
      {HttpFailure::request, false, true, "Quenlor couldn't connect. Try again.", true},
      {HttpFailure::body, true, true, "Quenlor timed out. Try again.", true},
      {HttpFailure::body, false, false,
       "Quenlor couldn't connect. The request may have run, so check before trying again.", false},
      {HttpFailure::build, false, true, "Quenlor couldn't connect. Try again.", true},
  };
  for (const Case& c : cases) {
    // The detail text given to HttpError never shows in the expected messages, so network_failure
    // leaves it out.
    const Failure failure = network_failure(HttpError(c.kind, "what libcurl said", c.timed_out), c.safe);
    // The code and exit kind are the same in every case.
    EXPECT_EQ(failure.code, "NETWORK_UNAVAILABLE");
    EXPECT_EQ(failure.message, c.message);
    EXPECT_EQ(failure.kind, ExitKind::unavailable);
    EXPECT_EQ(failure.retryable, c.retryable) << c.message;
    EXPECT_FALSE(failure.request_id.has_value());
    EXPECT_FALSE(failure.retry_after.has_value());
  }
}

}  // namespace
}  // namespace quenlor::net
