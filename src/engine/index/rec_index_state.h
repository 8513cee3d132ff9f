// In-memory state of the open index files: one index control block per open index file, hung
// off its data file's file slot by index number, and one key state per key of that file.
//
// A key state holds the key's header exactly as stored, the current entry of a walk, an
// up-to-date copy of the root node from which every descent starts, the node buffer the key's
// searches and walks work in, and (positioned keys only) the saved path of the current entry.
#pragma once

#include <cstdint>

#include "engine/data/rec_session.h"
#include "engine/index/index_file_format.h"
#include "engine/index/rec_node_cache.h"

constexpr int REC_MAX_KEYS = 8;  // keys per index file
// Most nodes one split changes or adds: the two leaf halves, a parent and its new right half
// per level of the session path, and a new root.
// Nodes a call hold remembers having cached, so that its end drops them one by one; a call that
// caches more clears the whole cache instead.
constexpr int REC_HELD_NODE_LIST = 48;
constexpr int REC_SPLIT_NODES = 2 * REC_PATH_ENTRIES + 3;

// The changed nodes of a split whose writing stopped at a failed write, top first: they are
// written before the index file is changed again or closed - unless the tree was changed some
// other way since (its end moved: a compaction started the keys again) or other processes may
// have changed it (locking on), when they would overwrite newer nodes and are dropped.
struct unfinished_split {
  int16_t key;          // key number, -1 when no split is unfinished
  int16_t count;        // nodes left to write
  int32_t end_address;  // the index file's end when the split stopped
  int32_t address[REC_SPLIT_NODES];
  int32_t image_offset[REC_SPLIT_NODES];  // where each node's image lies in split_images
};

struct key_state {
  rec_key_header header;  // as in the file
  int16_t current_entry;  // slot of the current entry in node_buffer, -1 for none
  int32_t leaf_address;   // address of the leaf in node_buffer while current_entry is set
  char positioned;        // 'y' positioned key (owns node_buffer and path_area), 'n' not
  uint8_t* root_copy;     // N bytes, owned: copy of the root node
  uint8_t* node_buffer;   // N bytes: owned by a positioned key, else the session's shared one
  int32_t* path_area;     // REC_PATH_ENTRIES addresses, owned; null for non-positioned keys
};

struct index_control {
  int16_t handle;          // file handle of the index file; -1 after close
  char changed;            // 'y' once a key was inserted since create or open, else 'n'
  int16_t key_count;       // number of keys, 1-8
  int32_t end_address;     // address at which the next new node is placed
  key_state* keys[REC_MAX_KEYS];  // states of keys 0 to key_count - 1
  uint8_t* split_images;   // owned: node images a split forms before writing any of them
  int32_t split_bytes;     // size of split_images
  unfinished_split unfinished;
  rec_node_cache cache;    // recently used nodes (locking off only)
  uint8_t* write_copy;     // owned, largest node size: a node's scrambled form on its way out
  // Call hold (rec_call_hold.h): 'y' while a hold covers this file; the node cache then serves
  // with locking on, and whatever it took in is dropped when the hold ends.
  char held;
  // 'y' once the file's end and key headers were read under the current hold; held_table is
  // then the key header table as the file holds it, so that writing the same table again can
  // be left out.
  char held_fresh;
  // 'y' once the file's size was asked under the current hold (rec_learn_index_end).
  char held_end_known;
  uint8_t held_table[REC_IX_HEADER_TABLE_BYTES];
  int16_t held_node_count;  // nodes the cache took in under the hold; past the list: all
  int32_t held_nodes[REC_HELD_NODE_LIST];
};
