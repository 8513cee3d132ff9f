// Fixture of the command-line tool's tests: runs the built objdb binary as a user would, in a
// scratch directory of its own per test, and gives back its exit status and what it wrote to
// standard output and standard error (through pipes, so standard error is no terminal), or
// everything it wrote to a terminal (through a pseudo-terminal).
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/scratch_test.h"
#include "support/test_files.h"

struct cli_result {
  int status;  // exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

struct CliTest : ScratchTest {
  CliTest() : ScratchTest("cli") {}

  static std::string example_text() {
    return std::string(OBJDB_SOURCE_DIR) + "/examples/plant.txt";
  }

  // The helpers of support/test_files.h on names inside the scratch directory.
  void write_file(const std::string& name, const std::string& text) const {
    ::write_file(path(name), text);
  }
  std::string read_file(const std::string& name) const { return ::read_file(path(name)); }
  bool exists(const std::string& name) const { return path_exists(path(name)); }

  // Runs objdb with args in the scratch directory; input goes to its standard input.
  cli_result run(const std::vector<std::string>& args, const std::string& input = "") const {
    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (::pipe(in_pipe) != 0 || ::pipe(out_pipe) != 0 || ::pipe(err_pipe) != 0) return {-1, "", ""};
    pid_t child = ::fork();
    if (child == 0) {
      ::dup2(in_pipe[0], 0);
      ::dup2(out_pipe[1], 1);
      ::dup2(err_pipe[1], 2);
      for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
        ::close(fd);
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      exec(args);
    }
    ::close(in_pipe[0]);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (!input.empty()) {
      ssize_t written = ::write(in_pipe[1], input.data(), input.size());
      (void)written;
    }
    ::close(in_pipe[1]);
    cli_result result{-1, "", ""};
    collect({out_pipe[0], err_pipe[0]}, {&result.out, &result.err});
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    result.status = wait_for(child);
    return result;
  }

  // Runs objdb with args on a pseudo-terminal (standard output and error both the terminal).
  cli_result run_on_terminal(const std::vector<std::string>& args) const {
    int master = -1;
    pid_t child = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (child < 0) return {-1, "", ""};
    if (child == 0) {
      if (::chdir(dir.c_str()) != 0) ::_exit(126);
      exec(args);
    }
    cli_result result{-1, "", ""};
    collect({master}, {&result.out});
    ::close(master);
    result.status = wait_for(child);
    return result;
  }

 private:
  [[noreturn]] static void exec(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(OBJDB_TOOL_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(OBJDB_TOOL_PATH, argv.data());
    ::_exit(127);
  }

  // Reads every descriptor until it ends (a terminal ends with EIO when the child is gone); the
  // caller closes them.
  static void collect(std::vector<int> fds, std::vector<std::string*> into) {
    size_t open = fds.size();
    while (open > 0) {
      std::vector<pollfd> polls;
      for (int fd : fds) polls.push_back({fd, POLLIN, 0});
      if (::poll(polls.data(), polls.size(), 30000) <= 0) break;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] < 0 || polls[i].revents == 0) continue;
        char chunk[4096];
        ssize_t n = ::read(fds[i], chunk, sizeof chunk);
        if (n > 0) {
          into[i]->append(chunk, static_cast<size_t>(n));
        } else {
          fds[i] = -1;
          open -= 1;
        }
      }
      std::vector<int> still;
      std::vector<std::string*> still_into;
      for (size_t i = 0; i < fds.size(); ++i) {
        if (fds[i] >= 0) {
          still.push_back(fds[i]);
          still_into.push_back(into[i]);
        }
      }
      fds = still;
      into = still_into;
    }
  }

  static int wait_for(pid_t child) {
    int status = 0;
    if (::waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// Lines of a text, without their newlines.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}
