// Index build: a new index file over a data file that already holds records.
//
// The index file is created as rec_create_index_file makes it, and then every record of the
// data file, in physical order and deleted ones included, has its entry inserted into each key.
// A data file and its index files can so always be brought back in step by removing an index
// file and building it again. A build that fails leaves no index file behind, and it never
// changes the data file.
//
// While the new file's nodes are held in the node cache (locking off), an entry whose leaf has
// room is placed in the leaf's cached image where it lies, after a descent through the nodes
// where they lie: the same leaf, position and bytes as the general insertion, without copying
// the leaf out and back. Everything else (a split, a root that is a leaf, a leaf not cached, a
// descent that meets damage) takes the general insertion, which also gives the codes.
//
// Records mostly arrive in key order (a compacted object file keeps its records in the order
// they were written): their entries belong in the last leaf of the tree. Each key remembers
// that leaf, the branches leading to it and the last separator of each; an entry higher than
// all of those separators is where a descent would take it, into the last leaf, so it is placed
// there after a search of that leaf alone. Keys whose comparison is no order (float parts) are
// left to the descent. What the key remembers is taken again after any split, the only change
// to branches during a build.
#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_buffers.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_node_ops.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_index_state.h"
#include "engine/index/rec_node_cache.h"
#include "engine/index/rec_node_write_back.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

