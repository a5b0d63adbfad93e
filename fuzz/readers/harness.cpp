#include "harness.h"

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace quenlor::fuzz {

void check(bool condition, std::string_view what) {
  if (condition) return;
  std::cerr << "fuzz check failed: " << what << '\n';
  std::abort();
}

Answer split_answer(std::string_view input) {
  const std::size_t first = input.find('\n');
  const std::size_t second = first == std::string_view::npos ? first : input.find('\n', first + 1);
  if (second == std::string_view::npos) return Answer{.body = input};
  const std::string_view status_text = input.substr(0, first);
  unsigned status = 200;
  const auto [end, error] = std::from_chars(status_text.data(), status_text.data() + status_text.size(), status);
  if (error != std::errc() || end != status_text.data() + status_text.size() || status > 999) status = 200;
  return Answer{.status = static_cast<std::uint16_t>(status),
                .content_type = input.substr(first + 1, second - first - 1),
                .body = input.substr(second + 1)};
}

}  // namespace quenlor::fuzz

namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Feeds every file named, and every file in every folder named, to the target in name order.
// Fails when a name can't be read or when there was nothing to read, so that a corpus that
// went missing is not a silent pass.
int replay(int argc, char** argv) {
  std::vector<std::filesystem::path> files;
  for (int i = 1; i < argc; ++i) {
    const std::filesystem::path path(argv[i]);
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) {
      for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
      }
    } else if (std::filesystem::is_regular_file(path, error)) {
      files.push_back(path);
    } else {
      std::cerr << "can't read " << path << '\n';
      return 2;
    }
  }
  if (files.empty()) {
    std::cerr << "no inputs to replay\n";
    return 2;
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string input = read_file(file);
    quenlor::fuzz::read_one(input);
  }
  std::cerr << "replayed " << files.size() << " inputs\n";
  return 0;
}

}  // namespace

#ifdef __AFL_FUZZ_TESTCASE_LEN

// Under afl-g++-fast: persistent mode, the inputs passed in shared memory, many to a process.
__AFL_FUZZ_INIT();

int main(int argc, char** argv) {
  if (argc > 1) return replay(argc, argv);
  __AFL_INIT();
  const unsigned char* buffer = __AFL_FUZZ_TESTCASE_BUF;
  while (__AFL_LOOP(10000)) {
    const std::size_t length = __AFL_FUZZ_TESTCASE_LEN;
    quenlor::fuzz::read_one(std::string_view(reinterpret_cast<const char*>(buffer), length));
  }
  return 0;
}

#else

int main(int argc, char** argv) { return replay(argc, argv); }

#endif
