// A library preloaded (LD_PRELOAD) into a program under test to make its renames and links fail
// on cue, as a full or read-only file system would, at any step of a sequence of them. The calls
// of rename and link are counted together, in the order the program makes them:
//   OBJDB_TEST_FAIL_CALL=N      the N-th call fails; "N+" makes it and every later call fail
//   OBJDB_TEST_FAIL_ERRNO=E     the errno of a failing call (a number; EIO when unset)
//   OBJDB_TEST_CALL_LOG=PATH    each call appends a line to PATH: its name and its target
// A call that does not fail is passed on to the C library.
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

long calls = 0;

// Counts the call; true when it is to fail (errno is then set).
bool fails_now(const char* name, const char* target) {
  const long n = ++calls;
  if (const char* log = std::getenv("OBJDB_TEST_CALL_LOG")) {
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd >= 0) {
      char line[4200];
      const int length = std::snprintf(line, sizeof line, "%s %s\n", name, target);
      if (length > 0) {
        const ssize_t written = ::write(fd, line, static_cast<size_t>(length));
        (void)written;  // a log line lost shows as a count that differs
      }
      ::close(fd);
    }
  }
  const char* cue = std::getenv("OBJDB_TEST_FAIL_CALL");
  if (cue == nullptr || *cue == '\0') return false;
  char* end = nullptr;
  const long at = std::strtol(cue, &end, 10);
  const bool onwards = end != nullptr && *end == '+';
  if (!(n == at || (onwards && n > at))) return false;
  const char* code = std::getenv("OBJDB_TEST_FAIL_ERRNO");
  errno = code != nullptr && *code != '\0' ? std::atoi(code) : EIO;
  return true;
}

template <typename F>
F next_of(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int rename(const char* from, const char* to) {
  if (fails_now("rename", to)) return -1;
  static auto real = next_of<int (*)(const char*, const char*)>("rename");
  return real(from, to);
}

extern "C" int link(const char* from, const char* to) {
  if (fails_now("link", to)) return -1;
  static auto real = next_of<int (*)(const char*, const char*)>("link");
  return real(from, to);
}
