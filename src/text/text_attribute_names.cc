// The attribute names of the current object of an import (text_attribute_names.h): folded
// names in one block, found by a hash and then compared whole.
#include "text/text_attribute_names.h"

#include <cstdlib>
#include <cstring>

#include "objstore/obj_lookup.h"

namespace {

uint32_t folded_hash(const char* name, size_t length) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < length; ++i) {
    h ^= static_cast<uint8_t>(obj_fold_char(name[i]));
    h *= 16777619u;
  }
  return h;
}

bool same_folded(const char* kept, const char* name, size_t length) {
  for (size_t i = 0; i < length; ++i) {
    if (kept[i] != obj_fold_char(name[i])) return false;
  }
  return kept[length] == '\0';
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
  if (names->count == names->slots) {
    const int32_t slots = names->slots > 0 ? names->slots * 2 : 32;
    auto* hashes = static_cast<uint32_t*>(std::realloc(names->hashes, sizeof(uint32_t) * slots));
    if (hashes == nullptr) return false;
    names->hashes = hashes;
    auto* offsets = static_cast<int32_t*>(std::realloc(names->offsets, sizeof(int32_t) * slots));
    if (offsets == nullptr) return false;
    names->offsets = offsets;
    names->slots = slots;
  }
  return true;
}

}  // namespace

void text_names_init(text_attribute_names* names) { std::memset(names, 0, sizeof *names); }

void text_names_free(text_attribute_names* names) {
  std::free(names->bytes);
  std::free(names->hashes);
  std::free(names->offsets);
  text_names_init(names);
}

void text_names_clear(text_attribute_names* names) {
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
  names->hashes[names->count] = folded_hash(name, length);
  names->offsets[names->count] = names->used;
  names->count += 1;
  names->used += static_cast<int32_t>(length) + 1;
}

text_name_answer text_names_find(const text_attribute_names* names, const char* name) {
  if (names->incomplete) return TEXT_NAME_UNKNOWN;
  const size_t length = std::strlen(name);
  const uint32_t h = folded_hash(name, length);
  for (int32_t i = 0; i < names->count; ++i) {
    if (names->hashes[i] == h && same_folded(names->bytes + names->offsets[i], name, length))
      return TEXT_NAME_PRESENT;
  }
  return TEXT_NAME_ABSENT;
}
