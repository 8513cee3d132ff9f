// Reads and positions in physical order beyond first and next: a record by its number, the
// current record again, the last and the previous record of a fixed-length file, what the
// current record is, and moving between the current record and a key's current entry.
//
// A fixed-length record's number and address are tied by the position mapping; in a
// variable-length file a record is found only by walking from record 1, adding each record's
// length and header. A walk stays inside the record area that end_offset bounds, so a damaged
// length ends it with a code instead of a read past the records. Every read that succeeds makes
// the record read the current record; a failed one leaves the current record as it was.
#include <cstdint>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_record_change.h"
#include "engine/data/rec_session.h"
#include "engine/index/rec_index_access.h"
#include "engine/index/rec_index_codes.h"
#include "engine/index/rec_key_compare.h"
#include "engine/index/rec_key_search.h"
#include "objdb/rec_data.h"
#include "objdb/rec_record_ops.h"

namespace {

int32_t record_area_start(const rec_file_slot* slot) {
  return REC_FIELD_TABLE_OFFSET + slot->header.field_table_size;
}

bool fixed_length(const rec_file_slot* slot) { return slot->header.record_length > 0; }

// With locking on, the header fields are read again before they are used.
int refresh_header(int file_number, int session) {
  if (rec_sessions[session].locking != 'y') return 0;
  return rec_read_header(file_number, session);
}

// Reads the record header at address and checks that the whole record lies inside the record
// area: a record reaching past end_offset is damage.
int read_header_inside(int file_number, const rec_file_slot* slot, int32_t address,
                       int32_t* length, int* deleted, int session) {
  int32_t at = address;
  int rc = rec_read_record_header(file_number, &at, length, deleted, session);
  if (rc < 0) return rc;
  if (int64_t{address} + REC_RECORD_HEADER_BYTES + *length > slot->header.end_offset)
    return REC_E_BAD_RECORD_ADDRESS;
  return 0;
}

// The address of the record after the one at address with body length length.
int next_address(int32_t address, int32_t length, int32_t* next) {
  const int64_t at = int64_t{address} + REC_RECORD_HEADER_BYTES + length;
  if (at > INT32_MAX) return REC_E_BAD_RECORD_ADDRESS;
  *next = static_cast<int32_t>(at);
  return 0;
}

// Record number of the header image: address, deleted flag and length.
int locate(int file_number, int32_t number, int32_t* address, int* deleted, int32_t* length,
           int session) {
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (number < 1 || number > slot->header.record_count) return REC_E_BAD_RECORD_NUMBER;
  int32_t at = 0;
  int rc = rec_record_position(file_number, fixed_length(slot) ? number : 1, &at, session);
  if (rc < 0) return rc;
  if (!fixed_length(slot)) {
    for (int32_t n = 1; n < number; ++n) {
      int32_t body = 0;
      int flag = 0;
      rc = read_header_inside(file_number, slot, at, &body, &flag, session);
      if (rc < 0) return rc;
      rc = next_address(at, body, &at);
      if (rc < 0) return rc;
    }
  }
  rc = read_header_inside(file_number, slot, at, length, deleted, session);
  if (rc < 0) return rc;
  *address = at;
  return 0;
}

// Reads the record at address into buffer and makes it record number `number`, the current one.
int read_and_make_current(int file_number, int32_t number, int32_t address, void* buffer,
                          int32_t capacity, int* deleted, int session) {
  int32_t at = address;
  int rc = rec_read_record_at_n(file_number, buffer, capacity, &at, deleted, session);
  if (rc < 0) return rc;
  rec_make_current(file_number, number, address, session);
  return 0;
}

bool null_read_arguments(const void* buffer, const int* deleted) {
  return buffer == nullptr || deleted == nullptr;
}

// The current record number names one of the file's records (1 to record_count).
bool names_a_record(const rec_file_slot* slot) {
  return slot->current_number >= 1 && slot->current_number <= slot->header.record_count;
}

// Reads record number `number` of a fixed-length file, found by the position mapping, and makes
// it the current record.
int read_fixed_and_make_current(int file_number, int32_t number, void* buffer, int32_t capacity,
                                int* deleted, int session) {
  int32_t address = 0;
  int rc = rec_record_position(file_number, number, &address, session);
  if (rc < 0) return rc;
  return read_and_make_current(file_number, number, address, buffer, capacity, deleted, session);
}

}  // namespace

