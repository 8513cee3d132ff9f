// Data files: create, open and close, the 4-byte prefix (version byte and magic) and the
// 20-byte header that the file slot mirrors. A data file is outside input: a prefix or header
// that does not hold together, or does not fit the file's size, is refused with a code and
// leaves the slot free.
//
// The repair serves a data file whose writer ended without its close: the records it appended
// are in the file but not in the header, which reaches the disk only at close. The repair walks
// the record headers to the end of the file, cuts off a last record that was cut short, and
// writes the recounted header at once.
#include <cstdlib>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_engine_files.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_record_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_index.h"
#include "objdb/rec_maintenance.h"

namespace {

bool locking_on(const rec_session_state* s) { return s->locking == 'y'; }

// The header fields agree with each other and with the record format.
bool header_consistent(const rec_header_image& h) {
  if (h.record_count < 0 || h.deleted_count < 0 || h.deleted_count > h.record_count)
    return false;
  if (h.record_length != REC_VARIABLE_LENGTH &&
      (h.record_length < 1 || h.record_length > REC_MAX_FIXED_LENGTH))
    return false;
  if (h.field_table_size < 0 || h.field_table_size > REC_MAX_FIELD_TABLE ||
      h.field_table_size % REC_FIELD_BYTES != 0)
    return false;
  const int64_t area_start = int64_t{REC_FIELD_TABLE_OFFSET} + h.field_table_size;
  if (h.end_offset < area_start) return false;
  // Every record takes its header and at least one body byte (fixed: record_length bytes).
  const int64_t min_record = REC_RECORD_HEADER_BYTES + (h.record_length > 0 ? h.record_length : 1);
  return int64_t{h.record_count} * min_record <= h.end_offset - area_start;
}

// Takes (mode 1) or releases (mode 0) the header region when locking is on; gives 1 when a
// lock was recorded that the caller must release.
int lock_header(rec_session_state* s, int file_number, int mode, int session) {
  if (!locking_on(s)) return 0;
  return rec_lock_region(s->slots[file_number].handle, mode, file_number, REC_LOCK_CLASS_DATA,
                         REC_HEADER_OFFSET, REC_HEADER_BYTES, session);
}

int lock_whole_file(rec_session_state* s, int file_number, int mode, int session) {
  return rec_lock_region(s->slots[file_number].handle, mode, file_number, REC_LOCK_CLASS_DATA,
                         REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH, session);
}

// Reads the 20 header bytes into the slot's image; the image changes only when they are sound.
int read_header(rec_session_state* s, int file_number, int session) {
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->held == 'y' && slot->held_header_known == 'y') {
    // Under the call hold no other process can have written the header since this one last
    // read or wrote it, so those bytes are what a read would give.
    slot->header = slot->held_header;
    return 0;
  }
  int locked = lock_header(s, file_number, 1, session);
  if (locked < 0) return locked;
  uint8_t bytes[REC_HEADER_BYTES];
  int32_t got = -1;
  bool seek_ok = rec_io_seek(slot->handle, REC_HEADER_OFFSET, REC_IO_SEEK_SET) == REC_HEADER_OFFSET;
  if (seek_ok) got = rec_read_bytes(slot->handle, bytes, REC_HEADER_BYTES, 0);
  if (locked == 1) {
    int rc = lock_header(s, file_number, 0, session);
    if (rc < 0) return rc;
  }
  if (!seek_ok) return REC_E_HEADER_READ_SEEK;
  if (got != REC_HEADER_BYTES) return REC_E_HEADER_READ;
  rec_header_image image;
  rec_decode_header(bytes, &image);
  if (!header_consistent(image)) return REC_E_BAD_HEADER;
  slot->header = image;
  if (slot->held == 'y') {
    slot->held_header = image;
    slot->held_header_known = 'y';
  }
  return 0;
}

