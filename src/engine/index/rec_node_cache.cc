// The node cache's bookkeeping: sizing from the setting, set lookup, replacement of the least
// recently used way, dirty marks.
#include "engine/index/rec_node_cache.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/data/rec_size_setting.h"

namespace {

// Gives a set from 0 to sets - 1. A node is looked for only in the ways of its own set, so lookup,
// placement and drop must all use this same function. With 1000 sets, a mixed address of 2^31
// gives set 500.
uint32_t set_of(const rec_node_cache* cache, int32_t address) {
  // Node addresses are spaced by node sizes: mix them before taking the low bits.
  // The set count need not be a power of two: the mixed address, taken as a fraction of 2^32,
  // scales to a set by one multiply and shift.
  uint32_t h = uint32_t(address) * 2654435761u;
  h ^= h >> 15;
  h *= 2246822519u;
  return uint32_t((uint64_t(h) * uint32_t(cache->sets)) >> 32);
}

}  // namespace

int32_t rec_node_cache_setting_kb() {
  return rec_size_setting_kb(REC_NODE_CACHE_VARIABLE, REC_NODE_CACHE_DEFAULT_KB,
                             REC_NODE_CACHE_MAX_KB);
}

// Overwrites the struct without freeing it, so it must not hold an open cache. Each early return
// leaves sets at 0, which the lookups take as no cache.
void rec_node_cache_open(rec_node_cache* cache, int32_t slot_bytes) {
  std::memset(cache, 0, sizeof *cache);
  cache->slot_bytes = slot_bytes;
  if (slot_bytes <= 0) return;
  // The product is formed in 64 bits because the largest setting, times 1024, is 2^32. A setting
  // of 16384 KiB with slots of 4096 bytes gives 4096 nodes, hence 1024 sets.
  int64_t nodes = int64_t(rec_node_cache_setting_kb()) * 1024 / slot_bytes;
  // As many whole sets as the setting holds.
  if (nodes / REC_NODE_CACHE_WAYS < 1) return;  // not even one set fits
  // The cap keeps sets * REC_NODE_CACHE_WAYS, computed in 32 bits elsewhere, from overflowing.
  const int32_t sets = int32_t(std::min<int64_t>(nodes / REC_NODE_CACHE_WAYS, INT32_MAX / REC_NODE_CACHE_WAYS));
  size_t ways = size_t(sets) * REC_NODE_CACHE_WAYS;
  cache->address = static_cast<int32_t*>(std::malloc(ways * sizeof(int32_t)));
  cache->last_use = static_cast<uint32_t*>(std::calloc(ways, sizeof(uint32_t)));
  cache->dirty = static_cast<uint8_t*>(std::calloc(ways, 1));
  cache->bytes = static_cast<int32_t*>(std::calloc(ways, sizeof(int32_t)));
  // Only the images of nodes actually cached are ever touched.
  cache->images = static_cast<uint8_t*>(std::malloc(ways * size_t(slot_bytes)));
  if (cache->address == nullptr || cache->last_use == nullptr || cache->dirty == nullptr ||
      cache->bytes == nullptr || cache->images == nullptr) {
    // Some of the arrays may exist and others be null; free accepts both.
    rec_node_cache_free(cache);
    return;
  }
  for (size_t w = 0; w < ways; ++w) cache->address[w] = -1;
  // Set last, so that a nonzero set count implies that all five arrays exist.
  cache->sets = sets;
}

void rec_node_cache_free(rec_node_cache* cache) {
  std::free(cache->address);
  std::free(cache->last_use);
  std::free(cache->dirty);
  std::free(cache->bytes);
  std::free(cache->images);
  int32_t slot_bytes = cache->slot_bytes;
  std::memset(cache, 0, sizeof *cache);
  cache->slot_bytes = slot_bytes;
}

// A hit renews the use stamp. The pointer leads into the cache itself, so its bytes change once
// the way is stored over.
const uint8_t* rec_node_cache_find(rec_node_cache* cache, int32_t address) {
  if (cache->sets == 0) return nullptr;
  int32_t first = int32_t(set_of(cache, address)) * REC_NODE_CACHE_WAYS;
  for (int32_t w = first; w < first + REC_NODE_CACHE_WAYS; ++w) {
    if (cache->address[w] == address) {
      cache->last_use[w] = ++cache->clock;
      return rec_node_cache_image(cache, w);
    }
  }
  return nullptr;
}

