// Byte layout of a dBASE III table and of the export's 19-byte field entries, with the helpers
// that encode and decode them. The export and the import read and write these layouts only
// through this file.
//
//   table header, 32 bytes:
//     0  1  version byte 3 (dBASE III without memo)
//     1  3  date of the last change: year - 1900, month 1-12, day 1-31
//     4  4  uint32 number of rows
//     8  2  uint16 header length: 32 + 32 x fields + 1
//    10  2  uint16 row length: 1 (deletion flag) + the field lengths
//    12 20  zero
//   then one 32-byte descriptor per field, the byte 0x0D, and the rows at the header length:
//   each row a deletion flag (' ' live, '*' deleted) and the field texts back to back.
//
//   field descriptor, 32 bytes:
//     0 11  name, zero-padded      11  1  type letter C, D, L, N
//    12  4  zero                   16  1  length     17  1  decimals     18 14  zero
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/data/data_file_format.h"
#include "objdb/rec_dbf.h"

constexpr int DBF_HEADER_BYTES = 32;
constexpr int DBF_HEAD_FIRST_BYTES = 12;     // bytes 0-11: version, date, counts, lengths
constexpr int DBF_HEAD_REST_BYTES = 20;      // bytes 12-31: zero
constexpr int DBF_VERSION = 0;
constexpr int DBF_DATE = 1;
constexpr int DBF_ROW_COUNT = 4;
constexpr int DBF_HEADER_LENGTH = 8;
constexpr int DBF_ROW_LENGTH = 10;
constexpr uint8_t DBF_VERSION_III = 3;

constexpr int DBF_DESCRIPTOR_BYTES = 32;
constexpr int DBF_DESC_NAME = 0;
constexpr int DBF_DESC_NAME_BYTES = 11;
constexpr int DBF_DESC_TYPE = 11;
constexpr int DBF_DESC_LENGTH = 16;
constexpr int DBF_DESC_DECIMALS = 17;

constexpr uint8_t DBF_TERMINATOR = 0x0D;     // ends the descriptors
constexpr uint8_t DBF_END_OF_FILE = 0x1A;    // optional last byte of a table
constexpr uint8_t DBF_ROW_LIVE = ' ';
constexpr uint8_t DBF_ROW_DELETED = '*';
constexpr int DBF_MIN_HEADER_LENGTH = DBF_HEADER_BYTES + 1;  // no field, the terminator
constexpr int32_t DBF_MAX_ROW_LENGTH = 65535;
constexpr int DBF_MAX_FIELD_LENGTH = 255;
constexpr int DBF_DATE_LENGTH = 8;
constexpr int DBF_LOGICAL_LENGTH = 1;
constexpr int DBF_MAX_FIELDS = REC_DBF_MAX_FIELDS;

static_assert(DBF_HEAD_FIRST_BYTES + DBF_HEAD_REST_BYTES == DBF_HEADER_BYTES,
              "the header is written in two pieces");
static_assert(DBF_ROW_LENGTH + 2 == DBF_HEAD_FIRST_BYTES, "the row length ends the first piece");
static_assert(DBF_DESC_NAME_BYTES == DBF_DESC_TYPE, "the type follows the name");
static_assert(DBF_DESC_DECIMALS < DBF_DESCRIPTOR_BYTES, "decimals lie inside a descriptor");
static_assert(DBF_HEADER_BYTES + DBF_DESCRIPTOR_BYTES * DBF_MAX_FIELDS + 1 <= 65535,
              "the header length of the largest table fits 16 bits");
static_assert(1 + DBF_MAX_FIELD_LENGTH * DBF_MAX_FIELDS <= DBF_MAX_ROW_LENGTH,
              "the row of the largest table fits 16 bits");

// The export's field entry, 19 bytes (objdb/rec_dbf.h names the offsets).
static_assert(REC_DBF_ENTRY_NAME + REC_DBF_ENTRY_NAME_BYTES == REC_DBF_ENTRY_DBF_TYPE,
              "the dBASE type follows the name");
