// The lookup memo's tables: sizing from the setting, what makes a table current, buckets of seven
// tagged addresses emptied by a generation count.
#include "objstore/obj_lookup_memo.h"

#include <cstdlib>
#include <cstring>

#include "engine/data/rec_session.h"
#include "engine/data/rec_size_setting.h"
#include "objstore/obj_lookup.h"

namespace {

constexpr int BUCKET_WAYS = 7;
// A table starts with between MIN_START_BUCKETS and twice as many buckets and doubles, up to
// its share of the setting, when it holds more than GROW_PERCENT of its entries' room, or when a
// new entry finds its bucket full and the table holds GROW_WHEN_FULL_PERCENT.
constexpr uint32_t MIN_START_BUCKETS = 64;
constexpr uint64_t GROW_PERCENT = 75;
constexpr uint64_t GROW_WHEN_FULL_PERCENT = 33;

// One cache line: the generation the bucket's entries belong to, how many it holds (most recent
// first), their tags and addresses.
struct alignas(64) memo_bucket {
  uint32_t generation;
  uint32_t used;
  uint32_t tag[BUCKET_WAYS];
  int32_t address[BUCKET_WAYS];
};
static_assert(sizeof(memo_bucket) == 64, "a bucket is one cache line");

struct memo_table {
  void* memory = nullptr;            // as allocated (buckets is it aligned to a cache line)
  memo_bucket* buckets = nullptr;    // room for max_buckets; the first bucket_count in use
  uint32_t bucket_count = 0;
  uint32_t max_buckets = 0;          // bucket_count doubled as often as it fits the share
  uint64_t entries = 0;              // held in this generation (an estimate: never decreased)
  uint32_t generation = 0;  // entries of other generations are gone
  // What the entries hold for: the data file as this layer last saw it.
  bool current = false;
  int32_t session = -1;
  int32_t file = -1;
  int32_t handle = -1;
  rec_header_image header = {};
};

bool sized = false;
memo_table tables[2];

// Memory for count buckets, zeroed (every bucket of generation 0: empty). Taken zeroed from the
// system, so that pages of buckets never used are never touched.
bool allocate(memo_table& t, uint32_t count) {
  t.memory = std::calloc(size_t(count) * sizeof(memo_bucket) + alignof(memo_bucket), 1);
  if (t.memory == nullptr) return false;
  const uintptr_t at = reinterpret_cast<uintptr_t>(t.memory);
  const uintptr_t aligned = (at + alignof(memo_bucket) - 1) & ~uintptr_t(alignof(memo_bucket) - 1);
  t.buckets = reinterpret_cast<memo_bucket*>(aligned);
  return true;
}

bool take_memory() {
  if (sized) return tables[0].max_buckets > 0;
  sized = true;
  const int64_t bytes = int64_t{obj_memo_setting_kb()} * 1024;
  const int64_t shares[2] = {bytes / 4, bytes - bytes / 4};
  for (int t = 0; t < 2; ++t) {
    const int64_t room = shares[t] / int64_t{sizeof(memo_bucket)};
    if (room < 1 || room > int64_t{UINT32_MAX}) {
      obj_memo_free();
      sized = true;  // no room: go without a memo rather than ask on every call
      return false;
    }
    // The start: room halved while that leaves at least twice MIN_START_BUCKETS; doubling it
    // as often as it was halved stays within room.
    uint32_t start = uint32_t(room);
    int doublings = 0;
    while (start / 2 >= MIN_START_BUCKETS) {
      start /= 2;
      ++doublings;
    }
    const uint32_t max = start << doublings;
    if (!allocate(tables[t], max)) {
      obj_memo_free();
      sized = true;  // no memory: go without a memo rather than ask on every call
      return false;
    }
    tables[t].bucket_count = start;
    tables[t].max_buckets = max;
    tables[t].generation = 1;  // generation 0 is never a table's: every bucket starts empty
  }
  return true;
}

// Where a tag's bucket is among count buckets: its mixed value as a fraction of 2^32 scaled to
// count, so that doubling the count sends each entry of bucket i to bucket 2i or 2i + 1.
uint32_t bucket_index(uint32_t tag, uint32_t count) {
  uint32_t h = tag * 0x9e3779b1u;
  h ^= h >> 16;
  h *= 0x85ebca6bu;
  h ^= h >> 13;
  return uint32_t((uint64_t(h) * count) >> 32);
}

// Doubles the buckets in use, every entry going to its bucket among twice as many. From the
// last bucket down, so that each bucket is read before the two it spreads over are written
// (2i and 2i + 1 lie at or past i, and those past it were spread already).
void grow(memo_table& t) {
  const uint32_t count = t.bucket_count * 2;
  for (uint32_t i = t.bucket_count; i-- > 0;) {
    const memo_bucket old = t.buckets[i];
    memo_bucket* to[2] = {&t.buckets[2 * i], &t.buckets[2 * i + 1]};
    for (memo_bucket* b : to) {
      b->generation = t.generation;
      b->used = 0;
    }
    if (old.generation != t.generation) continue;
    // Most recent first, as they were.
    for (uint32_t k = 0; k < old.used; ++k) {
      memo_bucket* b = to[bucket_index(old.tag[k], count) - 2 * i];
      b->tag[b->used] = old.tag[k];
      b->address[b->used] = old.address[k];
      ++b->used;
    }
  }
  t.bucket_count = count;
}

int32_t data_file_of(const obj_request* request, obj_memo_kind kind) {
  return kind == OBJ_MEMO_OBJECTS ? request->objfile->obj_file_no : request->objfile->attr_file_no;
}

// The data file slot the table would hold for, or null where the memo is not used (locking on,
// no such file).
const rec_file_slot* slot_for(const obj_request* request, obj_memo_kind kind) {
  if (request->objfile == nullptr) return nullptr;
  const rec_session_state* s = rec_session_at(request->session);
  const int32_t file = data_file_of(request, kind);
  if (s == nullptr || s->locking == 'y' || file < 0 || file >= REC_FILE_SLOT_COUNT) return nullptr;
  const rec_file_slot* slot = &s->slots[file];
  return slot->handle >= 0 ? slot : nullptr;
}

bool same_file(const memo_table& t, const obj_request* request, obj_memo_kind kind,
               const rec_file_slot* slot) {
  return t.current && t.session == request->session && t.file == data_file_of(request, kind) &&
         t.handle == slot->handle && std::memcmp(&t.header, &slot->header, sizeof t.header) == 0;
}

// Makes the table hold for slot from now on, with no entries.
void restart(memo_table& t, const obj_request* request, obj_memo_kind kind,
             const rec_file_slot* slot) {
  if (++t.generation == 0) {
    // After 2^32 restarts old buckets could look current again: empty them for real.
    for (uint32_t b = 0; b < t.max_buckets; ++b) t.buckets[b].generation = 0;
    t.generation = 1;
  }
  t.entries = 0;
  t.current = true;
  t.session = request->session;
  t.file = data_file_of(request, kind);
  t.handle = slot->handle;
  t.header = slot->header;
}

// The table for kind, current for the request's data file (restarted empty when it was not), or
// null where the memo is not used.
memo_table* table_for(const obj_request* request, obj_memo_kind kind) {
  const rec_file_slot* slot = slot_for(request, kind);
  if (slot == nullptr || !take_memory()) return nullptr;
  memo_table& t = tables[kind];
  if (!same_file(t, request, kind, slot)) restart(t, request, kind, slot);
  return &t;
}

memo_bucket* bucket_of(memo_table& t, uint32_t tag) {
  memo_bucket* b = &t.buckets[bucket_index(tag, t.bucket_count)];
  if (b->generation != t.generation) {
    b->generation = t.generation;
    b->used = 0;
  }
  return b;
}

uint32_t tag_of(uint64_t key) { return uint32_t(key); }

uint64_t mix(uint64_t h) {
  h ^= h >> 33;
  h *= 0xff51afd7ed558ccdull;
  h ^= h >> 33;
  h *= 0xc4ceb9fe1a85ec53ull;
  h ^= h >> 33;
  return h;
}

// FNV-1a over n bytes, each taken through fold.
template <typename Fold>
uint64_t hash_bytes(uint64_t h, const char* bytes, size_t n, Fold fold) {
  for (size_t i = 0; i < n; ++i) {
    h ^= uint8_t(fold(bytes[i]));
    h *= 0x100000001b3ull;
  }
  return h;
}

constexpr uint64_t FNV_START = 0xcbf29ce484222325ull;

}  // namespace

