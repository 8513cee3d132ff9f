// Loading one function from another shared library. Each successful load is kept in a small
// table and known by a positive handle, so that releasing an unknown or already released handle
// is refused instead of passing a stale pointer to the loader.
#include <dlfcn.h>

#include <cstdint>

#include "util32.h"

namespace {

struct library_entry {
  void* loaded;  // the loader's handle, null when the slot is free
  int32_t handle;
  int32_t generation;
};

constexpr int32_t kMaxGeneration = (INT32_MAX - UTIL32_MAX_LIBRARIES) / UTIL32_MAX_LIBRARIES;

library_entry library_table[UTIL32_MAX_LIBRARIES];

int32_t slot_of(int32_t handle) {
  if (handle <= 0) return -1;
  int32_t slot = (handle - 1) % UTIL32_MAX_LIBRARIES;
  if (library_table[slot].loaded == nullptr || library_table[slot].handle != handle) return -1;
  return slot;
}

int32_t find_free_slot() {
  for (int32_t slot = 0; slot < UTIL32_MAX_LIBRARIES; ++slot) {
    if (library_table[slot].loaded == nullptr) return slot;
  }
  return -1;
}

}  // namespace

util32_dll_function QeDllGetFunction(const char* library, const char* function,
                                     int32_t* handle) {
  if (handle != nullptr) *handle = 0;
  if (handle == nullptr || library == nullptr || function == nullptr || library[0] == '\0' ||
      function[0] == '\0') {
    return nullptr;
  }
  int32_t slot = find_free_slot();
  if (slot < 0) return nullptr;
  void* loaded = ::dlopen(library, RTLD_NOW | RTLD_LOCAL);
  if (loaded == nullptr) return nullptr;
  void* symbol = ::dlsym(loaded, function);
  if (symbol == nullptr) {
    ::dlclose(loaded);
    return nullptr;
  }
  library_entry& entry = library_table[slot];
  entry.generation = entry.generation >= kMaxGeneration ? 0 : entry.generation + 1;
  entry.loaded = loaded;
  entry.handle = slot + 1 + entry.generation * UTIL32_MAX_LIBRARIES;
  *handle = entry.handle;
  // The loader gives the symbol as a data pointer; a function is what the library exports.
  return reinterpret_cast<util32_dll_function>(symbol);
}

int QeDllFree(int32_t handle) {
  int32_t slot = slot_of(handle);
  if (slot < 0) return UTIL32_E_UNKNOWN_HANDLE;
  ::dlclose(library_table[slot].loaded);
  library_table[slot].loaded = nullptr;
  library_table[slot].handle = 0;
  return UTIL32_OK;
}
