// Key insertion and removal.
//
// An insertion descends to the leaf where the record's entry belongs and places it there. A
// full leaf splits almost in half (the larger half on the left), and the last key of the left
// half is copied up as separator into the parent named by the session path; a parent at C - 2
// keys splits in turn, and a split root makes a new root above it, so the tree grows only at the
// top. The node contents that result are fixed exactly by these rules, so that any reader of
// the format finds the same nodes. Removal takes one entry out of its leaf and never merges.
//
// Nothing is allocated: the right half of a split and a new root are formed in the session's
// split buffer, the separator being carried up in its key work buffer.
#include "engine/index/rec_key_insert.h"

#include <cstring>

#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_search.h"
#include "engine/index/rec_node_ops.h"
#include "objdb/rec_index.h"

namespace {

int write_node(const rec_key_ctx& c, uint8_t* node, int32_t address) {
  return rec_write_node(c.file, c.index, c.key, node, address, c.session);
}

int write_headers(const rec_key_ctx& c) {
  return rec_write_key_headers(c.file, c.index, c.session);
}

// Takes the address for a new node at the end of the file.
int32_t new_node_address(const rec_key_ctx& c) {
  int32_t address = c.ix->end_address;
  c.ix->end_address += c.ks->header.node_size;
  return address;
}

void keep_root_copy(const rec_key_ctx& c, int32_t address, const uint8_t* node) {
  if (address == c.ks->header.root) std::memcpy(c.ks->root_copy, node, c.ks->header.node_size);
}

// Where the new entry ended up after the leaf step.
struct new_entry {
  int32_t leaf;
  int position;
};

// Splits the full leaf in the node buffer (at address a) for an entry at position p, writes both
// halves and the key header table. The right half goes to a new node at *right.
int split_leaf(const rec_key_ctx& c, int32_t a, int p, const void* record,
               int32_t record_address, int32_t* right, new_entry* placed) {
  const rec_key_header& h = c.ks->header;
  uint8_t* node = c.ks->node_buffer;
  uint8_t* split = c.ss->split_buffer;
  int cap = h.capacity;
  int32_t b = new_node_address(c);
  *right = b;
  int keep = rec_leaf_split(h, node, split, p);
  int rc;
  if (p < cap / 2 + 1) {
    rec_leaf_place(h, node, p, keep, static_cast<const uint8_t*>(record), record_address);
    rc = write_node(c, node, a);
    if (rc < 0) return rc;
    rec_node_put_count(split, h.node_size, int16_t(cap - keep));
    rc = write_node(c, split, b);
    if (rc < 0) return rc;
    *placed = {a, p};
  } else {
    rec_node_put_count(node, h.node_size, int16_t(keep));
    rc = write_node(c, node, a);
    if (rc < 0) return rc;
    rec_leaf_place(h, split, p - keep, cap - keep, static_cast<const uint8_t*>(record),
                   record_address);
    rc = write_node(c, split, b);
    if (rc < 0) return rc;
    *placed = {b, p - keep};
  }
  return write_headers(c);
}

// Makes a new root above s (its left half in the node buffer) and r, with the last key of the
// node buffer as its one separator. The path's slot `level` names it afterwards.
int grow_root(const rec_key_ctx& c, int32_t s, int32_t r, int level) {
  const rec_key_header& h = c.ks->header;
  int e = rec_entry_size(h);
  uint8_t* node = c.ks->node_buffer;
  uint8_t* root = c.ss->split_buffer;
  int last = rec_node_get_count(node, h.node_size) - 1;
  rec_node_format(h, root, REC_NODE_BRANCH);
  rec_set_slot_pointer(root, e, 0, s);
  std::memcpy(rec_slot_key(root, e, 0), rec_slot_key(node, e, last), h.key_length);
  rec_set_slot_pointer(root, e, 1, r);
  rec_node_put_count(root, h.node_size, 1);
  int32_t t = new_node_address(c);
  int rc = write_node(c, root, t);
  if (rc < 0) return rc;
  // The key header table is written with the new root address in it.
  c.ks->header.root = t;
  std::memcpy(c.ks->root_copy, root, h.node_size);
  rc = write_headers(c);
  if (rc < 0) return rc;
  int32_t* path = c.ss->path_buffer;
  path[level] = t;
  if (level + 1 < REC_PATH_ENTRIES) path[level + 1] = -1;
  return 0;
}

// Carries the split of s (left half in the node buffer) and its new right sibling r up the
// tree. right_on_path tells whether the new entry lies under r rather than s.
int carry_split(const rec_key_ctx& c, int32_t s, int32_t r, bool right_on_path) {
  const rec_key_header& h = c.ks->header;
  int e = rec_entry_size(h);
  int n_bytes = h.node_size;
  uint8_t* node = c.ks->node_buffer;
  uint8_t* copy = c.ss->split_buffer;
  uint8_t* separator = c.ss->key_work;
  int32_t* path = c.ss->path_buffer;
  for (int level = 0; level < REC_PATH_ENTRIES; ++level) {
    if (s == h.root) return grow_root(c, s, r, level);
    int last = rec_node_get_count(node, n_bytes) - 1;
    std::memcpy(separator, rec_slot_key(node, e, last), h.key_length);
    int32_t parent = path[level];
    int rc = rec_read_node(c.file, c.index, c.key, parent, node, c.session);
    if (rc < 0) return rc;
    if (rec_node_kind(node, n_bytes) != REC_NODE_BRANCH) return REC_E_BAD_NODE;
    // The separator goes right after the pointer to s. For distinct keys that is where a search
    // of the separator puts it; identical entries (one record inserted twice) can equal an
    // earlier separator, so the slot is taken from the pointer, the search deciding only when
    // the pointer is not there.
    int n = rec_node_get_count(node, n_bytes);
    int q = -1;
    for (int slot = 0; slot <= n && q < 0; ++slot) {
      if (rec_slot_pointer(node, e, slot) == s) q = slot;
    }
    if (q < 0) {
      rec_node_search(h, node, separator, 0, n, &q, REC_MODE_KEY, c.ss->precision);
    }
    if (q > h.capacity - 2) return REC_E_BAD_NODE;
    std::memcpy(copy, node, n_bytes);
    rec_branch_place(h, copy, q, separator, r);
    if (n < h.capacity - 2) {
      // Room in the parent: the copy's slots go back, the node's count and kind stay.
      std::memcpy(node, copy, size_t(n_bytes - REC_NODE_TRAILER));
      rec_node_put_count(node, n_bytes, int16_t(n + 1));
      rc = write_node(c, node, parent);
      if (rc < 0) return rc;
      keep_root_copy(c, parent, node);
      return 0;
    }
    // The parent is full: split the copy (C - 1 keys, C pointers) at i.
    int32_t t = new_node_address(c);
    int i = rec_branch_split_point(h);
    rec_branch_split(h, node, copy);
    rc = write_node(c, node, parent);
    if (rc < 0) return rc;
    rc = write_node(c, copy, t);
    if (rc < 0) return rc;
    rc = write_headers(c);
    if (rc < 0) return rc;
    keep_root_copy(c, parent, node);
    // The pointer that leads towards the new entry sits in slot q (s) or q + 1 (r) of the
    // copy; slots from i on went to the right half.
    int path_slot = right_on_path ? q + 1 : q;
    right_on_path = path_slot >= i;
    if (right_on_path) path[level] = t;
    s = parent;
    r = t;
  }
  return REC_E_TREE_TOO_DEEP;
}

// The descent of insertion and removal: leaf address, position and count of the record's
// entry; the leaf stays in the node buffer.
int descend_for_record(const rec_key_ctx& c, const void* record, int32_t record_address,
                       int32_t* leaf, int* position, int* count, bool follow) {
  int rc = rec_descend(c, static_cast<const uint8_t*>(record), record_address, REC_MODE_RECORD,
                       leaf, position, count, follow);
  if (rc == REC_DESCENT_NO_CHILD) return REC_E_MISSING_CHILD;
  return rc;
}

void position_on(const rec_key_ctx& c, int32_t leaf, int position) {
  c.ks->current_entry = int16_t(position);
  c.ks->leaf_address = leaf;
  if (c.ks->path_area != nullptr) {
    std::memcpy(c.ks->path_area, c.ss->path_buffer, REC_PATH_BUFFER_BYTES);
  }
}

}  // namespace

