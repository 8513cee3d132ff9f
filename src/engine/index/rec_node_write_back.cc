// Switching write-back of an index file's node cache (rec_node_write_back.h).
#include "engine/index/rec_node_write_back.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_scramble.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_node_cache.h"

namespace {

// Writes the dirty nodes of the cache in address order, the nodes that lie one after another in
// the file gathered into one write of up to `room` bytes through gather: each node in the form
// a write of it alone stores (scrambled node by node when the file is), so the file gets the
// same bytes in fewer transfers. A node is marked written only once its write has gone through
// whole. 0, or the code of the first failed write (the nodes not written stay dirty).
int write_gathered(const rec_key_ctx& c, uint8_t* gather, int32_t room, const int32_t* ways,
                   int32_t count) {
  rec_node_cache* cache = &c.ix->cache;
  const bool scrambled = rec_scrambling_flags[c.file] != 0;
  for (int32_t first = 0; first < count;) {
    const int32_t start = cache->address[ways[first]];
    int32_t end = first;
    int32_t filled = 0;
    while (end < count && cache->address[ways[end]] == start + filled &&
           filled + cache->bytes[ways[end]] <= room) {
      const int32_t way = ways[end];
      uint8_t* image = rec_node_cache_image(cache, way);
      if (scrambled) {
        rec_scramble_copy(image, gather + filled, cache->bytes[way]);
      } else {
        std::memcpy(gather + filled, image, size_t(cache->bytes[way]));
      }
      filled += cache->bytes[way];
      ++end;
    }
    if (rec_ix_seek(c.ix->handle, start) != start) return REC_E_NODE_WRITE_SEEK;
    if (rec_ix_write_node(c.ix->handle, gather, filled, 0, nullptr) < filled) {
      return REC_E_NODE_WRITE;
    }
    for (; first < end; ++first) rec_node_cache_mark_clean(cache, ways[first]);
  }
  return 0;
}

// Writes every node held, gathered where the memory for it can be had; else (or with locking or
// the flush option on, where each node write has its lock and commit) one node at a time.
int write_held(const rec_key_ctx& c) {
  rec_node_cache* cache = &c.ix->cache;
  if (cache->dirty_count == 0) return 0;
  if (rec_locking_on(c.ss) || rec_flush_on(c.ss)) {
    return rec_flush_node_cache(c.file, c.index, c.session);
  }
  const int32_t room = rec_bulk_buffer_bytes();
  auto* ways =
      static_cast<int32_t*>(std::malloc(size_t(cache->sets) * REC_NODE_CACHE_WAYS * sizeof(int32_t)));
  auto* gather = static_cast<uint8_t*>(std::malloc(size_t(room)));
  int rc = 0;
  if (ways != nullptr && gather != nullptr && room >= cache->slot_bytes) {
    rc = write_gathered(c, gather, room, ways, rec_node_cache_dirty_ways(cache, ways));
  }
  std::free(gather);
  std::free(ways);
  if (rc < 0) return rc;
  return rec_flush_node_cache(c.file, c.index, c.session);
}

}  // namespace

void rec_hold_node_writes_in(const rec_key_ctx& c) {
  c.ix->cache.write_back = !rec_locking_on(c.ss) && !rec_flush_on(c.ss);
}

int rec_hold_node_writes(int file_number, int index_number, bool hold, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  if (hold) {
    rec_hold_node_writes_in(c);
    return 0;
  }
  c.ix->cache.write_back = false;
  return write_held(c);
}

int rec_write_held_nodes(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  return write_held(c);
}
