// Key insertion and removal.
//
// An insertion descends to the leaf where the record's entry belongs and places it there. A
// full leaf splits almost in half (the larger half on the left), and the last key of the left
// half is copied up as separator into the parent named by the session path; a parent at C - 2
// keys splits in turn, and a split root makes a new root above it, so the tree grows only at the
// top. The node contents that result are fixed exactly by these rules, so that any reader of
// the format finds the same nodes. Removal takes one entry out of its leaf and never merges.
//
// A split is formed whole in node images of the index file's own (allocated once, grown with
// the tree's depth) before any node is written, and written in an order that keeps every stored
// entry findable whichever write fails (write_split).
#include "engine/index/rec_key_insert.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/data/rec_record_change.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_search.h"
#include "engine/index/rec_node_ops.h"
#include "engine/index/rec_node_write_back.h"
#include "objdb/rec_index.h"

namespace {

int write_node(const rec_key_ctx& c, uint8_t* node, int32_t address) {
  return rec_write_node(c.file, c.index, c.key, node, address, c.session);
}

int write_headers(const rec_key_ctx& c) {
  return rec_write_key_headers(c.file, c.index, c.session);
}

void keep_root_copy(const rec_key_ctx& c, int32_t address, const uint8_t* node) {
  if (address == c.ks->header.root) std::memcpy(c.ks->root_copy, node, c.ks->header.node_size);
}

// A split is formed whole in memory before anything is written: the node images it changes
// or adds, in the order they were formed (leaf level first).
struct split_node {
  int32_t address;
  uint8_t* image;
  bool added;  // a new node at the end of the file, which nothing points to until linked
};

struct split_plan {
  split_node nodes[REC_SPLIT_NODES];
  int count = 0;
  int32_t new_root = -1;   // address of a new root, -1 when the root stays
  int32_t placed_leaf = 0;  // where the new entry lies
  int placed_position = 0;
  const uint8_t* placed_image = nullptr;
};

// Images for a split below `depth` branches: the two leaf halves and, per level, a parent and
// its new right half, and a new root.
int split_images(const rec_key_ctx& c, int depth, uint8_t** images) {
  int64_t want = int64_t(2 * depth + 3) * c.ks->header.node_size;
  if (want > c.ix->split_bytes) {
    auto* bytes = static_cast<uint8_t*>(std::malloc(size_t(want)));
    if (bytes == nullptr) return REC_E_NO_MEM_SPLIT;
    std::free(c.ix->split_images);
    c.ix->split_images = bytes;
    c.ix->split_bytes = int32_t(want);
  }
  *images = c.ix->split_images;
  return 0;
}

// Forms the split of the full leaf (image in the node buffer, at address a) for an entry at
// position p, and carries it up the path: every changed and added node goes into the plan, new
// node addresses are taken from *end in the order the nodes are formed, and the session path
// is brought to the new entry's leaf. Reads parents, writes nothing.
int plan_split(const rec_key_ctx& c, int32_t a, int p, const uint8_t* record,
               int32_t record_address, int64_t* end, split_plan* plan) {
  const rec_key_header& h = c.ks->header;
  const int e = rec_entry_size(h);
  const int n_bytes = h.node_size;
  const int cap = h.capacity;
  int32_t* path = c.ss->path_buffer;
  uint8_t* images = nullptr;
  int rc = split_images(c, rec_path_depth(path), &images);
  if (rc < 0) return rc;
  auto next_image = [&]() { return images + size_t(plan->count) * n_bytes; };
  auto take_address = [&]() {
    int64_t address = *end;
    *end += n_bytes;
    return int32_t(address);  // checked against the 32-bit limit before anything is written
  };
  auto add = [&](int32_t address, uint8_t* image, bool added) {
    plan->nodes[plan->count++] = {address, image, added};
  };

  // The leaf: left keeps `keep` entries, right takes the rest; the new entry goes to its side.
  uint8_t* left = next_image();
  std::memcpy(left, c.ks->node_buffer, n_bytes);
  add(a, left, false);
  uint8_t* right = next_image();
  int32_t b = take_address();
  add(b, right, true);
  int keep = rec_leaf_split(h, left, right, p);
  if (p < cap / 2 + 1) {
    rec_leaf_place(h, left, p, keep, record, record_address);
    rec_node_put_count(right, n_bytes, int16_t(cap - keep));
    plan->placed_leaf = a;
    plan->placed_position = p;
    plan->placed_image = left;
  } else {
    rec_node_put_count(left, n_bytes, int16_t(keep));
    rec_leaf_place(h, right, p - keep, cap - keep, record, record_address);
    plan->placed_leaf = b;
    plan->placed_position = p - keep;
    plan->placed_image = right;
  }

  // Up the tree: s (its new image `below`) and its new right sibling r.
  int32_t s = a, r = b;
  const uint8_t* below = left;
  bool right_on_path = plan->placed_leaf == b;
  uint8_t* separator = c.ss->key_work;
  uint8_t* copy = c.ss->split_buffer;
  for (int level = 0; level < REC_PATH_ENTRIES; ++level) {
    int last = rec_node_get_count(below, n_bytes) - 1;
    if (s == h.root) {
      // A new root above s and r, with the last key of s as its one separator.
      uint8_t* root = next_image();
      rec_node_format(h, root, REC_NODE_BRANCH);
      rec_set_slot_pointer(root, e, 0, s);
      std::memcpy(rec_slot_key(root, e, 0), rec_slot_key(below, e, last), h.key_length);
      rec_set_slot_pointer(root, e, 1, r);
      rec_node_put_count(root, n_bytes, 1);
      int32_t t = take_address();
      add(t, root, true);
      plan->new_root = t;
      path[level] = t;
      if (level + 1 < REC_PATH_ENTRIES) path[level + 1] = -1;
      return 0;
    }
    std::memcpy(separator, rec_slot_key(below, e, last), h.key_length);
    int32_t parent = path[level];
    uint8_t* node = next_image();
    rc = rec_read_node(c.file, c.index, c.key, parent, node, c.session);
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
    if (q < 0) rec_node_search(h, node, separator, 0, n, &q, REC_MODE_KEY, c.ss->precision);
    if (q > cap - 2) return REC_E_BAD_NODE;
    std::memcpy(copy, node, n_bytes);
    rec_branch_place(h, copy, q, separator, r);
    add(parent, node, false);
    if (n < cap - 2) {
      // Room in the parent: the copy's slots go back, the node's count and kind stay.
      std::memcpy(node, copy, size_t(n_bytes - REC_NODE_TRAILER));
      rec_node_put_count(node, n_bytes, int16_t(n + 1));
      return 0;
    }
    // The parent is full: split the copy (C - 1 keys, C pointers) at i; the node keeps the
    // left half, the copy becomes the right half.
    int i = rec_branch_split_point(h);
    rec_branch_split(h, node, copy);
    uint8_t* half = next_image();
    std::memcpy(half, copy, n_bytes);
    int32_t t = take_address();
    add(t, half, true);
    // The pointer that leads towards the new entry sits in slot q (s) or q + 1 (r) of the
    // copy; slots from i on went to the right half.
    int path_slot = right_on_path ? q + 1 : q;
    right_on_path = path_slot >= i;
    if (right_on_path) path[level] = t;
    s = parent;
    r = t;
    below = node;
  }
  return REC_E_TREE_TOO_DEEP;
}

// Writes the changed nodes still to be written of the split in c.ix->unfinished, top first,
// keeping those a failed write left.
int write_unfinished(const rec_key_ctx& index_ctx) {
  unfinished_split& u = index_ctx.ix->unfinished;
  rec_key_ctx c;
  int rc = rec_key_context(index_ctx.file, index_ctx.index, u.key, 1, index_ctx.session, &c);
  if (rc < 0) return rc;
  int done = 0;
  for (; done < u.count; ++done) {
    uint8_t* image = c.ix->split_images + u.image_offset[done];
    rc = write_node(c, image, u.address[done]);
    if (rc < 0) break;
    keep_root_copy(c, u.address[done], image);
  }
  std::memmove(u.address, u.address + done, size_t(u.count - done) * sizeof(int32_t));
  std::memmove(u.image_offset, u.image_offset + done, size_t(u.count - done) * sizeof(int32_t));
  u.count = int16_t(u.count - done);
  if (u.count == 0) u.key = -1;
  return rc < 0 ? rc : 0;
}

// Writes a formed split so that a failure at any single write leaves every entry stored before
// findable: first the added nodes (nothing points to them yet), then the key header table when
// the root changes, then the changed nodes from the top down, each linking what the writes
// before it prepared. A node that gives entries to a new right sibling is written only after
// its parent points to that sibling, so until then the entries lie in both and a walk may meet
// them twice; none is ever in neither. A failure before the first link gives the new nodes'
// space back.
int write_split(const rec_key_ctx& c, const split_plan& plan, int32_t end_before) {
  for (int i = 0; i < plan.count; ++i) {
    if (!plan.nodes[i].added) continue;
    int rc = write_node(c, plan.nodes[i].image, plan.nodes[i].address);
    if (rc < 0) {
      c.ix->end_address = end_before;
      return rc;
    }
  }
  if (plan.new_root >= 0) {
    int32_t old_root = c.ks->header.root;
    c.ks->header.root = plan.new_root;
    int rc = write_headers(c);
    if (rc < 0) {
      c.ks->header.root = old_root;
      c.ix->end_address = end_before;
      return rc;
    }
    std::memcpy(c.ks->root_copy, plan.nodes[plan.count - 1].image, c.ks->header.node_size);
  }
  // From here on the new nodes are linked: what is not written yet stays to be written.
  unfinished_split& u = c.ix->unfinished;
  u.key = int16_t(c.key);
  u.count = 0;
  u.end_address = c.ix->end_address;
  for (int i = plan.count - 1; i >= 0; --i) {
    if (plan.nodes[i].added) continue;
    u.address[u.count] = plan.nodes[i].address;
    u.image_offset[u.count] = int32_t(plan.nodes[i].image - c.ix->split_images);
    ++u.count;
  }
  return write_unfinished(c);
}

// Splits the full leaf in the node buffer (address a) for the record's entry at position p and
// positions the key on the new entry.
int split_insert(const rec_key_ctx& c, int32_t a, int p, const void* record,
                 int32_t record_address) {
  split_plan plan;
  // The new nodes go at the file's end, which a hold may not have asked yet.
  int rc = rec_learn_index_end(c.ix);
  if (rc < 0) return rc;
  const int32_t end_before = c.ix->end_address;
  int64_t end = end_before;
  rc = plan_split(c, a, p, static_cast<const uint8_t*>(record), record_address, &end, &plan);
  if (rc < 0) return rc;
  if (end > INT32_MAX) return REC_E_INDEX_FULL;
  c.ix->end_address = int32_t(end);
  rc = write_split(c, plan, end_before);
  if (rc < 0) return rc;
  std::memcpy(c.ks->node_buffer, plan.placed_image, c.ks->header.node_size);
  c.ks->current_entry = int16_t(plan.placed_position);
  c.ks->leaf_address = plan.placed_leaf;
  if (c.ks->path_area != nullptr) {
    std::memcpy(c.ks->path_area, c.ss->path_buffer, REC_PATH_BUFFER_BYTES);
  }
  return 0;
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

int rec_finish_split(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  unfinished_split& u = c.ix->unfinished;
  if (u.key < 0) return 0;
  if (rec_locking_on(c.ss) || c.ix->end_address != u.end_address) {
    u.key = -1;
    u.count = 0;
    return 0;
  }
  return write_unfinished(c);
}

int rec_leaf_insert(int file_number, int index_number, int key_number, uint8_t* node,
                    int position, int count, int32_t node_address, const void* record,
                    int32_t record_address, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  if (count < 0 || count >= h.capacity || position < 0 || position > count) return REC_E_BAD_NODE;
  rc = rec_finish_split(file_number, index_number, session);
  if (rc < 0) return rc;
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
  // From the first key inserted into an index file with locking off (and no flush after each
  // write) the writer owns its files: changed nodes wait in the node cache until they leave it
  // or the file closes, so that a node changed by many insertions is written about once. An
  // index file is created and opened with its nodes on disk; a writer killed later leaves an
  // index file that the repair at the next open builds anew (the writer mark, or the records
  // its data file holds past the count in its header, tell of it).
  rec_hold_node_writes_in(c);
  rc = rec_finish_split(file_number, index_number, session);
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
  rc = split_insert(c, a, p, record, record_address);
  // After a failed split the node buffer no longer holds the key's current leaf.
  if (rc < 0) c.ks->current_entry = -1;
  return rc;
}

namespace {

// Whether every part of the key lies inside a record of record_length bytes.
int check_record_reach(int file_number, int index_number, int key_number, int32_t record_length,
                       int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  return rec_key_inside(c.ks->header, record_length) ? 0 : REC_E_RECORD_TOO_SHORT;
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
  rc = rec_finish_split(file_number, index_number, session);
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
