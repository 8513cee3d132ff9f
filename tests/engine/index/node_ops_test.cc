// The in-buffer split steps with capacity 4: which entries each half keeps, and where the
// separator and the pointers of a branch land.
#include <gtest/gtest.h>

#include <vector>

#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_node_ops.h"

namespace {

// One signed 32-bit part at record offset 0; C = 4, N = 51, E = 12.
rec_key_header c4_header() {
  rec_key_header h{};
  h.capacity = 4;
  h.node_size = 51;
  h.part_count = 1;
  h.key_length = 8;
  h.parts[0] = {'l', 4, 0};
  return h;
}

struct buffers {
  rec_key_header h = c4_header();
  std::vector<uint8_t> left = std::vector<uint8_t>(51 + REC_SPLIT_EXTRA);
  std::vector<uint8_t> right = std::vector<uint8_t>(51 + REC_SPLIT_EXTRA);
};

void place(const rec_key_header& h, uint8_t* leaf, int32_t value) {
  uint8_t rec[4];
  rec_put_i32(rec, value);
  int n = rec_node_get_count(leaf, h.node_size);
  int pos = 0;
  rec_node_search(h, leaf, rec, value * 10, n, &pos, REC_MODE_RECORD, 3);
  rec_leaf_place(h, leaf, pos, n, rec, value * 10);
}

std::vector<int32_t> values_of(const rec_key_header& h, const uint8_t* node) {
  std::vector<int32_t> out;
  int n = rec_node_get_count(node, h.node_size);
  for (int i = 0; i < n; ++i) out.push_back(rec_get_i32(rec_slot_key(node, 12, i)));
  return out;
}

void expect_empty_from(const rec_key_header& h, const uint8_t* node, int from) {
  for (int i = from; i < h.capacity; ++i) {
    EXPECT_EQ(rec_slot_pointer(node, 12, i), -1) << "slot " << i;
    for (int b = 0; b < 8; ++b) EXPECT_EQ(rec_slot_key(node, 12, i)[b], 0) << "slot " << i;
  }
}

TEST(NodeOps, FullLeafSplitsByInsertPosition) {
  struct split_case {
    int32_t inserted;
    std::vector<int32_t> left, right;
  };
  const split_case cases[] = {
      {50, {10, 20, 30}, {40, 50}},  // position 4 >= h + 1: left keeps 3
      {25, {10, 20, 25}, {30, 40}},  // position 2 < h + 1: left keeps 2, then takes 25
      {35, {10, 20, 30}, {35, 40}},  // position 3: left keeps 3, 35 goes right
      {5, {5, 10, 20}, {30, 40}},
  };
  for (const auto& c : cases) {
    buffers b;
    rec_node_format(b.h, b.left.data(), REC_NODE_LEAF);
    for (int32_t v : {10, 20, 30, 40}) place(b.h, b.left.data(), v);
    uint8_t rec[4];
    rec_put_i32(rec, c.inserted);
    int p = 0;
    rec_node_search(b.h, b.left.data(), rec, c.inserted * 10, 4, &p, REC_MODE_RECORD, 3);
    int keep = rec_leaf_split(b.h, b.left.data(), b.right.data(), p);
    if (p < 3) {
      rec_leaf_place(b.h, b.left.data(), p, keep, rec, c.inserted * 10);
      rec_node_put_count(b.right.data(), 51, int16_t(4 - keep));
    } else {
      rec_node_put_count(b.left.data(), 51, int16_t(keep));
      rec_leaf_place(b.h, b.right.data(), p - keep, 4 - keep, rec, c.inserted * 10);
    }
    EXPECT_EQ(values_of(b.h, b.left.data()), c.left) << c.inserted;
    EXPECT_EQ(values_of(b.h, b.right.data()), c.right) << c.inserted;
    expect_empty_from(b.h, b.left.data(), 3);
    expect_empty_from(b.h, b.right.data(), 2);
    EXPECT_EQ(rec_node_kind(b.right.data(), 51), REC_NODE_LEAF);
    // The pointer of a leaf entry is the record address, repeated in the last key bytes.
    EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 1), c.right[1] * 10);
    EXPECT_EQ(rec_get_i32(rec_slot_key(b.right.data(), 12, 1) + 4), c.right[1] * 10);
  }
}

