// Whole-file helpers of the tests, on the plain system calls.
#include "support/test_files.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Moves whole files between disk and memory for tests and builds little-endian bytes to patch into
// them. Reading gathers chunks until read returns 0 or an error, so a missing file and an empty
// one both give an empty result. The writing helpers check with ASSERT macros, which return only
// from the helper, so the calling test runs on after a failure.
std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  uint8_t chunk[65536];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  ::close(fd);
  return bytes;
}

std::string read_file(const std::string& path) {
  std::vector<uint8_t> bytes = file_bytes(path);
  return std::string(bytes.begin(), bytes.end());
}

namespace {

// Closes the descriptor before checking the count, because a failing ASSERT returns at once; a
// short write counts as failure.
void write_whole(const std::string& path, const void* data, size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ssize_t written = ::write(fd, data, size);
  ::close(fd);
  ASSERT_EQ(written, static_cast<ssize_t>(size)) << path;
}

}  // namespace

void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  write_whole(path, bytes.data(), bytes.size());
}

void write_file(const std::string& path, const std::string& text) {
  write_whole(path, text.data(), text.size());
}

void patch_file(const std::string& path, long offset, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0) << path;
  ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), offset);
  ::close(fd);
  ASSERT_EQ(written, static_cast<ssize_t>(bytes.size())) << path;
}

void cut_file(const std::string& path, long size) {
  ASSERT_EQ(::truncate(path.c_str(), size), 0) << path;
}

bool path_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

// An empty file gives 0, distinct from the -1 of a failed stat.
int64_t file_size(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? int64_t{info.st_size} : -1;
}

// Keeps only the low 16 bits: 0x12345 gives 0x45, 0x23.
std::vector<uint8_t> le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }

std::vector<uint8_t> le32(int32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}
