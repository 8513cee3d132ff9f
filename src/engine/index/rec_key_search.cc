// Key search and positioning: descent from the root copy, exact lookup, first and last, and
// next and previous steps that continue from the saved path of a positioned key.
//
// Nothing here allocates. A walk step inside the current leaf reads no node; crossing to
// another leaf reads the parents up to the nearest one with a further child and the nodes down
// from there. Every node read is checked (rec_read_node), depth is bounded by the session path,
// and a -1 pointer where a child must be gives a code, so damaged files cannot lead a walk
// astray or into a loop.
#include "engine/index/rec_key_search.h"

#include <cstring>

#include "engine/data/rec_codes.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_key_compare.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

constexpr int PATH_LAST = REC_PATH_ENTRIES - 1;

void path_push(int32_t* path, int32_t address) {
  std::memmove(path + 1, path, PATH_LAST * sizeof(int32_t));
  path[0] = address;
}

int32_t path_pop(int32_t* path) {
  int32_t address = path[0];
  std::memmove(path, path + 1, PATH_LAST * sizeof(int32_t));
  return address;
}

void save_path(const rec_key_ctx& c) {
  if (c.ks->path_area != nullptr) {
    std::memcpy(c.ks->path_area, c.ss->path_buffer, REC_PATH_BUFFER_BYTES);
  }
}

void restore_path(const rec_key_ctx& c) {
  std::memcpy(c.ss->path_buffer, c.ks->path_area, REC_PATH_BUFFER_BYTES);
}

int node_count(const rec_key_ctx& c) {
  return rec_node_get_count(c.ks->node_buffer, c.ks->header.node_size);
}

bool node_is_leaf(const rec_key_ctx& c) {
  return rec_node_kind(c.ks->node_buffer, c.ks->header.node_size) == REC_NODE_LEAF;
}

int32_t pointer_at(const rec_key_ctx& c, int slot) {
  return rec_slot_pointer(c.ks->node_buffer, rec_entry_size(c.ks->header), slot);
}

void start_at_root(const rec_key_ctx& c) {
  key_state* ks = c.ks;
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  ks->current_entry = -1;
  c.ss->path_buffer[0] = -1;
  std::memcpy(ks->node_buffer, ks->root_copy, ks->header.node_size);
}

// Reads the child at pointer into the node buffer. REC_DESCENT_NO_CHILD for a -1 pointer.
int go_down(const rec_key_ctx& c, int32_t pointer) {
  if (pointer == -1) return REC_DESCENT_NO_CHILD;
  return rec_read_node(c.file, c.index, c.key, pointer, c.ks->node_buffer, c.session);
}

// Reads the record of the current entry.
int read_current(const rec_key_ctx& c, void* record, int32_t capacity, int* deleted) {
  int32_t address = pointer_at(c, c.ks->current_entry);
  if (capacity < 0) return rec_read_record_at(c.file, record, &address, deleted, c.session);
  return rec_read_record_at_n(c.file, record, capacity, &address, deleted, c.session);
}

// Descends from the node buffer (at address, `depth` branches below the root) to its leftmost
// ('f') or rightmost entry's leaf ('l'), taking slot count - 1 of every branch for 'l' (the
// nodes left of a walked path have no last child). Current entry: the first / last of the leaf.
int descend_edge(const rec_key_ctx& c, int32_t address, int depth, char which) {
  while (!node_is_leaf(c)) {
    if (depth >= PATH_LAST) return REC_E_TREE_TOO_DEEP;
    path_push(c.ss->path_buffer, address);
    ++depth;
    int slot = which == 'f' ? 0 : node_count(c) - 1;
    address = pointer_at(c, slot);
    int rc = go_down(c, address);
    if (rc == REC_DESCENT_NO_CHILD) return REC_E_MISSING_CHILD;
    if (rc < 0) return rc;
  }
  int count = node_count(c);
  if (count == 0) return REC_E_EMPTY_LEAF;
  c.ks->current_entry = int16_t(which == 'f' ? 0 : count - 1);
  c.ks->leaf_address = address;
  return 0;
}

// The slot of the branch in the node buffer whose pointer is child, or -1.
int slot_of_child(const rec_key_ctx& c, int32_t child) {
  int n = node_count(c);
  for (int i = 0; i <= n; ++i) {
    if (pointer_at(c, i) == child) return i;
  }
  return -1;
}


