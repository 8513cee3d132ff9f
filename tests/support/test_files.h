// Whole-file helpers of the tests: read a file back, write one, change bytes in place, cut one
// short, and ask whether a path exists and how large a file is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The bytes of a whole file (empty when it cannot be read).
std::vector<uint8_t> file_bytes(const std::string& path);
// The same bytes as a string (empty when the file cannot be read).
std::string read_file(const std::string& path);

// Writes bytes as the whole file, made or emptied first; a failure fails the running test.
void write_file_bytes(const std::string& path, const std::vector<uint8_t>& bytes);
void write_file(const std::string& path, const std::string& text);

// Writes bytes at offset of an existing file, leaving the rest as it is.
void patch_file(const std::string& path, long offset, const std::vector<uint8_t>& bytes);
// Cuts (or extends with zeros) the file to size bytes.
void cut_file(const std::string& path, long size);

bool path_exists(const std::string& path);
// The size of a file in bytes, or -1 when there is none.
int64_t file_size(const std::string& path);

// Little-endian byte strings of a value, to build or patch file images.
std::vector<uint8_t> le16(int v);
std::vector<uint8_t> le32(int32_t v);
