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
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

// One key part of a descriptor.
struct part_spec {
  char type;
  uint16_t width;  // used for 's'
  uint16_t offset;
};

// Key descriptors laid back to back as the create call takes them.
struct descriptors {
  std::vector<uint8_t> bytes;

  descriptors& key(std::vector<part_spec> parts, uint32_t request = 0, char positioned = 'y') {
    size_t at = bytes.size();
    bytes.resize(at + REC_KEY_DESCRIPTOR_BYTES, 0);
    uint8_t* d = bytes.data() + at;
    rec_put_u32(d + REC_KD_CAPACITY, request);
    for (size_t j = 0; j < parts.size(); ++j) {
      d[REC_KD_TYPES + j] = uint8_t(parts[j].type);
      rec_put_u16(d + REC_KD_WIDTHS + 2 * j, parts[j].width);
      rec_put_u16(d + REC_KD_OFFSETS + 2 * j, parts[j].offset);
    }
    rec_put_i16(d + REC_KD_PART_COUNT, int16_t(parts.size()));
    d[REC_KD_POSITIONED] = uint8_t(positioned);
    return *this;
  }
  uint8_t* at(int k) { return bytes.data() + k * REC_KEY_DESCRIPTOR_BYTES; }
  int count() const { return int(bytes.size() / REC_KEY_DESCRIPTOR_BYTES); }
};

inline std::vector<uint8_t> file_bytes(const std::string& path) {
  std::vector<uint8_t> bytes;
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return bytes;
  uint8_t chunk[4096];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
  ::close(fd);
  return bytes;
}

inline void patch_file(const std::string& path, long offset, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
  ::close(fd);
}

inline void cut_file(const std::string& path, long size) {
  ASSERT_EQ(::truncate(path.c_str(), size), 0);
}

inline std::vector<uint8_t> le16(int v) { return {uint8_t(v), uint8_t(v >> 8)}; }
inline std::vector<uint8_t> le32(int32_t v) {
  return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

// Closes everything the engine has open and clears the process-wide state.
inline void reset_index_engine() {
  rec_io_clear_faults();
  unsetenv("OBJDB_NODE_CACHE_KB");
  for (int s = 0; s < REC_SESSION_COUNT; ++s) {
    if (rec_session_table[s] != s) continue;
    for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
      rec_file_slot& slot = rec_sessions[s].slots[f];
      if (slot.state != REC_SLOT_CLEAN && slot.state != REC_SLOT_DIRTY) continue;
      for (int i = 0; i < REC_INDEX_LINK_COUNT; ++i) {
        if (slot.index_links[i] != nullptr) rec_close_index_file(f, i, s);
      }
      rec_close_file(f, s);
    }
    rec_close_session(s);
  }
  for (int f = 0; f < REC_SCRAMBLE_FLAG_COUNT; ++f) rec_set_scrambling(f, 0);
  rec_set_write_opens(1);
}

struct IndexTest : ::testing::Test {
  std::string dir;
  int session = -1;
  int file = -1;  // the data file the index files belong to

  void SetUp() override {
    reset_index_engine();
    const char* base = std::getenv("OBJDB_TEST_TMP");
    std::string templ = std::string(base != nullptr && *base ? base : "/tmp") + "/engidx-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    session = rec_open_session();
    ASSERT_GE(session, 0);
    file = rec_create_data_file(path("data.d01").c_str(), -1, 0, nullptr, session);
    ASSERT_GE(file, 0);
  }

  void TearDown() override {
    reset_index_engine();
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }

  std::string path(const char* name) const { return dir + "/" + name; }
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

  // The N bytes of the node at address, read straight from the file (unscrambled files only).
  std::vector<uint8_t> raw_node(const char* name, int32_t address, int node_size) {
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
