#include "platform/runtime.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "manual_clock.h"
#include "platform/http_client.h"
#include "platform/runtime_clock.h"
#include "platform/runtime_mutex.h"
#include "platform/runtime_tcp.h"

namespace quenlor::platform {
namespace {

using namespace std::chrono_literals;

constexpr auto forever = std::chrono::hours(1);

class RuntimeTest : public ::testing::Test {
protected:
  std::unique_ptr<Runtime> runtime = std::move(Runtime::create().value());
};

// Sets its flag when dropped: shows that a task's frame was destroyed.
struct DropFlag {
  explicit DropFlag(bool& flag) : flag_(flag) {}
  ~DropFlag() { flag_ = true; }
  bool& flag_;
};

TEST_F(RuntimeTest, TasksReturnValuesAndPassOnExceptions) {
  auto add = [](int a, int b) -> Task<int> { co_return a + b; };
  auto twice = [&](int a) -> Task<int> { co_return co_await add(a, a); };
  EXPECT_EQ(runtime->run(twice(21)), 42);

  auto failing = []() -> Task<int> {
    throw std::runtime_error("broken");
    co_return 0;
  };
  EXPECT_THROW(runtime->run(failing()), std::runtime_error);
}

TEST_F(RuntimeTest, RaceKeepsTheFirstAndDropsTheOther) {
  bool loser_dropped = false;
  bool loser_went_on = false;
  auto slow = [&]() -> Task<std::string> {
    DropFlag flag(loser_dropped);
    co_await runtime->sleep(forever);
    loser_went_on = true;
    co_return "slow";
  };
  auto fast = [&]() -> Task<int> {
    co_await runtime->sleep(1ms);
    co_return 7;
  };
  auto outcome = runtime->run(race(slow(), fast()));
  ASSERT_EQ(outcome.index(), 1u);
  EXPECT_EQ(std::get<1>(outcome), 7);
  EXPECT_TRUE(loser_dropped);

  // The dropped timer's late completion resumes nobody.
  runtime->run(runtime->sleep(2ms));
  EXPECT_FALSE(loser_went_on);
}

TEST_F(RuntimeTest, RaceDoesNotStartTheSecondWhenTheFirstIsDoneAtOnce) {
  bool second_started = false;
  auto ready = []() -> Task<int> { co_return 1; };
  auto second = [&]() -> Task<void> {
    second_started = true;
    co_return;
  };
  EXPECT_EQ(runtime->run(race(ready(), second())).index(), 0u);
  EXPECT_FALSE(second_started);
}

TEST_F(RuntimeTest, JoinRunsBothAtOnceOnThisThread) {
  std::vector<std::string> events;
  // `a` waits for a lock that `b` holds until it ends, so `b` must run while `a` waits: run one
  // after the other, `a` would wait for ever. (Not two timers of different lengths: on a busy
  // machine the longer one can be armed late enough to expire first.)
  AsyncMutex held_by_b(*runtime);
  AsyncMutex::Guard b_holds = runtime->run(held_by_b.lock());
  auto a = [&]() -> Task<std::thread::id> {
    events.push_back("a starts");
    co_await held_by_b.lock();
    events.push_back("a ends");
    co_return std::this_thread::get_id();
  };
  auto b = [&]() -> Task<std::thread::id> {
    events.push_back("b starts");
    co_await runtime->sleep(1ms);
    events.push_back("b ends");
    b_holds.release();
    co_return std::this_thread::get_id();
  };
  auto [a_thread, b_thread] = runtime->run(join(a(), b()));
  EXPECT_EQ(events, (std::vector<std::string>{"a starts", "b starts", "b ends", "a ends"}));
  EXPECT_EQ(a_thread, std::this_thread::get_id());
  EXPECT_EQ(b_thread, std::this_thread::get_id());
}

TEST_F(RuntimeTest, InterruptSignalIsAnEventToAwait) {
  auto command = [&]() -> Task<std::string> {
    ::raise(SIGINT);  // the listener already exists: the first branch set it up
    co_await runtime->sleep(forever);
    co_return "finished";
  };
  auto outcome = runtime->run(race(runtime->interrupted(), command()));
  EXPECT_EQ(outcome.index(), 0u);
}

TEST_F(RuntimeTest, BlockingJobsRunOffTheLoop) {
  auto result = runtime->run(runtime->run_blocking([] { return std::this_thread::get_id(); }));
  ASSERT_TRUE(result.has_value());
  EXPECT_NE(*result, std::this_thread::get_id());
}

// A thread stuck in a lock wait must not keep the run from ending: the wait is abandoned on the
// interrupt, and the thread's late result is thrown away.
TEST_F(RuntimeTest, InterruptAbandonsABlockingLockWait) {
  char path[] = "/tmp/quenlor-runtime-lock-XXXXXX";
  int held = ::mkostemp(path, O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  int contender = ::open(path, O_RDWR | O_CLOEXEC);
  ASSERT_GE(contender, 0);

  std::promise<void> job_ended;
  std::atomic<bool> got_lock{false};
  auto wait_for_lock = [&] {
    ::kill(::getpid(), SIGINT);
    got_lock = ::flock(contender, LOCK_EX) == 0;
    job_ended.set_value();
    return 1;
  };
  auto outcome = runtime->run(race(runtime->interrupted(), runtime->run_blocking(wait_for_lock)));
  EXPECT_EQ(outcome.index(), 0u);
  EXPECT_FALSE(got_lock);  // the run ended while the thread still waited

  ::flock(held, LOCK_UN);
  job_ended.get_future().wait();
  EXPECT_TRUE(got_lock);
  runtime->run(runtime->sleep(1ms));  // the late completion reaches the loop and resumes nobody
  ::close(contender);
  ::close(held);
  ::unlink(path);
}

// A blocking job left behind may end after its runtime is gone, as when the program exits while
// a thread still waits for a lock: its completion then finds no loop and reaches nobody. The job
// is let go through the lock, which orders nothing between the threads for ThreadSanitizer, so
// that build sees an unguarded look at the gone loop as the race it is.
TEST(RuntimeLifetime, ABlockingJobEndingAfterItsRuntimeIsGoneReachesNobody) {
  char path[] = "/tmp/quenlor-runtime-lock-XXXXXX";
  const int held = ::mkostemp(path, O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  const int contender = ::open(path, O_RDWR | O_CLOEXEC);
  ASSERT_GE(contender, 0);
  ::unlink(path);

  // Set when the job's thread drops the job, which it does after posting its completion.
  struct SignalWhenDropped {
    std::shared_ptr<std::promise<void>> dropped = std::make_shared<std::promise<void>>();
    SignalWhenDropped() = default;
    SignalWhenDropped(SignalWhenDropped&&) = default;
    ~SignalWhenDropped() {
      if (dropped) dropped->set_value();
    }
  };
  SignalWhenDropped signal;
  std::future<void> job_dropped = signal.dropped->get_future();
  bool got_lock = false;
  {
    auto runtime = Runtime::create().value();
    auto wait_for_lock = [&got_lock, contender, signal = std::move(signal)] {
      got_lock = ::flock(contender, LOCK_EX) == 0;
    };
    const auto outcome = runtime->run(race(runtime->sleep(1ms), runtime->run_blocking(std::move(wait_for_lock))));
    EXPECT_EQ(outcome.index(), 0u);
  }
  ::flock(held, LOCK_UN);
  job_dropped.wait();
  EXPECT_TRUE(got_lock);
  ::close(contender);
  ::close(held);
}

// The number of threads of this process.
std::ptrdiff_t thread_count() { return std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}); }

// A pipe whose ends are closed with the holder.
struct TestPipe {
  TestPipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
  ~TestPipe() {
    ::close(ends[0]);
    ::close(ends[1]);
  }
  int read_end() const { return ends[0]; }
  int write_end() const { return ends[1]; }
  int ends[2] = {-1, -1};
};

TEST_F(RuntimeTest, ReadableWaitsForInputWhileTheLoopGoesOn) {
  TestPipe pipe;
  const int flags = ::fcntl(pipe.read_end(), F_GETFL);
  bool timer_ran = false;
  auto typist = [&]() -> Task<void> {
    co_await runtime->sleep(5ms);
    timer_ran = true;
    EXPECT_EQ(::write(pipe.write_end(), "y\n", 2), 2);
    co_await runtime->sleep(forever);
  };
  const auto outcome = runtime->run(race(runtime->readable(pipe.read_end()), typist()));
  EXPECT_EQ(outcome.index(), 0u);
  EXPECT_TRUE(timer_ran) << "the loop ran other work during the wait";
  EXPECT_EQ(::fcntl(pipe.read_end(), F_GETFL), flags) << "the descriptor's modes were changed";

  // The end of input counts as something to read, and so does a file.
  ::close(std::exchange(pipe.ends[1], -1));
  char byte[2];
  EXPECT_EQ(::read(pipe.read_end(), byte, 2), 2);
  runtime->run(runtime->readable(pipe.read_end()));
  char path[] = "/tmp/quenlor-runtime-file-XXXXXX";
  const int file = ::mkostemp(path, O_CLOEXEC);
  ::unlink(path);
  runtime->run(runtime->readable(file));
  ::close(file);
}

// The interrupt is heard while a prompt waits for its answer, and the dropped wait leaves no
// thread behind.
TEST_F(RuntimeTest, InterruptEndsAWaitForInput) {
  TestPipe pipe;
  // ThreadSanitizer starts a helper thread of its own with the process's first new thread, and
  // keeps it: one thread started and ended first puts it in the count taken here.
  std::thread([] {}).join();
  const std::ptrdiff_t threads = thread_count();
  auto prompt = [&]() -> Task<void> {
    ::raise(SIGINT);  // the listener already exists: the first branch set it up
    co_await runtime->readable(pipe.read_end());
  };
  const auto outcome = runtime->run(race(runtime->interrupted(), prompt()));
  EXPECT_EQ(outcome.index(), 0u);
  for (int i = 0; i < 10000 && thread_count() > threads; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_LE(thread_count(), threads) << "the wait's thread did not end";
}

TEST_F(RuntimeTest, MutexServesWaitersInOrder) {
  AsyncMutex mutex(*runtime);
  std::vector<std::string> order;
  auto use = [&](std::string name) -> Task<void> {
    auto guard = co_await mutex.lock();
    order.push_back(name + " in");
    co_await runtime->sleep(1ms);
    order.push_back(name + " out");
  };
  runtime->run(join(join(use("a"), use("b")), use("c")));
  EXPECT_EQ(order, (std::vector<std::string>{"a in", "a out", "b in", "b out", "c in", "c out"}));
  EXPECT_FALSE(mutex.locked());
}

TEST_F(RuntimeTest, MutexForgetsDroppedWaiters) {
  AsyncMutex mutex(*runtime);
  std::vector<std::string> order;
  auto scenario = [&]() -> Task<void> {
    auto held = co_await mutex.lock();
    auto waiter = [&](std::string name) -> Task<void> {
      auto guard = co_await mutex.lock();
      order.push_back(name);
    };
    // Dropped while it waits in the queue.
    co_await race(waiter("dropped while waiting"), runtime->sleep(1ms));
    // Dropped after the lock was handed to it but before it ran: the lock must pass on.
    auto release = [&]() -> Task<void> {
      co_await runtime->sleep(1ms);
      held.release();
    };
    co_await join(race(waiter("dropped after the hand-over"), release()), waiter("served"));
  };
  runtime->run(scenario());
  EXPECT_EQ(order, std::vector<std::string>{"served"});
  EXPECT_FALSE(mutex.locked());
}

TEST_F(RuntimeTest, LoopbackListenerServesAConnection) {
  auto listener = LoopbackListener::bind(*runtime);
  ASSERT_TRUE(listener.has_value()) << listener.error();
  ASSERT_NE(listener->port(), 0);

  auto serve_one = [&]() -> Task<std::string> {
    auto connection = co_await listener->accept();
    if (!connection) co_return "accept failed: " + connection.error();
    std::string received;
    char buffer[256];
    while (received.find("\r\n\r\n") == std::string::npos) {
      auto n = co_await connection->read_some(buffer);
      if (!n || *n == 0) co_return "read failed";
      received.append(buffer, *n);
    }
    auto written =
        co_await connection->write_all("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    if (!written) co_return "write failed";
    connection->shutdown_send();
    co_return received.substr(0, received.find("\r\n"));
  };
  auto client = HttpClient::create(*runtime).value();
  std::string url = "http://127.0.0.1:" + std::to_string(listener->port()) + "/oauth/callback?state=s";
  auto [request_line, answer] = runtime->run(join(serve_one(), client.send(HttpRequest("GET", url))));
  EXPECT_EQ(request_line, "GET /oauth/callback?state=s HTTP/1.1");
  ASSERT_TRUE(answer.has_value()) << answer.error().text;
  EXPECT_EQ(answer->body, "ok");
}

// A read dropped by a time-out must not land in the dropped task's buffer when bytes come later;
// the connection stays usable.
TEST_F(RuntimeTest, DroppedReadLeavesTheConnectionUsable) {
  auto listener = LoopbackListener::bind(*runtime).value();
  int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(listener.port());
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  auto connection = runtime->run(listener.accept()).value();

  auto read_into_own_buffer = [&]() -> Task<std::size_t> {
    std::vector<char> buffer(64);
    co_return (co_await connection.read_some(buffer)).value_or(0);
  };
  EXPECT_EQ(runtime->run(race(read_into_own_buffer(), runtime->sleep(1ms))).index(), 1u);

  ASSERT_EQ(::write(client, "late", 4), 4);
  runtime->run(runtime->sleep(5ms));  // the loop sees the bytes arrive
  std::vector<char> buffer(64);
  auto n = runtime->run(connection.read_some(buffer));
  ASSERT_TRUE(n.has_value());
  EXPECT_EQ(std::string(buffer.data(), *n), "late");
  ::close(client);
}

TEST_F(RuntimeTest, LoopbackListenerReportsAPortInUse) {
  auto first = LoopbackListener::bind(*runtime);
  ASSERT_TRUE(first.has_value());
  auto second = LoopbackListener::bind(*runtime, first->port());
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), "Address already in use");
}

TEST(ClockTest, UnixSecondsAreWholeAndNeverBeforeTheEpoch) {
  test::ManualClock clock(std::chrono::system_clock::time_point(std::chrono::milliseconds(1'700'000'000'999)));
  EXPECT_EQ(unix_seconds(clock), 1'700'000'000u);
  clock.set_wall(std::chrono::system_clock::time_point(-std::chrono::seconds(5)));
  EXPECT_EQ(unix_seconds(clock), 0u);
}

}  // namespace
}  // namespace quenlor::platform
