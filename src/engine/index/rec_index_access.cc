// Key checks, node transfers and key header table transfers of open index files.
//
// Every key node moves as one unit of N bytes through the byte scrambling of its data file's
// file number, inside a region lock of its own when locking is on. Nodes read from the file are
// checked before anyone looks into them, so a damaged file gives a code, never a wild access.
#include "engine/index/rec_index_access.h"

#include <cstdlib>
#include <cstring>

#include "objdb/rec_data.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_index_io.h"
#include "engine/index/rec_node_ops.h"
#include "objdb/rec_index.h"

int rec_check_key(int file_number, int index_number, int key_number, int check_key,
                  int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (index_number < 0 || index_number >= REC_INDEX_LINK_COUNT) return REC_E_INDEX_NUMBER;
  index_control* ix = rec_sessions[session].slots[file_number].index_links[index_number];
  if (ix == nullptr) return REC_E_INDEX_NOT_OPEN;
  if (check_key != 0 && (key_number < 0 || key_number >= ix->key_count)) return REC_E_KEY_NUMBER;
  return 0;
}

int rec_key_context(int file_number, int index_number, int key_number, int check_key,
                    int session, rec_key_ctx* ctx) {
  int rc = rec_check_key(file_number, index_number, key_number, check_key, session);
  if (rc < 0) return rc;
  ctx->file = file_number;
  ctx->index = index_number;
  ctx->key = key_number;
  ctx->session = session;
  ctx->ss = &rec_sessions[session];
  ctx->slot = &ctx->ss->slots[file_number];
  ctx->ix = ctx->slot->index_links[index_number];
  ctx->ks = check_key != 0 ? ctx->ix->keys[key_number] : nullptr;
  return 0;
}

bool rec_node_address_ok(index_control* ix, int32_t address, int node_size) {
  if (address < REC_IX_FIRST_NODE) return false;
  if (int64_t(address) + node_size <= ix->end_address) return true;
  if (ix->held != 'y' || ix->held_end_known == 'y' || rec_learn_index_end(ix) < 0) return false;
  return int64_t(address) + node_size <= ix->end_address;
}

int rec_learn_index_end(index_control* ix) {
  if (ix->held != 'y' || ix->held_end_known == 'y') return 0;
  const int64_t size = rec_ix_size(ix->handle);
  if (size < 0 || size > INT32_MAX) return REC_E_INDEX_SIZE;
  // The end only grows here, as at a reload: nodes past the file's size are not read anyway.
  if (size > ix->end_address) ix->end_address = int32_t(size);
  ix->held_end_known = 'y';
  return 0;
}

int rec_check_node(const rec_key_header& h, const uint8_t* node) {
  int count = rec_node_get_count(node, h.node_size);
  switch (rec_node_kind(node, h.node_size)) {
    case REC_NODE_LEAF:
      return count >= 0 && count <= h.capacity ? 0 : REC_E_BAD_NODE;
    case REC_NODE_BRANCH:
      return count >= 1 && count <= h.capacity - 2 ? 0 : REC_E_BAD_NODE;
    default:
      return REC_E_BAD_NODE;
  }
}

namespace {

// Locks (address, N) of the index file's lock class when locking is on; *taken tells whether a
// new lock was recorded.
int lock_node(const rec_key_ctx& c, int32_t address, int node_size, bool* taken) {
  *taken = false;
  if (!rec_locking_on(c.ss)) return 0;
  int rc = rec_lock_region(c.ix->handle, 1, c.file, c.index, address, node_size, c.session);
  if (rc < 0) return rc;
  *taken = rc == 1;
  return 0;
}

int unlock_node(const rec_key_ctx& c, int32_t address, int node_size, bool taken) {
  if (!taken) return 0;
  int rc = rec_lock_region(c.ix->handle, 0, c.file, c.index, address, node_size, c.session);
  return rc < 0 ? rc : 0;
}

}  // namespace

