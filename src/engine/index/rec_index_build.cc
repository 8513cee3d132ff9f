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
// there after a search of that leaf alone. What the key remembers is taken again after any
// split, the only change to branches during a build. A split of the last leaf whose parent has
// room is made in the cached images themselves (split_last_leaf); other splits take the general
// insertion.
//
// Records that do not come in key order (those rewritten after the others were written) send
// their entries to leaves all over the tree, which a node cache smaller than the tree no longer
// holds. As long as no leaf splits, insertions into different leaves, or into one leaf, give the
// same nodes in any order: a leaf ends up holding its entries in key order whatever order they
// came in, and the branches do not change. So an entry for a leaf other than the last is held
// back, with the leaf its descent through the branches found, when the leaf is known to have
// room for it and for everything held for it already (whether the leaf is cached or not); the
// held entries go in leaf by leaf, in address order, each leaf's in one pass that moves every
// entry of the leaf once, when their memory is used up (OBJDB_INDEX_BUILD_KB,
// rec_index_build.h), before any entry that may split a leaf takes the general insertion, and at
// the end. The build keeps
// the entry count of every leaf it has placed entries in (4 bytes per node, within a quarter of
// that memory). Keys whose comparison is no order (float parts) take the descent every time.
#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_change.h"
#include "engine/data/rec_record_io.h"
#include "engine/data/rec_session.h"
#include "engine/data/rec_size_setting.h"
#include "engine/index/rec_index_build.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_buffers.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_insert.h"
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

// Places an entry given by its L key bytes (the record address in the last four) at position p
// of a leaf of the new file holding n entries (n < C), as rec_leaf_place does. Every leaf of the
// new file was formed by the build (a formatted node, the halves of a split, places like this
// one), so its slots from n on are all empty entries: moving the n - p entries from p one slot
// right leaves the same bytes as moving every slot up to C - 2.
void place_key(const rec_key_header& h, uint8_t* leaf, int p, int n, const uint8_t* key) {
  const int e = rec_entry_size(h);
  if (p < n) std::memmove(rec_slot(leaf, e, p + 1), rec_slot(leaf, e, p), size_t((n - p) * e));
  rec_set_slot_pointer(leaf, e, p, rec_get_i32(key + h.key_length - 4));
  std::memcpy(rec_slot_key(leaf, e, p), key, h.key_length);
  rec_node_put_count(leaf, h.node_size, int16_t(n + 1));
}

// Descends from the root towards the record's entry of key c.key through `branches` branch
// levels, or with branches < 0 down to the first node that is no branch, leaving the session
// path as a descent leaves it. Gives the address reached and, when the descent went down to it,
// the node there (else null). False when the tree is deeper than a path holds or a node cannot
// be had where it lies.
bool descend(const rec_key_ctx& c, const uint8_t* record, int32_t address, int branches,
             int32_t* reached, const uint8_t** reached_node) {
  const rec_key_header& h = c.ks->header;
  int32_t* path = c.ss->path_buffer;
  path[0] = -1;
  int32_t at = h.root;
  const uint8_t* node = c.ks->root_copy;
  for (int depth = 0; depth != branches; ++depth) {
    const bool branch = rec_node_kind(node, h.node_size) == REC_NODE_BRANCH;
    if (branches < 0 && !branch) break;
    if (!branch || depth >= REC_PATH_ENTRIES - 1) return false;
    int position = 0;
    rec_node_search(h, node, record, address, rec_node_get_count(node, h.node_size), &position,
                    REC_MODE_RECORD, c.ss->precision);
    std::memmove(path + 1, path, (REC_PATH_ENTRIES - 1) * sizeof(int32_t));
    path[0] = at;
    at = rec_slot_pointer(node, rec_entry_size(h), position);
    if (at == -1) return false;
    node = nullptr;
    if ((branches < 0 || depth + 1 < branches) &&
        rec_peek_node(c.file, c.index, c.key, at, c.ks->node_buffer, &node, c.session) != 0)
      return false;
  }
  *reached = at;
  *reached_node = node;
  return true;
}

// Per key, where its last entry was placed in place: the descent's path, for the key's saved
// path once the build is over (the leaf and position are in the key's state).
struct placed_in_place {
  bool last;  // the key's last entry was placed in place
  int32_t path[REC_PATH_ENTRIES];
};

