// Recovery of a data file: opens it and recomputes its header from the records actually present,
// for a file whose header counts were lost (a process that ended before its close wrote them) or
// damaged.
//
// The scan reads every record from the start of the record area to the end of the file and
// counts the records and the deleted ones, notes the record length they share (a fixed-length
// file whose records differ in length becomes variable-length) and takes the end of the last
// record as end_offset, so that the next append lands after every record found. The counts in
// the stored header are not trusted; only the parts that locate the record area are checked. A
// record cut short stops the scan with the read's code, and then the file is closed and left
// unchanged. Scrambling is switched on for the file number.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_engine_files.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_maintenance.h"

namespace {

// Record length while the scan has not met a record yet.
constexpr int32_t REC_LENGTH_NOT_SEEN = -2;

// What the scan found.
struct scan_result {
  int32_t record_count;
  int32_t deleted_count;
  int32_t record_length;  // common length, REC_VARIABLE_LENGTH, or REC_LENGTH_NOT_SEEN
  int32_t end;            // the position after the last record
  int32_t first_deleted;  // address of the first deleted record, -1 when none
};

// Reads the 20 header bytes into the slot's image. Recovery recomputes the counts and
// end_offset, so only the fields it relies on are checked: the record length and the field
// table size, whose record area must start inside the file.
int read_header_fields(rec_file_slot* slot, int64_t file_size) {
  if (rec_io_seek(slot->handle, REC_HEADER_OFFSET, REC_IO_SEEK_SET) != REC_HEADER_OFFSET)
    return REC_E_HEADER_READ_SEEK;
  uint8_t bytes[REC_HEADER_BYTES];
  if (rec_read_bytes(slot->handle, bytes, REC_HEADER_BYTES, 0) != REC_HEADER_BYTES)
    return REC_E_HEADER_READ;
  rec_header_image image;
  rec_decode_header(bytes, &image);
  if (image.record_length != REC_VARIABLE_LENGTH &&
      (image.record_length < 1 || image.record_length > REC_MAX_FIXED_LENGTH))
    return REC_E_BAD_HEADER;
  if (image.field_table_size < 0 || image.field_table_size > REC_MAX_FIELD_TABLE ||
      image.field_table_size % REC_FIELD_BYTES != 0)
    return REC_E_BAD_HEADER;
  if (int64_t{REC_FIELD_TABLE_OFFSET} + image.field_table_size > file_size)
    return REC_E_BAD_HEADER;
  slot->header = image;
  return 0;
}

// Reads every record from the start of the record area up to the file's end.
int scan_records(int file_number, void* buffer, int32_t capacity, int64_t file_size,
                 scan_result* found, int session) {
  rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int32_t stored_length = slot->header.record_length;
  *found = {0, 0, stored_length == REC_VARIABLE_LENGTH ? REC_VARIABLE_LENGTH : REC_LENGTH_NOT_SEEN,
            0, -1};
  // During the scan every record is read with its own length, as in a variable-length file.
  slot->header.record_length = REC_VARIABLE_LENGTH;
  int64_t position = REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
  int rc = 0;
  while (rc == 0 && position < file_size) {
    if (position > INT32_MAX) {
      rc = REC_E_BAD_RECORD_ADDRESS;
      break;
    }
    int32_t address = static_cast<int32_t>(position);
    int32_t length = 0;
    int deleted = 0;
    rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc == 0) rc = rec_read_record_at_n(file_number, buffer, capacity, &address, &deleted,
                                           session);
    if (rc < 0) break;
    found->record_count += 1;
    if (deleted) {
      found->deleted_count += 1;
      if (found->first_deleted < 0) found->first_deleted = address;
    }
    // A length no fixed-length file can have makes the file variable-length too.
    const bool fixable = length >= 1 && length <= REC_MAX_FIXED_LENGTH;
    if (found->record_length == REC_LENGTH_NOT_SEEN) {
      found->record_length = fixable ? length : REC_VARIABLE_LENGTH;
    } else if (found->record_length != REC_VARIABLE_LENGTH && found->record_length != length) {
      found->record_length = REC_VARIABLE_LENGTH;
    }
    position += REC_RECORD_HEADER_BYTES + int64_t{length};
  }
  slot->header.record_length = stored_length;
  if (rc == 0 && position > INT32_MAX) rc = REC_E_BAD_RECORD_ADDRESS;
  found->end = static_cast<int32_t>(position);
  return rc;
}