namespace {

// The node cache serves while locking is off, and with locking on while a call hold covers the
// file (no other process can change it then, and the cache was empty when the hold began);
// otherwise whatever it holds may be stale by now, so it is emptied and passed by. *rc is 0, or
// the code of a failed write of nodes changed while locking was off (no cache then).
rec_node_cache* usable_cache(const rec_key_ctx& c, int* rc) {
  *rc = 0;
  rec_node_cache* cache = &c.ix->cache;
  if (!rec_node_cache_on(cache)) return nullptr;
  if (rec_locking_on(c.ss)) {
    // Nodes changed while locking was off reach the file before any node is read from it, and
    // from now on every node is written as it changes. The images written are emptied with the
    // rest: a hold that follows must start from none.
    if (cache->dirty_count > 0) {
      *rc = rec_flush_node_cache(c.file, c.index, c.session);
      if (*rc < 0) return nullptr;
      rec_node_cache_clear(cache);
    }
    cache->write_back = false;
    if (c.ix->held != 'y') {
      rec_node_cache_clear(cache);
      return nullptr;
    }
  }
  return cache;
}

// Caches a node image in way; under a call hold the address is noted so that the hold's end
// can forget it.
void store_node(const rec_key_ctx& c, rec_node_cache* cache, int32_t way, int32_t address,
                const uint8_t* image, int n, bool dirty) {
  rec_node_cache_store(cache, way, address, image, n, dirty);
  index_control* ix = c.ix;
  if (ix->held != 'y') return;
  if (ix->held_node_count < REC_HELD_NODE_LIST) ix->held_nodes[ix->held_node_count] = address;
  if (ix->held_node_count <= REC_HELD_NODE_LIST) ++ix->held_node_count;
}

// Writes n bytes of node at address to the file, inside the node's region lock when locking is
// on, committing the file after it when the flush option is on.
int write_out(const rec_key_ctx& c, const uint8_t* node, int32_t address, int n) {
  if (rec_ix_seek(c.ix->handle, address) != address) return REC_E_NODE_WRITE_SEEK;
  bool taken = false;
  int rc = lock_node(c, address, n, &taken);
  if (rc < 0) return rc;
  int32_t put = rec_ix_write_node(c.ix->handle, node, n, rec_scrambling_flags[c.file],
                                  c.ix->write_copy);
  int flushed = 0;
  if (rec_flush_on(c.ss)) flushed = rec_flush_file(c.ix->handle, c.file, c.index, c.session);
  rc = unlock_node(c, address, n, taken);
  if (flushed < 0) return flushed;
  if (rc < 0) return rc;
  if (put < n) return REC_E_NODE_WRITE;
  return 0;
}

// The way for the node at address, after writing out the dirty node it would displace; -1 when
// that write failed (the node is then not cached, and the displaced one stays).
int32_t take_way(const rec_key_ctx& c, rec_node_cache* cache, int32_t address, int* rc) {
  int32_t evicted = -1;
  bool dirty = false;
  int32_t way = rec_node_cache_way_for(cache, address, &evicted, &dirty);
  *rc = 0;
  if (dirty) {
    *rc = write_out(c, rec_node_cache_image(cache, way), evicted, cache->bytes[way]);
    if (*rc < 0) return -1;
    rec_node_cache_mark_clean(cache, way);
  }
  return way;
}

}  // namespace

int rec_read_node(int file_number, int index_number, int key_number, int32_t address,
                  uint8_t* buffer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  int n = h.node_size;
  if (!rec_node_address_ok(c.ix, address, n)) return REC_E_BAD_ADDRESS;
  rec_node_cache* cache = usable_cache(c, &rc);
  if (rc < 0) return rc;
  if (cache != nullptr) {
    const uint8_t* cached = rec_node_cache_find(cache, address);
    if (cached != nullptr) {
      std::memcpy(buffer, cached, size_t(n));
      return rec_check_node(h, buffer);
    }
  }
  if (rec_ix_seek(c.ix->handle, address) != address) return REC_E_NODE_READ_SEEK;
  bool taken = false;
  rc = lock_node(c, address, n, &taken);
  if (rc < 0) return rc;
  int32_t got = rec_ix_read(c.ix->handle, buffer, n, rec_scrambling_flags[file_number]);
  rc = unlock_node(c, address, n, taken);
  if (rc < 0) return rc;
  if (got < n) return REC_E_NODE_READ;
  rc = rec_check_node(h, buffer);
  if (rc < 0 || cache == nullptr) return rc;
  int written = 0;
  int32_t way = take_way(c, cache, address, &written);
  if (way >= 0) store_node(c, cache, way, address, buffer, n, false);
  return 0;
}

