// Key descriptors of the tests, in the engine's descriptor layout.
#include "support/key_builders.h"

#include <cstddef>

#include "engine/index/index_file_format.h"
#include "objdb/rec_index.h"

// Builds key descriptors in one growing byte vector, adding a zeroed block per key and filling in
// its fields. Returning the object lets calls be chained.
descriptors& descriptors::key(std::vector<part_spec> parts, uint32_t request, char positioned) {
  size_t at = bytes.size();
  bytes.resize(at + REC_KEY_DESCRIPTOR_BYTES, 0);
  // Taken only after the resize, which may move the storage; pointers from earlier calls of at can
  // go stale the same way.
  uint8_t* d = bytes.data() + at;
  rec_put_u32(d + REC_KD_CAPACITY, request);
  for (size_t j = 0; j < parts.size(); ++j) {
    d[REC_KD_TYPES + j] = uint8_t(parts[j].type);
    // Widths and offsets take two bytes per part, types one: part 2 has its width 4 bytes into the
    // widths.
    rec_put_u16(d + REC_KD_WIDTHS + 2 * j, parts[j].width);
    rec_put_u16(d + REC_KD_OFFSETS + 2 * j, parts[j].offset);
  }
  rec_put_i16(d + REC_KD_PART_COUNT, int16_t(parts.size()));
  d[REC_KD_POSITIONED] = uint8_t(positioned);
  return *this;
}

uint8_t* descriptors::at(int k) { return bytes.data() + k * REC_KEY_DESCRIPTOR_BYTES; }

int descriptors::count() const { return int(bytes.size() / REC_KEY_DESCRIPTOR_BYTES); }

std::vector<uint8_t> one_part_key(char type, uint16_t width, uint16_t offset, uint32_t request) {
  return descriptors().key({{type, width, offset}}, request).bytes;
}
