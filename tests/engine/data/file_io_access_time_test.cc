// The file layer's opens: reads of a file this process owns leave its access time as it was, so
// that a read after a write costs no inode write. The open asks for that with O_NOATIME on the
// descriptor, which the test reads back from the system; where the mount updates access times
// at all (a plain read moves them), it also checks that a read through the layer does not.
#include <dirent.h>
#include <sys/stat.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "engine_fixture.h"

namespace {

using FileIoAccessTimeTest = EngineTest;

// The status flags of this process's one descriptor open on path (by /proc/self/fd), or -1 when
// none or more than one is.
long open_flags_of(const std::string& path) {
  char real[PATH_MAX];
  if (::realpath(path.c_str(), real) == nullptr) return -1;
  DIR* dir = ::opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  long flags = -1;
  int found = 0;
  while (const dirent* e = ::readdir(dir)) {
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    char target[PATH_MAX];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) continue;
    target[n] = '\0';
    if (std::string(target) != real) continue;
    std::ifstream info(std::string("/proc/self/fdinfo/") + e->d_name);
    std::string word;
    while (info >> word) {
      if (word != "flags:") continue;
      std::string octal;
      info >> octal;
      flags = std::strtol(octal.c_str(), nullptr, 8);
      ++found;
      break;
    }
  }
  ::closedir(dir);
  return found == 1 ? flags : -1;
}

// Sets the access time of path to a fixed time older than its last change: with relative
// access times the next plain read sets it to now.
void set_old_access_time(const std::string& path) {
  const timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

time_t access_time(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_atim.tv_sec : -1;
}

TEST_F(FileIoAccessTimeTest, ReadsLeaveTheAccessTimeAlone) {
  const std::string p = path("f");
  int h = rec_io_open(p.c_str(), REC_IO_READ_WRITE | REC_IO_CREATE, REC_IO_DENY_NONE);
  ASSERT_GE(h, 0);
  const std::vector<uint8_t> bytes = pattern_body(100, 3);
  ASSERT_EQ(rec_io_write(h, bytes.data(), 100), 100);
  ASSERT_EQ(rec_io_close(h), 0);

  // Does this mount move access times on a plain read? (noatime mounts never do.)
  set_old_access_time(p);
  {
    const int fd = ::open(p.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char byte = 0;
    ASSERT_EQ(::read(fd, &byte, 1), 1);
    ::close(fd);
  }
  const bool mount_moves_access_times = access_time(p) != 1000000000;
  if (!mount_moves_access_times)
    std::printf("note: this mount keeps access times; only the open's flags are checked\n");

  for (const int access : {REC_IO_READ_ONLY, REC_IO_READ_WRITE}) {
    SCOPED_TRACE(access);
    set_old_access_time(p);
    h = rec_io_open(p.c_str(), access, REC_IO_DENY_NONE);
    ASSERT_GE(h, 0);
    const long flags = open_flags_of(p);
    ASSERT_NE(flags, -1);
    EXPECT_NE(flags & O_NOATIME, 0);
    std::vector<uint8_t> back(100);
    ASSERT_EQ(rec_io_read(h, back.data(), 100), 100);
    EXPECT_EQ(back, bytes);
    ASSERT_EQ(rec_io_close(h), 0);
    if (mount_moves_access_times) {
      EXPECT_EQ(access_time(p), 1000000000);
    }
  }
}

}  // namespace
