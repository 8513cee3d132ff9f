// Benchmark: a loop of `objdb set` commands on a large object file against the same number of
// library calls in one process. Each command starts the tool, opens the object file, rewrites
// one existing attribute and closes without compaction (until a quarter of the records are
// deleted), so a loop of commands should cost about what the calls cost plus the start of a
// process each. Prints both times and their ratio; not run by the tests.
//
//   bench_tool_set_loop [--objects N] [--sets N] [--dir DIR] [--tool PATH]
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "objdb/objdb.h"

namespace {

struct options {
  int objects = 50000;
  int sets = 1000;
  std::string dir = "/tmp";
  std::string tool;
};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Builds objfile with n objects, each with a number attribute "flow" and a text "tag".
bool build(const std::string& objfile, int n) {
  if (!_qe_ld_3() || !_qe_ld_22(objfile.c_str())) return false;
  for (int i = 0; i < n; ++i) {
    const std::string name = "obj-" + std::to_string(i);
    if (!_qe_ld_20(objfile.c_str(), name.c_str(), "") ||
        !_qe_ld_16(objfile.c_str(), name.c_str(), "flow", i) ||
        !_qe_ld_17(objfile.c_str(), name.c_str(), "tag", "t"))
      return false;
  }
  bool ok = _qe_ld_34(objfile.c_str()) != 0;
  _qe_ld_4();
  return ok;
}

// Runs the tool with args, its output dropped: its exit status. posix_spawn, so that the
// benchmark's own memory is not copied for each command.
int run_tool(const std::string& tool, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(tool.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  int rc = posix_spawn(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

int main(int argc, char** argv) {
  options o;
#ifdef OBJDB_BENCH_TOOL_PATH
  o.tool = OBJDB_BENCH_TOOL_PATH;
#endif
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--objects") o.objects = std::atoi(argv[i + 1]);
    if (a == "--sets") o.sets = std::atoi(argv[i + 1]);
    if (a == "--dir") o.dir = argv[i + 1];
    if (a == "--tool") o.tool = argv[i + 1];
  }
  if (o.tool.empty()) {
    std::fprintf(stderr, "bench_tool_set_loop: give the objdb tool with --tool PATH\n");
    return 2;
  }
  const std::string objfile = o.dir + "/bench-set-loop-" + std::to_string(::getpid());
  std::printf("building %d objects ...\n", o.objects);
  std::fflush(stdout);
  if (!build(objfile, o.objects)) {
    std::fprintf(stderr, "bench_tool_set_loop: building the object file failed (%d)\n",
                 _qe_ld_55());
    return 1;
  }

  // The library: one process, the object file opened once, one call per change.
  auto start = std::chrono::steady_clock::now();
  if (!_qe_ld_3() || !_qe_ld_32(objfile.c_str())) return 1;
  for (int i = 0; i < o.sets; ++i) {
    const std::string name = "obj-" + std::to_string((i * 7919) % o.objects);
    if (!_qe_ld_16(objfile.c_str(), name.c_str(), "flow", -i)) return 1;
  }
  _qe_ld_33(objfile.c_str());
  _qe_ld_4();
  const double library = seconds_since(start);

  // The tool: one command per change.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < o.sets; ++i) {
    const std::string name = "obj-" + std::to_string((i * 104729) % o.objects);
    if (run_tool(o.tool, {"set", objfile, name, "flow", std::to_string(i)}) != 0) {
      std::fprintf(stderr, "bench_tool_set_loop: objdb set failed at %d\n", i);
      return 1;
    }
  }
  const double tool = seconds_since(start);

  // A process that starts and ends the library without touching a file, for scale.
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < o.sets; ++i) run_tool(o.tool, {"--version"});
  const double starts = seconds_since(start);

  std::printf("%d sets on %d objects\n", o.sets, o.objects);
  std::printf("  library calls (one process): %8.3f s  %8.1f us a call\n", library,
              library * 1e6 / o.sets);
  std::printf("  objdb set commands:          %8.3f s  %8.1f us a command\n", tool,
              tool * 1e6 / o.sets);
  std::printf("  objdb --version (start only):%8.3f s  %8.1f us a command\n", starts,
              starts * 1e6 / o.sets);
  std::printf("  commands / calls: %.1f; commands less process starts / calls: %.1f\n",
              tool / library, (tool - starts) / library);
  for (int part = 1; part <= 5; ++part)
    std::remove((objfile + ".d0" + std::to_string(part)).c_str());
  return 0;
}