namespace {

// Undoes the create of a build that failed: closes the new file, removes it and frees its
// state, as a failed create does.
void discard_index(int file_number, int index_number, const char* path, int session) {
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  if (ix != nullptr && ix->handle >= 0) {
    rec_ix_close(ix->handle);
    ix->handle = -1;
  }
  rec_ix_remove(path);
  rec_free_index_buffers(file_number, index_number, session);
}

// Per key, where its last entry was placed in place: the descent's path, for the key's saved
// path once the build is over (the leaf and position are in the key's state).
struct placed_in_place {
  bool last;  // the key's last entry was placed in place
  int32_t path[REC_PATH_ENTRIES];
};

bool parts_inside(const rec_key_header& h, int32_t length) {
  for (int j = 0; j < h.part_count; ++j) {
    if (int32_t{h.parts[j].offset} + h.parts[j].width > length) return false;
  }
  return true;
}

// Places the record's entry of key c.key in place when its leaf has room (see the top of this
// file): true when it did, with the key on the new entry and the session path that of the
// descent.
bool place_in_place(const rec_key_ctx& c, const uint8_t* record, int32_t address) {
  rec_node_cache* cache = &c.ix->cache;
  if (!cache->write_back || !rec_node_cache_on(cache) || c.ix->unfinished.key >= 0) return false;
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  int32_t* path = c.ss->path_buffer;
  path[0] = -1;
  int32_t at = h.root;
  const uint8_t* node = ks->root_copy;
  int position = 0;
  int count = 0;
  for (int depth = 0;; ++depth) {
    count = rec_node_get_count(node, h.node_size);
    rec_node_search(h, node, record, address, count, &position, REC_MODE_RECORD,
                    c.ss->precision);
    if (rec_node_kind(node, h.node_size) == REC_NODE_LEAF) break;
    if (depth >= REC_PATH_ENTRIES - 1) return false;
    std::memmove(path + 1, path, (REC_PATH_ENTRIES - 1) * sizeof(int32_t));
    path[0] = at;
    at = rec_slot_pointer(node, rec_entry_size(h), position);
    if (at == -1) return false;
    if (rec_peek_node(c.file, c.index, c.key, at, ks->node_buffer, &node, c.session) != 0)
      return false;
  }
  if (count >= h.capacity || at == h.root) return false;
  uint8_t* leaf = rec_node_cache_change(cache, at);
  if (leaf == nullptr) return false;
  rec_leaf_place(h, leaf, position, count, record, address);
  c.ix->changed = 'y';
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  ks->current_entry = int16_t(position);
  ks->leaf_address = at;
  return true;
}

// Per key, the last leaf of the tree and the path to it (see the top of this file).
struct last_leaf {
  bool known = false;
  int32_t taken_at_end = -1;  // the index file's end when it was taken: a split moves the end
  int32_t leaf = 0;
  int depth = 0;                   // branches above the leaf
  int32_t path[REC_PATH_ENTRIES];  // as a descent leaves the session path: deepest branch first
  std::vector<uint8_t> bounds;     // depth x L: the last separator of each branch of path
};

bool compares_in_order(const rec_key_header& h) {
  for (int j = 0; j < h.part_count; ++j) {
    if (h.parts[j].type == 'f' || h.parts[j].type == 'd') return false;
  }
  return true;
}

// Takes the last leaf of key c.key from the root down, through the last pointer of every
// branch. False when a node cannot be had where it lies or the tree is not as a build forms it.
bool take_last_leaf(const rec_key_ctx& c, last_leaf* t) {
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  const int e = rec_entry_size(h);
  t->known = false;
  std::fill(std::begin(t->path), std::end(t->path), -1);
  t->bounds.resize(size_t(REC_PATH_ENTRIES) * h.key_length);
  int32_t at = h.root;
  const uint8_t* node = ks->root_copy;
  int depth = 0;
  while (rec_node_kind(node, h.node_size) == REC_NODE_BRANCH) {
    const int n = rec_node_get_count(node, h.node_size);
    if (n < 1 || depth >= REC_PATH_ENTRIES - 1) return false;
    std::memmove(t->path + 1, t->path, (REC_PATH_ENTRIES - 1) * sizeof(int32_t));
    t->path[0] = at;
    // The separators are kept deepest branch first, as the path is.
    std::memmove(t->bounds.data() + h.key_length, t->bounds.data(),
                 size_t(REC_PATH_ENTRIES - 1) * h.key_length);
    std::memcpy(t->bounds.data(), rec_slot_key(node, e, n - 1), h.key_length);
    ++depth;
    at = rec_slot_pointer(node, e, n);
    if (at == -1) return false;
    if (rec_peek_node(c.file, c.index, c.key, at, ks->node_buffer, &node, c.session) != 0)
      return false;
  }
  t->path[depth] = -1;
  t->depth = depth;
  t->leaf = at;
  t->taken_at_end = c.ix->end_address;
  t->known = true;
  return true;
}

// Places the record's entry in the last leaf when it belongs there and the leaf has room: true
// when it did, with the key on the new entry and the session path that of a descent to it.
bool place_in_last_leaf(const rec_key_ctx& c, const uint8_t* record, int32_t address,
                        last_leaf* t) {
  rec_node_cache* cache = &c.ix->cache;
  if (!cache->write_back || !rec_node_cache_on(cache) || c.ix->unfinished.key >= 0) return false;
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  if (!compares_in_order(h)) return false;
  if (!t->known || t->taken_at_end != c.ix->end_address) {
    if (!take_last_leaf(c, t)) return false;
  }
  // A root that is a leaf keeps its copy in step through the general insertion.
  if (t->depth == 0) return false;
  for (int i = 0; i < t->depth; ++i) {
    if (rec_compare_entry(h, record, address, t->bounds.data() + size_t(i) * h.key_length,
                          REC_MODE_RECORD, c.ss->precision) != REC_CMP_HIGHER)
      return false;
  }
  const uint8_t* seen = rec_node_cache_find(cache, t->leaf);
  if (seen == nullptr) return false;
  const int count = rec_node_get_count(seen, h.node_size);
  if (count >= h.capacity || rec_node_kind(seen, h.node_size) != REC_NODE_LEAF) return false;
  int position = 0;
  rec_node_search(h, seen, record, address, count, &position, REC_MODE_RECORD, c.ss->precision);
  uint8_t* leaf = rec_node_cache_change(cache, t->leaf);
  rec_leaf_place(h, leaf, position, count, record, address);
  c.ix->changed = 'y';
  std::memcpy(c.ss->path_buffer, t->path, sizeof t->path);
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  ks->current_entry = int16_t(position);
  ks->leaf_address = t->leaf;
  return true;
}

// Inserts the record just read (the data file's current record) into every key. A record too
// short to hold every key part is refused rather than indexed by bytes it does not have.
int insert_record(int file_number, int index_number, const void* record, placed_in_place* placed,
                  last_leaf* last, int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const index_control* ix = slot->index_links[index_number];
  int32_t address = slot->current_address;
  int32_t length = 0;
  int deleted = 0;
  int rc = 0;
  // The read that made the record current usually knows its length already.
  if (!rec_current_length_known(file_number, session, &length)) {
    rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc < 0) return rc;
  }
  const auto* bytes = static_cast<const uint8_t*>(record);
  for (int k = 0; k < ix->key_count; ++k) {
    rec_key_ctx c;
    rc = rec_key_context(file_number, index_number, k, 1, session, &c);
    if (rc < 0) return rc;
    if (parts_inside(c.ks->header, length) &&
        (place_in_last_leaf(c, bytes, address, &last[k]) || place_in_place(c, bytes, address))) {
      placed[k].last = true;
      std::memcpy(placed[k].path, c.ss->path_buffer, sizeof placed[k].path);
      continue;
    }
    placed[k].last = false;
    rc = rec_insert_key_n(file_number, index_number, k, record, length, address, session);
    if (rc < 0) return rc;
  }
  return 0;
}

