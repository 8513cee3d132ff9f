// The five part files of an object file, read back whole.
#include "support/object_files.h"

#include "support/test_files.h"

std::string object_file_bytes(const std::string& base, const char* ext) {
  std::string all;
  for (int part = 1; part <= 5; ++part) all += read_file(base + ext + std::to_string(part)) + "|";
  return all;
}