int rec_leaf_insert(int file_number, int index_number, int key_number, uint8_t* node,
                    int position, int count, int32_t node_address, const void* record,
                    int32_t record_address, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  if (count < 0 || count >= h.capacity || position < 0 || position > count) return REC_E_BAD_NODE;
  rec_leaf_place(h, node, position, count, static_cast<const uint8_t*>(record), record_address);
  return write_node(c, node, node_address);
}

int rec_branch_insert(int file_number, int index_number, int key_number, int position,
                      int entry_size, uint8_t* branch_copy, const uint8_t* separator,
                      int32_t pointer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  if (entry_size != rec_entry_size(h) || position < 0 || position > h.capacity - 2) {
    return REC_E_BAD_NODE;
  }
  rec_branch_place(h, branch_copy, position, separator, pointer);
  return 0;
}

int rec_insert_key(int file_number, int index_number, int key_number, const void* record,
                   int32_t record_address, int session) {
  if (record == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int32_t a = 0;
  int p = 0, n = 0;
  rc = descend_for_record(c, record, record_address, &a, &p, &n, false);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  // A full leaf at the deepest level the session path can hold may split up to a new root one
  // level deeper, which no later descent could follow: refuse before anything is written.
  if (n >= h.capacity && rec_path_depth(c.ss->path_buffer) >= REC_PATH_ENTRIES - 1) {
    return REC_E_TREE_TOO_DEEP;
  }
  c.ix->changed = 'y';
  uint8_t* node = c.ks->node_buffer;
  if (n < h.capacity) {
    rec_leaf_place(h, node, p, n, static_cast<const uint8_t*>(record), record_address);
    rc = write_node(c, node, a);
    if (rc < 0) return rc;
    keep_root_copy(c, a, node);
    position_on(c, a, p);
    return 0;
  }
  int32_t b = 0;
  new_entry placed{};
  rc = split_leaf(c, a, p, record, record_address, &b, &placed);
  if (rc < 0) return rc;
  rc = carry_split(c, a, b, placed.leaf == b);
  if (rc < 0) return rc;
  rc = rec_read_node(file_number, index_number, key_number, placed.leaf, node, session);
  if (rc < 0) return rc;
  position_on(c, placed.leaf, placed.position);
  return 0;
}

namespace {

// Whether every part of the key lies inside a record of record_length bytes.
int check_record_reach(int file_number, int index_number, int key_number, int32_t record_length,
                       int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  for (int k = 0; k < h.part_count; ++k) {
    if (int32_t(h.parts[k].offset) + h.parts[k].width > record_length) return REC_E_RECORD_TOO_SHORT;
  }
  return 0;
}

}  // namespace

int rec_insert_key_n(int file_number, int index_number, int key_number, const void* record,
                     int32_t record_length, int32_t record_address, int session) {
  int rc = check_record_reach(file_number, index_number, key_number, record_length, session);
  if (rc < 0) return rc;
  return rec_insert_key(file_number, index_number, key_number, record, record_address, session);
}

int rec_remove_key_n(int file_number, int index_number, int key_number, const void* record,
                     int32_t record_length, int32_t record_address, int session) {
  int rc = check_record_reach(file_number, index_number, key_number, record_length, session);
  if (rc < 0) return rc;
  return rec_remove_key(file_number, index_number, key_number, record, record_address, session);
}

int rec_remove_key(int file_number, int index_number, int key_number, const void* record,
                   int32_t record_address, int session) {
  if (record == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int32_t a = 0;
  int p = 0, n = 0;
  rc = descend_for_record(c, record, record_address, &a, &p, &n, true);
  if (rc < 0) return rc;
  if (rc == 1) return 1;
  const rec_key_header& h = c.ks->header;
  // Leaves other than the root never become empty: walks rely on it.
  if (n == 1 && a != h.root) return REC_E_LAST_IN_LEAF;
  uint8_t* node = c.ks->node_buffer;
  rec_leaf_take(h, node, p, n);
  rc = write_node(c, node, a);
  if (rc < 0) return rc;
  keep_root_copy(c, a, node);
  return 0;
}
