// The settings file: any config.json loads (a bad one as an empty document), its entries read
// without fault, and the document a save would write reads back as the same document.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "cli/settings.h"
#include "harness.h"
#include "json/parse.h"
#include "json/writer.h"

namespace quenlor::fuzz {

namespace {

// A settings folder of this process's own, removed with everything in it when the process ends.
class SettingsFolder {
public:
  SettingsFolder()
      : path_(std::filesystem::temp_directory_path() / ("quenlor-settings-fuzz-" + std::to_string(::getpid()))) {
    std::filesystem::create_directories(path_);
  }
  ~SettingsFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

private:
  std::filesystem::path path_;
};

// The names under a top-level object of the document, when it is one.
std::vector<std::string> names_under(const boost::json::object& doc, std::string_view key) {
  std::vector<std::string> names;
  const auto* object = doc.if_contains(key);
  if (object == nullptr || !object->is_object()) return names;
  for (const auto& member : object->as_object()) names.emplace_back(member.key());
  return names;
}

}  // namespace

void read_one(std::string_view input) {
  static const SettingsFolder folder;
  std::ofstream(folder.path() / "config.json", std::ios::binary | std::ios::trunc)
      .write(input.data(), static_cast<std::streamsize>(input.size()));
  const std::string dir = folder.path().string();
  const cli::Env env = [&dir](std::string_view name) -> std::optional<std::string> {
    if (name == "QUENLOR_CONFIG_DIR") return dir;
    return std::nullopt;
  };

  cli::Settings settings = cli::Settings::load(env);
  for (const auto& key : names_under(settings.doc, "profiles")) (void)settings.profile(key);
  for (const auto& issuer : names_under(settings.doc, "agentClients")) (void)settings.agent_client(issuer);

  // What a save writes is what the next run reads.
  const auto written = json::to_text(settings.doc, {.pretty = true}) + "\n";
  const auto again = json::parse(written);
  check(again.has_value() && again->is_object() && again->as_object() == settings.doc,
        "the settings a save writes read back as the same document");

  settings.set_host("https://h");
  settings.set_profile("https://h#default", "file", "person");
  settings.add_pending("approval-1", cli::PendingRecord{.operation_id = "clients.deleteClient",
                                                        .revision = 3,
                                                        .issuer = "https://h",
                                                        .profile = "default",
                                                        .expires_at = std::nullopt,
                                                        .approve_url = std::nullopt});
  check(settings.profile("https://h#default") == cli::ProfileEntry{"file", "person"},
        "a profile set is the profile read");
  check(settings.doc.at("pending").as_object().size() <= cli::Settings::pending_limit,
        "the pending records stay within their limit");
}

}  // namespace quenlor::fuzz