static_assert(REC_DBF_ENTRY_OFFSET + 4 == REC_DBF_ENTRY_ENGINE_TYPE, "the offset is an int32");
static_assert(REC_DBF_ENTRY_ENGINE_TYPE + 1 == REC_DBF_ENTRY_BYTES, "an entry is 19 bytes");
static_assert(REC_DBF_ENTRY_NAME_BYTES == DBF_DESC_NAME_BYTES, "names have the same size");

struct dbf_field_entry {
  char name[DBF_DESC_NAME_BYTES];  // zero-padded, not terminated when all 11 are used
  char dbf_type;
  int length;
  int decimals;
  int32_t offset;
  char engine_type;
};

inline void dbf_decode_entry(const unsigned char* p, dbf_field_entry* e) {
  std::memcpy(e->name, p + REC_DBF_ENTRY_NAME, DBF_DESC_NAME_BYTES);
  e->dbf_type = static_cast<char>(p[REC_DBF_ENTRY_DBF_TYPE]);
  e->length = p[REC_DBF_ENTRY_LENGTH];
  e->decimals = p[REC_DBF_ENTRY_DECIMALS];
  e->offset = rec_get_i32(p + REC_DBF_ENTRY_OFFSET);
  e->engine_type = static_cast<char>(p[REC_DBF_ENTRY_ENGINE_TYPE]);
}

struct dbf_table_head {
  uint8_t version;
  uint8_t year;   // year - 1900
  uint8_t month;  // 1-12
  uint8_t day;    // 1-31
  uint32_t row_count;
  uint16_t header_length;
  uint16_t row_length;
};

inline void dbf_encode_head(const dbf_table_head& h, uint8_t bytes[DBF_HEAD_FIRST_BYTES]) {
  bytes[DBF_VERSION] = h.version;
  bytes[DBF_DATE] = h.year;
  bytes[DBF_DATE + 1] = h.month;
  bytes[DBF_DATE + 2] = h.day;
  rec_put_u32(bytes + DBF_ROW_COUNT, h.row_count);
  rec_put_u16(bytes + DBF_HEADER_LENGTH, h.header_length);
  rec_put_u16(bytes + DBF_ROW_LENGTH, h.row_length);
}

inline void dbf_decode_head(const uint8_t bytes[DBF_HEAD_FIRST_BYTES], dbf_table_head* h) {
  h->version = bytes[DBF_VERSION];
  h->year = bytes[DBF_DATE];
  h->month = bytes[DBF_DATE + 1];
  h->day = bytes[DBF_DATE + 2];
  h->row_count = rec_get_u32(bytes + DBF_ROW_COUNT);
  h->header_length = rec_get_u16(bytes + DBF_HEADER_LENGTH);
  h->row_length = rec_get_u16(bytes + DBF_ROW_LENGTH);
}

// One 32-byte field descriptor of the table: name, type, length, decimals, zeros elsewhere.
inline void dbf_encode_descriptor(const char name[DBF_DESC_NAME_BYTES], char type, int length,
                                  int decimals, uint8_t bytes[DBF_DESCRIPTOR_BYTES]) {
  std::memset(bytes, 0, DBF_DESCRIPTOR_BYTES);
  std::memcpy(bytes + DBF_DESC_NAME, name, DBF_DESC_NAME_BYTES);
  bytes[DBF_DESC_TYPE] = static_cast<uint8_t>(type);
  bytes[DBF_DESC_LENGTH] = static_cast<uint8_t>(length);
  bytes[DBF_DESC_DECIMALS] = static_cast<uint8_t>(decimals);
}

inline int dbf_descriptor_length(const uint8_t bytes[DBF_DESCRIPTOR_BYTES]) {
  return bytes[DBF_DESC_LENGTH];
}
