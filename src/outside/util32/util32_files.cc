// File existence and whole-file copy. The copy goes to a temporary file in the target's
// directory and is renamed onto the target only when every byte was written, so a failed copy
// leaves the old target as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "util32.h"

namespace {

constexpr size_t kCopyChunk = 64 * 1024;
constexpr size_t kPathMax = 4096;
constexpr int kTemporaryAttempts = 100;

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

// Creates a new file beside target, named target + ".cpy" + process id + attempt, with the
// permissions of any newly created file (0666 less the umask); its descriptor, or -1.
int create_temporary(const char* target, char* path, size_t path_size) {
  for (int attempt = 0; attempt < kTemporaryAttempts; ++attempt) {
    int n = std::snprintf(path, path_size, "%s.cpy%ld-%d", target, static_cast<long>(::getpid()),
                          attempt);
    if (n < 0 || static_cast<size_t>(n) >= path_size) return -1;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return -1;
    // The name is taken (a leftover of an earlier copy): try the next one.
  }
  return -1;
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
  int in = ::open(from, O_RDONLY | O_CLOEXEC);
  if (in < 0) return UTIL32_COPY_FAILED;
  struct stat info;
  if (::fstat(in, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(in);
    return UTIL32_COPY_FAILED;
  }
  char temp_path[kPathMax];
  int out = create_temporary(to, temp_path, sizeof temp_path);
  if (out < 0) {
    ::close(in);
    return UTIL32_COPY_FAILED;
  }
  bool ok = copy_stream(in, out);
  ::close(in);
  if (::close(out) != 0) ok = false;
  if (ok && ::rename(temp_path, to) != 0) ok = false;
  if (!ok) {
    ::unlink(temp_path);
    return UTIL32_COPY_FAILED;
  }
  return UTIL32_COPY_DONE;
}