// Writes the slot's header image as the 20 header bytes and marks the image clean.
int write_header(rec_session_state* s, int file_number, int session) {
  rec_file_slot* slot = &s->slots[file_number];
  if (rec_io_seek(slot->handle, REC_HEADER_OFFSET, REC_IO_SEEK_SET) != REC_HEADER_OFFSET)
    return REC_E_HEADER_SEEK;
  int locked = lock_header(s, file_number, 1, session);
  if (locked < 0) return locked;
  uint8_t bytes[REC_HEADER_BYTES];
  rec_encode_header(&slot->header, bytes);
  int result = 0;
  if (rec_write_bytes(slot->handle, bytes, REC_HEADER_BYTES, 0) != REC_HEADER_BYTES) {
    result = REC_E_HEADER_WRITE;
  } else if (s->flush == 'y') {
    result = rec_flush_file(slot->handle, file_number, REC_LOCK_CLASS_DATA, session);
  }
  if (locked == 1) {
    int rc = lock_header(s, file_number, 0, session);
    if (rc < 0 && result == 0) result = rc;
  }
  if (result == 0) slot->state = REC_SLOT_CLEAN;
  if (slot->held == 'y') {
    // After a failed write the file's header bytes are not known: the next read goes to disk.
    slot->held_header = slot->header;
    slot->held_header_known = result == 0 ? 'y' : 0;
  }
  return result;
}

// Sets the width of one descriptor from its type letter; text fields keep the caller's width.
void set_field_width(uint8_t* descriptor) {
  int32_t width;
  switch (descriptor[REC_FIELD_TYPE]) {
    case 'H': case 'h': width = 2; break;
    case 'L': case 'U': case 'f': case 'i': case 'l': width = 4; break;
    case 'c': width = 1; break;
    case 'd': width = 8; break;
    default: return;
  }
  rec_put_i32(descriptor + REC_FIELD_WIDTH, width);
}

void free_slot(rec_file_slot* slot) {
  slot->state = REC_SLOT_FREE;
  slot->held = slot->held_header_known = 0;
  slot->handle = -1;
  slot->current_number = 0;
}

}  // namespace

int rec_write_prefix(int handle, const char* magic) {
  if (rec_io_seek(handle, REC_PREFIX_OFFSET, REC_IO_SEEK_SET) != REC_PREFIX_OFFSET)
    return REC_E_PREFIX_SEEK;
  if (magic == nullptr || std::strlen(magic) != REC_MAGIC_BYTES) return REC_E_PREFIX_WRITE;
  uint8_t prefix[REC_PREFIX_BYTES] = {REC_VERSION_BYTE, static_cast<uint8_t>(magic[0]),
                                      static_cast<uint8_t>(magic[1]),
                                      static_cast<uint8_t>(magic[2])};
  if (rec_write_bytes(handle, prefix, REC_PREFIX_BYTES, 0) != REC_PREFIX_BYTES)
    return REC_E_PREFIX_WRITE;
  return 0;
}

int rec_check_prefix(int handle, const char* magic) {
  if (rec_io_seek(handle, REC_PREFIX_OFFSET, REC_IO_SEEK_SET) != REC_PREFIX_OFFSET)
    return REC_E_PREFIX_CHECK_SEEK;
  uint8_t prefix[REC_PREFIX_BYTES];
  if (rec_read_bytes(handle, prefix, REC_PREFIX_BYTES, 0) != REC_PREFIX_BYTES)
    return REC_E_PREFIX_READ;
  // The version byte is split as a signed byte: major = byte / 16, minor = byte % 16.
  const int version = static_cast<int8_t>(prefix[0]);
  if (version / 16 != REC_MAJOR_VERSION) return REC_E_MAJOR_VERSION;
  if (version % 16 != REC_MINOR_VERSION) return REC_E_MINOR_VERSION;
  if (magic == nullptr || std::strlen(magic) != REC_MAGIC_BYTES ||
      std::memcmp(prefix + 1, magic, REC_MAGIC_BYTES) != 0)
    return REC_E_BAD_MAGIC;
  return 0;
}

int rec_read_header(int file_number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  return read_header(&rec_sessions[session], file_number, session);
}

int rec_write_header(int file_number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  return write_header(&rec_sessions[session], file_number, session);
}

