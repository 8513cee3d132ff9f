// Helpers of the tests of object and attribute operations: a fixture that runs operations on the
// fixture's object file through the table of open object files, as the exports do, and reads
// what they left in the files (records in physical order with their lengths, the attribute order
// of an object, ids).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objstore/obj_lookup.h"
#include "objstore/obj_record_format.h"
#include "objstore_fixture.h"

// One record of a data file in physical order.
struct stored_record {
  int32_t length;
  bool deleted;
};

struct ObjectCalls : ObjstoreTest {
  objfile_desc* desc() {
    int slot = objfile_find(base.c_str());
    return slot >= 0 ? &objfile_table[slot] : nullptr;
  }

  // Runs op on the fixture's object file with the given request fields (a null text leaves its
  // field as it was) and returns the result code.
  int run(int32_t op, const char* object, const char* attribute = nullptr,
          const char* value = nullptr, char kind = OBJ_KIND_TEXT, double number = 0.0) {
    if (object != nullptr) std::snprintf(request->object_name, OBJ_NAME_BYTES, "%s", object);
    if (attribute != nullptr)
      std::snprintf(request->attribute_name, OBJ_TEXT_BYTES, "%s", attribute);
    if (value != nullptr) std::snprintf(request->value, OBJ_TEXT_BYTES, "%s", value);
    request->value_type = kind;
    request->number_value = number;
    call(base, op);
    return request->result;
  }

  int create(const char* object, const char* type = "") {
    return run(OBJ_OP_CREATE_OBJECT, object, type);
  }
  int add_value(const char* object, const char* attribute, const char* value,
                char kind = OBJ_KIND_TEXT) {
    return run(OBJ_OP_ADD_VALUE, object, attribute, value, kind);
  }
  int set_value(const char* object, const char* attribute, const char* value,
                char kind = OBJ_KIND_TEXT) {
    return run(OBJ_OP_SET_VALUE, object, attribute, value, kind);
  }
  int set_number(const char* object, const char* attribute, double number) {
    return run(OBJ_OP_SET_VALUE, object, attribute, nullptr, OBJ_KIND_NUMBER, number);
  }
  // Op 8; the value read is in request->value / number_value, its kind in value_type.
  int read(const char* object, const char* attribute, int32_t inherit_mode = OBJ_NO_INHERIT) {
    request->inherit_mode = inherit_mode;
    return run(OBJ_OP_READ_VALUE, object, attribute);
  }
  // The text value of an attribute, or "<code>" when op 8 fails.
  std::string text_of(const char* object, const char* attribute,
                      int32_t inherit_mode = OBJ_NO_INHERIT) {
    int rc = read(object, attribute, inherit_mode);
    return rc == OBJ_OK ? std::string(request->value) : "<" + std::to_string(rc) + ">";
  }

  // The id of a live object, or 0.
  int32_t id_of(const char* object) {
    objfile_desc* d = desc();
    if (d == nullptr) return 0;
    request->objfile = d;
    return obj_find_object(request, object) == OBJ_OK ? obj_record_id(request->object_rec) : 0;
  }

  // The names of the live attribute records of an object, in the order of the owner key.
  std::vector<std::string> attribute_order(const char* object) {
    std::vector<std::string> names;
    if (id_of(object) == 0) return names;
    int deleted = 0;
    for (obj_walk_step step = obj_walk_first_attribute(request, &deleted);
         step == OBJ_WALK_RECORD || step == OBJ_WALK_DAMAGED;
         step = obj_walk_next_attribute(request, &deleted)) {
      const uint8_t* rec = request->attribute_rec;
      if (step == OBJ_WALK_RECORD && !deleted)
        names.emplace_back(attr_record_name(rec), attr_record_name_len(rec));
    }
    return names;
  }

  // Every record of an open data file of the fixture's object file, in physical order.
  std::vector<stored_record> records(int file_no) {
    std::vector<stored_record> out;
    const rec_file_slot& slot = rec_sessions[request->session].slots[file_no];
    int32_t address = REC_FIELD_TABLE_OFFSET + slot.header.field_table_size;
    while (address < slot.header.end_offset) {
      int32_t length = 0;
      int deleted = 0;
      int32_t at = address;
      if (rec_read_record_header(file_no, &at, &length, &deleted, request->session) != 0) break;
      out.push_back({length, deleted != 0});
      address += REC_RECORD_HEADER_BYTES + length;
    }
    return out;
  }
  std::vector<stored_record> object_records() { return records(desc()->obj_file_no); }
  std::vector<stored_record> attribute_records() { return records(desc()->attr_file_no); }

  // Number of live records of a data file.
  static int live(const std::vector<stored_record>& records) {
    int n = 0;
    for (const stored_record& r : records) n += r.deleted ? 0 : 1;
    return n;
  }

  // Writes a raw record body into a data file of the object file, with its keys.
  void write_raw(int file_no, std::vector<uint8_t> body) {
    ASSERT_EQ(rec_write_record(file_no, body.data(), static_cast<int32_t>(body.size()), 'y',
                               request->session),
              0);
  }

  // Closes the fixture's object file with op (23 rebuilds after changes) and opens it again for
  // writing.
  void reopen(int32_t close_op = OBJ_OP_CLOSE_REBUILD, int32_t open_op = OBJ_OP_OPEN_WRITE) {
    ASSERT_EQ(objfile_close(base.c_str(), close_op), 1) << "close result " << request->result;
    ASSERT_EQ(objfile_open(base.c_str(), open_op), 1) << "open result " << request->result;
  }
};
