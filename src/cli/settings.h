#pragma once
// The settings file, config.json, in the settings folder: the service host of the last sign-in,
// the store and kind of each signed-in profile, the agent client registered at each sign-in
// server, and the agent writes waiting for a person's approval.
//
// Read once at start-up (a missing, bad or unreadable file reads as an empty document, silently).
// A command that records something hands `save_settings` its change, which is made to this run's
// document and, under a lock that other processes respect, to what config.json holds at that
// moment.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "cli/environment.h"
#include "output/mode.h"
#include "platform/interrupt.h"

namespace quenlor::cli {

// A value of "profiles": where a profile's sign-in is kept and whose it is.
struct ProfileEntry {
  std::string store;  // "keyring" or "file"
  std::string kind;   // "agent" or "person"

  boost::json::value to_json() const;
  friend bool operator==(const ProfileEntry&, const ProfileEntry&) = default;
};

// A value of "pending", under its approval id: an agent's write waiting for a person.
struct PendingRecord {
  std::string operation_id;                // "operationId"
  std::optional<std::uint32_t> revision;   // "revision": of the operation's agent facts
  std::string issuer;                      // "issuer": the Issuer text of the sign-in
  std::string profile;                     // "profile"
  std::optional<std::string> expires_at;   // "expiresAt", as the service gave it
  std::optional<std::string> approve_url;  // "approveUrl"

  // Keys in the order above; absent values written as null.
  boost::json::value to_json() const;
  friend bool operator==(const PendingRecord&, const PendingRecord&) = default;
};

struct Settings;

// A change a command makes to the settings. It may be made more than once (to this run's
// document and to the file's at every later save), so it holds its values itself.
using SettingsChange = std::function<void(Settings&)>;

struct Settings {
  // At most this many records stay in "pending"; the oldest goes first.
  static constexpr std::size_t pending_limit = 200;
  // The largest config.json that is read. Its records are short and "pending" is bounded: a file
  // the program wrote stays far below this; a larger one counts as unreadable.
  static constexpr std::size_t file_limit = std::size_t{4} << 20;

  std::filesystem::path dir;  // the settings folder
  boost::json::object doc;    // the whole of config.json, keys in file order
  // The changes this run saved, in order; each save makes them all again to what the file holds
  // then, so that a later save makes good one that failed.
  std::vector<SettingsChange> changes{};

  // The folder from QUENLOR_CONFIG_DIR, XDG_CONFIG_HOME, HOME or USERPROFILE (each counted only
  // when set and not empty), and the document read from it. Never fails.
  static Settings load(const Env& env);
  static std::filesystem::path folder(const Env& env);

  // The object under a top-level key, made (appended, or in place of a value of another kind)
  // when there is none.
  boost::json::object& object_mut(std::string_view key);

  // The entry of "profiles" under `key` ("{issuer}#{profile}") when both members are strings.
  std::optional<ProfileEntry> profile(std::string_view key) const;
  void set_profile(std::string_view key, std::string_view store, std::string_view kind);

  // The client id registered at the sign-in server `issuer`, when it is a string.
  std::optional<std::string> agent_client(std::string_view issuer) const;

  void set_host(std::string_view origin);

  // Records a pending write under its approval id: in place when the id is there; otherwise
  // appended, after dropping the oldest records so that at most `pending_limit` remain.
  void add_pending(std::string_view approval_id, const PendingRecord& record);
};

// How long a save waits for another process's save to end.
inline constexpr std::chrono::milliseconds settings_lock_patience{5000};

// Why a save wrote nothing, and what config.json held then.
struct SettingsNotSaved {
  // The interrupt came before the save started or while it waited for another process's save.
  bool interrupted = false;
  // Otherwise the system's reason ("Not a directory (os error 20)", "another process kept
  // config.json.lock locked", ...).
  std::string reason;
  // What config.json held when the save gave up: the document it read under the lock, or, when
  // it gave up before it had the lock (the interrupt, a folder or lock file it could not make, a
  // lock another process kept), one read without it: the file is only ever replaced whole, so
  // any read sees one whole version. An empty document for a file that holds no settings; none
  // when the file could not be read.
  std::optional<boost::json::object> found{};
};

// Makes `change` to this run's document, then saves it, unless `stop` is raised already: makes the
// folder (mode 0700) when needed, takes an exclusive lock on config.json.lock beside the file
// (waiting at most `lock_patience` for other processes, and no longer once `stop` is raised), reads
// config.json again, makes the run's changes to what it holds then and replaces the file through a
// temporary file and a rename. A file whose bytes can't be read as settings, that is not a regular
// file or that may not be read is first renamed to the first free "config.json.unreadable-{n}", and
// a notice says where it is; a file whose read failed for any other reason (one that says nothing
// of its bytes, such as EIO or EMFILE) is left as it is and nothing is saved: a save never replaces
// a file it could not read. The run's document keeps the change whatever happens.
std::expected<void, SettingsNotSaved> try_save_settings(
    Settings& settings, Format format, const SettingsChange& change, platform::StopSignal stop = {},
    std::chrono::milliseconds lock_patience = settings_lock_patience);

// "warning: couldn't save settings in {folder}: {reason}", on standard error for table output
// only.
void warn_not_saved(const Settings& settings, Format format, const SettingsNotSaved& not_saved);

}  // namespace quenlor::cli
