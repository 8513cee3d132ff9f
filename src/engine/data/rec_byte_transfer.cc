// The two primitives through which every engine byte moves between memory and a file, with
// optional scrambling in place: a write scrambles the caller's buffer, writes it and restores
// it, so no copy is made and the caller's bytes are unchanged afterwards.
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_record_io.h"
#include "objdb/rec_data.h"

int rec_read_bytes(int handle, void* buffer, int32_t count, int scramble) {
  if (count <= 0) return 0;
  int32_t n = rec_io_read(handle, buffer, count);
  if (n < 0) return n;
  // Only whole transfers are unscrambled: a short read is an error to every caller, and
  // unscrambling its bytes would not restore them anyway.
  if (scramble != 0 && n == count) rec_unscramble(buffer, count);
  return n;
}

int rec_write_bytes(int handle, void* buffer, int32_t count, int scramble) {
  if (count <= 0) return 0;
  rec_forget_kept_bytes(handle);
  if (scramble == 0) return rec_io_write(handle, buffer, count);
  rec_scramble(buffer, count);
  int32_t n = rec_io_write(handle, buffer, count);
  rec_unscramble(buffer, count);
  return n;
}
