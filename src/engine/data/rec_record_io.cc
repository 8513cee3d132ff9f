// Record transfer: a record is a 3-byte record header (deletion mark, uint16 body length) and
// the body, at its record address in the record area of a data file. Header and body are
// scrambled as separate units, the body in pieces of at most 32500 bytes. This file reads and
// writes records at an address, maps record numbers to addresses, and reads in physical order.
//
// The sized reads (_n) refuse a body longer than the caller's buffer before reading it; the
// unsized forms keep the original interface for callers that size buffers by the record format.
#include <cstdint>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"

namespace {

int32_t record_area_start(const rec_file_slot* slot) {
  return REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
}

int scramble_flag(int file_number) { return rec_get_scrambling(file_number); }

// Reads one body unit; a short read gives short_code.
int read_unit(int handle, uint8_t* buffer, int32_t count, int scramble, int short_code) {
  return rec_read_bytes(handle, buffer, count, scramble) == count ? 0 : short_code;
}

}  // namespace

int rec_record_position(int file_number, int32_t number, int32_t* address, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || number < 1) return REC_E_BAD_RECORD_ADDRESS;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int32_t start = record_area_start(slot);
  if (number == 1) {
    *address = start;
    return 0;
  }
  // Only fixed-length records have a position computed from their number.
  if (slot->header.record_length <= 0) return REC_E_BAD_RECORD_ADDRESS;
  int64_t position = int64_t{start} + (int64_t{slot->header.record_length} + REC_RECORD_HEADER_BYTES) *
                                          (int64_t{number} - 1);
  if (position > INT32_MAX) return REC_E_BAD_RECORD_ADDRESS;
  *address = static_cast<int32_t>(position);
  return 0;
}

int rec_read_record_header(int file_number, int32_t* address, int32_t* length, int* deleted,
                           int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || length == nullptr || deleted == nullptr)
    return REC_E_BAD_RECORD_ADDRESS;
  rec_session_state* s = &rec_sessions[session];
  rec_file_slot* slot = &s->slots[file_number];
  const int32_t at = *address;
  if (at < record_area_start(slot)) return REC_E_BAD_RECORD_ADDRESS;
  if (rec_io_seek(slot->handle, at, REC_IO_SEEK_SET) != at) return REC_E_RECORD_HEADER_SEEK;
  int locked = 0;
  if (s->locking == 'y') {
    locked = rec_lock_region(slot->handle, 1, file_number, REC_LOCK_CLASS_DATA, at,
                             REC_RECORD_HEADER_BYTES, session);
    if (locked < 0) return locked;
  }
  uint8_t header[REC_RECORD_HEADER_BYTES];
  int32_t got = rec_read_bytes(slot->handle, header, REC_RECORD_HEADER_BYTES,
                               scramble_flag(file_number));
  if (locked == 1) {
    rc = rec_lock_region(slot->handle, 0, file_number, REC_LOCK_CLASS_DATA, at,
                         REC_RECORD_HEADER_BYTES, session);
    if (rc < 0) return rc;
  }
  if (got != REC_RECORD_HEADER_BYTES) return REC_E_RECORD_HEADER_READ;
  const int32_t body = rec_data_get_u16(header + REC_RECORD_LENGTH);
  // In a fixed-length file every record has the file's length; another one means damage.
  if (slot->header.record_length > 0 && body != slot->header.record_length)
    return REC_E_RECORD_LENGTH_MISMATCH;
  *length = body;
  *deleted = header[REC_RECORD_MARK] == REC_MARK_DELETED ? 1 : 0;
  return 0;
}

