// The node cache of an open index file: unscrambled copies of recently used key nodes, so that a
// descent reads no file for the nodes it finds here.
//
// The cache is bounded: OBJDB_NODE_CACHE_KB (read when the index file is created or opened)
// gives its size in KiB per open index file, REC_NODE_CACHE_DEFAULT_KB when unset, 0 for none.
// It is four-way set associative over node addresses, the least recently used node of a set
// giving way.
//
// It is used only while the session's locking is off, when the writer owns its files. An index
// file is created and opened with its nodes on disk; from its first key insertion (without the
// flush option) changed nodes stay in the cache (write-back) until they leave it, the index file
// or its data file closes, or locking is switched on, so that a node that many insertions change
// is written about once. A writer killed meanwhile leaves an index file behind that the repair
// at the next open of its object file builds anew. An index build into a new file holds its
// nodes the same way and writes them all before it returns. With locking on, other processes
// change the file: the cache serves only inside a call hold (rec_call_hold.h), write-through,
// and forgets what it took in when the hold ends.
//
// This file holds the bookkeeping only; the node transfers that use it are in
// rec_index_access.cc.
#pragma once

#include <cstdint>

constexpr const char* REC_NODE_CACHE_VARIABLE = "OBJDB_NODE_CACHE_KB";
constexpr int32_t REC_NODE_CACHE_DEFAULT_KB = 16384;  // per open index file
constexpr int32_t REC_NODE_CACHE_MAX_KB = 4 * 1024 * 1024;
constexpr int REC_NODE_CACHE_WAYS = 4;

struct rec_node_cache {
  int32_t slot_bytes;  // bytes per cached node: the file's largest node size
  int32_t sets;        // number of sets (as many as the setting holds); 0 when there is no cache
  int32_t* address;    // sets x ways node addresses, -1 for an empty way
  uint32_t* last_use;  // use stamp per way
  uint8_t* dirty;      // per way: 1 when the file does not yet hold the cached image
  int32_t* bytes;      // per way: the cached node's size
  uint8_t* images;     // sets x ways x slot_bytes
  uint32_t clock;      // the next use stamp
  bool write_back;     // changed nodes stay in the cache (see above)
  int32_t dirty_count;
  bool holds_clean;    // some way may hold a node that is not dirty
};

// The cache size setting in KiB: OBJDB_NODE_CACHE_KB when it is a number 0 to
// REC_NODE_CACHE_MAX_KB, else the default.
int32_t rec_node_cache_setting_kb();

// Sets up the cache for nodes of up to slot_bytes bytes at the size setting. Without memory
// there is simply no cache.
void rec_node_cache_open(rec_node_cache* cache, int32_t slot_bytes);
// Frees the cache (dirty images are lost: flush first).
void rec_node_cache_free(rec_node_cache* cache);
// True when the cache has room for nodes at all.
inline bool rec_node_cache_on(const rec_node_cache* cache) { return cache->sets > 0; }

// The cached image of the node at address, or null.
const uint8_t* rec_node_cache_find(rec_node_cache* cache, int32_t address);
// The way the node at address takes: its own when cached, else an empty way or the least
// recently used one of its set. *evicted tells whether that way holds another node, *dirty
// whether that node must be written first.
int32_t rec_node_cache_way_for(rec_node_cache* cache, int32_t address, int32_t* evicted,
                               bool* dirty);
// The image of way (slot_bytes bytes).
inline uint8_t* rec_node_cache_image(rec_node_cache* cache, int32_t way) {
  return cache->images + int64_t(way) * cache->slot_bytes;
}
// Makes way hold the node at address with n bytes of image, marked dirty or not.
void rec_node_cache_store(rec_node_cache* cache, int32_t way, int32_t address,
                          const uint8_t* image, int32_t n, bool dirty);
// Forgets the node at address (its file bytes are not known).
void rec_node_cache_drop(rec_node_cache* cache, int32_t address);
// Forgets every node that is not dirty.
void rec_node_cache_clear(rec_node_cache* cache);
// The dirty ways in ascending node address order, into ways (room for sets x ways); their count.
int32_t rec_node_cache_dirty_ways(const rec_node_cache* cache, int32_t* ways);
// Marks way as written.
void rec_node_cache_mark_clean(rec_node_cache* cache, int32_t way);
// The image of the cached node at address for a change made in place, the node marked dirty
// and most recently used; null when it is not cached.
uint8_t* rec_node_cache_change(rec_node_cache* cache, int32_t address);
