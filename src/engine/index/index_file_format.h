// Byte layout of index files and key nodes, and the get/put helpers every other index-side
// file reads and writes them with.
//
// An index file is the 4-byte prefix (version byte and magic, shared with data files), a 2-byte
// key count, a table of eight 132-byte key headers, and then the key nodes. A key node is C entry
// slots of E = L + 4 bytes (a 4-byte pointer and L key bytes), spare bytes, a 2-byte count and a
// kind byte. All integers are little-endian; nothing here depends on the host's byte order.
#pragma once

#include <cstdint>

#include "engine/rec_little_endian.h"

// File layout.
constexpr int32_t REC_IX_KEY_COUNT_OFFSET = 4;      // int16 key count (written as 4 bytes at create)
constexpr int32_t REC_IX_HEADER_TABLE_OFFSET = 6;   // eight key header slots
constexpr int32_t REC_KEY_HEADER_BYTES = 132;       // one key header slot
constexpr int32_t REC_IX_HEADER_TABLE_BYTES = 8 * REC_KEY_HEADER_BYTES;  // 1056
constexpr int32_t REC_IX_FIRST_NODE = 1062;         // first key node address
static_assert(REC_IX_HEADER_TABLE_OFFSET + REC_IX_HEADER_TABLE_BYTES == REC_IX_FIRST_NODE,
              "key nodes follow the key header table");

// Key header layout (offsets inside one 132-byte slot).
constexpr int REC_KH_CAPACITY = 0;     // uint16 node capacity C
constexpr int REC_KH_NODE_SIZE = 2;    // uint16 node size N
constexpr int REC_KH_ROOT = 4;         // int32 root address
constexpr int REC_KH_PART_COUNT = 8;   // int16 part count
constexpr int REC_KH_KEY_LENGTH = 10;  // uint16 key length L
constexpr int REC_KH_PARTS = 12;       // 20 part descriptors of 6 bytes
constexpr int REC_KH_PART_BYTES = 6;   // type, reserved, uint16 width, uint16 offset
constexpr int REC_MAX_PARTS = 20;
static_assert(REC_KH_PARTS + REC_MAX_PARTS * REC_KH_PART_BYTES == REC_KEY_HEADER_BYTES,
              "a key header is 132 bytes");

// Limits of keys and nodes.
constexpr int REC_MAX_TEXT_WIDTH = 250;      // widest text part
constexpr int REC_MAX_PART_OFFSET = 65500;   // largest part offset in the record
constexpr int REC_MAX_NODE_SIZE = 65500;     // largest node size N
constexpr int REC_MIN_CAPACITY = 4;          // smallest node capacity C
constexpr int REC_DEFAULT_NODE_BYTES = 4093; // node budget of the default capacity
constexpr int REC_NODE_TRAILER = 3;          // int16 count + kind byte
constexpr int REC_ENTRY_POINTER = 4;         // pointer bytes before an entry's key bytes

// Node kinds.
constexpr uint8_t REC_NODE_LEAF = 'l';
constexpr uint8_t REC_NODE_BRANCH = 'b';

// One key part as described in a key header.
struct rec_key_part {
  char type;        // type letter
  uint16_t width;   // bytes
  uint16_t offset;  // offset of the value in the record
};

// A key header, decoded. rec_encode_key_header / rec_decode_key_header move it to and from its
// 132 stored bytes.
struct rec_key_header {
  uint16_t capacity;    // C: entry slots per node
  uint16_t node_size;   // N: bytes per node
  int32_t root;         // root node address
  int16_t part_count;   // 1-20
  uint16_t key_length;  // L: sum of the part widths + 4
  rec_key_part parts[REC_MAX_PARTS];
};

// Key header slot <-> decoded header. Encoding writes zero into the reserved bytes and into
// the part descriptors beyond the part count.
void rec_encode_key_header(const rec_key_header& header, uint8_t* slot);
void rec_decode_key_header(const uint8_t* slot, rec_key_header* header);

// Entry size E = L + 4.
inline int rec_entry_size(const rec_key_header& h) { return h.key_length + REC_ENTRY_POINTER; }

// Node access for a node of a key with header h. Slot i starts at i * E.
inline uint8_t* rec_slot(uint8_t* node, int entry_size, int i) { return node + i * entry_size; }
inline int32_t rec_slot_pointer(const uint8_t* node, int entry_size, int i) {
  return rec_get_i32(node + i * entry_size);
}
inline void rec_set_slot_pointer(uint8_t* node, int entry_size, int i, int32_t pointer) {
  rec_put_i32(node + i * entry_size, pointer);
}
inline uint8_t* rec_slot_key(uint8_t* node, int entry_size, int i) {
  return node + i * entry_size + REC_ENTRY_POINTER;
}
inline const uint8_t* rec_slot_key(const uint8_t* node, int entry_size, int i) {
  return node + i * entry_size + REC_ENTRY_POINTER;
}
inline int16_t rec_node_get_count(const uint8_t* node, int node_size) {
  return rec_get_i16(node + node_size - REC_NODE_TRAILER);
}
inline void rec_node_put_count(uint8_t* node, int node_size, int16_t count) {
  rec_put_i16(node + node_size - REC_NODE_TRAILER, count);
}
inline uint8_t rec_node_kind(const uint8_t* node, int node_size) { return node[node_size - 1]; }
inline void rec_node_put_kind(uint8_t* node, int node_size, uint8_t kind) {
  node[node_size - 1] = kind;
}

// Node size rule. sum_widths is the sum of the part widths, part_count the number of parts and
// request the capacity request (0: default; otherwise 2-32000, half the capacity). Gives C and N
// (N may exceed REC_MAX_NODE_SIZE; the caller refuses that).
void rec_node_size_rule(int32_t sum_widths, int32_t part_count, uint32_t request,
                        int32_t* capacity, int32_t* node_size);

// Width of a fixed-width part type, 0 for 's' (width given) and -1 for an unknown letter.
int rec_part_type_width(char type);

// Checks that a decoded key header read from a file is one the engine can work with: part
// count 1-20, known part types with their widths, L = sum of widths + 4, C even and at least 4,
// N per the node size rule for C, N at most 65500. 0 or REC_E_BAD_KEY_HEADER.
int rec_validate_key_header(const rec_key_header& header);