int rec_peek_node(int file_number, int index_number, int key_number, int32_t address,
                  uint8_t* buffer, const uint8_t** node, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  const rec_key_header& h = c.ks->header;
  if (!rec_node_address_ok(c.ix, address, h.node_size)) return REC_E_BAD_ADDRESS;
  rec_node_cache* cache = usable_cache(c, &rc);
  if (rc < 0) return rc;
  const uint8_t* cached = cache != nullptr ? rec_node_cache_find(cache, address) : nullptr;
  if (cached != nullptr) {
    rc = rec_check_node(h, cached);
    if (rc == 0) *node = cached;
    return rc;
  }
  rc = rec_read_node(file_number, index_number, key_number, address, buffer, session);
  if (rc == 0) *node = buffer;
  return rc;
}

int rec_write_node(int file_number, int index_number, int key_number, uint8_t* buffer,
                   int32_t address, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  int n = c.ks->header.node_size;
  if (!rec_node_address_ok(c.ix, address, n)) return REC_E_BAD_ADDRESS;
  rec_node_cache* cache = usable_cache(c, &rc);
  if (rc < 0) return rc;
  if (cache != nullptr && cache->write_back) {
    int32_t way = take_way(c, cache, address, &rc);
    if (way < 0) return rc;
    store_node(c, cache, way, address, buffer, n, true);
    return 0;
  }
  rc = write_out(c, buffer, address, n);
  if (cache == nullptr) return rc;
  if (rc < 0) {
    // What the file now holds at address is not known.
    rec_node_cache_drop(cache, address);
    return rc;
  }
  int written = 0;
  int32_t way = take_way(c, cache, address, &written);
  if (way >= 0) {
    store_node(c, cache, way, address, buffer, n, false);
  } else {
    rec_node_cache_drop(cache, address);
  }
  return 0;
}

int rec_flush_node_cache(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  rec_node_cache* cache = &c.ix->cache;
  if (cache->dirty_count == 0) return 0;
  // In address order, so that the file grows by appends.
  int32_t all = cache->sets * REC_NODE_CACHE_WAYS;
  auto* ways = static_cast<int32_t*>(std::malloc(size_t(all) * sizeof(int32_t)));
  int32_t count = 0;
  if (ways != nullptr) {
    count = rec_node_cache_dirty_ways(cache, ways);
  }
  for (int32_t w = 0; w < (ways != nullptr ? count : all); ++w) {
    int32_t way = ways != nullptr ? ways[w] : w;
    if (cache->dirty[way] == 0) continue;
    rc = write_out(c, rec_node_cache_image(cache, way), cache->address[way], cache->bytes[way]);
    if (rc < 0) break;
    rec_node_cache_mark_clean(cache, way);
  }
  std::free(ways);
  return rc < 0 ? rc : 0;
}

