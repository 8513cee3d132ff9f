// The key descriptors of the two index files of an object file: ".d03" over ".d01", one text
// part of 128 bytes at offset 6 (the object name), and ".d04" over ".d02", one 4-byte integer
// part at offset 8 (the owning object's id). Both leave the node capacity to the engine and are
// positioned keys, so that next-key walking works on them.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/rec_little_endian.h"
#include "objdb/rec_index.h"

constexpr int OBJFILE_NAME_KEY_OFFSET = 6;  // `name` of an object record
constexpr int OBJFILE_NAME_KEY_WIDTH = 128;
constexpr int OBJFILE_OWNER_KEY_OFFSET = 8;  // `object_id` of an attribute record
constexpr int OBJFILE_OWNER_KEY_WIDTH = 4;

// Fills one key descriptor with a single part of type at offset with width.
inline void objfile_single_part_key(unsigned char kd[REC_KEY_DESCRIPTOR_BYTES], char type,
                                    int width, int offset) {
  std::memset(kd, 0, REC_KEY_DESCRIPTOR_BYTES);
  kd[REC_KD_TYPES] = static_cast<unsigned char>(type);
  rec_put_u16(kd + REC_KD_WIDTHS, static_cast<uint16_t>(width));
  rec_put_u16(kd + REC_KD_OFFSETS, static_cast<uint16_t>(offset));
  kd[REC_KD_PART_COUNT] = 1;
  kd[REC_KD_POSITIONED] = 'y';
}

// The ".d03" key: the object name.
inline void objfile_name_key(unsigned char kd[REC_KEY_DESCRIPTOR_BYTES]) {
  objfile_single_part_key(kd, 's', OBJFILE_NAME_KEY_WIDTH, OBJFILE_NAME_KEY_OFFSET);
}

// The ".d04" key: the object id of an attribute.
inline void objfile_owner_key(unsigned char kd[REC_KEY_DESCRIPTOR_BYTES]) {
  objfile_single_part_key(kd, 'L', OBJFILE_OWNER_KEY_WIDTH, OBJFILE_OWNER_KEY_OFFSET);
}