// A branch of C - 2 = 2 keys with separators 100, 200 and children 1, 2 and the last child 3.
void full_branch(const rec_key_header& h, uint8_t* node) {
  rec_node_format(h, node, REC_NODE_BRANCH);
  for (int i = 0; i < 2; ++i) {
    rec_set_slot_pointer(node, 12, i, 1 + i);
    uint8_t rec[4];
    rec_put_i32(rec, 100 * (i + 1));
    rec_build_entry_key(h, rec, 0, rec_slot_key(node, 12, i));
  }
  rec_set_slot_pointer(node, 12, 2, 3);
  rec_node_put_count(node, 51, 2);
}

TEST(NodeOps, BranchPlaceKeepsThePointerBeforeTheSeparator) {
  buffers b;
  // A branch of one key: child 1 / separator 100, last child 2.
  rec_node_format(b.h, b.left.data(), REC_NODE_BRANCH);
  uint8_t sep[8];
  rec_put_i32(sep, 100);
  rec_put_i32(sep + 4, 0);
  rec_set_slot_pointer(b.left.data(), 12, 0, 1);
  std::copy(sep, sep + 8, rec_slot_key(b.left.data(), 12, 0));
  rec_set_slot_pointer(b.left.data(), 12, 1, 2);
  rec_node_put_count(b.left.data(), 51, 1);
  // Child 1 split: separator 50 at position 0, its new right sibling 9 follows it.
  rec_put_i32(sep, 50);
  std::copy(b.left.begin(), b.left.begin() + 51, b.right.begin());
  rec_branch_place(b.h, b.right.data(), 0, sep, 9);
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 0), 1);
  EXPECT_EQ(rec_get_i32(rec_slot_key(b.right.data(), 12, 0)), 50);
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 1), 9);
  EXPECT_EQ(rec_get_i32(rec_slot_key(b.right.data(), 12, 1)), 100);
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 2), 2);
  EXPECT_EQ(rec_get_i32(rec_slot_key(b.right.data(), 12, 2)), 0);
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 3), -1);
}

TEST(NodeOps, FullBranchSplitsLeftTwoKeysRightOneKeyTwoPointers) {
  buffers b;
  full_branch(b.h, b.left.data());
  std::copy(b.left.begin(), b.left.begin() + 51, b.right.begin());
  // Separator 250 for a new child 4 right of child 3 (position 2 = the last child's slot).
  uint8_t sep[8];
  rec_put_i32(sep, 250);
  rec_put_i32(sep + 4, 0);
  rec_branch_place(b.h, b.right.data(), 2, sep, 4);
  rec_branch_split(b.h, b.left.data(), b.right.data());
  // Left: children 1, 2 with separators 100, 200 and no last child.
  EXPECT_EQ(values_of(b.h, b.left.data()), (std::vector<int32_t>{100, 200}));
  EXPECT_EQ(rec_slot_pointer(b.left.data(), 12, 0), 1);
  EXPECT_EQ(rec_slot_pointer(b.left.data(), 12, 1), 2);
  expect_empty_from(b.h, b.left.data(), 2);
  // Right: separator 250, children 3 and 4 (4 the last child).
  EXPECT_EQ(values_of(b.h, b.right.data()), (std::vector<int32_t>{250}));
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 0), 3);
  EXPECT_EQ(rec_slot_pointer(b.right.data(), 12, 1), 4);
  EXPECT_EQ(rec_get_i32(rec_slot_key(b.right.data(), 12, 1)), 0);
  expect_empty_from(b.h, b.right.data(), 2);
  EXPECT_EQ(rec_node_kind(b.right.data(), 51), REC_NODE_BRANCH);
  EXPECT_EQ(rec_node_kind(b.left.data(), 51), REC_NODE_BRANCH);
}

TEST(NodeOps, LeafTakeShiftsLeftAndEmptiesTheLastSlot) {
  buffers b;
  rec_node_format(b.h, b.left.data(), REC_NODE_LEAF);
  for (int32_t v : {10, 20, 30}) place(b.h, b.left.data(), v);
  rec_leaf_take(b.h, b.left.data(), 0, 3);
  EXPECT_EQ(values_of(b.h, b.left.data()), (std::vector<int32_t>{20, 30}));
  expect_empty_from(b.h, b.left.data(), 2);
  rec_leaf_take(b.h, b.left.data(), 1, 2);
  EXPECT_EQ(values_of(b.h, b.left.data()), (std::vector<int32_t>{20}));
  expect_empty_from(b.h, b.left.data(), 1);
}

}  // namespace
