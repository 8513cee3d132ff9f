// Opening engine files (data and index files): share denial with locking off, none with
// locking on, read-write or read-only by the engine's write-opens setting.
#include "engine/data/rec_engine_files.h"

#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

namespace {

// 1: opens of existing files are read-write; 0: read-only.
int write_opens = 0;

bool locking_on(int session) {
  rec_session_state* s = rec_session_at(session);
  return s != nullptr && s->locking == 'y';
}

}  // namespace

int rec_set_write_opens(int flag) {
  write_opens = flag == 1 ? 1 : 0;
  return 0;
}

int rec_get_write_opens(void) { return write_opens; }

rec_write_opens_scope::rec_write_opens_scope(int flag) : kept_(write_opens) {
  rec_set_write_opens(flag);
}

rec_write_opens_scope::~rec_write_opens_scope() { write_opens = kept_; }

int rec_create_engine_file(const char* path, int session) {
  // Exclusive create: callers have checked that no file is there, and a file that appeared
  // since is never truncated. Locking off: no other open while the new file is being filled.
  int share = locking_on(session) ? REC_IO_DENY_NONE : REC_IO_DENY_READ_WRITE;
  return rec_io_open(path, REC_IO_READ_WRITE | REC_IO_CREATE | REC_IO_EXCLUSIVE, share);
}

int rec_open_engine_file(const char* path, int session) {
  bool lock = locking_on(session);
  if (write_opens == 1) {
    return rec_io_open(path, REC_IO_READ_WRITE | REC_IO_CREATE,
                       lock ? REC_IO_DENY_NONE : REC_IO_DENY_READ_WRITE);
  }
  return rec_io_open(path, REC_IO_READ_ONLY, lock ? REC_IO_DENY_NONE : REC_IO_DENY_WRITE);
}
