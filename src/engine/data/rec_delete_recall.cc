// Deletion and recall (undeletion) of one record, found as the current record in physical order,
// by its number, by an exact key lookup, or (recall) at a key's current entry.
//
// Both only change the record's mark and deleted_count: the record's bytes and its key entries
// stay, so a deleted record is still met by its keys and a recalled one is live again under
// them. A record already in the asked state is refused with the form's own code before anything
// is written. With locking on, each change holds the header fields (the key walk for the form at
// a key's current entry) from the fresh read of the counts to the header write.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_record_change.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_search.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"

namespace {

bool locking_on(int session) { return rec_sessions[session].locking == 'y'; }

int lock_header(int file_number, int mode, int session) {
  return rec_lock_region(rec_sessions[session].slots[file_number].handle, mode, file_number,
                         REC_LOCK_CLASS_DATA, REC_HEADER_OFFSET, REC_HEADER_BYTES, session);
}

// The codes of one form of deletion or recall.
struct mark_form {
  bool to_deleted;       // deletion (true) or recall
  int wrong_state_code;  // the record already has the asked mark
  int seek_code;         // the seek to the record missed
};

constexpr mark_form DELETE_CURRENT = {true, REC_E_CURRENT_ALREADY_DELETED,
                                      REC_E_DELETE_CURRENT_SEEK};
constexpr mark_form DELETE_NUMBER = {true, REC_E_NUMBER_ALREADY_DELETED,
                                     REC_E_DELETE_NUMBER_SEEK};
constexpr mark_form DELETE_VALUE = {true, REC_E_VALUE_ALREADY_DELETED, REC_E_DELETE_VALUE_SEEK};
constexpr mark_form RECALL_CURRENT = {false, REC_E_CURRENT_NOT_DELETED,
                                      REC_E_RECALL_CURRENT_SEEK};
constexpr mark_form RECALL_NUMBER = {false, REC_E_NUMBER_NOT_DELETED, REC_E_RECALL_NUMBER_SEEK};
constexpr mark_form RECALL_VALUE = {false, REC_E_VALUE_NOT_DELETED, REC_E_RECALL_VALUE_SEEK};
constexpr mark_form RECALL_ENTRY = {false, REC_E_ENTRY_NOT_DELETED, REC_E_RECALL_ENTRY_SEEK};

// Reads the mark of the record at address and, when it is not yet the asked one, writes it.
int mark_at(int file_number, int32_t address, const mark_form& form, int session) {
  int32_t at = address, length = 0;
  int deleted = 0;
  int rc = rec_read_record_header(file_number, &at, &length, &deleted, session);
  if (rc < 0) return rc;
  if ((deleted != 0) == form.to_deleted) return form.wrong_state_code;
  return rec_set_record_mark(file_number, address, form.to_deleted, form.seek_code, session);
}

// The current record in physical order.
int mark_current(int file_number, const mark_form& form, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc =
      rec_begin_current_change(file_number, REC_E_NO_VALID_CURRENT, &locked, &address, session);
  if (rc == 0) rc = mark_at(file_number, address, form, session);
  return rec_end_record_change(file_number, locked, rc, session);
}

// Record number; it becomes the current record.
int mark_number(int file_number, int32_t number, const mark_form& form, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc = rec_begin_number_change(file_number, number, &locked, &address, session);
  if (rc == 0) rc = mark_at(file_number, address, form, session);
  if (rc == 0) rec_make_current(file_number, number, address, session);
  return rec_end_record_change(file_number, locked, rc, session);
}

// The record an exact lookup of key_value finds.
int mark_by_value(int file_number, int index_number, int key_number, const void* key_value,
                  const mark_form& form, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc = rec_begin_value_change(file_number, index_number, key_number, key_value, &locked,
                                  &address, session);
  if (rc == 0) rc = mark_at(file_number, address, form, session);
  return rec_end_record_change(file_number, locked, rc, session);
}

}  // namespace

// ---- Shared with the rewrites: holding and finding the record a change concerns -----------------

int rec_begin_record_change(int file_number, int* locked, int session) {
  *locked = 0;
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (!locking_on(session)) return 0;
  rc = lock_header(file_number, 1, session);
  if (rc < 0) return rc;
  const int taken = rc;
  rc = rec_read_header(file_number, session);
  if (rc < 0) {
    if (taken == 1) lock_header(file_number, 0, session);
    return rc;
  }
  *locked = taken;
  return 0;
}

int rec_end_record_change(int file_number, int locked, int code, int session) {
  if (locked != 1) return code;
  int rc = lock_header(file_number, 0, session);
  return rc < 0 && code >= 0 ? rc : code;
}

int rec_begin_current_change(int file_number, int no_current_code, int* locked, int32_t* address,
                             int session) {
  int rc = rec_begin_record_change(file_number, locked, session);
  if (rc < 0) return rc;
  rc = rec_current_address(file_number, address, session);
  return rc == REC_E_NO_CURRENT_RECORD ? no_current_code : rc;
}

