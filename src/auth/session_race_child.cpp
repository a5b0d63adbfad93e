// Tests only: one process of the refresh race. It loads the sign-in stored under
// (issuer, "default") in a file store, writes "ready", waits for a line on standard input, then
// refreshes the token through the product's refresh and writes one line:
//   "posted {generation} {access token}"  it spent the refresh token itself;
//   "adopted {generation} {access token}" it took the rotation another process stored;
//   "error {message}"                     anything else (exit 1).
// The tokens are made up by the test's fake token endpoint.

#include <iostream>
#include <string>

#include "auth/file_store.h"
#include "auth/session.h"
#include "auth/session_refresh.h"

namespace {

int fail(const std::string& message) {
  std::cout << "error " << message << std::endl;
  return 1;
}

std::string describe(const quenlor::RefreshFailure& failure) {
  using quenlor::RefreshFailure;
  if (const auto* error = std::get_if<quenlor::AuthError>(&failure.what)) return error->message();
  if (const auto* error = std::get_if<quenlor::platform::HttpError>(&failure.what)) return error->text;
  if (const auto* down = std::get_if<RefreshFailure::ServiceDown>(&failure.what)) {
    return "token endpoint answered HTTP " + std::to_string(down->status);
  }
  return "the refresh thread did not start: " + std::get<RefreshFailure::NotStarted>(failure.what).why;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quenlor;
  if (argc != 3) return fail("usage: session_race_child <folder> <issuer>");
  auto issuer = Issuer::parse(argv[2]);
  if (!issuer) return fail(issuer.error().message());
  auto key = ProfileKey::create(std::move(*issuer), "default");
  if (!key) return fail(key.error().message());
  auto session = Session::load(std::make_shared<FileStore>(argv[1]), std::move(*key));
  if (!session) return fail(session.error().message());

  auto runtime = platform::Runtime::create();
  if (!runtime) return fail(runtime.error());
  auto http = platform::HttpClient::create(**runtime);
  if (!http) return fail(http.error());

  std::cout << "ready" << std::endl;
  std::string go;
  if (!std::getline(std::cin, go)) return fail("no start signal");

  const platform::SystemClock clock;
  const auto refreshed = (*runtime)->run(refresh_session(**runtime, *http, *session, clock));
  if (!refreshed) return fail(describe(refreshed.error()));
  std::cout << (*refreshed == Refreshed::posted ? "posted " : "adopted ") << (*session)->generation() << ' '
            << (*session)->credential().access_token().expose() << std::endl;
  return 0;
}
