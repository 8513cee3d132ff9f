// The two record bodies of an object file, byte by byte, with the only code that reads or
// writes their fields: `obj_record` (a ".d01" record: one object) and `attr_record` (a ".d02"
// record: one attribute of one object). The record engine frames, scrambles and marks them;
// these are the bodies it hands back.
//
//   obj_record                           attr_record
//     0   4  id (int32)                    0   8  number (IEEE 64-bit double)
//     4   2  attr_count (uint16)           8   4  object_id (int32, the ".d04" key)
//     6 128  name, zero-terminated         12  2  attr_no (uint16)
//            (the ".d03" key)              14  2  name_len (uint16)
//   134 n+1  type text, zero-terminated    16  2  value_len (uint16, kinds c and x)
//                                          18  1  kind letter
//                                          19  3  spare
//                                          22  .  name, then the value text (kinds c and x),
//                                                 then one zero byte
//
// All integers are little-endian. Record lengths written: 135 + length of the type text, and
// 23 + name_len (+ value_len for kinds c and x). The records are read and built only in the
// two work areas of the request block (6278 and 6166 bytes); a record read from a file is
// checked with the *_is_sound functions before any field of it is used, so that a damaged
// record never leads a reader outside its work area. These sizes and offsets are fixed by the
// file format and cannot change.
#pragma once

#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "engine/rec_little_endian.h"
#include "objstore/obj_request.h"

// ---- obj_record ---------------------------------------------------------------------------
constexpr int OBJ_RECORD_ID = 0;             // int32
constexpr int OBJ_RECORD_ATTR_COUNT = 4;     // uint16
constexpr int OBJ_RECORD_NAME = 6;           // char[128]
constexpr int OBJ_RECORD_NAME_BYTES = 128;   // name and terminator
constexpr int OBJ_RECORD_TYPE = 134;         // type text and terminator
constexpr int OBJ_RECORD_TYPE_BYTES = 6144;  // room for the type text in the work area
constexpr int OBJ_RECORD_HEAD_BYTES = OBJ_RECORD_TYPE;
constexpr int OBJ_NAME_MAX = OBJ_RECORD_NAME_BYTES - 1;   // longest object name: 127
constexpr int OBJ_TYPE_MAX = OBJ_RECORD_TYPE_BYTES - 1;   // longest type text: 6143

static_assert(OBJ_RECORD_ID + 4 == OBJ_RECORD_ATTR_COUNT);
static_assert(OBJ_RECORD_ATTR_COUNT + 2 == OBJ_RECORD_NAME);
static_assert(OBJ_RECORD_NAME + OBJ_RECORD_NAME_BYTES == OBJ_RECORD_TYPE);
static_assert(OBJ_RECORD_TYPE + OBJ_RECORD_TYPE_BYTES == OBJ_OBJECT_REC_BYTES,
              "the object work area holds the longest object record");
static_assert(OBJ_RECORD_NAME_BYTES == OBJ_NAME_BYTES, "the request's object name field");

// ---- attr_record --------------------------------------------------------------------------
constexpr int ATTR_RECORD_NUMBER = 0;        // double
constexpr int ATTR_RECORD_OBJECT_ID = 8;     // int32
constexpr int ATTR_RECORD_ATTR_NO = 12;      // uint16
constexpr int ATTR_RECORD_NAME_LEN = 14;     // uint16
constexpr int ATTR_RECORD_VALUE_LEN = 16;    // uint16
constexpr int ATTR_RECORD_KIND = 18;         // char
constexpr int ATTR_RECORD_SPARE = 19;        // 3 bytes, ignored by readers
constexpr int ATTR_RECORD_TEXT = 22;         // name, value text, zero byte
constexpr int ATTR_RECORD_TEXT_BYTES = 6144; // room for the text in the work area
constexpr int ATTR_RECORD_HEAD_BYTES = ATTR_RECORD_TEXT;
constexpr int ATTR_TEXT_MAX = ATTR_RECORD_TEXT_BYTES - 1;  // name + value at most 6143

