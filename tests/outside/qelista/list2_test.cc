// list2 lists: appending, sorted insertion, reversal, copies, item access, and the refusal of
// handles that are 0, unknown, deleted or of a slot tree.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qelista.h"

namespace {

// Puts list2 lists, which are reached through integer handles, through creation, filling, reading
// and deletion. The helper copies a list's texts into a vector by length and index, so a test can
// compare content and order in one step. Handles come from a table that outlives each test within
// a process, so a list left undeleted lowers the number that the full-table test can still create.
// Refusals show as a failure code, a null text or handle 0, depending on the call.
std::vector<std::string> items_of(int32_t handle) {
  std::vector<std::string> items;
  int32_t length = list2_length(handle);
  for (int32_t i = 0; i < length; ++i) {
    int32_t word = 0;
    const char* text = list2_get_item(handle, i, &word);
    // A null text must not reach push_back, as building a std::string from null is undefined.
    // Stopping here leaves the vector short, so the caller's comparison fails instead.
    if (text == nullptr) break;
    items.push_back(text);
  }
  return items;
}

using Items = std::vector<std::string>;

TEST(List2, AppendReverseAndItems) {
  int32_t list = list2_create();
  ASSERT_GT(list, 0);
  EXPECT_EQ(list2_length(list), 0);
  for (const char* text : {"colour", "", "size", "colour"}) {
    EXPECT_EQ(list2_append_to_end(list, text, 0), QELISTA_DONE);
  }
  EXPECT_EQ(items_of(list), (Items{"colour", "", "size", "colour"}));
  EXPECT_EQ(list2_reverse(list), QELISTA_DONE);
  // Both ends hold the same text, so only the swapped middle pair shows that the order changed.
  EXPECT_EQ(items_of(list), (Items{"colour", "size", "", "colour"}));
  // -1 and 4 lie just outside the valid indexes 0 to 3.
  EXPECT_EQ(list2_get_item(list, -1, nullptr), nullptr);
  EXPECT_EQ(list2_get_item(list, 4, nullptr), nullptr);
  // Null is refused, whereas the empty text above was stored as an item of its own.
  EXPECT_EQ(list2_append_to_end(list, nullptr, 0), QELISTA_FAILED);
  EXPECT_EQ(list2_length(list), 4);
  EXPECT_EQ(list2_delete(list), QELISTA_DONE);
}

TEST(List2, ItemsAreCopies) {
  int32_t list = list2_create();
  char text[] = "before";
  list2_append_to_end(list, text, 0);
  // A list that kept the pointer would now read "Before".
  text[0] = 'B';
  EXPECT_STREQ(list2_get_item(list, 0, nullptr), "before");
  list2_delete(list);
}

TEST(List2, AddSortedKeepsByteOrderAndEqualTextsInArrivalOrder) {
  int32_t list = list2_create();
  for (const char* text : {"m", "B", "a", "z", "m", "", "b"}) {
    ASSERT_EQ(list2_add_sorted(list, text, 0), QELISTA_DONE);
  }
  // Bytes decide the order: 'B' is 66 and 'a' is 97, and the empty text precedes both. The second
  // "m" is kept.
  EXPECT_EQ(items_of(list), (Items{"", "B", "a", "b", "m", "m", "z"}));
  EXPECT_EQ(list2_add_sorted(list, nullptr, 0), QELISTA_FAILED);
  list2_delete(list);
}

TEST(List2, CopyIsIndependent) {
  int32_t list = list2_create();
  list2_append_to_end(list, "one", 0);
  list2_append_to_end(list, "two", 0);
  int32_t copy = list2_copy(list);
  ASSERT_GT(copy, 0);
  EXPECT_NE(copy, list);
  EXPECT_EQ(items_of(copy), (Items{"one", "two"}));
  list2_append_to_end(list, "three", 0);
  EXPECT_EQ(list2_length(copy), 2);
  EXPECT_EQ(list2_delete(copy), QELISTA_DONE);
  EXPECT_EQ(items_of(list), (Items{"one", "two", "three"}));
  list2_delete(list);
}

TEST(List2, ManyItems) {
  int32_t list = list2_create();
  for (int i = 0; i < 20000; ++i) {
    // The temporary string dies at the end of this statement, so the later read of item 19999
    // needs the list's own copy.
    ASSERT_EQ(list2_append_to_end(list, std::to_string(i).c_str(), 0), QELISTA_DONE);
  }
  EXPECT_EQ(list2_length(list), 20000);
  EXPECT_STREQ(list2_get_item(list, 19999, nullptr), "19999");
  list2_delete(list);
}

TEST(List2, BadHandlesAreRefused) {
  int32_t deleted = list2_create();
  ASSERT_EQ(list2_delete(deleted), QELISTA_DONE);
  int32_t later = list2_create();  // a create after the delete must not hand the handle back
  int32_t tree = slottree_create();
  // INT32_MIN is included because negating it or subtracting one from it would overflow.
  const int32_t handles[] = {0, -1, QELISTA_MAX_LISTS + 1, deleted, tree, INT32_MIN};
  for (int32_t handle : handles) {
    EXPECT_EQ(list2_delete(handle), QELISTA_FAILED) << handle;
    EXPECT_EQ(list2_append_to_end(handle, "x", 0), QELISTA_FAILED) << handle;
    EXPECT_EQ(list2_add_sorted(handle, "x", 0), QELISTA_FAILED) << handle;
    EXPECT_EQ(list2_reverse(handle), QELISTA_FAILED) << handle;
    EXPECT_EQ(list2_length(handle), QELISTA_BAD_HANDLE) << handle;
    int32_t word = 7;
    EXPECT_EQ(list2_get_item(handle, 0, &word), nullptr) << handle;
    EXPECT_EQ(list2_copy(handle), 0) << handle;
  }
  // Still empty, so no append through the deleted handle landed in the newer list.
  EXPECT_EQ(list2_length(later), 0);
  list2_delete(later);
  slottree_delete(tree);
}

TEST(List2, FullTableRefusesCleanly) {
  std::vector<int32_t> lists;
  for (;;) {
    int32_t list = list2_create();
    if (list == 0) break;
    lists.push_back(list);
    // Bounds the loop in case create never returns 0.
    ASSERT_LE(lists.size(), static_cast<size_t>(QELISTA_MAX_LISTS));
  }
  EXPECT_EQ(lists.size(), static_cast<size_t>(QELISTA_MAX_LISTS));
  for (int32_t list : lists) {
    EXPECT_GE(list, 1);
    EXPECT_LE(list, QELISTA_MAX_LISTS);
  }
  // A copy needs a handle of its own, so it is refused while the table is full.
  EXPECT_EQ(list2_copy(lists[0]), 0);
  for (int32_t list : lists) EXPECT_EQ(list2_delete(list), QELISTA_DONE);
  EXPECT_GT(list2_create(), 0);
}

}  // namespace
