// Transfers at a chosen offset through an engine file handle (engine/data/rec_file_io.h): the
// seek and the read or write the tests of the file layer make again and again.
#pragma once

#include <cstdint>
#include <vector>

// Reads count bytes at offset through handle: the bytes, cut to what the read gave when it came
// back short; empty when the seek or the read failed.
std::vector<uint8_t> io_read_at(int handle, int64_t offset, int32_t count);

// Writes bytes at offset through handle: rec_io_write's result (the count written, or -1), or
// -1 when the seek failed.
int32_t io_write_at(int handle, int64_t offset, const std::vector<uint8_t>& bytes);