int rec_begin_number_change(int file_number, int32_t number, int* locked, int32_t* address,
                            int session) {
  int rc = rec_begin_record_change(file_number, locked, session);
  if (rc < 0) return rc;
  int32_t length = 0;
  int deleted = 0;
  return rec_locate_record(file_number, number, address, &deleted, &length, session);
}

int rec_begin_value_change(int file_number, int index_number, int key_number,
                           const void* key_value, int* locked, int32_t* address, int session) {
  *locked = 0;
  int rc = rec_check_key(file_number, index_number, key_number, 1, session);
  if (rc < 0) return rc;
  if (key_value == nullptr) return REC_E_NULL_ARGUMENT;
  rc = rec_begin_record_change(file_number, locked, session);
  if (rc < 0) return rc;
  return rec_find_key(file_number, index_number, key_number, key_value, address, session);
}

int rec_begin_entry_change(int file_number, int index_number, int key_number,
                           rec_entry_hold* hold, int32_t* address, int session) {
  *hold = {false, 0, 0};
  int count = 0;
  int rc = rec_check_position(file_number, index_number, key_number, &count, nullptr, session);
  if (rc < 0) return rc;
  if (locking_on(session)) {
    int header_lock = 0;
    const int index_lock =
        rec_lock_key_walk(file_number, index_number, key_number, &header_lock, session);
    if (index_lock < 0) return index_lock;
    *hold = {true, header_lock, index_lock};
  }
  return rec_entry_address(file_number, index_number, key_number, address, session);
}

int rec_end_entry_change(int file_number, int index_number, const rec_entry_hold& hold, int code,
                         int session) {
  if (!hold.locking) return code;
  int rc = rec_unlock_key_walk(file_number, index_number, hold.header_lock, hold.index_lock,
                               session);
  return rc < 0 && code >= 0 ? rc : code;
}

int rec_set_record_mark(int file_number, int32_t address, bool deleted, int seek_code,
                        int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  if (rec_io_seek(slot->handle, address, REC_IO_SEEK_SET) != address) return seek_code;
  uint8_t mark = deleted ? REC_MARK_DELETED : REC_MARK_LIVE;
  rc = rec_write_data(file_number, &mark, 1, session);
  // A mark that did not reach the file leaves the record as it was, so nothing is counted.
  if (rc < 0) return rc;

  // The count stays within 0 to record_count even when a damaged header disagreed with the marks.
  rec_header_image& h = slot->header;
  if (deleted && h.deleted_count < h.record_count) h.deleted_count += 1;
  if (!deleted && h.deleted_count > 0) h.deleted_count -= 1;
  slot->state = REC_SLOT_DIRTY;
  if (s->locking == 'y' || s->flush == 'y') {
    rc = rec_write_header(file_number, session);
    if (rc < 0) return rc;
  }

  if (deleted) return rec_note_deleted(file_number, address, session);
  if (s->reuse != 'y' || slot->reuse_position != address) return 0;
  // The recalled record's place is no longer free: the reuse position moves on. The search for
  // the next place walks the records; the current record stays the one the caller had.
  const int32_t kept_number = slot->current_number;
  const int32_t kept_address = slot->current_address;
  rc = rec_next_reusable(file_number, session);
  slot->current_number = kept_number;
  slot->current_address = kept_address;
  return rc < 0 ? rc : 0;
}

// ---- Deletion ---------------------------------------------------------------------------------

int rec_delete_current(int file_number, int session) {
  return mark_current(file_number, DELETE_CURRENT, session);
}

int rec_delete_by_number(int file_number, int32_t number, int session) {
  return mark_number(file_number, number, DELETE_NUMBER, session);
}

int rec_delete_by_key_value(int file_number, int index_number, int key_number,
                            const void* key_value, int session) {
  return mark_by_value(file_number, index_number, key_number, key_value, DELETE_VALUE, session);
}

// ---- Recall -----------------------------------------------------------------------------------

int rec_recall_current(int file_number, int session) {
  return mark_current(file_number, RECALL_CURRENT, session);
}

int rec_recall_by_number(int file_number, int32_t number, int session) {
  return mark_number(file_number, number, RECALL_NUMBER, session);
}

int rec_recall_by_key_value(int file_number, int index_number, int key_number,
                            const void* key_value, int session) {
  return mark_by_value(file_number, index_number, key_number, key_value, RECALL_VALUE, session);
}

int rec_recall_record(int file_number, int index_number, int key_number, int session) {
  rec_entry_hold hold;
  int32_t address = 0;
  int rc = rec_begin_entry_change(file_number, index_number, key_number, &hold, &address, session);
  if (rc == 0) rc = mark_at(file_number, address, RECALL_ENTRY, session);
  return rec_end_entry_change(file_number, index_number, hold, rc, session);
}
