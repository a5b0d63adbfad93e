#include "auth/refresh_lock.h"

#include <fcntl.h>

#include "auth/store.h"

namespace quenlor::store {

std::expected<RefreshLock, AuthError> lock_file(const std::filesystem::path& folder, const ProfileKey& key,
                                                StoreKind kind) {
  const auto fail = [&](const platform::IoError& error) {
    return std::unexpected(file_failure(folder, error, kind));
  };
  if (auto made = platform::make_private_folder(folder); !made) return fail(made.error());
  // A link in the lock's place is not followed (the open fails with ELOOP, like any lock file
  // that can't be opened): following it would create or lock a file wherever the link points.
  auto file = platform::open_file(folder / (file_stem(key) + ".lock"), O_RDWR | O_CREAT | O_NOFOLLOW, 0600);
  if (!file) return fail(file.error());
  if (auto locked = platform::lock_exclusive(file->get()); !locked) return fail(locked.error());
  return RefreshLock(std::move(*file));
}

}  // namespace quenlor::store
