// The read cache of data files: sizing from the setting, set lookup over (handle, block), filling
// a block by one transfer of the file layer, replacement of the least recently used way, and the
// file layer's notices that keep every held byte the file's.
#include "engine/data/rec_data_cache.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/rec_file_io.h"
#include "engine/data/rec_size_setting.h"

namespace {

// What the cache knows of the ways of one set, in one cache line, so that a lookup touches one
// line besides the block's bytes.
struct alignas(64) cache_set {
  int32_t handle[REC_DATA_CACHE_WAYS];    // of the held block, -1 for an empty way
  int32_t block[REC_DATA_CACHE_WAYS];     // block number within the file
  int32_t held[REC_DATA_CACHE_WAYS];      // bytes of the block held (fewer at the file's end)
  uint32_t last_use[REC_DATA_CACHE_WAYS];  // use stamp
};
static_assert(sizeof(cache_set) == 64, "a set's bookkeeping is one cache line");

struct data_cache {
  bool sized = false;   // the setting was read and the memory asked for
  int32_t sets = 0;     // as many as the setting holds; 0 when there is no cache
  cache_set* set = nullptr;
  uint8_t* images = nullptr;     // sets x ways x REC_DATA_CACHE_BLOCK_BYTES
  uint32_t clock = 0;
  bool serving = false;          // a call is on: reads are served
  // Per handle, how many ways hold its blocks, so that forgetting a handle that holds none
  // costs nothing (opening and closing files forget their handles).
  int32_t blocks_of[REC_IO_MAX_HANDLES] = {};
};
data_cache cache;

// A way: its set and its place in the set.
struct way_ref {
  cache_set* set = nullptr;
  int32_t way = -1;  // set x ways + place; -1 for none
  int place() const { return way % REC_DATA_CACHE_WAYS; }
  bool found() const { return way >= 0; }
};

uint8_t* image_of(way_ref w) {
  return cache.images + int64_t{w.way} * REC_DATA_CACHE_BLOCK_BYTES;
}

int32_t set_of(int handle, int32_t block) {
  uint32_t h = uint32_t(block) * 2654435761u ^ uint32_t(handle) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  // The mixed value as a fraction of 2^32 scales to any set count.
  return int32_t((uint64_t(h) * uint32_t(cache.sets)) >> 32);
}

void empty_way(way_ref w) {
  int32_t& handle = w.set->handle[w.place()];
  if (handle >= 0) --cache.blocks_of[handle];
  handle = -1;
}

bool handle_ok(int handle) { return handle >= 0 && handle < REC_IO_MAX_HANDLES; }

// Takes the memory at the size setting, once; false when there is none.
bool ready() {
  if (cache.sized) return cache.sets > 0;
  cache.sized = true;
  const int64_t blocks = int64_t{rec_data_cache_setting_kb()} * 1024 / REC_DATA_CACHE_BLOCK_BYTES;
  // As many whole sets as the setting holds.
  if (blocks / REC_DATA_CACHE_WAYS < 1) return false;  // not even one set fits
  const int32_t sets = int32_t(blocks / REC_DATA_CACHE_WAYS);
  cache.set = static_cast<cache_set*>(
      std::aligned_alloc(alignof(cache_set), size_t(sets) * sizeof(cache_set)));
  // Only the images of blocks actually held are ever touched.
  cache.images = static_cast<uint8_t*>(
      std::malloc(size_t(sets) * REC_DATA_CACHE_WAYS * REC_DATA_CACHE_BLOCK_BYTES));
  if (cache.set == nullptr || cache.images == nullptr) {
    rec_data_cache_free();
    cache.sized = true;  // no memory now: go without a cache rather than ask on every read
    return false;
  }
  for (int32_t s = 0; s < sets; ++s) {
    for (int p = 0; p < REC_DATA_CACHE_WAYS; ++p) {
      cache.set[s].handle[p] = -1;
      cache.set[s].last_use[p] = 0;
    }
  }
  cache.sets = sets;
  return true;
}

way_ref find_way(int handle, int32_t block) {
  const int32_t number = set_of(handle, block);
  cache_set* set = &cache.set[number];
  for (int p = 0; p < REC_DATA_CACHE_WAYS; ++p) {
    if (set->handle[p] == handle && set->block[p] == block)
      return {set, number * REC_DATA_CACHE_WAYS + p};
  }
  return {set, -1};
}

// The way block takes: its own, an empty one, or the least recently used of its set.
way_ref way_for(int handle, int32_t block) {
  const way_ref own = find_way(handle, block);
  if (own.found()) return own;
  cache_set* set = own.set;
  const int32_t first = int32_t(set - cache.set) * REC_DATA_CACHE_WAYS;
  int pick = 0;
  for (int p = 0; p < REC_DATA_CACHE_WAYS; ++p) {
    if (set->handle[p] < 0) return {set, first + p};
    // Stamps wrap around: the oldest use is the one furthest behind the clock.
    if (cache.clock - set->last_use[p] > cache.clock - set->last_use[pick]) pick = p;
  }
  return {set, first + pick};
}

// Reads block whole from the file into its way: the way, or none when the transfer failed.
way_ref fill(int handle, int32_t block) {
  const way_ref way = way_for(handle, block);
  empty_way(way);
  const int64_t start = int64_t{block} * REC_DATA_CACHE_BLOCK_BYTES;
  if (rec_io_seek(handle, start, REC_IO_SEEK_SET) != start) return {};
  const int32_t got = rec_io_read(handle, image_of(way), REC_DATA_CACHE_BLOCK_BYTES);
  if (got < 0) return {};
  if (got < REC_DATA_CACHE_BLOCK_BYTES) {
    // Short of a whole block only where the file ends; short of bytes it holds, it failed.
    const int64_t size = rec_io_size(handle);
    if (size < 0 || size > start + got) return {};
  }
  const int p = way.place();
  way.set->handle[p] = handle;
  ++cache.blocks_of[handle];
  way.set->block[p] = block;
  way.set->held[p] = got;
  return way;
}

int32_t read_direct(int handle, int64_t offset, uint8_t* bytes, int32_t count) {
  if (rec_io_seek(handle, offset, REC_IO_SEEK_SET) != offset) return -1;
  return rec_io_read(handle, bytes, count);
}

}  // namespace

