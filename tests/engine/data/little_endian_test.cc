// The byte-order codec of the file formats: each width writes low byte first and reads back
// what it wrote, signed values included, on any machine.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "engine/rec_little_endian.h"

namespace {

TEST(LittleEndianTest, EachWidthWritesLowByteFirstAndReadsItBack) {
  std::array<uint8_t, 8> b{};
  rec_put_u16(b.data(), 0xa1b2);
  EXPECT_EQ((std::vector<uint8_t>{b[0], b[1]}), (std::vector<uint8_t>{0xb2, 0xa1}));
  EXPECT_EQ(rec_get_u16(b.data()), 0xa1b2);
  EXPECT_EQ(rec_get_i16(b.data()), static_cast<int16_t>(0xa1b2));

  rec_put_i16(b.data(), -2);
  EXPECT_EQ(rec_get_i16(b.data()), -2);
  EXPECT_EQ(rec_get_u16(b.data()), 0xfffe);

  rec_put_u32(b.data(), 0x8192a3b4u);
  EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.begin() + 4)),
            (std::vector<uint8_t>{0xb4, 0xa3, 0x92, 0x81}));
  EXPECT_EQ(rec_get_u32(b.data()), 0x8192a3b4u);
  rec_put_i32(b.data(), INT32_MIN + 5);
  EXPECT_EQ(rec_get_i32(b.data()), INT32_MIN + 5);

  rec_put_u64(b.data(), 0xf0e1d2c3b4a59687ull);
  EXPECT_EQ((std::vector<uint8_t>(b.begin(), b.end())),
            (std::vector<uint8_t>{0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0}));
  EXPECT_EQ(rec_get_u64(b.data()), 0xf0e1d2c3b4a59687ull);
}

}  // namespace
