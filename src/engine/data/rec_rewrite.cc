// Rewriting a record: the current record in physical order, the record at a key's current entry,
// record number, or the record an exact key lookup finds gets a new body.
//
// When no key part of any key of any open index file changes, the new body goes over the old one
// at its address and every key entry stays valid. When a key part changes, the caller decides:
// key_change 0 refuses the rewrite and nothing changes; 1 or 2 delete the old record and write
// the new one with its keys (checking mode for 1, so an existing key value refuses it; immediate
// for 2). A write refused before it placed anything takes the deletion back, so a refused
// rewrite never leaves the old record deleted. A deleted record is never rewritten: writing a
// live body over it would bring it back without taking it off deleted_count.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_change.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_search.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objdb/rec_record_ops.h"

namespace {

// The codes of one rewrite form.
struct rewrite_form {
  int deleted_code;  // the record concerned is marked deleted
  int seek_code;     // the seek of the old record's deletion missed
};

constexpr rewrite_form REWRITE_CURRENT = {REC_E_REWRITE_CURRENT_DELETED, REC_E_DELETE_CURRENT_SEEK};
constexpr rewrite_form REWRITE_ENTRY = {REC_E_REWRITE_ENTRY_DELETED, REC_E_DELETE_SEEK};
constexpr rewrite_form REWRITE_NUMBER = {REC_E_REWRITE_NUMBER_DELETED, REC_E_DELETE_NUMBER_SEEK};
constexpr rewrite_form REWRITE_VALUE = {REC_E_REWRITE_VALUE_DELETED, REC_E_DELETE_VALUE_SEEK};

// Whether part (type, width) at offset differs between the new and the old record: byte by byte,
// a text part ending at the new record's first zero byte.
bool part_differs(const rec_key_part& p, const uint8_t* fresh, const uint8_t* old) {
  for (int j = 0; j < p.width; ++j) {
    const uint8_t a = fresh[p.offset + j];
    if (a != old[p.offset + j]) return true;
    if (p.type == 's' && a == 0) return false;
  }
  return false;
}

// The counters a record write changes when it places a record.
struct write_memo {
  int32_t record_count;
  int32_t deleted_count;
  int32_t end_offset;
};

write_memo remember(const rec_file_slot* slot) {
  return {slot->header.record_count, slot->header.deleted_count, slot->header.end_offset};
}

bool same(const write_memo& a, const write_memo& b) {
  return a.record_count == b.record_count && a.deleted_count == b.deleted_count &&
         a.end_offset == b.end_offset;
}

// Moves the record at address: deletes it, then writes new_record with its keys. 1 on success.
int move_record(int file_number, int32_t address, void* new_record, int32_t length,
                int key_change, const rewrite_form& form, int session) {
  int rc = rec_set_record_mark(file_number, address, true, form.seek_code, session);
  if (rc < 0) return rc;
  rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const write_memo deleted = remember(slot);
  rc = rec_write_record(file_number, new_record, length, key_change == 1 ? 'n' : 'y', session);
  if (rc >= 0) return 1;
  // Refused before placing the record (key exists, bad length, locks): the old one comes back.
  if (same(remember(slot), deleted)) {
    rec_set_record_mark(file_number, address, false, form.seek_code, session);
  }
  return rc;
}

// Rewrites the live record at address. 0 in place, 1 moved with its keys, or a negative code.
int rewrite_at(int file_number, int32_t address, void* new_record, int32_t length, void* old,
               int key_change, const rewrite_form& form, int session) {
  int rc = rec_compare_keys(file_number, address, new_record, length, old, session);
  if (rc == 0) {
    const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
    if (slot->header.record_length > 0) length = slot->header.record_length;
    return rec_write_record_at(file_number, new_record, length, address, session);
  }
  if (rc == REC_E_KEYS_DIFFER && key_change > 0) {
    return move_record(file_number, address, new_record, length, key_change, form, session);
  }
  return rc;
}

// Refuses a deleted record, else rewrites it.
int rewrite_live(int file_number, int32_t address, void* new_record, int32_t length, void* old,
                 int key_change, const rewrite_form& form, int session) {
  int32_t at = address, old_length = 0;
  int deleted = 0;
  int rc = rec_read_record_header(file_number, &at, &old_length, &deleted, session);
  if (rc < 0) return rc;
  if (deleted) return form.deleted_code;
  return rewrite_at(file_number, address, new_record, length, old, key_change, form, session);
}

}  // namespace

