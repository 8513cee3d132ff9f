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
#include "support/engine_session_test.h"
#include "support/test_files.h"

struct EngineTest : EngineSessionTest {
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
