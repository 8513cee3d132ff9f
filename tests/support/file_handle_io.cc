// Seek-and-transfer helpers over the engine's file handles.
#include "support/file_handle_io.h"

#include <cstddef>

#include "engine/data/rec_file_io.h"

// Moves the handle to an offset and then transfers, counting a seek that lands anywhere else as
// failed.
std::vector<uint8_t> io_read_at(int handle, int64_t offset, int32_t count) {
  std::vector<uint8_t> bytes(static_cast<size_t>(count));
  if (rec_io_seek(handle, offset, REC_IO_SEEK_SET) != offset) return {};
  const int32_t got = rec_io_read(handle, bytes.data(), count);
  if (got < 0) return {};
  // Asking for 100 bytes with 40 left gives 40. At the end of the file the result is empty, just
  // as after a failure.
  bytes.resize(static_cast<size_t>(got));
  return bytes;
}

int32_t io_write_at(int handle, int64_t offset, const std::vector<uint8_t>& bytes) {
  if (rec_io_seek(handle, offset, REC_IO_SEEK_SET) != offset) return -1;
  return rec_io_write(handle, bytes.data(), static_cast<int32_t>(bytes.size()));
}
