#pragma once
// A TCP listener on the IPv4 loopback address and the connections it accepts, driven by the
// runtime. Sockets are opened close-on-exec, so child processes inherit none of them.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/runtime.h"

namespace quenlor::platform {

class LoopbackConnection {
public:
  struct Impl;
  explicit LoopbackConnection(std::unique_ptr<Impl> impl);
  LoopbackConnection(LoopbackConnection&&) noexcept;
  LoopbackConnection& operator=(LoopbackConnection&&) noexcept;
  ~LoopbackConnection();  // closes the connection

  // Reads what is there (at least one byte); 0 means the peer closed its side.
  Task<std::expected<std::size_t, std::string>> read_some(std::span<char> buffer);
  Task<std::expected<void, std::string>> write_all(std::string_view bytes);
  // Shuts down the sending half; a failure is ignored.
  void shutdown_send();

private:
  std::unique_ptr<Impl> impl_;
};

class LoopbackListener {
public:
  struct Impl;
  // Binds 127.0.0.1 at `port` (0: the system picks a free one) and listens. The error is the
  // system's text.
  static std::expected<LoopbackListener, std::string> bind(Runtime& runtime, std::uint16_t port = 0);

  explicit LoopbackListener(std::unique_ptr<Impl> impl);
  LoopbackListener(LoopbackListener&&) noexcept;
  LoopbackListener& operator=(LoopbackListener&&) noexcept;
  ~LoopbackListener();  // stops listening

  std::uint16_t port() const;

  // Waits for the next connection. The error is the system's text of a failed accept.
  Task<std::expected<LoopbackConnection, std::string>> accept();

private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace quenlor::platform
