#pragma once
// A new empty folder under /tmp for a test, removed with everything in it when the holder goes.

#include <stdlib.h>

#include <filesystem>
#include <system_error>

namespace quenlor::test {

class TemporaryFolder {
public:
  TemporaryFolder() {
    char pattern[] = "/tmp/quenlor-test-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

}  // namespace quenlor::test
