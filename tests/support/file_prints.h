// Whole-file identity checks: a file is pinned by its size and a 64-bit FNV-1a checksum of all
// its bytes, so that tables of expected files stay short while any changed byte shows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct file_print {
  const char* name;  // below the directory the table is checked in
  uint64_t size;
  uint64_t checksum;
};

// The 64-bit FNV-1a checksum of bytes.
uint64_t fnv1a(const std::vector<uint8_t>& bytes);

// Expects every file of table below dir to have its size and checksum; a mismatch names the file
// and prints the entry found, ready to paste into a table.
void expect_files(const std::string& dir, const std::vector<file_print>& table);
