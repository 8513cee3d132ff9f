// Test fixture of the data-side engine tests: a scratch directory per test, one open engine
// session, and a reset of all process-wide engine state (sessions, files, faults, key
// setting) after each test, so tests do not see each other's leftovers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_scramble_key.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

// Closes every open file and session of the engine and cancels faults and key settings.
inline void reset_engine_state() {
  rec_io_clear_faults();
  for (int s = 0; s < REC_SESSION_COUNT; ++s) {
    if (rec_session_table[s] != s) continue;
    for (int f = 0; f < REC_FILE_SLOT_COUNT; ++f) {
      rec_file_slot& slot = rec_sessions[s].slots[f];
      if (slot.state != REC_SLOT_CLEAN && slot.state != REC_SLOT_DIRTY) continue;
      if (rec_close_file(f, s) != 0) {
        if (slot.handle >= 0) rec_io_close(slot.handle);
        slot.handle = -1;
        slot.state = REC_SLOT_FREE;
      }
    }
    rec_close_session(s);
  }
  unsetenv(REC_SCRAMBLE_KEY_VARIABLE);
  rec_clear_scrambling_key();
  for (int f = 0; f < REC_SCRAMBLE_FLAG_COUNT; ++f) rec_set_scrambling(f, 0);
  rec_set_write_opens(1);
}

// The bytes of a whole file (empty when it cannot be read).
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

inline void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

inline bool path_exists(const std::string& path) { return ::access(path.c_str(), F_OK) == 0; }

struct EngineTest : ::testing::Test {
  std::string dir;
  int session = -1;

  void SetUp() override {
    reset_engine_state();
    const char* base = std::getenv("OBJDB_TEST_TMP");
    std::string templ = std::string(base != nullptr && *base ? base : "/tmp") + "/engdata-XXXXXX";
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    ASSERT_NE(mkdtemp(buf.data()), nullptr);
    dir = buf.data();
    session = rec_open_session();
    ASSERT_GE(session, 0);
  }

  void TearDown() override {
    reset_engine_state();
    std::string cmd = "rm -rf '" + dir + "'";
    if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove " << dir;
  }

  std::string path(const char* name) const { return dir + "/" + name; }

  rec_file_slot& slot(int file_number) { return rec_sessions[session].slots[file_number]; }

  // A new variable-length data file without fields.
  int create_variable(const char* name) {
    return rec_create_data_file(path(name).c_str(), REC_VARIABLE_LENGTH, 0, nullptr, session);
  }

  // Appends a record at end_offset the way a record write does, keeping the header image.
  int append(int file_number, std::vector<uint8_t> body) {
    rec_file_slot& s = slot(file_number);
    int rc = rec_write_record_at(file_number, body.data(), static_cast<int32_t>(body.size()),
                                 s.header.end_offset, session);
    if (rc < 0) return rc;
    s.header.end_offset += static_cast<int32_t>(body.size()) + REC_RECORD_HEADER_BYTES;
    s.header.record_count += 1;
    s.state = REC_SLOT_DIRTY;
    return 0;
  }
};

// A body of n bytes with a recognisable pattern.
inline std::vector<uint8_t> pattern_body(size_t n, uint8_t seed) {
  std::vector<uint8_t> body(n);
  for (size_t i = 0; i < n; ++i) body[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return body;
}
