// Functions that tests load by name from this shared library, the way a host's own library of
// attribute-named functions is loaded: each takes one pointer and returns an int.
#include <cstring>

extern "C" __attribute__((visibility("default"))) int objdb_test_plugin_answer(void* record) {
  (void)record;
  return 42;
}

// Writes "called" at the start of the record it is given and returns its first byte's old value.
extern "C" __attribute__((visibility("default"))) int objdb_test_plugin_mark(void* record) {
  if (record == nullptr) return -1;
  char* bytes = static_cast<char*>(record);
  int old = static_cast<unsigned char>(bytes[0]);
  std::memcpy(bytes, "called", 7);
  return old;
}
