// Ordering of key parts by type and of search values against stored entries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/index/rec_key_compare.h"

namespace {

std::vector<uint8_t> text(const char* s, int width) {
  std::vector<uint8_t> v(size_t(width), 0);
  std::memcpy(v.data(), s, std::min<size_t>(std::strlen(s), size_t(width)));
  return v;
}

TEST(KeyCompare, TextTable) {
  struct text_case {
    const char* why;
    std::vector<uint8_t> search, stored;
    int expect;
  };
  std::vector<uint8_t> junk_after_zero = text("abc", 8);
  junk_after_zero[4] = 'z';
  junk_after_zero[7] = 0x91;
  std::vector<uint8_t> full_a = text("abcdefgh", 8), full_b = text("abcdefgh", 8);
  std::vector<uint8_t> accent = text("x", 8);
  accent[0] = 0xE9;
  const text_case cases[] = {
      {"same text", text("abc", 8), text("abc", 8), REC_CMP_EQUAL},
      {"last letter decides", text("abc", 8), text("abd", 8), REC_CMP_LOWER},
      {"shorter text is lower: zero meets a letter", text("ab", 8), text("abc", 8), REC_CMP_LOWER},
      {"longer text is higher", text("abcd", 8), text("abc", 8), REC_CMP_HIGHER},
      {"bytes after the zero byte never matter", text("abc", 8), junk_after_zero, REC_CMP_EQUAL},
      {"full width without zero byte", full_a, full_b, REC_CMP_EQUAL},
      {"byte 0xE9 sorts before 'A' (signed bytes)", accent, text("A", 8), REC_CMP_LOWER},
      {"'A' sorts after byte 0xE9", text("A", 8), accent, REC_CMP_HIGHER},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(rec_compare_part('s', 8, c.search.data(), c.stored.data(), 3), c.expect) << c.why;
  }
}

// The byte-by-byte rule the text comparison must give for every width and content.
int text_rule(int width, const uint8_t* a, const uint8_t* b) {
  for (int j = 0; j < width; ++j) {
    if (int8_t(a[j]) != int8_t(b[j])) return int8_t(a[j]) < int8_t(b[j]) ? REC_CMP_LOWER : REC_CMP_HIGHER;
    if (a[j] == 0) return REC_CMP_EQUAL;
  }
  return REC_CMP_EQUAL;
}

// Widths around the eight-byte steps, texts that differ or end at every position (before, on
// and after a step boundary), with bytes above 0x7F and junk after the zero byte.
TEST(KeyCompare, WideTextAgreesWithTheByteRule) {
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return seed >> 16;
  };
  const uint8_t alphabet[] = {'a', 'b', 0, 0x7F, 0x80, 0xE9, 0x01, 0xFF};
  for (int width = 1; width <= 41; ++width) {
    for (int round = 0; round < 400; ++round) {
      std::vector<uint8_t> a(static_cast<size_t>(width), 0), b;
      for (int j = 0; j < width; ++j) a[j] = uint8_t('a' + next() % 3);
      b = a;
      int at = int(next() % unsigned(width));
      // A difference, an end of text in one or both, or both at once at position at.
      switch (round % 4) {
        case 0: b[at] = alphabet[next() % 8]; break;
        case 1: a[at] = 0; b[at] = 0; b[(at + 1) % width] = 0x91; break;
        case 2: a[at] = 0; break;
        default: a[at] = alphabet[next() % 8]; b[at] = alphabet[next() % 8]; break;
      }
      ASSERT_EQ(rec_compare_part('s', width, a.data(), b.data(), 3),
                text_rule(width, a.data(), b.data()))
          << "width " << width << " position " << at << " round " << round;
    }
  }
}

std::vector<uint8_t> f32(float v) {
  std::vector<uint8_t> b(4);
  std::memcpy(b.data(), &v, 4);
  return b;
}
std::vector<uint8_t> f64(double v) {
  std::vector<uint8_t> b(8);
  std::memcpy(b.data(), &v, 8);
  return b;
}