int rec_create_data_file(const char* path, int record_length, int field_count,
                         unsigned char* fields, int session) {
  int file_number = rec_find_free_slot(session);
  if (file_number < 0) return file_number;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  if (path == nullptr) return REC_E_CREATE_FAILED;
  if (rec_io_access(path) == 0) return REC_E_DATA_FILE_EXISTS;
  if (record_length != REC_VARIABLE_LENGTH &&
      (record_length < 1 || record_length > REC_MAX_FIXED_LENGTH))
    return REC_E_BAD_RECORD_LENGTH;
  // The field table is checked before the file is made, so a refused one leaves nothing behind.
  if (field_count < 0 || int64_t{field_count} * REC_FIELD_BYTES > REC_MAX_FIELD_TABLE)
    return REC_E_FIELD_TABLE_TOO_LARGE;
  if (field_count > 0 && fields == nullptr) return REC_E_FIELD_WRITE;

  int handle = rec_create_engine_file(path, session);
  if (handle < 0) return REC_E_CREATE_FAILED;
  slot->handle = static_cast<int16_t>(handle);
  slot->header.record_count = 0;
  slot->header.deleted_count = 0;
  slot->header.record_length = record_length;
  slot->header.field_table_size = field_count * REC_FIELD_BYTES;
  slot->header.end_offset = REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
  slot->reuse_position = -1;

  int locked = 0;
  int rc = 0;
  if (locking_on(s)) {
    locked = lock_whole_file(s, file_number, 1, session);
    if (locked < 0) rc = locked;
  }
  if (rc == 0) rc = rec_write_prefix(handle, REC_DATA_MAGIC);
  if (rc == 0) rc = write_header(s, file_number, session);
  if (rc == 0 && field_count > 0) {
    for (int i = 0; i < field_count; ++i) set_field_width(fields + i * REC_FIELD_BYTES);
    // The descriptors follow the header; they go out in one transfer, unscrambled.
    const int32_t table = slot->header.field_table_size;
    if (rec_io_seek(handle, REC_FIELD_TABLE_OFFSET, REC_IO_SEEK_SET) != REC_FIELD_TABLE_OFFSET ||
        rec_write_bytes(handle, fields, table, 0) != table)
      rc = REC_E_FIELD_WRITE;
  }
  if (locked == 1) {
    int unlock_rc = lock_whole_file(s, file_number, 0, session);
    if (rc == 0 && unlock_rc < 0) rc = unlock_rc;
  }
  if (rc < 0) {
    rec_io_close(handle);
    rec_io_unlink(path);
    rec_forget_file_locks(file_number, session);
    free_slot(slot);
    return rc;
  }
  slot->state = REC_SLOT_CLEAN;
  slot->index_count = 0;
  for (index_control*& link : slot->index_links) link = nullptr;
  slot->current_number = 0;
  slot->current_address = 0;
  rec_forget_current_length(file_number, session);
  return file_number;
}

int rec_open_data_file(const char* path, int session) {
  if (path == nullptr || rec_io_access(path) != 0) return REC_E_DATA_FILE_MISSING;
  int file_number = rec_find_free_slot(session);
  if (file_number < 0) return file_number;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  int handle = rec_open_engine_file(path, session);
  if (handle < 0) return REC_E_OPEN_FAILED;
  slot->handle = static_cast<int16_t>(handle);

  int locked = 0;
  if (locking_on(s)) {
    locked = lock_whole_file(s, file_number, 1, session);
    if (locked < 0) {
      rec_io_close(handle);
      rec_forget_file_locks(file_number, session);
      free_slot(slot);
      return REC_E_OPEN_LOCK;
    }
  }
  slot->state = REC_SLOT_CLEAN;
  for (index_control*& link : slot->index_links) link = nullptr;
  slot->index_count = 0;
  slot->reuse_position = -1;

  int rc = rec_check_prefix(handle, REC_DATA_MAGIC);
  if (rc == 0) rc = read_header(s, file_number, session);
  if (rc == 0) {
    // The header must fit the file it came from.
    int64_t size = rec_io_size(handle);
    if (size < 0) {
      rc = REC_E_FILE_SIZE;
    } else if (slot->header.end_offset > size) {
      rc = REC_E_BAD_HEADER;
    }
  }
  rec_forget_current_length(file_number, session);
  if (rc == 0) {
    slot->current_number = 1;
    slot->current_address = REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
  }
  if (rc == 0 && s->reuse == 'y' && slot->header.record_length > 0 &&
      slot->header.deleted_count > 0) {
    // Find the lowest deleted record, whose place the next write may reuse.
    void* record = std::malloc(static_cast<size_t>(slot->header.record_length));
    if (record != nullptr) {
      int deleted = 0;
      const int32_t capacity = slot->header.record_length;
      rc = rec_read_first_n(file_number, record, capacity, &deleted, session);
      for (int32_t n = 1; rc == 0; ++n) {
        if (deleted) {
          slot->reuse_position = slot->current_address;
          break;
        }
        if (n >= slot->header.record_count) break;
        rc = rec_read_next_n(file_number, record, capacity, &deleted, session);
      }
      std::free(record);
    }
  }
  if (locked == 1) {
    int unlock_rc = lock_whole_file(s, file_number, 0, session);
    if (rc == 0 && unlock_rc < 0) rc = unlock_rc;
  }
  if (rc < 0) {
    rec_io_close(handle);
    rec_forget_file_locks(file_number, session);
    free_slot(slot);
    return rc;
  }
  return file_number;
}

