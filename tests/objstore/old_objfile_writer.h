// A writer of object files of the earlier version, for the tests: the five files as that version
// left them, built with the record engine with scrambling off (records and key nodes as plain
// bytes), names and texts stored as given (the earlier version kept them with their halves
// reversed: earlier_form), and ".d05" holding version 13909.
// It needs a started library (it works in the request's engine session).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objstore/obj_record_format.h"
#include "objstore/objfile_header_format.h"
#include "objstore/objfile_keys.h"

// One attribute with its texts as stored (see earlier_form).
struct old_attribute {
  std::string name;
  char kind;           // 'c', 'x', 'f' or any other number letter
  std::string value;   // kinds c and x
  double number;       // the other kinds
};

// One object with its texts as stored; its attributes are written in the order given.
struct old_object {
  int32_t id;
  std::string name;
  std::string type;  // list string of type names
  std::vector<old_attribute> attributes;
};

// The text as the earlier version stored it, worked out here on its own from the rule (not with
// the library's transform, which the tests check): with n = L / 2, characters 0 to n reversed,
// then characters n + 1 to L - 1 reversed; a list is turned element by element.
inline std::string earlier_form(const std::string& text, bool list = false) {
  if (list) {
    std::string out;
    size_t start = 0;
    for (;;) {
      size_t end = text.find('\n', start);
      out += earlier_form(text.substr(start, end == std::string::npos ? end : end - start));
      if (end == std::string::npos) return out;
      out += '\n';
      start = end + 1;
    }
  }
  if (text.size() < 2) return text;
  const size_t n = text.size() / 2;
  std::string first(text.rbegin() + static_cast<long>(text.size() - n - 1), text.rend());
  std::string second(text.rbegin(), text.rbegin() + static_cast<long>(text.size() - n - 1));
  return first + second;
}

// Writes the object file of the earlier version at base with objects, their names and texts
// taken as stored; last_id goes to ".d05".
inline void write_old_objfile(int session, const std::string& base,
                              const std::vector<old_object>& objects, int32_t last_id) {
  const std::string d01 = base + ".d01", d02 = base + ".d02", d03 = base + ".d03",
                    d04 = base + ".d04", d05 = base + ".d05";
  for (const std::string* p : {&d01, &d02, &d03, &d04, &d05}) std::remove(p->c_str());
  int objects_file = rec_create_data_file(d01.c_str(), -1, 0, nullptr, session);
  ASSERT_GE(objects_file, 0);
  rec_set_scrambling(objects_file, 0);
  int attributes_file = rec_create_data_file(d02.c_str(), -1, 0, nullptr, session);
  ASSERT_GE(attributes_file, 0);
  rec_set_scrambling(attributes_file, 0);
  unsigned char key[REC_KEY_DESCRIPTOR_BYTES];
  objfile_name_key(key);
  ASSERT_GE(rec_create_index_file(objects_file, d03.c_str(), 1, key, session), 0);
  objfile_owner_key(key);
  ASSERT_GE(rec_create_index_file(attributes_file, d04.c_str(), 1, key, session), 0);

  for (const old_object& object : objects) {
    std::vector<uint8_t> rec(OBJ_OBJECT_REC_BYTES, 0);
    obj_record_set_id(rec.data(), object.id);
    obj_record_set_name(rec.data(), object.name.c_str());
    std::snprintf(obj_record_type(rec.data()), OBJ_RECORD_TYPE_BYTES, "%s",
                  object.type.c_str());
    ASSERT_EQ(rec_write_record(objects_file, rec.data(), obj_record_length(rec.data()), 'y',
                               session),
              0);
    uint16_t attr_no = 0;
    for (const old_attribute& a : object.attributes) {
      std::vector<uint8_t> arec(OBJ_ATTRIBUTE_REC_BYTES, 0);
      attr_record_build(arec.data(), object.id, ++attr_no, a.kind,
                        a.name.c_str(), a.value.c_str(), a.number);
      ASSERT_EQ(rec_write_record(attributes_file, arec.data(), attr_record_length(arec.data()),
                                 'y', session),
                0);
    }
  }
  ASSERT_EQ(rec_close_file(objects_file, session), 0);
  ASSERT_EQ(rec_close_file(attributes_file, session), 0);

  uint8_t header[OBJFILE_HEADER_BYTES];
  objfile_header_put(header, {OBJFILE_VERSION_EARLIER, last_id, 0});
  FILE* file = std::fopen(d05.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(std::fwrite(header, 1, sizeof header, file), sizeof header);
  ASSERT_EQ(std::fclose(file), 0);
}
