// The ".d05" file of an object file: the 36-byte header and the free-id stack after it, with the
// only code that reads or writes their bytes.
//
// Layout (little-endian): 24 reserved bytes (written as zeros, never read), the version (7839
// for the current layout, 13909 for the earlier one), the highest object id handed out, and the
// number of ids on the free-id stack. Stack entry k (k = 1, 2, ...) is a 4-byte id at offset
// 32 + 4k; only entries 1 to the count are valid, bytes beyond them are stale and ignored. The
// file is never truncated.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/rec_little_endian.h"

constexpr int OBJFILE_HDR_RESERVED = 0;  // 24 zero bytes
constexpr int OBJFILE_HDR_RESERVED_BYTES = 24;
constexpr int OBJFILE_HDR_VERSION = 24;        // int32
constexpr int OBJFILE_HDR_LAST_ID = 28;        // int32
constexpr int OBJFILE_HDR_FREE_ID_COUNT = 32;  // int32
constexpr int OBJFILE_HEADER_BYTES = 36;
constexpr int OBJFILE_FREE_ID_BYTES = 4;  // one stack entry

constexpr int32_t OBJFILE_VERSION = 7839;           // the current layout
constexpr int32_t OBJFILE_VERSION_EARLIER = 13909;  // an object file of the earlier version

static_assert(OBJFILE_HDR_RESERVED + OBJFILE_HDR_RESERVED_BYTES == OBJFILE_HDR_VERSION);
static_assert(OBJFILE_HDR_VERSION + 4 == OBJFILE_HDR_LAST_ID);
static_assert(OBJFILE_HDR_LAST_ID + 4 == OBJFILE_HDR_FREE_ID_COUNT);
static_assert(OBJFILE_HDR_FREE_ID_COUNT + 4 == OBJFILE_HEADER_BYTES);

// The three meaningful header fields.
struct objfile_header {
  int32_t version;
  int32_t last_id;
  int32_t free_id_count;
};

// The 36 header bytes of h, reserved bytes zero.
inline void objfile_header_put(uint8_t bytes[OBJFILE_HEADER_BYTES], const objfile_header& h) {
  std::memset(bytes, 0, OBJFILE_HEADER_BYTES);
  rec_put_i32(bytes + OBJFILE_HDR_VERSION, h.version);
  rec_put_i32(bytes + OBJFILE_HDR_LAST_ID, h.last_id);
  rec_put_i32(bytes + OBJFILE_HDR_FREE_ID_COUNT, h.free_id_count);
}

inline objfile_header objfile_header_get(const uint8_t bytes[OBJFILE_HEADER_BYTES]) {
  return {rec_get_i32(bytes + OBJFILE_HDR_VERSION),
          rec_get_i32(bytes + OBJFILE_HDR_LAST_ID),
          rec_get_i32(bytes + OBJFILE_HDR_FREE_ID_COUNT)};
}

// Offset of free-id stack entry k (1-based): entry 1 lies right after the header.
constexpr int64_t objfile_free_id_offset(int32_t k) {
  return OBJFILE_HDR_FREE_ID_COUNT + static_cast<int64_t>(OBJFILE_FREE_ID_BYTES) * k;
}
static_assert(objfile_free_id_offset(1) == OBJFILE_HEADER_BYTES);

// Reads the header at offset 0 of file: 0, or -1 when it cannot be positioned or is shorter than
// 36 bytes.
inline int objfile_read_header(FILE* file, objfile_header* h) {
  uint8_t bytes[OBJFILE_HEADER_BYTES];
  if (file == nullptr || h == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
  *h = objfile_header_get(bytes);
  return 0;
}

// Writes the header at offset 0 of file and flushes it: 0, or -1.
inline int objfile_write_header(FILE* file, const objfile_header& h) {
  uint8_t bytes[OBJFILE_HEADER_BYTES];
  objfile_header_put(bytes, h);
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return -1;
  if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
  return std::fflush(file) == 0 ? 0 : -1;
}

// Reads stack entry k (1-based) into *id: 0, or -1 when it cannot be positioned or read.
inline int objfile_read_free_id(FILE* file, int32_t k, int32_t* id) {
  uint8_t bytes[OBJFILE_FREE_ID_BYTES];
  if (file == nullptr || id == nullptr || k < 1) return -1;
  if (std::fseek(file, static_cast<long>(objfile_free_id_offset(k)), SEEK_SET) != 0) return -1;
  if (std::fread(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
  *id = rec_get_i32(bytes);
  return 0;
}

// Writes id as stack entry k (1-based) and flushes it, so the id is on disk at once: 0, or -1
// when the file cannot be positioned or written.
inline int objfile_write_free_id(FILE* file, int32_t k, int32_t id) {
  uint8_t bytes[OBJFILE_FREE_ID_BYTES];
  rec_put_i32(bytes, id);
  if (file == nullptr || k < 1) return -1;
  if (std::fseek(file, static_cast<long>(objfile_free_id_offset(k)), SEEK_SET) != 0) return -1;
  if (std::fwrite(bytes, 1, sizeof bytes, file) != sizeof bytes) return -1;
  return std::fflush(file) == 0 ? 0 : -1;
}