TEST(KeyCompare, FloatTolerancesFollowThePrecision) {
  struct float_case {
    const char* why;
    char type;
    double search, stored;
    int precision;
    int expect;
  };
  const float_case cases[] = {
      {"double within 0.001", 'd', 1.0, 1.0005, 3, REC_CMP_EQUAL},
      {"double outside 0.001", 'd', 1.0, 1.002, 3, REC_CMP_LOWER},
      {"double outside, higher", 'd', 1.002, 1.0, 3, REC_CMP_HIGHER},
      {"double precision 1 widens the tolerance", 'd', 1.0, 1.05, 1, REC_CMP_EQUAL},
      {"double precision 6 narrows it", 'd', 1.0, 1.0005, 6, REC_CMP_LOWER},
      {"double tolerance is just under 0.1^p", 'd', 1.0, 1.1, 1, REC_CMP_LOWER},
      {"float within 0.001", 'f', 1.0, 1.0005, 3, REC_CMP_EQUAL},
      {"float outside 0.001", 'f', 1.0, 1.002, 3, REC_CMP_LOWER},
      {"float negative values", 'f', -5.0, -4.0, 3, REC_CMP_LOWER},
      {"float precision 0: tolerance 1", 'f', 3.0, 3.9, 0, REC_CMP_EQUAL},
  };
  for (const auto& c : cases) {
    std::vector<uint8_t> a = c.type == 'f' ? f32(float(c.search)) : f64(c.search);
    std::vector<uint8_t> b = c.type == 'f' ? f32(float(c.stored)) : f64(c.stored);
    EXPECT_EQ(rec_compare_part(c.type, c.type == 'f' ? 4 : 8, a.data(), b.data(), c.precision),
              c.expect)
        << c.why;
  }
  EXPECT_FLOAT_EQ(rec_float_tolerance(3), 0.001f);
  EXPECT_DOUBLE_EQ(rec_double_tolerance(1), 0.09999999999);
}

TEST(KeyCompare, IntegerTypesBySignedness) {
  struct int_case {
    const char* why;
    char type;
    int width;
    uint32_t search, stored;
    int expect;
  };
  const int_case cases[] = {
      {"U: 0xFFFFFFFF after 1", 'U', 4, 0xFFFFFFFFu, 1, REC_CMP_HIGHER},
      {"L: unsigned as well", 'L', 4, 0x80000000u, 5, REC_CMP_HIGHER},
      {"l: -1 before 1", 'l', 4, 0xFFFFFFFFu, 1, REC_CMP_LOWER},
      {"i: signed", 'i', 4, 0x80000000u, 0, REC_CMP_LOWER},
      {"H: 0xFFFF after 1", 'H', 2, 0xFFFF, 1, REC_CMP_HIGHER},
      {"h: -1 before 1", 'h', 2, 0xFFFF, 1, REC_CMP_LOWER},
      {"c: unsigned byte", 'c', 1, 0xE9, 0x41, REC_CMP_HIGHER},
      {"equal", 'l', 4, 77, 77, REC_CMP_EQUAL},
      {"H uses only its two bytes", 'H', 2, 0x10005, 0x20005, REC_CMP_EQUAL},
  };
  for (const auto& c : cases) {
    uint8_t a[4], b[4];
    rec_put_u32(a, c.search);
    rec_put_u32(b, c.stored);
    EXPECT_EQ(rec_compare_part(c.type, c.width, a, b, 3), c.expect) << c.why;
  }
}

// A two-part key: text of width 4 at record offset 10, signed integer at record offset 2.
rec_key_header two_part() {
  rec_key_header h{};
  h.part_count = 2;
  h.parts[0] = {'s', 4, 10};
  h.parts[1] = {'l', 4, 2};
  h.key_length = 12;
  h.capacity = 4;
  return h;
}

