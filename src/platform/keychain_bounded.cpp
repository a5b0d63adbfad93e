#include "platform/keychain_bounded.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "base/wipe.h"
#include "platform/detached_thread.h"
#include "platform/files.h"

namespace quenlor::platform {

namespace {

using Clock = std::chrono::steady_clock;

// One call, shared by the thread that makes it and the waiter, which may give up on it: whichever
// lets go last frees it.
template <class T>
struct Call {
  std::mutex mutex;
  std::optional<std::expected<T, KeychainError>> result;  // set by the thread, under the mutex
  // The secret to save, or the one read: touched by the thread until it sets `result`, then by
  // the waiter. Wiped when the call is freed.
  std::string secret;
  FileDescriptor answered_read{-1};  // turns readable once `result` is set
  FileDescriptor answered_write{-1};

  ~Call() { base::wipe(secret); }
};

// Appends to a secret without leaving a copy in memory that a growing string gives back.
void append_secret(std::string& secret, std::string_view more) {
  if (secret.size() + more.size() > secret.capacity()) {
    std::string larger;
    larger.reserve(secret.size() + more.size());
    larger.append(secret);
    base::wipe(secret);
    secret.swap(larger);
  }
  secret.append(more);
}

std::string shown(std::chrono::milliseconds bound) {
  if (bound.count() % 1000 == 0) return std::to_string(bound.count() / 1000) + " s";
  return std::to_string(bound.count()) + " ms";
}

std::unexpected<KeychainError> not_started(const std::string& reason) {
  return std::unexpected(KeychainError{KeychainFailure::refused, "couldn't start the keychain call: " + reason});
}

enum class Waited { answered, no_answer, stopped };

// Waits until `answered` turns readable, for at most `bound` and only until `stop` is raised. An
// answer that is there wins over the stop: what the keychain did is known then.
Waited wait_for_answer(int answered, StopSignal stop, std::chrono::milliseconds bound) {
  const auto deadline = Clock::now() + bound;
  while (true) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const auto polled =
        poll_beside_stop(answered, POLLIN, stop, static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
    if (polled && polled->ready) return Waited::answered;
    if (polled && polled->stopped) return Waited::stopped;
    if (!polled || Clock::now() >= deadline) return Waited::no_answer;
  }
}

// Runs `job` on a thread of its own and waits for its result as `wait` allows. The job is given
// the call's secret: a copy of `to_save`, or where it puts a secret it reads, which `take` then
// receives.
template <class T, class Job>
std::expected<T, KeychainError> bounded(const KeychainWait& wait, Job job, std::string_view to_save = {},
                                        const SecretReader* take = nullptr) {
  if (wait.stop.raised()) {
    return std::unexpected(KeychainError{KeychainFailure::stopped, "the keychain call was not started"});
  }
  auto call = std::make_shared<Call<T>>();
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return not_started(IoError::from_errno(errno).text());
  call->answered_read = FileDescriptor(ends[0]);
  call->answered_write = FileDescriptor(ends[1]);
  call->secret.reserve(to_save.size());
  call->secret.append(to_save);

  auto failed = start_detached([call, job = std::move(job)]() mutable {
    // Named, so that a call left behind is found among the process's threads.
    ::pthread_setname_np(::pthread_self(), "keychain call");
    auto result = job(call->secret);
    {
      std::lock_guard held(call->mutex);
      call->result.emplace(std::move(result));
    }
    (void)::write(call->answered_write.get(), "!", 1);
  });
  if (failed) return not_started(*failed);

  switch (wait_for_answer(call->answered_read.get(), wait.stop, wait.bound)) {
    case Waited::answered:
      break;
    case Waited::no_answer:
      return std::unexpected(
          KeychainError{KeychainFailure::no_answer, "the keychain did not answer within " + shown(wait.bound)});
    case Waited::stopped:
      return std::unexpected(KeychainError{KeychainFailure::stopped, "the interrupt ended the wait for the keychain"});
  }
  std::lock_guard held(call->mutex);
  if constexpr (std::is_same_v<T, KeychainRead>) {
    if (take != nullptr && *call->result == KeychainRead::found) (*take)(call->secret);
  }
  base::wipe(call->secret);
  return std::move(*call->result);
}

}  // namespace

std::expected<void, KeychainError> BoundedKeychain::save(const KeychainItem& item, std::string_view secret) {
  auto job = [&inner = inner_, item](std::string& to_save) { return inner.save(item, to_save); };
  return bounded<void>(wait_, std::move(job), secret);
}

std::expected<KeychainRead, KeychainError> BoundedKeychain::load(const KeychainItem& item, const SecretReader& read) {
  auto job = [&inner = inner_, item](std::string& secret) {
    return inner.load(item, [&secret](std::string_view bytes) { append_secret(secret, bytes); });
  };
  return bounded<KeychainRead>(wait_, std::move(job), {}, &read);
}

std::expected<bool, KeychainError> BoundedKeychain::remove(const KeychainItem& item) {
  auto job = [&inner = inner_, item](std::string&) { return inner.remove(item); };
  return bounded<bool>(wait_, std::move(job));
}

}  // namespace quenlor::platform
