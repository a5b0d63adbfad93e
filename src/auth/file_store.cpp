#include "auth/file_store.h"

#include <unistd.h>

#include "unicode/utf8.h"

namespace quenlor {

namespace {

// The whole file, straight into a wiping holder; none when it does not exist. Only a regular
// file of at most the longest record is read.
std::expected<std::optional<SecretText>, platform::IoError> read_file(const std::filesystem::path& path) {
  SecretText text;
  auto found = platform::read_regular_file(path, Credential::longest_record,
                                           [&](std::string_view piece) { text.append(piece); });
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::nullopt;
  if (!unicode::is_utf8(text.expose())) return std::unexpected(platform::IoError::not_utf8());
  return text;
}

}  // namespace

std::filesystem::path FileStore::path(const ProfileKey& key) const {
  return folder_ / (store::file_stem(key) + ".json");
}

std::expected<std::optional<Credential>, AuthError> FileStore::load(const ProfileKey& key) {
  auto text = read_file(path(key));
  if (!text && text.error().is_too_large()) {
    // A record longer than any that is read is unreadable, as the record reader would find.
    return std::unexpected(AuthError::SignedOut{key.profile(), SignedOutReason::unreadable});
  }
  if (!text) return std::unexpected(store::file_failure(folder_, text.error()));
  if (!*text) return std::nullopt;
  return Credential::from_record((*text)->expose(), key.profile());
}

std::expected<void, AuthError> FileStore::save(const ProfileKey& key, const Credential& credential) {
  auto record = credential.to_storable_record();
  if (!record) return std::unexpected(std::move(record.error()));
  if (auto made = platform::make_private_folder(folder_); !made) {
    return std::unexpected(store::file_failure(folder_, made.error()));
  }
  const auto temporary = folder_ / (store::file_stem(key) + ".tmp-" + std::to_string(::getpid()));
  // A temporary file of this process id left by a run that was stopped half-way.
  (void)platform::remove_file(temporary);
  if (auto replaced = platform::replace_file(path(key), temporary, record->expose(), 0600); !replaced) {
    return std::unexpected(store::file_failure(folder_, replaced.error()));
  }
  platform::sync_folder(folder_);
  return {};
}

std::expected<bool, AuthError> FileStore::remove(const ProfileKey& key) {
  auto removed = platform::remove_file(path(key));
  if (!removed) return std::unexpected(store::file_failure(folder_, removed.error()));
  return *removed;
}

std::expected<std::optional<RefreshLock>, AuthError> FileStore::refresh_lock(const ProfileKey& key) {
  return store::lock_file(folder_, key, StoreKind::file);
}

}  // namespace quenlor