int32_t obj_memo_setting_kb() {
  return rec_size_setting_kb(OBJ_LOOKUP_MEMO_VARIABLE, OBJ_LOOKUP_MEMO_DEFAULT_KB,
                             OBJ_LOOKUP_MEMO_MAX_KB);
}

uint64_t obj_memo_object_key(const char* name_key, size_t name_bytes) {
  const size_t n = strnlen(name_key, name_bytes);
  return mix(hash_bytes(FNV_START, name_key, n, [](char c) { return c; }));
}

uint64_t obj_memo_attribute_key(int32_t owner, const char* name, size_t name_len) {
  uint64_t h = FNV_START ^ (uint64_t(uint32_t(owner)) * 0x9e3779b97f4a7c15ull);
  return mix(hash_bytes(h, name, name_len, obj_fold_char));
}

int32_t obj_memo_find(obj_request* request, obj_memo_kind kind, uint64_t key) {
  memo_table* t = table_for(request, kind);
  if (t == nullptr) return -1;
  const uint32_t tag = tag_of(key);
  const memo_bucket* b = bucket_of(*t, tag);
  for (uint32_t i = 0; i < b->used; ++i)
    if (b->tag[i] == tag) return b->address[i];
  return -1;
}

void obj_memo_note(obj_request* request, obj_memo_kind kind, uint64_t key, int32_t address) {
  memo_table* t = table_for(request, kind);
  if (t == nullptr) return;
  const uint32_t tag = tag_of(key);
  memo_bucket* b = bucket_of(*t, tag);
  // The key's own entry, or the oldest one when the bucket is full, gives way; the rest move one
  // place towards the end and the key goes first.
  uint32_t at = 0;
  while (at < b->used && b->tag[at] != tag) ++at;
  if (at == b->used) {
    // A new key. When the table is past its growth mark, or the key's bucket is full and the
    // table a third full, the buckets double first while they may (the key was in none of
    // them), so that entries give way before the table has its whole share only in the rare
    // bucket that fills while the table is still mostly empty.
    const uint64_t percent_full =
        (t->entries + 1) * 100 / (uint64_t{t->bucket_count} * BUCKET_WAYS);
    if (t->bucket_count < t->max_buckets &&
        (percent_full > GROW_PERCENT ||
         (b->used == BUCKET_WAYS && percent_full >= GROW_WHEN_FULL_PERCENT))) {
      grow(*t);
      b = bucket_of(*t, tag);
    }
    if (b->used < BUCKET_WAYS) {
      ++b->used;
      ++t->entries;
    }
    at = b->used - 1;
  }
  std::memmove(&b->tag[1], &b->tag[0], at * sizeof b->tag[0]);
  std::memmove(&b->address[1], &b->address[0], at * sizeof b->address[0]);
  b->tag[0] = tag;
  b->address[0] = address;
}

bool obj_memo_begin_write(obj_request* request, obj_memo_kind kind) {
  const rec_file_slot* slot = slot_for(request, kind);
  if (slot == nullptr || !sized || tables[0].max_buckets == 0) return false;
  return same_file(tables[kind], request, kind, slot);
}

void obj_memo_end_write(obj_request* request, obj_memo_kind kind, bool was_current, uint64_t key,
                        int32_t address) {
  if (!was_current) return;
  const rec_file_slot* slot = slot_for(request, kind);
  if (slot == nullptr) return;
  memo_table& t = tables[kind];
  // The entries still hold: the only change since they were current is this write, whose record
  // the key now names.
  t.header = slot->header;
  t.handle = slot->handle;
  obj_memo_note(request, kind, key, address);
}

void obj_memo_forget_all() {
  for (memo_table& t : tables) t.current = false;
}

void obj_memo_free() {
  for (memo_table& t : tables) {
    std::free(t.memory);
    t = memo_table{};
  }
  sized = false;
}