// Puts the scan's findings into the header image. A fixed-length file without any record keeps
// its stored length.
void take_scan(rec_session_state* s, rec_file_slot* slot, const scan_result& found) {
  slot->header.record_count = found.record_count;
  slot->header.deleted_count = found.deleted_count;
  if (found.record_length != REC_LENGTH_NOT_SEEN) slot->header.record_length = found.record_length;
  slot->header.end_offset = found.end;
  slot->reuse_position = -1;
  if (s->reuse == 'y' && slot->header.record_length > 0 && found.first_deleted >= 0)
    slot->reuse_position = found.first_deleted;
}

// Closes the file after a failure and frees the slot; gives rc.
int give_up(rec_session_state* s, int file_number, int locked, int rc, int session) {
  rec_file_slot* slot = &s->slots[file_number];
  if (locked == 1)
    rec_lock_region(slot->handle, 0, file_number, REC_LOCK_CLASS_DATA, REC_WHOLE_FILE_OFFSET,
                    REC_WHOLE_FILE_LENGTH, session);
  rec_io_close(slot->handle);
  rec_forget_file_locks(file_number, session);
  rec_set_scrambling(file_number, 0);
  slot->handle = -1;
  slot->state = REC_SLOT_FREE;
  slot->current_number = 0;
  return rc;
}

}  // namespace

int rec_recover_data_file_n(const char* path, void* buffer, int32_t capacity, int session) {
  if (path == nullptr || rec_io_access(path) != 0) return REC_E_RECOVER_FILE_MISSING;
  int file_number = rec_find_free_slot(session);
  if (file_number < 0) return file_number;
  if (buffer == nullptr || capacity < 0) capacity = 0;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  int handle = rec_open_engine_file(path, session);
  if (handle < 0) return REC_E_RECOVER_OPEN;
  slot->handle = static_cast<int16_t>(handle);
  slot->held = slot->held_header_known = 0;
  for (index_control*& link : slot->index_links) link = nullptr;
  slot->index_count = 0;
  slot->reuse_position = -1;
  slot->current_number = 0;
  rec_set_scrambling(file_number, 1);

  int locked = 0;
  if (s->locking == 'y') {
    locked = rec_lock_region(handle, 1, file_number, REC_LOCK_CLASS_DATA, REC_WHOLE_FILE_OFFSET,
                             REC_WHOLE_FILE_LENGTH, session);
    if (locked < 0) return give_up(s, file_number, 0, locked, session);
  }
  const int64_t file_size = rec_io_seek(handle, 0, REC_IO_SEEK_END);
  if (file_size < 0) return give_up(s, file_number, locked, REC_E_RECOVER_SEEK_END, session);
  slot->state = REC_SLOT_DIRTY;
  int rc = rec_check_prefix(handle, REC_DATA_MAGIC);
  if (rc == 0) rc = read_header_fields(slot, file_size);
  scan_result found{};
  if (rc == 0) rc = scan_records(file_number, buffer, capacity, file_size, &found, session);
  if (rc < 0) return give_up(s, file_number, locked, rc, session);
  take_scan(s, slot, found);

  if (!rec_io_writable(handle)) {
    // Opened read-only: the recounted header serves this open only and is never written.
    slot->state = REC_SLOT_CLEAN;
  } else if (s->locking == 'y' || s->flush == 'y') {
    rc = rec_write_header(file_number, session);
    if (rc < 0) return give_up(s, file_number, locked, rc, session);
  }
  if (locked == 1) {
    rc = rec_lock_region(handle, 0, file_number, REC_LOCK_CLASS_DATA, REC_WHOLE_FILE_OFFSET,
                         REC_WHOLE_FILE_LENGTH, session);
    if (rc < 0) return give_up(s, file_number, 0, rc, session);
  }
  slot->current_number = 1;
  slot->current_address = REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
  return file_number;
}

int rec_recover_data_file(const char* path, void* buffer, int session) {
  return rec_recover_data_file_n(path, buffer, INT32_MAX, session);
}
