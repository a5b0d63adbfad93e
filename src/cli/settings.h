#pragma once
// The settings file, config.json, in the settings folder: the service host of the last sign-in,
// the store and kind of each signed-in profile, the agent client registered at each sign-in
// server, and the agent writes waiting for a person's approval.
//
// Read once at start-up (a missing or bad file reads as an empty document, silently), changed in
// place by the commands that record something, and written back whole by `save_settings`.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include "cli/environment.h"
#include "output/mode.h"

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

struct Settings {
  // At most this many records stay in "pending"; the oldest goes first.
  static constexpr std::size_t pending_limit = 200;

  std::filesystem::path dir;  // the settings folder
  boost::json::object doc;    // the whole of config.json, keys in file order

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

// Writes the document to config.json through a temporary file and a rename, making the folder
// (mode 0700) when needed. Never fails the command: a failure prints "warning: couldn't save
// settings in {folder}: {error}" on standard error for table output, and nothing otherwise.
void save_settings(const Settings& settings, Format format);

}  // namespace quenlor::cli
