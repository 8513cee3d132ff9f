// Reuse bookkeeping of deleted record space in fixed-length data files.
//
// With the session's reuse option on, the file slot's reuse position names the lowest-placed
// deleted record known, whose place the next record write may take over; -1 means none is
// known. A delete lowers it, a write that took the place moves it on to the next deleted record
// in physical order. Variable-length files never reuse space: their records differ in length.

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_reuse.h"
#include "engine/data/rec_session.h"
#include "engine/rec_malloc_ptr.h"
#include "objdb/rec_data.h"

namespace {

bool reuse_applies(const rec_session_state* s, const rec_file_slot* slot) {
  return s->reuse == 'y' && slot->header.record_length > 0;
}

}  // namespace

int32_t rec_record_number_at(const rec_file_slot* slot, int32_t address) {
  const int64_t start = REC_FIELD_TABLE_OFFSET + int64_t{slot->header.field_table_size};
  const int64_t step = int64_t{slot->header.record_length} + REC_RECORD_HEADER_BYTES;
  if (address < start || (address - start) % step != 0) return 0;
  const int64_t number = (address - start) / step + 1;
  return number <= slot->header.record_count ? static_cast<int32_t>(number) : 0;
}

int rec_note_deleted(int file_number, int32_t address, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  if (!reuse_applies(s, slot)) return 0;
  if (slot->reuse_position < 1 || slot->reuse_position > address) slot->reuse_position = address;
  return 0;
}

int rec_next_reusable(int file_number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  const int32_t number = reuse_applies(s, slot) && slot->reuse_position > 0
                             ? rec_record_number_at(slot, slot->reuse_position)
                             : 0;
  if (number == 0) {
    slot->current_number = slot->header.record_count;
    slot->current_address = slot->header.end_offset;
    slot->reuse_position = -1;
    return 1;
  }
  const int32_t kept_number = slot->current_number;
  const int32_t kept_address = slot->current_address;
  slot->current_number = number;
  slot->current_address = slot->reuse_position;
  if (slot->header.deleted_count == 0) {
    slot->reuse_position = -1;
    return 1;
  }
  const int32_t length = slot->header.record_length;
  const auto record = rec_malloc_owned<void>(static_cast<size_t>(length));
  if (record == nullptr) {
    slot->reuse_position = -1;
    return 1;
  }
  int result = 1;
  while (slot->current_number < slot->header.record_count) {
    int deleted = 0;
    rc = rec_read_next_n(file_number, record.get(), length, &deleted, session);
    if (rc < 0) {
      result = rc;
      break;
    }
    if (deleted) {
      // The deleted record found stays the current record.
      slot->reuse_position = slot->current_address;
      return 0;
    }
  }
  if (result == 1) slot->reuse_position = -1;
  slot->current_number = kept_number;
  slot->current_address = kept_address;
  return result;
}
