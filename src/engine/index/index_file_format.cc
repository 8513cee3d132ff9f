// Key header encoding, the node size rule and the check of key headers read from a file.
#include "engine/index/index_file_format.h"

#include <cstring>

#include "engine/index/rec_index_codes.h"

// Converts key headers between their stored slots and rec_key_header, derives node capacity and
// size from the key parts, and checks decoded headers. Decoding copies fields without judging
// them, so a header read from a file must pass rec_validate_key_header before its sizes are relied
// on. Validation repeats the size formula of rec_node_size_rule, so the two must change together.
void rec_encode_key_header(const rec_key_header& header, uint8_t* slot) {
  std::memset(slot, 0, REC_KEY_HEADER_BYTES);
  rec_put_u16(slot + REC_KH_CAPACITY, header.capacity);
  rec_put_u16(slot + REC_KH_NODE_SIZE, header.node_size);
  rec_put_i32(slot + REC_KH_ROOT, header.root);
  rec_put_i16(slot + REC_KH_PART_COUNT, header.part_count);
  rec_put_u16(slot + REC_KH_KEY_LENGTH, header.key_length);
  // The clamp bounds the descriptor loop only; the count stored above keeps its original value.
  int parts = header.part_count;
  if (parts < 0) parts = 0;
  if (parts > REC_MAX_PARTS) parts = REC_MAX_PARTS;
  for (int k = 0; k < parts; ++k) {
    uint8_t* d = slot + REC_KH_PARTS + k * REC_KH_PART_BYTES;
    d[0] = uint8_t(header.parts[k].type);
    rec_put_u16(d + 2, header.parts[k].width);
    rec_put_u16(d + 4, header.parts[k].offset);
  }
}

void rec_decode_key_header(const uint8_t* slot, rec_key_header* header) {
  std::memset(header, 0, sizeof(*header));
  header->capacity = rec_get_u16(slot + REC_KH_CAPACITY);
  header->node_size = rec_get_u16(slot + REC_KH_NODE_SIZE);
  header->root = rec_get_i32(slot + REC_KH_ROOT);
  header->part_count = rec_get_i16(slot + REC_KH_PART_COUNT);
  header->key_length = rec_get_u16(slot + REC_KH_KEY_LENGTH);
  // Reads all descriptors whatever part_count says, so a damaged count cannot overrun the array.
  for (int k = 0; k < REC_MAX_PARTS; ++k) {
    const uint8_t* d = slot + REC_KH_PARTS + k * REC_KH_PART_BYTES;
    header->parts[k].type = char(d[0]);
    header->parts[k].width = rec_get_u16(d + 2);
    header->parts[k].offset = rec_get_u16(d + 4);
  }
}

void rec_node_size_rule(int32_t sum_widths, int32_t part_count, uint32_t request,
                        int32_t* capacity, int32_t* node_size) {
  // One 4-byte part gives s = 8 and, by default, 4093 / 12 = 341, rounded down to C = 340 and N =
  // 2720 + 1360 + 3 = 4083.
  int32_t s = sum_widths + 4 * part_count;
  int32_t c;
  if (request == 0) {
    c = REC_DEFAULT_NODE_BYTES / (s + 4);
    c &= ~1;
    if (c < REC_MIN_CAPACITY) c = REC_MIN_CAPACITY;
  } else {
    c = int32_t(2 * request);
  }
  *capacity = c;
  *node_size = s * c + 4 * c + REC_NODE_TRAILER;
}

int rec_part_type_width(char type) {
  switch (type) {
    case 'H':
    case 'h':
      return 2;
    case 'L':
    case 'U':
    case 'i':
    case 'l':
    case 'f':
      return 4;
    case 'c':
      return 1;
    case 'd':
      return 8;
    case 's':
      return 0;
    default:
      return -1;
  }
}

int rec_validate_key_header(const rec_key_header& h) {
  if (h.part_count < 1 || h.part_count > REC_MAX_PARTS) return REC_E_BAD_KEY_HEADER;
  int32_t sum = 0;
  for (int k = 0; k < h.part_count; ++k) {
    int w = rec_part_type_width(h.parts[k].type);
    if (w < 0) return REC_E_BAD_KEY_HEADER;
    // Width 0 marks text, whose width comes from the header and is range-checked instead of
    // matched.
    if (w == 0) {
      if (h.parts[k].width < 1 || h.parts[k].width > REC_MAX_TEXT_WIDTH) return REC_E_BAD_KEY_HEADER;
    } else if (h.parts[k].width != w) {
      return REC_E_BAD_KEY_HEADER;
    }
    if (h.parts[k].offset > REC_MAX_PART_OFFSET) return REC_E_BAD_KEY_HEADER;
    sum += h.parts[k].width;
  }
  // The key length adds 4 once, whereas s below adds 4 per part, so keys of several parts leave
  // spare bytes in the node.
  if (h.key_length != sum + 4) return REC_E_BAD_KEY_HEADER;
  if (h.capacity < REC_MIN_CAPACITY || h.capacity % 2 != 0) return REC_E_BAD_KEY_HEADER;
  int32_t s = sum + 4 * h.part_count;
  // At the extremes this is 5084 * 65534 + 3, about 333 million, so n fits int32_t before the
  // limit is tested.
  int32_t n = s * h.capacity + 4 * h.capacity + REC_NODE_TRAILER;
  if (n > REC_MAX_NODE_SIZE || h.node_size != n) return REC_E_BAD_KEY_HEADER;
  return 0;
}
