// Slot lists: registering, replacing (exact keys), looking up and removing pairs, and refusing
// handles that do not form a slot list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qelista.h"

namespace {

// Each test gets two fresh lists used side by side: slot i is item i of keys together with item i
// of values. The pairing holds only while both lists have the same length, so tests change them
// through the slot calls and use the plain list calls just for reading.
struct SlotList : ::testing::Test {
  int32_t keys = 0, values = 0;
  void SetUp() override {
    keys = list2_create();
    values = list2_create();
    ASSERT_GT(keys, 0);
    ASSERT_GT(values, 0);
  }
  void TearDown() override {
    list2_delete(keys);
    list2_delete(values);
  }
  std::string value_of(const char* key) {
    const char* out = nullptr;
    const char* value = list2_get_slot_value(keys, values, key, &out);
    EXPECT_EQ(value, out);
    return value != nullptr ? value : "<none>";
  }
};

TEST_F(SlotList, RegisterAndLookUp) {
  EXPECT_EQ(list2_add_slot_value(keys, values, "/data/base", "/data/p1\n/data/p2", 0),
            QELISTA_DONE);
  EXPECT_EQ(list2_add_slot_value(keys, values, "/data/other", "", 0), QELISTA_DONE);
  EXPECT_EQ(value_of("/data/base"), "/data/p1\n/data/p2");
  EXPECT_EQ(value_of("/data/other"), "");
  EXPECT_EQ(value_of("/data/none"), "<none>");
  EXPECT_EQ(list2_length(keys), 2);
  EXPECT_EQ(list2_length(values), 2);
}

TEST_F(SlotList, SecondRegistrationReplacesInPlace) {
  list2_add_slot_value(keys, values, "a", "1", 0);
  list2_add_slot_value(keys, values, "b", "2", 0);
  EXPECT_EQ(list2_add_slot_value(keys, values, "a", "3", 0), QELISTA_DONE);
  EXPECT_EQ(list2_length(keys), 2);
  // The key keeps index 0, so a replacement overwrites the value where it stands instead of
  // removing the pair and appending it again.
  EXPECT_STREQ(list2_get_item(keys, 0, nullptr), "a");
  EXPECT_EQ(value_of("a"), "3");
  EXPECT_EQ(value_of("b"), "2");
}

TEST_F(SlotList, KeysCompareExactly) {
  list2_add_slot_value(keys, values, "/Data/Base", "upper", 0);
  list2_add_slot_value(keys, values, "/data/base", "lower", 0);
  EXPECT_EQ(value_of("/Data/Base"), "upper");
  EXPECT_EQ(value_of("/data/base"), "lower");
  // A trailing space makes another key: nothing is trimmed, just as case is not folded.
  EXPECT_EQ(value_of("/data/base "), "<none>");
  EXPECT_EQ(list2_length(keys), 2);
}

TEST_F(SlotList, DeleteSlotRemovesThePairOnce) {
  list2_add_slot_value(keys, values, "a", "1", 0);
  list2_add_slot_value(keys, values, "b", "2", 0);
  list2_add_slot_value(keys, values, "c", "3", 0);
  EXPECT_EQ(list2_delete_slot(keys, values, "b"), QELISTA_DONE);
  EXPECT_EQ(list2_delete_slot(keys, values, "b"), QELISTA_FAILED);
  EXPECT_EQ(list2_delete_slot(keys, values, "zz"), QELISTA_FAILED);
  EXPECT_EQ(value_of("a"), "1");
  EXPECT_EQ(value_of("b"), "<none>");
  EXPECT_EQ(value_of("c"), "3");
  // Removing "b" at index 1 moves "c" down from index 2 in both lists. Had only the keys moved,
  // "c" would now be paired with "2".
  EXPECT_STREQ(list2_get_item(values, 1, nullptr), "3");
}

TEST_F(SlotList, HandlesThatFormNoSlotListAreRefused) {
  // This pair gives keys a length of 1, so the empty uneven list really differs in length. It also
  // makes "a" a key that exists, so with the real keys handle a refusal comes from the handles and
  // not from a missing key.
  list2_add_slot_value(keys, values, "a", "1", 0);
  int32_t deleted = list2_create();
  list2_delete(deleted);
  int32_t uneven = list2_create();  // a values list of another length
  const struct {
    int32_t keys;
    int32_t values;
    const char* why;
  } cases[] = {
      {0, values, "keys 0"},
      {keys, 0, "values 0"},
      {deleted, values, "keys deleted"},
      {keys, -3, "values unknown"},
      {keys, keys, "one list for both"},
      {keys, uneven, "lengths differ"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list2_add_slot_value(c.keys, c.values, "b", "2", 0), QELISTA_FAILED) << c.why;
    // Starts non-null to show that a refused lookup still writes null through out.
    const char* out = "stale";
    EXPECT_EQ(list2_get_slot_value(c.keys, c.values, "a", &out), nullptr) << c.why;
    EXPECT_EQ(out, nullptr) << c.why;
    EXPECT_EQ(list2_delete_slot(c.keys, c.values, "a"), QELISTA_FAILED) << c.why;
  }
  EXPECT_EQ(list2_add_slot_value(keys, values, nullptr, "x", 0), QELISTA_FAILED);
  EXPECT_EQ(list2_add_slot_value(keys, values, "x", nullptr, 0), QELISTA_FAILED);
  EXPECT_EQ(list2_get_slot_value(keys, values, nullptr, nullptr), nullptr);
  // Still one pair: none of the refused adds left a key or a value behind.
  EXPECT_EQ(list2_length(keys), 1);
  EXPECT_EQ(list2_length(uneven), 0);
  list2_delete(uneven);
}

}  // namespace