int rec_read_record_at_n(int file_number, void* buffer, int32_t capacity, int32_t* address,
                         int* deleted, int session) {
  int32_t length = 0;
  int rc = rec_read_record_header(file_number, address, &length, deleted, session);
  if (rc < 0) return rc;
  if (length > capacity) return REC_E_RECORD_TOO_LONG;
  if (length == 0) return 0;
  if (buffer == nullptr) return REC_E_RECORD_TOO_LONG;
  const int handle = rec_sessions[session].slots[file_number].handle;
  const int scramble = scramble_flag(file_number);
  auto* bytes = static_cast<uint8_t*>(buffer);
  if (length > REC_SCRAMBLE_PIECE) {
    rc = read_unit(handle, bytes, REC_SCRAMBLE_PIECE, scramble, REC_E_READ_FIRST_PIECE);
    if (rc < 0) return rc;
    return read_unit(handle, bytes + REC_SCRAMBLE_PIECE, length - REC_SCRAMBLE_PIECE, scramble,
                     REC_E_READ_REST);
  }
  return read_unit(handle, bytes, length, scramble, REC_E_READ_REST);
}

int rec_read_record_at(int file_number, void* buffer, int32_t* address, int* deleted,
                       int session) {
  return rec_read_record_at_n(file_number, buffer, INT32_MAX, address, deleted, session);
}

int rec_write_data(int file_number, void* bytes, int32_t count, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (count <= 0) return 0;
  if (bytes == nullptr) return REC_E_WRITE_REST;
  const int handle = rec_sessions[session].slots[file_number].handle;
  const int scramble = scramble_flag(file_number);
  auto* p = static_cast<uint8_t*>(bytes);
  if (count > REC_SCRAMBLE_PIECE) {
    if (rec_write_bytes(handle, p, REC_SCRAMBLE_PIECE, scramble) != REC_SCRAMBLE_PIECE)
      return REC_E_WRITE_FIRST_PIECE;
    p += REC_SCRAMBLE_PIECE;
    count -= REC_SCRAMBLE_PIECE;
  }
  if (rec_write_bytes(handle, p, count, scramble) != count) return REC_E_WRITE_REST;
  return 0;
}

int rec_write_record_at(int file_number, void* body, int32_t length, int32_t address,
                        int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (length < 1 || length > REC_MAX_BODY_WRITE || body == nullptr) return REC_E_WRITE_LENGTH;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (address < record_area_start(slot)) return REC_E_BAD_RECORD_ADDRESS;
  if (rec_io_seek(slot->handle, address, REC_IO_SEEK_SET) != address) return REC_E_RECORD_SEEK;
  uint8_t header[REC_RECORD_HEADER_BYTES];
  header[REC_RECORD_MARK] = REC_MARK_LIVE;
  rec_data_put_u16(header + REC_RECORD_LENGTH, static_cast<uint16_t>(length));
  rc = rec_write_data(file_number, header, REC_RECORD_HEADER_BYTES, session);
  if (rc < 0) return rc;
  return rec_write_data(file_number, body, length, session);
}

int rec_read_first_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                     int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  if (s->locking == 'y') {
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->header.record_count == 0) return REC_E_NO_RECORDS;
  int32_t address = record_area_start(slot);
  rc = rec_read_record_at_n(file_number, buffer, capacity, &address, deleted, session);
  slot->current_number = 1;
  slot->current_address = address;
  return rc;
}

int rec_read_next_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                    int session) {
  int rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  rec_session_state* s = &rec_sessions[session];
  if (s->locking == 'y') {
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }
  rec_file_slot* slot = &s->slots[file_number];
  if (slot->current_number >= slot->header.record_count) return REC_E_NO_NEXT_RECORD;
  int32_t address = slot->current_address;
  int32_t length = 0;
  int current_deleted = 0;
  rc = rec_read_record_header(file_number, &address, &length, &current_deleted, session);
  if (rc < 0) return rc;
  int64_t next = int64_t{address} + length + REC_RECORD_HEADER_BYTES;
  if (next > INT32_MAX) return REC_E_BAD_RECORD_ADDRESS;
  address = static_cast<int32_t>(next);
  rc = rec_read_record_at_n(file_number, buffer, capacity, &address, deleted, session);
  if (rc < 0) return rc;
  slot->current_number += 1;
  slot->current_address = address;
  return 0;
}

int rec_read_first(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_first_n(file_number, buffer, INT32_MAX, deleted, session);
}

int rec_read_next(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_next_n(file_number, buffer, INT32_MAX, deleted, session);
}
