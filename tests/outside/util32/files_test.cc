// File existence and whole-file copy: binary contents byte for byte, large files, replacing a
// longer target, and failures that leave the target as it was and no temporary file behind.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/scratch_dir.h"
#include "support/test_files.h"
#include "util32.h"

namespace {

// Counts files and directories alike, without "." and "..", which the iterator skips. Comparing
// the count with the number of files a test made reveals a temporary file under whatever name.
size_t entries_in(const std::string& dir) {
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    (void)entry;
    ++count;
  }
  return count;
}

// Bytes of every value, zeros and newlines included, in a pattern that repeats rarely.
std::string pattern_bytes(size_t size) {
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (size_t i = 0; i < size; ++i) {
    // A linear congruential step that wraps at 32 bits. The fixed start value gives the same bytes
    // on every run.
    state = state * 1103515245u + 12345u;
    // Takes the top byte, because the low bits of such a generator repeat after very few steps.
    bytes[i] = static_cast<char>(state >> 24);
  }
  return bytes;
}

TEST(FileExists, Cases) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  write_file(dir + "/present.d01", "x");
  write_file(dir + "/empty.d02", "");
  const struct {
    std::string path;
    int exists;
  } cases[] = {
      {dir + "/present.d01", 1},
      {dir + "/empty.d02", 1},  // an empty file exists
      {dir + "/missing.d01", 0},
      {dir, 0},  // a directory is not a file
      {"", 0},
  };
  // Compares truth values, so any non-zero result counts as "exists".
  for (const auto& c : cases) EXPECT_EQ(ffile_exists(c.path.c_str()) != 0, c.exists != 0) << c.path;
  EXPECT_EQ(ffile_exists(nullptr), 0);
}

TEST(CopyFile, CopiesBinaryContentsOverALongerTarget) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  std::string from = dir + "/a.d01", to = dir + "/a.bk1";
  // The explicit length of 17 is needed: the first byte is zero, so a string built from the
  // pointer alone would be empty. Keep it in step with the literal when changing that.
  std::string contents("\0\r\n\x1a\xff binary\n\0end", 17);
  write_file(from, contents);
  write_file(to, std::string(5000, 'o'));  // longer than the source: must not survive
  EXPECT_EQ(compiler_copy_file(from.c_str(), to.c_str()), UTIL32_COPY_DONE);
  EXPECT_EQ(read_file(to), contents);
  EXPECT_EQ(read_file(from), contents);
  EXPECT_EQ(entries_in(dir), 2u);  // no temporary file left
}

TEST(CopyFile, CopiesLargeAndEmptyFiles) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  // 65536 and 65537 lie on both sides of 64 KiB, and the last size, 25165827 bytes, is 24 MiB plus
  // an odd rest. The sizes grow, and from the second round on the copy replaces the shorter target
  // of the round before.
  const size_t sizes[] = {0, 1, 65536, 65537, 24u * 1024 * 1024 + 3};
  for (size_t size : sizes) {
    std::string from = dir + "/src", to = dir + "/dst";
    std::string contents = pattern_bytes(size);
    write_file(from, contents);
    ASSERT_EQ(compiler_copy_file(from.c_str(), to.c_str()), UTIL32_COPY_DONE) << size;
    EXPECT_EQ(std::filesystem::file_size(to), size);
    // Compared inside EXPECT_TRUE so that a mismatch does not print megabytes of binary data.
    EXPECT_TRUE(read_file(to) == contents) << "contents differ at size " << size;
  }
}

TEST(CopyFile, CopyOntoItselfKeepsTheContents) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  std::string path = dir + "/same";
  write_file(path, "keep me");
  // Emptying the target before reading the source would lose the contents here, as both are the
  // same file.
  EXPECT_EQ(compiler_copy_file(path.c_str(), path.c_str()), UTIL32_COPY_DONE);
  EXPECT_EQ(read_file(path), "keep me");
}

TEST(CopyFile, CopyGetsTheUsualPermissionsOfANewFile) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  std::string from = dir + "/src", to = dir + "/dst";
  write_file(from, "x");
  ASSERT_EQ(compiler_copy_file(from.c_str(), to.c_str()), UTIL32_COPY_DONE);
  // The mask can only be read by setting it, so it is set to 0 and put back at once. With a mask
  // of 022 the expected mode is 0644.
  mode_t mask = umask(0);
  umask(mask);
  struct stat info;
  ASSERT_EQ(stat(to.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
}

TEST(CopyFile, FailuresLeaveTheTargetAndNoTemporaryFile) {
  scratch_dir scratch{"util32"};
  std::string dir = scratch.str();
  std::string source = dir + "/src", target = dir + "/dst";
  write_file(source, "new");
  write_file(target, "old");
  // Kept in a named string because the table stores bare c_str() pointers, which must stay valid
  // through the loop.
  const std::string missing = dir + "/missing";
  const struct {
    const char* from;
    const char* to;
    const char* why;
  } cases[] = {
      {missing.c_str(), target.c_str(), "source missing"},
      {dir.c_str(), target.c_str(), "source is a directory"},
      {"", target.c_str(), "empty source"},
      {nullptr, target.c_str(), "null source"},
      {source.c_str(), nullptr, "null target"},
      {source.c_str(), "", "empty target"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compiler_copy_file(c.from, c.to), UTIL32_COPY_FAILED) << c.why;
    EXPECT_EQ(read_file(target), "old") << c.why;
  }
  EXPECT_EQ(compiler_copy_file(source.c_str(), (dir + "/no/such/dir/dst").c_str()),
            UTIL32_COPY_FAILED);
  // Only the source and the target remain, so no failed call left a temporary file or created the
  // missing one.
  EXPECT_EQ(entries_in(dir), 2u);
}

}  // namespace
