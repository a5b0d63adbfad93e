#pragma once
// Forked children for the tests of what two processes do at once.

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace quenlor::test {

// Runs `body` in a child process, which ends with its result.
inline pid_t run_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  return pid;
}

// The wait status of the child `pid`, once it has ended.
inline int wait_for(pid_t pid) {
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace quenlor::test
