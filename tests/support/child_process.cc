// Children of the tests: fork, a pipe for the result, waitpid.
#include "support/child_process.h"

#include <cstdint>

#include <sys/wait.h>
#include <unistd.h>

child_run start_in_child(const std::function<int()>& body) {
  child_run run;
  int fds[2];
  if (::pipe(fds) != 0) return run;
  run.pid = ::fork();
  if (run.pid == 0) {
    ::close(fds[0]);
    int result = body();
    ssize_t written = ::write(fds[1], &result, sizeof result);
    ::_exit(written == sizeof result ? 0 : 1);
  }
  ::close(fds[1]);
  if (run.pid < 0) {
    ::close(fds[0]);
    return run;
  }
  run.from_child = fds[0];
  return run;
}

int finish_child(child_run& run) {
  if (run.pid < 0) return INT32_MIN;
  int result = INT32_MIN;
  if (::read(run.from_child, &result, sizeof result) != sizeof result) result = INT32_MIN;
  ::close(run.from_child);
  run.from_child = -1;
  int status = 0;
  pid_t waited = ::waitpid(run.pid, &status, 0);
  run.pid = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return INT32_MIN;
  return result;
}

int run_in_child(const std::function<int()>& body) {
  child_run run = start_in_child(body);
  return finish_child(run);
}
