// In-buffer node steps of key insertion and removal.
#include "engine/index/rec_node_ops.h"

#include <cassert>
#include <cstring>

#include "engine/index/rec_key_compare.h"

void rec_clear_entries(uint8_t* start, int entry_size, int n) {
  for (int i = 0; i < n; ++i) {
    uint8_t* slot = start + i * entry_size;
    std::memset(slot, 0, size_t(entry_size));
    rec_put_i32(slot, -1);
  }
}

void rec_node_format(const rec_key_header& h, uint8_t* node, uint8_t kind) {
  std::memset(node, 0, h.node_size);
  rec_clear_entries(node, rec_entry_size(h), h.capacity);
  rec_node_put_count(node, h.node_size, 0);
  rec_node_put_kind(node, h.node_size, kind);
}

void rec_leaf_place(const rec_key_header& h, uint8_t* leaf, int p, int n, const uint8_t* record,
                    int32_t record_address) {
  assert(0 <= p && p <= n && n < h.capacity);
  int e = rec_entry_size(h);
  int c = h.capacity;
  if (p < n) {
    std::memmove(rec_slot(leaf, e, p + 1), rec_slot(leaf, e, p), size_t((c - 1 - p) * e));
  }
  rec_set_slot_pointer(leaf, e, p, record_address);
  rec_build_entry_key(h, record, record_address, rec_slot_key(leaf, e, p));
  rec_node_put_count(leaf, h.node_size, int16_t(n + 1));
}

int rec_leaf_split(const rec_key_header& h, uint8_t* left, uint8_t* right, int p) {
  assert(0 <= p && p <= h.capacity);
  int e = rec_entry_size(h);
  int c = h.capacity;
  int half = c / 2;
  int keep = p >= half + 1 ? half + 1 : half;
  rec_node_format(h, right, REC_NODE_LEAF);
  std::memcpy(right, rec_slot(left, e, keep), size_t((c - keep) * e));
  rec_clear_entries(rec_slot(left, e, keep), e, c - keep);
  return keep;
}

void rec_branch_place(const rec_key_header& h, uint8_t* copy, int q, const uint8_t* separator,
                      int32_t pointer) {
  assert(0 <= q && q < h.capacity);
  int e = rec_entry_size(h);
  int c = h.capacity;
  // From the key of slot q up to and including the pointer of slot C - 1.
  uint8_t* from = rec_slot_key(copy, e, q);
  uint8_t* end = rec_slot(copy, e, c - 1) + REC_ENTRY_POINTER;
  std::memmove(from + e, from, size_t(end - from));
  std::memcpy(rec_slot_key(copy, e, q), separator, h.key_length);
  rec_set_slot_pointer(copy, e, q + 1, pointer);
}

void rec_branch_split(const rec_key_header& h, uint8_t* left, uint8_t* copy) {
  int e = rec_entry_size(h);
  int c = h.capacity;
  int i = rec_branch_split_point(h);
  // Left half: the first i slots of the copy, the rest empty (its slot i pointer is -1).
  std::memcpy(left, copy, size_t(i * e));
  rec_clear_entries(rec_slot(left, e, i), e, c - i);
  rec_node_put_count(left, h.node_size, int16_t(i));
  // Right half: slots i to C - 1 of the copy and the pointer after them move to the start.
  std::memmove(copy, rec_slot(copy, e, i), size_t((c - i) * e + REC_ENTRY_POINTER));
  // Slot C - i now holds that pointer; its key bytes are stale and the slots after it unused.
  std::memset(rec_slot_key(copy, e, c - i), 0, h.key_length);
  rec_clear_entries(rec_slot(copy, e, c - i + 1), e, i - 1);
  rec_node_put_count(copy, h.node_size, int16_t(c - i - 1));
  rec_node_put_kind(copy, h.node_size, REC_NODE_BRANCH);
}

void rec_leaf_take(const rec_key_header& h, uint8_t* leaf, int p, int n) {
  assert(0 <= p && p < n && n <= h.capacity);
  int e = rec_entry_size(h);
  if (p + 1 < n) {
    std::memmove(rec_slot(leaf, e, p), rec_slot(leaf, e, p + 1), size_t((n - 1 - p) * e));
  }
  rec_clear_entries(rec_slot(leaf, e, n - 1), e, 1);
  rec_node_put_count(leaf, h.node_size, int16_t(n - 1));
}