// ---- Shared with the record changes ----------------------------------------------------------

int rec_number_of_address(int file_number, int32_t address, int32_t* number, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  const int64_t start = record_area_start(slot);
  if (address < start) return REC_E_BAD_RECORD_ADDRESS;
  if (fixed_length(slot)) {
    const int64_t step = int64_t{slot->header.record_length} + REC_RECORD_HEADER_BYTES;
    const int64_t n = (address - start) / step + 1;
    if ((address - start) % step != 0 || n > slot->header.record_count)
      return REC_E_BAD_RECORD_ADDRESS;
    *number = static_cast<int32_t>(n);
    return 0;
  }
  int32_t at = static_cast<int32_t>(start);
  for (int32_t n = 1; n <= slot->header.record_count; ++n) {
    if (at == address) {
      *number = n;
      return 0;
    }
    if (at > address) break;
    int32_t body = 0;
    int flag = 0;
    rc = read_header_inside(file_number, slot, at, &body, &flag, session);
    if (rc < 0) return rc;
    rc = next_address(at, body, &at);
    if (rc < 0) return rc;
  }
  return REC_E_BAD_RECORD_ADDRESS;
}

int rec_current_address(int file_number, int32_t* address, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (!names_a_record(slot)) return REC_E_NO_CURRENT_RECORD;
  *address = slot->current_address;
  return 0;
}

void rec_make_current(int file_number, int32_t number, int32_t address, int session) {
  rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  slot->current_number = number;
  slot->current_address = address;
}

int rec_entry_address(int file_number, int index_number, int key_number, int32_t* address,
                      int session) {
  const key_state* ks =
      rec_sessions[session].slots[file_number].index_links[index_number]->keys[key_number];
  return rec_entry_pointer(file_number, index_number, key_number, ks->current_entry, address,
                           session);
}

bool rec_key_inside(const rec_key_header& h, int32_t length) {
  for (int j = 0; j < h.part_count; ++j) {
    if (int32_t{h.parts[j].offset} + h.parts[j].width > length) return false;
  }
  return true;
}

// ---- Reads by number, current, last, previous ------------------------------------------------

int rec_locate_record(int file_number, int32_t number, int32_t* address, int* deleted,
                      int32_t* length, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (address == nullptr || deleted == nullptr || length == nullptr) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  return locate(file_number, number, address, deleted, length, session);
}

int rec_read_by_number_n(int file_number, int32_t number, void* buffer, int32_t capacity,
                         int* deleted, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (null_read_arguments(buffer, deleted)) return REC_E_NULL_ARGUMENT;
  int32_t address = 0, length = 0;
  int flag = 0;
  rc = rec_locate_record(file_number, number, &address, &flag, &length, session);
  if (rc < 0) return rc;
  return read_and_make_current(file_number, number, address, buffer, capacity, deleted, session);
}

int rec_read_current_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                       int session) {
  int rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  if (null_read_arguments(buffer, deleted)) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  int32_t address = 0;
  rc = rec_current_address(file_number, &address, session);
  if (rc < 0) return rc;
  const int32_t number = rec_sessions[session].slots[file_number].current_number;
  return read_and_make_current(file_number, number, address, buffer, capacity, deleted, session);
}

int rec_read_last_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                    int session) {
  int rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  if (null_read_arguments(buffer, deleted)) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (!fixed_length(slot)) return REC_E_VARIABLE_LENGTH;
  const int32_t number = slot->header.record_count;
  if (number == 0) return REC_E_LAST_NO_RECORDS;
  return read_fixed_and_make_current(file_number, number, buffer, capacity, deleted, session);
}

int rec_read_previous_n(int file_number, void* buffer, int32_t capacity, int* deleted,
                        int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (null_read_arguments(buffer, deleted)) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  const rec_file_slot* slot = &rec_sessions[session].slots[file_number];
  if (!fixed_length(slot)) return REC_E_VARIABLE_LENGTH;
  if (!names_a_record(slot)) return REC_E_NO_CURRENT_RECORD;
  if (slot->current_number == 1) return REC_E_NO_PREVIOUS_RECORD;
  return read_fixed_and_make_current(file_number, slot->current_number - 1, buffer, capacity,
                                     deleted, session);
}