// Needs a cache with at least one set, as nothing here tests for it. It only chooses: a dirty
// evicted node must be written before rec_node_cache_store overwrites its image.
int32_t rec_node_cache_way_for(rec_node_cache* cache, int32_t address, int32_t* evicted,
                               bool* dirty) {
  int32_t first = int32_t(set_of(cache, address)) * REC_NODE_CACHE_WAYS;
  int32_t pick = -1;
  for (int32_t w = first; w < first + REC_NODE_CACHE_WAYS && pick < 0; ++w) {
    if (cache->address[w] == address) pick = w;
  }
  // Runs only after the whole set was searched for the address; taking an empty way sooner could
  // leave one node cached twice.
  for (int32_t w = first; w < first + REC_NODE_CACHE_WAYS && pick < 0; ++w) {
    if (cache->address[w] == -1) pick = w;
  }
  if (pick < 0) {
    // Stamps wrap around: the oldest use is the one furthest behind the clock.
    pick = first;
    for (int32_t w = first + 1; w < first + REC_NODE_CACHE_WAYS; ++w) {
      // Unsigned subtraction keeps the order across a wrap: at clock 5, stamp 4294967290 is 11
      // uses old and stamp 3 only 2, so the former gives way.
      if (cache->clock - cache->last_use[w] > cache->clock - cache->last_use[pick]) pick = w;
    }
  }
  *evicted = cache->address[pick] != address ? cache->address[pick] : -1;
  *dirty = *evicted != -1 && cache->dirty[pick] != 0;
  return pick;
}

void rec_node_cache_store(rec_node_cache* cache, int32_t way, int32_t address,
                          const uint8_t* image, int32_t n, bool dirty) {
  // The way's previous node leaves the dirty count before its mark is overwritten.
  if (cache->dirty[way] != 0) --cache->dirty_count;
  cache->address[way] = address;
  cache->last_use[way] = ++cache->clock;
  cache->dirty[way] = dirty ? 1 : 0;
  cache->bytes[way] = n;
  if (!dirty) cache->holds_clean = true;
  if (dirty) ++cache->dirty_count;
  uint8_t* to = rec_node_cache_image(cache, way);
  // The image may already have been built in the way's own slot; then there is nothing to copy.
  if (to != image) std::memcpy(to, image, size_t(n));
}

// A dirty node's unwritten change is lost here. The old use stamp can stay, since an empty way is
// taken before stamps are compared.
void rec_node_cache_drop(rec_node_cache* cache, int32_t address) {
  if (cache->sets == 0) return;
  int32_t first = int32_t(set_of(cache, address)) * REC_NODE_CACHE_WAYS;
  for (int32_t w = first; w < first + REC_NODE_CACHE_WAYS; ++w) {
    if (cache->address[w] != address) continue;
    if (cache->dirty[w] != 0) --cache->dirty_count;
    cache->address[w] = -1;
    cache->dirty[w] = 0;
  }
}

void rec_node_cache_clear(rec_node_cache* cache) {
  // Saves scanning every way when no clean node came in since the last clear.
  if (!cache->holds_clean) return;
  cache->holds_clean = false;
  int32_t ways = cache->sets * REC_NODE_CACHE_WAYS;
  for (int32_t w = 0; w < ways; ++w) {
    // Dirty nodes stay, because the file does not have their changes yet.
    if (cache->dirty[w] == 0) cache->address[w] = -1;
  }
}

int32_t rec_node_cache_dirty_ways(const rec_node_cache* cache, int32_t* ways) {
  int32_t count = 0;
  int32_t all = cache->sets * REC_NODE_CACHE_WAYS;
  for (int32_t w = 0; w < all; ++w) {
    if (cache->dirty[w] != 0) ways[count++] = w;
  }
  // Ascending addresses let write_gathered join neighbouring nodes into one write.
  std::sort(ways, ways + count,
            [cache](int32_t a, int32_t b) { return cache->address[a] < cache->address[b]; });
  return count;
}

// To be called only once the node's write has succeeded. The way now counts as clean, so
// holds_clean must be raised or a later clear could skip it.
void rec_node_cache_mark_clean(rec_node_cache* cache, int32_t way) {
  if (cache->dirty[way] != 0) --cache->dirty_count;
  cache->dirty[way] = 0;
  cache->holds_clean = true;
}

uint8_t* rec_node_cache_change(rec_node_cache* cache, int32_t address) {
  if (cache->sets == 0) return nullptr;
  int32_t first = int32_t(set_of(cache, address)) * REC_NODE_CACHE_WAYS;
  for (int32_t w = first; w < first + REC_NODE_CACHE_WAYS; ++w) {
    if (cache->address[w] != address) continue;
    // Counted only on the step from clean to dirty, so repeated changes to one node count once.
    if (cache->dirty[w] == 0) ++cache->dirty_count;
    cache->dirty[w] = 1;
    cache->last_use[w] = ++cache->clock;
    return rec_node_cache_image(cache, w);
  }
  return nullptr;
}