// The leaf step of a walk that ran past its leaf: climbs from the saved path and goes down to
// the neighbouring leaf. 0 when positioned there, 1 when there is no further entry that way,
// negative on failure. The current entry is -1 unless the result is 0.
//
// In each parent the slot that leads back to the node climbed from is the one whose pointer is
// that node's address. Identical entries (the same record inserted twice) can fill whole leaves
// and equal the separators above them, so the saved key alone may name an earlier slot; it
// decides only where the pointer is not found (the tree changed under the saved path).
int climb_to_neighbour(const rec_key_ctx& c, int32_t child, const uint8_t* saved_key,
                       bool forwards);

int cross_leaf(const rec_key_ctx& c, bool forwards) {
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  int e = rec_entry_size(h);
  uint8_t* saved_key = c.ss->split_buffer;
  int from = forwards ? ks->current_entry : 0;
  std::memcpy(saved_key, rec_slot_key(ks->node_buffer, e, from), h.key_length);
  ks->current_entry = -1;
  restore_path(c);
  return climb_to_neighbour(c, ks->leaf_address, saved_key, forwards);
}

// From the leaf at child, whose parents the session path names, to the first entry of the next
// leaf or the last of the previous one. saved_key (a key of the leaf, or null) places the leaf
// in a parent whose pointers do not name it.
int climb_to_neighbour(const rec_key_ctx& c, int32_t child, const uint8_t* saved_key,
                       bool forwards) {
  key_state* ks = c.ks;
  const rec_key_header& h = ks->header;
  int32_t* path = c.ss->path_buffer;
  for (int climbed = 0; climbed < REC_PATH_ENTRIES; ++climbed) {
    int32_t parent = path_pop(path);
    int rc = rec_read_node(c.file, c.index, c.key, parent, ks->node_buffer, c.session);
    if (rc < 0) return rc;
    if (node_is_leaf(c)) return REC_E_BAD_NODE;  // a leaf where the path names a branch
    int position = slot_of_child(c, child);
    int found = 0;
    if (position < 0) {
      if (saved_key == nullptr) return REC_E_BAD_NODE;
      found = rec_node_search(h, ks->node_buffer, saved_key, 0, node_count(c), &position,
                              REC_MODE_KEY, c.ss->precision);
    } else if (position == node_count(c)) {
      found = 1;  // the last child
    }
    child = parent;
    bool is_root = parent == h.root;
    int32_t next = -1;
    if (forwards) {
      // Higher than every separator: the leaf was the last child, nothing lies right of it.
      if (found == 1) return 1;
      next = pointer_at(c, position + 1);
      if (next == -1) {
        if (is_root) return 1;
        continue;
      }
    } else {
      if (position == 0) {
        if (is_root) return 1;
        continue;
      }
      next = pointer_at(c, position - 1);
    }
    path_push(path, parent);
    rc = go_down(c, next);
    if (rc == REC_DESCENT_NO_CHILD) return REC_E_MISSING_CHILD;
    if (rc < 0) return rc;
    return descend_edge(c, next, rec_path_depth(path), forwards ? 'f' : 'l');
  }
  return REC_E_TREE_TOO_DEEP;
}

// Common start of next and previous: position check and walk locks.
int begin_walk(int file_number, int index_number, int key_number, int session, rec_key_ctx* c,
               int* header_lock, int* index_lock) {
  *header_lock = 0;
  *index_lock = 0;
  int count = 0;
  int rc = rec_check_position(file_number, index_number, key_number, &count, nullptr, session);
  if (rc < 0) return rc;
  rc = rec_key_context(file_number, index_number, key_number, 1, session, c);
  if (rc < 0) return rc;
  if (rec_locking_on(c->ss)) {
    rc = rec_lock_key_walk(file_number, index_number, key_number, header_lock, session);
    if (rc < 0) {
      // A failed walk step leaves the key without a current entry: it must be positioned
      // again before walking on.
      c->ks->current_entry = -1;
      return rc;
    }
    *index_lock = rc;
  }
  return 0;
}

// Ends a walk step at an end of the key: the locks are released, the key is positioned on its
// last ('l') or first ('f') entry with its record read, and `at_end` is returned (or `failed`
// when that read did not succeed).
int end_of_walk(const rec_key_ctx& c, int header_lock, int index_lock, char which, void* record,
                int32_t capacity, int* deleted, int at_end, int failed) {
  int rc = rec_unlock_key_walk(c.file, c.index, header_lock, index_lock, c.session);
  if (rc < 0) return rc;
  rc = rec_read_end_key(c.file, c.index, c.key, which, record, capacity, deleted, c.session);
  return rc == 0 ? at_end : failed;
}

