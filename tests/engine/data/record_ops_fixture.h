// Test fixture of the further record operations: a data file (fixed or variable length) with
// keyed records written through rec_write_record and one index file over an int32 value at
// offset 0 (a positioned key), and helpers to look records up by that value.
//
// A record holds the value at offset 0, a serial at offset 4 and a pattern after that, so a test
// can tell which record a read gave and whether its body changed.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "engine/data/engine_fixture.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"
#include "support/key_builders.h"

// A record of length bytes: value at 0, serial at 4, a pattern after.
inline std::vector<uint8_t> keyed_record(int32_t value, int32_t serial, size_t length = 12) {
  std::vector<uint8_t> r = pattern_body(length, uint8_t(serial * 3 + 1));
  rec_put_i32(r.data(), value);
  rec_put_i32(r.data() + 4, serial);
  return r;
}

inline std::vector<uint8_t> packed(int32_t value) {
  std::vector<uint8_t> k(4);
  rec_put_i32(k.data(), value);
  return k;
}

inline int32_t value_of(const std::vector<uint8_t>& r) { return rec_get_i32(r.data()); }
inline int32_t serial_of(const std::vector<uint8_t>& r) { return rec_get_i32(r.data() + 4); }

struct RecordOpsTest : EngineTest {
  int file = -1;
  int32_t record_length = 12;

  // A data file of record_length (fixed, or REC_VARIABLE_LENGTH) with an index file over the
  // value at offset 0 as index number 0.
  void open_keyed(int32_t length = 12) {
    record_length = length;
    file = rec_create_data_file(path("data.d").c_str(), length, 0, nullptr, session);
    ASSERT_GE(file, 0);
    std::vector<uint8_t> d = one_part_key('l', 0, 0);
    ASSERT_EQ(rec_create_index_file(file, path("a.ix").c_str(), 1, d.data(), session), 0);
  }

  // Writes value with serial; variable-length records are 12 + serial bytes long, so that their
  // lengths differ.
  void put(int32_t value, int32_t serial, int mode = 'y') {
    size_t length = record_length > 0 ? size_t(record_length) : size_t(12 + serial);
    std::vector<uint8_t> r = keyed_record(value, serial, length);
    ASSERT_EQ(rec_write_record(file, r.data(), int32_t(r.size()), mode, session), 0);
  }

  // The body length of the record with this serial as put() writes it.
  size_t length_of(int32_t serial) const {
    return record_length > 0 ? size_t(record_length) : size_t(12 + serial);
  }

  // The record key 0 finds for value, or an empty vector with *rc set.
  std::vector<uint8_t> lookup(int32_t value, int* deleted, int* rc = nullptr) {
    std::vector<uint8_t> buf(512);
    int r = rec_read_key_n(file, 0, 0, packed(value).data(), buf.data(), int32_t(buf.size()),
                           deleted, session);
    if (rc != nullptr) *rc = r;
    if (r < 0) return {};
    return buf;
  }

  int32_t address_of(int32_t value) {
    int32_t address = -1;
    int rc = rec_find_key(file, 0, 0, packed(value).data(), &address, session);
    return rc < 0 ? rc : address;
  }

  // Reads record number through the engine; gives its serial, or the read's code.
  int32_t serial_at(int32_t number, int* deleted) {
    std::vector<uint8_t> buf(512);
    int rc = rec_read_by_number_n(file, number, buf.data(), int32_t(buf.size()), deleted, session);
    return rc < 0 ? rc : serial_of(buf);
  }

  // True when no region of any class of the file is recorded in the lock table.
  bool no_locks_left() {
    const rec_lock_table* t = rec_sessions[session].lock_table;
    if (t == nullptr) return true;
    for (int c = 0; c < REC_LOCK_CLASS_COUNT; ++c) {
      if (t->entries[file][c][0].offset != -1) return false;
    }
    return true;
  }
};
