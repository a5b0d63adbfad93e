// Tests only: one process of the refresh race. It loads the sign-in stored under
// (issuer, "default") in a file store, writes "ready", waits for a line on standard input, then
// refreshes the token as the service transport would and writes one line:
//   "posted {generation} {access token}"  it spent the refresh token itself;
//   "adopted {generation} {access token}" it took the rotation another process stored;
//   "error {message}"                     anything else (exit 1).
// The tokens are made up by the test's fake token endpoint.

#include <iostream>
#include <string>

#include "auth/file_store.h"
#include "auth/session.h"
#include "auth/session_refresh_driver.h"

namespace {

int fail(const std::string& message) {
  std::cout << "error " << message << std::endl;
  return 1;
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

  const auto refreshed = (*runtime)->run(test::refresh(**runtime, *http, *session));
  if (!refreshed) return fail(refreshed.error().message());
  std::cout << (*refreshed == test::Refreshed::posted ? "posted " : "adopted ")
            << (*session)->generation() << ' '
            << (*session)->credential().access_token().expose() << std::endl;
  return 0;
}
