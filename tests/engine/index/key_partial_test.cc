// The further keyed reads: the current entry read again, the exact lookup on leading parts with
// a text prefix, and the nearest entry at or below a value.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/index/index_fixture.h"

namespace {

// A record of an 8-byte text (zero padded) at offset 0 and an int32 at offset 8.
std::vector<uint8_t> text_record(const std::string& text, int32_t number) {
  std::vector<uint8_t> body(12, 0);
  std::copy(text.begin(), text.end(), body.begin());
  std::vector<uint8_t> n = le32(number);
  std::copy(n.begin(), n.end(), body.begin() + 8);
  return body;
}

// A packed text part of width 8.
std::vector<uint8_t> text_key(const std::string& text) {
  std::vector<uint8_t> k(8, 0);
  std::copy(text.begin(), text.end(), k.begin());
  return k;
}

struct KeyReadsTest : IndexTest {
  std::vector<uint8_t> rec = std::vector<uint8_t>(64);
  int deleted = 0;

  // Appends a record and inserts it into every key of index file 0.
  int32_t put(const std::vector<uint8_t>& body) {
    int32_t address = append(body);
    for (int k = 0; k < control(0)->key_count; ++k) {
      EXPECT_EQ(rec_insert_key(file, 0, k, body.data(), address, session), 0);
    }
    return address;
  }

  std::string text_of_record() const {
    return std::string(reinterpret_cast<const char*>(rec.data()));
  }
  int32_t int_of_record(int at = 0) const { return rec_get_i32(&rec[at]); }

