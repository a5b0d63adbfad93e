// The settings folder, reading config.json, the typed members and writing the file whole.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "cli/settings.h"
#include "command_inputs.h"
#include "standard_streams.h"
#include "temporary_folder.h"
#include "json/parse.h"

namespace quenlor::cli {
namespace {

using test::env_of;
using test::Redirect;
using test::TemporaryFolder;

// A save as a command makes it: the warning for one that failed but for the interrupt.
std::expected<void, SettingsNotSaved> save_settings(
    Settings& settings, Format format, const SettingsChange& change, platform::StopSignal stop = {},
    std::chrono::milliseconds lock_patience = settings_lock_patience) {
  // The save itself runs here; its error tells whether an interrupt ended it, and only a failure
  // that was not interrupted reaches `warn_not_saved`. That function gets the format, and the
  // tests expect no warning for `Format::json`.
  auto saved = try_save_settings(settings, format, change, stop, lock_patience);
  if (!saved && !saved.error().interrupted) warn_not_saved(settings, format, saved.error());
  return saved;
}

// Each test gets a fresh temporary folder as the settings directory, with helpers that write and
// read raw bytes and load `Settings` from that folder.
class SettingsFile : public ::testing::Test {
protected:
  // An empty path would make `root_ / "config.json"` a relative path in the working directory.
  void SetUp() override { ASSERT_FALSE(root_.empty()); }

