// Test fixture of the index-side engine tests: a scratch directory and an open engine session
// per test, a data file whose records the keys point at, key descriptors built field by field,
// and raw access to the nodes of an index file.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "support/engine_session_test.h"
#include "support/key_builders.h"
#include "support/test_files.h"

struct IndexTest : EngineSessionTest {
  int file = -1;  // the data file the index files belong to

  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(EngineSessionTest::SetUp());
    file = rec_create_data_file(path("data.d01").c_str(), -1, 0, nullptr, session);
    ASSERT_GE(file, 0);
  }

  rec_file_slot& slot() { return rec_sessions[session].slots[file]; }
  index_control* control(int index) { return slot().index_links[index]; }
  key_state* key_of(int index, int key) { return control(index)->keys[key]; }

  int create_index(const char* name, descriptors& d) {
    return rec_create_index_file(file, path(name).c_str(), d.count(), d.bytes.data(), session);
  }

  // Appends a record to the data file as a record write does; gives its record address.
  int32_t append(std::vector<uint8_t> body) {
    rec_file_slot& s = slot();
    int32_t address = s.header.end_offset;
    int rc = rec_write_record_at(file, body.data(), int32_t(body.size()), address, session);
    EXPECT_EQ(rc, 0);
    s.header.end_offset += int32_t(body.size()) + 3;
    s.header.record_count += 1;
    s.state = REC_SLOT_DIRTY;
    return address;
  }

  // A record of one signed 32-bit value at offset 0 followed by a serial number at 4.
  static std::vector<uint8_t> int_record(int32_t value, int32_t serial = 0) {
    std::vector<uint8_t> body = le32(value);
    std::vector<uint8_t> s = le32(serial);
    body.insert(body.end(), s.begin(), s.end());
    return body;
  }

  // Appends an int record and inserts its key into (index, key).
  int32_t add(int index, int key, int32_t value, int32_t serial = 0) {
    std::vector<uint8_t> body = int_record(value, serial);
    int32_t address = append(body);
    EXPECT_EQ(rec_insert_key(file, index, key, body.data(), address, session), 0) << value;
    return address;
  }

  // Writes the nodes the node caches of the open index files hold, so that the files can be
  // looked at directly.
  void write_held_nodes() {
    for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
      if (control(index) == nullptr) continue;
      EXPECT_EQ(rec_flush_node_cache(file, index, session), 0);
    }
  }

  // The N bytes of the node at address, read straight from the file (unscrambled files only),
  // after the held nodes went out to it.
  std::vector<uint8_t> raw_node(const char* name, int32_t address, int node_size) {
    write_held_nodes();
    std::vector<uint8_t> all = file_bytes(path(name));
    if (all.size() < size_t(address) + node_size) return {};
    return std::vector<uint8_t>(all.begin() + address, all.begin() + address + node_size);
  }
};

// The values of the first four key bytes of each entry of a node, and its child pointers.
struct node_view {
  char kind;
  int count;
  std::vector<int32_t> keys;      // first part as int32, per entry
  std::vector<int32_t> pointers;  // slot pointers 0 to count (count + 1 for a branch)
};

inline node_view view_node(const std::vector<uint8_t>& node, int capacity, int entry_size) {
  node_view v{};
  int n = int(node.size());
  v.kind = char(node[n - 1]);
  v.count = rec_get_i16(&node[n - 3]);
  for (int i = 0; i < v.count && i < capacity; ++i) {
    v.keys.push_back(rec_get_i32(&node[i * entry_size + 4]));
  }
  int pointers = v.kind == 'b' ? v.count + 1 : v.count;
  for (int i = 0; i < pointers && i < capacity; ++i) {
    v.pointers.push_back(rec_get_i32(&node[i * entry_size]));
  }
  return v;
}
