// Slot trees: pairs stored and replaced, the walk in key order through CPairNode, the C
// accessors, a tree refusing changes during its walk, and bad handles.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "qelista.h"

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Walk callback that copies both texts into std::string, so the collected pairs stay valid after
// the walk and after the tree is deleted. The context must point to a Pairs.
void collect(const CPairNode* pair, void* context) {
  static_cast<Pairs*>(context)->emplace_back(pair->Info(), pair->Value());
}

Pairs walk(int32_t tree) {
  Pairs pairs;
  EXPECT_EQ(slottree_for_each(tree, collect, &pairs), QELISTA_DONE);
  return pairs;
}

TEST(SlotTree, WalkVisitsEveryPairInKeyOrder) {
  int32_t tree = slottree_create();
  ASSERT_GT(tree, QELISTA_TREE_HANDLE_BASE);
  // An empty tree is walked successfully with no callback, so an empty result is not an error.
  EXPECT_EQ(walk(tree), Pairs{});
  EXPECT_EQ(slottree_add_value(tree, "size", "12.5", 0), QELISTA_DONE);
  EXPECT_EQ(slottree_add_value(tree, "colour", "red\ngreen", 0), QELISTA_DONE);
  EXPECT_EQ(slottree_add_value(tree, "Name", "", 0), QELISTA_DONE);
  EXPECT_EQ(slottree_add_value(tree, "colour", "blue", 0), QELISTA_DONE);  // replaces
  EXPECT_EQ(slottree_length(tree), 3);
  // Key order is by byte, not by insertion or alphabet: 'N' (78) comes before 'c' (99) and 's'
  // (115). Four adds leave three pairs because the second "colour" replaced the first.
  EXPECT_EQ(walk(tree), (Pairs{{"Name", ""}, {"colour", "blue"}, {"size", "12.5"}}));
  EXPECT_EQ(slottree_delete(tree), QELISTA_DONE);
}

TEST(SlotTree, TextsAreCopies) {
  int32_t tree = slottree_create();
  std::string key = "k", value = "v";
  slottree_add_value(tree, key.c_str(), value.c_str(), 0);
  // Overwriting the caller's strings after the add would show up in the walk if the tree had kept
  // their pointers.
  key = "changed";
  value = "changed";
  EXPECT_EQ(walk(tree), (Pairs{{"k", "v"}}));
  slottree_delete(tree);
}

TEST(SlotTree, CAccessors) {
  CPairNode pair{"key", "value"};
  EXPECT_STREQ(cpairnode_info(&pair), "key");
  EXPECT_STREQ(cpairnode_value(&pair), "value");
  EXPECT_EQ(cpairnode_info(nullptr), nullptr);
  EXPECT_EQ(cpairnode_value(nullptr), nullptr);
}

// Carries the handle into the callback and the results out of it, since the callback returns
// nothing.
struct walk_context {
  int32_t tree;
  int add_result;
  int delete_result;
  int inner_pairs;
};

// Runs once for each pair of the outer walk, so the fields hold the results of the last visit.
// Both changes must be refused, or the walk would go on over a tree that was altered or deleted
// under it.
void change_during_walk(const CPairNode* pair, void* context) {
  (void)pair;
  walk_context* c = static_cast<walk_context*>(context);
  c->add_result = slottree_add_value(c->tree, "new", "x", 0);
  c->delete_result = slottree_delete(c->tree);
  Pairs inner;  // reading the tree again from inside the walk is allowed
  slottree_for_each(c->tree, collect, &inner);
  c->inner_pairs = static_cast<int>(inner.size());
}

TEST(SlotTree, RefusesChangesDuringItsWalk) {
  int32_t tree = slottree_create();
  slottree_add_value(tree, "a", "1", 0);
  slottree_add_value(tree, "b", "2", 0);
  walk_context c{tree, -1, -1, -1};
  EXPECT_EQ(slottree_for_each(tree, change_during_walk, &c), QELISTA_DONE);
  EXPECT_EQ(c.add_result, QELISTA_FAILED);
  EXPECT_EQ(c.delete_result, QELISTA_FAILED);
  // The inner walk sees exactly the two original pairs, so it can run inside the outer one and the
  // refused add stored nothing.
  EXPECT_EQ(c.inner_pairs, 2);
  EXPECT_EQ(slottree_add_value(tree, "c", "3", 0), QELISTA_DONE);  // after the walk: allowed
  EXPECT_EQ(slottree_delete(tree), QELISTA_DONE);
}

TEST(SlotTree, BadHandlesAndArgumentsAreRefused) {
  int32_t deleted = slottree_create();
  ASSERT_EQ(slottree_delete(deleted), QELISTA_DONE);
  // Created after the deletion, so a live tree exists while the old handle is tried. If the stale
  // handle reached it, the length check on this tree below would no longer give 0.
  int32_t later = slottree_create();
  int32_t list = list2_create();
  // The base itself is no tree handle, because real ones are greater. The list handle is live but
  // belongs to the other kind of object.
  const int32_t handles[] = {0, -1, deleted, list, QELISTA_TREE_HANDLE_BASE,
                             QELISTA_TREE_HANDLE_BASE + QELISTA_MAX_TREES + 1};
  for (int32_t handle : handles) {
    Pairs pairs;
    EXPECT_EQ(slottree_add_value(handle, "k", "v", 0), QELISTA_FAILED) << handle;
    EXPECT_EQ(slottree_for_each(handle, collect, &pairs), QELISTA_FAILED) << handle;
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(slottree_length(handle), QELISTA_BAD_HANDLE) << handle;
    EXPECT_EQ(slottree_delete(handle), QELISTA_FAILED) << handle;
  }
  EXPECT_EQ(slottree_add_value(later, nullptr, "v", 0), QELISTA_FAILED);
  EXPECT_EQ(slottree_add_value(later, "k", nullptr, 0), QELISTA_FAILED);
  EXPECT_EQ(slottree_for_each(later, nullptr, nullptr), QELISTA_FAILED);
  EXPECT_EQ(slottree_length(later), 0);
  EXPECT_EQ(list2_length(list), 0);  // the list was not touched as a tree
  slottree_delete(later);
  list2_delete(list);
}

TEST(SlotTree, ManyPairs) {
  int32_t tree = slottree_create();
  for (int i = 999; i >= 0; --i) {
    // Adding 1000 gives every number four digits, so byte order equals numeric order: k1000 to
    // k1999. Without it "k10" would sort before "k2". Inserting from 999 down means the ascending
    // result cannot come from insertion order.
    std::string key = "k" + std::to_string(1000 + i);
    ASSERT_EQ(slottree_add_value(tree, key.c_str(), std::to_string(i).c_str(), 0), QELISTA_DONE);
  }
  Pairs pairs = walk(tree);
  ASSERT_EQ(pairs.size(), 1000u);
  for (int i = 0; i < 1000; ++i) {
    EXPECT_EQ(pairs[i].first, "k" + std::to_string(1000 + i));
    EXPECT_EQ(pairs[i].second, std::to_string(i));
  }
  slottree_delete(tree);
}

}  // namespace
