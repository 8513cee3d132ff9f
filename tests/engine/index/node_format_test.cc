// Key header layout, the node size rule and the check of stored key headers.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_codes.h"

namespace {

// Checks the arithmetic that sizes index nodes and the key header stored in an index file. Table
// rows feed the size rule with part widths, part counts and requested capacities, and compare both
// outputs. The header tests start from one consistent two-part header: it must encode to exact
// bytes, decode back and pass validation, and a single spoiled field must make validation refuse
// it.
struct size_case {
  const char* why;
  int32_t sum_widths;
  int32_t parts;
  uint32_t request;
  int32_t capacity;
  int32_t node_size;
};

TEST(NodeSizeRule, DefaultAndRequestedCapacities) {
  // Each slot is budgeted as the widths plus 4 bytes per part plus 4. One 4-byte part gives 12:
  // 4093 / 12 = 341, rounded down to 340, and 340 * 12 + 3 = 4083.
  const size_case cases[] = {
      {"one text part of width 128", 128, 1, 0, 30, 4083},
      {"one 4-byte integer part", 4, 1, 0, 340, 4083},
      // S = 14 + 8 = 22; 4093 / 26 = 157, rounded down to even.
      {"text 10 + integer: spare bytes before the trailer", 14, 2, 0, 156, 4059},
      {"request 3 doubles", 4, 1, 3, 6, 6 * 8 + 4 * 6 + 3},
      {"request 2 gives the smallest capacity", 4, 1, 2, 4, 51},
      {"very wide key falls back to capacity 4", 5000, 20, 0, 4, (5000 + 80) * 4 + 16 + 3},
  };
  for (const auto& c : cases) {
    int32_t cap = 0, n = 0;
    rec_node_size_rule(c.sum_widths, c.parts, c.request, &cap, &n);
    EXPECT_EQ(cap, c.capacity) << c.why;
    EXPECT_EQ(n, c.node_size) << c.why;
  }
}

TEST(NodeSizeRule, TwoPartKeySlotsEndBeforeSpareBytes) {
  int32_t cap = 0, n = 0;
  rec_node_size_rule(14, 2, 0, &cap, &n);
  rec_key_header h{};
  // Widths 10 + 4, plus one 4-byte record address however many parts there are.
  h.key_length = 18;
  EXPECT_EQ(rec_entry_size(h), 22);
  EXPECT_EQ(cap * rec_entry_size(h), 3432);
  // The size rule budgets 26 bytes per slot but an entry uses 22, so 156 * 4 = 624 bytes stay
  // unused.
  EXPECT_EQ(n - REC_NODE_TRAILER - 3432, 624);
}

rec_key_header two_part_header() {
  rec_key_header h{};
  h.capacity = 156;
  h.node_size = 4059;
  h.root = 1062;
  h.part_count = 2;
  h.key_length = 18;
  h.parts[0] = {'s', 10, 7};
  h.parts[1] = {'L', 4, 300};
  return h;
}

TEST(KeyHeader, EncodesAtFixedOffsetsAndRoundTrips) {
  rec_key_header h = two_part_header();
  uint8_t slot[REC_KEY_HEADER_BYTES];
  // A non-zero fill exposes any byte the encoder leaves unwritten.
  std::memset(slot, 0xAA, sizeof slot);
  rec_encode_key_header(h, slot);
  // Integers are little-endian: 0xDB 0x0F is 4059, and 0x2C 0x01 is offset 300, which needs its
  // high byte.
  const uint8_t expect_front[] = {156, 0, 0xDB, 0x0F, 0x26, 0x04, 0, 0, 2, 0, 18, 0,
                                  's', 0,  10, 0, 7,  0, 'L', 0, 4, 0, 0x2C, 0x01};
  EXPECT_EQ(0, std::memcmp(slot, expect_front, sizeof expect_front));
  for (int i = REC_KH_PARTS + 2 * REC_KH_PART_BYTES; i < REC_KEY_HEADER_BYTES; ++i) {
    ASSERT_EQ(slot[i], 0) << "unused descriptors are zero, byte " << i;
  }
  rec_key_header back{};
  rec_decode_key_header(slot, &back);
  EXPECT_EQ(back.capacity, 156);
  EXPECT_EQ(back.node_size, 4059);
  EXPECT_EQ(back.root, 1062);
  EXPECT_EQ(back.part_count, 2);
  EXPECT_EQ(back.key_length, 18);
  EXPECT_EQ(back.parts[1].type, 'L');
  EXPECT_EQ(back.parts[1].offset, 300);
  EXPECT_EQ(rec_validate_key_header(back), 0);
}

TEST(KeyHeader, StoredHeadersThatDisagreeAreRefused) {
  struct bad_case {
    const char* why;
    void (*spoil)(rec_key_header&);
  };
  const bad_case cases[] = {
      {"part count 0", [](rec_key_header& h) { h.part_count = 0; }},
      {"part count 21", [](rec_key_header& h) { h.part_count = 21; }},
      {"unknown part type", [](rec_key_header& h) { h.parts[1].type = 'x'; }},
      {"wrong width of a fixed type", [](rec_key_header& h) { h.parts[1].width = 2; }},
      {"text width 0", [](rec_key_header& h) { h.parts[0].width = 0; }},
      {"text width 251", [](rec_key_header& h) { h.parts[0].width = 251; }},
      {"key length off by one", [](rec_key_header& h) { h.key_length = 19; }},
      {"odd capacity", [](rec_key_header& h) { h.capacity = 155; }},
      {"capacity 2", [](rec_key_header& h) { h.capacity = 2; }},
      {"node size not by the rule", [](rec_key_header& h) { h.node_size = 4083; }},
      {"part offset above 65500", [](rec_key_header& h) { h.parts[0].offset = 65501; }},
      {"node size above 65500",
       [](rec_key_header& h) {
         h.capacity = 2 * 1300;  // 26 * 2600 + 3
         // 67603 does not fit 16 bits and is stored as 2067, so a size comparison truncated to 16
         // bits would wrongly match.
         h.node_size = uint16_t(26 * 2600 + 3);
       }},
  };
  for (const auto& c : cases) {
    // A fresh header per case keeps one spoiled field from hiding the next.
    rec_key_header h = two_part_header();
    c.spoil(h);
    EXPECT_EQ(rec_validate_key_header(h), REC_E_BAD_KEY_HEADER) << c.why;
  }
}

}  // namespace
