// Export of a fixed-length data file to a dBASE III table.
//
// The fields of the table come from the caller's 19-byte field entries or, without entries,
// from the data file's field table. Every live record, in physical order, becomes one row: the
// flag ' ' and each field's value formatted from the record bytes at its offset. Numbers are
// right-aligned and texts left-aligned, blank-padded to the field length, so that dBASE readers
// read the values back; a value longer than its field is refused rather than cut. All writes go
// through the scrambling of the data file's number. A failed export leaves no table behind.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "engine/data/data_file_format.h"
#include "engine/data/rec_codes.h"
#include "engine/data/rec_dbf_format.h"
#include "engine/data/rec_file_io.h"
#include "engine/data/rec_header_lock.h"
#include "engine/data/rec_session.h"
#include "engine/rec_malloc_ptr.h"
#include "objdb/rec_data.h"
#include "objdb/rec_dbf.h"

namespace {

// Bytes an engine type occupies in the record; 0 for the text types, whose width is the field
// length, and -1 for a letter outside the mapping.
int engine_width(char type) {
  switch (type) {
    case 'H': case 'h': return 2;
    case 'i': case 'l': case 'L': case 'U': case 'f': return 4;
    case 'd': return 8;
    case 'c': case 's': return 0;
    default: return -1;
  }
}

// The table field made for a descriptor of the data file's field table.
int entry_from_descriptor(const unsigned char* d, int32_t offset, dbf_field_entry* e,
                          int32_t* step) {
  std::memcpy(e->name, d + REC_FIELD_TEXT, DBF_DESC_NAME_BYTES);
  e->engine_type = static_cast<char>(d[REC_FIELD_TYPE]);
  e->offset = offset;
  e->decimals = 0;
  e->dbf_type = 'N';
  switch (e->engine_type) {
    case 'H': case 'h': e->length = 6; *step = 2; break;
    // Signed and unsigned 32-bit values need 11 and 10 places to show every value.
    case 'i': case 'l': case 'L': e->length = 11; *step = 4; break;
    case 'U': e->length = 10; *step = 4; break;
    case 'c': e->dbf_type = 'C'; e->length = 1; *step = 1; break;
    case 'd': e->length = 16; e->decimals = 5; *step = 8; break;
    case 'f': e->length = 16; e->decimals = 5; *step = 4; break;
    case 's': {
      const int32_t width = rec_get_i32(d + REC_FIELD_WIDTH);
      if (width < 1 || width > DBF_MAX_FIELD_LENGTH) return REC_E_DBF_FIELD_OUTSIDE;
      e->dbf_type = 'C';
      e->length = width;
      *step = width;
      break;
    }
    default: return REC_E_DBF_ENGINE_TYPE;
  }
  return 0;
}

// count + 1 zeroed entries.
rec_malloc_ptr<dbf_field_entry> new_entries(int count) {
  return rec_malloc_ptr<dbf_field_entry>(static_cast<dbf_field_entry*>(
      std::calloc(static_cast<size_t>(count) + 1, sizeof(dbf_field_entry))));
}

// Builds the entries from the data file's field table.
int entries_from_field_table(int file_number, rec_malloc_ptr<dbf_field_entry>* entries,
                             int* count, int session) {
  int32_t records = 0, deleted = 0, length = 0, current = 0, fields = 0;
  int rc = rec_file_info(file_number, &records, &deleted, &length, &current, &fields, session);
  if (rc < 0) return rc;
  if (fields < 0 || fields > DBF_MAX_FIELDS) return REC_E_DBF_FIELD_COUNT;
  const auto table =
      rec_malloc_owned<unsigned char>(static_cast<size_t>(fields) * REC_FIELD_BYTES + 1);
  if (table == nullptr) return REC_E_DBF_NO_MEMORY_TABLE;
  rc = rec_read_field_table_n(file_number, table.get(), fields * REC_FIELD_BYTES, session);
  if (rc < 0) return rc;
  if (rc != fields) return REC_E_BAD_HEADER;
  rec_malloc_ptr<dbf_field_entry> list = new_entries(fields);
  if (list == nullptr) return REC_E_DBF_NO_MEMORY_FIELDS;
  int64_t offset = 0;
  for (int i = 0; i < fields; ++i) {
    int32_t step = 0;
    rc = entry_from_descriptor(table.get() + i * REC_FIELD_BYTES, static_cast<int32_t>(offset),
                               &list.get()[i], &step);
    if (rc < 0) return rc;
    offset += step;
  }
  *entries = std::move(list);
  *count = fields;
  return 0;
}

int entries_from_caller(const unsigned char* fields, int count,
                        rec_malloc_ptr<dbf_field_entry>* entries) {
  rec_malloc_ptr<dbf_field_entry> list = new_entries(count);
  if (list == nullptr) return REC_E_DBF_NO_MEMORY_FIELDS;
  for (int i = 0; i < count; ++i)
    dbf_decode_entry(fields + i * REC_DBF_ENTRY_BYTES, &list.get()[i]);
  *entries = std::move(list);
  return 0;
}

// Turns the table type to upper case and applies the fixed lengths of D and L; checks that every
// field reads only bytes of the record.
int check_entries(dbf_field_entry* list, int count, int32_t record_length) {
  for (int i = 0; i < count; ++i) {
    dbf_field_entry& e = list[i];
    if (e.dbf_type >= 'a' && e.dbf_type <= 'z') e.dbf_type = static_cast<char>(e.dbf_type - 32);
    if (e.dbf_type == 'D') e.length = DBF_DATE_LENGTH;
    else if (e.dbf_type == 'L') e.length = DBF_LOGICAL_LENGTH;
    else if (e.dbf_type != 'C' && e.dbf_type != 'N') return REC_E_DBF_BAD_TYPE;
    const int width = engine_width(e.engine_type);
    if (width < 0) return REC_E_DBF_ENGINE_TYPE;
    if (e.length < 1 || e.length > DBF_MAX_FIELD_LENGTH) return REC_E_DBF_FIELD_OUTSIDE;
    const int64_t end = int64_t{e.offset} + (width == 0 ? e.length : width);
    if (e.offset < 0 || end > record_length) return REC_E_DBF_FIELD_OUTSIDE;
  }
  return 0;
}

// Formats one field of record into out (exactly e.length bytes, blank-padded).
int format_field(const dbf_field_entry& e, const uint8_t* record, char* out) {
  const uint8_t* p = record + e.offset;
  char text[DBF_MAX_FIELD_LENGTH + 64];
  int n = 0;
  switch (e.engine_type) {
    case 'H': n = std::snprintf(text, sizeof text, "%*d", e.length, rec_get_u16(p)); break;
    case 'h':
      n = std::snprintf(text, sizeof text, "%*d", e.length,
                        rec_get_i16(p));
      break;
    case 'i': case 'l':
      n = std::snprintf(text, sizeof text, "%*ld", e.length,
                        static_cast<long>(rec_get_i32(p)));
      break;
    case 'L': case 'U':
      n = std::snprintf(text, sizeof text, "%*lu", e.length,
                        static_cast<unsigned long>(rec_get_u32(p)));
      break;
    case 'f': case 'd': {
      double v = 0;
      if (e.engine_type == 'f') {
        float f = 0;
        const uint32_t bits = rec_get_u32(p);
        std::memcpy(&f, &bits, sizeof f);
        v = f;
      } else {
        const uint64_t bits = rec_get_u64(p);
        std::memcpy(&v, &bits, sizeof v);
      }
      // Not-a-number and infinities have no dBASE spelling; a table field cannot hold them.
      if (!std::isfinite(v)) return REC_E_DBF_VALUE_TOO_LONG;
      n = std::snprintf(text, sizeof text, "%*.*f", e.length, e.decimals, v);
      break;
    }
    case 'c': case 's':
      while (n < e.length && p[n] != 0) {
        text[n] = static_cast<char>(p[n]);
        ++n;
      }
      break;
    default: return REC_E_DBF_ENGINE_TYPE;
  }
  if (n < 0 || n > e.length) return REC_E_DBF_VALUE_TOO_LONG;
  std::memcpy(out, text, static_cast<size_t>(n));
  std::memset(out + n, ' ', static_cast<size_t>(e.length - n));
  return 0;
}

bool write_all(int handle, void* bytes, int32_t count, int scramble) {
  return rec_write_bytes(handle, bytes, count, scramble) == count;
}

// Header, descriptors, terminator and rows of the open table; the row length is written last.
int write_table(int file_number, int target, const dbf_field_entry* list, int count,
                uint8_t* buffer, int session) {
  rec_file_slot& slot = rec_sessions[session].slots[file_number];
  const int scramble = rec_get_scrambling(file_number);

  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  int32_t live = slot.header.record_count - slot.header.deleted_count;
  dbf_table_head head{};
  head.version = DBF_VERSION_III;
  head.year = static_cast<uint8_t>(utc.tm_year);
  head.month = static_cast<uint8_t>(utc.tm_mon + 1);
  head.day = static_cast<uint8_t>(utc.tm_mday);
  head.row_count = static_cast<uint32_t>(live < 0 ? 0 : live);
  head.header_length = static_cast<uint16_t>(DBF_HEADER_BYTES + DBF_DESCRIPTOR_BYTES * count + 1);
  head.row_length = 0;
  uint8_t first[DBF_HEAD_FIRST_BYTES];
  dbf_encode_head(head, first);
  if (!write_all(target, first, DBF_HEAD_FIRST_BYTES, scramble)) return REC_E_DBF_HEAD_WRITE;
  uint8_t rest[DBF_HEAD_REST_BYTES] = {};
  if (!write_all(target, rest, DBF_HEAD_REST_BYTES, scramble)) return REC_E_DBF_HEAD_REST_WRITE;

  int32_t row_length = 1;
  for (int i = 0; i < count; ++i) {
    const dbf_field_entry& e = list[i];
    char name[DBF_DESC_NAME_BYTES] = {};
    for (int k = 0; k < DBF_DESC_NAME_BYTES && e.name[k] != 0; ++k)
      name[k] = (e.name[k] >= 'a' && e.name[k] <= 'z') ? static_cast<char>(e.name[k] - 32)
                                                       : e.name[k];
    uint8_t desc[DBF_DESCRIPTOR_BYTES];
    dbf_encode_descriptor(name, e.dbf_type, e.length, e.decimals, desc);
    if (!write_all(target, desc, DBF_DESCRIPTOR_BYTES, scramble))
      return REC_E_DBF_DESCRIPTOR_WRITE;
    row_length += e.length;
  }
  uint8_t terminator = DBF_TERMINATOR;
  if (!write_all(target, &terminator, 1, scramble)) return REC_E_DBF_TERMINATOR_WRITE;

  const int32_t capacity = slot.header.record_length;
  int deleted = 0;
  int rc = rec_read_first_n(file_number, buffer, capacity, &deleted, session);
  if (rc == REC_E_NO_RECORDS) rc = REC_E_NO_NEXT_RECORD;
  while (rc == 0) {
    if (!deleted) {
      uint8_t flag = DBF_ROW_LIVE;
      if (!write_all(target, &flag, 1, scramble)) return REC_E_DBF_FLAG_WRITE;
      for (int i = 0; i < count; ++i) {
        char value[DBF_MAX_FIELD_LENGTH];
        const int f = format_field(list[i], buffer, value);
        if (f < 0) return f;
        if (!write_all(target, value, list[i].length, scramble)) return REC_E_DBF_VALUE_WRITE;
      }
    }
    rc = rec_read_next_n(file_number, buffer, capacity, &deleted, session);
  }
  if (rc != REC_E_NO_NEXT_RECORD) return rc;
  return row_length;
}

}  // namespace

