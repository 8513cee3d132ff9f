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
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objstore/obj_codes.h"
#include "support/scratch_test.h"
#include "support/test_files.h"

// The layout version a current object file's header (".d05") carries at byte 24.
constexpr int32_t kLayoutVersion = 7839;

struct ObjstoreTest : ScratchTest {
  std::string base;  // base path of the object file created in SetUp
  obj_request* request = nullptr;
  int32_t start_op = OBJ_OP_ENGINE_START;  // a derived fixture may ask for op 19

  ObjstoreTest() : ScratchTest("objstore") {}

  void SetUp() override {
    rec_io_clear_faults();
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    base = dir + "/obj";
    ASSERT_EQ(obj_library_start(start_op), 1);
    request = obj_request_block();
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->result, OBJ_OK);
    ASSERT_EQ(objfile_open(base.c_str(), OBJ_OP_CREATE_FILE), 1) << "result " << request->result;
  }

  // The scratch directory goes after this, once the library has ended.
  void TearDown() override {
    rec_io_clear_faults();
    obj_library_end();
    request = nullptr;
  }

  // The path of one of the five files of base path b ("d01" ... "d05").
  static std::string part(const std::string& b, const char* ext) { return b + "." + ext; }
  std::string part(const char* ext) const { return part(base, ext); }

  // The number of data files the library's engine session holds open (index files are open only
  // with their data file).
  int open_data_files() const {
    int count = 0;
    for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) count += rec_check_file(f, request->session) == 0;
    return count;
  }

  // Runs op on the object file name through the table, as the exports do: 1 on success.
  int call(const std::string& name, int32_t op) {
    request->op = op;
    return obj_call(name.c_str());
  }
};