TEST(KeyCompare, EntriesByPartsThenDescendingRecordAddress) {
  rec_key_header h = two_part();
  uint8_t record[16] = {};
  std::memcpy(record + 10, "ab", 2);
  rec_put_i32(record + 2, 7);
  uint8_t stored[12];
  rec_build_entry_key(h, record, 500, stored);
  EXPECT_EQ(0, std::memcmp(stored, "ab\0\0", 4));
  EXPECT_EQ(rec_get_i32(stored + 4), 7);
  EXPECT_EQ(rec_get_i32(stored + 8), 500);

  // Mode 'd': equal parts, the record address decides; a higher address comes first.
  EXPECT_EQ(rec_compare_entry(h, record, 600, stored, REC_MODE_RECORD, 3), REC_CMP_LOWER);
  EXPECT_EQ(rec_compare_entry(h, record, 400, stored, REC_MODE_RECORD, 3), REC_CMP_HIGHER);
  EXPECT_EQ(rec_compare_entry(h, record, 500, stored, REC_MODE_RECORD, 3), REC_CMP_EQUAL);
  // Mode 'c': part values only.
  EXPECT_EQ(rec_compare_entry(h, record, 600, stored, REC_MODE_RECORD_VALUE, 3), REC_CMP_EQUAL);

  // Packed forms: 's' ignores the address, 'k' takes it from the last four bytes.
  uint8_t packed[12];
  std::memcpy(packed, stored, 12);
  rec_put_i32(packed + 8, 100);
  EXPECT_EQ(rec_compare_entry(h, packed, 0, stored, REC_MODE_SEARCH, 3), REC_CMP_EQUAL);
  EXPECT_EQ(rec_compare_entry(h, packed, 0, stored, REC_MODE_KEY, 3), REC_CMP_HIGHER);
  // The first part that differs decides before the second is looked at.
  rec_put_i32(packed + 4, -1000);
  packed[1] = 'c';
  EXPECT_EQ(rec_compare_entry(h, packed, 0, stored, REC_MODE_SEARCH, 3), REC_CMP_HIGHER);
}

// A one-part key of capacity 4 over the value at record offset 0.
rec_key_header one_part(char type, uint16_t width) {
  rec_key_header h{};
  h.part_count = 1;
  h.parts[0] = {type, width, 0};
  h.key_length = uint16_t(width + 4);
  h.capacity = 4;
  return h;
}

TEST(KeyCompare, NodeSearchPositions) {
  rec_key_header h = one_part('l', 4);
  uint8_t node[4 * 12] = {};
  const int32_t values[] = {10, 20, 30};
  for (int i = 0; i < 3; ++i) {
    uint8_t rec[4];
    rec_put_i32(rec, values[i]);
    rec_build_entry_key(h, rec, 1000 + i, node + i * 12 + 4);
  }
  struct search_case {
    int32_t value;
    int count;
    int result, position;
  };
  const search_case cases[] = {
      {20, 3, 0, 1}, {5, 3, -1, 0}, {25, 3, -1, 2}, {35, 3, 1, 3}, {30, 3, 0, 2}, {10, 0, -1, 0},
  };
  for (const auto& c : cases) {
    uint8_t v[4];
    rec_put_i32(v, c.value);
    int pos = -7;
    EXPECT_EQ(rec_node_search(h, node, v, 0, c.count, &pos, REC_MODE_SEARCH, 3), c.result)
        << c.value;
    EXPECT_EQ(pos, c.position) << c.value;
  }
}

}  // namespace