int rec_export_dbf(int file_number, const char* path, const unsigned char* fields,
                   int field_count, void* buffer, int session) {
  int rc = rec_check_file(file_number, session);
  if (rc < 0) return rc;
  if (field_count < 0 || field_count > DBF_MAX_FIELDS) return REC_E_DBF_FIELD_COUNT;
  rec_session_state& ss = rec_sessions[session];
  rec_file_slot& slot = ss.slots[file_number];
  if (ss.locking == 'y') {
    rc = rec_read_header(file_number, session);
    if (rc < 0) return rc;
  }
  if (slot.header.record_length <= 0) return REC_E_DBF_VARIABLE_LENGTH;

  rec_malloc_ptr<dbf_field_entry> list;
  int count = field_count;
  rc = field_count == 0 ? entries_from_field_table(file_number, &list, &count, session)
                        : entries_from_caller(fields, field_count, &list);
  if (rc < 0) return rc;
  rc = check_entries(list.get(), count, slot.header.record_length);
  if (rc == 0 && rec_io_access(path) == 0) rc = REC_E_DBF_TARGET_EXISTS;
  if (rc < 0) return rc;

  const int target =
      rec_io_open(path, REC_IO_READ_WRITE | REC_IO_CREATE | REC_IO_EXCLUSIVE, REC_IO_DENY_NONE);
  if (target < 0) return REC_E_DBF_CREATE;
  rec_header_lock header_lock(file_number, session);
  if (ss.locking == 'y') {
    rc = header_lock.take();
    if (rc == 0) rc = rec_read_header(file_number, session);
  }
  int32_t row_length = 0;
  if (rc == 0) {
    rc = write_table(file_number, target, list.get(), count, static_cast<uint8_t*>(buffer),
                     session);
    if (rc > 0) {
      row_length = rc;
      rc = 0;
    }
  }
  rc = header_lock.release(rc);
  if (rc == 0 && row_length > DBF_MAX_ROW_LENGTH) rc = REC_E_DBF_RECORD_TOO_LONG;
  if (rc == 0 && rec_io_seek(target, DBF_ROW_LENGTH, REC_IO_SEEK_SET) != DBF_ROW_LENGTH)
    rc = REC_E_DBF_LENGTH_SEEK;
  if (rc == 0) {
    uint8_t bytes[2];
    rec_put_u16(bytes, static_cast<uint16_t>(row_length));
    if (!write_all(target, bytes, 2, rec_get_scrambling(file_number)))
      rc = REC_E_DBF_LENGTH_WRITE;
  }
  if (rec_io_close(target) != 0 && rc == 0) rc = REC_E_DBF_TARGET_CLOSE;
  if (rc < 0) rec_io_unlink(path);
  return rc;
}
