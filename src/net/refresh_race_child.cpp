// Tests only: one command of the many-process refresh race. It loads the sign-in stored under
// (issuer, "default") in a file store, writes "ready", waits for a line on standard input, then
// makes one REST call (GET /things) through the transport, which renews an ending token before
// it sends, and writes one line:
//   "ok {generation} {access token}"  the call went through, with the session in that state;
//   "error {code} {message}"          anything else (exit 1).
// The tokens are made up by the test's fake token endpoint.

#include <iostream>
#include <memory>
#include <string>

#include "auth/file_store.h"
#include "auth/session.h"
#include "net/rest/rest.h"
#include "net/transport.h"
#include "platform/runtime.h"

namespace {

int fail(const std::string& message) {
  std::cout << "error " << message << std::endl;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace quenlor;
  if (argc != 3) return fail("usage: refresh_race_child <folder> <issuer>");
  auto issuer = Issuer::parse(argv[2]);
  if (!issuer) return fail(issuer.error().message());
  auto key = ProfileKey::create(std::move(*issuer), "default");
  if (!key) return fail(key.error().message());
  auto session = Session::load(std::make_shared<FileStore>(argv[1]), std::move(*key));
  if (!session) return fail(session.error().message());

  auto runtime = platform::Runtime::create();
  if (!runtime) return fail(runtime.error());
  auto transport = net::Transport::open(**runtime, *session, net::RetryPolicy{});
  if (!transport) return fail(transport.error().message);

  std::cout << "ready" << std::endl;
  std::string go;
  if (!std::getline(std::cin, go)) return fail("no start signal");

  const auto answer = (*runtime)->run(net::rest::call_path(**transport, "GET", "/things", {}, {}, std::nullopt));
  if (!answer) return fail(answer.error().code + ' ' + answer.error().message);
  std::cout << "ok " << (*session)->generation() << ' ' << (*session)->credential().access_token().expose()
            << std::endl;
  return 0;
}
