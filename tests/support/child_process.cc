// Children of the tests: fork, a pipe for the result, waitpid.
#include "support/child_process.h"

#include <cstdint>

#include <sys/wait.h>
#include <unistd.h>

// Runs a function in a forked child and brings its result back through a pipe, with the child's
// exit status as a second check. Starting and finishing are separate steps so that a test can act
// while the child runs. Each successful start needs its finish, which closes the pipe and reaps
// the child.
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
  // With the pid back at -1, a second finish returns INT32_MIN at once instead of waiting again.
  run.pid = -1;
  if (waited < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return INT32_MIN;
  return result;
}

int run_in_child(const std::function<int()>& body) {
  child_run run = start_in_child(body);
  return finish_child(run);
}

std::optional<std::string> run_in_child_for_text(const std::function<std::string()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    const std::string text = body();
    size_t sent = 0;
    while (sent < text.size()) {
      // A pipe may take only part of a long text, so the loop goes on from the bytes already sent.
      const ssize_t n = ::write(fds[1], text.data() + sent, text.size() - sent);
      if (n <= 0) ::_exit(1);
      sent += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(fds[1]);
  if (pid < 0) {
    ::close(fds[0]);
    return std::nullopt;
  }
  // The pipe is drained before waitpid: a child with more text than the pipe holds blocks in write
  // until someone reads, so waiting first would hang both processes.
  std::string text;
  char chunk[4096];
  ssize_t n;
  while ((n = ::read(fds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return std::nullopt;
  return text;
}
