// Damaged data files as outside input: many deterministic mutations of a sound file, each
// opened and walked in physical order. Every step must end in success or an engine code, and
// (under the sanitizers) nothing may be read or written outside a buffer.
#include "engine_fixture.h"

namespace {

struct CorruptFileTest : EngineTest {
  std::vector<uint8_t> sound;

  void SetUp() override {
    EngineTest::SetUp();
    int f = create_variable("sound");
    ASSERT_EQ(f, 0);
    rec_set_scrambling(f, 1);
    for (int i = 0; i < 12; ++i) ASSERT_EQ(append(f, pattern_body(1 + i * 37, i)), 0);
    ASSERT_EQ(append(f, pattern_body(33000, 99)), 0);  // one record in two scrambling units
    ASSERT_EQ(rec_close_file(f, session), 0);
    sound = file_bytes(path("sound"));
  }
};

// A small deterministic generator, so a failing mutation can be reproduced.
uint32_t next_random(uint32_t& state) {
  state = state * 1664525u + 1013904223u;
  return state >> 8;
}

TEST_F(CorruptFileTest, MutatedFilesGiveCodesAndStayInsideBuffers) {
  uint32_t state = 12345;
  const std::string p = path("mutant");
  int opened = 0, refused = 0;
  for (int round = 0; round < 400; ++round) {
    std::vector<uint8_t> bytes = sound;
    const int changes = 1 + static_cast<int>(next_random(state) % 4);
    for (int c = 0; c < changes; ++c) {
      // Aim at the header and record headers half of the time: that is where lengths live.
      size_t at = next_random(state) % 2 ? next_random(state) % 64
                                         : next_random(state) % bytes.size();
      bytes[at] = static_cast<uint8_t>(next_random(state));
    }
    if (round % 7 == 0) bytes.resize(next_random(state) % bytes.size());
    write_file_bytes(p, bytes);
    int f = rec_open_data_file(p.c_str(), session);
    if (f < 0) {
      ++refused;
      EXPECT_EQ(rec_find_free_slot(session), 0) << "round " << round;
      continue;
    }
    ++opened;
    rec_set_scrambling(f, 1);
    // A buffer exactly the size of the largest sound record: a longer one must be refused.
    std::vector<uint8_t> buffer(33000);
    int deleted = 0;
    int rc = rec_read_first_n(f, buffer.data(), 33000, &deleted, session);
    // The walk ends: each step moves the current number towards record_count.
    while (rc == 0) rc = rec_read_next_n(f, buffer.data(), 33000, &deleted, session);
    EXPECT_LT(rc, 0) << "round " << round;
    EXPECT_EQ(rec_close_file(f, session), 0) << "round " << round;
  }
  // Both outcomes occur, so the test exercises the open checks and the record reads.
  EXPECT_GT(opened, 20);
  EXPECT_GT(refused, 20);
}

}  // namespace
