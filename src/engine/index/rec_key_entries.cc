// The walk over a key's entries without their records (rec_key_entries.h).
//
// The walk is depth first from the key's root copy (what every lookup starts from), with one
// node buffer per level, so that the separators bounding a subtree stay at hand while its
// entries are met. Each node is read once; the count of nodes read is bounded by the nodes the
// file holds, and the depth by the session path, so a damaged tree ends the walk with a code.
#include "engine/index/rec_key_entries.h"

#include <cstring>
#include <vector>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_record_change.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_search.h"
#include "engine/rec_little_endian.h"
#include "objdb/rec_data.h"

namespace {

struct entry_walk {
  rec_key_ctx c;
  const rec_key_header* h;
  int entry_size;
  rec_entry_visit visit;
  void* context;
  rec_entry_walk_result* result;
  std::vector<std::vector<uint8_t>> levels;  // a node buffer per depth
  std::vector<uint8_t> previous;             // the key value of the entry met last
  bool have_previous;
  int64_t nodes_read;
  int64_t node_limit;
};

int compare(const entry_walk& w, const uint8_t* a, const uint8_t* b) {
  return rec_compare_entry(*w.h, a, 0, b, REC_MODE_KEY, w.c.ss->precision);
}

// The lookup of a key value goes to the first child whose separator it is not higher than: an
// entry of child i lies above separator i - 1 and not above separator i.
void check_bounds(entry_walk* w, const uint8_t* key, const uint8_t* lower, const uint8_t* upper) {
  if (lower != nullptr && compare(*w, key, lower) != REC_CMP_HIGHER) w->result->searchable = false;
  if (upper != nullptr && compare(*w, key, upper) == REC_CMP_HIGHER) w->result->searchable = false;
}

void visit_leaf(entry_walk* w, const uint8_t* node, int count, const uint8_t* lower,
                const uint8_t* upper) {
  const int length = w->h->key_length;
  for (int i = 0; i < count; ++i) {
    const uint8_t* key = rec_slot_key(node, w->entry_size, i);
    const int32_t pointer = rec_slot_pointer(node, w->entry_size, i);
    check_bounds(w, key, lower, upper);
    if (w->have_previous && compare(*w, key, w->previous.data()) == REC_CMP_LOWER) {
      w->result->descending += 1;
      w->result->searchable = false;
    }
    if (rec_get_i32(key + length - REC_ENTRY_POINTER) != pointer) w->result->astray += 1;
    w->result->entries += 1;
    if (w->visit != nullptr) w->visit(w->context, key, pointer);
    std::memcpy(w->previous.data(), key, size_t(length));
    w->have_previous = true;
  }
}

int walk_node(entry_walk* w, int32_t address, int depth, const uint8_t* lower,
              const uint8_t* upper) {
  if (depth >= REC_PATH_ENTRIES) return REC_E_TREE_TOO_DEEP;
  // More nodes than the file holds: pointers lead back into the tree.
  if (++w->nodes_read > w->node_limit) return REC_E_TREE_TOO_DEEP;
  const int n_bytes = w->h->node_size;
  if (w->levels.size() <= size_t(depth)) w->levels.emplace_back(size_t(n_bytes));
  uint8_t* node = w->levels[size_t(depth)].data();
  if (depth == 0) {
    std::memcpy(node, w->c.ks->root_copy, size_t(n_bytes));
    int rc = rec_check_node(*w->h, node);
    if (rc < 0) return rc;
  } else {
    int rc = rec_read_node(w->c.file, w->c.index, w->c.key, address, node, w->c.session);
    if (rc < 0) return rc;
  }
  const int count = rec_node_get_count(node, n_bytes);
  if (rec_node_kind(node, n_bytes) == REC_NODE_LEAF) {
    visit_leaf(w, node, count, lower, upper);
    return 0;
  }
  for (int i = 0; i < count; ++i) {
    const uint8_t* separator = rec_slot_key(node, w->entry_size, i);
    check_bounds(w, separator, i == 0 ? lower : rec_slot_key(node, w->entry_size, i - 1),
                 upper);
  }
  for (int i = 0; i <= count; ++i) {
    const int32_t child = rec_slot_pointer(node, w->entry_size, i);
    if (child == -1) {
      // Only the last slot of a branch may stand empty; elsewhere a lookup would meet the gap.
      if (i < count) w->result->searchable = false;
      continue;
    }
    const uint8_t* below = i > 0 ? rec_slot_key(node, w->entry_size, i - 1) : lower;
    const uint8_t* above = i < count ? rec_slot_key(node, w->entry_size, i) : upper;
    int rc = walk_node(w, child, depth + 1, below, above);
    if (rc < 0) return rc;
  }
  return 0;
}

}  // namespace

int rec_key_value_length(int file_number, int index_number, int key_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  return c.ks->header.key_length;
}

namespace {

// The nodes of the index file, the root copy among them.
int64_t file_nodes(const rec_key_ctx& c) {
  const int64_t node_area = int64_t(c.ix->end_address) - REC_IX_FIRST_NODE;
  return node_area > 0 ? node_area / c.ks->header.node_size + 1 : 1;
}

}  // namespace

int64_t rec_key_entry_bound(int file_number, int index_number, int key_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  return file_nodes(c) * c.ks->header.capacity;
}

int rec_walk_key_entries(int file_number, int index_number, int key_number, rec_entry_visit visit,
                         void* context, rec_entry_walk_result* result, int session) {
  if (result == nullptr) return REC_E_NULL_ARGUMENT;
  *result = {0, true, 0, 0};
  entry_walk w;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &w.c);
  if (rc < 0) return rc;
  int header_lock = 0, index_lock = 0;
  if (rec_locking_on(w.c.ss)) {
    rc = rec_reload_key(file_number, index_number, key_number, session);
    if (rc < 0) return rc;
    index_lock = rec_lock_key_walk(file_number, index_number, key_number, &header_lock, session);
    if (index_lock < 0) return index_lock;
  }
  w.h = &w.c.ks->header;
  w.entry_size = rec_entry_size(*w.h);
  w.visit = visit;
  w.context = context;
  w.result = result;
  w.levels.reserve(REC_PATH_ENTRIES);
  w.previous.assign(w.h->key_length, 0);
  w.have_previous = false;
  w.nodes_read = 0;
  w.node_limit = file_nodes(w.c);
  for (int k = 0; k < w.h->part_count; ++k) {
    if (w.h->parts[k].type == 'f' || w.h->parts[k].type == 'd') result->searchable = false;
  }
  rc = walk_node(&w, w.h->root, 0, nullptr, nullptr);
  if (rec_locking_on(w.c.ss)) {
    int unlocked = rec_unlock_key_walk(file_number, index_number, header_lock, index_lock, session);
    if (rc == 0 && unlocked < 0) rc = unlocked;
  }
  return rc;
}

int rec_current_record_address(int file_number, int32_t* address, int session) {
  if (address == nullptr) return REC_E_NULL_ARGUMENT;
  return rec_current_address(file_number, address, session);
}

int rec_record_header_bytes() { return REC_RECORD_HEADER_BYTES; }

int rec_key_value_of_record(int file_number, int index_number, int key_number, const void* record,
                            int32_t length, int32_t address, uint8_t* key_value, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (record == nullptr || key_value == nullptr) return REC_E_NULL_ARGUMENT;
  if (!rec_key_inside(c.ks->header, length)) return REC_E_RECORD_TOO_SHORT;
  rec_build_entry_key(c.ks->header, static_cast<const uint8_t*>(record), address, key_value);
  return 0;
}
