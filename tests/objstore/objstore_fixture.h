// Test fixture of the object-store tests: a scratch directory per test under OBJDB_TEST_TMP,
// the library started (op 18, or op 19 where a test asks for locking) with one object file
// created in that directory and open for writing, and the library ended again after the test,
// with every injected file-layer fault cancelled.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/data/rec_file_io.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objstore/obj_codes.h"

// The bytes of a whole file (empty when it cannot be read).
inline std::vector<uint8_t> objstore_file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  uint8_t chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  ::close(fd);
  return bytes;
}

inline void objstore_write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0) << path;
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

inline bool objstore_path_exists(const std::string& path) {
  return ::access(path.c_str(), F_OK) == 0;
}

struct ObjstoreTest : ::testing::Test {
  std::string dir;   // the test's own scratch directory
  std::string base;  // base path of the object file created in SetUp
  obj_request* request = nullptr;
  int32_t start_op = OBJ_OP_ENGINE_START;  // a derived fixture may ask for op 19

  void SetUp() override {
    rec_io_clear_faults();
    const char* root = std::getenv("OBJDB_TEST_TMP");
    std::string templ = std::string(root != nullptr && *root ? root : "/tmp") + "/objstore-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    base = dir + "/obj";
    ASSERT_EQ(obj_library_start(start_op), 1);
    request = obj_request_block();
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->result, OBJ_OK);
    ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1) << "result " << request->result;
  }

  void TearDown() override {
    rec_io_clear_faults();
    obj_library_end();
    request = nullptr;
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // The path of one of the five files of base path b ("d01" ... "d05").
  static std::string part(const std::string& b, const char* ext) { return b + "." + ext; }
  std::string part(const char* ext) const { return part(base, ext); }

  // Runs op on the object file name through the table, as the exports do: 1 on success.
  int call(const std::string& name, int32_t op) {
    request->op = op;
    return obj_call(name.c_str());
  }
};