static_assert(ATTR_RECORD_NUMBER + 8 == ATTR_RECORD_OBJECT_ID);
static_assert(ATTR_RECORD_OBJECT_ID + 4 == ATTR_RECORD_ATTR_NO);
static_assert(ATTR_RECORD_ATTR_NO + 2 == ATTR_RECORD_NAME_LEN);
static_assert(ATTR_RECORD_NAME_LEN + 2 == ATTR_RECORD_VALUE_LEN);
static_assert(ATTR_RECORD_VALUE_LEN + 2 == ATTR_RECORD_KIND);
static_assert(ATTR_RECORD_KIND + 1 == ATTR_RECORD_SPARE);
static_assert(ATTR_RECORD_SPARE + 3 == ATTR_RECORD_TEXT);
static_assert(ATTR_RECORD_TEXT + ATTR_RECORD_TEXT_BYTES == OBJ_ATTRIBUTE_REC_BYTES,
              "the attribute work area holds the longest attribute record");

// ---- obj_record fields --------------------------------------------------------------------
inline int32_t obj_record_id(const uint8_t* rec) {
  return rec_get_i32(rec + OBJ_RECORD_ID);
}
inline void obj_record_set_id(uint8_t* rec, int32_t id) {
  rec_put_i32(rec + OBJ_RECORD_ID, id);
}
inline uint16_t obj_record_attr_count(const uint8_t* rec) {
  return rec_get_u16(rec + OBJ_RECORD_ATTR_COUNT);
}
inline void obj_record_set_attr_count(uint8_t* rec, uint16_t count) {
  rec_put_u16(rec + OBJ_RECORD_ATTR_COUNT, count);
}
inline char* obj_record_name(uint8_t* rec) {
  return reinterpret_cast<char*>(rec + OBJ_RECORD_NAME);
}
inline const char* obj_record_name(const uint8_t* rec) {
  return reinterpret_cast<const char*>(rec + OBJ_RECORD_NAME);
}
inline char* obj_record_type(uint8_t* rec) {
  return reinterpret_cast<char*>(rec + OBJ_RECORD_TYPE);
}
inline const char* obj_record_type(const uint8_t* rec) {
  return reinterpret_cast<const char*>(rec + OBJ_RECORD_TYPE);
}
// Sets the name field: the name (at most 127 bytes, the caller checks) and zeros to its end.
inline void obj_record_set_name(uint8_t* rec, const char* name) {
  assert(std::strlen(name) <= static_cast<size_t>(OBJ_NAME_MAX));
  std::memset(rec + OBJ_RECORD_NAME, 0, OBJ_RECORD_NAME_BYTES);
  std::memcpy(rec + OBJ_RECORD_NAME, name, std::strlen(name));
}
// Length of the record as written: head, type text and its terminator.
inline int32_t obj_record_length(const uint8_t* rec) {
  return static_cast<int32_t>(OBJ_RECORD_TYPE + std::strlen(obj_record_type(rec)) + 1);
}
// A record read into the object work area can be used: its name and its type text each end
// within their fields.
inline bool obj_record_is_sound(const uint8_t* rec) {
  return std::memchr(rec + OBJ_RECORD_NAME, 0, OBJ_RECORD_NAME_BYTES) != nullptr &&
         std::memchr(rec + OBJ_RECORD_TYPE, 0, OBJ_RECORD_TYPE_BYTES) != nullptr;
}

// ---- attr_record fields -------------------------------------------------------------------
// Kinds c (text) and x (list) keep a value text; every other letter marks a number.
inline bool attr_kind_has_text(char kind) {
  return kind == OBJ_KIND_TEXT || kind == OBJ_KIND_LIST;
}

