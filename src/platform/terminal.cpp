/*
 * Reports whether a descriptor is a terminal and asks the kernel for its window size, treating a
 * zero width or height as no size.
 */
#include "platform/terminal.h"

#include <sys/ioctl.h>
#include <unistd.h>

namespace quenlor::platform {

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

std::optional<TerminalSize> terminal_size(int fd) {
  struct winsize size {};
  if (::ioctl(fd, TIOCGWINSZ, &size) != 0) return std::nullopt;
  if (size.ws_col == 0 || size.ws_row == 0) return std::nullopt;
  return TerminalSize{size.ws_col, size.ws_row};
}

}  // namespace quenlor::platform