// Reads the record of the current entry and releases the walk locks.
int finish_walk(const rec_key_ctx& c, int header_lock, int index_lock, void* record,
                int32_t capacity, int* deleted) {
  int rc = read_current(c, record, capacity, deleted);
  int unlocked = rec_unlock_key_walk(c.file, c.index, header_lock, index_lock, c.session);
  if (rc < 0) {
    c.ks->current_entry = -1;
    return rc;
  }
  return unlocked < 0 ? unlocked : rc;
}

int fail_walk(const rec_key_ctx& c, int header_lock, int index_lock, int code) {
  c.ks->current_entry = -1;
  rec_unlock_key_walk(c.file, c.index, header_lock, index_lock, c.session);
  return code;
}

int walk_step(int file_number, int index_number, int key_number, bool forwards, void* record,
              int32_t capacity, int* deleted, int session) {
  if (record == nullptr || deleted == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int header_lock = 0, index_lock = 0;
  int rc = begin_walk(file_number, index_number, key_number, session, &c, &header_lock,
                      &index_lock);
  if (rc < 0) return rc;
  key_state* ks = c.ks;
  int at_end = forwards ? REC_E_NO_NEXT_KEY : REC_E_NO_PREV_KEY;
  int failed = forwards ? REC_E_NEXT_LAST_FAILED : REC_E_PREV_FIRST_FAILED;
  char end = forwards ? 'l' : 'f';
  if (forwards && c.slot->header.record_count < 1) {
    rec_unlock_key_walk(c.file, c.index, header_lock, index_lock, c.session);
    return REC_E_NO_NEXT_KEY;
  }
  int count = node_count(c);
  if (forwards ? ks->current_entry + 1 < count : ks->current_entry > 0) {
    ks->current_entry = int16_t(ks->current_entry + (forwards ? 1 : -1));
    return finish_walk(c, header_lock, index_lock, record, capacity, deleted);
  }
  if (rec_node_kind(ks->root_copy, ks->header.node_size) == REC_NODE_LEAF) {
    return end_of_walk(c, header_lock, index_lock, end, record, capacity, deleted, at_end, failed);
  }
  rc = cross_leaf(c, forwards);
  if (rc == 1) {
    return end_of_walk(c, header_lock, index_lock, end, record, capacity, deleted, at_end, failed);
  }
  if (rc < 0) return fail_walk(c, header_lock, index_lock, rc);
  save_path(c);
  return finish_walk(c, header_lock, index_lock, record, capacity, deleted);
}

int find_key(const rec_key_ctx& c, const void* packed_key, int32_t* record_address) {
  if (rec_locking_on(c.ss)) {
    int rc = rec_reload_key(c.file, c.index, c.key, c.session);
    if (rc < 0) return rc;
  }
  int32_t leaf = 0;
  int position = 0, count = 0;
  // The record pointer is taken from the leaf where it lies (the node cache, the root copy).
  bool positioned = c.ks->positioned == 'y';
  const uint8_t* view = nullptr;
  int rc = rec_descend(c, static_cast<const uint8_t*>(packed_key), 0, REC_MODE_SEARCH, &leaf,
                       &position, &count, true, &view);
  if (rc < 0) return rc;
  if (rc != 0) return REC_E_KEY_NOT_FOUND;
  const rec_key_header& h = c.ks->header;
  *record_address = rec_slot_pointer(view, rec_entry_size(h), position);
  if (positioned) {
    // A positioned key keeps its leaf in its node buffer for the walk steps, which look at its
    // entries and its trailer only: those are copied, not the empty slots between them (a
    // cached node is seldom in the processor's caches). Every change of a leaf descends again
    // and brings the whole node into the buffer before it is written.
    if (view != c.ks->node_buffer) {
      const size_t used = count <= h.capacity ? size_t(count) * size_t(rec_entry_size(h))
                                              : size_t(h.node_size) - REC_NODE_TRAILER;
      std::memcpy(c.ks->node_buffer, view, used);
      std::memcpy(c.ks->node_buffer + h.node_size - REC_NODE_TRAILER,
                  view + h.node_size - REC_NODE_TRAILER, REC_NODE_TRAILER);
    }
    save_path(c);
    c.ks->current_entry = int16_t(position);
    c.ks->leaf_address = leaf;
  }
  return 0;
}

int read_key(int file_number, int index_number, int key_number, const void* packed_key,
             void* record, int32_t capacity, int* deleted, int session) {
  if (packed_key == nullptr || record == nullptr || deleted == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int32_t address = 0;
  rc = find_key(c, packed_key, &address);
  if (rc < 0) return rc;
  if (capacity < 0) return rec_read_record_at(file_number, record, &address, deleted, session);
  return rec_read_record_at_n(file_number, record, capacity, &address, deleted, session);
}

}  // namespace

int rec_path_depth(const int32_t* path) {
  int d = 0;
  while (d < REC_PATH_ENTRIES && path[d] != -1) ++d;
  return d;
}

int rec_path_put(const int32_t* address, int slot, int session) {
  if (session < 0 || session >= REC_SESSION_COUNT) return REC_E_BAD_SESSION;
  int32_t* path = rec_sessions[session].path_buffer;
  if (path == nullptr) return REC_E_BAD_SESSION;
  if (slot == -1) {
    path_push(path, *address);
    return 0;
  }
  if (slot < 0 || slot > PATH_LAST) return REC_E_TREE_TOO_DEEP;
  path[slot] = *address;
  return 0;
}

int rec_path_get(int32_t* address, int slot, int session) {
  if (session < 0 || session >= REC_SESSION_COUNT) return REC_E_BAD_SESSION;
  int32_t* path = rec_sessions[session].path_buffer;
  if (path == nullptr) return REC_E_BAD_SESSION;
  if (slot == -1) {
    *address = path_pop(path);
    return 0;
  }
  if (slot < 0 || slot > PATH_LAST) return REC_E_TREE_TOO_DEEP;
  *address = path[slot];
  return 0;
}

int rec_start_at_root(int file_number, int index_number, int key_number, int32_t* address,
                      int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  start_at_root(c);
  *address = c.ks->header.root;
  return 0;
}

int rec_node_descend(int file_number, int index_number, int key_number, int slot,
                     int32_t* address, int* result, int* count, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (slot < 0 || slot > node_count(c) || slot >= c.ks->header.capacity) return REC_E_BAD_NODE;
  int32_t pointer = pointer_at(c, slot);
  rc = go_down(c, pointer);
  if (rc == REC_DESCENT_NO_CHILD) {
    *result = 1;
    return 0;
  }
  if (rc < 0) return rc;
  *address = pointer;
  *count = node_count(c);
  *result = 0;
  return 0;
}

int rec_descend(const rec_key_ctx& c, const uint8_t* value, int32_t record_address, char mode,
                int32_t* leaf_address, int* position, int* count, bool follow,
                const uint8_t** leaf_view) {
  key_state* ks = c.ks;
  if (ks->positioned != 'y') ks->node_buffer = c.ss->node_buffer;
  ks->current_entry = -1;
  c.ss->path_buffer[0] = -1;
  const rec_key_header& h = ks->header;
  const int n_bytes = h.node_size;
  char compare_mode = mode == REC_MODE_NEAREST ? REC_MODE_SEARCH : mode;
  int32_t address = h.root;
  *leaf_address = address;
  // Branches are looked into where they lie (the root copy, the node cache); only the leaf
  // reached is brought into the node buffer, where the caller and later walk steps find it.
  const uint8_t* node = ks->root_copy;
  // Whether the nearest separator above the leaf that bounds it equals the value.
  bool bound_equal = false;
  for (int depth = 0;; ++depth) {
    int n = rec_node_get_count(node, n_bytes);
    *count = n;
    int found = rec_node_search(h, node, value, record_address, n, position, compare_mode,
                                c.ss->precision);
    if (rec_node_kind(node, n_bytes) == REC_NODE_LEAF) {
      if (leaf_view != nullptr) {
        *leaf_view = node;
      } else if (node != ks->node_buffer) {
        std::memcpy(ks->node_buffer, node, size_t(n_bytes));
      }
      if (found == 0) return 0;
      if (mode == REC_MODE_NEAREST) {
        if (found == 1) {
          *position = n - 1;
          return 1;
        }
        return -1;
      }
      // Higher than every entry here although a separator above equals the value: the entry
      // that separator was copied from is gone, and equal entries may begin the next leaf.
      if (!follow || found != 1 || !bound_equal) return 1;
      int rc = climb_to_neighbour(c, address, nullptr, true);
      c.ks->current_entry = -1;
      // A bounding separator implies a next leaf; none (a damaged tree) means not found.
      if (rc != 0) return rc < 0 ? rc : 1;
      // From here the next leaf is the one reported: the value belongs before its first entry.
      *leaf_address = c.ks->leaf_address;
      if (leaf_view != nullptr) *leaf_view = c.ks->node_buffer;
      *count = node_count(c);
      found = rec_node_search(h, c.ks->node_buffer, value, record_address, 1, position,
                              compare_mode, c.ss->precision);
      *position = 0;
      return found == 0 ? 0 : 1;
    }
    if (*position < n) bound_equal = found == 0;
    if (depth >= PATH_LAST) return REC_E_TREE_TOO_DEEP;
    path_push(c.ss->path_buffer, address);
    address = rec_slot_pointer(node, rec_entry_size(h), *position);
    if (address == -1) {
      // The caller finds the branch in the node buffer, as a descent that stops there leaves it.
      if (node != ks->node_buffer) std::memcpy(ks->node_buffer, node, size_t(n_bytes));
      return REC_DESCENT_NO_CHILD;
    }
    int rc = rec_peek_node(c.file, c.index, c.key, address, ks->node_buffer, &node, c.session);
    if (rc != 0) return rc;
    *leaf_address = address;
  }
}

int rec_search_key(int file_number, int index_number, int key_number, const void* value,
                   int32_t record_address, int32_t* leaf_address, int* position, int* count,
                   char mode, int session) {
  if (value == nullptr || leaf_address == nullptr || position == nullptr || count == nullptr) {
    return REC_E_NULL_ARGUMENT;
  }
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  rc = rec_descend(c, static_cast<const uint8_t*>(value), record_address, mode, leaf_address,
                   position, count, true);
  return rc == REC_DESCENT_NO_CHILD ? 1 : rc;
}

int rec_check_position(int file_number, int index_number, int key_number, int* count,
                       uint8_t** first_key, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (c.ks->positioned != 'y' || c.ks->current_entry < 0) return REC_E_NO_POSITION;
  *count = node_count(c);
  if (first_key != nullptr) *first_key = c.ks->node_buffer + REC_ENTRY_POINTER;
  return 0;
}

int rec_reload_key(int file_number, int index_number, int key_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  // Another process may have added nodes since this one learnt the file's end - except while a
  // call hold covers the file and its headers were read under it. Under a hold the end is asked
  // only when a call needs it (rec_learn_index_end).
  if (c.ix->held != 'y' || c.ix->held_fresh != 'y') {
    if (c.ix->held != 'y') {
      int64_t size = rec_ix_size(c.ix->handle);
      if (size > c.ix->end_address && size <= INT32_MAX) c.ix->end_address = int32_t(size);
    }
    rc = rec_read_key_headers(file_number, index_number, session);
    if (rc < 0) return rc;
    if (c.ix->held == 'y') c.ix->held_fresh = 'y';
  }
  return rec_read_node(file_number, index_number, key_number, c.ks->header.root,
                       c.ks->root_copy, session);
}

int rec_lock_key_walk(int file_number, int index_number, int key_number, int* header_lock,
                      int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  *header_lock = 0;
  rc = rec_lock_region(c.slot->handle, 1, file_number, REC_LOCK_CLASS_OF_DATA_FILE, 4, 20,
                       session);
  if (rc < 0) return rc;
  int header_flag = rc;
  int32_t remembered = c.slot->header.record_count;
  auto release_header = [&]() {
    if (header_flag != 0) {
      rec_lock_region(c.slot->handle, 0, file_number, REC_LOCK_CLASS_OF_DATA_FILE, 4, 20, session);
    }
  };
  rc = rec_read_header(file_number, session);
  if (rc < 0) {
    release_header();
    return rc;
  }
  if (c.slot->header.record_count != remembered) {
    release_header();
    return REC_E_RECORD_COUNT_CHANGED;
  }
  rc = rec_lock_region(c.ix->handle, 1, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                       REC_WHOLE_FILE_LENGTH, session);
  if (rc < 0) {
    release_header();
    return rc;
  }
  int index_flag = rc;
  rc = rec_reload_key(file_number, index_number, key_number, session);
  if (rc < 0) {
    rec_unlock_key_walk(file_number, index_number, header_flag, index_flag, session);
    return rc;
  }
  *header_lock = header_flag;
  return index_flag;
}

int rec_unlock_key_walk(int file_number, int index_number, int header_lock, int index_lock,
                        int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  int result = 0;
  if (header_lock != 0) {
    rc = rec_lock_region(c.slot->handle, 0, file_number, REC_LOCK_CLASS_OF_DATA_FILE, 4, 20,
                         session);
    if (rc < 0) result = rc;
  }
  if (index_lock != 0) {
    rc = rec_lock_region(c.ix->handle, 0, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
    if (rc < 0 && result == 0) result = rc;
  }
  return result;
}

int rec_read_end_key(int file_number, int index_number, int key_number, char which,
                     void* record, int32_t capacity, int* deleted, int session) {
  if (record == nullptr || deleted == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (c.slot->header.record_count == 0) return REC_E_KEY_NO_RECORDS;
  if (rec_locking_on(c.ss)) {
    rc = rec_reload_key(file_number, index_number, key_number, session);
    if (rc < 0) return rc;
  }
  start_at_root(c);
  int32_t address = c.ks->header.root;
  int depth = 0;
  while (!node_is_leaf(c)) {
    if (depth >= PATH_LAST) return REC_E_TREE_TOO_DEEP;
    path_push(c.ss->path_buffer, address);
    ++depth;
    int n = node_count(c);
    int slot = which == 'f' ? 0 : (pointer_at(c, n) == -1 ? n - 1 : n);
    address = pointer_at(c, slot);
    rc = go_down(c, address);
    if (rc == REC_DESCENT_NO_CHILD) return REC_E_END_POINTER;
    if (rc < 0) return rc;
  }
  int n = node_count(c);
  if (n == 0) return address == c.ks->header.root ? REC_E_NO_POSITION : REC_E_EMPTY_LEAF;
  c.ks->current_entry = int16_t(which == 'f' ? 0 : n - 1);
  c.ks->leaf_address = address;
  rc = read_current(c, record, capacity, deleted);
  if (rc < 0) {
    c.ks->current_entry = -1;
    return rc;
  }
  save_path(c);
  return rc;
}

int rec_find_key(int file_number, int index_number, int key_number, const void* packed_key,
                 int32_t* record_address, int session) {
  if (packed_key == nullptr || record_address == nullptr) return REC_E_NULL_ARGUMENT;
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  return find_key(c, packed_key, record_address);
}

int rec_read_key(int file_number, int index_number, int key_number, const void* packed_key,
                 void* record, int* deleted, int session) {
  return read_key(file_number, index_number, key_number, packed_key, record, -1, deleted,
                  session);
}

int rec_read_key_n(int file_number, int index_number, int key_number, const void* packed_key,
                   void* record, int32_t capacity, int* deleted, int session) {
  if (capacity < 0) capacity = 0;
  return read_key(file_number, index_number, key_number, packed_key, record, capacity, deleted,
                  session);
}

int rec_read_first_key(int file_number, int index_number, int key_number, void* record,
                       int* deleted, int session) {
  return rec_read_end_key(file_number, index_number, key_number, 'f', record, -1, deleted,
                          session);
}

int rec_read_last_key(int file_number, int index_number, int key_number, void* record,
                      int* deleted, int session) {
  return rec_read_end_key(file_number, index_number, key_number, 'l', record, -1, deleted,
                          session);
}

int rec_read_next_key(int file_number, int index_number, int key_number, void* record,
                      int* deleted, int session) {
  return walk_step(file_number, index_number, key_number, true, record, -1, deleted, session);
}

int rec_read_prev_key(int file_number, int index_number, int key_number, void* record,
                      int* deleted, int session) {
  return walk_step(file_number, index_number, key_number, false, record, -1, deleted, session);
}

int rec_read_first_key_n(int file_number, int index_number, int key_number, void* record,
                         int32_t capacity, int* deleted, int session) {
  return rec_read_end_key(file_number, index_number, key_number, 'f', record,
                          capacity < 0 ? 0 : capacity, deleted, session);
}

int rec_read_last_key_n(int file_number, int index_number, int key_number, void* record,
                        int32_t capacity, int* deleted, int session) {
  return rec_read_end_key(file_number, index_number, key_number, 'l', record,
                          capacity < 0 ? 0 : capacity, deleted, session);
}

int rec_read_next_key_n(int file_number, int index_number, int key_number, void* record,
                        int32_t capacity, int* deleted, int session) {
  return walk_step(file_number, index_number, key_number, true, record,
                   capacity < 0 ? 0 : capacity, deleted, session);
}

int rec_read_prev_key_n(int file_number, int index_number, int key_number, void* record,
                        int32_t capacity, int* deleted, int session) {
  return walk_step(file_number, index_number, key_number, false, record,
                   capacity < 0 ? 0 : capacity, deleted, session);
}
