#pragma once
// The refresh lock of a profile: an exclusive advisory lock (flock) on a ".lock" file beside the
// stored sign-in, held from preparing a token refresh until its answer is stored, so that two
// processes never spend the same refresh token. Dropping the lock closes the file, which
// releases it.

#include <expected>
#include <filesystem>

#include "auth/auth_error.h"
#include "auth/profile.h"
#include "platform/files.h"

namespace quenlor {

class RefreshLock {
public:
  explicit RefreshLock(platform::FileDescriptor file) noexcept : file_(std::move(file)) {}

private:
  platform::FileDescriptor file_;
};

namespace store {

// Takes the refresh lock of `key` in `folder` (made with mode 0700 when missing): opens or
// creates "{stem}.lock" (mode 0600; a symbolic link in its place is refused, not followed) and
// waits, without a time limit, until no other process holds it. It blocks: the caller runs it
// where a blocked thread may be abandoned. Errors are `AuthError::Store` of `kind`.
std::expected<RefreshLock, AuthError> lock_file(const std::filesystem::path& folder, const ProfileKey& key,
                                                StoreKind kind);

}  // namespace store
}  // namespace quenlor
