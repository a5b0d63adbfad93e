#include "cli/browser.h"

#include <array>
#include <variant>

#include "platform/process.h"

namespace quenlor::cli {

platform::Task<bool> open_browser(platform::Runtime& runtime, std::string_view address) {
  return open_browser_with(runtime, browser_opener, address);
}

platform::Task<bool> open_browser_with(platform::Runtime& runtime, std::string_view opener,
                                       std::string_view address, std::chrono::milliseconds patience) {
  // Only web addresses: a file or custom-scheme address could make the desktop run something.
  if (!address.starts_with("https://") && !address.starts_with("http://")) co_return false;
  const std::array<std::string, 2> argv = {std::string(opener), std::string(address)};
  const auto pid = platform::start_child(argv, platform::ChildOutput::discarded);
  if (!pid) co_return false;
  // Dropping the losing wait leaves the opener running; the thread that waited for it collects
  // its end.
  auto ended = co_await platform::race(platform::wait_for_child(runtime, *pid), runtime.sleep(patience));
  if (ended.index() == 1) co_return true;
  const auto& status = std::get<0>(ended);
  co_return status && status->success();
}

}  // namespace quenlor::cli
