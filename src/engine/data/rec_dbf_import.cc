// Import of a dBASE table into a new fixed-length data file.
//
// The table is outside input: before a data file is made, its header must describe the file
// exactly (header length, row length and row count against the file's size, with an optional
// end-of-file byte), its field descriptors must fit the header and their lengths must add up to
// the row length, and a row must hold at least one byte besides its deletion flag. Every live
// row becomes one record (the row without its flag) written with its keys at once. A failure
// after the data file was made closes and deletes it, so no half-made data file stays behind.
//
// The first 12 header bytes are read plain, so that tables written by other programs import.
// When the new data file's number has its scrambling flag set and the plain bytes do not
// describe the file, they are taken as a table this engine exported scrambled. The rest of the
// table is then unscrambled in the pieces the export wrote it in: header bytes 12-31, each
// descriptor, the terminator, the row length at offset 10, and per row its flag and each field.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_dbf_format.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_session.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"

namespace {

// Most descriptors a header of 16-bit length can hold.
constexpr int MAX_DESCRIPTORS = (65535 - DBF_MIN_HEADER_LENGTH) / DBF_DESCRIPTOR_BYTES + 1;

struct table_shape {
  dbf_table_head head;
  int field_count;
  uint8_t field_lengths[MAX_DESCRIPTORS];  // used only to unscramble rows
};

// Whether the counts of head fit a file of size bytes: rows end at the file's end or one byte
// before it (the end-of-file mark). A file too short for the rows its count promises is a short
// table, refused here before anything is created with the code a short row read gives.
int check_head(const dbf_table_head& h, int64_t size) {
  if (h.header_length < DBF_MIN_HEADER_LENGTH) return REC_E_DBF_BAD_HEADER;
  if (h.row_length < 2 || h.row_length - 1 > REC_MAX_BODY_WRITE) return REC_E_DBF_BAD_HEADER;
  const int64_t end = int64_t{h.header_length} + int64_t{h.row_count} * h.row_length;
  if (size < end) return REC_E_DBF_ROW_READ;
  if (size != end && size != end + 1) return REC_E_DBF_SIZE_MISMATCH;
  return 0;
}

// The first 12 bytes, plain or as the export wrote them scrambled (bytes 0-11 in one piece,
// then bytes 10-11 again in a piece of their own).
void unscramble_head(const uint8_t raw[DBF_HEAD_FIRST_BYTES], uint8_t out[DBF_HEAD_FIRST_BYTES]) {
  std::memcpy(out, raw, DBF_HEAD_FIRST_BYTES);
  rec_unscramble(out, DBF_HEAD_FIRST_BYTES);
  std::memcpy(out + DBF_ROW_LENGTH, raw + DBF_ROW_LENGTH, 2);
  rec_unscramble(out + DBF_ROW_LENGTH, 2);
}

// Reads header bytes 12 to header_length - 1 and checks the field descriptors in them.
int check_descriptors(int handle, int scramble, table_shape* shape) {
  const int length = shape->head.header_length;
  uint8_t* bytes = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length)));
  if (bytes == nullptr) return REC_E_DBF_NO_MEMORY_ROW;
  int rc = 0;
  const int32_t rest = length - DBF_HEAD_FIRST_BYTES;
  if (rec_io_seek(handle, DBF_HEAD_FIRST_BYTES, REC_IO_SEEK_SET) != DBF_HEAD_FIRST_BYTES ||
      rec_read_bytes(handle, bytes + DBF_HEAD_FIRST_BYTES, rest, 0) != rest)
    rc = REC_E_DBF_DESCRIPTOR_READ;
  if (rc == 0 && scramble) {
    rec_unscramble(bytes + DBF_HEAD_FIRST_BYTES, DBF_HEAD_REST_BYTES);
    int at = DBF_HEADER_BYTES;
    for (; at + DBF_DESCRIPTOR_BYTES < length; at += DBF_DESCRIPTOR_BYTES)
      rec_unscramble(bytes + at, DBF_DESCRIPTOR_BYTES);
    if (at < length) rec_unscramble(bytes + at, 1);
  }
  int64_t sum = 1;
  int count = 0;
  int at = DBF_HEADER_BYTES;
  while (rc == 0) {
    if (at >= length) {
      rc = REC_E_DBF_BAD_HEADER;  // no terminator inside the header
      break;
    }
    if (bytes[at] == DBF_TERMINATOR) break;
    if (at + DBF_DESCRIPTOR_BYTES >= length) {
      rc = REC_E_DBF_BAD_HEADER;  // a descriptor reaching past the header's end
      break;
    }
    const int field = dbf_descriptor_length(bytes + at);
    if (field == 0) rc = REC_E_DBF_BAD_HEADER;
    shape->field_lengths[count] = static_cast<uint8_t>(field);
    sum += field;
    ++count;
    at += DBF_DESCRIPTOR_BYTES;
  }
  if (rc == 0 && sum != shape->head.row_length) rc = REC_E_DBF_BAD_HEADER;
  shape->field_count = count;
  std::free(bytes);
  return rc;
}

