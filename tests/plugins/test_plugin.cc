// Functions that tests load by name from this shared library, the way a host's own library of
// attribute-named functions is loaded: each takes one pointer and returns an int.
#include <cstdio>
#include <cstdlib>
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

// Writes the record it is given, the 768 bytes that an attribute-named call hands over, to the
// file that the environment variable OBJDB_TEST_PLUGIN_RECORD names, and returns the number of
// bytes written; -2 when the variable is unset or the file cannot be written.
extern "C" __attribute__((visibility("default"))) int objdb_test_plugin_dump_record(
    void* record) {
  constexpr size_t record_bytes = 768;
  const char* path = std::getenv("OBJDB_TEST_PLUGIN_RECORD");
  if (record == nullptr || path == nullptr) return -2;
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) return -2;
  size_t written = std::fwrite(record, 1, record_bytes, file);
  if (std::fclose(file) != 0) return -2;
  return static_cast<int>(written);
}
