// Region locking: the session's lock table, which records the regions the running operation
// holds per file number and lock class, and under every recorded region a real byte-range
// lock of the file, so that other processes sharing the file keep out of it.
//
// A region already covered by a recorded one is neither recorded nor locked again (result 0);
// callers release only what they recorded (result 1). A refused platform lock is tried again
// for a bounded time and then reported as REC_E_LOCK_DENIED.

#include "engine/data/data_file_format.h"
#include "engine/data/rec_call_hold.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_lock_retry.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_state.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"

namespace {

constexpr int REC_LOCK_WAIT_MS = 2000;     // how long a refused platform lock is retried
// Takes the platform lock of a region, retrying while another process holds it (only once,
// giving REC_E_LOCK_DENIED at once, when wait is false).
int platform_lock(int handle, int64_t offset, int64_t length, bool wait) {
  if (length == 0) return 0;  // an empty region needs no platform lock
  int64_t deadline = rec_monotonic_ms() + REC_LOCK_WAIT_MS;
  for (;;) {
    int rc = rec_io_lock_range(handle, offset, length);
    if (rc == 0) return 0;
    if (rc == REC_IO_LOCK_INVALID) return REC_E_LOCK_INVALID;
    if (rc != REC_IO_LOCK_BUSY) return REC_E_LOCK_FAILED;
    if (!wait || rec_monotonic_ms() >= deadline) return REC_E_LOCK_DENIED;
    rec_lock_retry_pause();
  }
}

// Releases the platform lock of [offset, offset + length) except the parts that other
// recorded regions of the same file and class still cover.
void platform_unlock(int handle, int64_t offset, int64_t length,
                     const rec_lock_entry* others, int other_count) {
  if (length == 0) return;
  int64_t start = offset;
  const int64_t end = offset + length;
  while (start < end) {
    // The remaining region that overlaps [start, end) earliest, clipped to start.
    bool found = false;
    int64_t best_start = end, best_end = end;
    for (int i = 0; i < other_count; ++i) {
      int64_t o_start = others[i].offset;
      int64_t o_end = o_start + others[i].length;
      if (others[i].length <= 0 || o_end <= start || o_start >= end) continue;
      int64_t clipped = o_start < start ? start : o_start;
      if (!found || clipped < best_start || (clipped == best_start && o_end > best_end)) {
        best_start = clipped;
        best_end = o_end;
        found = true;
      }
    }
    if (!found) {
      rec_io_unlock_range(handle, start, end - start);
      break;
    }
    if (best_start > start) rec_io_unlock_range(handle, start, best_start - start);
    start = best_end;
  }
}

int lock_region(int handle, int mode, int file_number, int lock_class, int32_t offset,
                int32_t length, int session, bool wait) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (s->lock_table == nullptr) return REC_E_NO_LOCK_TABLE;
  if (file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) return REC_E_BAD_FILE_NUMBER;
  if (lock_class < 0 || lock_class >= REC_LOCK_CLASS_COUNT || length < 0 || offset < -1)
    return REC_E_LOCK_INVALID;
  int64_t position = rec_io_tell(handle);
  if (position < 0 || position > INT32_MAX) return REC_E_LOCK_POSITION;
  if (offset == -1) offset = static_cast<int32_t>(position);
  rec_lock_entry* list = s->lock_table->entries[file_number][lock_class];
  const int64_t region_end = static_cast<int64_t>(offset) + length;

  if (mode == 1) {
    int free_entry = -1;
    for (int i = 0; i < REC_LOCK_ENTRY_COUNT; ++i) {
      if (list[i].offset == -1) {
        free_entry = i;
        break;
      }
      int64_t entry_end = static_cast<int64_t>(list[i].offset) + list[i].length;
      if (list[i].offset <= offset && entry_end >= region_end) return 0;  // already held
    }
    if (free_entry < 0) return REC_E_LOCK_TABLE_FULL;
    int rc = platform_lock(handle, offset, length, wait);
    if (rc < 0) return rc;
    list[free_entry] = {offset, length};
  } else {
    int found = -1;
    for (int i = 0; i < REC_LOCK_ENTRY_COUNT; ++i) {
      if (list[i].offset == -1) return REC_E_UNLOCK_EMPTY;
      if (list[i].offset == offset && list[i].length == length) {
        found = i;
        break;
      }
    }
    if (found < 0) return REC_E_UNLOCK_NOT_FOUND;
    for (int i = found; i < REC_LOCK_ENTRY_COUNT - 1; ++i) list[i] = list[i + 1];
    list[REC_LOCK_ENTRY_COUNT - 1] = {-1, 0};
    int remaining = 0;
    while (remaining < REC_LOCK_ENTRY_COUNT && list[remaining].offset != -1) ++remaining;
    platform_unlock(handle, offset, length, list, remaining);
  }
  if (rec_io_seek(handle, position, REC_IO_SEEK_SET) != position) return REC_E_LOCK_SEEK_BACK;
  return mode == 1 ? 1 : 0;
}

}  // namespace

