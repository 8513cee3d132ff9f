// Byte scrambling against a TEA cycle computed here from its definition, the key setting
// (environment, call, default, malformed), and the units in which records are scrambled.
#include "engine_fixture.h"

#include <algorithm>
#include <string>

#include "engine/data/rec_scramble.h"
#include "support/file_prints.h"

namespace {

struct Key {
  uint32_t k[4];
};

// One TEA encryption cycle (sum = 0x9E3779B9) per 8-byte block, then the XOR tail, written
// from the definition independently of the engine's code.
std::vector<uint8_t> reference_scramble(std::vector<uint8_t> b, const Key& key) {
  const uint32_t delta = 0x9E3779B9u;
  size_t i = 0;
  for (; i + 8 <= b.size(); i += 8) {
    uint32_t y = 0, z = 0;
    for (int j = 3; j >= 0; --j) {
      y = (y << 8) | b[i + j];
      z = (z << 8) | b[i + 4 + j];
    }
    y += ((z << 4) + key.k[0]) ^ (z + delta) ^ ((z >> 5) + key.k[1]);
    z += ((y << 4) + key.k[2]) ^ (y + delta) ^ ((y >> 5) + key.k[3]);
    for (int j = 0; j < 4; ++j) {
      b[i + j] = static_cast<uint8_t>(y >> (8 * j));
      b[i + 4 + j] = static_cast<uint8_t>(z >> (8 * j));
    }
  }
  static const uint8_t tail[7] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77};
  for (size_t t = 0; i < b.size(); ++i, ++t) b[i] ^= tail[t];
  return b;
}

std::vector<uint8_t> engine_scramble(std::vector<uint8_t> b) {
  rec_scramble(b.data(), static_cast<int32_t>(b.size()));
  return b;
}

const Key kDefaultKey = {{0x6F626A64u, 0x622D7363u, 0x72616D62u, 0x6C652D31u}};
const Key kTestKey = {{0x01234567u, 0x89ABCDEFu, 0xFEDCBA98u, 0x76543210u}};

using ScrambleTest = EngineTest;

TEST_F(ScrambleTest, MatchesTheTeaCycleForAllLengthsUpTo40AndRoundTrips) {
  ASSERT_EQ(rec_set_scrambling_key(kTestKey.k[0], kTestKey.k[1], kTestKey.k[2], kTestKey.k[3]),
            0);
  for (size_t n = 0; n <= 40; ++n) {
    std::vector<uint8_t> plain = pattern_body(n, static_cast<uint8_t>(n));
    std::vector<uint8_t> scrambled = engine_scramble(plain);
    EXPECT_EQ(scrambled, reference_scramble(plain, kTestKey)) << "length " << n;
    if (n >= 8) {
      EXPECT_NE(scrambled, plain) << n;
    }
    rec_unscramble(scrambled.data(), static_cast<int32_t>(n));
    EXPECT_EQ(scrambled, plain) << "length " << n;
  }
}

// Lengths on both sides of the 64-byte groups the scrambling takes at once, a key node's size
// and a record's scrambling unit, at every start offset within 8 bytes (unaligned buffers);
// scrambling into a copy gives the same bytes and leaves its source as it was.
TEST_F(ScrambleTest, WideGroupsCopiesAndUnalignedBuffersMatchTheTeaCycle) {
  ASSERT_EQ(rec_set_scrambling_key(kTestKey.k[0], kTestKey.k[1], kTestKey.k[2], kTestKey.k[3]),
            0);
  for (size_t n : {56, 63, 64, 65, 71, 72, 127, 128, 129, 200, 4083, 4093, 32500}) {
    for (size_t offset = 0; offset < 8; ++offset) {
      SCOPED_TRACE(std::to_string(n) + " bytes at offset " + std::to_string(offset));
      std::vector<uint8_t> plain = pattern_body(n, static_cast<uint8_t>(n + offset));
      std::vector<uint8_t> expected = reference_scramble(plain, kTestKey);
      std::vector<uint8_t> space(n + 8, 0xA5), out(n + 8, 0x5A);
      std::copy(plain.begin(), plain.end(), space.begin() + long(offset));
      rec_scramble_copy(space.data() + offset, out.data() + offset, int32_t(n));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin() + long(offset)));
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), space.begin() + long(offset)))
          << "the source is left as it was";
      EXPECT_EQ(out[offset + n], 0x5A) << "nothing written past the end";
      rec_scramble(space.data() + offset, int32_t(n));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), space.begin() + long(offset)));
      rec_unscramble(space.data() + offset, int32_t(n));
      EXPECT_TRUE(std::equal(plain.begin(), plain.end(), space.begin() + long(offset)));
    }
  }
}

