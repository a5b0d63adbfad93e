#include "cli/settings.h"

#include <unistd.h>

#include <expected>

#include <fmt/format.h>

#include "cli/writers.h"
#include "json/parse.h"
#include "json/writer.h"
#include "platform/files.h"

namespace quenlor::cli {

namespace {

// Where the settings live under a home folder: the XDG default of Linux.
constexpr std::string_view under_home = ".config/quenlor";

boost::json::object read_document(const std::filesystem::path& path) {
  // Missing, unreadable and not UTF-8 all read as nothing.
  const auto text = platform::read_text_file(path);
  if (!text || !*text) return {};
  auto value = json::parse(**text);
  if (!value || !value->is_object()) return {};
  return std::move(value->as_object());
}

// Creates missing folders with mode 0700 (an existing folder keeps its mode), then replaces
// config.json through a temporary file named by the process id.
std::expected<void, platform::IoError> write_whole(const std::filesystem::path& dir,
                                                   std::string_view text) {
  if (auto made = platform::make_folders(dir, 0700); !made) return made;
  const auto temporary = dir / fmt::format("config.json.{}", ::getpid());
  // A temporary file of this process id left by a run that was stopped half-way.
  (void)platform::remove_file(temporary);
  return platform::replace_file(dir / "config.json", temporary, text, 0666);
}

const boost::json::object* object_at(const boost::json::object& doc, std::string_view key) {
  const auto it = doc.find(key);
  if (it == doc.end() || !it->value().is_object()) return nullptr;
  return &it->value().as_object();
}

}  // namespace

boost::json::value ProfileEntry::to_json() const {
  boost::json::object entry;
  entry["store"] = store;
  entry["kind"] = kind;
  return entry;
}

boost::json::value PendingRecord::to_json() const {
  boost::json::object record;
  record["operationId"] = operation_id;
  record["revision"] = revision ? boost::json::value(*revision) : boost::json::value(nullptr);
  record["issuer"] = issuer;
  record["profile"] = profile;
  record["expiresAt"] = expires_at ? boost::json::value(*expires_at) : boost::json::value(nullptr);
  record["approveUrl"] =
      approve_url ? boost::json::value(*approve_url) : boost::json::value(nullptr);
  return record;
}

std::filesystem::path Settings::folder(const Env& env) {
  if (auto dir = non_empty_var(env, "QUENLOR_CONFIG_DIR")) return *dir;
  if (auto xdg = non_empty_var(env, "XDG_CONFIG_HOME")) return std::filesystem::path(*xdg) / "quenlor";
  for (std::string_view home : {"HOME", "USERPROFILE"}) {
    if (auto dir = non_empty_var(env, home)) return std::filesystem::path(*dir) / under_home;
  }
  return std::filesystem::path(".") / under_home;
}

Settings Settings::load(const Env& env) {
  Settings settings;
  settings.dir = folder(env);
  settings.doc = read_document(settings.dir / "config.json");
  return settings;
}

boost::json::object& Settings::object_mut(std::string_view key) {
  boost::json::value& slot = doc[key];  // appended as null when absent
  if (!slot.is_object()) slot = boost::json::object();
  return slot.as_object();
}

std::optional<ProfileEntry> Settings::profile(std::string_view key) const {
  const boost::json::object* profiles = object_at(doc, "profiles");
  if (profiles == nullptr) return std::nullopt;
  const boost::json::object* entry = object_at(*profiles, key);
  if (entry == nullptr) return std::nullopt;
  const auto* store = entry->if_contains("store");
  const auto* kind = entry->if_contains("kind");
  if (store == nullptr || kind == nullptr || !store->is_string() || !kind->is_string()) {
    return std::nullopt;
  }
  return ProfileEntry{std::string(store->as_string()), std::string(kind->as_string())};
}

void Settings::set_profile(std::string_view key, std::string_view store, std::string_view kind) {
  object_mut("profiles")[key] = ProfileEntry{std::string(store), std::string(kind)}.to_json();
}

std::optional<std::string> Settings::agent_client(std::string_view issuer) const {
  const boost::json::object* clients = object_at(doc, "agentClients");
  if (clients == nullptr) return std::nullopt;
  const auto* id = clients->if_contains(issuer);
  if (id == nullptr || !id->is_string()) return std::nullopt;
  return std::string(id->as_string());
}

void Settings::set_host(std::string_view origin) { doc["host"] = origin; }

void Settings::add_pending(std::string_view approval_id, const PendingRecord& record) {
  boost::json::object& pending = object_mut("pending");
  if (const auto it = pending.find(approval_id); it != pending.end()) {
    it->value() = record.to_json();
    return;
  }
  while (pending.size() > pending_limit - 1) pending.stable_erase(pending.begin());
  pending[approval_id] = record.to_json();
}

void save_settings(const Settings& settings, Format format) {
  const std::string text = json::to_text(settings.doc, {.pretty = true}) + "\n";
  auto saved = write_whole(settings.dir, text);
  if (saved || format != Format::table) return;
  print_notice(format, fmt::format("warning: couldn't save settings in {}: {}",
                                   shown_path(settings.dir), saved.error().text()));
}

}  // namespace quenlor::cli
