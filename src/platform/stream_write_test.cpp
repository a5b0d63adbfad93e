// Writes to a stream that a reader may leave full: all of it goes out while someone reads; a
// write to a full pipe is left when the stop is raised, and one that must not wait takes only
// what fits. The pipe's own modes are never changed.

#include "platform/stream_write.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace quenlor::platform {
namespace {

class Pipe {
public:
  Pipe() { EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0); }
  ~Pipe() {
    for (const int fd : ends_) {
      if (fd >= 0) ::close(fd);
    }
  }
  void close_write() {
    ::close(ends_[1]);
    ends_[1] = -1;
  }
  void close_read() {
    ::close(ends_[0]);
    ends_[0] = -1;
  }
  int read_end() const { return ends_[0]; }
  int write_end() const { return ends_[1]; }
  std::size_t queued() const {
    int queued = 0;
    ::ioctl(ends_[0], FIONREAD, &queued);
    return static_cast<std::size_t>(queued);
  }
  std::size_t capacity() const { return static_cast<std::size_t>(::fcntl(ends_[1], F_GETPIPE_SZ)); }
  void raise() { EXPECT_EQ(::write(ends_[1], "!", 1), 1); }

private:
  int ends_[2] = {-1, -1};
};

TEST(StreamWrite, AllOfItGoesOutWhileSomeoneReads) {
  Pipe stream;
  const std::string text(1 << 20, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[8192];
    for (ssize_t n; (n = ::read(stream.read_end(), buffer, sizeof buffer)) > 0;) received.append(buffer, static_cast<std::size_t>(n));
  });
  EXPECT_EQ(write_unless_stopped(stream.write_end(), text, StopSignal{}), StreamWrite::written);
  EXPECT_EQ(::fcntl(stream.write_end(), F_GETFL) & O_NONBLOCK, 0);
  stream.close_write();
  reader.join();
  EXPECT_EQ(received, text);
}

TEST(StreamWrite, AWriteToAPipeNobodyReadsIsLeftWhenTheStopIsRaised) {
  Pipe stream;
  Pipe stop;
  const std::string text(4 * stream.capacity(), 'x');
  // The write runs on a thread of its own: one that is not left would otherwise hang the test.
  std::promise<std::expected<StreamWrite, IoError>> result;
  std::thread writer([&] { result.set_value(write_unless_stopped(stream.write_end(), text, StopSignal(stop.read_end()))); });
  while (stream.queued() < stream.capacity()) std::this_thread::yield();  // the write waits now
  stop.raise();
  auto ended = result.get_future();
  const bool left = ended.wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  EXPECT_TRUE(left) << "the write waited for a reader";
  EXPECT_EQ(stream.queued(), stream.capacity());
  if (!left) stream.close_read();  // the write fails then, and its thread ends
  writer.join();
  EXPECT_EQ(ended.get(), StreamWrite::stopped);
  EXPECT_EQ(::fcntl(stream.write_end(), F_GETFL) & O_NONBLOCK, 0) << "the stream's mode is its own";

  // Once the stop is raised, nothing more is written, even where there is room.
  Pipe roomy;
  EXPECT_EQ(write_unless_stopped(roomy.write_end(), "late", StopSignal(stop.read_end())), StreamWrite::stopped);
  EXPECT_EQ(roomy.queued(), 0u);
}

TEST(StreamWrite, TheLastWordsTakeOnlyWhatFitsWithoutWaiting) {
  Pipe stream;
  const std::string text(stream.capacity() + 100, 'x');
  write_without_waiting(stream.write_end(), text);  // returns although 100 bytes can't go
  EXPECT_EQ(stream.queued(), stream.capacity());
  write_without_waiting(stream.write_end(), "Stopped.\n");
  EXPECT_EQ(stream.queued(), stream.capacity());

  Pipe empty;
  write_without_waiting(empty.write_end(), "Stopped.\n");
  EXPECT_EQ(empty.queued(), 9u);
}

}  // namespace
}  // namespace quenlor::platform
