// The index side's file calls, mapped onto the engine's low-level file layer and its
// scrambling transfers.
#include "engine/index/rec_index_io.h"

#include "engine/data/rec_engine_files.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_scramble.h"
#include "objdb/rec_data.h"

// Offsets count from the start of the file; callers compare the result with the offset they asked
// for.
int64_t rec_ix_seek(int16_t handle, int64_t offset) {
  return rec_io_seek(handle, offset, REC_IO_SEEK_SET);
}

int64_t rec_ix_size(int16_t handle) { return rec_io_size(handle); }

int32_t rec_ix_read(int16_t handle, uint8_t* buffer, int32_t count, int scramble) {
  return rec_read_bytes(handle, buffer, count, scramble);
}

int32_t rec_ix_write(int16_t handle, uint8_t* buffer, int32_t count, int scramble) {
  return rec_write_bytes(handle, buffer, count, scramble);
}

int32_t rec_ix_write_node(int16_t handle, const uint8_t* node, int32_t count, int scramble,
                          uint8_t* scratch) {
  // Unscrambled, the node goes out directly and scratch is not touched.
  if (scramble == 0) return rec_io_write(handle, node, count);
  // Each scrambled write overwrites scratch from its start, so one buffer of the largest node size
  // serves all keys.
  rec_scramble_copy(node, scratch, count);
  return rec_io_write(handle, scratch, count);
}

int rec_ix_create(const char* path, int session) { return rec_create_engine_file(path, session); }

int rec_ix_open(const char* path, int session) { return rec_open_engine_file(path, session); }

int rec_ix_close(int16_t handle) { return rec_io_close(handle); }

// Any non-zero access result counts as absent; a create then still relies on rec_ix_create
// refusing an existing path.
bool rec_ix_exists(const char* path) { return rec_io_access(path) == 0; }

// The unlink result is dropped, so a failed create reports its first error.
void rec_ix_remove(const char* path) { rec_io_unlink(path); }
