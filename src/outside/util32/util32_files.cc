// File existence and whole-file copy. The copy goes to a temporary file in the target's
// directory and is renamed onto the target only when every byte was written, so a failed copy
// leaves the old target as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util32.h"

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr size_t kPathMax = 4096;

// Writes all count bytes, retrying short writes; false on an error.
bool write_all(int fd, const char* bytes, size_t count) {
  while (count > 0) {
    ssize_t done = ::write(fd, bytes, count);
    if (done < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes += done;
    count -= static_cast<size_t>(done);
  }
  return true;
}

// Copies everything from in to out; false on a read or write error.
bool copy_stream(int in, int out) {
  char chunk[kCopyChunk];
  for (;;) {
    ssize_t got = ::read(in, chunk, sizeof chunk);
    if (got < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (got == 0) return true;
    if (!write_all(out, chunk, static_cast<size_t>(got))) return false;
  }
}

}  // namespace

int ffile_exists(const char* path) {
  if (path == nullptr || path[0] == '\0') return 0;
  struct stat info;
  if (::stat(path, &info) != 0) return 0;
  return S_ISDIR(info.st_mode) ? 0 : 1;
}

int compiler_copy_file(const char* from, const char* to) {
  if (from == nullptr || to == nullptr || from[0] == '\0' || to[0] == '\0') {
    return UTIL32_COPY_FAILED;
  }
  char temp_path[kPathMax];
  int n = std::snprintf(temp_path, sizeof temp_path, "%s.cpyXXXXXX", to);
  if (n < 0 || static_cast<size_t>(n) >= sizeof temp_path) return UTIL32_COPY_FAILED;

  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return UTIL32_COPY_FAILED;
  struct stat info;
  if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(in);
    return UTIL32_COPY_FAILED;
  }
  int out = ::mkstemp(temp_path);
  if (out < 0) {
    ::close(in);
    return UTIL32_COPY_FAILED;
  }
  // mkstemp makes the file private; give the copy the permissions of a newly created file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  bool ok = ::fchmod(out, 0666 & ~mask) == 0 && copy_stream(in, out);
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(temp_path, to) != 0) ok = false;
  if (!ok) {
    ::unlink(temp_path);
    return UTIL32_COPY_FAILED;
  }
  return UTIL32_COPY_DONE;
}
