// The 32-bit node addresses of an index file reach 2 GiB: a split that would place a node past
// that is refused before anything is written, and the keys already there stay as they were.
#include "index_fixture.h"

#include <cstdint>

#include <sys/stat.h>

namespace {

using IndexLimitTest = IndexTest;

// The first `count` bytes of a file that may be large and sparse.
std::vector<uint8_t> head_bytes(const std::string& path, size_t count) {
  std::vector<uint8_t> head(count);
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0 || ::pread(fd, head.data(), count, 0) != ssize_t(count)) head.clear();
  if (fd >= 0) ::close(fd);
  return head;
}

TEST_F(IndexLimitTest, SplitPastTwoGibIsRefusedAndWritesNothing) {
  descriptors d;
  d.key({{'l', 0, 0}}, 2);  // capacity 4: the fifth entry splits the root leaf
  ASSERT_EQ(create_index("a.d03", d), 0);
  std::vector<int32_t> addresses;
  for (int32_t v : {10, 20, 30, 40}) addresses.push_back(add(0, 0, v));
  ASSERT_EQ(rec_close_index_file(file, 0, session), 0);

  struct limit_case {
    int64_t size;  // the index file's size before the insert (zeros after the nodes)
    int result;
  };
  // A root leaf split adds two nodes of 51 bytes; the last must end at or before 2^31 - 1.
  const limit_case cases[] = {
      {int64_t(INT32_MAX) - 101, REC_E_INDEX_FULL},
      {int64_t(INT32_MAX) - 51, REC_E_INDEX_FULL},
      {int64_t(INT32_MAX) - 102, 0},
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> before = head_bytes(path("a.d03"), 1062 + 51);
    cut_file(path("a.d03"), 1062 + 51);
    cut_file(path("a.d03"), long(c.size));
    char flags[] = "y";
    ASSERT_EQ(rec_open_index_file(file, path("a.d03").c_str(), flags, session), 0);
    std::vector<uint8_t> body = int_record(50);
    int32_t address = append(body);
    EXPECT_EQ(rec_insert_key(file, 0, 0, body.data(), address, session), c.result);
    for (size_t i = 0; i < addresses.size(); ++i) {
      std::vector<uint8_t> key = le32(int32_t(10 * (i + 1)));
      int32_t at = 0;
      EXPECT_EQ(rec_find_key(file, 0, 0, key.data(), &at, session), 0);
      EXPECT_EQ(at, addresses[i]);
    }
    ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path("a.d03").c_str(), &st), 0);
    if (c.result < 0) {
      EXPECT_EQ(st.st_size, c.size) << "nothing written";
      EXPECT_EQ(head_bytes(path("a.d03"), before.size()), before)
          << "header table and root leaf unchanged";
    } else {
      EXPECT_EQ(st.st_size, c.size + 102) << "right leaf and new root appended";
    }
  }
}

}  // namespace