int rec_compare_keys(int file_number, int32_t address, const void* new_record, int32_t length,
                     void* old, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (new_record == nullptr) return REC_E_NULL_ARGUMENT;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (slot->header.record_length > 0) length = slot->header.record_length;
  int32_t at = address, old_length = 0;
  int deleted = 0;
  rc = rec_read_record_header(file_number, &at, &old_length, &deleted, session);
  if (rc < 0) return rc;
  if (length != old_length) return REC_E_REWRITE_LENGTH;
  bool any_index = false;
  for (const index_control* ix : slot->index_links) any_index = any_index || ix != nullptr;
  if (!any_index) return 0;
  if (old == nullptr) return REC_E_NULL_ARGUMENT;
  rc = rec_read_record_at_n(file_number, old, length, &at, &deleted, session);
  if (rc < 0) return rc;
  const auto* fresh = static_cast<const uint8_t*>(new_record);
  const auto* before = static_cast<const uint8_t*>(old);
  // Every part is checked to lie inside the record before any is compared.
  for (const index_control* ix : slot->index_links) {
    if (ix == nullptr) continue;
    for (int k = 0; k < ix->key_count; ++k) {
      if (!rec_key_inside(ix->keys[k]->header, length)) return REC_E_RECORD_TOO_SHORT;
    }
  }
  for (const index_control* ix : slot->index_links) {
    if (ix == nullptr) continue;
    for (int k = 0; k < ix->key_count; ++k) {
      const rec_key_header& h = ix->keys[k]->header;
      for (int j = 0; j < h.part_count; ++j) {
        if (part_differs(h.parts[j], fresh, before)) return REC_E_KEYS_DIFFER;
      }
    }
  }
  return 0;
}

int rec_rewrite_current(int file_number, void* new_record, int32_t length, void* old,
                        int key_change, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc =
      rec_begin_current_change(file_number, REC_E_REWRITE_NO_CURRENT, &locked, &address, session);
  if (rc == 0) {
    rc = rewrite_live(file_number, address, new_record, length, old, key_change, REWRITE_CURRENT,
                      session);
  }
  return rec_end_record_change(file_number, locked, rc, session);
}

int rec_rewrite_record(int file_number, int index_number, int key_number, void* new_record,
                       int32_t length, void* old, int key_change, int session) {
  rec_entry_hold hold;
  int32_t address = 0;
  int rc = rec_begin_entry_change(file_number, index_number, key_number, &hold, &address, session);
  if (rc == 0) {
    rc = rewrite_live(file_number, address, new_record, length, old, key_change, REWRITE_ENTRY,
                      session);
  }
  return rec_end_entry_change(file_number, index_number, hold, rc, session);
}

int rec_rewrite_by_number(int file_number, int32_t number, void* new_record, int32_t length,
                          void* old, int key_change, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc = rec_begin_number_change(file_number, number, &locked, &address, session);
  if (rc == 0) {
    rc = rewrite_live(file_number, address, new_record, length, old, key_change, REWRITE_NUMBER,
                      session);
  }
  // Rewritten in place: that record is the current one now.
  if (rc == 0) rec_make_current(file_number, number, address, session);
  return rec_end_record_change(file_number, locked, rc, session);
}

int rec_rewrite_by_key_value(int file_number, int index_number, int key_number,
                             const void* key_value, void* new_record, int32_t length, void* old,
                             int key_change, int session) {
  int locked = 0;
  int32_t address = 0;
  int rc = rec_begin_value_change(file_number, index_number, key_number, key_value, &locked,
                                  &address, session);
  if (rc == 0) {
    rc = rewrite_live(file_number, address, new_record, length, old, key_change, REWRITE_VALUE,
                      session);
  }
  return rec_end_record_change(file_number, locked, rc, session);
}