// Fixed vectors: FNV-1a 64 of the scrambled bytes of (i * 7 + n) mod 256, as files written
// before hold them; the scrambling may get faster but never change a stored byte.
TEST_F(ScrambleTest, StoredBytesMatchFixedVectors) {
  struct vector_case {
    bool test_key;
    int32_t length;
    uint64_t checksum;
  };
  const vector_case cases[] = {
      {false, 65, 0x32934d67b9b3775aull},  {false, 4083, 0xf4d29f3eed15d4acull},
      {false, 32500, 0xad6cb65419a4331bull}, {true, 65, 0x45c56143899a4d18ull},
      {true, 4083, 0x2e493542c80fbc2full},  {true, 32500, 0xb6e25f69fdc92341ull},
  };
  for (const vector_case& c : cases) {
    SCOPED_TRACE(c.length);
    if (c.test_key) {
      ASSERT_EQ(rec_set_scrambling_key(kTestKey.k[0], kTestKey.k[1], kTestKey.k[2], kTestKey.k[3]),
                0);
    } else {
      ASSERT_EQ(rec_clear_scrambling_key(), 0);
    }
    std::vector<uint8_t> b(size_t(c.length));
    for (int32_t i = 0; i < c.length; ++i) b[size_t(i)] = uint8_t(i * 7 + c.length);
    rec_scramble(b.data(), c.length);
    EXPECT_EQ(fnv1a(b), c.checksum);
  }
}

TEST_F(ScrambleTest, TailBytesAreXoredWithMultiplesOf0x11) {
  EXPECT_EQ(engine_scramble({0, 0, 0}), (std::vector<uint8_t>{0x11, 0x22, 0x33}));
  EXPECT_EQ(engine_scramble({}), std::vector<uint8_t>{});
  rec_scramble(nullptr, 5);  // nothing to do, no crash
}

TEST_F(ScrambleTest, DefaultKeyWithoutSetting) {
  std::vector<uint8_t> plain = pattern_body(24, 3);
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kDefaultKey));
}

TEST_F(ScrambleTest, KeyFromTheEnvironmentIsReadAtSessionOpen) {
  std::vector<uint8_t> plain = pattern_body(16, 9);
  ASSERT_EQ(setenv(REC_SCRAMBLE_KEY_VARIABLE, "0123456789abcdefFEDCBA9876543210", 1), 0);
  // Not yet: the variable is read when a session opens.
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kDefaultKey));
  ASSERT_GE(rec_open_session(), 0);
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kTestKey));
  // Without the variable the next session open goes back to the default.
  unsetenv(REC_SCRAMBLE_KEY_VARIABLE);
  ASSERT_GE(rec_open_session(), 0);
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kDefaultKey));
}

TEST_F(ScrambleTest, KeySetByCallOverridesTheEnvironment) {
  std::vector<uint8_t> plain = pattern_body(16, 1);
  ASSERT_EQ(setenv(REC_SCRAMBLE_KEY_VARIABLE, "00000000000000000000000000000000", 1), 0);
  rec_set_scrambling_key(kTestKey.k[0], kTestKey.k[1], kTestKey.k[2], kTestKey.k[3]);
  ASSERT_GE(rec_open_session(), 0);
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kTestKey));
  rec_clear_scrambling_key();
  ASSERT_GE(rec_open_session(), 0);
  EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, Key{{0, 0, 0, 0}}));
}

