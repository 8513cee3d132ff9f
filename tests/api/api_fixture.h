// Fixture of the export tests: a scratch directory per test and a started library, ended again
// after each test; helpers to read a value back and to look at the table of open object files.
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

struct ApiFixture : ::testing::Test {
  std::string dir;

  void SetUp() override {
    const char* tmp = std::getenv("OBJDB_TEST_TMP");
    std::string base = tmp != nullptr ? tmp : "/tmp";
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir = base + "/api-" + info->test_suite_name() + "-" + info->name() + "-" +
          std::to_string(::getpid());
    std::string command = "rm -rf '" + dir + "' && mkdir -p '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ASSERT_EQ(objdb_start(), 1);
    ASSERT_EQ(objdb_result(), 0);
  }

  void TearDown() override {
    objdb_end();
    std::string command = "rm -rf '" + dir + "'";
    std::system(command.c_str());
  }

  std::string path(const std::string& name) const { return dir + "/" + name; }

  // The bytes of file (empty when it cannot be read).
  static std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // base + "." + ext + i: part(base, "d0", 1) is ".d01", part(base, "bk", 1) ".bk1".
  static std::string part(const std::string& base, const char* ext, int i) {
    return base + "." + ext + std::to_string(i);
  }

  static bool exists(const std::string& file) {
    struct stat info;
    return ::stat(file.c_str(), &info) == 0;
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
