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
  memo_bucket* buckets = nullptr;
  uint32_t bucket_count = 0;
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

bool take_memory() {
  if (sized) return tables[0].bucket_count > 0;
  sized = true;
  const int64_t bytes = int64_t{obj_memo_setting_kb()} * 1024;
  const int64_t shares[2] = {bytes / 4, bytes - bytes / 4};
  for (int t = 0; t < 2; ++t) {
    const int64_t count = shares[t] / int64_t{sizeof(memo_bucket)};
    void* memory = count < 1 ? nullptr
                             : std::aligned_alloc(alignof(memo_bucket),
                                                  size_t(count) * sizeof(memo_bucket));
    if (memory == nullptr) {
      obj_memo_free();
      sized = true;  // no room or no memory: go without a memo rather than ask on every call
      return false;
    }
    tables[t].buckets = static_cast<memo_bucket*>(memory);
    tables[t].bucket_count = uint32_t(count);
    // Generation 0 is never a table's: every bucket starts empty.
    for (int64_t b = 0; b < count; ++b) tables[t].buckets[b].generation = 0;
    tables[t].generation = 1;
  }
  return true;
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
    for (uint32_t b = 0; b < t.bucket_count; ++b) t.buckets[b].generation = 0;
    t.generation = 1;
  }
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

memo_bucket* bucket_of(memo_table& t, uint64_t key) {
  memo_bucket* b = &t.buckets[((key >> 32) * t.bucket_count) >> 32];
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
  const memo_bucket* b = bucket_of(*t, key);
  const uint32_t tag = tag_of(key);
  for (uint32_t i = 0; i < b->used; ++i)
    if (b->tag[i] == tag) return b->address[i];
  return -1;
}

void obj_memo_note(obj_request* request, obj_memo_kind kind, uint64_t key, int32_t address) {
  memo_table* t = table_for(request, kind);
  if (t == nullptr) return;
  memo_bucket* b = bucket_of(*t, key);
  const uint32_t tag = tag_of(key);
  // The key's own entry, or the oldest one when the bucket is full, gives way; the rest move one
  // place towards the end and the key goes first.
  uint32_t at = 0;
  while (at < b->used && b->tag[at] != tag) ++at;
  if (at == b->used) {
    if (b->used < BUCKET_WAYS) ++b->used;
    at = b->used - 1;
  }
  std::memmove(&b->tag[1], &b->tag[0], at * sizeof b->tag[0]);
  std::memmove(&b->address[1], &b->address[0], at * sizeof b->address[0]);
  b->tag[0] = tag;
  b->address[0] = address;
}

bool obj_memo_begin_write(obj_request* request, obj_memo_kind kind) {
  const rec_file_slot* slot = slot_for(request, kind);
  if (slot == nullptr || !sized || tables[0].bucket_count == 0) return false;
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
    std::free(t.buckets);
    t = memo_table{};
  }
  sized = false;
}
