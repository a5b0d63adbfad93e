// The settings folder, reading config.json, the typed members and writing the file whole.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "cli/settings.h"
#include "cli/test_support.h"
#include "json/parse.h"

namespace quenlor::cli {
namespace {

class SettingsFile : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  Settings load() { return Settings::load(env_of({{"QUENLOR_CONFIG_DIR", root_.string()}})); }

  TemporaryFolder folder_;
  const std::filesystem::path& root_ = folder_.path();
};

TEST(SettingsFolder, FirstNonEmptySourceWins) {
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", "rel/dir"}, {"HOME", "/h"}})), "rel/dir");
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}})),
            "/x/quenlor");
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", ""},
                                     {"HOME", "/h"}})),
            "/h/.config/quenlor");
  EXPECT_EQ(Settings::folder(env_of({{"HOME", ""}, {"USERPROFILE", "/u"}})), "/u/.config/quenlor");
  EXPECT_EQ(Settings::folder(env_of({})), "./.config/quenlor");
}

TEST_F(SettingsFile, AnythingButAnObjectReadsAsEmpty) {
  EXPECT_TRUE(load().doc.empty()) << "no file";
  for (std::string_view text : {"[1,2]", "\"x\"", "{broken", "", "{\"a\":1} 2", "\xff{}"}) {
    write(root_ / "config.json", text);
    EXPECT_TRUE(load().doc.empty()) << text;
  }
  write(root_ / "config.json", R"({"z":1,"host":"https://a.test","a":[true]})");
  const Settings s = load();
  ASSERT_EQ(s.doc.size(), 3u);
  EXPECT_EQ(s.doc.begin()->key(), "z") << "keys keep file order";
  EXPECT_EQ(s.dir, root_);
}

TEST_F(SettingsFile, ProfilesAndAgentClients) {
  write(root_ / "config.json",
        R"({"profiles":{"i#a":{"store":"file","kind":"person"},"i#b":{"store":"file"},)"
        R"("i#c":{"store":1,"kind":"agent"},"i#d":"x"},"agentClients":{"https://i":"c1","x":2}})");
  Settings s = load();
  EXPECT_EQ(s.profile("i#a"), (ProfileEntry{"file", "person"}));
  EXPECT_EQ(s.profile("i#b"), std::nullopt) << "store without kind";
  EXPECT_EQ(s.profile("i#c"), std::nullopt);
  EXPECT_EQ(s.profile("i#d"), std::nullopt);
  EXPECT_EQ(s.profile("i#zz"), std::nullopt);
  EXPECT_EQ(s.agent_client("https://i"), "c1");
  EXPECT_EQ(s.agent_client("x"), std::nullopt);

  s.set_profile("i#a", "keyring", "agent");
  s.set_profile("i#new", "file", "person");
  const auto& profiles = s.doc.at("profiles").as_object();
  EXPECT_EQ(profiles.begin()->key(), "i#a") << "a key that is there keeps its place";
  EXPECT_EQ((profiles.end() - 1)->key(), "i#new");
  EXPECT_EQ(s.profile("i#a"), (ProfileEntry{"keyring", "agent"}));

  Settings strange;
  strange.doc["profiles"] = "text";
  strange.doc["after"] = 1;
  EXPECT_EQ(strange.profile("k"), std::nullopt);
  strange.set_profile("k", "file", "person");
  EXPECT_EQ(strange.doc.begin()->key(), "profiles") << "replaced in place";
  EXPECT_EQ(strange.doc.at("profiles").as_object().size(), 1u);
}

TEST_F(SettingsFile, PendingKeepsTheNewestTwoHundred) {
  Settings s;
  auto& pending = s.object_mut("pending");
  for (int i = 0; i < 205; ++i) pending[std::to_string(i)] = i;
  PendingRecord record{"a.op", 7, "https://i", "default", std::nullopt, "https://i/a"};
  s.add_pending("new", record);
  const auto& after = s.doc.at("pending").as_object();
  ASSERT_EQ(after.size(), 200u);
  EXPECT_EQ(after.begin()->key(), "6") << "the first six are gone";
  EXPECT_EQ((after.end() - 1)->key(), "new");
  EXPECT_EQ(json::parse(R"({"operationId":"a.op","revision":7,"issuer":"https://i",)"
                        R"("profile":"default","expiresAt":null,"approveUrl":"https://i/a"})")
                .value(),
            (after.end() - 1)->value());

}

TEST_F(SettingsFile, AnIdAlreadyPendingIsReplacedInPlaceWithoutDroppingAnother) {
  const PendingRecord record{"a.op", 7, "https://i", "default", std::nullopt, "https://i/a"};
  // (records there, the id added) -> the count after, the first id and where the id stands.
  struct Case {
    int there;
    std::string id;
    std::size_t count;
    std::string first;
    std::size_t at;
  };
  for (const Case& c : {Case{200, "150", 200, "0", 150}, Case{200, "0", 200, "0", 0},
                        Case{200, "199", 200, "0", 199}, Case{205, "3", 205, "0", 3},
                        Case{200, "new", 200, "1", 199}, Case{3, "new", 4, "0", 3}}) {
    Settings s;
    auto& pending = s.object_mut("pending");
    for (int i = 0; i < c.there; ++i) pending[std::to_string(i)] = i;
    s.add_pending(c.id, record);
    const auto& after = s.doc.at("pending").as_object();
    const std::string label = std::to_string(c.there) + " + " + c.id;
    ASSERT_EQ(after.size(), c.count) << label;
    EXPECT_EQ(after.begin()->key(), c.first) << label;
    EXPECT_EQ((after.begin() + c.at)->key(), c.id) << label;
    EXPECT_EQ(after.at(c.id), record.to_json()) << label;
  }
}

TEST_F(SettingsFile, SaveWritesThePrettyDocumentWholeKeepingUnknownKeys) {
  write(root_ / "config.json", R"({"mine":{"x":[1]},"host":"h"})");
  Settings s = load();
  s.set_host("https://b.test");
  s.object_mut("pending");
  save_settings(s, Format::table);
  EXPECT_EQ(read(root_ / "config.json"),
            "{\n  \"mine\": {\n    \"x\": [\n      1\n    ]\n  },\n  \"host\": \"https://b.test\",\n"
            "  \"pending\": {}\n}\n");
  EXPECT_FALSE(std::filesystem::exists(root_ / ("config.json." + std::to_string(::getpid()))));

  Settings nested = Settings::load(env_of({{"QUENLOR_CONFIG_DIR", (root_ / "a/b").string()}}));
  save_settings(nested, Format::json);
  struct stat info {};
  ASSERT_EQ(::stat((root_ / "a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(read(root_ / "a/b/config.json"), "{}\n");

  // An existing folder keeps its mode, and a temporary file left by a stopped run is no obstacle.
  const std::filesystem::path shared = root_ / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0755);
  write(shared / ("config.json." + std::to_string(::getpid())), "half");
  Settings in_shared;
  in_shared.dir = shared;
  save_settings(in_shared, Format::table);
  ASSERT_EQ(::stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(read(shared / "config.json"), "{}\n");
}

TEST_F(SettingsFile, AFailedSaveWarnsPeopleOnly) {
  Settings s;
  s.dir = "/dev/null/quenlor";
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::json);
  save_settings(s, Format::table);
  err.restore();
  EXPECT_EQ(err.text(),
            "warning: couldn't save settings in /dev/null/quenlor: Not a directory (os error 20)\n");

  // The rename fails when config.json is a folder; the warning names the folder.
  std::filesystem::create_directories(root_ / "config.json" / "inside");
  s.dir = root_;
  Redirect err2(STDERR_FILENO);
  save_settings(s, Format::table);
  err2.restore();
  EXPECT_EQ(err2.text(), "warning: couldn't save settings in " + root_.string() +
                             ": Is a directory (os error 21)\n");
}

TEST_F(SettingsFile, AFolderNameFromTheEnvironmentReachesTheTerminalFiltered) {
  // Escape sequences, a bidirectional control and a line break in the folder's name.
  const std::string name = "/dev/null/\x1b]0;owned\x07x\x1b[31my\xe2\x80\xaez\n";
  Settings s = Settings::load(env_of({{"QUENLOR_CONFIG_DIR", name}}));
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::table);
  err.restore();
  EXPECT_EQ(err.text(),
            "warning: couldn't save settings in /dev/null/xyz : Not a directory (os error 20)\n");
}

}  // namespace
}  // namespace quenlor::cli