  int partial(const std::vector<uint8_t>& key, int n, int prefix, int index = 0) {
    return rec_read_partial_key(file, index, 0, key.data(), n, prefix, rec.data(), &deleted,
                                session);
  }
  int nearest(const std::vector<uint8_t>& key, int n = 1, int prefix = 0, int key_number = 0) {
    return rec_read_nearest_key(file, 0, key_number, key.data(), n, prefix, rec.data(), &deleted,
                                session);
  }
  int next(int key_number = 0) {
    return rec_read_next_key(file, 0, key_number, rec.data(), &deleted, session);
  }
};

// ---- Current entry -------------------------------------------------------------------------

TEST_F(KeyReadsTest, CurrentKeyReadsTheSameRecordAndKeepsThePosition) {
  descriptors d;
  d.key({{'l', 0, 0}}).key({{'l', 0, 0}}, 0, 'n');
  ASSERT_EQ(create_index("a.ix", d), 0);
  EXPECT_EQ(rec_read_current_key(file, 0, 0, rec.data(), &deleted, session), REC_E_NO_POSITION);
  for (int32_t v : {30, 10, 20}) put(int_record(v, v));
  ASSERT_EQ(rec_read_first_key(file, 0, 0, rec.data(), &deleted, session), 0);
  std::fill(rec.begin(), rec.end(), 0);
  ASSERT_EQ(rec_read_current_key(file, 0, 0, rec.data(), &deleted, session), 0);
  EXPECT_EQ(int_of_record(), 10);
  ASSERT_EQ(rec_read_current_key(file, 0, 0, rec.data(), &deleted, session), 0);
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(int_of_record(), 20);
  // A key that is not positioned has no current entry to read.
  ASSERT_EQ(rec_read_first_key(file, 0, 1, rec.data(), &deleted, session), 0);
  EXPECT_EQ(rec_read_current_key(file, 0, 1, rec.data(), &deleted, session), REC_E_NO_POSITION);
  EXPECT_EQ(rec_read_current_key_n(file, 0, 0, rec.data(), 4, &deleted, session),
            REC_E_RECORD_TOO_LONG);
}

TEST_F(KeyReadsTest, CurrentKeyUnderLockingReleasesItsLocks) {
  ASSERT_EQ(rec_set_locking('y', session), 0);
  descriptors d;
  d.key({{'l', 0, 0}});
  ASSERT_EQ(create_index("a.ix", d), 0);
  for (int32_t v : {30, 10, 20}) put(int_record(v, v));
  ASSERT_EQ(rec_write_header(file, session), 0);
  ASSERT_EQ(rec_read_last_key(file, 0, 0, rec.data(), &deleted, session), 0);
  ASSERT_EQ(rec_read_current_key(file, 0, 0, rec.data(), &deleted, session), 0);
  EXPECT_EQ(int_of_record(), 30);
  const rec_lock_table* t = rec_sessions[session].lock_table;
  EXPECT_EQ(t->entries[file][0][0].offset, -1);
  EXPECT_EQ(t->entries[file][REC_LOCK_CLASS_DATA][0].offset, -1);
}

// ---- Partial lookup ------------------------------------------------------------------------

struct PartialTest : KeyReadsTest {
  void SetUp() override {
    KeyReadsTest::SetUp();
    descriptors d;
    d.key({{'s', 8, 0}});
    ASSERT_EQ(create_index("a.ix", d), 0);
    for (const char* t : {"beta", "alpine", "alpha"}) put(text_record(t, 0));
  }
};

TEST_F(PartialTest, LeadingTextPrefixFindsTheFirstAgreeingEntry) {
  struct {
    const char* value;
    int n;
    int prefix;
    int expected;
    const char* found;
  } cases[] = {
      {"alp", 1, 3, 0, "alpha"},  // alpha and alpine agree; alpha comes first
      {"alpi", 1, 4, 0, "alpine"},
      {"b", 1, 1, 0, "beta"},
      {"alpha", 1, 8, 0, "alpha"},  // the whole width: an exact lookup
      {"al", 1, 8, REC_E_NO_PARTIAL_MATCH, nullptr},  // its zero byte meets the letter p
      {"alq", 1, 3, REC_E_NO_PARTIAL_MATCH, nullptr},
      {"c", 1, 1, REC_E_NO_PARTIAL_MATCH, nullptr},
      {"alp", 1, 0, REC_E_PARTIAL_PREFIX, nullptr},
      {"alp", 1, 9, REC_E_PARTIAL_PREFIX, nullptr},
      {"alp", 0, 3, REC_E_PARTIAL_PART_COUNT, nullptr},
      {"alp", 2, 3, REC_E_PARTIAL_PART_COUNT, nullptr},
  };
  for (const auto& c : cases) {
    int rc = partial(text_key(c.value), c.n, c.prefix);
    EXPECT_EQ(rc, c.expected) << c.value << " " << c.prefix;
    if (c.found != nullptr && rc == 0) {
      EXPECT_EQ(text_of_record(), c.found) << c.value;
    }
  }
}

TEST_F(PartialTest, PositionsTheKeyAndLeavesTheWholeKeyInPlace) {
  const rec_key_header before = key_of(0, 0)->header;
  ASSERT_EQ(partial(text_key("alp"), 1, 3), 0);
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(text_of_record(), "alpine");
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(text_of_record(), "beta");
  // The key is whole again: an exact lookup of the prefix alone finds nothing.
  const rec_key_header& after = key_of(0, 0)->header;
  EXPECT_EQ(after.part_count, before.part_count);
  EXPECT_EQ(after.parts[0].width, before.parts[0].width);
  int32_t address = 0;
  EXPECT_EQ(rec_find_key(file, 0, 0, text_key("alp").data(), &address, session),
            REC_E_KEY_NOT_FOUND);
  EXPECT_EQ(partial(text_key("alp"), 1, 3, 1), REC_E_INDEX_NOT_OPEN);
}

TEST_F(KeyReadsTest, PartialOnLeadingPartsOfATwoPartKey) {
  descriptors d;
  d.key({{'s', 8, 0}, {'l', 0, 8}});
  ASSERT_EQ(create_index("a.ix", d), 0);
  for (auto [t, n] : std::vector<std::pair<const char*, int32_t>>{
           {"alpha", 2}, {"beta", 1}, {"alpha", 1}, {"alpine", 0}}) {
    put(text_record(t, n));
  }
  std::vector<uint8_t> key = text_key("alpha");
  std::vector<uint8_t> two = le32(2);
  key.insert(key.end(), two.begin(), two.end());
  // One part: the first alpha in key order, the one with the lower number.
  ASSERT_EQ(partial(key, 1, 5), 0);
  EXPECT_EQ(int_of_record(8), 1);
  // Two parts, the last an integer: the prefix length plays no part.
  ASSERT_EQ(partial(key, 2, 0), 0);
  EXPECT_EQ(int_of_record(8), 2);
  ASSERT_EQ(partial(text_key("alp"), 1, 3), 0);
  EXPECT_EQ(text_of_record(), "alpha");
  EXPECT_EQ(int_of_record(8), 1);
}

// ---- Nearest lookup ------------------------------------------------------------------------

TEST_F(KeyReadsTest, NearestOnTenTwentyThirty) {
  descriptors d;
  d.key({{'L', 0, 0}});
  ASSERT_EQ(create_index("a.ix", d), 0);
  for (int32_t v : {20, 30, 10}) put(int_record(v, v));
  struct {
    int32_t value;
    int expected;
    int32_t found;
  } cases[] = {
      {20, 0, 20},
      {25, 1, 20},
      {5, 2, 10},
      {35, 1, 30},
      {10, 0, 10},
      {0, 2, 10},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest(le32(c.value)), c.expected) << c.value;
    EXPECT_EQ(int_of_record(), c.found) << c.value;
  }
  // The key is positioned on the entry found.
  ASSERT_EQ(nearest(le32(15)), 1);
  ASSERT_EQ(next(), 0);
  EXPECT_EQ(int_of_record(), 20);
}