int32_t rec_data_cache_setting_kb() {
  return rec_size_setting_kb(REC_DATA_CACHE_VARIABLE, REC_DATA_CACHE_DEFAULT_KB, REC_DATA_CACHE_MAX_KB);
}

int32_t rec_data_cache_read(int handle, int64_t offset, uint8_t* bytes, int32_t count) {
  if (count <= 0) return 0;
  if (!cache.serving || !handle_ok(handle) || offset < 0 || !ready())
    return read_direct(handle, offset, bytes, count);
  int32_t done = 0;
  while (done < count) {
    const int64_t at = offset + done;
    const int64_t block_number = at / REC_DATA_CACHE_BLOCK_BYTES;
    if (block_number > INT32_MAX) break;
    const int32_t block = int32_t(block_number);
    const int32_t in = int32_t(at % REC_DATA_CACHE_BLOCK_BYTES);
    int32_t want = REC_DATA_CACHE_BLOCK_BYTES - in;
    if (want > count - done) want = count - done;
    way_ref way = find_way(handle, block);
    // A block held short of the bytes wanted may have grown on the file since: read it again.
    if (!way.found() || way.set->held[way.place()] < in + want) way = fill(handle, block);
    if (!way.found()) return done > 0 ? done : -1;
    way.set->last_use[way.place()] = ++cache.clock;
    const int32_t there = way.set->held[way.place()] - in;
    if (there <= 0) break;  // the file ends before at
    const int32_t take = there < want ? there : want;
    std::memcpy(bytes + done, image_of(way) + in, size_t(take));
    done += take;
    if (take < want) break;  // the file ends inside the block
  }
  return done;
}

void rec_data_cache_written(int handle, int64_t offset, const void* bytes, int32_t count) {
  if (cache.sets == 0 || !handle_ok(handle) || count <= 0 || offset < 0) return;
  const auto* from = static_cast<const uint8_t*>(bytes);
  const int64_t end = offset + count;
  for (int64_t b = offset / REC_DATA_CACHE_BLOCK_BYTES;
       b * REC_DATA_CACHE_BLOCK_BYTES < end && b <= INT32_MAX; ++b) {
    const way_ref way = find_way(handle, int32_t(b));
    if (!way.found()) continue;
    int32_t& held = way.set->held[way.place()];
    const int64_t block_start = b * REC_DATA_CACHE_BLOCK_BYTES;
    const int32_t lo = int32_t((offset > block_start ? offset : block_start) - block_start);
    const int64_t block_end = block_start + REC_DATA_CACHE_BLOCK_BYTES;
    const int32_t hi = int32_t((end < block_end ? end : block_end) - block_start);
    if (lo > held) {
      // Bytes between what is held and the write are not known here.
      empty_way(way);
      continue;
    }
    std::memcpy(image_of(way) + lo, from + (block_start + lo - offset), size_t(hi - lo));
    if (hi > held) held = hi;
  }
}

void rec_data_cache_forget(int handle) {
  if (cache.sets == 0 || !handle_ok(handle) || cache.blocks_of[handle] == 0) return;
  for (int32_t s = 0; s < cache.sets; ++s) {
    for (int p = 0; p < REC_DATA_CACHE_WAYS; ++p) {
      if (cache.set[s].handle[p] == handle) cache.set[s].handle[p] = -1;
    }
  }
  cache.blocks_of[handle] = 0;
}

void rec_data_cache_begin_call() { cache.serving = true; }

void rec_data_cache_end_call() { cache.serving = false; }

bool rec_data_cache_serving() { return cache.serving && ready(); }

void rec_data_cache_free() {
  std::free(cache.set);
  std::free(cache.images);
  cache = data_cache{};
}
