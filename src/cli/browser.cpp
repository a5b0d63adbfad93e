#include "cli/browser.h"

#include <array>

#include "platform/process.h"

namespace quenlor::cli {

bool open_browser(std::string_view address) { return open_browser_with(browser_opener, address); }

bool open_browser_with(std::string_view opener, std::string_view address) {
  // Only web addresses: a file or custom-scheme address could make the desktop run something.
  if (!address.starts_with("https://") && !address.starts_with("http://")) return false;
  const std::array<std::string, 2> argv = {std::string(opener), std::string(address)};
  const auto status = platform::run_and_wait(argv, platform::ChildOutput::discarded);
  return status && status->success();
}

}  // namespace quenlor::cli