TEST_F(KeyReadsTest, NearestAcrossLeavesOfADeepTree) {
  descriptors d;
  d.key({{'l', 0, 0}}, 2);  // C = 4
  ASSERT_EQ(create_index("a.ix", d), 0);
  std::vector<int32_t> values;
  for (int32_t i = 1; i <= 60; ++i) values.push_back(i * 10);
  std::vector<int32_t> order = values;
  for (size_t i = 0; i < order.size(); ++i) std::swap(order[i], order[(i * 37) % order.size()]);
  for (int32_t v : order) put(int_record(v, v));
  for (size_t i = 0; i < values.size(); ++i) {
    const int32_t v = values[i];
    ASSERT_EQ(nearest(le32(v)), 0) << v;
    EXPECT_EQ(int_of_record(), v);
    ASSERT_EQ(nearest(le32(v + 5)), 1) << v;
    EXPECT_EQ(int_of_record(), v);
    // The saved position continues the walk in key order.
    if (i + 1 < values.size()) {
      ASSERT_EQ(next(), 0);
      EXPECT_EQ(int_of_record(), values[i + 1]);
    }
  }
  EXPECT_EQ(nearest(le32(-5)), 2);
  EXPECT_EQ(int_of_record(), 10);
  EXPECT_EQ(nearest(le32(100000)), 1);
  EXPECT_EQ(int_of_record(), 600);
}

TEST_F(KeyReadsTest, NearestFindsAnEqualEntryBehindARemovedSeparator) {
  descriptors d;
  d.key({{'l', 0, 0}}, 2);  // C = 4
  ASSERT_EQ(create_index("a.ix", d), 0);
  // Key order 10, 20, 30b, 30a, 40 (equal values: the higher address first); the fifth insert
  // splits into 10 20 30b | 30a 40 with 30b as the separator.
  put(int_record(30, 1));  // 30a
  put(int_record(10, 2));
  put(int_record(20, 3));
  std::vector<uint8_t> b = int_record(30, 4);
  int32_t b_address = put(b);
  put(int_record(40, 5));
  ASSERT_EQ(rec_remove_key(file, 0, 0, b.data(), b_address, session), 0);
  ASSERT_EQ(nearest(le32(30)), 0);
  EXPECT_EQ(int_of_record(4), 1);
  ASSERT_EQ(nearest(le32(35)), 1);
  EXPECT_EQ(int_of_record(4), 1);
  ASSERT_EQ(nearest(le32(29)), 1);
  EXPECT_EQ(int_of_record(), 20);
}

TEST_F(KeyReadsTest, NearestOnATextPrefix) {
  descriptors d;
  d.key({{'s', 8, 0}});
  ASSERT_EQ(create_index("a.ix", d), 0);
  for (const char* t : {"beta", "alpine", "alpha"}) put(text_record(t, 0));
  EXPECT_EQ(nearest(text_key("alz"), 1, 3), 1);
  EXPECT_EQ(text_of_record(), "alpine");
  EXPECT_EQ(nearest(text_key("alp"), 1, 3), 0);
  EXPECT_EQ(text_of_record(), "alpha");
  EXPECT_EQ(nearest(text_key("a"), 1, 1), 0);
  EXPECT_EQ(text_of_record(), "alpha");
  EXPECT_EQ(nearest(text_key("zz"), 1, 2), 1);
  EXPECT_EQ(text_of_record(), "beta");
  EXPECT_EQ(nearest(text_key("aa"), 1, 2), 2);
  EXPECT_EQ(text_of_record(), "alpha");
  EXPECT_EQ(nearest(text_key("a"), 1, 0), REC_E_NEAREST_PREFIX);
  EXPECT_EQ(nearest(text_key("a"), 1, 9), REC_E_NEAREST_PREFIX);
  EXPECT_EQ(nearest(text_key("a"), 2, 1), REC_E_NEAREST_PART_COUNT);
  EXPECT_EQ(nearest(text_key("a"), 0, 1), REC_E_NEAREST_PART_COUNT);
}

TEST_F(KeyReadsTest, NearestOnAKeyThatIsNotPositionedOrEmpty) {
  descriptors d;
  d.key({{'L', 0, 0}}, 0, 'n').key({{'L', 0, 0}});
  ASSERT_EQ(create_index("a.ix", d), 0);
  // An empty key: there is nothing to step back to.
  EXPECT_EQ(nearest(le32(5), 1, 0, 1), REC_E_NO_POSITION);
  for (int32_t v : {10, 20, 30}) put(int_record(v, v));
  // Equal and above every entry need no step back and work on any key.
  EXPECT_EQ(nearest(le32(20), 1, 0, 0), 0);
  EXPECT_EQ(int_of_record(), 20);
  EXPECT_EQ(nearest(le32(99), 1, 0, 0), 1);
  EXPECT_EQ(int_of_record(), 30);
  // Between two entries the step back needs a positioned key.
  EXPECT_EQ(nearest(le32(25), 1, 0, 0), REC_E_NO_POSITION);
  EXPECT_EQ(nearest(le32(25), 1, 0, 1), 1);
  EXPECT_EQ(int_of_record(), 20);
}

}  // namespace