int rec_lock_region(int handle, int mode, int file_number, int lock_class, int32_t offset,
                    int32_t length, int session) {
  return lock_region(handle, mode, file_number, lock_class, offset, length, session, true);
}

int rec_try_lock_region(int handle, int file_number, int lock_class, int32_t offset,
                        int32_t length, int session) {
  return lock_region(handle, 1, file_number, lock_class, offset, length, session, false);
}

int rec_release_all(int handle, int file_number, int lock_class, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (s->locking != 'y' || s->lock_table == nullptr) return REC_E_RELEASE_OFF;
  int rc = lock_class == REC_LOCK_CLASS_DATA
               ? rec_check_file(file_number, session)
               : rec_check_key(file_number, lock_class, 0, 0, session);
  if (rc < 0) return rc;
  rec_lock_entry* list = s->lock_table->entries[file_number][lock_class];
  int released = 0;
  while (released < REC_LOCK_ENTRY_COUNT && list[0].offset != -1) {
    rc = rec_lock_region(handle, 0, file_number, lock_class, list[0].offset, list[0].length,
                         session);
    if (rc < 0) return rc;
    ++released;
  }
  return released;
}

int rec_flush_file(int handle, int file_number, int lock_class, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) return REC_E_BAD_FILE_NUMBER;
  if (lock_class < 0 || lock_class >= REC_LOCK_CLASS_COUNT) return REC_E_LOCK_INVALID;
  // The commit keeps the handle and its locks, so the regions stay held throughout: nothing is
  // released and taken again, and no other process can slip in between.
  if (rec_io_commit(handle) != 0) return REC_E_FLUSH_DUP;
  return 0;
}

// ---- Explicit lock operations -----------------------------------------------------------------

static int lock_data_file(int mode, int file_number, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (s->locking != 'y') return REC_E_LOCK_FILE_OFF;
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  return rec_lock_region(s->slots[file_number].handle, mode, file_number, REC_LOCK_CLASS_DATA,
                         REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH, session);
}

int rec_lock_data_file(int file_number, int session) {
  return lock_data_file(1, file_number, session);
}
int rec_unlock_data_file(int file_number, int session) {
  return lock_data_file(0, file_number, session);
}

static int lock_record(int mode, int file_number, int32_t record_number, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (s->locking != 'y') return REC_E_LOCK_RECORD_OFF;
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rc = rec_read_header(file_number, session);
  if (rc < 0) return rc;
  rec_file_slot* slot = &s->slots[file_number];
  if (record_number < 1 || record_number > slot->header.record_count)
    return REC_E_LOCK_RECORD_NUMBER;
  int32_t address = 0;
  int32_t length = slot->header.record_length;
  if (length > 0) {
    rc = rec_record_position(file_number, record_number, &address, session);
    if (rc < 0) return rc;
  } else {
    // Variable length: walk from record 1; the region is the record's body length.
    rc = rec_record_position(file_number, 1, &address, session);
    if (rc < 0) return rc;
    int deleted = 0;
    for (int32_t n = 1;; ++n) {
      rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
      if (rc < 0) return rc;
      if (n == record_number) break;
      address += length + REC_RECORD_HEADER_BYTES;
    }
  }
  // The region is the record's body, after its 3-byte record header: header reads of other
  // processes walking the file lock the headers and must not collide with a held record.
  rc = rec_lock_region(slot->handle, mode, file_number, REC_LOCK_CLASS_DATA,
                       address + REC_RECORD_HEADER_BYTES, length, session);
  if (rc < 0) return rc;
  slot->current_number = record_number;
  slot->current_address = address;
  return rc;
}

int rec_lock_record(int file_number, int32_t record_number, int session) {
  return lock_record(1, file_number, record_number, session);
}
int rec_unlock_record(int file_number, int32_t record_number, int session) {
  return lock_record(0, file_number, record_number, session);
}

static int lock_index_file(int mode, int file_number, int index_number, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr) return REC_E_BAD_SESSION;
  if (s->locking != 'y') return REC_E_LOCK_INDEX_OFF;
  int rc = rec_check_key(file_number, index_number, 0, 0, session);
  if (rc < 0) return rc;
  const index_control* index = s->slots[file_number].index_links[index_number];
  return rec_lock_region(index->handle, mode, file_number, index_number, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
}

int rec_lock_index_file(int file_number, int index_number, int session) {
  return lock_index_file(1, file_number, index_number, session);
}
int rec_unlock_index_file(int file_number, int index_number, int session) {
  return lock_index_file(0, file_number, index_number, session);
}

void rec_forget_file_locks(int file_number, int session) {
  rec_session_state* s = rec_session_at(session);
  if (s == nullptr || s->lock_table == nullptr) return;
  if (file_number < 0 || file_number >= REC_FILE_SLOT_COUNT) return;
  for (auto& lock_class : s->lock_table->entries[file_number])
    for (rec_lock_entry& e : lock_class) e = {-1, 0};
}
