#pragma once
// Helpers of the sign-in tests: a fake browser that talks to a loopback listener from a thread
// of its own, and a sleeper whose waits run on the runtime's timers at a rate the test chooses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/form.h"
#include "platform/runtime.h"
#include "platform/runtime_clock.h"

namespace quenlor::cli::test_support {

// Connects to 127.0.0.1:port; -1 when nothing listens.
inline int connect_loopback(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Everything the peer sends until it closes.
inline std::string read_to_end(int fd) {
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, n);
  return out;
}

// The first value of `key` in the query of `address`; empty when there is none.
inline std::string param(std::string_view address, std::string_view key) {
  const auto pairs = quenlor::login::query_params(address);
  const auto value = quenlor::login::first_param(pairs, key);
  return value ? std::string(*value) : std::string();
}

// Sends `request` as a browser would (without closing its side) and returns the whole answer.
inline std::string browse(std::uint16_t port, std::string_view request) {
  const int fd = connect_loopback(port);
  if (fd < 0) return "no listener";
  for (std::string_view rest = request; !rest.empty();) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n <= 0) break;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  std::string answer = read_to_end(fd);
  ::close(fd);
  return answer;
}

// Sleeps on the runtime's timers for as long as `real` says for each wait asked (a negative
// duration: never), and records every wait asked.
class TimedSleeper final : public platform::Sleeper {
public:
  using Rule = std::function<std::chrono::milliseconds(std::chrono::milliseconds asked)>;
  TimedSleeper(platform::Runtime& runtime, Rule real) : runtime_(runtime), real_(std::move(real)) {}

  platform::Task<void> sleep(std::chrono::milliseconds duration) override {
    waits.push_back(duration);
    const auto real = real_(duration);
    co_await runtime_.sleep(real.count() < 0 ? std::chrono::hours(24) : real);
  }

  std::vector<std::chrono::milliseconds> waits;

private:
  platform::Runtime& runtime_;
  Rule real_;
};

}  // namespace quenlor::cli::test_support
