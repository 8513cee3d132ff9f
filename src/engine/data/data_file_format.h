// On-disk layout of a data file, byte by byte, with the little-endian get/put helpers that
// every reader and writer of it uses.
//
//   0   1  version byte 0x20 (major 2, minor 0)
//   1   3  magic "QEA"
//   4  20  header fields: record_count, deleted_count, record_length, end_offset,
//          field_table_size (int32 each)
//  24   -  field descriptors, 38 bytes each
//   -   -  record area: records back to back, each a 3-byte record header (mark, uint16
//          body length) and the body
//
// These sizes and offsets are fixed by the file format and cannot change.
#pragma once

#include <cstdint>

#include "engine/data/rec_session.h"
#include "engine/rec_little_endian.h"

constexpr int REC_PREFIX_OFFSET = 0;
constexpr int REC_PREFIX_BYTES = 4;          // version byte and 3-byte magic
constexpr int REC_MAGIC_BYTES = 3;
constexpr uint8_t REC_VERSION_BYTE = 0x20;   // major 2 (high nibble), minor 0 (low nibble)
constexpr int REC_MAJOR_VERSION = 2;
constexpr int REC_MINOR_VERSION = 0;
constexpr const char* REC_DATA_MAGIC = "QEA";

constexpr int REC_HEADER_OFFSET = 4;         // header fields
constexpr int REC_HEADER_BYTES = 20;
constexpr int REC_HEADER_RECORD_COUNT = 0;   // offsets within the 20 header bytes
constexpr int REC_HEADER_DELETED_COUNT = 4;
constexpr int REC_HEADER_RECORD_LENGTH = 8;
constexpr int REC_HEADER_END_OFFSET = 12;
constexpr int REC_HEADER_FIELD_TABLE_SIZE = 16;
constexpr int REC_FIELD_TABLE_OFFSET = 24;   // == REC_HEADER_OFFSET + REC_HEADER_BYTES

constexpr int REC_FIELD_BYTES = 38;          // one field descriptor
constexpr int REC_FIELD_TYPE = 0;            // type letter
constexpr int REC_FIELD_TEXT = 1;            // 33 descriptive bytes
constexpr int REC_FIELD_TEXT_BYTES = 33;
constexpr int REC_FIELD_WIDTH = 34;          // int32 width
constexpr int REC_MAX_FIELD_TABLE = 65000;   // largest field table

constexpr int REC_RECORD_HEADER_BYTES = 3;   // mark and uint16 body length
constexpr int REC_RECORD_MARK = 0;
constexpr int REC_RECORD_LENGTH = 1;
constexpr uint8_t REC_MARK_LIVE = ' ';
constexpr uint8_t REC_MARK_DELETED = 'd';
constexpr int32_t REC_MAX_FIXED_LENGTH = 65499;  // largest record_length at create
constexpr int32_t REC_MAX_BODY_WRITE = 65000;    // largest body a write accepts
constexpr int32_t REC_VARIABLE_LENGTH = -1;      // record_length of variable-length files
constexpr int32_t REC_SCRAMBLE_PIECE = 32500;    // largest body unit of one transfer

static_assert(REC_FIELD_TABLE_OFFSET == REC_HEADER_OFFSET + REC_HEADER_BYTES,
              "the field table follows the header");
static_assert(REC_FIELD_WIDTH + 4 == REC_FIELD_BYTES, "the width ends a descriptor");
static_assert(REC_FIELD_TEXT + REC_FIELD_TEXT_BYTES == REC_FIELD_WIDTH,
              "the descriptive bytes precede the width");
static_assert(sizeof(rec_header_image) == REC_HEADER_BYTES, "header image is the header");

// The 20 header bytes <-> the slot's header image.
inline void rec_decode_header(const uint8_t bytes[REC_HEADER_BYTES], rec_header_image* h) {
  h->record_count = rec_get_i32(bytes + REC_HEADER_RECORD_COUNT);
  h->deleted_count = rec_get_i32(bytes + REC_HEADER_DELETED_COUNT);
  h->record_length = rec_get_i32(bytes + REC_HEADER_RECORD_LENGTH);
  h->end_offset = rec_get_i32(bytes + REC_HEADER_END_OFFSET);
  h->field_table_size = rec_get_i32(bytes + REC_HEADER_FIELD_TABLE_SIZE);
}
inline void rec_encode_header(const rec_header_image* h, uint8_t bytes[REC_HEADER_BYTES]) {
  rec_put_i32(bytes + REC_HEADER_RECORD_COUNT, h->record_count);
  rec_put_i32(bytes + REC_HEADER_DELETED_COUNT, h->deleted_count);
  rec_put_i32(bytes + REC_HEADER_RECORD_LENGTH, h->record_length);
  rec_put_i32(bytes + REC_HEADER_END_OFFSET, h->end_offset);
  rec_put_i32(bytes + REC_HEADER_FIELD_TABLE_SIZE, h->field_table_size);
}
