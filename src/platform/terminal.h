#pragma once
// Terminals attached to the process: whether a descriptor is one, and its size.

#include <cstdint>
#include <optional>

namespace quenlor::platform {

struct TerminalSize {
  std::uint16_t columns = 0;
  std::uint16_t rows = 0;

  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// Whether the descriptor is open on a terminal.
bool is_terminal(int fd);

// The size of the terminal on `fd`, when it is a terminal that reports a column count and a row
// count above zero.
std::optional<TerminalSize> terminal_size(int fd);

}  // namespace quenlor::platform
