#include "cli/settings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <expected>
#include <span>

#include <fmt/format.h>

#include "cli/writers.h"
#include "json/parse.h"
#include "json/writer.h"
#include "platform/files.h"

namespace quenlor::cli {

namespace {

// Where the settings live under a home folder: the XDG default of Linux.
constexpr std::string_view under_home = ".config/quenlor";

constexpr std::string_view file_name = "config.json";
// Taken by every save, so that one process's read, change and write is never mixed with
// another's.
constexpr std::string_view lock_name = "config.json.lock";
// How many "config.json.unreadable-{n}" names are tried for a file kept aside.
constexpr unsigned most_kept_copies = 1000;

// Whether a failed read of config.json says something of the file itself: its bytes are not
// settings; it is not a regular file (found so by its type, or by an open that such a file
// refuses: a socket or a device without a driver, ENXIO or ENODEV; a loop of links, ELOOP); or it
// may not be read. Any other error (EIO, EMFILE, ENOMEM, EINTR, ...) passes and says nothing of
// what the file holds.
bool says_the_file_is_unreadable(const platform::IoError& error) {
  if (error.is_too_large() || error.is_not_utf8() || error.is_not_regular_file()) return true;
  switch (error.os_code()) {
    case ENXIO:
    case ENODEV:
    case ELOOP:
    case EACCES:
    case EPERM:
      return true;
    default:
      return false;
  }
}

// The settings in config.json: an empty document when there are none (no file, an empty file,
// or a folder in its place, which no save can replace anyway); none when the file holds
// something that can't be read as settings (see `says_the_file_is_unreadable`, and JSON that
// doesn't parse or a value that isn't an object); the error of a read that failed for a passing
// reason.
std::expected<std::optional<boost::json::object>, platform::IoError> read_document(
    const std::filesystem::path& path) {
  const auto text = platform::read_regular_text_file(path, Settings::file_limit);
  if (!text) {
    if (text.error().os_code() == EISDIR) return boost::json::object();
    if (says_the_file_is_unreadable(text.error())) return std::nullopt;
    return std::unexpected(text.error());
  }
  if (!*text || (*text)->empty()) return boost::json::object();
  auto value = json::parse(**text);
  if (!value || !value->is_object()) return std::nullopt;
  return std::move(value->as_object());
}

// Renames config.json to the first free "config.json.unreadable-{n}", where it is kept.
std::expected<std::filesystem::path, platform::IoError> keep_aside(const std::filesystem::path& dir) {
  for (unsigned n = 1; n <= most_kept_copies; ++n) {
    auto kept = dir / fmt::format("{}.unreadable-{}", file_name, n);
    auto renamed = platform::rename_unless_taken(dir / file_name, kept);
    if (!renamed) return std::unexpected(renamed.error());
    if (*renamed) return kept;
  }
  return std::unexpected(platform::IoError::from_errno(EEXIST));
}

// Replaces config.json through a temporary file named by the process id.
std::expected<void, platform::IoError> write_whole(const std::filesystem::path& dir, std::string_view text) {
  const auto temporary = dir / fmt::format("{}.{}", file_name, ::getpid());
  // A temporary file of this process id left by a run that was stopped half-way.
  (void)platform::remove_file(temporary);
  return platform::replace_file(dir / file_name, temporary, text, 0666);
}

// What config.json holds, read without the lock; an empty document for a file that holds no
// settings, none when it can't be read.
std::optional<boost::json::object> held_by_file(const std::filesystem::path& dir) {
  auto read = read_document(dir / file_name);
  if (!read) return std::nullopt;
  return *read ? std::move(**read) : boost::json::object();
}

std::unexpected<SettingsNotSaved> not_saved(std::string reason, std::optional<boost::json::object> found) {
  return std::unexpected(SettingsNotSaved{.interrupted = false, .reason = std::move(reason), .found = std::move(found)});
}

// The save itself, under the lock.
std::expected<void, SettingsNotSaved> save_changes(const std::filesystem::path& dir,
                                                   std::span<const SettingsChange> changes,
                                                   platform::StopSignal stop,
                                                   std::chrono::milliseconds lock_patience, Format format) {
  // Before it has the lock, the save tells what config.json holds from a read without it.
  const auto interrupted = [&dir] {
    return std::unexpected(SettingsNotSaved{.interrupted = true, .reason = {}, .found = held_by_file(dir)});
  };
  const auto unlocked = [&dir](std::string reason) { return not_saved(std::move(reason), held_by_file(dir)); };
  if (stop.raised()) return interrupted();
  // Missing folders are made with mode 0700; an existing folder keeps its mode.
  if (auto made = platform::make_folders(dir, 0700); !made) return unlocked(made.error().text());
  auto lock = platform::open_file(dir / lock_name, O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!lock) return unlocked(lock.error().text());
  auto locked = platform::lock_exclusive_within(lock->get(), lock_patience, stop.fd());
  if (!locked) return unlocked(locked.error().text());
  switch (*locked) {
    case platform::LockWait::taken:
      break;
    case platform::LockWait::timed_out:
      return unlocked(fmt::format("another process kept {} locked", lock_name));
    case platform::LockWait::stopped:
      return interrupted();
  }

  // What the file holds now: another process may have saved since this one started.
  Settings current{dir, {}};
  auto read = read_document(dir / file_name);
  if (!read) {
    return not_saved(fmt::format("couldn't read {}: {}", shown_path(dir / file_name), read.error().text()),
                     std::nullopt);
  }
  if (*read) {
    current.doc = std::move(**read);
  } else {
    auto kept = keep_aside(dir);
    // Left where it is, the file still holds no settings.
    if (!kept) return not_saved(kept.error().text(), boost::json::object());
    print_notice(format, fmt::format("warning: couldn't read {}; it was kept as {}", shown_path(dir / file_name),
                                     shown_path(*kept)));
  }
  boost::json::object found = current.doc;
  for (const auto& change : changes) change(current);
  auto written = write_whole(dir, json::to_text(current.doc, {.pretty = true}) + "\n");
  if (!written) return not_saved(written.error().text(), std::move(found));
  return {};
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
  record["approveUrl"] = approve_url ? boost::json::value(*approve_url) : boost::json::value(nullptr);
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
  auto read = read_document(settings.dir / file_name);
  if (read && *read) settings.doc = std::move(**read);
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

std::expected<void, SettingsNotSaved> try_save_settings(Settings& settings, Format format,
                                                        const SettingsChange& change, platform::StopSignal stop,
                                                        std::chrono::milliseconds lock_patience) {
  change(settings);
  settings.changes.push_back(change);
  return save_changes(settings.dir, settings.changes, stop, lock_patience, format);
}

void warn_not_saved(const Settings& settings, Format format, const SettingsNotSaved& not_saved) {
  print_notice(format, fmt::format("warning: couldn't save settings in {}: {}", shown_path(settings.dir),
                                   not_saved.reason));
}

}  // namespace quenlor::cli
