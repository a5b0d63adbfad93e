#pragma once
// A fake browser for the sign-in tests, which talks to a loopback listener from a thread of its
// own.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "auth/form.h"

namespace quenlor::test {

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
  for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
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

}  // namespace quenlor::test