TEST_F(ScrambleTest, MalformedKeySettingFailsTheSessionOpenAndIsNotUsed) {
  const char* bad[] = {
      "",                                    // empty
      "0123456789abcdef",                    // too short
      "0123456789abcdefFEDCBA98765432100",   // one digit too many
      "0123456789abcdefFEDCBA987654321g",    // not a hex digit
      " 123456789abcdefFEDCBA9876543210",    // blank
      "0x23456789abcdefFEDCBA9876543210",    // prefix
  };
  std::vector<uint8_t> plain = pattern_body(16, 5);
  for (const char* text : bad) {
    ASSERT_EQ(setenv(REC_SCRAMBLE_KEY_VARIABLE, text, 1), 0);
    EXPECT_EQ(rec_open_session(), REC_E_BAD_SCRAMBLE_KEY) << '"' << text << '"';
    EXPECT_EQ(engine_scramble(plain), reference_scramble(plain, kDefaultKey)) << text;
  }
  // Only the first session is in use: the refused opens took no session number.
  EXPECT_EQ(rec_session_table[1], -1);
}

TEST_F(ScrambleTest, WriteBytesLeavesTheCallersBufferUnchangedAlsoWhenTheWriteFails) {
  int handle = rec_io_open(path("raw").c_str(), REC_IO_READ_WRITE | REC_IO_CREATE,
                           REC_IO_DENY_NONE);
  ASSERT_GE(handle, 0);
  std::vector<uint8_t> plain = pattern_body(29, 4);
  std::vector<uint8_t> buffer = plain;
  EXPECT_EQ(rec_write_bytes(handle, buffer.data(), 29, 1), 29);
  EXPECT_EQ(buffer, plain);
  rec_io_fail_nth(REC_IO_OP_WRITE, 1, REC_IO_FAULT_FAIL);
  EXPECT_LT(rec_write_bytes(handle, buffer.data(), 29, 1), 0);
  EXPECT_EQ(buffer, plain);
  // What went to the file is the scrambled form, and a scrambled read restores it.
  ASSERT_EQ(rec_io_close(handle), 0);
  std::vector<uint8_t> stored = file_bytes(path("raw"));
  EXPECT_EQ(stored, reference_scramble(plain, kDefaultKey));
  handle = rec_io_open(path("raw").c_str(), REC_IO_READ_ONLY, REC_IO_DENY_NONE);
  std::vector<uint8_t> back(29);
  EXPECT_EQ(rec_read_bytes(handle, back.data(), 29, 1), 29);
  EXPECT_EQ(back, plain);
  rec_io_close(handle);
}

// A 40000-byte body is stored as a 32500-byte unit and a 7500-byte unit, the record header as
// its own 3-byte unit; its header says 40000 (0x9C40).
TEST_F(ScrambleTest, LargeRecordIsScrambledInTwoUnitsAndReadBackIdentically) {
  int f = create_variable("big");
  ASSERT_EQ(f, 0);
  rec_set_scrambling(f, 1);
  std::vector<uint8_t> body = pattern_body(40000, 11);
  ASSERT_EQ(append(f, body), 0);
  ASSERT_EQ(rec_close_file(f, session), 0);

  std::vector<uint8_t> stored = file_bytes(path("big"));
  ASSERT_EQ(stored.size(), 24u + 3 + 40000);
  EXPECT_EQ(stored[24], ' ' ^ 0x11);
  EXPECT_EQ(stored[25], 0x40 ^ 0x22);
  EXPECT_EQ(stored[26], 0x9C ^ 0x33);
  std::vector<uint8_t> first(body.begin(), body.begin() + 32500);
  std::vector<uint8_t> rest(body.begin() + 32500, body.end());
  std::vector<uint8_t> expected = reference_scramble(first, kDefaultKey);
  std::vector<uint8_t> expected_rest = reference_scramble(rest, kDefaultKey);
  expected.insert(expected.end(), expected_rest.begin(), expected_rest.end());
  std::vector<uint8_t> stored_body(stored.begin() + 27, stored.end());
  EXPECT_EQ(stored_body, expected);
  // Unscrambling the stored body as one 40000-byte piece would not restore it.
  std::vector<uint8_t> one_piece = stored_body;
  rec_unscramble(one_piece.data(), 40000);
  EXPECT_NE(one_piece, body);

  f = rec_open_data_file(path("big").c_str(), session);
  ASSERT_GE(f, 0);
  rec_set_scrambling(f, 1);
  std::vector<uint8_t> back(40000);
  int deleted = -1;
  ASSERT_EQ(rec_read_first_n(f, back.data(), 40000, &deleted, session), 0);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(back, body);
  int32_t address = 24, length = 0;
  ASSERT_EQ(rec_read_record_header(f, &address, &length, &deleted, session), 0);
  EXPECT_EQ(length, 40000);
}

}  // namespace