int rec_close_file(int file_number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  // After a failed or short write the file may hold fewer records than the header image
  // counts: the header on the file stays as it was, and the repair at the next open recounts.
  if (!locking_on(s) && slot->state == REC_SLOT_DIRTY && slot->handle >= 0 &&
      !rec_io_write_failed(slot->handle)) {
    rc = write_header(s, file_number, session);
    if (rc < 0) return rc;
  }
  int result = 0;
  if (slot->handle >= 0) {
    // The layer releases the handle even when closing fails, so the slot lets go of it too.
    if (rec_io_close(slot->handle) != 0) result = REC_E_CLOSE_FAILED;
    slot->handle = -1;
  }
  // The index files take the file number's scrambling for the nodes they still hold.
  int index_result = 0;
  for (int index = 0; index < REC_INDEX_LINK_COUNT; ++index) {
    if (slot->index_links[index] == nullptr) continue;
    int irc = rec_close_index_file(file_number, index, session);
    if (irc < 0 && index_result == 0) index_result = irc;
  }
  // An index file that failed to close keeps the slot open, so a second close can finish it.
  if (index_result < 0) return result < 0 ? result : index_result;
  rec_set_scrambling(file_number, 0);
  // Whatever an operation left recorded for this number is gone with the file's handles.
  rec_forget_file_locks(file_number, session);
  rec_forget_current_length(file_number, session);
  slot->state = REC_SLOT_FREE;
  slot->held = slot->held_header_known = 0;
  slot->current_number = 0;
  return result;
}

int rec_repair_data_file(const char* path, int32_t* cut, int session) {
  if (cut != nullptr) *cut = 0;
  int file_number = rec_open_data_file(path, session);
  if (file_number < 0) return file_number;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  rec_set_scrambling(file_number, 1);
  auto give_up = [&](int code) {
    slot->state = REC_SLOT_CLEAN;  // nothing of the scan is written
    rec_close_file(file_number, session);
    return code;
  };
  if (!rec_io_writable(slot->handle)) return give_up(REC_E_OPEN_FAILED);
  const int64_t size = rec_io_size(slot->handle);
  if (size < 0) return give_up(REC_E_FILE_SIZE);
  const int64_t start = REC_FIELD_TABLE_OFFSET + int64_t{slot->header.field_table_size};
  // Every record is read with its own length while the scan runs.
  const int32_t stored_length = slot->header.record_length;
  slot->header.record_length = REC_VARIABLE_LENGTH;
  int32_t records = 0, deleted_records = 0;
  int64_t position = start;
  int rc = 0;
  while (position < size) {
    if (position + REC_RECORD_HEADER_BYTES > size) break;  // a record header cut short
    if (position > INT32_MAX) {
      rc = REC_E_BAD_RECORD_ADDRESS;
      break;
    }
    int32_t address = static_cast<int32_t>(position);
    int32_t length = 0;
    int deleted = 0;
    rc = rec_read_record_header(file_number, &address, &length, &deleted, session);
    if (rc < 0) break;
    const int64_t next = position + REC_RECORD_HEADER_BYTES + length;
    if (next > size || (stored_length > 0 && length != stored_length)) break;  // cut short
    records += 1;
    if (deleted) deleted_records += 1;
    position = next;
  }
  slot->header.record_length = stored_length;
  if (rc == 0 && position > INT32_MAX) rc = REC_E_BAD_RECORD_ADDRESS;
  if (rc < 0) return give_up(rc);
  // The bytes after the last whole record belong to a write that never finished.
  if (position < size) {
    rec_forget_current_length(file_number, session);
    if (rec_io_chsize(slot->handle, position) != 0) return give_up(REC_E_TRUNCATE_FAILED);
    if (cut != nullptr) *cut = static_cast<int32_t>(size - position);
  }
  slot->header.record_count = records;
  slot->header.deleted_count = deleted_records;
  slot->header.end_offset = static_cast<int32_t>(position);
  slot->reuse_position = -1;
  slot->current_number = 1;
  slot->current_address = static_cast<int32_t>(start);
  slot->state = REC_SLOT_DIRTY;
  rc = write_header(s, file_number, session);
  if (rc < 0) return give_up(rc);
  return file_number;
}