// Leaves every key whose last entry was placed in place as the general insertion leaves it: its
// leaf in its node buffer and, for a positioned key, the descent's path saved.
int finish_positions(int file_number, int index_number, const placed_in_place* placed,
                     int session) {
  const index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  for (int k = 0; k < ix->key_count; ++k) {
    if (!placed[k].last) continue;
    key_state* ks = ix->keys[k];
    const int16_t entry = ks->current_entry;
    int rc = rec_read_node(file_number, index_number, k, ks->leaf_address, ks->node_buffer,
                           session);
    if (rc < 0) return rc;
    ks->current_entry = entry;
    if (ks->path_area != nullptr) std::memcpy(ks->path_area, placed[k].path, sizeof placed[k].path);
  }
  return 0;
}

}  // namespace

int rec_build_index_file_n(int file_number, const char* path, int key_count,
                           unsigned char* key_descriptors, void* record, int32_t capacity,
                           int session) {
  if (record == nullptr) return REC_E_NULL_ARGUMENT;
  const int index_number =
      rec_create_index_file(file_number, path, key_count, key_descriptors, session);
  if (index_number < 0) return index_number;
  // Nobody else reads the new file before the build returns: its changed nodes may stay in the
  // node cache and go out once each, all of them before the build ends.
  rec_hold_node_writes(file_number, index_number, true, session);
  placed_in_place placed[REC_MAX_KEYS] = {};
  last_leaf last[REC_MAX_KEYS];
  int deleted = 0;
  int rc = rec_read_first_n(file_number, record, capacity, &deleted, session);
  while (rc == 0) {
    rc = insert_record(file_number, index_number, record, placed, last, session);
    if (rc < 0) break;
    rc = rec_read_next_n(file_number, record, capacity, &deleted, session);
  }
  if (rc == REC_E_NO_NEXT_RECORD) rc = finish_positions(file_number, index_number, placed, session);
  // A failed build drops what the cache holds with the file.
  if (rc == 0) rc = rec_hold_node_writes(file_number, index_number, false, session);
  if (rc == 0) return index_number;
  discard_index(file_number, index_number, path, session);
  return rc;
}

int rec_build_index_file(int file_number, const char* path, int key_count,
                         unsigned char* key_descriptors, void* record, int session) {
  return rec_build_index_file_n(file_number, path, key_count, key_descriptors, record, INT32_MAX,
                                session);
}