// Places the record's entry of key c.key in place when its leaf has room (see the top of this
// file): true when it did, with the key on the new entry and the session path that of the
// descent.
bool place_in_place(const rec_key_ctx& c, const uint8_t* record, int32_t address,
                    uint8_t* key) {
  rec_node_cache* cache = &c.ix->cache;
  if (!cache->write_back || !rec_node_cache_on(cache) || c.ix->unfinished.key >= 0) return false;
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  int32_t at = 0;
  const uint8_t* node = nullptr;
  if (!descend(c, record, address, -1, &at, &node)) return false;
  if (rec_node_kind(node, h.node_size) != REC_NODE_LEAF || at == h.root) return false;
  const int count = rec_node_get_count(node, h.node_size);
  if (count >= h.capacity) return false;
  int position = 0;
  rec_node_search(h, node, record, address, count, &position, REC_MODE_RECORD, c.ss->precision);
  uint8_t* leaf = rec_node_cache_change(cache, at);
  if (leaf == nullptr) return false;
  rec_build_entry_key(h, record, address, key);
  place_key(h, leaf, position, count, key);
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

// Whether the entries of key c.key may be placed in cached leaves and held back (see the top of
// this file): the new file's nodes held in the node cache, and a key whose comparison is an
// order.
bool holding_allowed(const rec_key_ctx& c) {
  const rec_node_cache* cache = &c.ix->cache;
  return cache->write_back && rec_node_cache_on(cache) && c.ix->unfinished.key < 0 &&
         rec_key_compares_in_order(c.ks->header);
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

// The position of the record's entry in the first count entries of a leaf whose entries are in
// order (a key without float parts): the first entry it is not higher than, as rec_node_search
// finds it, probed from the end, where entries arriving in key order belong - the last entry,
// then 2, 4, 8 ... back, and halving in the step that holds the answer.
int search_from_end(const rec_key_ctx& c, const uint8_t* leaf, const uint8_t* record,
                    int32_t address, int count) {
  const rec_key_header& h = c.ks->header;
  const int e = rec_entry_size(h);
  auto higher = [&](int i) {
    return rec_compare_entry(h, record, address, rec_slot_key(leaf, e, i), REC_MODE_RECORD,
                             c.ss->precision) == REC_CMP_HIGHER;
  };
  // Invariant: the record is not higher than entry `high` (or high == count); it is higher
  // than every entry before `low`.
  int high = count, low = 0;
  for (int step = 1; high > 0; step *= 2) {
    const int probe = high - step < 0 ? 0 : high - step;
    if (higher(probe)) {
      low = probe + 1;
      break;
    }
    high = probe;
  }
  while (low < high) {
    const int mid = low + (high - low) / 2;
    if (higher(mid)) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low;
}

// Entries of one key held back for leaves other than the last (see the top of this file), with what the build knows of each leaf of the key: its entry count when known and the
// entries held for it. A key's nodes never overlap, so (address - first node) / N numbers them
// without two sharing a number: the table takes 4 bytes per node of the key's size in the file.
struct held_entry {
  int32_t leaf;
  int32_t slot;     // while its leaf's entries are placed: how many of the leaf's entries it follows
  uint32_t key_at;  // where its L key bytes lie in held_keys::bytes
};

struct leaf_note {
  int16_t count = -1;  // entries placed, -1 when not known
  int16_t held = 0;    // entries held back for it
};

struct held_keys {
  int64_t budget = 0;  // bytes for the held entries and the leaf notes; 0 holds none
  std::vector<held_entry> entries;
  std::vector<uint8_t> bytes;
  std::vector<leaf_note> notes;
  int32_t last_leaf = -1;         // the leaf of the key's last entry when not placed in the
  std::vector<uint8_t> last_key;  // general way, and its L key bytes
  std::vector<uint8_t> new_leaf;  // N bytes: the right half of a split of the last leaf
};

// Bytes one held entry is counted for: itself and its key bytes.
int64_t held_cost(const rec_key_header& h) { return int64_t(sizeof(held_entry)) + h.key_length; }

// Room for the L key bytes of one entry of key c.key.
uint8_t* key_bytes(const rec_key_ctx& c, held_keys* held) {
  held->last_key.resize(c.ks->header.key_length);
  return held->last_key.data();
}

// The note of the leaf at address, the table grown to reach it; null when that would pass a
// quarter of the key's budget (nothing is then held or remembered for the leaf).
leaf_note* note_of(const rec_key_ctx& c, held_keys* held, int32_t address) {
  const size_t n = c.ks->header.node_size;
  const size_t i = size_t(address - REC_IX_FIRST_NODE) / n;
  if (i >= held->notes.size()) {
    size_t want = size_t(c.ix->end_address - REC_IX_FIRST_NODE) / n + 1;
    want += want / 2;
    if (want <= i) want = i + 1;
    if (int64_t(want * sizeof(leaf_note)) > held->budget / 4) return nullptr;
    held->notes.resize(want);
  }
  return &held->notes[i];
}

// The leaf at address in the node cache, taken in when it is not there: its image for a change
// made in place, or null when the cache cannot hold it (*rc the code of a failed transfer).
uint8_t* cached_leaf(const rec_key_ctx& c, int32_t address, int* rc) {
  const uint8_t* node = nullptr;
  *rc = rec_peek_node(c.file, c.index, c.key, address, c.ks->node_buffer, &node, c.session);
  if (*rc != 0) return nullptr;
  const rec_key_header& h = c.ks->header;
  if (rec_node_kind(node, h.node_size) != REC_NODE_LEAF) {
    *rc = REC_E_BAD_NODE;
    return nullptr;
  }
  return rec_node_cache_change(&c.ix->cache, address);
}

// Places the k held entries [first, first + k) of one leaf into it (n entries, n + k <= C) in one
// pass, giving the leaf every insertion order gives (no leaf splits): each entry's place among
// the n is found first, the entries are ordered by place and key, and then, from the highest
// down, each block of the leaf's entries moves once, straight to where it ends up.
void merge_into_leaf(const rec_key_ctx& c, held_keys* held, size_t first, int k, uint8_t* leaf,
                     int n) {
  const rec_key_header& h = c.ks->header;
  const int e = rec_entry_size(h);
  const uint8_t* bytes = held->bytes.data();
  held_entry* group = held->entries.data() + first;
  for (int j = 0; j < k; ++j) {
    int position = 0;
    rec_node_search(h, leaf, bytes + group[j].key_at, 0, n, &position, REC_MODE_KEY,
                    c.ss->precision);
    group[j].slot = position;
  }
  std::sort(group, group + k, [&](const held_entry& a, const held_entry& b) {
    if (a.slot != b.slot) return a.slot < b.slot;
    return rec_compare_entry(h, bytes + a.key_at, 0, bytes + b.key_at, REC_MODE_KEY,
                             c.ss->precision) == REC_CMP_LOWER;
  });
  // Slots from upper + j + 1 on hold what they end up holding; the leaf's entries below upper
  // have not moved yet.
  int upper = n;
  for (int j = k - 1; j >= 0; --j) {
    const int p = group[j].slot;
    if (p < upper) {
      std::memmove(rec_slot(leaf, e, p + j + 1), rec_slot(leaf, e, p), size_t((upper - p) * e));
    }
    const uint8_t* key = bytes + group[j].key_at;
    rec_set_slot_pointer(leaf, e, p + j, rec_get_i32(key + h.key_length - 4));
    std::memcpy(rec_slot_key(leaf, e, p + j), key, h.key_length);
    upper = p;
  }
  rec_node_put_count(leaf, h.node_size, int16_t(n + k));
}

// Places every held entry of the key, leaf by leaf in address order.
int place_held(const rec_key_ctx& c, held_keys* held) {
  if (held->entries.empty()) return 0;
  const rec_key_header& h = c.ks->header;
  std::sort(held->entries.begin(), held->entries.end(),
            [](const held_entry& a, const held_entry& b) { return a.leaf < b.leaf; });
  for (size_t i = 0; i < held->entries.size();) {
    const int32_t address = held->entries[i].leaf;
    size_t end = i;
    while (end < held->entries.size() && held->entries[end].leaf == address) ++end;
    int rc = 0;
    uint8_t* leaf = cached_leaf(c, address, &rc);
    const bool in_cache = leaf != nullptr;
    if (!in_cache) {
      // A cache too small for even this leaf: change the copy and write it back.
      if (rc != 0) return rc;
      rc = rec_read_node(c.file, c.index, c.key, address, c.ks->node_buffer, c.session);
      if (rc < 0) return rc;
      leaf = c.ks->node_buffer;
    }
    const int n = rec_node_get_count(leaf, h.node_size);
    const int k = int(end - i);
    // Held only while the leaf had room for every entry held for it.
    if (n + k > h.capacity) return REC_E_BAD_NODE;
    merge_into_leaf(c, held, i, k, leaf, n);
    if (!in_cache) {
      rc = rec_write_node(c.file, c.index, c.key, leaf, address, c.session);
      if (rc < 0) return rc;
    }
    // A leaf has a note whenever entries are held for it.
    leaf_note* note = note_of(c, held, address);
    if (note == nullptr) return REC_E_BAD_NODE;
    note->count = int16_t(n + k);
    note->held = 0;
    i = end;
  }
  c.ix->changed = 'y';
  held->entries.clear();
  held->bytes.clear();
  return 0;
}

// Where the record's entry of key c.key goes without a split: the leaf and the session path of
// a descent to it, from the last leaf when the entry is higher than its bounds, else through the
// branches where they lie. False when the general insertion must take it (a root that is a
// leaf, a descent that meets damage).
bool find_leaf(const rec_key_ctx& c, const uint8_t* record, int32_t address, last_leaf* t,
               int32_t* leaf, bool* in_last) {
  const rec_key_header& h = c.ks->header;
  if (!t->known || t->taken_at_end != c.ix->end_address) {
    if (!take_last_leaf(c, t)) return false;
  }
  // A root that is a leaf keeps its copy in step through the general insertion.
  if (t->depth == 0) return false;
  *in_last = true;
  for (int i = 0; i < t->depth && *in_last; ++i) {
    *in_last = rec_compare_entry(h, record, address, t->bounds.data() + size_t(i) * h.key_length,
                                 REC_MODE_RECORD, c.ss->precision) == REC_CMP_HIGHER;
  }
  if (*in_last) {
    std::memcpy(c.ss->path_buffer, t->path, sizeof t->path);
    *leaf = t->leaf;
    return true;
  }
  // Every leaf lies t->depth branches below the root.
  const uint8_t* unused = nullptr;
  return descend(c, record, address, t->depth, leaf, &unused);
}

// Splits the full last leaf of key c.key (the cached image `leaf` at t->leaf) for the record's
// entry at position p, when the entry goes to the new right half and the leaf's parent has room
// for one more separator: the split the general insertion makes then (the same halves, the same
// new node at the file's end, the left half's last key placed in the parent after its pointer
// to the leaf), made in the cached images where they lie instead of in copies of them. 1 when
// it did, 0 when the general insertion must take the entry, or the code of a failed transfer.
int split_last_leaf(const rec_key_ctx& c, const uint8_t* record, int32_t address, last_leaf* t,
                    held_keys* held, int p) {
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  const int e = rec_entry_size(h);
  const int cap = h.capacity;
  const int keep = cap / 2 + 1;
  const int32_t parent_at = t->path[0];
  rec_node_cache* cache = &c.ix->cache;
  if (p < keep || t->depth < 1 || parent_at < 0) return 0;
  const uint8_t* parent_seen = rec_node_cache_find(cache, parent_at);
  if (parent_seen == nullptr || rec_node_kind(parent_seen, h.node_size) != REC_NODE_BRANCH)
    return 0;
  const int n = rec_node_get_count(parent_seen, h.node_size);
  // The last leaf hangs from the parent's last pointer; a full parent splits too.
  if (n < 1 || n >= cap - 2 || rec_slot_pointer(parent_seen, e, n) != t->leaf) return 0;
  int rc = rec_learn_index_end(c.ix);
  if (rc < 0) return rc;
  const int32_t right_at = c.ix->end_address;
  if (int64_t{right_at} + h.node_size > INT32_MAX) return 0;

  // The halves: the left one in the leaf's image, the right one formed beside it.
  uint8_t* left = rec_node_cache_change(cache, t->leaf);
  if (left == nullptr) return 0;
  held->new_leaf.resize(h.node_size);
  uint8_t* right = held->new_leaf.data();
  rec_leaf_split(h, left, right, p);
  rec_node_put_count(left, h.node_size, int16_t(keep));
  rec_leaf_place(h, right, p - keep, cap - keep, record, address);

  // The separator goes into slot n of the parent, the pointer to the right half after it. The
  // general insertion moves everything from that key up to the pointer of slot C - 1 one slot
  // right in a copy of N + 4 bytes and takes the first N - 3 back: the same bytes as moving,
  // in the node itself, what lands inside them.
  uint8_t* parent = rec_node_cache_change(cache, parent_at);
  uint8_t* from = rec_slot_key(parent, e, n);
  std::memmove(from + e, from, size_t(rec_slot(parent, e, cap - 1) - from));
  std::memcpy(from, rec_slot_key(left, e, keep - 1), h.key_length);
  rec_set_slot_pointer(parent, e, n + 1, right_at);
  rec_node_put_count(parent, h.node_size, int16_t(n + 1));
  if (parent_at == h.root) std::memcpy(ks->root_copy, parent, h.node_size);
  c.ix->changed = 'y';

  // The new node last: taking a way for it may push out the images changed above.
  c.ix->end_address = right_at + h.node_size;
  rc = rec_write_node(c.file, c.index, c.key, right, right_at, c.session);
  if (rc < 0) return rc;
  uint8_t* key = key_bytes(c, held);
  std::memcpy(key, rec_slot_key(right, e, p - keep), h.key_length);
  held->last_leaf = right_at;
  ks->leaf_address = right_at;
  ks->current_entry = int16_t(p - keep);
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  std::memcpy(c.ss->path_buffer, t->path, sizeof t->path);
  // Counts noted for the two halves are no longer known; the last leaf is taken again.
  for (int32_t at : {t->leaf, right_at}) {
    const size_t i = size_t(at - REC_IX_FIRST_NODE) / h.node_size;
    if (i < held->notes.size()) held->notes[i].count = -1;
  }
  t->known = false;
  return 1;
}

// Places or holds back the record's entry of key c.key when its leaf is sure to have room for
// it: 1 when it did, 0 when the general insertion must take it (*target then names the leaf
// found, or -1), or a code. An entry for the last leaf goes in at once (it belongs at the leaf's
// end, where nothing moves); one for another leaf is held when the leaf has a note, so that the
// entries of a leaf go in together (merge_into_leaf), moving its entries once instead of once
// per entry.
int place_or_hold(const rec_key_ctx& c, const uint8_t* record, int32_t address, last_leaf* t,
                  held_keys* held, int32_t* target) {
  *target = -1;
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  int32_t leaf = 0;
  bool in_last = false;
  if (!find_leaf(c, record, address, t, &leaf, &in_last)) return 0;
  *target = leaf;
  rec_node_cache* cache = &c.ix->cache;
  leaf_note* note = note_of(c, held, leaf);
  // Whether the entry goes in now, into the leaf's cached image: the last leaf, or a leaf
  // without a note, or one taken in from the file because its count is not known.
  bool now = false;
  int count = 0;
  if (const uint8_t* cached = rec_node_cache_find(cache, leaf); cached != nullptr) {
    count = rec_node_get_count(cached, h.node_size);
    now = in_last || note == nullptr;
  } else if (note != nullptr && note->count >= 0) {
    count = note->count;
  } else {
    int rc = 0;
    const uint8_t* image = cached_leaf(c, leaf, &rc);
    if (rc < 0) return rc;
    if (image == nullptr) return 0;
    count = rec_node_get_count(image, h.node_size);
    now = true;
  }
  const int held_here = note != nullptr ? note->held : 0;
  if (count + held_here >= h.capacity) {
    // It may split the leaf. Entries in key order fill the last leaf and split it again and
    // again: that split may be made where the nodes lie.
    if (!in_last || held_here != 0 || count != h.capacity) return 0;
    const uint8_t* image = rec_node_cache_find(cache, leaf);
    if (image == nullptr) return 0;
    return split_last_leaf(c, record, address, t, held,
                           search_from_end(c, image, record, address, count));
  }
  uint8_t* key = key_bytes(c, held);
  rec_build_entry_key(h, record, address, key);
  held->last_leaf = leaf;
  ks->leaf_address = leaf;
  ks->current_entry = -1;
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  if (now) {
    uint8_t* image = rec_node_cache_change(cache, leaf);
    int position = 0;
    if (in_last) {
      position = search_from_end(c, image, record, address, count);
    } else {
      rec_node_search(h, image, record, address, count, &position, REC_MODE_RECORD,
                      c.ss->precision);
    }
    place_key(h, image, position, count, key);
    c.ix->changed = 'y';
    if (note != nullptr) note->count = int16_t(count + 1);
    ks->current_entry = int16_t(position);
    return 1;
  }
  held->entries.push_back({leaf, 0, uint32_t(held->bytes.size())});
  held->bytes.insert(held->bytes.end(), key, key + h.key_length);
  ++note->held;
  if (int64_t(held->entries.size()) * held_cost(h) >= held->budget) {
    int rc = place_held(c, held);
    if (rc < 0) return rc;
  }
  return 1;
}

// After a general insertion into key c.key: the counts it may have changed are no longer known
// (the leaf found, the leaf the entry went to, and a new right half at the old end). Nothing is
// held for them then: the insertion came after everything held was placed.
void forget_counts(const rec_key_ctx& c, held_keys* held, int32_t target, int32_t end_before) {
  for (int32_t address : {target, c.ks->leaf_address, end_before}) {
    if (address < REC_IX_FIRST_NODE) continue;
    const size_t i = size_t(address - REC_IX_FIRST_NODE) / c.ks->header.node_size;
    if (i < held->notes.size()) held->notes[i].count = -1;
  }
  held->last_leaf = -1;
}

// Inserts the record just read (the data file's current record) into every key. A record too
// short to hold every key part is refused rather than indexed by bytes it does not have.
int insert_record(int file_number, int index_number, const void* record, placed_in_place* placed,
                  last_leaf* last, held_keys* held, int session) {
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
    const bool inside = rec_key_inside(c.ks->header, length);
    int32_t target = -1;
    if (inside && holding_allowed(c)) {
      rc = place_or_hold(c, bytes, address, &last[k], &held[k], &target);
      if (rc < 0) return rc;
      if (rc == 1) {
        placed[k].last = true;
        std::memcpy(placed[k].path, c.ss->path_buffer, sizeof placed[k].path);
        continue;
      }
    } else if (inside && place_in_place(c, bytes, address, key_bytes(c, &held[k]))) {
      placed[k].last = true;
      std::memcpy(placed[k].path, c.ss->path_buffer, sizeof placed[k].path);
      held[k].last_leaf = -1;
      continue;
    }
    // The general insertion may split: what is held goes in first.
    rc = place_held(c, &held[k]);
    if (rc < 0) return rc;
    placed[k].last = false;
    const int32_t end_before = c.ix->end_address;
    rc = rec_insert_key_n(file_number, index_number, k, record, length, address, session);
    if (rc < 0) return rc;
    forget_counts(c, &held[k], target, end_before);
  }
  return 0;
}

// Places what every key still holds, and finds the entry each key's last entry went to when it
// was not placed the general way.
int place_all_held(int file_number, int index_number, held_keys* held, int session) {
  const index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  for (int k = 0; k < ix->key_count; ++k) {
    rec_key_ctx c;
    int rc = rec_key_context(file_number, index_number, k, 1, session, &c);
    if (rc < 0) return rc;
    rc = place_held(c, &held[k]);
    if (rc < 0) return rc;
    if (held[k].last_leaf < 0) continue;
    rc = rec_read_node(file_number, index_number, k, held[k].last_leaf, c.ks->node_buffer,
                       session);
    if (rc < 0) return rc;
    const rec_key_header& h = c.ks->header;
    int position = 0;
    rec_node_search(h, c.ks->node_buffer, held[k].last_key.data(), 0,
                    rec_node_get_count(c.ks->node_buffer, h.node_size), &position, REC_MODE_KEY,
                    c.ss->precision);
    c.ks->leaf_address = held[k].last_leaf;
    c.ks->current_entry = int16_t(position);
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
  held_keys held[REC_MAX_KEYS];
  const int64_t budget =
      int64_t(rec_size_setting_kb(REC_INDEX_BUILD_VARIABLE, REC_INDEX_BUILD_DEFAULT_KB,
                                  REC_INDEX_BUILD_MAX_KB)) * 1024;
  for (int k = 0; k < key_count && k < REC_MAX_KEYS; ++k) held[k].budget = budget / key_count;
  // Once nearly every node the cache holds is changed, each new node would push out a changed
  // one in a write of its own: the changed nodes go out together first, gathered into large
  // writes, and stay cached as written.
  const rec_node_cache* cache =
      &rec_sessions[session].slots[file_number].index_links[index_number]->cache;
  const int32_t crowded = cache->sets * REC_NODE_CACHE_WAYS / 8 * 7;
  int deleted = 0;
  int rc = rec_read_first_n(file_number, record, capacity, &deleted, session);
  while (rc == 0) {
    rc = insert_record(file_number, index_number, record, placed, last, held, session);
    if (rc < 0) break;
    if (cache->write_back && crowded > 0 && cache->dirty_count >= crowded) {
      rc = rec_write_held_nodes(file_number, index_number, session);
      if (rc < 0) break;
    }
    rc = rec_read_next_n(file_number, record, capacity, &deleted, session);
  }
  if (rc == REC_E_NO_NEXT_RECORD) rc = place_all_held(file_number, index_number, held, session);
  if (rc == 0) rc = finish_positions(file_number, index_number, placed, session);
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
