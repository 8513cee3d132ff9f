// File and version information: the header counts and field count of an open data file, its
// field descriptor table, and the format version of the engine, a data file or an index file.
//
// With locking on, the header fields are read again before they are given, and the version byte
// is read with its region (0, 1) recorded for the file. Nothing here changes a file.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"
#include "objdb/rec_index.h"

namespace {

int refresh_header(int file_number, int session) {
  if (rec_sessions[session].locking != 'y') return 0;
  return rec_read_header(file_number, session);
}

// Reads the table of an open, checked data file; capacity -1 means unchecked.
int read_field_table(int file_number, unsigned char* descriptors, int64_t capacity,
                     int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot& slot = rec_sessions[session].slots[file_number];
  const int32_t size = slot.header.field_table_size;
  if (size < 0 || size > REC_MAX_FIELD_TABLE) return REC_E_BAD_HEADER;
  if (capacity >= 0 && size > capacity) return REC_E_FIELD_TABLE_BUFFER;
  if (rec_io_seek(slot.handle, REC_FIELD_TABLE_OFFSET, REC_IO_SEEK_SET) !=
      REC_FIELD_TABLE_OFFSET)
    return REC_E_FIELD_TABLE_SEEK;
  if (size > 0 && rec_read_bytes(slot.handle, descriptors, size, 0) != size)
    return REC_E_FIELD_TABLE_READ;
  return size / REC_FIELD_BYTES;
}

// Reads the version byte at offset 0 of handle, recording (0, 1) of lock_class with locking on.
int read_version_byte(int handle, int file_number, int lock_class, uint8_t* byte,
                      int session) {
  int locked = 0;
  if (rec_sessions[session].locking == 'y') {
    locked = rec_lock_region(handle, 1, file_number, lock_class, 0, 1, session);
    if (locked < 0) return locked;
  }
  int rc = 0;
  if (rec_io_seek(handle, REC_PREFIX_OFFSET, REC_IO_SEEK_SET) != REC_PREFIX_OFFSET)
    rc = REC_E_FORMAT_SEEK;
  else if (rec_read_bytes(handle, byte, 1, 0) != 1)
    rc = REC_E_FORMAT_READ;
  if (locked == 1) {
    const int un = rec_lock_region(handle, 0, file_number, lock_class, 0, 1, session);
    if (rc == 0 && un < 0) rc = un;
  }
  return rc;
}

}  // namespace

int rec_file_info(int file_number, int32_t* record_count, int32_t* deleted_count,
                  int32_t* record_length, int32_t* current_number, int32_t* field_count,
                  int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot& slot = rec_sessions[session].slots[file_number];
  *record_count = slot.header.record_count;
  *deleted_count = slot.header.deleted_count;
  *record_length = slot.header.record_length;
  *current_number = slot.current_number;
  *field_count = slot.header.field_table_size / REC_FIELD_BYTES;
  return 0;
}

int rec_read_field_table(int file_number, unsigned char* descriptors, int session) {
  return read_field_table(file_number, descriptors, -1, session);
}

int rec_read_field_table_n(int file_number, unsigned char* descriptors, int32_t capacity,
                           int session) {
  if (capacity < 0) return REC_E_FIELD_TABLE_BUFFER;
  return read_field_table(file_number, descriptors, capacity, session);
}

int rec_format_version(int kind, int* major, int* minor, int file_number, int index_number,
                       int session) {
  uint8_t byte = 0;
  if (kind == 0) {
    byte = REC_VERSION_BYTE;
  } else if (kind == 1) {
    int rc = rec_check_file(file_number, session);
    if (rc < 0) return rc;
    rc = read_version_byte(rec_sessions[session].slots[file_number].handle, file_number,
                           REC_LOCK_CLASS_DATA, &byte, session);
    if (rc < 0) return rc;
  } else if (kind == 2) {
    rec_key_ctx ctx{};
    int rc = rec_key_context(file_number, index_number, 0, 0, session, &ctx);
    if (rc < 0) return rc;
    rc = read_version_byte(ctx.ix->handle, file_number, index_number, &byte, session);
    if (rc < 0) return rc;
  } else {
    return REC_E_FORMAT_KIND;
  }
  *major = byte / 16;
  *minor = byte % 16;
  return 0;
}
