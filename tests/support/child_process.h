// Functions run in forked child processes, for tests of what two processes do to one file: the
// child runs the function, hands the int it returns back through a pipe and ends with _exit, so
// it never returns into the test runner.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <sys/types.h>

struct child_run {
  pid_t pid = -1;
  int from_child = -1;  // read end of the pipe the child's result comes through
};

// Starts body in a forked child (pid -1 when no pipe or process could be made).
child_run start_in_child(const std::function<int()>& body);
// Waits for the child: the int body returned, or INT32_MIN when the child did not finish normally.
int finish_child(child_run& run);
// Both: runs body in a child and waits for it.
int run_in_child(const std::function<int()>& body);
// Runs body in a child and waits for it: the text body returned (of any length), or nothing when
// the child did not finish normally.
std::optional<std::string> run_in_child_for_text(const std::function<std::string()>& body);
