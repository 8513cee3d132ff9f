// The byte order of every file format of the library: a multi-byte number is stored low byte
// first whatever the machine's own order. These are the one codec that reads and writes such
// numbers in the data file, index file, record and object-file header formats.
#pragma once

#include <cstdint>

inline uint16_t rec_get_u16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline int16_t rec_get_i16(const uint8_t* p) { return static_cast<int16_t>(rec_get_u16(p)); }
inline uint32_t rec_get_u32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
inline int32_t rec_get_i32(const uint8_t* p) { return static_cast<int32_t>(rec_get_u32(p)); }
inline uint64_t rec_get_u64(const uint8_t* p) {
  return static_cast<uint64_t>(rec_get_u32(p)) | static_cast<uint64_t>(rec_get_u32(p + 4)) << 32;
}

inline void rec_put_u16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void rec_put_i16(uint8_t* p, int16_t v) { rec_put_u16(p, static_cast<uint16_t>(v)); }
inline void rec_put_u32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}
inline void rec_put_i32(uint8_t* p, int32_t v) { rec_put_u32(p, static_cast<uint32_t>(v)); }
inline void rec_put_u64(uint8_t* p, uint64_t v) {
  rec_put_u32(p, static_cast<uint32_t>(v));
  rec_put_u32(p + 4, static_cast<uint32_t>(v >> 32));
}
