// Switching the write-behind of a data file's records (rec_write_behind.h).
#include "engine/data/rec_write_behind.h"

#include "engine/data/rec_bulk_buffer.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

namespace {

// Records may be held only while the writer owns its files: locking and flush off.
bool holdable(const rec_session_state* s) { return s->locking != 'y' && s->flush != 'y'; }

}  // namespace

// Switching off does not consult holdable, so records held earlier are still written out if
// locking or flush has been turned on since.
int rec_hold_record_writes(int file_number, bool hold, int session) {
  const int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  const rec_session_state* s = rec_session_at(session);
  // The file check above guarantees that s is not null and the slot is open.
  const int handle = s->slots[file_number].handle;
  if (hold) {
    // This refusal also returns 0; a caller that must know asks rec_record_writes_holdable.
    if (!holdable(s)) return 0;
    rec_io_hold_writes(handle, rec_bulk_buffer_bytes());
    return 0;
  }
  return rec_io_release_writes(handle) == 0 ? 0 : REC_E_WRITE_REST;
}

int rec_write_held_records(int file_number, int session) {
  const int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  const int handle = rec_session_at(session)->slots[file_number].handle;
  return rec_io_flush_writes(handle) == 0 ? 0 : REC_E_WRITE_REST;
}

int rec_record_writes_holdable(int file_number, int session) {
  const int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  // Reflects the options at this moment only, not whether anything is being held.
  return holdable(rec_session_at(session)) ? 1 : 0;
}