  void write(const std::filesystem::path& path, std::string_view text) {
    // Parent folders are created so a test can write into a folder that an earlier `remove_all`
    // deleted.
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps the bytes as given, including invalid UTF-8 and a byte-order mark.
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The environment holds only `QUENLOR_CONFIG_DIR`, so loading never depends on the real HOME of
  // the test run.
  Settings load() { return Settings::load(env_of({{"QUENLOR_CONFIG_DIR", root_.string()}})); }

  // A change that does nothing, for tests about the save alone.
  static void nothing(Settings&) {}

  TemporaryFolder folder_;
  // Members are initialized in declaration order, so `folder_` exists before this reference binds
  // to its path.
  const std::filesystem::path& root_ = folder_.path();
};

// Traces the fallback order. `QUENLOR_CONFIG_DIR` is used as given, even when relative; otherwise
// `XDG_CONFIG_HOME` plus quenlor; otherwise HOME, then USERPROFILE, plus .config/quenlor;
// otherwise the current directory. An empty value counts as unset.
TEST(SettingsFolder, FirstNonEmptySourceWins) {
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", "rel/dir"}, {"HOME", "/h"}})), "rel/dir");
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", "/x"}})), "/x/quenlor");
  EXPECT_EQ(Settings::folder(env_of({{"QUENLOR_CONFIG_DIR", ""}, {"XDG_CONFIG_HOME", ""}, {"HOME", "/h"}})),
            "/h/.config/quenlor");
  EXPECT_EQ(Settings::folder(env_of({{"HOME", ""}, {"USERPROFILE", "/u"}})), "/u/.config/quenlor");
  EXPECT_EQ(Settings::folder(env_of({})), "./.config/quenlor");
}

TEST_F(SettingsFile, AnythingButAnObjectReadsAsEmpty) {
  EXPECT_TRUE(load().doc.empty()) << "no file";
  // Each text fails to be a single JSON object: an array, a string, broken syntax, nothing at all,
  // trailing data, and an invalid leading byte.
  for (std::string_view text : {"[1,2]", "\"x\"", "{broken", "", "{\"a\":1} 2", "\xff{}"}) {
    write(root_ / "config.json", text);
    EXPECT_TRUE(load().doc.empty()) << text;
  }
  write(root_ / "config.json", R"({"z":1,"host":"https://a.test","a":[true]})");
  const Settings s = load();
  ASSERT_EQ(s.doc.size(), 3u);
  // The document keeps insertion order, so "z" comes first although "a" would sort before it.
  EXPECT_EQ(s.doc.begin()->key(), "z") << "keys keep file order";
  EXPECT_EQ(s.dir, root_);
}

TEST_F(SettingsFile, ProfilesAndAgentClients) {
  // i#a has both fields; i#b lacks kind; i#c has a number for store; i#d is not an object;
  // agentClients "x" maps to a number.
  write(root_ / "config.json",
        R"({"profiles":{"i#a":{"store":"file","kind":"person"},"i#b":{"store":"file"},)"
        R"("i#c":{"store":1,"kind":"agent"},"i#d":"x"},"agentClients":{"https://i":"c1","x":2}})");
  Settings s = load();
  // A profile counts only when store and kind are both strings; every other shape reads as none.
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
  // Overwriting an existing key keeps its position, while a new key is appended at the end.
  EXPECT_EQ(profiles.begin()->key(), "i#a") << "a key that is there keeps its place";
  EXPECT_EQ((profiles.end() - 1)->key(), "i#new");
  EXPECT_EQ(s.profile("i#a"), (ProfileEntry{"keyring", "agent"}));

  // With profiles set to a string, `set_profile` must put an object in that same slot, ahead of
  // "after", rather than appending a second key.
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
  // Records "0" to "204" make 205 entries. Adding "new" makes 206, and the cap of 200 drops the
  // oldest six, "0" to "5", so "6" leads.
  for (int i = 0; i < 205; ++i) pending[std::to_string(i)] = i;
  PendingRecord record{"a.op", 7, "https://i", "default", std::nullopt, "https://i/a"};
  s.add_pending("new", record);
  const auto& after = s.doc.at("pending").as_object();
  ASSERT_EQ(after.size(), 200u);
  EXPECT_EQ(after.begin()->key(), "6") << "the first six are gone";
  EXPECT_EQ((after.end() - 1)->key(), "new");
  // The stored record uses these field names, and an absent expiry is written as null.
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
  // An id already present is replaced where it stands, so nothing is dropped, even at 200 or above
  // (205 plus "3" stays 205). A new id at 200 drops "0" and lands at index 199. With 3 records it
  // is simply appended at index 3.
  for (const Case& c :
       {Case{200, "150", 200, "0", 150}, Case{200, "0", 200, "0", 0}, Case{200, "199", 200, "0", 199},
        Case{205, "3", 205, "0", 3}, Case{200, "new", 200, "1", 199}, Case{3, "new", 4, "0", 3}}) {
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
  // The change runs inside the save; `object_mut` creates an empty pending object, which is
  // written as {}.
  save_settings(s, Format::table, [](Settings& settings) {
    settings.set_host("https://b.test");
    settings.object_mut("pending");
  });
  // The whole file is rewritten with two-space indentation and keys in order; the unknown key
  // "mine" is kept, and a final newline is added.
  EXPECT_EQ(read(root_ / "config.json"),
            "{\n  \"mine\": {\n    \"x\": [\n      1\n    ]\n  },\n  \"host\": \"https://b.test\",\n"
            "  \"pending\": {}\n}\n");
  EXPECT_EQ(s.doc.at("host"), "https://b.test") << "the run's document has the change too";
  // No `config.json.<pid>` is left behind, so the temporary file named after the process is gone
  // once the save ends.
  EXPECT_FALSE(std::filesystem::exists(root_ / ("config.json." + std::to_string(::getpid()))));

  // The save creates a missing nested folder; its mode is checked to be 0700.
  Settings nested = Settings::load(env_of({{"QUENLOR_CONFIG_DIR", (root_ / "a/b").string()}}));
  save_settings(nested, Format::json, nothing);
  struct stat info {};
  ASSERT_EQ(::stat((root_ / "a/b").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(read(root_ / "a/b/config.json"), "{}\n");

  // An existing folder keeps its mode, and a temporary file left by a stopped run is no obstacle.
  const std::filesystem::path shared = root_ / "shared";
  std::filesystem::create_directory(shared);
  ::chmod(shared.c_str(), 0755);
  // A leftover temporary file with this process's own name must not block the save.
  write(shared / ("config.json." + std::to_string(::getpid())), "half");
  Settings in_shared;
  in_shared.dir = shared;
  save_settings(in_shared, Format::table, nothing);
  ASSERT_EQ(::stat(shared.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  EXPECT_EQ(read(shared / "config.json"), "{}\n");
}

TEST_F(SettingsFile, AFailedSaveWarnsPeopleOnly) {
  Settings s;
  // /dev/null is not a folder, so making a folder under it fails with ENOTDIR.
  s.dir = "/dev/null/quenlor";
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::json, nothing);
  save_settings(s, Format::table, nothing);
  err.restore();
  // Two failed saves produce one warning, because the json save prints nothing.
  EXPECT_EQ(err.text(), "warning: couldn't save settings in /dev/null/quenlor: Not a directory (os error 20)\n");

  // The rename fails when config.json is a folder; the warning names the folder.
  std::filesystem::create_directories(root_ / "config.json" / "inside");
  // A folder named config.json cannot be replaced by a file, so the final step of the save fails
  // with EISDIR.
  s.dir = root_;
  Redirect err2(STDERR_FILENO);
  save_settings(s, Format::table, nothing);
  err2.restore();
  EXPECT_EQ(err2.text(),
            "warning: couldn't save settings in " + root_.string() + ": Is a directory (os error 21)\n");
  EXPECT_TRUE(std::filesystem::exists(root_ / "config.json" / "inside")) << "a folder is left alone";
}

TEST_F(SettingsFile, AFolderNameFromTheEnvironmentReachesTheTerminalFiltered) {
  // Escape sequences, a bidirectional control and a line break in the folder's name.
  const std::string name = "/dev/null/\x1b]0;owned\x07x\x1b[31my\xe2\x80\xaez\n";
  // The expected warning keeps only the printable letters, and the trailing line break shows as a
  // space, so the name cannot send control sequences to the terminal.
  Settings s = Settings::load(env_of({{"QUENLOR_CONFIG_DIR", name}}));
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::table, nothing);
  err.restore();
  EXPECT_EQ(err.text(), "warning: couldn't save settings in /dev/null/xyz : Not a directory (os error 20)\n");
}

// What a save keeps of a config.json it can't read: everything, under another name.
TEST_F(SettingsFile, AnUnreadableFileIsKeptAsideBeforeTheSave) {
  // A byte-order mark in front of a valid object still makes the file unreadable.
  const std::string bom_object = "\xef\xbb\xbf{\"host\":\"https://a.test\"}";
  const std::vector<std::pair<std::string, std::string>> unreadable = {
      {"truncated JSON", R"({"profiles":{"https://a.test#default":{"store":"file")"},
      {"an array", R"([{"host":"https://a.test"}])"},
      {"a string", R"("https://a.test")"},
      {"null", "null"},
      {"not UTF-8", "{\"host\":\"caf\xe9\"}"},
      {"a byte-order mark", bom_object},
      {"trailing text", "{\"host\":\"https://a.test\"}\nx"},
      {"blank", "  \n"},
  };
  for (const auto& [label, bytes] : unreadable) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    write(root_ / "config.json", bytes);
    // The number 1 is already taken, so the kept copy must use the next free number, 2.
    write(root_ / "config.json.unreadable-1", "kept by an earlier run");

    Redirect quiet(STDERR_FILENO);
    Settings s = load();
    quiet.restore();
    EXPECT_TRUE(s.doc.empty()) << label;
    // Loading is silent; keeping the file aside and warning about it happen only when a save runs.
    EXPECT_EQ(quiet.text(), "") << label << ": reading says nothing";

    Redirect err(STDERR_FILENO);
    save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://b.test"); });
    // Only the first save finds the unreadable file, keeps it as -2 and warns. The second finds
    // the file the first one wrote, so there is no -3 and no second warning.
    save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://c.test"); });
    err.restore();
    EXPECT_EQ(read(root_ / "config.json.unreadable-2"), bytes) << label;
    EXPECT_EQ(read(root_ / "config.json.unreadable-1"), "kept by an earlier run") << label;
    EXPECT_FALSE(std::filesystem::exists(root_ / "config.json.unreadable-3")) << label;
    EXPECT_EQ(read(root_ / "config.json"), "{\n  \"host\": \"https://c.test\"\n}\n") << label;
    EXPECT_EQ(err.text(), "warning: couldn't read " + (root_ / "config.json").string() + "; it was kept as " +
                              (root_ / "config.json.unreadable-2").string() + "\n")
        << label << ": said once";
  }
}

TEST_F(SettingsFile, NothingToKeepWhenThereIsNoFileOrAnEmptyOne) {
  // Zero bytes and no file hold nothing to lose, so neither is kept aside. A blank "  \n", by
  // contrast, was kept in the test above.
  for (const bool empty_file : {false, true}) {
    std::filesystem::remove_all(root_);
    if (empty_file) write(root_ / "config.json", "");
    Settings s = load();
    Redirect err(STDERR_FILENO);
    save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://b.test"); });
    err.restore();
    EXPECT_EQ(err.text(), "") << empty_file;
    EXPECT_FALSE(std::filesystem::exists(root_ / "config.json.unreadable-1")) << empty_file;
    EXPECT_EQ(read(root_ / "config.json"), "{\n  \"host\": \"https://b.test\"\n}\n");
  }
}

// Lowers the effective capabilities of the calling thread that let root read any file, for as
// long as it lives; nothing for anyone else.
class WithoutReadOverride {
public:
  WithoutReadOverride() {
    // Only root holds these overrides; for any other user the object does nothing.
    if (::geteuid() != 0) return;
    // Version 3 splits the capability sets over two 32-bit data words, hence the arrays of two.
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    if (::syscall(SYS_capget, &header_, saved_) != 0) return;
    // Both words are copied, and only the effective bits are cleared below. The permitted set
    // stays, so the destructor can raise them again.
    __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
    for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      // `CAP_TO_INDEX` picks the data word and `CAP_TO_MASK` the bit within it.
      lowered[CAP_TO_INDEX(cap)].effective &= ~CAP_TO_MASK(cap);
    }
    // The destructor restores only when this call succeeded.
    lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
  }
  WithoutReadOverride(const WithoutReadOverride&) = delete;
  WithoutReadOverride& operator=(const WithoutReadOverride&) = delete;
  ~WithoutReadOverride() {
    if (lowered_) ::syscall(SYS_capset, &header_, saved_);
  }

private:
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

TEST_F(SettingsFile, AFileWithoutReadPermissionIsKeptAsideToo) {
  const std::string bytes = R"({"host":"https://a.test"})";
  write(root_ / "config.json", bytes);
  // Mode 0200 lets the owner write but not read.
  ASSERT_EQ(::chmod((root_ / "config.json").c_str(), 0200), 0);
  WithoutReadOverride as_a_user;
  {
    // If the file still opens, for example because other privileges bypass its mode, the case
    // cannot be shown and the test is skipped.
    const int probe = ::open((root_ / "config.json").c_str(), O_RDONLY | O_CLOEXEC);
    if (probe >= 0) ::close(probe);
    if (probe >= 0) GTEST_SKIP() << "this process reads the file whatever its mode";
  }
  Settings s = load();
  EXPECT_TRUE(s.doc.empty());
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://b.test"); });
  err.restore();
  EXPECT_EQ(err.text(), "warning: couldn't read " + (root_ / "config.json").string() + "; it was kept as " +
                            (root_ / "config.json.unreadable-1").string() + "\n");
  ::chmod((root_ / "config.json.unreadable-1").c_str(), 0600);
  // The kept copy has the same write-only mode, so the chmod above makes it readable before its
  // bytes are compared.
  EXPECT_EQ(read(root_ / "config.json.unreadable-1"), bytes);
  EXPECT_EQ(read(root_ / "config.json"), "{\n  \"host\": \"https://b.test\"\n}\n");
}

TEST_F(SettingsFile, SpecialFilesReadAsNothingAndAreKeptAside) {
  const auto config = root_ / "config.json";
  // Each case makes config.json something loading must not block on or read without bound. A FIFO
  // would wait for a writer, /dev/zero never ends, the large file passes `Settings::file_limit`, a
  // socket cannot be opened as a file, and the links loop.
  const std::vector<std::pair<std::string, std::function<void()>>> cases = {
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(config.c_str(), 0600), 0); }},
      {"a link to /dev/zero", [&] { std::filesystem::create_symlink("/dev/zero", config); }},
      {"a link to a FIFO",
       [&] {
         ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0600), 0);
         std::filesystem::create_symlink(root_ / "fifo", config);
       }},
      {"a file larger than the bound",
       [&] { write(config, "{\"a\":\"" + std::string(Settings::file_limit, 'x') + "\"}"); }},
      {"a socket",
       [&] {
         const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
         ASSERT_GE(listening, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         // `sun_path` has a fixed size, so a longer path could not be copied into it.
         ASSERT_LT(config.native().size(), sizeof address.sun_path);
         std::strcpy(address.sun_path, config.c_str());
         // Binding creates the socket file at config.json; closing the descriptor leaves that file
         // in place.
         ASSERT_EQ(::bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         ::close(listening);
       }},
      {"a loop of links",
       [&] {
         std::filesystem::create_symlink(root_ / "loop", config);
         std::filesystem::create_symlink(config, root_ / "loop");
       }},
  };
  for (const auto& [label, make] : cases) {
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    make();
    const Settings loaded = load();  // returns at once: no wait, no endless read
    EXPECT_TRUE(loaded.doc.empty()) << label;

    Settings s = load();
    Redirect err(STDERR_FILENO);
    save_settings(s, Format::json, [](Settings& settings) { settings.set_host("https://b.test"); });
    err.restore();
    EXPECT_EQ(err.text(), "") << label << ": nothing is printed for --json";
    // `symlink_status` counts a kept link as kept, even when its target cannot be followed.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(root_ / "config.json.unreadable-1")))
        << label;
    // Reading config.json gives the new JSON even in the /dev/zero case, so the save replaced the
    // link itself rather than writing through it.
    EXPECT_EQ(read(config), "{\n  \"host\": \"https://b.test\"\n}\n") << label;
  }

  // A link to a regular file is read through.
  std::filesystem::remove_all(root_);
  write(root_ / "elsewhere.json", R"({"host":"https://a.test"})");
  std::filesystem::create_symlink(root_ / "elsewhere.json", config);
  // In contrast with the cases above, a link to a regular file is followed when loading.
  EXPECT_EQ(load().doc.at("host"), "https://a.test");
}

// Each save applies its change to what the file holds at that moment, so the second save keeps the
// profile that the first one wrote.
TEST_F(SettingsFile, TheChangeIsMadeToWhatTheFileHoldsWhenItIsSaved) {
  Settings mine = load();
  Settings theirs = load();
  save_settings(theirs, Format::table,
                [](Settings& settings) { settings.set_profile("https://a.test#theirs", "file", "person"); });
  save_settings(mine, Format::table,
                [](Settings& settings) { settings.set_profile("https://a.test#mine", "file", "agent"); });
  const Settings after = load();
  EXPECT_EQ(after.profile("https://a.test#theirs"), (ProfileEntry{"file", "person"}));
  EXPECT_EQ(after.profile("https://a.test#mine"), (ProfileEntry{"file", "agent"}));
  // The save's change reaches this run's document, but the file's other contents are not merged
  // into it.
  EXPECT_EQ(mine.profile("https://a.test#theirs"), std::nullopt)
      << "the run's own document has only its own changes";
}

TEST_F(SettingsFile, ALockHeldElsewhereMakesTheSaveWarnAndChangeNothing) {
  write(root_ / "config.json", R"({"host":"https://a.test"})");
  // flock locks belong to an open file description, so this separate descriptor blocks the save's
  // lock even inside the same process.
  const int held = ::open((root_ / "config.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);

  Settings s = load();
  Redirect err(STDERR_FILENO);
  const auto saved = save_settings(
      s, Format::table, [](Settings& settings) { settings.object_mut("agentClients")["https://a.test"] = "c1"; },
      {}, std::chrono::milliseconds(50));
  err.restore();
  EXPECT_EQ(err.text(), "warning: couldn't save settings in " + root_.string() +
                            ": another process kept config.json.lock locked\n");
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().interrupted);
  EXPECT_EQ(read(root_ / "config.json"), R"({"host":"https://a.test"})") << "nothing saved";
  // The change stays in the run's document although the file was left unchanged.
  EXPECT_EQ(s.agent_client("https://a.test"), "c1") << "the run goes on with its change";

  // The interrupt ends the wait at once, long before the patience is spent, and says nothing.
  int stop[2];
  ASSERT_EQ(::pipe(stop), 0);
  // The byte already waiting in the pipe raises the stop before the wait begins. The ten-minute
  // patience shows that the stop, not the timeout, ends the wait.
  ASSERT_EQ(::write(stop[1], "!", 1), 1);
  Redirect quiet(STDERR_FILENO);
  const auto stopped =
      save_settings(s, Format::table, nothing, platform::StopSignal(stop[0]), std::chrono::milliseconds(600000));
  quiet.restore();
  ::close(stop[0]);
  ::close(stop[1]);
  ASSERT_FALSE(stopped);
  EXPECT_TRUE(stopped.error().interrupted);
  EXPECT_EQ(quiet.text(), "");
  EXPECT_EQ(read(root_ / "config.json"), R"({"host":"https://a.test"})") << "nothing saved";

  // Once the lock is free, the next save of the run makes the earlier change as well.
  ::close(held);
  // The expectation below shows that this save also writes the agentClients change that the locked
  // save could not.
  save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://b.test"); });
  const Settings after = load();
  EXPECT_EQ(after.agent_client("https://a.test"), "c1");
  EXPECT_EQ(after.doc.at("host"), "https://b.test");
}

// A read that fails for a passing reason says nothing of what the file holds: the file stays as
// it is, nothing is saved, and the warning names the reason. Here config.json leads to this
// process's own memory, whose first page is not there: reading it fails with EIO.
TEST_F(SettingsFile, AReadThatFailsForAPassingReasonKeepsTheFileAndSavesNothing) {
  const std::string bytes = R"({"profiles":{"https://a.test#default":{"store":"file","kind":"person"}}})";
  write(root_ / "config.json", bytes);
  Settings s = load();
  // Loading happens before the swap, so `s` holds the profile and only the save meets the failing
  // read.
  std::filesystem::remove(root_ / "config.json");
  std::filesystem::create_symlink("/proc/self/mem", root_ / "config.json");

  Redirect err(STDERR_FILENO);
  const auto saved =
      save_settings(s, Format::table, [](Settings& settings) { settings.set_host("https://b.test"); });
  err.restore();
  ASSERT_FALSE(saved);
  EXPECT_FALSE(saved.error().interrupted);
  EXPECT_TRUE(std::filesystem::is_symlink(root_ / "config.json")) << "the file stays where it is";
  // Unlike unreadable content, a read error keeps nothing aside.
  EXPECT_FALSE(std::filesystem::exists(root_ / "config.json.unreadable-1")) << "nothing was kept aside";
  EXPECT_EQ(err.text(), "warning: couldn't save settings in " + root_.string() + ": couldn't read " +
                            (root_ / "config.json").string() + ": Input/output error (os error 5)\n");

  // Once the file can be read again, the next save makes the run's changes to what it holds.
  std::filesystem::remove(root_ / "config.json");
  write(root_ / "config.json", bytes);
  // A save with no change still writes host b.test, which `s` took on in the failed save above.
  ASSERT_TRUE(save_settings(s, Format::table, nothing));
  const Settings after = load();
  EXPECT_EQ(after.profile("https://a.test#default"), (ProfileEntry{"file", "person"}));
  EXPECT_EQ(after.doc.at("host"), "https://b.test");
}

TEST_F(SettingsFile, TheLockFileIsNeverALink) {
  std::filesystem::create_directories(root_);
  // A link named config.json.lock with a missing target: the save fails with ELOOP and creates
  // neither the target nor config.json.
  std::filesystem::create_symlink(root_ / "elsewhere", root_ / "config.json.lock");
  Settings s = load();
  Redirect err(STDERR_FILENO);
  save_settings(s, Format::table, nothing);
  err.restore();
  EXPECT_EQ(err.text(), "warning: couldn't save settings in " + root_.string() +
                            ": Too many levels of symbolic links (os error 40)\n");
  EXPECT_FALSE(std::filesystem::exists(root_ / "elsewhere"));
  EXPECT_FALSE(std::filesystem::exists(root_ / "config.json"));
}

}  // namespace
}  // namespace quenlor::cli
