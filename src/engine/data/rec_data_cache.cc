// The read cache of data files: sizing from the setting, set lookup over (handle, block), filling
// a block by one transfer of the file layer, replacement of the least recently used way, and the
// file layer's notices that keep every held byte the file's.
#include "engine/data/rec_data_cache.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/rec_file_io.h"
#include "engine/data/rec_size_setting.h"

namespace {

struct data_cache {
  bool sized = false;   // the setting was read and the memory asked for
  int32_t sets = 0;     // as many as the setting holds; 0 when there is no cache
  int32_t* handle = nullptr;     // per way: the handle of the held block, -1 for an empty way
  int32_t* block = nullptr;      // per way: block number within the file
  int32_t* held = nullptr;       // per way: bytes of the block held (fewer at the file's end)
  uint32_t* last_use = nullptr;  // per way: use stamp
  uint8_t* images = nullptr;     // sets x ways x REC_DATA_CACHE_BLOCK_BYTES
  uint32_t clock = 0;
  bool serving = false;          // a call is on: reads are served
};
data_cache cache;

uint8_t* image_of(int32_t way) {
  return cache.images + int64_t{way} * REC_DATA_CACHE_BLOCK_BYTES;
}

int32_t first_way(int handle, int32_t block) {
  uint32_t h = uint32_t(block) * 2654435761u ^ uint32_t(handle) * 40503u;
  h ^= h >> 15;
  h *= 2246822519u;
  // The mixed value as a fraction of 2^32 scales to any set count.
  return int32_t((uint64_t(h) * uint32_t(cache.sets)) >> 32) * REC_DATA_CACHE_WAYS;
}

void empty_way(int32_t way) { cache.handle[way] = -1; }

bool handle_ok(int handle) { return handle >= 0 && handle < REC_IO_MAX_HANDLES; }

// Takes the memory at the size setting, once; false when there is none.
bool ready() {
  if (cache.sized) return cache.sets > 0;
  cache.sized = true;
  const int64_t blocks = int64_t{rec_data_cache_setting_kb()} * 1024 / REC_DATA_CACHE_BLOCK_BYTES;
  // As many whole sets as the setting holds.
  if (blocks / REC_DATA_CACHE_WAYS < 1) return false;  // not even one set fits
  const int32_t sets = int32_t(blocks / REC_DATA_CACHE_WAYS);
  const size_t ways = size_t(sets) * REC_DATA_CACHE_WAYS;
  cache.handle = static_cast<int32_t*>(std::malloc(ways * sizeof(int32_t)));
  cache.block = static_cast<int32_t*>(std::malloc(ways * sizeof(int32_t)));
  cache.held = static_cast<int32_t*>(std::malloc(ways * sizeof(int32_t)));
  cache.last_use = static_cast<uint32_t*>(std::calloc(ways, sizeof(uint32_t)));
  // Only the images of blocks actually held are ever touched.
  cache.images = static_cast<uint8_t*>(std::malloc(ways * REC_DATA_CACHE_BLOCK_BYTES));
  if (cache.handle == nullptr || cache.block == nullptr || cache.held == nullptr ||
      cache.last_use == nullptr || cache.images == nullptr) {
    rec_data_cache_free();
    cache.sized = true;  // no memory now: go without a cache rather than ask on every read
    return false;
  }
  for (size_t w = 0; w < ways; ++w) cache.handle[w] = -1;
  cache.sets = sets;
  return true;
}

int32_t find_way(int handle, int32_t block) {
  const int32_t first = first_way(handle, block);
  for (int32_t w = first; w < first + REC_DATA_CACHE_WAYS; ++w) {
    if (cache.handle[w] == handle && cache.block[w] == block) return w;
  }
  return -1;
}

// The way block takes: its own, an empty one, or the least recently used of its set.
int32_t way_for(int handle, int32_t block) {
  const int32_t own = find_way(handle, block);
  if (own >= 0) return own;
  const int32_t first = first_way(handle, block);
  int32_t pick = first;
  for (int32_t w = first; w < first + REC_DATA_CACHE_WAYS; ++w) {
    if (cache.handle[w] < 0) return w;
    // Stamps wrap around: the oldest use is the one furthest behind the clock.
    if (cache.clock - cache.last_use[w] > cache.clock - cache.last_use[pick]) pick = w;
  }
  return pick;
}

// Reads block whole from the file into its way: the way, or -1 when the transfer failed.
int32_t fill(int handle, int32_t block) {
  const int32_t way = way_for(handle, block);
  empty_way(way);
  const int64_t start = int64_t{block} * REC_DATA_CACHE_BLOCK_BYTES;
  if (rec_io_seek(handle, start, REC_IO_SEEK_SET) != start) return -1;
  const int32_t got = rec_io_read(handle, image_of(way), REC_DATA_CACHE_BLOCK_BYTES);
  if (got < 0) return -1;
  if (got < REC_DATA_CACHE_BLOCK_BYTES) {
    // Short of a whole block only where the file ends; short of bytes it holds, it failed.
    const int64_t size = rec_io_size(handle);
    if (size < 0 || size > start + got) return -1;
  }
  cache.handle[way] = handle;
  cache.block[way] = block;
  cache.held[way] = got;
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
    int32_t way = find_way(handle, block);
    // A block held short of the bytes wanted may have grown on the file since: read it again.
    if (way < 0 || cache.held[way] < in + want) way = fill(handle, block);
    if (way < 0) return done > 0 ? done : -1;
    cache.last_use[way] = ++cache.clock;
    const int32_t there = cache.held[way] - in;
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
    const int32_t way = find_way(handle, int32_t(b));
    if (way < 0) continue;
    const int64_t block_start = b * REC_DATA_CACHE_BLOCK_BYTES;
    const int32_t lo = int32_t((offset > block_start ? offset : block_start) - block_start);
    const int64_t block_end = block_start + REC_DATA_CACHE_BLOCK_BYTES;
    const int32_t hi = int32_t((end < block_end ? end : block_end) - block_start);
    if (lo > cache.held[way]) {
      // Bytes between what is held and the write are not known here.
      empty_way(way);
      continue;
    }
    std::memcpy(image_of(way) + lo, from + (block_start + lo - offset), size_t(hi - lo));
    if (hi > cache.held[way]) cache.held[way] = hi;
  }
}

void rec_data_cache_forget(int handle) {
  if (cache.sets == 0 || !handle_ok(handle)) return;
  const int32_t ways = cache.sets * REC_DATA_CACHE_WAYS;
  for (int32_t w = 0; w < ways; ++w) {
    if (cache.handle[w] == handle) empty_way(w);
  }
}

void rec_data_cache_begin_call() { cache.serving = true; }

void rec_data_cache_end_call() { cache.serving = false; }

bool rec_data_cache_serving() { return cache.serving && ready(); }

void rec_data_cache_free() {
  std::free(cache.handle);
  std::free(cache.block);
  std::free(cache.held);
  std::free(cache.last_use);
  std::free(cache.images);
  cache = data_cache{};
}
