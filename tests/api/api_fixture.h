// Fixture of the export tests: a scratch directory per test and a started library, ended again
// after each test; helpers to read a value back and to look at the table of open object files
// (the file helpers of support/test_files.h come with it).
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "frame/obj_dispatch.h"
#include "frame/obj_request_block.h"
#include "frame/objfile_table.h"
#include "objdb/objdb.h"
#include "objdb/objdb_calls.h"
#include "support/scratch_test.h"
#include "support/test_files.h"

struct ApiFixture : ScratchTest {
  ApiFixture() : ScratchTest("api") {}

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ScratchTest::SetUp());
    ASSERT_EQ(objdb_start(), 1);
    ASSERT_EQ(objdb_result(), 0);
  }

  // The scratch directory goes after this, once the library has ended.
  void TearDown() override { objdb_end(); }

  // base + "." + ext + i: part(base, "d0", 1) is ".d01", part(base, "bk", 1) ".bk1".
  static std::string part(const std::string& base, const char* ext, int i) {
    return base + "." + ext + std::to_string(i);
  }

  // Reads attribute of object without inheritance: the export's flag, and kind/text/number.
  struct value_read {
    int ok;
    char kind;
    std::string text;
    double number;
  };
  static value_read read_value(const std::string& objfile, const char* object,
                               const char* attribute) {
    obj_request* request = obj_request_block();
    std::strcpy(request->object_name, object);
    std::strcpy(request->attribute_name, attribute);
    request->inherit_mode = OBJ_NO_INHERIT;
    request->value[0] = '\0';
    request->op = OBJ_OP_READ_VALUE;
    int ok = obj_call(objfile.c_str());
    return {ok, request->value_type, request->value, request->number_value};
  }

  // Index of the slot in which objfile is open, or -1.
  static int slot_of(const std::string& objfile) { return objfile_find(objfile.c_str()); }
};