// Reads and checks the table's header; *scramble tells how its rows are to be read.
int read_shape(int handle, int new_file_number, table_shape* shape, int* scramble) {
  uint8_t raw[DBF_HEAD_FIRST_BYTES];
  if (rec_io_seek(handle, 0, REC_IO_SEEK_SET) != 0 ||
      rec_read_bytes(handle, raw, DBF_HEAD_FIRST_BYTES, 0) != DBF_HEAD_FIRST_BYTES)
    return REC_E_DBF_HEAD_READ;
  const int64_t size = rec_io_size(handle);
  if (size < 0) return REC_E_DBF_SIZE_MISMATCH;
  dbf_decode_head(raw, &shape->head);
  *scramble = 0;
  int rc = check_head(shape->head, size);
  if (rc < 0 && rec_get_scrambling(new_file_number) != 0) {
    uint8_t plain[DBF_HEAD_FIRST_BYTES];
    unscramble_head(raw, plain);
    dbf_table_head h{};
    dbf_decode_head(plain, &h);
    if (check_head(h, size) == 0) {
      shape->head = h;
      *scramble = 1;
      rc = 0;
    }
  }
  if (rc < 0) return rc;
  return check_descriptors(handle, *scramble, shape);
}

// Copies the live rows into the new data file.
int copy_rows(int table, int file_number, const table_shape& shape, int scramble, int session) {
  const dbf_table_head& h = shape.head;
  if (rec_io_seek(table, h.header_length, REC_IO_SEEK_SET) != h.header_length)
    return REC_E_DBF_ROWS_SEEK;
  uint8_t* row = static_cast<uint8_t*>(std::malloc(h.row_length));
  if (row == nullptr) return REC_E_DBF_NO_MEMORY_ROW;
  int rc = 0;
  for (uint32_t n = 0; rc == 0 && n < h.row_count; ++n) {
    if (rec_read_bytes(table, row, h.row_length, 0) != h.row_length) {
      rc = REC_E_DBF_ROW_READ;
      break;
    }
    if (scramble) {
      rec_unscramble(row, 1);
      int at = 1;
      for (int f = 0; f < shape.field_count; ++f) {
        rec_unscramble(row + at, shape.field_lengths[f]);
        at += shape.field_lengths[f];
      }
    }
    if (row[0] == DBF_ROW_DELETED) continue;
    rc = rec_write_record(file_number, row + 1, h.row_length - 1, 'y', session);
    if (rc > 0) rc = 0;
  }
  std::free(row);
  return rc;
}

}  // namespace

int rec_import_dbf(const char* path, const char* dbf_path, int32_t* record_count,
                   int32_t* record_length, int session) {
  // The table is only read, so a table the caller may not write imports too.
  const int table = rec_io_open(dbf_path, REC_IO_READ_ONLY, REC_IO_DENY_NONE);
  if (table < 0) return REC_E_DBF_OPEN;
  const int number = rec_find_free_slot(session);
  if (number < 0) {
    rec_io_close(table);
    return number;
  }
  table_shape shape{};
  int scramble = 0;
  int rc = read_shape(table, number, &shape, &scramble);
  if (rc < 0) {
    rec_io_close(table);
    return rc;
  }
  const int file_number =
      rec_create_data_file(path, shape.head.row_length - 1, 0, nullptr, session);
  if (file_number < 0) {
    rec_io_close(table);
    return file_number;
  }
  rec_session_state& ss = rec_sessions[session];
  rec_file_slot& slot = ss.slots[file_number];
  int locked = 0;
  if (ss.locking == 'y') {
    locked = rec_lock_region(slot.handle, 1, file_number, REC_LOCK_CLASS_DATA,
                             REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH, session);
    if (locked < 0) rc = locked;
  }
  if (rc == 0) rc = copy_rows(table, file_number, shape, scramble, session);
  if (locked == 1) {
    const int un = rec_lock_region(slot.handle, 0, file_number, REC_LOCK_CLASS_DATA,
                                   REC_WHOLE_FILE_OFFSET, REC_WHOLE_FILE_LENGTH, session);
    if (rc == 0 && un < 0) rc = un;
  }
  if (rec_io_close(table) != 0 && rc == 0) rc = REC_E_DBF_CLOSE;
  if (rc < 0) {
    if (rec_close_file(file_number, session) != 0) {
      // The data file goes anyway: close its handle and free the slot by hand.
      if (slot.handle >= 0) rec_io_close(slot.handle);
      slot.handle = -1;
      rec_forget_file_locks(file_number, session);
      slot.state = REC_SLOT_FREE;
    }
    rec_io_unlink(path);
    return rc;
  }
  *record_count = slot.header.record_count;
  *record_length = slot.header.record_length;
  return file_number;
}