namespace {

// The rule of a node search, entry by entry: the first entry the value is not higher than.
int linear_search(const rec_key_header& h, const uint8_t* node, const uint8_t* value,
                  int32_t address, int count, int* position, char mode, int32_t precision) {
  int e = rec_entry_size(h);
  for (int i = 0; i < count; ++i) {
    int r = rec_compare_entry(h, value, address, node + i * e + 4, mode, precision);
    if (r != REC_CMP_HIGHER) {
      *position = i;
      return r == REC_CMP_EQUAL ? 0 : -1;
    }
  }
  *position = count;
  return count == 0 ? -1 : 1;
}

// Full nodes of a text-and-number key, in key order with runs of equal values and equal texts
// (the way inserts leave them), searched for every value near their entries in every mode: the
// search gives what the entry-by-entry rule gives.
TEST(KeyCompare, NodeSearchOfOrderedKeysAgreesWithTheEntryByEntryRule) {
  rec_key_header h = two_part();
  h.capacity = 64;
  const int e = rec_entry_size(h);
  std::vector<uint8_t> node(size_t(h.capacity) * e, 0);
  std::vector<std::vector<uint8_t>> records;
  unsigned seed = 12345;
  for (int i = 0; i < h.capacity; ++i) {
    seed = seed * 1103515245u + 12345u;
    std::vector<uint8_t> record(16, 0);
    const char* texts[] = {"", "a", "ab", "abc", "b", "\x90z"};
    std::memcpy(record.data() + 10, texts[(seed >> 8) % 6], std::strlen(texts[(seed >> 8) % 6]));
    rec_put_i32(record.data() + 2, int32_t((seed >> 16) % 5) - 2);
    records.push_back(record);
  }
  // Sort the entries as the key orders them, ties by descending address.
  std::vector<int> order(records.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = int(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    uint8_t kb[12];
    rec_build_entry_key(h, records[size_t(b)].data(), 100 * b, kb);
    return rec_compare_entry(h, records[size_t(a)].data(), 100 * a, kb, REC_MODE_RECORD, 3) ==
           REC_CMP_LOWER;
  });
  for (size_t slot = 0; slot < order.size(); ++slot) {
    int i = order[slot];
    rec_build_entry_key(h, records[size_t(i)].data(), 100 * i, node.data() + slot * e + 4);
  }
  for (int count : {0, 1, 2, 7, 63, 64}) {
    for (size_t probe = 0; probe < records.size(); ++probe) {
      for (int32_t address : {100 * int32_t(probe) - 1, 100 * int32_t(probe),
                              100 * int32_t(probe) + 1}) {
        uint8_t packed[12];
        rec_build_entry_key(h, records[probe].data(), address, packed);
        for (char mode : {REC_MODE_RECORD, REC_MODE_RECORD_VALUE, REC_MODE_KEY, REC_MODE_SEARCH}) {
          const uint8_t* value =
              mode == REC_MODE_RECORD || mode == REC_MODE_RECORD_VALUE ? records[probe].data()
                                                                       : packed;
          int want_position = -1, got_position = -2;
          int want = linear_search(h, node.data(), value, address, count, &want_position, mode, 3);
          int got = rec_node_search(h, node.data(), value, address, count, &got_position, mode, 3);
          ASSERT_EQ(got, want) << "count " << count << " probe " << probe << " mode " << mode;
          ASSERT_EQ(got_position, want_position) << "count " << count << " probe " << probe;
        }
      }
    }
  }
}

// Float parts compare equal within the tolerance, which orders nothing: entries the inserts
// placed by that rule ([0.30 at address 10, 0.25 at address 5]: equal values, the higher
// address first) are searched entry by entry, so 0.36 still meets 0.30 first.
TEST(KeyCompare, NodeSearchOfFloatKeysKeepsTheEntryByEntryRule) {
  rec_key_header h = one_part('d', 8);
  uint8_t node[4 * 16] = {};
  const double values[] = {0.30, 0.25};
  const int32_t addresses[] = {10, 5};
  for (int i = 0; i < 2; ++i) {
    uint8_t rec[8];
    std::memcpy(rec, &values[i], 8);
    rec_build_entry_key(h, rec, addresses[i], node + i * 16 + 4);
  }
  double probe = 0.36;
  uint8_t v[8];
  std::memcpy(v, &probe, 8);
  int position = -1;
  EXPECT_EQ(rec_node_search(h, node, v, 0, 2, &position, REC_MODE_SEARCH, 1), 0);
  EXPECT_EQ(position, 0);
}

}  // namespace
