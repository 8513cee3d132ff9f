// Part-by-part comparison of key values and the search inside one node.
#include "engine/index/rec_key_compare.h"

#include <bit>
#include <cstring>

float rec_float_tolerance(int32_t precision) {
  float t = 1.0f;
  // Once the tolerance has reached zero it stays there: stop early for large precisions.
  for (int32_t i = 0; i < precision && t != 0.0f; ++i) t *= 0.1f;
  return t;
}

double rec_double_tolerance(int32_t precision) {
  double t = 0.9999999999;
  for (int32_t i = 0; i < precision && t != 0.0; ++i) t *= 0.1;
  return t;
}

namespace {

template <typename T>
int order(T search, T stored) {
  if (search < stored) return REC_CMP_LOWER;
  if (search > stored) return REC_CMP_HIGHER;
  return REC_CMP_EQUAL;
}

// Whether some byte of v is zero.
inline bool has_zero_byte(uint64_t v) {
  return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

// Text: bytes taken as signed, equal up to and including the first zero byte. Eight bytes at a
// time while they are equal and hold no zero byte; the eight that differ or end the text are
// compared byte by byte, so the result does not depend on the host's byte order.
int compare_text(int width, const uint8_t* search, const uint8_t* stored) {
  int j = 0;
  for (; j + 8 <= width; j += 8) {
    uint64_t a = 0, b = 0;
    std::memcpy(&a, search + j, 8);
    std::memcpy(&b, stored + j, 8);
    if (a != b || has_zero_byte(a)) break;
  }
  for (; j < width; ++j) {
    int8_t a = int8_t(search[j]);
    int8_t b = int8_t(stored[j]);
    if (a != b) return a < b ? REC_CMP_LOWER : REC_CMP_HIGHER;
    if (a == 0) return REC_CMP_EQUAL;
  }
  return REC_CMP_EQUAL;
}

// The comparisons themselves, inlined into the node search: a search compares many entries, and
// a call per part and per entry costs as much as the comparison of a short key.
[[gnu::always_inline]] inline int compare_part(char type, int width, const uint8_t* search,
                                               const uint8_t* stored, int32_t precision) {
  switch (type) {
    case 'H':
      return order(rec_get_u16(search), rec_get_u16(stored));
    case 'h':
      return order(rec_get_i16(search), rec_get_i16(stored));
    case 'L':
    case 'U':
      return order(rec_get_u32(search), rec_get_u32(stored));
    case 'i':
    case 'l':
      return order(rec_get_i32(search), rec_get_i32(stored));
    case 'c':
      return order(search[0], stored[0]);
    case 'f': {
      float a = std::bit_cast<float>(rec_get_u32(search));
      float b = std::bit_cast<float>(rec_get_u32(stored));
      float diff = a - b;
      if (diff < 0) diff = -diff;
      if (diff < rec_float_tolerance(precision)) return REC_CMP_EQUAL;
      return a < b ? REC_CMP_LOWER : REC_CMP_HIGHER;
    }
    case 'd': {
      uint64_t ra = uint64_t(rec_get_u32(search)) | (uint64_t(rec_get_u32(search + 4)) << 32);
      uint64_t rb = uint64_t(rec_get_u32(stored)) | (uint64_t(rec_get_u32(stored + 4)) << 32);
      double a = std::bit_cast<double>(ra);
      double b = std::bit_cast<double>(rb);
      double diff = a - b;
      if (diff < 0) diff = -diff;
      if (diff < rec_double_tolerance(precision)) return REC_CMP_EQUAL;
      return a < b ? REC_CMP_LOWER : REC_CMP_HIGHER;
    }
    case 's':
      return compare_text(width, search, stored);
    default:
      // Key headers are checked when a file is created or opened; an unknown type compares
      // by bytes so that the order is still total.
      return order(std::memcmp(search, stored, size_t(width)), 0);
  }
}

[[gnu::always_inline]] inline int compare_entry(const rec_key_header& h, const uint8_t* value,
                                                int32_t record_address,
                                                const uint8_t* stored_key, char mode,
                                                int32_t precision) {
  bool from_record = (mode == REC_MODE_RECORD || mode == REC_MODE_RECORD_VALUE);
  int packed_at = 0;
  for (int k = 0; k < h.part_count; ++k) {
    const rec_key_part& part = h.parts[k];
    const uint8_t* search = from_record ? value + part.offset : value + packed_at;
    int r = compare_part(part.type, part.width, search, stored_key + packed_at, precision);
    if (r != REC_CMP_EQUAL) return r;
    packed_at += part.width;
  }
  if (mode == REC_MODE_KEY) {
    record_address = rec_get_i32(value + packed_at);
  } else if (mode != REC_MODE_RECORD) {
    return REC_CMP_EQUAL;
  }
  int32_t stored_address = rec_get_i32(stored_key + packed_at);
  // Equal part values: the higher record address comes first.
  if (stored_address > record_address) return REC_CMP_HIGHER;
  if (stored_address < record_address) return REC_CMP_LOWER;
  return REC_CMP_EQUAL;
}

}  // namespace

int rec_compare_part(char type, int width, const uint8_t* search, const uint8_t* stored,
                     int32_t precision) {
  return compare_part(type, width, search, stored, precision);
}

int rec_compare_entry(const rec_key_header& h, const uint8_t* value, int32_t record_address,
                      const uint8_t* stored_key, char mode, int32_t precision) {
  return compare_entry(h, value, record_address, stored_key, mode, precision);
}

// Float parts compare equal within a tolerance, which is no order: their nodes are searched
// entry by entry, as the tolerance rule was meant to be applied.
bool rec_key_compares_in_order(const rec_key_header& h) {
  for (int k = 0; k < h.part_count; ++k) {
    if (h.parts[k].type == 'f' || h.parts[k].type == 'd') return false;
  }
  return true;
}

int rec_node_search(const rec_key_header& h, const uint8_t* node, const uint8_t* value,
                    int32_t record_address, int count, int* position, char mode,
                    int32_t precision) {
  int e = rec_entry_size(h);
  if (count <= 0) {
    // An empty node: the value belongs at its start.
    *position = 0;
    return -1;
  }
  if (rec_key_compares_in_order(h)) {
    // The entries of a node are in order, so the value is higher than a leading run of them
    // only: find the first entry it is not higher than by halving.
    int low = 0, high = count;
    int at_high = REC_CMP_HIGHER;  // the comparison with entry `high` once high < count
    while (low < high) {
      int mid = low + (high - low) / 2;
      // The next probe is the middle of one of the two halves: asking for both entries now
      // overlaps their memory fetches with this comparison (a cached node is seldom in the
      // processor's caches).
      if (high - low > 2) {
        __builtin_prefetch(rec_slot_key(node, e, low + (mid - low) / 2));
        __builtin_prefetch(rec_slot_key(node, e, mid + 1 + (high - mid - 1) / 2));
      }
      int r = compare_entry(h, value, record_address, rec_slot_key(node, e, mid), mode,
                                precision);
      if (r == REC_CMP_HIGHER) {
        low = mid + 1;
      } else {
        high = mid;
        at_high = r;
      }
    }
    *position = low;
    if (low == count) return 1;
    return at_high == REC_CMP_EQUAL ? 0 : -1;
  }
  for (int i = 0; i < count; ++i) {
    int r = compare_entry(h, value, record_address, rec_slot_key(node, e, i), mode, precision);
    if (r == REC_CMP_EQUAL) {
      *position = i;
      return 0;
    }
    if (r == REC_CMP_LOWER) {
      *position = i;
      return -1;
    }
  }
  *position = count;
  return 1;
}

void rec_build_entry_key(const rec_key_header& h, const uint8_t* record, int32_t record_address,
                         uint8_t* key_bytes) {
  int at = 0;
  for (int k = 0; k < h.part_count; ++k) {
    std::memcpy(key_bytes + at, record + h.parts[k].offset, h.parts[k].width);
    at += h.parts[k].width;
  }
  rec_put_i32(key_bytes + at, record_address);
}
