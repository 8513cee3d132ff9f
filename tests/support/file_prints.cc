// Size and FNV-1a checksum of whole files, against tables.
#include "support/file_prints.h"

#include <gtest/gtest.h>

#include "support/test_files.h"

// Hashes whole files held in memory and compares them with a table, going on after a mismatch so
// that one run reports every differing entry.
uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) {
    h ^= b;
    // The product wraps modulo 2^64, as the checksum requires.
    h *= 1099511628211ull;
  }
  return h;
}

void expect_files(const std::string& dir, const std::vector<file_print>& table) {
  for (const file_print& e : table) {
    const std::vector<uint8_t> bytes = file_bytes(dir + "/" + e.name);
    const uint64_t sum = fnv1a(bytes);
    EXPECT_TRUE(bytes.size() == e.size && sum == e.checksum)
        << e.name << ": found {\"" << e.name << "\", " << bytes.size() << ", 0x" << std::hex << sum
        << "ull}" << std::dec;
  }
}
