// The libraries stand in one order, each above the ones it may use: a file of a library includes
// headers of its own library and of those below it, never of one above.

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "temporary_folder.h"

namespace quenlor::test {
namespace {

namespace fs = std::filesystem;

// The layers from the bottom up, by the folder under src/ (or below it) that holds each.
constexpr std::array<std::string_view, 10> layers = {
    "base", "unicode", "json", "failures", "ops", "output", "platform", "auth", "net", "cli",
};

// The place in `layers` of the folder a path under src/ starts with (a file's own, or an include).
std::optional<std::size_t> layer_of(const fs::path& relative) {
  if (relative.begin() == relative.end()) return std::nullopt;
  const std::string top = relative.begin()->string();
  const auto found = std::find(layers.begin(), layers.end(), top);
  if (found == layers.end()) return std::nullopt;
  return static_cast<std::size_t>(found - layers.begin());
}

// An include of a header above the including file's layer, or in a folder no layer holds.
struct Crossing {
  std::string file;  // relative to src/
  std::string header;
};

std::vector<Crossing> crossings(const fs::path& src) {
  static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
  std::vector<Crossing> found;
  for (const auto& entry : fs::recursive_directory_iterator(src)) {
    const fs::path path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".h" && path.extension() != ".cpp")) {
      continue;
    }
    const fs::path relative = path.lexically_relative(src);
    const auto own = layer_of(relative);
    std::ifstream in(path);
    std::smatch match;
    for (std::string line; std::getline(in, line);) {
      if (!std::regex_search(line, match, include)) continue;
      const fs::path header = match[1].str();
      if (header.begin() == header.end() || std::next(header.begin()) == header.end()) {
        continue;  // beside the file, or a test's helper: not another library's
      }
      const auto target = layer_of(header);
      if (!own || !target || *target > *own) found.push_back({relative.string(), header.string()});
    }
  }
  std::sort(found.begin(), found.end(), [](const Crossing& a, const Crossing& b) { return a.file < b.file; });
  return found;
}

std::string listed(const std::vector<Crossing>& list) {
  std::string text;
  for (const auto& c : list) text += "  " + c.file + " includes " + c.header + "\n";
  return text;
}

TEST(IncludeOrder, NoLibraryIncludesOneAboveIt) {
  const auto found = crossings(fs::path(QUENLOR_SOURCE_DIR) / "src");
  EXPECT_TRUE(found.empty()) << listed(found);
}

TEST(IncludeOrder, EveryFolderUnderSrcIsALayer) {
  for (const auto& entry : fs::directory_iterator(fs::path(QUENLOR_SOURCE_DIR) / "src")) {
    if (entry.is_directory()) {
      EXPECT_TRUE(layer_of(entry.path().filename())) << entry.path() << " has no place";
    }
  }
}

// The check itself, on a tree of its own: an include downwards or within a layer passes, one
// upwards is caught, and so is one into a folder that is no layer.
TEST(IncludeOrder, CatchesAnIncludeUpwardsOrOutsideTheLayers) {
  const TemporaryFolder tree;
  const auto write = [&](const fs::path& file, std::string_view text) {
    fs::create_directories((tree.path() / file).parent_path());
    std::ofstream(tree.path() / file) << text;
  };
  write("json/tree.cpp", "#include \"json/tree.h\"\n#include \"unicode/utf8.h\"\n#include <map>\n");
  write("cli/run.cpp", "#include \"json/tree.h\"\n#include \"net/executor.h\"\n");
  write("ops/records.h", "#pragma once\n  #  include \"output/render.h\"\n");
  write("net/send.cpp", "#include \"fake_service.h\"\n#include \"extra/thing.h\"\n");
  const auto found = crossings(tree.path());
  ASSERT_EQ(found.size(), 2u) << listed(found);
  EXPECT_EQ(found[0].file, "net/send.cpp");
  EXPECT_EQ(found[0].header, "extra/thing.h");
  EXPECT_EQ(found[1].file, "ops/records.h");
  EXPECT_EQ(found[1].header, "output/render.h");
}

}  // namespace
}  // namespace quenlor::test