inline double attr_record_number(const uint8_t* rec) {
  return std::bit_cast<double>(rec_get_u64(rec + ATTR_RECORD_NUMBER));
}
inline void attr_record_set_number(uint8_t* rec, double number) {
  rec_put_u64(rec + ATTR_RECORD_NUMBER, std::bit_cast<uint64_t>(number));
}
inline int32_t attr_record_object_id(const uint8_t* rec) {
  return rec_get_i32(rec + ATTR_RECORD_OBJECT_ID);
}
inline void attr_record_set_object_id(uint8_t* rec, int32_t id) {
  rec_put_i32(rec + ATTR_RECORD_OBJECT_ID, id);
}
inline uint16_t attr_record_attr_no(const uint8_t* rec) {
  return rec_get_u16(rec + ATTR_RECORD_ATTR_NO);
}
inline void attr_record_set_attr_no(uint8_t* rec, uint16_t attr_no) {
  rec_put_u16(rec + ATTR_RECORD_ATTR_NO, attr_no);
}
inline uint16_t attr_record_name_len(const uint8_t* rec) {
  return rec_get_u16(rec + ATTR_RECORD_NAME_LEN);
}
inline uint16_t attr_record_value_len(const uint8_t* rec) {
  return rec_get_u16(rec + ATTR_RECORD_VALUE_LEN);
}
inline char attr_record_kind(const uint8_t* rec) {
  return static_cast<char>(rec[ATTR_RECORD_KIND]);
}
inline const char* attr_record_name(const uint8_t* rec) {
  return reinterpret_cast<const char*>(rec + ATTR_RECORD_TEXT);
}
// The value text (kinds c and x): value_len bytes after the name, not terminated in place.
inline const char* attr_record_value(const uint8_t* rec) {
  return reinterpret_cast<const char*>(rec + ATTR_RECORD_TEXT + attr_record_name_len(rec));
}
// Length of the value text as stored: value_len for kinds c and x, else 0.
inline int32_t attr_record_text_value_len(const uint8_t* rec) {
  return attr_kind_has_text(attr_record_kind(rec)) ? attr_record_value_len(rec) : 0;
}
// Length of the record as written.
inline int32_t attr_record_length(const uint8_t* rec) {
  return ATTR_RECORD_TEXT + attr_record_name_len(rec) + attr_record_text_value_len(rec) + 1;
}

// Builds the whole record in rec: the number (kinds other than c and x; else 0), the owner,
// attr_no, kind and the text: name, value text (kinds c and x) and a zero byte. The caller
// checks that name and value together hold at most ATTR_TEXT_MAX bytes.
inline void attr_record_build(uint8_t* rec, int32_t object_id, uint16_t attr_no, char kind,
                              const char* name, const char* value, double number) {
  const size_t name_len = std::strlen(name);
  const bool text = attr_kind_has_text(kind);
  const size_t value_len = text ? std::strlen(value) : 0;
  assert(name_len + value_len <= static_cast<size_t>(ATTR_TEXT_MAX));
  std::memset(rec, 0, ATTR_RECORD_TEXT);
  attr_record_set_number(rec, text ? 0.0 : number);
  attr_record_set_object_id(rec, object_id);
  attr_record_set_attr_no(rec, attr_no);
  rec_put_u16(rec + ATTR_RECORD_NAME_LEN, name_len);
  rec_put_u16(rec + ATTR_RECORD_VALUE_LEN, value_len);
  rec[ATTR_RECORD_KIND] = static_cast<uint8_t>(kind);
  std::memcpy(rec + ATTR_RECORD_TEXT, name, name_len);
  std::memcpy(rec + ATTR_RECORD_TEXT + name_len, value, value_len);
  rec[ATTR_RECORD_TEXT + name_len + value_len] = 0;
}

// A record read into a zero-filled attribute work area can be used: name and value text lie
// within the text area, and neither holds a zero byte. A stored name or value never holds one,
// so a zero inside them means that name_len or value_len runs past the end of the record (the
// bytes past it are the zeros of the work area).
inline bool attr_record_is_sound(const uint8_t* rec) {
  const int32_t name_len = attr_record_name_len(rec);
  const int32_t value_len = attr_record_text_value_len(rec);
  if (name_len + value_len > ATTR_TEXT_MAX) return false;
  return std::memchr(rec + ATTR_RECORD_TEXT, 0, static_cast<size_t>(name_len + value_len)) ==
         nullptr;
}
