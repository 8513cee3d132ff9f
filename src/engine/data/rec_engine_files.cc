// Opening engine files (data and index files): share denial with locking off, none with
// locking on, read-write or read-only by the library's current write mode.
#include "engine/data/rec_engine_files.h"

#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "frame/obj_write_mode.h"

static bool locking_on(int session) {
  rec_session_state* s = rec_session_at(session);
  return s != nullptr && s->locking == 'y';
}

int rec_create_engine_file(const char* path, int session) {
  // Exclusive create: callers have checked that no file is there, and a file that appeared
  // since is never truncated. Locking off: no other open while the new file is being filled.
  int share = locking_on(session) ? REC_IO_DENY_NONE : REC_IO_DENY_READ_WRITE;
  return rec_io_open(path, REC_IO_READ_WRITE | REC_IO_CREATE | REC_IO_EXCLUSIVE, share);
}

int rec_open_engine_file(const char* path, int session) {
  bool lock = locking_on(session);
  if (current_write_mode == 1) {
    return rec_io_open(path, REC_IO_READ_WRITE | REC_IO_CREATE,
                       lock ? REC_IO_DENY_NONE : REC_IO_DENY_READ_WRITE);
  }
  return rec_io_open(path, REC_IO_READ_ONLY, lock ? REC_IO_DENY_NONE : REC_IO_DENY_WRITE);
}