int rec_read_by_number(int file_number, int32_t number, void* buffer, int* deleted,
                       int session) {
  return rec_read_by_number_n(file_number, number, buffer, INT32_MAX, deleted, session);
}

int rec_read_current(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_current_n(file_number, buffer, INT32_MAX, deleted, session);
}

int rec_read_last(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_last_n(file_number, buffer, INT32_MAX, deleted, session);
}

int rec_read_previous(int file_number, void* buffer, int* deleted, int session) {
  return rec_read_previous_n(file_number, buffer, INT32_MAX, deleted, session);
}

// ---- The current record and key positions -----------------------------------------------------

int rec_current_record_info(int file_number, int32_t* number, int* deleted, int32_t* length,
                            int session) {
  int rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  if (number == nullptr || deleted == nullptr || length == nullptr) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  int32_t address = 0;
  rc = rec_current_address(file_number, &address, session);
  if (rc < 0) return rc;
  rc = rec_read_record_header(file_number, &address, length, deleted, session);
  if (rc < 0) return rc;
  *number = rec_sessions[session].slots[file_number].current_number;
  return 0;
}

int rec_position_on_key(int file_number, int index_number, int key_number, int32_t* number,
                        int session) {
  int count = 0;
  int rc = rec_check_position(file_number, index_number, key_number, &count, nullptr, session);
  if (rc < 0) return rc;
  if (number == nullptr) return REC_E_NULL_ARGUMENT;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  int32_t address = 0;
  rc = rec_entry_address(file_number, index_number, key_number, &address, session);
  if (rc < 0) return rc;
  int32_t found = 0;
  rc = rec_number_of_address(file_number, address, &found, session);
  if (rc < 0) return rc;
  rec_make_current(file_number, found, address, session);
  *number = found;
  return 0;
}

int rec_position_key_on_current_n(int file_number, int index_number, int key_number,
                                  void* record, int32_t capacity, void* key_value,
                                  int32_t* number, int session) {
  rec_key_ctx c;
  int rc = rec_key_context(file_number, index_number, key_number, 1, session, &c);
  if (rc < 0) return rc;
  if (record == nullptr || key_value == nullptr || number == nullptr) return REC_E_NULL_ARGUMENT;
  rc = rec_check_current_record(file_number, session);
  if (rc < 0) return rc;
  rc = refresh_header(file_number, session);
  if (rc < 0) return rc;
  int32_t address = 0;
  rc = rec_current_address(file_number, &address, session);
  if (rc < 0) return rc;
  int32_t length = 0;
  int deleted = 0;
  int32_t at = address;
  rc = rec_read_record_header(file_number, &at, &length, &deleted, session);
  if (rc < 0) return rc;
  // The key value is taken from the record: every part must lie inside it.
  if (!rec_key_inside(c.ks->header, length)) return REC_E_RECORD_TOO_SHORT;
  rc = rec_read_record_at_n(file_number, record, capacity, &at, &deleted, session);
  if (rc < 0) return rc;
  auto* value = static_cast<uint8_t*>(key_value);
  rec_build_entry_key(c.ks->header, static_cast<const uint8_t*>(record), address, value);
  *number = c.slot->current_number;

  c.ks->current_entry = -1;
  if (rec_locking_on(c.ss)) {
    rc = rec_reload_key(file_number, index_number, key_number, session);
    if (rc < 0) return rc;
  }
  int32_t leaf = 0;
  int position = 0, count = 0;
  rc = rec_search_key(file_number, index_number, key_number, value, address, &leaf, &position,
                      &count, REC_MODE_KEY, session);
  if (rc != 0) return rc;  // 1: the key holds no entry of this record
  // The entry found is the key's current entry, with the path to its leaf for walking on.
  if (c.ks->positioned == 'y') {
    c.ks->current_entry = static_cast<int16_t>(position);
    c.ks->leaf_address = leaf;
    std::memcpy(c.ks->path_area, c.ss->path_buffer, REC_PATH_BUFFER_BYTES);
  }
  return 0;
}

int rec_position_key_on_current(int file_number, int index_number, int key_number, void* record,
                                void* key_value, int32_t* number, int session) {
  return rec_position_key_on_current_n(file_number, index_number, key_number, record, INT32_MAX,
                                       key_value, number, session);
}
