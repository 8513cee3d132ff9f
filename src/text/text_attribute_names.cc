// The attribute names of the current object of an import (text_attribute_names.h): folded
// names in one block, found through a table of open addressing by the hash the lookup memo
// gives an attribute name, then compared whole.
#include "text/text_attribute_names.h"

#include <cstdlib>
#include <cstring>

#include "objstore/obj_lookup.h"
#include "objstore/obj_lookup_memo.h"

namespace {

constexpr int32_t FIRST_TABLE_SIZE = 64;
constexpr int32_t FIRST_ROOM = 32;

uint32_t folded_hash(const char* name, size_t length) {
  return static_cast<uint32_t>(obj_memo_attribute_key(0, name, length));
}

bool same_folded(const char* kept, const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (kept[i] != obj_fold_char(name[i])) return false;
  }
  return kept[length] == '\0';
}

int32_t mask_of(const text_attribute_names* names) { return names->table_size - 1; }

// Puts entry i into the first free slot from its hash on.
void place(text_attribute_names* names, int32_t i) {
  int32_t s = static_cast<int32_t>(names->entries[i].hash) & mask_of(names);
  while (names->table[s] != 0) s = (s + 1) & mask_of(names);
  names->table[s] = i + 1;
  names->entries[i].slot = s;
}

// A table twice the size, the names kept placed in it again: false when there is no memory.
bool grow_table(text_attribute_names* names) {
  const int32_t size = names->table_size > 0 ? names->table_size * 2 : FIRST_TABLE_SIZE;
  auto* table = static_cast<int32_t*>(std::calloc(static_cast<size_t>(size), sizeof(int32_t)));
  if (table == nullptr) return false;
  std::free(names->table);
  names->table = table;
  names->table_size = size;
  for (int32_t i = 0; i < names->count; ++i) place(names, i);
  return true;
}

// Makes room for one more name of length bytes: false when the bound or the memory is reached.
bool make_room(text_attribute_names* names, size_t length) {
  const int64_t need = int64_t{names->used} + static_cast<int64_t>(length) + 1;
  if (need > TEXT_NAMES_MAX_BYTES) return false;
  if (need > names->capacity) {
    int64_t capacity = names->capacity > 0 ? names->capacity : 1024;
    while (capacity < need) capacity *= 2;
    if (capacity > TEXT_NAMES_MAX_BYTES) capacity = TEXT_NAMES_MAX_BYTES;
    auto* bytes = static_cast<char*>(std::realloc(names->bytes, static_cast<size_t>(capacity)));
    if (bytes == nullptr) return false;
    names->bytes = bytes;
    names->capacity = static_cast<int32_t>(capacity);
  }
  if (names->count == names->room) {
    const int32_t room = names->room > 0 ? names->room * 2 : FIRST_ROOM;
    auto* entries = static_cast<text_name_entry*>(
        std::realloc(names->entries, sizeof(text_name_entry) * static_cast<size_t>(room)));
    if (entries == nullptr) return false;
    names->entries = entries;
    names->room = room;
  }
  // At most half full once the name is in.
  if (int64_t{names->count + 1} * 2 > names->table_size && !grow_table(names)) return false;
  return true;
}

}  // namespace

void text_names_init(text_attribute_names* names) { std::memset(names, 0, sizeof *names); }

void text_names_free(text_attribute_names* names) {
  std::free(names->bytes);
  std::free(names->entries);
  std::free(names->table);
  text_names_init(names);
}

void text_names_clear(text_attribute_names* names) {
  for (int32_t i = 0; i < names->count; ++i) names->table[names->entries[i].slot] = 0;
  names->used = 0;
  names->count = 0;
  names->incomplete = false;
}

void text_names_add(text_attribute_names* names, const char* name) {
  const size_t length = std::strlen(name);
  if (names->incomplete || !make_room(names, length)) {
    names->incomplete = true;
    return;
  }
  char* to = names->bytes + names->used;
  for (size_t i = 0; i < length; ++i) to[i] = obj_fold_char(name[i]);
  to[length] = '\0';
  const int32_t i = names->count;
  names->entries[i] = {names->used, folded_hash(name, length), 0};
  names->count += 1;
  names->used += static_cast<int32_t>(length) + 1;
  place(names, i);
}

text_name_answer text_names_find(const text_attribute_names* names, const char* name) {
  if (names->incomplete) return TEXT_NAME_UNKNOWN;
  if (names->count == 0) return TEXT_NAME_ABSENT;
  const size_t length = std::strlen(name);
  const uint32_t h = folded_hash(name, length);
  for (int32_t s = static_cast<int32_t>(h) & mask_of(names); names->table[s] != 0;
       s = (s + 1) & mask_of(names)) {
    const text_name_entry& e = names->entries[names->table[s] - 1];
    if (e.hash == h && same_folded(names->bytes + e.offset, name, length))
      return TEXT_NAME_PRESENT;
  }
  return TEXT_NAME_ABSENT;
}