int rec_read_key_headers(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  uint8_t table[REC_IX_HEADER_TABLE_BYTES];
  if (rec_ix_seek(c.ix->handle, REC_IX_HEADER_TABLE_OFFSET) != REC_IX_HEADER_TABLE_OFFSET) {
    return REC_E_HEADERS_READ_SEEK;
  }
  if (rec_ix_read(c.ix->handle, table, REC_IX_HEADER_TABLE_BYTES, 0) < REC_IX_HEADER_TABLE_BYTES) {
    return REC_E_HEADERS_READ;
  }
  // Check every header before taking any, so that a refused table changes nothing.
  rec_key_header read[REC_MAX_KEYS];
  for (int k = 0; k < c.ix->key_count; ++k) {
    rec_decode_key_header(table + k * REC_KEY_HEADER_BYTES, &read[k]);
    rc = rec_validate_key_header(read[k]);
    if (rc < 0) return rc;
    const rec_key_header& known = c.ix->keys[k]->header;
    // Once the key's buffers exist, the shape of its nodes must not change under them.
    if (known.node_size != 0 &&
        (known.node_size != read[k].node_size || known.capacity != read[k].capacity ||
         known.key_length != read[k].key_length)) {
      return REC_E_BAD_KEY_HEADER;
    }
    if (!rec_node_address_ok(c.ix, read[k].root, read[k].node_size)) return REC_E_BAD_ROOT;
  }
  for (int k = 0; k < c.ix->key_count; ++k) c.ix->keys[k]->header = read[k];
  if (c.ix->held == 'y') std::memcpy(c.ix->held_table, table, sizeof table);
  return 0;
}

int rec_write_key_headers(int file_number, int index_number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, 0, 0, session, &c);
  if (rc < 0) return rc;
  uint8_t table[REC_IX_HEADER_TABLE_BYTES];
  std::memset(table, 0, sizeof table);
  for (int k = 0; k < c.ix->key_count; ++k) {
    rec_encode_key_header(c.ix->keys[k]->header, table + k * REC_KEY_HEADER_BYTES);
  }
  // Under a call hold whose read of the table is current, the same bytes need no write.
  const bool known = c.ix->held == 'y' && c.ix->held_fresh == 'y';
  if (known && std::memcmp(table, c.ix->held_table, sizeof table) == 0) return 0;
  if (rec_ix_seek(c.ix->handle, REC_IX_HEADER_TABLE_OFFSET) != REC_IX_HEADER_TABLE_OFFSET) {
    return REC_E_HEADERS_WRITE_SEEK;
  }
  if (rec_ix_write(c.ix->handle, table, REC_IX_HEADER_TABLE_BYTES, 0) < REC_IX_HEADER_TABLE_BYTES) {
    c.ix->held_fresh = 0;  // what the file's table holds now is not known
    return REC_E_HEADERS_WRITE;
  }
  if (known) std::memcpy(c.ix->held_table, table, sizeof table);
  return 0;
}

void rec_hold_index(index_control* ix, bool on) {
  if (ix == nullptr) return;
  rec_node_cache* cache = &ix->cache;
  if (on) {
    // Nodes cached before the hold may have changed since: the hold starts from none.
    rec_node_cache_clear(cache);
  } else if (ix->held_node_count > REC_HELD_NODE_LIST) {
    rec_node_cache_clear(cache);
  } else {
    for (int i = 0; i < ix->held_node_count; ++i) rec_node_cache_drop(cache, ix->held_nodes[i]);
    // The cache held no clean node when the hold began, and every one it took in since is
    // dropped now.
    if (cache->dirty_count == 0) cache->holds_clean = false;
  }
  ix->held = on ? 'y' : 0;
  ix->held_fresh = 0;
  ix->held_end_known = 0;
  ix->held_node_count = 0;
}

int rec_node_init(int file_number, int index_number, int key_number, uint8_t kind,
                  uint8_t* buffer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  rec_node_format(c.ks->header, buffer, kind);
  return 0;
}

int rec_set_node_count(int file_number, int index_number, int key_number, uint8_t* buffer,
                       int count, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  rec_node_put_count(buffer, c.ks->header.node_size, int16_t(count));
  return 0;
}

int rec_node_count(int file_number, int index_number, int key_number, int* count,
                   uint8_t** first_key, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  *count = rec_node_get_count(c.ks->node_buffer, c.ks->header.node_size);
  if (first_key != nullptr) *first_key = c.ks->node_buffer + REC_ENTRY_POINTER;
  return 0;
}

int rec_entry_pointer(int file_number, int index_number, int key_number, int slot,
                      int32_t* pointer, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (slot < 0 || slot >= c.ks->header.capacity) return REC_E_BAD_NODE;
  *pointer = rec_slot_pointer(c.ks->node_buffer, rec_entry_size(c.ks->header), slot);
  return 0;
}
