// Fixture of the text import and export tests: the export fixture (a started library, a scratch
// directory per test and the file helpers) with the object file and text file of the test, an
// import of a text into a new object file, and the bytes of the object file's five files.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "api/api_fixture.h"
#include "objdb/objdb_calls.h"
#include "support/object_files.h"

struct TextFixture : ApiFixture {
  std::string objfile;  // base path of the object file of the test
  std::string text;     // path of the text file of the test

  void SetUp() override {
    ApiFixture::SetUp();
    objfile = path("obj");
    text = path("objects.txt");
  }

  // Imports content as the text of the test into a new object file: the export's flag.
  int import_new(const std::string& content) {
    write_file(text, content);
    return objdb_import_new(objfile.c_str(), text.c_str());
  }

  // The five files of the object file, byte for byte.
  std::string object_file_bytes() const { return ::object_file_bytes(objfile); }

  bool object_exists(const char* object) const {
    obj_request* request = obj_request_block();
    std::strcpy(request->object_name, object);
    request->op = OBJ_OP_TEST_OBJECT;
    return obj_call(objfile.c_str()) == 1;
  }
};
