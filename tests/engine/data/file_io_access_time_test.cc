// The file layer's opens: reads of a file this process owns leave its access time as it was, so
// that a read after a write costs no inode write.
#include <sys/stat.h>

#include "engine_fixture.h"

namespace {

using FileIoAccessTimeTest = EngineTest;

TEST_F(FileIoAccessTimeTest, ReadsLeaveTheAccessTimeAlone) {
  const std::string p = path("f");
  int h = rec_io_open(p.c_str(), REC_IO_READ_WRITE | REC_IO_CREATE, REC_IO_DENY_NONE);
  ASSERT_GE(h, 0);
  const std::vector<uint8_t> bytes = pattern_body(100, 3);
  ASSERT_EQ(rec_io_write(h, bytes.data(), 100), 100);
  ASSERT_EQ(rec_io_close(h), 0);
  // An access time older than the last change: with relative access times a plain read would
  // set it to now.
  const timespec times[2] = {{1000000000, 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);

  for (const int access : {REC_IO_READ_ONLY, REC_IO_READ_WRITE}) {
    h = rec_io_open(p.c_str(), access, REC_IO_DENY_NONE);
    ASSERT_GE(h, 0);
    std::vector<uint8_t> back(100);
    ASSERT_EQ(rec_io_read(h, back.data(), 100), 100);
    EXPECT_EQ(back, bytes);
    ASSERT_EQ(rec_io_close(h), 0);
    struct stat st;
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    EXPECT_EQ(st.st_atim.tv_sec, 1000000000) << "access " << access;
  }
}

}  // namespace
