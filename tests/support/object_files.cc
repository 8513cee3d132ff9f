// The five part files of an object file, read back whole or removed.
#include "support/object_files.h"

#include <cstdio>

#include "support/test_files.h"

std::string object_file_bytes(const std::string& base, const char* ext) {
  std::string all;
  for (int part = 1; part <= 5; ++part) all += read_file(base + ext + std::to_string(part)) + "|";
  return all;
}

void remove_object_file(const std::string& base) {
  for (int part = 1; part <= 5; ++part) std::remove((base + ".d0" + std::to_string(part)).c_str());
}
